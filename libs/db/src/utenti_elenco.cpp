/*
 * Reads the user list, sorted by display name without regard to ASCII case, in two passes: one
 * query fills the rows, then a role lookup per row completes them. A failure in either pass ends
 * the call without a list.
 */
#include "db/utenti_elenco.h"

#include "db/permessi.h"

namespace vlm {

Risultato<std::vector<RigaUtente>> utenti_ruoli_leggi(const Connessione& c) {
  std::vector<RigaUtente> righe;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT id, global_uid, user_uid, display_name, email, job_title, "
                                                  "department, phone, active,\n"
                                                  "password_hash IS NOT NULL\n"
                                                  "FROM user_profile ORDER BY display_name COLLATE NOCASE"));
    VLM_PROVA(s.per_riga([&] {
      RigaUtente r;
      r.id = s.intero(0);
      r.global_uid = s.testo(1);
      r.user_uid = s.testo(2);
      r.display_name = s.testo(3);
      r.email = s.testo(4);
      r.job_title = s.testo(5);
      r.department = s.testo(6);
      r.phone = s.testo(7);
      r.active = s.intero(8) != 0;
      r.ha_password = s.intero(9) != 0;
      righe.push_back(std::move(r));
    }));
  }
  // The list statement ended with the block above, so it is no longer open while the roles are
  // read.
  for (auto& r : righe) {
    VLM_ASSEGNA(r.ruoli, utente_ruoli(c, r.id));
  }
  return righe;
}

}  // namespace vlm
