#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "sif/stato_sif.h"
#include "sif/valutazione_json.h"
#include "sif/verifica.h"

namespace vlm {

namespace {

// The evaluation of the SIF's current design, without writing anything, and its standing.
// A SIF whose data leave the engine without a figure (high demand without PFH data or a
// diagnostic interval) is incomplete, not faulty: the answer then has no evaluation
// ("valutazione", "conformita", "rrf" and "silTarget" null, no bands) and its standing
// names every datum missing.
Risultato<Json> sif_anteprima_calcolo(StatoApp& s, Argomenti& a) {
  const std::int64_t sif_id = a.intero("sifId");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(sif::SifCorrente corrente, sif::sif_corrente(ctx.conn, sif_id));
  Json r = json_oggetto();
  if (!corrente.calcolo.ok()) {
    if (!sif::errore_per_dati_mancanti(corrente.calcolo.errore())) return corrente.calcolo.errore();
    r["silTarget"] = nullptr;
    r["valutazione"] = nullptr;
    r["conformita"] = nullptr;
    r["bande"] = Json::array();
    r["rrf"] = nullptr;
    r["stato"] = sif::stato_sif_json(corrente.stato);
    return r;
  }
  const sif::AnteprimaSif& anteprima = *corrente.calcolo;
  r["silTarget"] = anteprima.silTarget;
  VLM_PROVA(sif::valutazione_json(r, anteprima.valutazione));
  sif::conformita_json(r, anteprima.conformita);
  Json bande = Json::array();
  for (const BandaSil& b : anteprima.bande) {
    Json banda = json_oggetto();
    banda["sil"] = b.sil;
    banda["minimo"] = b.minimo;
    banda["massimo"] = b.massimo;
    bande.push_back(std::move(banda));
  }
  r["bande"] = std::move(bande);
  r["rrf"] = anteprima.rrf ? Json(*anteprima.rrf) : Json(nullptr);
  // The SIF's standing against its current verification revision, as every print states it.
  r["stato"] = sif::stato_sif_json(corrente.stato);
  return r;
}

// A new stored verification revision; the dispatcher commits it with the command.
Risultato<Json> sif_calcola_verifica(StatoApp& s, Argomenti& a) {
  const std::int64_t sif_id = a.intero("sifId");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(sif::RisultatoVerifica v, sif::verifica_sil_crea(ctx.conn, ctx.attore, sif_id));
  Json r = json_oggetto();
  r["verificaId"] = v.verificaId;
  r["revisione"] = v.revisione;
  VLM_PROVA(sif::valutazione_json(r, v.valutazione));
  sif::conformita_json(r, v.conformita);
  r["approvazioneInvalidata"] = v.approvazioneInvalidata;
  return r;
}

}  // namespace

void comandi_sif_registra() {
  comando_registra("sif_anteprima_calcolo", {"sifId"}, sif_anteprima_calcolo);
  comando_registra("sif_calcola_verifica", {"sifId"}, sif_calcola_verifica);
}

}  // namespace vlm
