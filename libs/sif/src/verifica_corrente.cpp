#include "sif/verifica_corrente.h"

#include "db/entita.h"

#include <optional>
#include <utility>
#include <vector>

namespace vlm::sif {

Risultato<std::int64_t> verifiche_sil_ricalcola_corrente(const Connessione& c) {
  std::vector<std::pair<std::int64_t, int>> cambi;  // id, new flag
  // Ties of date and number are broken by the global uid, the same on every workstation
  // (the local id is not): otherwise two workstations would each keep the other's
  // revision current after a synchronisation and flip them back at every pull.
  {
    VLM_ASSEGNA(
        Istruzione q,
        Istruzione::prepara(c,
                            "SELECT id, sif_id, is_current FROM sil_verification\n"
                            "ORDER BY sif_id, verification_date DESC, revision_number DESC, global_uid DESC, id DESC"));
    std::optional<std::optional<std::int64_t>> precedente;  // sif_id of the previous row
    VLM_PROVA(q.per_riga([&] {
      const std::optional<std::int64_t> sif = q.intero_opzionale(1);
      const int corrente = (!precedente || *precedente != sif) ? 1 : 0;
      precedente = sif;
      if (q.intero_opzionale(2) != std::optional<std::int64_t>(corrente)) cambi.emplace_back(q.intero(0), corrente);
    }));
  }
  for (const auto& [id, corrente] : cambi) {
    VLM_PROVA(comando_esegui(c, "UPDATE sil_verification SET is_current = ?1 WHERE id = ?2",
                             {ValoreSql::di_intero(corrente), ValoreSql::di_intero(id)}));
    VLM_PROVA(entita_segna_modificata(c, "sil_verification", id));
  }
  return static_cast<std::int64_t>(cambi.size());
}

}  // namespace vlm::sif
