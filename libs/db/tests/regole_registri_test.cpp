/*
 * Checks the rules for the project's registers: safety requirement documents, general documents,
 * change requests, operating records, assessments, audits and application programs. The tests look
 * at four kinds of behaviour: locks that depend on status, values filled in on insert, the order
 * of dates, and uniqueness. Stored rows are seeded without rules, which also allows states such as
 * approved to be set up directly. The row under test then passes through inserisci or aggiorna,
 * which report an outcome and adjust the row but save nothing, so seeding has to come first.
 */
#include "db/regole.h"

#include "core/regex.h"
#include "core/tempo.h"
#include "regole_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

namespace {

class Registri : public ::testing::Test {
 protected:
  void SetUp() override { sif = p.semina("sif", J(R"({"sif_id":"SIF001","title":"T","sil_target":2})")); }
  ProgettoRegole p;
  // Row id of the seeded SIF, which the other tables expect in their sif_id column. In the sif
  // table itself the column of that name holds the text code SIF001.
  std::int64_t sif = 0;
};

}  // namespace

TEST_F(Registri, SrsIsLockedOnceApproved) {
  // A complete document, so that a refusal comes from the rule under test and not from a missing
  // field. Once approved, a new title is refused, while the approval comment and the step to
  // implemented still pass.
  Json base = {{"sif_id", sif},
               {"document_number", "SRS-1"},
               {"title", "T"},
               {"sil_requirement", 2},
               {"pfd_target", 1e-2},
               {"response_time_requirement", 2.0},
               {"proof_test_interval", 12},
               {"status", "approved"}};
  auto approvata = p.semina("srs", base);
  EXPECT_EQ(esito_testo(p.aggiorna("srs", approvata, J(R"({"title":"New"})"))),
            R"({"key":"srs.not_editable","params":{"status":"approved"}})");
  EXPECT_EQ(esito_testo(p.aggiorna("srs", approvata, J(R"({"approval_comments":"ok","status":"implemented"})"))), "ok");

  auto sif2 = p.semina("sif", J(R"({"sif_id":"SIF002","title":"T","sil_target":2})"));
  base["sif_id"] = sif2;
  base["document_number"] = "SRS-2";
  base["status"] = "draft";
  auto bozza = p.semina("srs", base);
  EXPECT_EQ(esito_testo(p.aggiorna("srs", bozza, J(R"({"title":"New"})"))), "ok");
  // SRS-1 belongs to a document of the other SIF, so the number has to be unique across SIFs, not
  // just within one.
  EXPECT_EQ(esito_testo(p.aggiorna("srs", bozza, J(R"({"document_number":"SRS-1"})"))),
            R"({"key":"validation.duplicate_code","params":{"field":"document_number","value":"SRS-1"}})");
  // The null replaces the stored 1e-2 in the merged row, so an update cannot clear a required
  // field.
  EXPECT_EQ(esito_testo(p.aggiorna("srs", bozza, J(R"({"pfd_target":null})"))),
            R"({"key":"validation.required","params":{"field":"pfd_target"}})");
}

TEST_F(Registri, DocumentsAndTheirSubtypes) {
  // A document without a number gets a generated one: a prefix that depends on its type, then 15
  // capitals or digits. The random-looking part cannot be compared with a fixed text, so the
  // pattern is checked instead.
  static const Regex disegno(R"(^DRAWG-[A-Z0-9]{15}$)");
  static const Regex pid(R"(^PID-[A-Z0-9]{15}$)");
  Json d = J(R"({"title":"Layout","document_type":"drawing"})");
  ASSERT_TRUE(p.inserisci("document", d).ok());
  EXPECT_TRUE(disegno.trova(d["document_number"].get<std::string>())) << d["document_number"];
  // A missing revision date is filled with a full time stamp. The form 2024-01-01T00:00:00.000000Z
  // has 27 characters; a plain date, as kept in the next case, has 10.
  EXPECT_EQ(d["revision_date"].get<std::string>().size(), 27u);
  Json schema = J(R"({"title":"P&ID","document_type":"p_id","revision_date":"2024-01-01"})");
  ASSERT_TRUE(p.inserisci("document", schema).ok());
  EXPECT_TRUE(pid.trova(schema["document_number"].get<std::string>())) << schema["document_number"];
  EXPECT_EQ(schema["revision_date"], "2024-01-01");

  auto disegno_id = p.semina(
      "document",
      {{"title", "L"}, {"document_type", "drawing"}, {"document_number", "D-1"}, {"revision_date", "2024-01-01"}});
  Json doppio = J(R"({"title":"X","document_type":"drawing","document_number":" D-1 "})");
  EXPECT_EQ(esito_testo(p.inserisci("document", doppio)),
            R"({"key":"validation.duplicate_code","params":{"field":"document_number","value":"D-1"}})");

  // A subtype row must point to a document of the matching type. The same drawing therefore passes
  // for document_drawing and fails for document_manual. An id without a document, 9999, is
  // reported as a mismatch too, while a null id counts as a missing required field.
  struct Sottotipo {
    const char* tabella;
    Json documento;
    const char* esito;
  } sottotipi[] = {
      {"document_drawing", disegno_id, "ok"},
      {"document_manual", disegno_id,
       R"({"key":"validation.document_subtype_mismatch","params":{"expected":"manual"}})"},
      {"document_fsmp", 9999, R"({"key":"validation.document_subtype_mismatch","params":{"expected":"fsmp"}})"},
      {"document_procedure", nullptr, R"({"key":"validation.required","params":{"field":"document_id"}})"},
  };
  for (auto& s : sottotipi) {
    Json riga = {{"document_id", s.documento}};
    EXPECT_EQ(esito_testo(p.inserisci(s.tabella, riga)), s.esito) << s.tabella;
  }
}

TEST_F(Registri, ChangeRequestsNumbersDatesAndLock) {
  // The next number follows the highest stored one, whatever its padding: 7 and 12 give 13,
  // written with three digits as MOC-013.
  p.semina("modification_request", J(R"({"request_number":"MOC-007","title":"a"})"));
  p.semina("modification_request", J(R"({"request_number":"MOC-12","title":"b"})"));
  Json nuova = J(R"({"title":"Change"})");
  ASSERT_TRUE(p.inserisci("modification_request", nuova).ok());
  EXPECT_EQ(nuova["request_number"], "MOC-013");
  EXPECT_EQ(nuova["request_date"], data_oggi());

  Json doppia = J(R"({"title":"Change","request_number":" MOC-12 "})");
  EXPECT_EQ(esito_testo(p.inserisci("modification_request", doppia)),
            R"({"key":"validation.duplicate_code","params":{"field":"request_number","value":"MOC-12"}})");
  Json ordine = J(R"({"title":"Change","request_date":"2024-05-02","approval_date":"2024-05-01"})");
  EXPECT_EQ(esito_testo(p.inserisci("modification_request", ordine)),
            R"({"key":"validation.date_order","params":{"after":"request_date","field":"approval_date"}})");
  // Implementation on 1 April is later than the request on 1 March but earlier than the approval
  // on 1 May. The error names approval_date, which shows that implementation is checked against
  // approval and not just against the request.
  Json ordine2 = J(
      R"({"title":"Change","approval_date":"2024-05-01","implementation_date":"2024-04-01","request_date":"2024-03-01"})");
  EXPECT_EQ(esito_testo(p.inserisci("modification_request", ordine2)),
            R"({"key":"validation.date_order","params":{"after":"approval_date","field":"implementation_date"}})");

  auto approvata =
      p.semina("modification_request",
               J(R"({"request_number":"MOC-020","title":"c","status":"approved","request_date":"2024-01-01"})"));
  EXPECT_EQ(esito_testo(p.aggiorna("modification_request", approvata, J(R"({"verification_notes":"checked"})"))), "ok");
  // The lock goes by field: the verification notes passed on the same approved request, the title
  // does not.
  EXPECT_EQ(esito_testo(p.aggiorna("modification_request", approvata, J(R"({"title":"other"})"))),
            R"({"key":"moc.not_editable","params":{"status":"approved"}})");
  // The request date is filled only on insert.
  auto in_analisi =
      p.semina("modification_request", J(R"({"request_number":"MOC-021","title":"d","status":"analysis"})"));
  Json unita;
  EXPECT_EQ(esito_testo(p.aggiorna("modification_request", in_analisi, J(R"({"title":"e"})"), &unita)), "ok");
  EXPECT_TRUE(unita["request_date"].is_null());

  // A stored number at the top of the range: the next one is refused, not wrapped.
  p.semina("modification_request", J(R"({"request_number":"MOC-18446744073709551615","title":"z"})"));
  // The stored number is the largest unsigned 64-bit value, so adding one would wrap to 0. Keep
  // this step last: while that row exists, it is the highest number from which the next one is
  // derived.
  Json oltre = J(R"({"title":"Change"})");
  EXPECT_EQ(esito_testo(p.inserisci("modification_request", oltre)),
            R"({"key":"validation.number_overflow","params":{"field":"request_number"}})");
}

TEST_F(Registri, OperationRegisters) {
  Json domanda = {{"sif_id", sif}, {"event_date", "2024-13-01"}, {"event_type", "test"}};
  EXPECT_EQ(esito_testo(p.inserisci("sif_demand", domanda)),
            R"({"key":"validation.date","params":{"field":"event_date"}})");

  // The status follows from the end date and overrides what the row says. With an end date it
  // becomes closed; a blank one such as " " counts as none, so the second case turns from closed
  // to active. Both the actual and the planned end are refused when they lie before the start.
  struct Bypass {
    Json riga;
    const char* esito;
    const char* stato;
  } bypass[] = {
      {{{"sif_id", sif}, {"start_date", "2024-03-01"}, {"end_date", "2024-03-02"}}, "ok", "closed"},
      {{{"sif_id", sif}, {"start_date", "2024-03-01"}, {"end_date", " "}, {"status", "closed"}}, "ok", "active"},
      {{{"sif_id", sif}, {"start_date", "2024-03-01"}, {"end_date", "2024-02-28"}},
       R"({"key":"validation.date_order","params":{"after":"start_date","field":"end_date"}})",
       nullptr},
      {{{"sif_id", sif}, {"start_date", "2024-03-01"}, {"planned_end_date", "2024-02-28"}},
       R"({"key":"validation.date_order","params":{"after":"start_date","field":"planned_end_date"}})",
       nullptr},
  };
  for (auto& b : bypass) {
    EXPECT_EQ(esito_testo(p.inserisci("sif_bypass", b.riga)), b.esito) << b.riga;
    // Refused rows have no expected status, since the outcome alone matters there.
    if (b.stato) {
      EXPECT_EQ(b.riga["status"], b.stato);
    }
  }

  auto disp = p.semina("device", J(R"({"device_type":"input","manufacturer":"M","model":"X","sil_capable":2})"));
  p.semina(
      "sif_device",
      {{"sif_id", sif}, {"device_id", disp}, {"subsystem", "input"}, {"sort_order", 2}, {"tag_numbers", "PT-102"}});
  // Seeded second but with the lower sort_order, so the tag expected below shows that the sort
  // order decides, not the order of insertion. The tag is taken whole, including A/B.
  p.semina(
      "sif_device",
      {{"sif_id", sif}, {"device_id", disp}, {"subsystem", "input"}, {"sort_order", 1}, {"tag_numbers", "PT-101A/B"}});
  Json guasto = {{"sif_id", sif},
                 {"device_id", disp},
                 {"detected_date", "2024-03-01"},
                 {"failure_mode", "dangerous_detected"},
                 {"detected_by", "proof_test"}};
  ASSERT_TRUE(p.inserisci("sif_failure", guasto).ok());
  EXPECT_EQ(guasto["tag_number"], "PT-101A/B");
  // The copy already holds the filled-in tag; it is replaced to show that a tag given by the user
  // is kept.
  Json proprio = guasto;
  proprio["tag_number"] = "FT-9";
  ASSERT_TRUE(p.inserisci("sif_failure", proprio).ok());
  EXPECT_EQ(proprio["tag_number"], "FT-9");
  Json chiuso_prima = guasto;
  chiuso_prima["closed_date"] = "2024-02-01";
  EXPECT_EQ(esito_testo(p.inserisci("sif_failure", chiuso_prima)),
            R"({"key":"validation.date_order","params":{"after":"detected_date","field":"closed_date"}})");
}

TEST_F(Registri, AssessmentsCompetenceAndAudits) {
  Json fsa = J(R"({"stage":3,"title":"FSA","status":"completed"})");
  EXPECT_EQ(esito_testo(p.inserisci("fs_assessment", fsa)), R"({"key":"fsa.outcome_required"})");
  // The same row is tried again with the outcome added, so the missing outcome is shown to be the
  // sole reason for the refusal.
  fsa["outcome"] = "passed";
  ASSERT_TRUE(p.inserisci("fs_assessment", fsa).ok());
  EXPECT_EQ(fsa["assessment_date"], data_oggi());

  Json competenza = J(R"({"person_name":"Ada","assessment_date":"2024-05-01","next_review_date":"2024-04-01"})");
  EXPECT_EQ(esito_testo(p.inserisci("competence_record", competenza)),
            R"({"key":"validation.date_order","params":{"after":"assessment_date","field":"next_review_date"}})");

  // What an audit needs grows with its status. Completed asks for an outcome, closed also for a
  // closing date, and closed with major findings for corrective actions as well. The last case has
  // minor findings and meets these demands. Dates are checked too: 31 April does not exist, and a
  // follow-up may not precede the audit.
  struct Audit {
    const char* riga;
    const char* esito;
  } audit[] = {
      {R"({"title":"A","status":"completed"})", R"({"key":"audit.outcome_required"})"},
      {R"({"title":"A","status":"closed","outcome":"compliant"})", R"({"key":"audit.closed_date_required"})"},
      {R"({"title":"A","status":"closed","outcome":"major_findings","closed_date":"2024-06-01"})",
       R"({"key":"audit.corrective_actions_required"})"},
      {R"({"title":"A","audit_date":"2024-05-01","follow_up_date":"2024-04-01"})",
       R"({"key":"validation.date_order","params":{"after":"audit_date","field":"follow_up_date"}})"},
      {R"({"title":"A","planned_date":"2024-04-31"})",
       R"({"key":"validation.date","params":{"field":"planned_date"}})"},
      {R"({"title":"A","status":"closed","outcome":"minor_findings","closed_date":"2024-06-01","corrective_actions":"fix","audit_date":"2024-05-01"})",
       "ok"},
  };
  for (const auto& a : audit) {
    Json riga = J(a.riga);
    EXPECT_EQ(esito_testo(p.inserisci("fs_audit", riga)), a.esito) << a.riga;
  }
  Json completato = J(R"({"title":"A","status":"completed","outcome":"compliant"})");
  ASSERT_TRUE(p.inserisci("fs_audit", completato).ok());
  EXPECT_EQ(completato["audit_date"], data_oggi());
  // The last audit in the table above was accepted but not saved, so numbering still starts at
  // 001.
  EXPECT_EQ(completato["audit_number"], "AUD-001");
}

TEST_F(Registri, ApplicationProgramsAndTheirSifs) {
  p.semina("application_program", J(R"({"code":"PLC-01","name":"N","version":"2.0"})"));
  p.semina("application_program", J(R"({"code":"PLC-01","name":"N","version":""})"));
  // A program is identified by code and version together, compared after trimming. The code alone
  // may repeat, as the two seeded rows show. The error names the version field but gives both
  // parts, PLC-01 2.0.
  Json doppio = J(R"({"code":" PLC-01 ","name":"N","version":" 2.0 "})");
  EXPECT_EQ(esito_testo(p.inserisci("application_program", doppio)),
            R"({"key":"validation.duplicate_code","params":{"field":"version","value":"PLC-01 2.0"}})");
  // A program without a version is accepted although PLC-01 is stored already, and the rule adds
  // the version field to the row.
  Json vuota = J(R"({"code":"PLC-01","name":"N"})");
  ASSERT_TRUE(p.inserisci("application_program", vuota).ok());
  EXPECT_EQ(vuota["version"], "");
  Json data = J(R"({"code":"PLC-02","name":"N","release_date":"2024-02-30"})");
  EXPECT_EQ(esito_testo(p.inserisci("application_program", data)),
            R"({"key":"validation.date","params":{"field":"release_date"}})");

  auto rilasciato =
      p.semina("application_program", J(R"({"code":"PLC-03","name":"N","version":"1","status":"released"})"));
  EXPECT_EQ(esito_testo(p.aggiorna("application_program", rilasciato, J(R"({"checksum":"abc"})"))),
            R"({"key":"application_program.not_editable","params":{"status":"released"}})");
  // A released program can still move on to superseded; the lock covers its content, such as the
  // checksum, not this change of status.
  EXPECT_EQ(esito_testo(p.aggiorna("application_program", rilasciato, J(R"({"status":"superseded"})"))), "ok");

  auto sviluppo = p.semina("application_program", J(R"({"code":"PLC-04","name":"N","version":"1"})"));
  // Linking a SIF counts as a change to the program, so the program's lock applies to the link
  // table as well.
  Json link_rilasciato = {{"application_program_id", rilasciato}, {"sif_id", sif}};
  EXPECT_EQ(esito_testo(p.inserisci("application_program_sif", link_rilasciato)),
            R"({"key":"application_program.not_editable","params":{"status":"released"}})");
  Json link = {{"application_program_id", sviluppo}, {"sif_id", sif}};
  ASSERT_TRUE(p.inserisci("application_program_sif", link).ok());
  // Storing the accepted link is what makes the identical one below a duplicate.
  p.semina("application_program_sif", link);
  Json di_nuovo = {{"application_program_id", sviluppo}, {"sif_id", sif}};
  EXPECT_EQ(esito_testo(p.inserisci("application_program_sif", di_nuovo)),
            R"({"key":"application_program.sif_already_linked"})");
  // Moving a link away from a released program is refused too.
  auto sif2 = p.semina("sif", J(R"({"sif_id":"SIF002","title":"T","sil_target":2})"));
  // Seeding skips the rules, which is how a link to a released program can exist here. The move
  // targets a program that accepts links, so the refusal has to come from the program stored in
  // the old row: both ends of a move are checked.
  auto vecchio = p.semina("application_program_sif", {{"application_program_id", rilasciato}, {"sif_id", sif2}});
  EXPECT_EQ(esito_testo(p.aggiorna("application_program_sif", vecchio, {{"application_program_id", sviluppo}})),
            R"({"key":"application_program.not_editable","params":{"status":"released"}})");
  Json inesistente = {{"application_program_id", 999}, {"sif_id", sif}};
  // No program has id 999, so there is no status to lock the link, and these rules let it pass
  // without reporting the unknown id.
  EXPECT_TRUE(p.inserisci("application_program_sif", inesistente).ok());
}
