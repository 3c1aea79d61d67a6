#include "sif/verifica_corrente.h"

#include "db/entita.h"

#include <optional>
#include <utility>
#include <vector>

namespace vlm::sif {

Risultato<std::vector<CambioCorrente>> verifiche_sil_cambi_corrente(const Connessione& c) {
  std::vector<CambioCorrente> cambi;
  // Ties of date and number are broken by the global uid, the same on every workstation
  // (the local id is not): otherwise two workstations would each keep the other's
  // revision current after a synchronisation and flip them back at every pull.
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                "SELECT v.id, v.sif_id, v.is_current, COALESCE(s.global_uid, '') FROM "
                                                "sil_verification v LEFT JOIN sif s ON s.id = v.sif_id\n"
                                                "ORDER BY v.sif_id, v.verification_date DESC, v.revision_number DESC, "
                                                "v.global_uid DESC, v.id DESC"));
  std::optional<std::optional<std::int64_t>> precedente;  // sif_id of the previous row
  VLM_PROVA(q.per_riga([&] {
    const std::optional<std::int64_t> sif = q.intero_opzionale(1);
    const int corrente = (!precedente || *precedente != sif) ? 1 : 0;
    precedente = sif;
    if (q.intero_opzionale(2) != std::optional<std::int64_t>(corrente))
      cambi.push_back({q.intero(0), corrente, q.testo(3)});
  }));
  return cambi;
}

Esito verifiche_sil_cambi_scrivi(const Connessione& c, const std::vector<CambioCorrente>& cambi) {
  for (const auto& x : cambi) {
    VLM_PROVA(comando_esegui(c, "UPDATE sil_verification SET is_current = ?1 WHERE id = ?2",
                             {ValoreSql::di_intero(x.corrente), ValoreSql::di_intero(x.id)}));
    VLM_PROVA(entita_segna_modificata(c, "sil_verification", x.id));
  }
  return successo();
}

Risultato<std::int64_t> verifiche_sil_ricalcola_corrente(const Connessione& c) {
  VLM_ASSEGNA(std::vector<CambioCorrente> cambi, verifiche_sil_cambi_corrente(c));
  VLM_PROVA(verifiche_sil_cambi_scrivi(c, cambi));
  return static_cast<std::int64_t>(cambi.size());
}

}  // namespace vlm::sif
