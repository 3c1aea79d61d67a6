/*
 * Binds the register commands (management of change, programmes, bypasses, faults, operating
 * statistics, independence check) to the functions that do the work. A handler first reads its
 * arguments from Argomenti, then opens a project context for reading or writing, and last calls
 * the domain function on ctx.conn and turns its result into Json. A bad argument is recorded in
 * Argomenti rather than returned at once, so the handlers rely on the context call to return that
 * refusal before they dereference a parsed value. comandi_registri_registra ties the handlers to
 * their command names and argument lists.
 */
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/codici.h"
#include "db/entita.h"
#include "registri/chiusure.h"
#include "registri/esercizio.h"
#include "registri/moc.h"
#include "registri/programmi.h"
#include "registri/riepilogo.h"

#include <array>

namespace vlm {

namespace {

using namespace registri;

// An action text read as one of its variants; any other text refuses the invocation.
template <class A, std::size_t N>
std::optional<A> azione_leggi(Argomenti& a, const std::array<std::string_view, N>& nomi,
                              std::optional<A> (*leggi)(std::string_view)) {
  // The text is checked for failure before parsing, so a missing or mistyped argument keeps its
  // own message instead of becoming an unknown variant.
  const std::string testo = a.testo("azione");
  if (a.fallito()) return std::nullopt;
  auto azione = leggi(testo);
  if (!azione) {
    // For AZIONI_PROGRAMMA the list reads `verify`, `test`, `release`, `supersede`: the empty
    // string marks the first name, which takes no comma.
    std::string attesi;
    for (auto n : nomi) attesi += (attesi.empty() ? "`" : ", `") + std::string(n) + "`";
    a.rifiuta("azione", "unknown variant `" + testo + "`, expected one of " + attesi);
  }
  return azione;
}

// A record argument: an object of named members, or an array of the members' values in
// their order. Members absent or null stay absent; unknown members are ignored.
struct CampoRecord {
  std::string_view nome;
  bool intero;  // else text
};

// Returns one slot per entry of campi, in the same order, so callers index the result by position.
// An absent argument gives all nulls; nullopt means the argument was refused or could not be read.
std::optional<std::vector<Json>> record_leggi(Argomenti& a, std::string_view chiave, std::string_view tipo,
                                              std::initializer_list<CampoRecord> campi) {
  std::vector<Json> valori(campi.size(), Json(nullptr));
  auto v = a.valore_opzionale(chiave);
  if (a.fallito()) return std::nullopt;
  if (!v) return valori;
  if (v->is_array()) {
    // Four values for a record of three fields are refused as "invalid length 4"; a shorter array
    // is accepted and its missing tail stays null.
    if (v->size() > campi.size()) {
      a.rifiuta(chiave, "invalid length " + std::to_string(v->size()) + ", expected struct " + std::string(tipo) +
                            " with " + std::to_string(campi.size()) + " elements");
      return std::nullopt;
    }
    for (std::size_t i = 0; i < v->size(); ++i) valori[i] = (*v)[i];
  } else if (v->is_object()) {
    std::size_t i = 0;
    for (const auto& c : campi) {
      if (auto it = v->find(std::string(c.nome)); it != v->end()) valori[i] = *it;
      ++i;
    }
  } else {
    a.rifiuta(chiave, descrizione_tipo_errato(*v, "struct " + std::string(tipo)));
    return std::nullopt;
  }
  // Types are checked after both forms have been copied into the same slots, so array and object
  // input follow one rule.
  std::size_t i = 0;
  for (const auto& c : campi) {
    const Json& x = valori[i++];
    if (x.is_null()) continue;
    // An unsigned value counts as an integer too, so it needs the upper bound: 9223372036854775807
    // passes, 9223372036854775808 would not fit an int64 and is refused. A float such as 3.0 is
    // refused as well.
    const bool va = c.intero
                        ? (x.is_number_integer() &&
                           (!x.is_number_unsigned() || x.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)))
                        : x.is_string();
    if (!va) {
      // The refusal names the whole record, not the member: a text in sifId refuses `filtro`.
      a.rifiuta(chiave, descrizione_tipo_errato(x, c.intero ? "i64" : "a string"));
      return std::nullopt;
    }
  }
  return valori;
}

// Null becomes nullopt. Other types do not reach it from text fields, because record_leggi has
// already refused them.
std::optional<std::string> testo_di(const Json& v) {
  return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

// These names only feed the refusal message; azione_moc_leggi decides what is accepted, so the two
// must be changed together. The same holds for AZIONI_PROGRAMMA and azione_programma_leggi.
constexpr std::array<std::string_view, 5> AZIONI_MOC{"start_analysis", "approve", "reject", "implement", "verify"};
constexpr std::array<std::string_view, 4> AZIONI_PROGRAMMA{"verify", "test", "release", "supersede"};

Risultato<Json> moc_transizione(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const auto azione = azione_leggi(a, AZIONI_MOC, azione_moc_leggi);
  const auto data = a.testo_opzionale("data");
  const auto note = a.testo_opzionale("note");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // A missing note is passed as empty text, while a missing date stays absent for the callee to
  // tell apart.
  return moc_azione_applica(ctx.conn, ctx.attore, id, *azione, data, note.value_or(""));
}

Risultato<Json> moc_prossimo_numero(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::string numero, numero_moc_prossimo(ctx.conn));
  return Json(numero);
}

Risultato<Json> programma_transizione(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const auto azione = azione_leggi(a, AZIONI_PROGRAMMA, azione_programma_leggi);
  // The order of these fields fixes the indexes used below: 0 is note, 1 esito, 2 data.
  const auto campi =
      record_leggi(a, "dati", "DatiAzioneProgramma", {{"note", false}, {"esito", false}, {"data", false}});
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  DatiAzioneProgramma dati{testo_di((*campi)[0]), testo_di((*campi)[1]), testo_di((*campi)[2])};
  return programma_azione_applica(ctx.conn, ctx.attore, id, *azione, dati);
}

Risultato<Json> programma_nuova_versione(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return programma_versione_crea(ctx.conn, ctx.attore, id);
}

Risultato<Json> bypass_chiudi(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string data = a.testo("data");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(EsitoChiusuraBypass esito, bypass_chiusura_registra(ctx.conn, ctx.attore, id, data));
  return esito_chiusura_bypass_json(esito);
}

Risultato<Json> guasto_chiudi(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string data = a.testo("data");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  return guasto_chiusura_registra(ctx.conn, ctx.attore, id, data);
}

Risultato<Json> esercizio_statistiche(StatoApp& s, Argomenti& a) {
  const auto campi = record_leggi(a, "filtro", "FiltroEsercizio", {{"sifId", true}, {"dal", false}, {"al", false}});
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  FiltroEsercizio filtro;
  // Without a sifId the filter keeps its initial value; get would throw on a null.
  if (!(*campi)[0].is_null()) filtro.sifId = (*campi)[0].get<std::int64_t>();
  filtro.dal = testo_di((*campi)[1]);
  filtro.al = testo_di((*campi)[2]);
  VLM_ASSEGNA(auto elenco, esercizio_statistiche_calcola(ctx.conn, filtro));
  // Starts as an array so that no statistics answer [] rather than null.
  Json out = Json::array();
  for (const auto& st : elenco) out.push_back(statistiche_esercizio_json(st));
  return out;
}

Risultato<Json> registri2_riepilogo(StatoApp& s, Argomenti& a) {
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(RiepilogoRegistri r, riepilogo_registri_calcola(ctx.conn));
  return riepilogo_registri_json(r);
}

Risultato<Json> fsa_indipendenza(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  // The check works on the loaded row, so a failed load ends the command before it runs.
  VLM_ASSEGNA(Json riga, entita_carica(ctx.conn, "fs_assessment", id));
  VLM_ASSEGNA(auto r, fsa_indipendenza_verifica(ctx.conn, riga));
  // A check that succeeds but has no result to give answers null, which is not an error.
  return r ? indipendenza_fsa_json(*r) : Json(nullptr);
}

}  // namespace

// The lists repeat the argument names the handlers read, with nested braces for the members of a
// record. A renamed or added argument must be changed in both places.
void comandi_registri_registra() {
  comando_registra("moc_transizione", {"id", "azione", "data", "note"}, moc_transizione);
  comando_registra("moc_prossimo_numero", {}, moc_prossimo_numero);
  comando_registra("programma_transizione", {"id", "azione", {"dati", {"note", "esito", "data"}}},
                   programma_transizione);
  comando_registra("programma_nuova_versione", {"id"}, programma_nuova_versione);
  comando_registra("bypass_chiudi", {"id", "data"}, bypass_chiudi);
  comando_registra("guasto_chiudi", {"id", "data"}, guasto_chiudi);
  comando_registra("esercizio_statistiche", {{"filtro", {"sifId", "dal", "al"}}}, esercizio_statistiche);
  comando_registra("registri2_riepilogo", {}, registri2_riepilogo);
  comando_registra("fsa_indipendenza", {"id"}, fsa_indipendenza);
}

}  // namespace vlm
