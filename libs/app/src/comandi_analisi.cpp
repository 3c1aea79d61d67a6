// The commands of the hazard analysis: a HAZOP entry promoted to the hazard register, a
// cause-and-effect matrix copied, a LOPA scenario evaluated.
#include "analisi/pericoli.h"
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"

namespace vlm {

namespace {

Risultato<Json> hazop_promuovi(StatoApp& s, Argomenti& a) {
  // Read before the context is requested: `a` is passed along with the request and by then carries
  // any refusal of this key, in which case `voce` is only a placeholder 0.
  const std::int64_t voce = a.intero("entryId");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(std::int64_t id, analisi::hazop_voce_promuovi(ctx.conn, ctx.attore, voce));
  return Json(id);
}

Risultato<Json> ce_matrice_copia(StatoApp& s, Argomenti& a) {
  const std::int64_t matrice = a.intero("ceMatrixId");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // The answer is the number returned by the copy, not the `matrice` that was passed in.
  VLM_ASSEGNA(std::int64_t id, analisi::ce_matrice_copia_esegui(ctx.conn, ctx.attore, matrice));
  return Json(id);
}

Risultato<Json> lopa_valuta(StatoApp& s, Argomenti& a) {
  const std::int64_t scenario = a.intero("scenarioId");
  // Evaluation asks for a reading context and passes no user on, unlike the two commands above,
  // which act in the name of `ctx.attore`.
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(analisi::EsitoLopaScenario e, analisi::lopa_scenario_valuta(ctx.conn, scenario));
  return analisi::esito_lopa_json(e);
}

}  // namespace

void comandi_analisi_registra() {
  // The list after each name holds the key that the handler reads, spelled the same in both
  // places.
  comando_registra("hazop_promuovi", {"entryId"}, hazop_promuovi);
  comando_registra("ce_matrice_copia", {"ceMatrixId"}, ce_matrice_copia);
  comando_registra("lopa_valuta", {"scenarioId"}, lopa_valuta);
}

}  // namespace vlm
