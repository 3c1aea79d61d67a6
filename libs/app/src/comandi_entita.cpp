#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/cascata.h"
#include "db/entita.h"

#include <memory>

namespace vlm {

namespace {

// The data member of a write: an object, or null meaning no members.
Risultato<Json> dati_oggetto(const Json& v) {
  if (v.is_null()) return Json::object();
  if (v.is_object()) return v;
  return Errore("json.object_expected");
}

// The list is written row by row after the command returns; the context (and with it
// the session's connection) stays with the writer until the last row is out.
Risultato<RispostaComando> entita_elenco(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  auto filtri = a.valore_opzionale("filtri");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  if (filtri && !filtri->is_object()) return Errore("json.object_expected");
  VLM_ASSEGNA(ElencoEntita elenco, entita_elenco_apri(ctx.conn, tabella, filtri ? &*filtri : nullptr));
  struct Scrittura {
    ContestoProgetto ctx;
    ElencoEntita elenco;
  };
  auto w = std::make_shared<Scrittura>(Scrittura{std::move(ctx), std::move(elenco)});
  return RispostaComando::di_flusso([w](const UscitaTesto& uscita) { return entita_elenco_scrivi(w->elenco, uscita); });
}

Risultato<Json> entita_leggi(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  return entita_carica(ctx.conn, tabella, id);
}

Risultato<Json> entita_crea(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  Json dati = a.valore("dati");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(Json oggetto, dati_oggetto(dati));
  return entita_crea_esegui(ctx.conn, ctx.attore, tabella, oggetto);
}

Risultato<Json> entita_aggiorna(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  Json dati = a.valore("dati");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(Json oggetto, dati_oggetto(dati));
  return entita_aggiorna_esegui(ctx.conn, ctx.attore, tabella, id, oggetto);
}

Risultato<Json> entita_elimina(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(entita_elimina_esegui(ctx.conn, ctx.attore, tabella, id));
  return Json(nullptr);
}

}  // namespace

void comandi_entita_registra() {
  comando_registra_risposta("entita_elenco", {"tabella", "filtri"}, entita_elenco);
  comando_registra("entita_leggi", {"tabella", "id"}, entita_leggi);
  comando_registra("entita_crea", {"tabella", "dati"}, entita_crea);
  comando_registra("entita_aggiorna", {"tabella", "id", "dati"}, entita_aggiorna);
  comando_registra("entita_elimina", {"tabella", "id"}, entita_elimina);
}

}  // namespace vlm
