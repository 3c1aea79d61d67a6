// The SRS record of a SIF on a real project file: creation from the prefill, changes and
// the revisions that key changes make.
#include "documenti/srs.h"
#include "db/entita.h"
#include "srs_prova.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {
namespace {

// Adds short cuts for creating an SRS and reading back what was stored, so the tests can check the
// database and not just the returned values.
class Srs : public ProgettoSrs {
 protected:
  // dati is a pointer so that null can stand for a caller who supplies no values. A failed
  // creation is recorded and gives 0.
  std::int64_t crea(std::int64_t sif = 1, const Json* dati = nullptr, const char* lingua = "en") {
    auto r = srs_crea_per_sif(c, ingegnere(), sif, dati, lingua);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : 0;
  }
  Json riga(std::int64_t id) { return entita_carica(c, "srs", id).valore(); }
  // Counts the whole table and not one SRS, which is enough while the tests that use it create a
  // single one.
  std::int64_t revisioni() { return conta(c, "SELECT COUNT(*) FROM srs_revision"); }
};

// The new SIF has the higher id but the lower code, so the expected list, SIF000 before SIF001,
// shows that the order follows the code and not the id.
TEST_F(Srs, SifsWithoutSrsAreOffered) {
  esegui(
      "INSERT INTO sif (id, global_uid, sif_id, title, sil_target, demand_mode, created_at, updated_at) "
      "VALUES (5, 's-5', 'SIF000', 'Low level', 3, 'high', 'T', 'T')");
  EXPECT_EQ(json_scrivi(srs_sif_senza_srs(c).valore()),
            R"([{"id":5,"sif_id":"SIF000","title":"Low level","sil_target":3,"demand_mode":"high"},)"
            R"({"id":1,"sif_id":"SIF001","title":"High pressure trip","sil_target":1,"demand_mode":"low"}])");
  crea(1);
  crea(5);
  EXPECT_EQ(json_scrivi(srs_sif_senza_srs(c).valore()), "[]");
}

TEST_F(Srs, CreationTakesThePrefillWithTheCallersNonBlankValues) {
  // One object covers the kinds of caller value. document_number and operating_modes are taken
  // over. The blank title gives way to the prefill. sif_id, status, approved_by and created_by are
  // not the caller's to set and are ignored. unknown_member is dropped without an error, whereas a
  // later change with an unknown field is refused.
  const Json dati = J(R"({"sif_id": 99, "status": "approved", "title": "   ", "document_number": "SRS-X",
                          "approved_by": 1, "created_by": 3, "mttr_hours": null, "operating_modes": "Start-up",
                          "unknown_member": 1})");
  const std::int64_t id = crea(1, &dati, "it");
  const Json r = riga(id);
  EXPECT_EQ(r["sif_id"], 1);
  EXPECT_EQ(r["status"], "draft");
  EXPECT_EQ(r["title"], "Specifica dei requisiti di sicurezza — SIF001");
  EXPECT_EQ(r["document_number"], "SRS-X");
  EXPECT_EQ(r["revision"], "01");
  EXPECT_TRUE(r["approved_by"].is_null());
  // The author is the acting user, id 1, and not the 3 in the caller's data.
  EXPECT_EQ(r["created_by"], 1);
  EXPECT_EQ(r["operating_modes"], "Start-up");
  EXPECT_TRUE(json_uguali(r["pfd_target"], Json(0.1)));
  EXPECT_TRUE(json_uguali(r["response_time_requirement"], Json(10.0)));
  EXPECT_EQ(r["proof_test_interval"], 12);
  // The creation leaves a single mark for the new row, however many fields it fills.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity WHERE entity = 'srs'"), 1);

  // A second SRS of the same SIF is refused before the prefill, and nothing is written.
  EXPECT_EQ(errore_di(srs_crea_per_sif(c, ingegnere(), 1, nullptr, "en")),
            R"({"key":"srs.already_exists","params":{"id":)" + std::to_string(id) + "}}");
  EXPECT_EQ(errore_di(srs_crea_per_sif(c, ingegnere(), 42, nullptr, "en")),
            R"({"key":"db.not_found","params":{"entity":"sif","id":42}})");
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM srs"), 1);
}

TEST_F(Srs, CreationFailuresWriteNothing) {
  // Keeps the safety_engineer role in the object but takes the id of the stored team member. The
  // refusal shows that the rights come from the stored user.
  Attore membro = ingegnere();
  membro.id = 3;
  EXPECT_EQ(errore_di(srs_crea_per_sif(c, membro, 1, nullptr, "en")),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})");
  const Json lista = J("[1]");
  EXPECT_EQ(chiave(srs_crea_per_sif(c, ingegnere(), 1, &lista, "en")), "json.object_expected");
  // Caller values replace the prefilled ones before validation, so the valid SIL of the prefill
  // does not hide this 7.
  const Json sil = J(R"({"sil_requirement": 7})");
  EXPECT_EQ(chiave(srs_crea_per_sif(c, ingegnere(), 1, &sil, "en")), "validation.range");
  esegui(
      "INSERT INTO sif (id, global_uid, sif_id, title, sil_target, created_at, updated_at) "
      "VALUES (5, 's-5', 'SIF005', 'Other', 1, 'T', 'T')");
  crea(5);
  // The number is trimmed before the search for duplicates, so the blanks do not let it through,
  // and the error shows the trimmed form.
  const Json doppio = J(R"({"document_number": " SRS-P1-SIF005 "})");
  EXPECT_EQ(errore_di(srs_crea_per_sif(c, ingegnere(), 1, &doppio, "en")),
            R"({"key":"validation.duplicate_code","params":{"field":"document_number","value":"SRS-P1-SIF005"}})");
  // The one row is the SRS made for SIF 5; the refused attempts for SIF 1 left none.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM srs"), 1);
}

TEST_F(Srs, KeyChangesMakeRevisionsOtherChangesDoNot) {
  const std::int64_t id = crea();
  // The steps act on one SRS in turn, so a step starts from the values left by those before it.
  // "0,1" equals the stored 0.1 and makes no revision. A revision given together with a key change
  // is the base for the next number: "07" gives 08 and the number 9 gives 10, while "A" cannot be
  // counted up and gives 02. The status, review comments and SIF sent in a later step are ignored.
  const struct {
    const char* dati;
    const char* revisione;    // after the change
    const char* descrizione;  // of the revision row added, "" when none
  } passi[] = {
      {R"({"title": "Renamed"})", "01", ""},
      {R"({"pfd_target": "0,1"})", "01", ""},
      {R"({"pfd_target": " 0.1 ", "sil_requirement": "1", "safety_function_description": " High pressure trip "})",
       "01", ""},
      {R"({"sil_requirement": 2, "title": "Again"})", "02", "Updated: sil_requirement"},
      {R"({"pfd_target": 0.01, "sil_requirement": 2, "response_time_requirement": 5})", "03",
       "Updated: pfd_target, response_time_requirement"},
      {R"({"revision": "07", "functional_requirement": "Close XV-101"})", "08", "Updated: functional_requirement"},
      {R"({"revision": "A", "functional_requirement": "Close XV-102"})", "02", "Updated: functional_requirement"},
      {R"({"revision": 9, "response_time_requirement": "2,5"})", "10", "Updated: response_time_requirement"},
      {R"({"status": "approved", "review_comments": "ok", "sif_id": 5})", "10", ""},
      {R"({})", "10", ""},
  };
  std::int64_t righe = 0;
  for (const auto& p : passi) {
    SCOPED_TRACE(p.dati);
    auto r = srs_modifiche_registra(c, ingegnere(), id, J(p.dati));
    ASSERT_TRUE(r.ok()) << errore_di(r);
    EXPECT_EQ((*r)["revision"], p.revisione);
    EXPECT_EQ((*r)["status"], "draft");
    EXPECT_EQ((*r)["review_comments"], "");
    EXPECT_EQ((*r)["sif_id"], 1);
    // An empty description in the table means that the step must add no revision row.
    if (*p.descrizione) ++righe;
    ASSERT_EQ(revisioni(), righe);
    if (*p.descrizione) {
      auto s = Istruzione::prepara(c,
                                   "SELECT revision_number, revised_by, revision_description, approval_required, "
                                   "approved, length(revision_date) FROM srs_revision ORDER BY id DESC LIMIT 1")
                   .valore();
      ASSERT_TRUE(s.passo().valore());
      EXPECT_EQ(s.testo(0), p.revisione);
      EXPECT_EQ(s.intero(1), 1);
      EXPECT_EQ(s.testo(2), p.descrizione);
      EXPECT_EQ(s.intero(3), 1);
      EXPECT_EQ(s.intero(4), 0);
      EXPECT_EQ(s.intero(5), 27);  // 2025-01-31T09:15:42.123456Z
    }
  }
  // The title sent along with a new SIL was saved too, though the revision text names only the key
  // field.
  EXPECT_EQ(riga(id)["title"], "Again");
}

TEST_F(Srs, FailedChangesLeaveEverythingAsItWas) {
  const std::int64_t id = crea();
  // sil_requirement alone would be a valid key change. The unknown field beside it must stop the
  // whole call, which the checks on the revision count and the stored SIL confirm further down.
  EXPECT_EQ(errore_di(srs_modifiche_registra(c, ingegnere(), id, J(R"({"sil_requirement": 3, "nope": 1})"))),
            R"({"key":"db.unknown_field","params":{"field":"nope"}})");
  EXPECT_EQ(errore_di(srs_modifiche_registra(c, ingegnere(), id, J(R"({"title": " "})"))),
            R"({"key":"validation.required","params":{"field":"title"}})");
  EXPECT_EQ(errore_di(srs_modifiche_registra(c, ingegnere(), 77, J("{}"))),
            R"({"key":"db.not_found","params":{"entity":"srs","id":77}})");
  EXPECT_EQ(chiave(srs_modifiche_registra(c, ingegnere(), id, J("[]"))), "json.object_expected");
  EXPECT_EQ(revisioni(), 0);
  EXPECT_EQ(riga(id)["revision"], "01");
  EXPECT_EQ(riga(id)["sil_requirement"], 1);

  // The changes are empty, so the refusal comes from the status alone. The status is set by SQL
  // because srs_modifiche_registra ignores it.
  for (const char* stato : {"approved", "implemented", "obsolete"}) {
    esegui(std::string("UPDATE srs SET status = '") + stato + "' WHERE id = " + std::to_string(id));
    EXPECT_EQ(errore_di(srs_modifiche_registra(c, ingegnere(), id, J("{}"))),
              std::string(R"({"key":"srs.not_editable","params":{"status":")") + stato + "\"}}");
  }
  // Review is still open to changes, as draft is.
  esegui("UPDATE srs SET status = 'review' WHERE id = " + std::to_string(id));
  EXPECT_TRUE(srs_modifiche_registra(c, ingegnere(), id, J(R"({"title": "In review"})")).ok());
}

TEST_F(Srs, KeyFieldComparison) {
  const Json salvata = J(R"({"safety_function_description": "Trip", "functional_requirement": "",
                             "sil_requirement": 2, "pfd_target": 0.001, "response_time_requirement": 10.0})");
  // Numbers are compared by value, so "0,001" and "1e-3" both match 0.001, but 0.0010001 does not.
  // Text is trimmed and case-sensitive, and null equals an empty text. A value that cannot be read
  // as a number, such as "abc", counts as changed, and true is not taken for a number. The last
  // row sends response_time_requirement first yet expects it second: the result follows the fixed
  // order of the key fields, and the title is not one of them.
  const struct {
    const char* nuovi;
    std::vector<std::string_view> cambiati;
  } casi[] = {
      {R"({"pfd_target": "0,001"})", {}},
      {R"({"pfd_target": "1e-3"})", {}},
      {R"({"pfd_target": "0.0010001"})", {"pfd_target"}},
      {R"({"sil_requirement": "2"})", {}},
      {R"({"sil_requirement": true})", {"sil_requirement"}},
      {R"({"response_time_requirement": 10})", {}},
      {R"({"response_time_requirement": null})", {"response_time_requirement"}},
      {R"({"safety_function_description": " Trip "})", {}},
      {R"({"safety_function_description": "trip"})", {"safety_function_description"}},
      {R"({"functional_requirement": null})", {}},
      {R"({"functional_requirement": 0})", {"functional_requirement"}},
      {R"({"title": "x", "response_time_requirement": "abc", "sil_requirement": 3})",
       {"sil_requirement", "response_time_requirement"}},
  };
  for (const auto& k : casi) EXPECT_EQ(srs_campi_chiave_modificati(J(k.nuovi), salvata), k.cambiati) << k.nuovi;
}

}  // namespace
}  // namespace vlm::prove
