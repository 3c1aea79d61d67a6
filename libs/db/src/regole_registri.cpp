// Rules of the SRS, the controlled documents and the lifecycle and management registers.
#include "core/tempo.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "regole_interne.h"

namespace vlm {

namespace {
// Turns a missing id into SQL NULL, which the "id IS NOT ?" conditions in the queries below rely
// on to compare a new row with every saved one.
ValoreSql valore_id(std::optional<std::int64_t> id) { return id ? ValoreSql::di_intero(*id) : ValoreSql::nullo(); }

Errore con_stato(const char* chiave, std::string_view stato) {
  return errore_con_testo(Errore(chiave), "status", stato);
}

Errore duplicato(std::string_view campo, std::string_view valore) {
  return errore_con_testo(errore_con_testo(Errore("validation.duplicate_code"), "field", campo), "value", valore);
}
}  // namespace

// Counts the other requests with this number; the row's own id is left out, so saving a request
// again does not clash with itself.
Risultato<std::int64_t> numero_moc_conta(const Connessione& c, std::string_view numero,
                                         std::optional<std::int64_t> id) {
  return intero_seleziona(c, "SELECT COUNT(*) FROM modification_request WHERE request_number = ?1 AND id IS NOT ?2",
                          {ValoreSql::di_testo(std::string(numero)), valore_id(id)});
}

// Gives the first non-empty tag in sort order. If the row with sort_order 1 has a blank tag and
// the one with 2 has "PT-101", the result is "PT-101". Null tags are dropped too, since a
// comparison with null is not true.
Risultato<std::optional<std::string>> sif_device_tag_leggi(const Connessione& c, std::int64_t sif_id,
                                                           std::int64_t device_id) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT tag_numbers FROM sif_device WHERE sif_id = ?1 AND device_id = ?2 "
                                  "AND tag_numbers <> '' ORDER BY sort_order, id LIMIT 1"));
  VLM_PROVA(s.lega_tutti({ValoreSql::di_intero(sif_id), ValoreSql::di_intero(device_id)}));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>{};
  return std::optional<std::string>{s.testo(0)};
}

namespace regole {

// In draft and review everything may change; in any other stored status only the workflow columns
// listed here may differ from the stored row. That check runs first, so a locked SRS is reported
// as locked and not as incomplete.
Esito srs(Contesto& x) {
  if (x.aggiornamento()) {
    // The status is read from the stored row, not the incoming one; otherwise a write that also
    // set the status to draft would unlock itself.
    std::string stato = json_testo_rifilato(*x.memorizzata, "status");
    if (stato != "draft" && stato != "review" &&
        modifiche_fuori_elenco(*x.memorizzata, x.riga,
                               {"status", "reviewed_by", "review_date", "review_comments", "approved_by",
                                "approval_date", "approval_comments", "implemented_by", "implementation_date",
                                "implementation_notes"}))
      return con_stato("srs.not_editable", stato);
  }
  VLM_PROVA(obbligatori(x.riga, {"sif_id", "document_number", "title", "sil_requirement", "pfd_target",
                                 "response_time_requirement", "proof_test_interval"}));
  if (codice_invariato(x.memorizzata, x.riga, {"document_number"})) return successo();
  return codice_univoco_verifica(x.c, "srs", "document_number", x.riga);
}

// The required columns are checked first because the generated number depends on the document
// type.
Esito document(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"title", "document_type"}));
  if (json_testo_rifilato(x.riga, "document_number").empty()) {
    VLM_ASSEGNA(std::string numero, documento_numero_genera(x.c, json_testo_rifilato(x.riga, "document_type")));
    x.riga["document_number"] = numero;
  }
  // A generated number passes through the same uniqueness check as one typed by hand.
  if (!codice_invariato(x.memorizzata, x.riga, {"document_number"}))
    VLM_PROVA(codice_univoco_verifica(x.c, "document", "document_number", x.riga));
  if (json_testo_rifilato(x.riga, "revision_date").empty()) x.riga["revision_date"] = adesso_testo();
  return successo();
}

namespace {
// The label of a row as its history names it; empty when it has none or is not there.
Risultato<std::string> riga_etichetta(const Connessione& c, std::string_view tabella, std::optional<std::int64_t> id) {
  // A missing id gives an empty label, not an error, because the label only serves to make a
  // message readable.
  if (!id) return std::string();
  VLM_ASSEGNA(std::optional<Json> istantanea, entita_istantanea(c, tabella, *id));
  return entita_etichetta(std::nullopt, istantanea);
}

// A document is linked to each SIF (hazard) once: a link that would repeat the pair another
// link holds is refused naming the document, the record and the field, before the table's
// unique key answers with its bare constraint.
Esito collegamento_documento(Contesto& x, const std::string& tabella, const std::string& colonna,
                             std::string_view collegata) {
  const auto documento = dati_campo_intero(x.riga, "document_id");
  const auto collegato = dati_campo_intero(x.riga, colonna);
  // The pair can only be compared when both ids are there; an incomplete link is passed on without
  // a verdict from this check.
  if (!documento || !collegato) return successo();
  // Table and column become part of the SQL text, so they must be constants of the program, as
  // they are in both callers; the ids are bound. Leaving out the row's own id lets a link be saved
  // again unchanged.
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(x.c,
                                               "SELECT COUNT(*) FROM " + tabella + " WHERE document_id = ?1 AND " +
                                                   colonna + " = ?2 AND id IS NOT ?3",
                                               {ValoreSql::di_intero(*documento), ValoreSql::di_intero(*collegato),
                                                valore_id(id_riga(x.riga))}));
  if (n == 0) return successo();
  // The labels are read only once a duplicate is found, so an ordinary write costs a single count.
  VLM_ASSEGNA(std::string nome_documento, riga_etichetta(x.c, "document", documento));
  VLM_ASSEGNA(std::string nome_collegato, riga_etichetta(x.c, collegata, collegato));
  Errore e("document.already_linked");
  e.imposta("entity", tabella);
  e.imposta("field", colonna);
  e.imposta("document", nome_documento);
  e.imposta("label", nome_collegato);
  return e;
}

// Ties a detail row to a document of the right type: a row for "drawing" is refused if its
// document is stored as "manual".
Esito sottotipo(Contesto& x, std::string_view atteso) {
  VLM_PROVA(obbligatori(x.riga, {"document_id"}));
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(x.c, "SELECT document_type FROM document WHERE id = ?1"));
  VLM_PROVA(s.lega(1, valore_id(dati_campo_intero(x.riga, "document_id"))));
  VLM_ASSEGNA(bool riga, s.passo());
  // Stays empty both when the document does not exist and when its type is null; either case is
  // reported as a mismatch.
  std::optional<std::string> tipo;
  if (riga) tipo = s.testo_opzionale(0);
  if (!tipo || *tipo != atteso)
    return errore_con_testo(Errore("validation.document_subtype_mismatch"), "expected", atteso);
  return successo();
}
}  // namespace

Esito document_fsmp(Contesto& x) { return sottotipo(x, "fsmp"); }
Esito document_io_list(Contesto& x) { return sottotipo(x, "io_list"); }
Esito document_drawing(Contesto& x) { return sottotipo(x, "drawing"); }
Esito document_manual(Contesto& x) { return sottotipo(x, "manual"); }
Esito document_procedure(Contesto& x) { return sottotipo(x, "procedure"); }
Esito document_certificate(Contesto& x) { return sottotipo(x, "certificate"); }

// Works like the SRS lock, with requested and analysis as the open states. It also gives the
// request a number and keeps its dates in sequence.
Esito modification_request(Contesto& x) {
  if (x.aggiornamento()) {
    std::string stato = json_testo_rifilato(*x.memorizzata, "status");
    if (stato != "requested" && stato != "analysis" &&
        modifiche_fuori_elenco(*x.memorizzata, x.riga,
                               {"status", "approved_by", "approval_date", "verification_notes", "implementation_date"}))
      return con_stato("moc.not_editable", stato);
  }
  VLM_PROVA(obbligatori(x.riga, {"title"}));
  std::string numero = json_testo_rifilato(x.riga, "request_number");
  if (numero.empty()) {
    // The next number is drawn only for a blank field and is then checked like any other below.
    VLM_ASSEGNA(numero, numero_moc_prossimo(x.c));
  }
  x.riga["request_number"] = numero;
  if (!codice_invariato(x.memorizzata, x.riga, {"request_number"})) {
    VLM_ASSEGNA(std::int64_t n, numero_moc_conta(x.c, numero, id_riga(x.riga)));
    if (n > 0) return duplicato("request_number", numero);
  }
  // Today's date is filled in on insert only; an update that leaves the date blank does not get a
  // new one.
  if (!x.aggiornamento() && json_testo_rifilato(x.riga, "request_date").empty()) x.riga["request_date"] = data_oggi();
  // The two calls chain request, approval and implementation. Each passes when one of its dates is
  // blank, so a request that is not yet approved can be saved.
  VLM_PROVA(date_ordine_verifica(x.riga, "request_date", "approval_date"));
  return date_ordine_verifica(x.riga, "approval_date", "implementation_date");
}

Esito sif_demand(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"sif_id", "event_date", "event_type"}));
  VLM_PROVA(campo_data_verifica(x.riga, "event_date"));
  return successo();
}

// Both end dates are compared with the start but not with each other, so a bypass may end later
// than planned.
Esito sif_bypass(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"sif_id", "start_date"}));
  VLM_PROVA(date_ordine_verifica(x.riga, "start_date", "planned_end_date"));
  VLM_PROVA(date_ordine_verifica(x.riga, "start_date", "end_date"));
  // The status follows from end_date alone and replaces any value sent: clearing the end date
  // makes a closed bypass active again.
  x.riga["status"] = json_testo_rifilato(x.riga, "end_date").empty() ? "active" : "closed";
  return successo();
}

Esito sif_failure(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"sif_id", "detected_date", "failure_mode", "detected_by"}));
  VLM_PROVA(date_ordine_verifica(x.riga, "detected_date", "closed_date"));
  auto sif = dati_campo_intero(x.riga, "sif_id");
  auto dispositivo = dati_campo_intero(x.riga, "device_id");
  // A tag already entered is kept. The lookup needs both SIF and device, and finding no tag leaves
  // the field blank without an error, since it is not a required column.
  if (json_testo_rifilato(x.riga, "tag_number").empty() && sif && dispositivo) {
    VLM_ASSEGNA(auto tag, sif_device_tag_leggi(x.c, *sif, *dispositivo));
    if (tag) x.riga["tag_number"] = *tag;
  }
  return successo();
}

// The outcome is demanded only on completion, so an assessment can be planned without one. A
// missing assessment date then becomes today.
Esito fs_assessment(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"stage", "title"}));
  VLM_PROVA(campo_data_verifica(x.riga, "planned_date"));
  VLM_PROVA(campo_data_verifica(x.riga, "assessment_date"));
  if (json_testo_rifilato(x.riga, "status") == "completed") {
    if (json_testo_rifilato(x.riga, "outcome").empty()) return Errore("fsa.outcome_required");
    if (json_testo_rifilato(x.riga, "assessment_date").empty()) x.riga["assessment_date"] = data_oggi();
  }
  return successo();
}

Esito competence_record(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"person_name"}));
  return date_ordine_verifica(x.riga, "assessment_date", "next_review_date");
}

// The demands grow with the status: completed needs an outcome, closed also needs a closing date
// and, if there were findings, corrective actions.
Esito fs_audit(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"title"}));
  VLM_PROVA(codice_progressivo_assegna(x.c, x.riga, "fs_audit", "audit_number", "AUD", x.memorizzata));
  for (auto campo : {"planned_date", "audit_date", "follow_up_date", "closed_date"})
    VLM_PROVA(campo_data_verifica(x.riga, campo));
  std::string stato = json_testo_rifilato(x.riga, "status");
  // Closed is included so that an audit moved straight to it meets the conditions of completed as
  // well.
  if (stato == "completed" || stato == "closed") {
    if (json_testo_rifilato(x.riga, "outcome").empty()) return Errore("audit.outcome_required");
    if (json_testo_rifilato(x.riga, "audit_date").empty()) x.riga["audit_date"] = data_oggi();
  }
  if (stato == "closed") {
    if (json_testo_rifilato(x.riga, "closed_date").empty()) return Errore("audit.closed_date_required");
    std::string esito = json_testo_rifilato(x.riga, "outcome");
    // Only these two outcomes call for corrective actions; an audit closed with any other outcome
    // may leave them blank.
    if ((esito == "minor_findings" || esito == "major_findings") &&
        json_testo_rifilato(x.riga, "corrective_actions").empty())
      return Errore("audit.corrective_actions_required");
  }
  // The order is checked after the audit date has been defaulted. An audit closed with a blank
  // audit date gets today's, so a closing date before today is then refused.
  VLM_PROVA(date_ordine_verifica(x.riga, "audit_date", "follow_up_date"));
  return date_ordine_verifica(x.riga, "audit_date", "closed_date");
}

namespace {
// The one definition of a locked program, used both for the program and for its links to SIFs, so
// the two cannot drift apart.
bool programma_bloccato(std::string_view stato) { return stato == "released" || stato == "superseded"; }
}  // namespace

// Judges the lock by the stored status. The write that releases a program may therefore still set
// its other columns, while the next one may change only the status.
Esito application_program(Contesto& x) {
  if (x.aggiornamento()) {
    std::string stato = json_testo_rifilato(*x.memorizzata, "status");
    if (programma_bloccato(stato) && modifiche_fuori_elenco(*x.memorizzata, x.riga, {"status"}))
      return con_stato("application_program.not_editable", stato);
  }
  VLM_PROVA(obbligatori(x.riga, {"code", "name"}));
  std::string codice = json_testo_rifilato(x.riga, "code");
  std::string versione = json_testo_rifilato(x.riga, "version");
  x.riga["code"] = codice;
  x.riga["version"] = versione;
  // Code and version are unique as a pair: "BMS" may exist as "1.0" and "1.1". A blank version is
  // not compared, so several rows with the same code and no version can exist.
  if (!versione.empty() && !codice_invariato(x.memorizzata, x.riga, {"code", "version"})) {
    VLM_ASSEGNA(std::int64_t n, programma_versione_conta(x.c, codice, versione, id_riga(x.riga)));
    // The error value joins both parts, such as "BMS 1.0", because the version alone would not
    // show which program clashes.
    if (n > 0) return duplicato("version", codice + " " + versione);
  }
  for (auto campo : {"verification_date", "test_date", "release_date"}) VLM_PROVA(campo_data_verifica(x.riga, campo));
  return successo();
}

Esito document_sif(Contesto& x) { return collegamento_documento(x, "document_sif", "sif_id", "sif"); }

Esito document_hazard(Contesto& x) { return collegamento_documento(x, "document_hazard", "hazard_id", "hazard"); }

// Refuses to add, change or move a link when a program involved is locked, and then refuses a
// second link between the same program and SIF.
Esito application_program_sif(Contesto& x) {
  VLM_PROVA(obbligatori(x.riga, {"application_program_id", "sif_id"}));
  // Holds the target program and, on update, the former one. Moving a link from released program 4
  // to draft program 7 passes for 7 but is refused because of 4.
  std::vector<std::optional<std::int64_t>> programmi{dati_campo_intero(x.riga, "application_program_id")};
  // Moving a link away from a locked program changes that program's record too.
  if (x.aggiornamento()) programmi.push_back(dati_campo_intero(*x.memorizzata, "application_program_id"));
  for (auto programma : programmi) {
    VLM_ASSEGNA(auto stato, programma_stato_legge(x.c, programma));
    // A program without a readable status does not block the link; only the two locked states do.
    if (stato && programma_bloccato(*stato)) return con_stato("application_program.not_editable", *stato);
  }
  // The link's own id is passed along so that an unchanged link is not counted as its own
  // duplicate.
  VLM_ASSEGNA(std::int64_t n, programma_sif_collegamenti_conta(x.c, dati_campo_intero(x.riga, "application_program_id"),
                                                               dati_campo_intero(x.riga, "sif_id"), id_riga(x.riga)));
  if (n > 0) return Errore("application_program.sif_already_linked");
  return successo();
}

}  // namespace regole
}  // namespace vlm
