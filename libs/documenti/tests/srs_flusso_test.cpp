// Around the SRS on a real project file: the workflow table, comment resolution,
// attachments in the blob store, the fields still to complete and the SIF data.
#include "documenti/srs_flusso.h"
#include "db/blob.h"
#include "db/entita.h"
#include "documenti/srs.h"
#include "srs_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {
namespace {

// Helpers for tests that put an SRS straight into a status by SQL and then call the workflow
// functions, so a case does not have to walk through the transitions before it.
class SrsFlusso : public ProgettoSrs {
 protected:
  // Goes through the real creation service, so the row has its prefilled fields. On failure it
  // records the error and returns 0 instead of reading a missing id.
  std::int64_t crea(std::int64_t sif = 1) {
    auto r = srs_crea_per_sif(c, ingegnere(), sif, nullptr, "en");
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : 0;
  }
  // Writes the column directly and so skips the transition rules; this is how a case can start
  // from obsolete, which no action in the table below leads to.
  void stato(std::int64_t id, const std::string& s) {
    esegui("UPDATE srs SET status = '" + s + "' WHERE id = " + std::to_string(id));
  }
  // Copies the engineer and replaces only the id. The refusals for user 3 therefore depend on the
  // id alone, as the other fields are the engineer's.
  static Attore utente(std::int64_t id) {
    Attore a = ingegnere();
    a.id = id;
    return a;
  }
  // Joins the field names with commas in the order received, so the tests can look for a field
  // with a plain text search.
  static std::string campi(const std::vector<CampoDaCompletare>& v) {
    std::string t;
    for (const auto& x : v) t += (t.empty() ? "" : ",") + x.campo;
    return t;
  }
};

TEST_F(SrsFlusso, TransitionTable) {
  const std::int64_t id = crea();
  // Review is the one action that leaves the status where it was: it can be repeated while the SRS
  // is in review. Every case sets its own starting status, so the rows do not depend on each
  // other.
  const struct {
    const char* da;
    AzioneSrs azione;
    const char* dopo;  // "" when refused
  } casi[] = {
      {"draft", AzioneSrs::submit_review, "review"},
      {"draft", AzioneSrs::review, ""},
      {"draft", AzioneSrs::approve, ""},
      {"draft", AzioneSrs::implement, ""},
      {"review", AzioneSrs::submit_review, ""},
      {"review", AzioneSrs::review, "review"},
      {"review", AzioneSrs::approve, "approved"},
      {"review", AzioneSrs::implement, ""},
      {"approved", AzioneSrs::submit_review, ""},
      {"approved", AzioneSrs::review, ""},
      {"approved", AzioneSrs::approve, ""},
      {"approved", AzioneSrs::implement, "implemented"},
      {"implemented", AzioneSrs::implement, ""},
      {"obsolete", AzioneSrs::submit_review, ""},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.da) + " " + std::string(azione_srs_testo(k.azione)));
    stato(id, k.da);
    // Counted after the status has been forced, so that the comparison below covers only what the
    // action itself does.
    const std::int64_t marcate = conta(c, "SELECT COUNT(*) FROM dirty_entity");
    auto r = srs_azione_applica(c, ingegnere(), id, k.azione, "note");
    // An empty expected status starts with the terminating zero, which reads as false and selects
    // the refusal branch.
    if (*k.dopo) {
      ASSERT_TRUE(r.ok()) << errore_di(r);
      EXPECT_EQ((*r)["status"], k.dopo);
    } else {
      // A refusal names the action and the current status, and must leave the status and the
      // number of dirty_entity rows as they were.
      EXPECT_EQ(errore_di(r), std::string(R"({"key":"workflow.invalid_transition","params":{"action":")") +
                                  std::string(azione_srs_testo(k.azione)) + R"(","status":")" + k.da + "\"}}");
      EXPECT_EQ(entita_carica(c, "srs", id).valore()["status"], k.da);
      EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity"), marcate);
    }
  }
  EXPECT_EQ(azione_srs_leggi("reject"), std::nullopt);
  EXPECT_EQ(azione_srs_leggi("approve"), AzioneSrs::approve);
  EXPECT_EQ(errore_di(srs_azione_applica(c, ingegnere(), 99, AzioneSrs::review, "")),
            R"({"key":"db.not_found","params":{"entity":"srs","id":99}})");
  // User 3 has neither of the two roles, and the error lists the roles that would be accepted.
  EXPECT_EQ(errore_di(srs_azione_applica(c, utente(3), id, AzioneSrs::review, "")),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
}

TEST_F(SrsFlusso, WorkflowRecordsWhoAndWhen) {
  // A second person allowed to act is needed to tell who reviewed from who submitted and who
  // implements.
  esegui(
      "INSERT INTO user_profile (id, global_uid, user_uid, display_name, active) VALUES (4, 'u-4', 'lbianchi', "
      "'Luca Bianchi', 1); INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (4, 'amministratore', "
      "'r-4')");
  const std::int64_t id = crea();
  // A draft accepts only submit_review, so this step has to come before any review.
  ASSERT_TRUE(srs_azione_applica(c, ingegnere(), id, AzioneSrs::submit_review, "").ok());
  Json r = srs_azione_applica(c, ingegnere(), id, AzioneSrs::review, "first").valore();
  const std::string prima = r["review_date"];
  // A second review replaces the reviewer, the date and the comments of the first. Its empty
  // comment overwrites the text "first" instead of leaving it in place.
  r = srs_azione_applica(c, utente(4), id, AzioneSrs::review, "").valore();
  EXPECT_EQ(r["status"], "review");
  EXPECT_EQ(r["reviewed_by"], 4);
  EXPECT_EQ(r["review_comments"], "");
  // The stamps are fixed-width text, so comparing them as strings compares them in time. Equal
  // values are accepted because both reviews may fall within the same microsecond.
  EXPECT_GE(std::string(r["review_date"]), prima);
  // 27 characters is the length of a stamp such as 2024-01-01T00:00:00.000000Z: ten for the date,
  // one for T, fifteen for the time with microseconds and one for Z.
  EXPECT_EQ(std::string(r["review_date"]).size(), 27u);

  // The reviewer may approve.
  r = srs_azione_applica(c, utente(4), id, AzioneSrs::approve, "ok").valore();
  EXPECT_EQ(r["status"], "approved");
  EXPECT_EQ(r["approved_by"], 4);
  EXPECT_EQ(r["approval_comments"], "ok");
  EXPECT_EQ(std::string(r["approval_date"]).size(), 27u);
  EXPECT_EQ(r["updated_by"], 4);
  // Workflow steps do not count as changes to the content: no revision row is written and the
  // label stays at 01.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM srs_revision"), 0);
  EXPECT_EQ(r["revision"], "01");

  // Once approved, the content is closed to edits, although the workflow can still move on to
  // implemented.
  EXPECT_EQ(errore_di(srs_modifiche_registra(c, ingegnere(), id, J(R"({"title": "x"})"))),
            R"({"key":"srs.not_editable","params":{"status":"approved"}})");
  r = srs_azione_applica(c, ingegnere(), id, AzioneSrs::implement, "").valore();
  EXPECT_EQ(r["status"], "implemented");
  EXPECT_EQ(r["implemented_by"], 1);
  // Omitted notes are stored as an empty text, not as null.
  EXPECT_EQ(r["implementation_notes"], "");
  EXPECT_FALSE(r["implementation_date"].is_null());
}

TEST_F(SrsFlusso, CommentResolution) {
  const std::int64_t id = crea();
  esegui("INSERT INTO srs_comment (id, global_uid, srs_id, comment, created_at, updated_at) VALUES (1, 'sc-1', " +
         std::to_string(id) + ", 'Check the trip value', 'T', 'T')");
  Json r = srs_commento_risolvi(c, ingegnere(), 1, "resolved", "Fixed").valore();
  EXPECT_EQ(r["status"], "resolved");
  EXPECT_EQ(r["resolution"], "Fixed");
  EXPECT_EQ(r["resolved_by"], 1);
  EXPECT_EQ(std::string(r["resolved_date"]).size(), 27u);

  // Reopening clears who resolved the comment and when, but still stores the text passed with the
  // call.
  r = srs_commento_risolvi(c, ingegnere(), 1, "open", "Not yet").valore();
  EXPECT_EQ(r["status"], "open");
  EXPECT_EQ(r["resolution"], "Not yet");
  EXPECT_TRUE(r["resolved_by"].is_null());
  EXPECT_TRUE(r["resolved_date"].is_null());
  // An empty resolution replaces the earlier "Not yet"; it does not mean that the old text is
  // kept.
  r = srs_commento_risolvi(c, ingegnere(), 1, "deferred", "").valore();
  EXPECT_EQ(r["resolution"], "");

  // The status must match exactly, so a capital letter or an empty text is refused. The last two
  // rows cover a user without the role and a comment that does not exist.
  const struct {
    std::int64_t utente, commento;
    const char* stato;
    const char* errore;
  } rifiuti[] = {
      {1, 1, "Resolved", R"({"key":"db.invalid_value","params":{"field":"status","value":"Resolved"}})"},
      {1, 1, "", R"({"key":"db.invalid_value","params":{"field":"status","value":""}})"},
      {3, 1, "resolved", R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})"},
      {1, 9, "resolved", R"({"key":"db.not_found","params":{"entity":"srs_comment","id":9}})"},
  };
  for (const auto& k : rifiuti) {
    SCOPED_TRACE(k.stato);
    EXPECT_EQ(errore_di(srs_commento_risolvi(c, utente(k.utente), k.commento, k.stato, "x")), k.errore);
  }
  // This is the status from the last accepted call, so none of the refused calls has changed it.
  EXPECT_EQ(entita_carica(c, "srs_comment", 1).valore()["status"], "deferred");
}

TEST_F(SrsFlusso, AttachmentsShareTheirContent) {
  const std::int64_t id = crea();
  stato(id, "approved");  // attachments do not look at the SRS status
  // Only the descriptive keys count here. The id, the SRS, the file name, the hash and the size
  // are taken from the call and the content, so the size becomes 3 and not 9, and a title of
  // spaces gives way to the file name.
  const Json dati = J(R"({"attachment_type": "drawing", "title": "  ", "file_sha256": "ff", "file_size": 9,
                          "srs_id": 77, "file_name": "x.exe", "version": "B", "id": 500})");
  // The extension is accepted in capitals too.
  auto primo = srs_allegato_inserisci(c, ingegnere(), id, &dati, "P&ID.PDF", "abc");
  ASSERT_TRUE(primo.ok()) << errore_di(primo);
  Json r = entita_carica(c, "srs_attachment", *primo).valore();
  EXPECT_EQ(r["title"], "P&ID.PDF");
  EXPECT_EQ(r["file_name"], "P&ID.PDF");
  EXPECT_EQ(r["file_sha256"], sha256_hex("abc"));
  EXPECT_EQ(r["file_size"], 3);
  EXPECT_EQ(r["srs_id"], id);
  EXPECT_EQ(r["version"], "B");
  EXPECT_NE(*primo, 500);

  // The same content under a second SRS is one blob.
  sif_completa();
  const std::int64_t altra = crea(2);
  const Json tipo = J(R"({"attachment_type": "other", "title": "Sheet"})");
  const std::int64_t secondo = srs_allegato_inserisci(c, ingegnere(), altra, &tipo, "b.txt", "abc").valore();
  // Blobs are found by the hash of their content, so equal bytes stored under different names and
  // different SRS share one row.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM blob"), 1);
  EXPECT_EQ(entita_carica(c, "srs_attachment", secondo).valore()["file_sha256"], sha256_hex("abc"));

  // Replacing keeps the descriptive columns and the old content, which the first row uses.
  r = srs_allegato_sostituisci(c, ingegnere(), secondo, "c.csv", "1;2").valore();
  EXPECT_EQ(r["title"], "Sheet");
  EXPECT_EQ(r["attachment_type"], "other");
  EXPECT_EQ(r["file_name"], "c.csv");
  EXPECT_EQ(r["file_sha256"], sha256_hex("1;2"));
  EXPECT_EQ(r["file_size"], 3);
  // The first attachment still uses "abc", so replacing the second one adds a blob without
  // removing the old one.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM blob"), 2);
  EXPECT_EQ(srs_allegato_file_leggi(c, *primo).valore().contenuto, "abc");
  const FileAllegato f = srs_allegato_file_leggi(c, secondo).valore();
  EXPECT_EQ(f.nome, "c.csv");
  EXPECT_EQ(f.contenuto, "1;2");

  // An empty expected error marks the rows refused by the column rules, for which either of two
  // keys is accepted. The other rows must give exactly the error shown.
  const struct {
    std::int64_t utente, srs;
    const char* dati;
    const char* nome;
    const char* errore;
  } rifiuti[] = {
      {1, id, R"({"attachment_type": "other"})", "run.exe",
       R"({"key":"file.extension_not_allowed","params":{"name":"run.exe"}})"},
      {1, id, R"({"attachment_type": "other"})", "noext",
       R"({"key":"file.extension_not_allowed","params":{"name":"noext"}})"},
      {1, id, R"({"attachment_type": "other"})", "a.",
       R"({"key":"file.extension_not_allowed","params":{"name":"a."}})"},
      {3, id, R"({"attachment_type": "other"})", "a.pdf",
       R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})"},
      {1, 99, R"({"attachment_type": "other"})", "a.pdf",
       R"({"key":"db.not_found","params":{"entity":"srs","id":99}})"},
      {1, id, R"({"title": "t"})", "a.pdf", ""},  // no attachment type: the column refuses it
      {1, id, R"({"attachment_type": "photo"})", "a.pdf", ""},
      {1, id, "[1]", "a.pdf", R"({"key":"json.object_expected"})"},
  };
  for (const auto& k : rifiuti) {
    SCOPED_TRACE(k.nome);
    const Json d = J(k.dati);
    // This content is not stored yet, so an insert that failed after saving it would raise the
    // blob count checked below to 3.
    auto e = srs_allegato_inserisci(c, utente(k.utente), k.srs, &d, k.nome, "new content");
    if (*k.errore)
      EXPECT_EQ(errore_di(e), k.errore);
    else
      EXPECT_TRUE(chiave(e) == "validation.required" || chiave(e) == "db.invalid_value") << errore_di(e);
  }
  // Failed inserts leave neither a row nor their content.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM srs_attachment"), 2);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM blob"), 2);

  EXPECT_EQ(errore_di(srs_allegato_sostituisci(c, ingegnere(), 99, "a.pdf", "x")),
            R"({"key":"db.not_found","params":{"entity":"srs_attachment","id":99}})");
  EXPECT_EQ(errore_di(srs_allegato_file_leggi(c, 99)),
            R"({"key":"db.not_found","params":{"entity":"srs_attachment","id":99}})");
  // The attachment row stays while its content goes. Reading it must then report the missing hash,
  // not return an empty file.
  esegui("DELETE FROM blob WHERE sha256 = '" + sha256_hex("abc") + "'");
  EXPECT_EQ(errore_di(srs_allegato_file_leggi(c, *primo)),
            R"({"key":"file.content_missing","params":{"sha256":")" + sha256_hex("abc") + "\"}}");
}

TEST_F(SrsFlusso, FieldsToCompleteInByteOrder) {
  const std::int64_t id = crea();
  // Blank the fields the prefill fills, then grow the SIF's data.
  esegui(
      "UPDATE srs SET operating_modes = '   ', bypass_requirements = '', mttr_hours = 0, "
      "safety_function_description = '' WHERE id = " +
      std::to_string(id));
  auto v = srs_campi_vuoti(c, id, "en");
  ASSERT_TRUE(v.ok()) << errore_di(v);
  const std::string prima = campi(*v);
  // Strictly increasing names prove both the byte order and the absence of duplicates.
  for (std::size_t i = 1; i < v->size(); ++i) EXPECT_LT((*v)[i - 1].campo, (*v)[i].campo);
  EXPECT_NE(prima.find("safety_function_description"), std::string::npos) << prima;
  EXPECT_EQ(prima.find("mttr_hours"), std::string::npos) << prima;  // 0 is a value
  for (const char* escluso : {"sif_id", "status", "id", "revision", "title", "document_number"})
    EXPECT_EQ(prima.find(std::string(escluso) + ","), std::string::npos) << escluso;
  // Each field offered comes with a proposed value, so an empty field for which nothing can be
  // proposed is not listed.
  for (const auto& x : *v) EXPECT_FALSE(json_vuoto(x.valore)) << x.campo;

  // Nothing chosen, or only unknown names: the row as it was, no revision.
  const Json prima_riga = entita_carica(c, "srs", id).valore();
  // Names are compared with their case, so the capital S makes the second one unknown, and unknown
  // names are skipped without an error.
  for (const std::vector<std::string>& scelti :
       {std::vector<std::string>{}, std::vector<std::string>{"nope", "Safety_function_description"}}) {
    auto r = srs_campi_completa(c, ingegnere(), id, "en", scelti);
    ASSERT_TRUE(r.ok()) << errore_di(r);
    // Comparing the whole row as text also shows that the stamps and the revision label have not
    // moved.
    EXPECT_EQ(json_scrivi(*r), json_scrivi(prima_riga));
  }
  // A key requirement makes the next revision.
  Json r = srs_campi_completa(c, ingegnere(), id, "en", {"safety_function_description"}).valore();
  EXPECT_EQ(r["safety_function_description"], "High pressure trip");
  // Completing the field goes through the same revision rule as an edit: the label moves from 01
  // to 02 and one row is added to srs_revision.
  EXPECT_EQ(r["revision"], "02");
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM srs_revision"), 1);
  EXPECT_EQ(campi(srs_campi_vuoti(c, id, "en").valore()).find("safety_function_description"), std::string::npos);

  stato(id, "approved");
  // Even an empty choice, which changes nothing on a draft, is refused here, so the status is
  // checked before the list of names.
  EXPECT_EQ(errore_di(srs_campi_completa(c, ingegnere(), id, "en", {})),
            R"({"key":"srs.not_editable","params":{"status":"approved"}})");
  // The SRS is still approved, yet the answer concerns the role: permission is checked before
  // status.
  EXPECT_EQ(errore_di(srs_campi_completa(c, utente(3), id, "en", {})),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  EXPECT_EQ(errore_di(srs_campi_vuoti(c, 99, "en")), R"({"key":"db.not_found","params":{"entity":"srs","id":99}})");
}

TEST_F(SrsFlusso, SifDataOfAHighDemandSil2Sif) {
  sif_completa();
  const std::int64_t id = crea(2);
  esegui("UPDATE srs SET sil_requirement = 2 WHERE id = " + std::to_string(id));
  // With a blank description the text falls back to the manufacturer and the model; as the model
  // is empty too, the output entry for this device reads just "Valvco".
  esegui("UPDATE device SET description = ' ', manufacturer = 'Valvco', model = '' WHERE id = 3");
  // A tag list holding only a comma and spaces yields no tag, but the device must still appear in
  // the output, with an empty tag and a null trip value.
  esegui(
      "INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, tag_numbers, trip_value, trip_condition, "
      "logic_description, safe_state, sort_order) VALUES ('a-9', 2, 6, 'output', ' , ', NULL, '', '', 'vented', 1)");
  const Json j = dati_sif_srs_json(srs_dati_sif_leggi(c, id).valore());
  // Compared as text, so the order of the keys and the way numbers are written count as well. For
  // SIL 2 in high demand the target is the upper end of the interval, 1e-6. The spaces around
  // "closed" show that the safe state is passed on untrimmed.
  EXPECT_EQ(
      json_scrivi(j),
      R"({"sifId":2,"codiceSif":"SIF002","titoloSif":"V-101 high pressure trip","demandMode":"high",)"
      R"("metrica":"PFH","unita":"1/h","sil":2,"target":1e-6,"targetTesto":"< 1.0e-06",)"
      R"("intervalloTesto":"1.0e-07 <= PFH < 1.0e-06",)"
      R"("bersagli":[{"sil":1,"target":0.00001},{"sil":2,"target":1e-6},{"sil":3,"target":1e-7},)"
      R"({"sil":4,"target":1e-8}],"input":[)"
      R"({"tag":"PT-101","descrizione":"Pressure transmitter","statoSicuro":"","condizioneTrip":">=","valoreTrip":13.0},)"
      R"({"tag":"PT-102","descrizione":"Pressure transmitter","statoSicuro":"","condizioneTrip":">=","valoreTrip":13.0},)"
      R"({"tag":"PT-103","descrizione":"Pressure transmitter","statoSicuro":"","condizioneTrip":">=","valoreTrip":13.0}],)"
      R"("output":[{"tag":"XV-101","descrizione":"Valvco","statoSicuro":" closed ","condizioneTrip":"","valoreTrip":null},)"
      R"({"tag":"","descrizione":"Partial stroke kit","statoSicuro":"vented","condizioneTrip":"","valoreTrip":null}],)"
      R"("matriceCe":"CE-01","hazard":"HZ001 — Overpressure of V-101"})");
  EXPECT_EQ(std::string(j["targetTesto"]).rfind("< ", 0), 0u);
  EXPECT_NE(std::string(j["intervalloTesto"]).find(" <= PFH < "), std::string::npos);

  // Low demand SIL 3; a matrix without hazard; then a matrix that does not exist.
  esegui(
      "UPDATE sif SET demand_mode = 'low' WHERE id = 2; UPDATE srs SET sil_requirement = 3; "
      "UPDATE ce_matrix SET hazard_id = NULL");
  // Low demand changes the metric from PFH to PFDavg and drops the unit; SIL 3 now gives 0.001,
  // where the high demand list above has 1e-7. The matrix code and the hazard are separate
  // optional values, so the first remains when the second is missing.
  DatiSifSrs d = srs_dati_sif_leggi(c, id).valore();
  EXPECT_EQ(d.metrica, "PFDavg");
  EXPECT_EQ(d.unita, "");
  EXPECT_EQ(d.target, 0.001);
  EXPECT_EQ(d.matriceCe, "CE-01");
  EXPECT_EQ(d.hazard, std::nullopt);
  esegui("UPDATE sif SET ce_matrix_id = NULL WHERE id = 2");
  d = srs_dati_sif_leggi(c, id).valore();
  EXPECT_EQ(d.matriceCe, std::nullopt);

  // A SIL without band: no target, "N/A", empty interval, still four targets.
  for (const char* sil : {"0", "'x'", "7"}) {
    SCOPED_TRACE(sil);
    // The checks are suspended for this one update so that values outside the SIL range, and even
    // a text, reach the column; they are switched on again in the same call.
    ASSERT_TRUE(c.esegui(std::string("PRAGMA ignore_check_constraints = 1; UPDATE srs SET sil_requirement = ") + sil +
                         "; PRAGMA ignore_check_constraints = 0")
                    .ok());
    const Json k = dati_sif_srs_json(srs_dati_sif_leggi(c, id).valore());
    EXPECT_TRUE(k["target"].is_null());
    EXPECT_EQ(k["targetTesto"], "N/A");
    EXPECT_EQ(k["intervalloTesto"], "");
    // The list of four targets depends on the demand mode and not on the SIL of this SRS, so it
    // stays complete when the SRS has no valid SIL.
    EXPECT_EQ(k["bersagli"].size(), 4u);
  }
  EXPECT_EQ(errore_di(srs_dati_sif_leggi(c, 99)), R"({"key":"db.not_found","params":{"entity":"srs","id":99}})");
}

}  // namespace
}  // namespace vlm::prove
