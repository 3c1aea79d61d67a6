/*
 * Handles the commands that carry a SIF through its checklist, approval, revocation and validation
 * state, and those that create one from a matrix or from another SIF. A handler reads its
 * arguments, opens a read or write context on the project, then passes the context's connection,
 * and for writes its actor, to the work in `sif::`. A context or check that fails ends the handler
 * before that work starts. The registration at the end ties the handlers to their command names
 * and accepted arguments.
 */
#include "app/comandi.h"
#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/entita.h"
#include "sif/codici.h"
#include "sif/flusso_verifica.h"
#include "sif/sif_creazione.h"
#include "sif/validazione.h"

#include <array>
#include <optional>
#include <string>

namespace vlm {

namespace {

// The checklist record of a command: every key optional (a missing one takes its
// default); a value of the wrong type, null included, refuses the whole argument, and so
// does a key the record does not know (the dispatcher checks it against this list).
// The members of the checklist record that checklist_leggi reads.
constexpr std::array<std::string_view, 10> MEMBRI_CHECKLIST{"probabilisticConstraintConfirmed",
                                                            "probabilisticConstraintNotes",
                                                            "architectureConstraintConfirmed",
                                                            "architectureConstraintNotes",
                                                            "deviceDataConfirmed",
                                                            "deviceDataNotes",
                                                            "verificationMethod",
                                                            "assumptions",
                                                            "limitations",
                                                            "recommendations"};

// The keys read here and MEMBRI_CHECKLIST have to change together: a key read but not listed would
// be refused by the dispatcher, and one listed but not read would be accepted and then ignored. A
// refused value does not stop the reading, so the record can come back partly filled while `a`
// holds the refusal.
sif::DatiChecklist checklist_leggi(Argomenti& a, std::string_view chiave, const Json& oggetto) {
  // Starts from defaults, not from the stored checklist: a command that sends only `assumptions`
  // passes on the other nine members at their default values.
  sif::DatiChecklist d;
  auto bandiera = [&](const char* nome, bool& campo) {
    auto it = oggetto.find(nome);
    if (it == oggetto.end()) return;
    // The type is tested before the value is taken, because get<bool>() does not convert: 1 or
    // "true" is refused like any other non-boolean.
    if (!it->is_boolean()) return a.rifiuta(chiave, descrizione_tipo_errato(*it, "a boolean"));
    campo = it->get<bool>();
  };
  auto testo = [&](const char* nome, std::string& campo) {
    auto it = oggetto.find(nome);
    if (it == oggetto.end()) return;
    if (!it->is_string()) return a.rifiuta(chiave, descrizione_tipo_errato(*it, "a string"));
    campo = it->get<std::string>();
  };
  bandiera("probabilisticConstraintConfirmed", d.probabilistic_constraint_confirmed);
  testo("probabilisticConstraintNotes", d.probabilistic_constraint_notes);
  bandiera("architectureConstraintConfirmed", d.architecture_constraint_confirmed);
  testo("architectureConstraintNotes", d.architecture_constraint_notes);
  bandiera("deviceDataConfirmed", d.device_data_confirmed);
  testo("deviceDataNotes", d.device_data_notes);
  testo("verificationMethod", d.verification_method);
  testo("assumptions", d.assumptions);
  testo("limitations", d.limitations);
  testo("recommendations", d.recommendations);
  return d;
}

Risultato<Json> sif_verifica_aggiorna(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const Json dati = a.oggetto("dati");
  const sif::DatiChecklist checklist = checklist_leggi(a, "dati", dati);
  // A refusal recorded while reading the checklist travels in `a` to this call, which must succeed
  // before the update can run.
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(sif::verifica_sil_aggiorna(ctx.conn, ctx.attore, id, checklist));
  return Json(nullptr);
}

Risultato<Json> sif_verifica_approva(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  // Missing `dati` and an empty object differ: without it the approval receives no checklist,
  // while `{}` gives it a checklist with every member at its default.
  std::optional<sif::DatiChecklist> checklist;
  if (auto dati = a.oggetto_opzionale("dati")) checklist = checklist_leggi(a, "dati", *dati);
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(sif::verifica_sil_approva(ctx.conn, ctx.attore, id, checklist));
  return Json(nullptr);
}

Risultato<Json> sif_verifica_revoca(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_PROVA(sif::verifica_sil_revoca(ctx.conn, ctx.attore, id));
  return Json(nullptr);
}

Risultato<Json> sif_validazione_stato(StatoApp& s, Argomenti& a) {
  const std::int64_t id = a.intero("id");
  const std::string nuovo = a.testo("nuovo");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // The handler only asks for a text; which states exist and which changes are allowed is left to
  // this call.
  VLM_PROVA(sif::validazione_sif_imposta_stato(ctx.conn, ctx.attore, id, nuovo));
  return Json(nullptr);
}

Risultato<Json> sif_prossimo_codice(StatoApp& s, Argomenti& a) {
  // A read context is enough here, since the handler only asks for a code and returns it as a JSON
  // string.
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_lettura(s, a));
  VLM_ASSEGNA(std::string codice, sif::sif_codice_successivo(ctx.conn, ""));
  return Json(codice);
}

Risultato<Json> sif_da_matrice(StatoApp& s, Argomenti& a) {
  const std::int64_t matrice = a.intero("ceMatrixId");
  const std::optional<Json> dati = a.valore_opzionale("dati");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  // `dati` is read as a value of any type, so its shape is tested here, after the context: a
  // project that cannot be opened for writing is reported before a wrong shape.
  if (dati && !dati->is_object()) return Errore("json.object_expected");
  // Its members are the SIF's columns: a misspelt one is refused, never dropped.
  if (dati) {
    // The accepted names come from the table itself, so this check needs the open project and
    // cannot be made by the dispatcher.
    VLM_ASSEGNA(const std::vector<Colonna> colonne, tabella_colonne(ctx.conn, "sif"));
    VLM_PROVA(dati_filtra_campi({}, colonne, *dati));
  }
  // Missing `dati` becomes an empty object, so the creation receives an object in either case.
  VLM_ASSEGNA(std::int64_t id, sif::sif_crea_da_matrice(ctx.conn, ctx.attore, matrice, dati ? *dati : json_oggetto()));
  return Json(id);
}

Risultato<Json> sif_copia(StatoApp& s, Argomenti& a) {
  const std::int64_t sif_id = a.intero("sifId");
  VLM_ASSEGNA(ContestoProgetto ctx, progetto_contesto_scrittura(s, a));
  VLM_ASSEGNA(std::int64_t id, sif::sif_copia_esegui(ctx.conn, ctx.attore, sif_id));
  return Json(id);
}

}  // namespace

void comandi_flusso_sif_registra() {
  // The nested list lets the dispatcher check the members of `dati` as well as the argument names;
  // update and approval share it because both read through checklist_leggi.
  comando_registra("sif_verifica_aggiorna", {"id", {"dati", MEMBRI_CHECKLIST}}, sif_verifica_aggiorna);
  comando_registra("sif_verifica_approva", {"id", {"dati", MEMBRI_CHECKLIST}}, sif_verifica_approva);
  comando_registra("sif_verifica_revoca", {"id"}, sif_verifica_revoca);
  comando_registra("sif_validazione_stato", {"id", "nuovo"}, sif_validazione_stato);
  comando_registra("sif_prossimo_codice", {}, sif_prossimo_codice);
  // `dati` has no member list here: sif_da_matrice checks its members against the columns of the
  // `sif` table.
  comando_registra("sif_da_matrice", {"ceMatrixId", "dati"}, sif_da_matrice);
  comando_registra("sif_copia", {"sifId"}, sif_copia);
}

}  // namespace vlm
