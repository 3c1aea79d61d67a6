#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/cascata.h"
#include "db/entita.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vlm {

namespace {

// The data member of a write: an object, or null meaning no members.
Risultato<Json> dati_oggetto(const Json& v) {
  if (v.is_null()) return Json::object();
  if (v.is_object()) return v;
  return Errore("json.object_expected");
}

// The names of an optional list of column names; a member of another kind is refused
// like any argument of the wrong shape.
std::optional<std::vector<std::string>> nomi_colonne(Argomenti& a, std::string_view chiave) {
  auto v = a.valore_opzionale(chiave);
  if (!v) return std::nullopt;
  if (!v->is_array()) {
    a.rifiuta(chiave, descrizione_tipo_errato(*v, "a sequence"));
    return std::nullopt;
  }
  std::vector<std::string> nomi;
  for (const auto& e : *v) {
    if (!e.is_string()) {
      a.rifiuta(chiave, descrizione_tipo_errato(e, "a string"));
      return std::nullopt;
    }
    nomi.push_back(e.get<std::string>());
  }
  return nomi;
}

// Narrows the list's rows to the named columns (still in ascending byte order), for a
// reader that needs a few columns of a large table. A name that is not a column the rows
// show is "db.unknown_field" {field}, the first such name in byte order.
Esito colonne_scegli(ElencoEntita& elenco, std::vector<std::string> nomi) {
  std::sort(nomi.begin(), nomi.end());
  std::vector<std::string> presenti;
  for (int i : elenco.ordine) presenti.push_back(elenco.istruzione.nome_colonna(i));
  for (const auto& n : nomi) {
    if (std::find(presenti.begin(), presenti.end(), n) == presenti.end()) {
      return errore_con_testo(Errore("db.unknown_field"), "field", n);
    }
  }
  std::vector<int> scelte;
  for (std::size_t k = 0; k < presenti.size(); ++k) {
    if (std::binary_search(nomi.begin(), nomi.end(), presenti[k])) scelte.push_back(elenco.ordine[k]);
  }
  elenco.ordine = std::move(scelte);
  return successo();
}

// The list is written row by row after the command returns; the context (and with it
// the session's connection) stays with the writer until the last row is out. With
// `colonne` the rows hold only those columns.
Risultato<RispostaComando> entita_elenco(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  auto filtri = a.valore_opzionale("filtri");
  auto colonne = nomi_colonne(a, "colonne");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  if (filtri && !filtri->is_object()) return Errore("json.object_expected");
  VLM_ASSEGNA(ElencoEntita elenco, entita_elenco_apri(ctx.conn, tabella, filtri ? &*filtri : nullptr));
  if (colonne) VLM_PROVA(colonne_scegli(elenco, std::move(*colonne)));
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
  comando_registra_risposta("entita_elenco", {"tabella", "filtri", "colonne"}, entita_elenco);
  comando_registra("entita_leggi", {"tabella", "id"}, entita_leggi);
  comando_registra("entita_crea", {"tabella", "dati"}, entita_crea);
  comando_registra("entita_aggiorna", {"tabella", "id", "dati"}, entita_aggiorna);
  comando_registra("entita_elimina", {"tabella", "id"}, entita_elimina);
}

}  // namespace vlm
