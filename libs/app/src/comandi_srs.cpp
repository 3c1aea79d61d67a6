#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/entita.h"
#include "documenti/srs.h"

namespace vlm {

namespace {

// The SIFs that have no SRS yet.
Risultato<Json> srs_sif_disponibili(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  return srs_sif_senza_srs(ctx.conn);
}

// The SRS of a SIF, prefilled in the language ("en" when none) with the caller's own
// non-blank values over the proposal; answers the new row.
Risultato<Json> srs_crea_da_sif(StatoApp& s, Argomenti& a) {
  const std::int64_t sif_id = a.intero("sifId");
  const std::optional<Json> dati = a.valore_opzionale("dati");
  const std::string lingua = a.testo_opzionale("lingua").value_or("en");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  if (dati && !dati->is_object()) return Errore("json.object_expected");
  VLM_ASSEGNA(std::int64_t id, srs_crea_per_sif(ctx.conn, ctx.attore, sif_id, dati ? &*dati : nullptr, lingua));
  return entita_carica(ctx.conn, "srs", id);
}

// A change of an SRS in draft or under review; answers the row after it.
Risultato<Json> srs_aggiorna(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  Json dati = a.valore("dati");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  if (dati.is_null()) dati = json_oggetto();
  if (!dati.is_object()) return Errore("json.object_expected");
  return srs_modifiche_registra(ctx.conn, ctx.attore, id, dati);
}

}  // namespace

void comandi_srs_registra() {
  comando_registra("srs_sif_disponibili", srs_sif_disponibili);
  comando_registra("srs_crea_da_sif", srs_crea_da_sif);
  comando_registra("srs_aggiorna", srs_aggiorna);
}

}  // namespace vlm
