/*
 * Runs the validation rules on single JSON rows and compares each outcome as text, either "ok" or
 * the JSON of the error with its key and parameters. The date rules and the comparison of changed
 * columns are plain functions on a row. The table rules go through ProgettoRegole, where semina
 * puts rows in place for inserisci and aggiorna to be judged against. An insert may rewrite the
 * row it is given, so the tests read generated and trimmed values back from that same object.
 */
#include "db/regole.h"

#include "regole_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

// Surrounding blanks and a time after the date are accepted, and empty or null means no date. The
// parts must be padded, so 2024-3-5 fails, and the day must exist: 2024-02-30 has the right shape
// but is refused.
TEST(RegoleComuni, DatesAreStrictCalendarDates) {
  struct Caso {
    Json valore;
    const char* atteso;
  } casi[] = {
      {" 2024-03-05 ", "ok"},
      {"2024-03-05T10:00:00Z", "ok"},
      {"", "ok"},
      {nullptr, "ok"},
      {"2024-3-5", R"({"key":"validation.date","params":{"field":"d"}})"},
      {"2024-02-30", R"({"key":"validation.date","params":{"field":"d"}})"},
      {"05/03/2024", R"({"key":"validation.date","params":{"field":"d"}})"},
  };
  for (const auto& c : casi) {
    Json riga = {{"d", c.valore}};
    auto r = campo_data_verifica(riga, "d");
    EXPECT_EQ(r.ok() ? std::string("ok") : json_scrivi(errore_json(r.errore())), c.atteso) << c.valore;
  }
  // A missing field is a success that holds no date, which callers must tell apart from an error.
  EXPECT_TRUE(campo_data_verifica(Json::object(), "d")->has_value() == false);

  // Equal dates are in order, and an empty date on either side switches the comparison off. A
  // malformed date is reported for its own field before any order is judged, as with month 13 in
  // "a". In the order error, "field" names the later date and "after" the earlier one.
  struct Ordine {
    const char* prima;
    const char* dopo;
    const char* atteso;
  } ordini[] = {
      {"2024-03-05", "2024-03-04", R"({"key":"validation.date_order","params":{"after":"a","field":"b"}})"},
      {"2024-03-05", "2024-03-05", "ok"},
      {"2024-03-05", "", "ok"},
      {"", "2024-03-04", "ok"},
      {"2024-13-05", "2024-03-04", R"({"key":"validation.date","params":{"field":"a"}})"},
      {"2024-03-05", "x", R"({"key":"validation.date","params":{"field":"b"}})"},
  };
  for (const auto& o : ordini) {
    Json riga = {{"a", o.prima}, {"b", o.dopo}};
    EXPECT_EQ(esito_testo(date_ordine_verifica(riga, "a", "b")), o.atteso) << o.prima << " " << o.dopo;
  }
}

TEST(RegoleComuni, AuditNumbersAreProgressiveAndUnique) {
  ProgettoRegole p;
  Json primo = J(R"({"title":"a"})");
  ASSERT_TRUE(p.inserisci("fs_audit", primo).ok());
  EXPECT_EQ(primo["audit_number"], "AUD-001");

  for (const char* n : {"AUD-007", " AUD-010 ", "AUD-X"}) p.semina("fs_audit", {{"audit_number", n}, {"title", "t"}});
  Json nuovo = J(R"({"title":"b","audit_number":"  "})");
  ASSERT_TRUE(p.inserisci("fs_audit", nuovo).ok());
  // The next number is the highest one in use plus one: AUD-007 gives 7, " AUD-010 " gives 10
  // despite its blanks, and AUD-X has no number and is passed over, so 10 + 1 becomes AUD-011. The
  // blank number in the request counts as not sent.
  EXPECT_EQ(nuovo["audit_number"], "AUD-011");

  // A number sent with spaces is stored trimmed and counted against the others.
  Json spazi = J(R"({"title":"c","audit_number":" AUD-003 "})");
  ASSERT_TRUE(p.inserisci("fs_audit", spazi).ok());
  EXPECT_EQ(spazi["audit_number"], "AUD-003");
  Json doppio = J(R"({"title":"c","audit_number":"AUD-007"})");
  EXPECT_EQ(esito_testo(p.inserisci("fs_audit", doppio)),
            R"({"key":"validation.duplicate_code","params":{"field":"audit_number","value":"AUD-007"}})");
  // On update the row's own number is not a duplicate.
  auto id = p.semina("fs_audit", {{"audit_number", "AUD-050"}, {"title", "t"}});
  EXPECT_EQ(esito_testo(p.aggiorna("fs_audit", id, J(R"({"findings":"x"})"))), "ok");

  // At the top of the range there is no next number: refused, never wrapped to 0.
  p.semina("fs_audit", {{"audit_number", "AUD-18446744073709551615"}, {"title", "t"}});
  // The seeded number is the largest unsigned 64-bit value, so adding one to it would wrap around.
  Json troppo = J(R"({"title":"d"})");
  EXPECT_EQ(esito_testo(p.inserisci("fs_audit", troppo)),
            R"({"key":"validation.number_overflow","params":{"field":"audit_number"}})");
}

TEST(RegoleComuni, ChangesOutsideTheAllowedColumns) {
  // The first case changes updated_at as well as status and still gives false, so that column is
  // exempt although the list names only status.
  Json memorizzata = J(R"({"id":1,"status":"approved","title":"T","n":1,"updated_at":"x"})");
  struct Caso {
    const char* riga;
    bool atteso;
  } casi[] = {
      {R"({"id":1,"status":"draft","title":"T","n":1,"updated_at":"y"})", false},
      {R"({"id":1,"status":"approved","title":"T ","n":1})", true},              // texts are not trimmed
      {R"({"id":1,"status":"approved","title":"T","n":1.0})", true},             // 1 and 1.0 differ
      {R"({"id":1,"status":"approved","title":"T","n":1,"extra":null})", true},  // absent from the stored row
  };
  for (const auto& c : casi) EXPECT_EQ(modifiche_fuori_elenco(memorizzata, J(c.riga), {"status"}), c.atteso) << c.riga;
}

TEST(RegoleComuni, SettingsAndTablesWithoutRules) {
  ProgettoRegole p;
  Json s = J(R"({"config_type":"general","key":"  "})");
  EXPECT_EQ(esito_testo(p.inserisci("setting", s)), R"({"key":"validation.required","params":{"field":"key"}})");
  Json s2 = J(R"({"key":"x"})");
  EXPECT_EQ(esito_testo(p.inserisci("setting", s2)),
            R"({"key":"validation.required","params":{"field":"config_type"}})");

  // These names have no rules, so the row must come back as it went in, blanks and null included.
  // "Hazard" shows that table names are matched with their case.
  for (const char* tabella : {"pdf_preset", "risk_matrix", "project", "Hazard"}) {
    Json riga = J(R"({"b":" x ","a":null})");
    Json prima = riga;
    EXPECT_TRUE(p.inserisci(tabella, riga).ok()) << tabella;
    EXPECT_TRUE(json_uguali(riga, prima)) << tabella;
  }
  // Required numbers: 0 is a value.
  Json layer = J(R"({"layer_type":"bpcs","pfd":0})");
  EXPECT_TRUE(p.inserisci("lopa_layer", layer).ok());
}
