// Operating statistics on real project files (today is 2025-01-15).
#include "registri/esercizio.h"
#include "progetto_registri.h"

using namespace vlm;
using namespace vlm::prove;
using namespace vlm::registri;

namespace {

// Helpers that insert operating records for one SIF and return the computed statistics as JSON, so
// that the tests compare the same keys a reader of the JSON gets.
class Esercizio : public ProgettoRegistri {
 protected:
  std::string id_di(std::int64_t id) { return std::to_string(id); }
  // All texts are put between quotes here, so the caller passes plain values. They are not escaped
  // and must not contain a single quote.
  void domanda(std::int64_t s, const std::string& data, const std::string& tipo, const std::string& esito = "success") {
    riga("sif_demand", "sif_id, event_date, event_type, outcome",
         id_di(s) + ", '" + data + "', '" + tipo + "', '" + esito + "'");
  }
  // Only the start date is quoted here. The planned and actual end are SQL fragments, so a caller
  // can pass NULL, or a date with its own quotes.
  void bypass(std::int64_t s, const std::string& inizio, const std::string& prevista, const std::string& fine) {
    riga("sif_bypass", "sif_id, start_date, planned_end_date, end_date",
         id_di(s) + ", '" + inizio + "', " + prevista + ", " + fine);
  }
  // The device and the closing date are SQL fragments too: "NULL" leaves them unset, while "''"
  // stores an empty text, which the tests tell apart from NULL.
  void guasto(std::int64_t s, const std::string& dispositivo, const std::string& tag, const std::string& data,
              const std::string& modo, const std::string& chiuso = "NULL") {
    riga("sif_failure", "sif_id, device_id, tag_number, detected_date, failure_mode, detected_by, closed_date",
         id_di(s) + ", " + dispositivo + ", '" + tag + "', '" + data + "', '" + modo + "', 'proof_test', " + chiuso);
  }
  // A failure is reported with its error text and yields an empty array, so callers check the size
  // before they index where the count matters.
  Json calcola(const FiltroEsercizio& f) {
    auto r = esercizio_statistiche_calcola(c, f);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    Json a = Json::array();
    if (r.ok())
      for (const auto& s : *r) a.push_back(statistiche_esercizio_json(s));
    return a;
  }
};

// Both SIFs get the same events and differ in demand mode and in having an SRS, so differing
// results come from those two alone.
TEST_F(Esercizio, PeriodRatesAndFlags) {
  const auto basso = sif("SIF001");
  const auto alto = sif("SIF002", "demand_mode", "'high'");
  for (auto s : {basso, alto}) {
    domanda(s, "2024-01-10", "real_demand", "partial");
    domanda(s, "2024-06-01T10:00:00Z", "real_demand");
    domanda(s, "2024-06-02", "spurious_trip");
    domanda(s, "2024-06-03", "manual_trip");
    domanda(s, "2024-06-04", "test");
    domanda(s, "2024-13-01", "real_demand");  // no date: left out
  }
  riga("srs",
       "sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement, "
       "proof_test_interval, demand_rate, max_spurious_trip_rate",
       id_di(basso) + ", 'SRS-1', 'S', 2, 0.01, 1, 12, 1, 365.25 / 365");
  // 365 days: 2 real demands are just above 2 a year.
  Json r = calcola({std::nullopt, "2024-01-01", "2024-12-31"});
  ASSERT_EQ(r.size(), 2u);
  const Json& b = r[0];
  // From 1 January to 31 December 2024 the difference is 365 days, as 2024 is a leap year and the
  // first day is not counted twice.
  EXPECT_TRUE(vicino(b["anni"], 365.0 / 365.25));
  EXPECT_TRUE(vicino(b["frequenzaDomanda"], 2 / (365.0 / 365.25)));
  // Two real demands, since month 13 is left out; the one with outcome "partial" is the failed
  // one.
  EXPECT_EQ((std::vector<std::int64_t>{b["domandeReali"], b["domandeFallite"], b["interventiSpuri"],
                                       b["interventiManuali"], b["prove"]}),
            (std::vector<std::int64_t>{2, 1, 1, 1, 1}));
  // The rate is 2 / (365 / 365.25), about 2.0014 a year, against a demand rate of 1 in the SRS.
  EXPECT_TRUE(b["domandaSuperata"].get<bool>());
  EXPECT_FALSE(b["spurioSuperato"].get<bool>());  // exactly at the target: not exceeded
  EXPECT_TRUE(b["oltreBassaDomanda"].get<bool>());
  // Same rate, but this SIF is in high demand mode, so the low demand limit does not apply.
  EXPECT_FALSE(r[1]["oltreBassaDomanda"].get<bool>());
  EXPECT_TRUE(r[1]["domandaSrs"].is_null());

  // One day: the events of that day count, rates and flags do not.
  r = calcola({basso, "2024-06-01", "2024-06-01"});
  ASSERT_EQ(r.size(), 1u);
  // The demand stored with a time, 2024-06-01T10:00:00Z, belongs to its day.
  EXPECT_EQ(r[0]["domandeReali"], 1);
  EXPECT_TRUE(r[0]["anni"].is_null());
  EXPECT_TRUE(r[0]["frequenzaDomanda"].is_null());
  EXPECT_FALSE(r[0]["oltreBassaDomanda"].get<bool>());

  // Only an end before every record: the default start lies after it.
  r = calcola({basso, std::nullopt, "2023-12-31"});
  // The start defaults to the first demand, 2024-01-10, and stays in the result although it is
  // later than the requested end.
  EXPECT_EQ(r[0]["dal"], "2024-01-10");
  EXPECT_TRUE(r[0]["anni"].is_null());
  EXPECT_EQ(r[0]["domandeReali"], 0);

  // A stored target that is no number ends the computation.
  sql("UPDATE srs SET demand_rate = 'often'");
  // Called directly because calcola would record the expected failure as a test failure.
  EXPECT_EQ(chiave(esercizio_statistiche_calcola(c, {})), "db.error");
}

TEST_F(Esercizio, DefaultStartBypassesAndFailureGroups) {
  const auto s = sif("SIF001");
  sif("SIF002");
  riga("proof_test", "sif_id, test_date, next_test_date", id_di(s) + ", '2023-05-01', '2024-05-01'");
  riga("sil_validation", "sif_id, status, validation_date", id_di(s) + ", 'pending', '2022-01-01'");
  bypass(s, "2023-12-01", "NULL", "'2024-01-05'");  // ended inside the period
  bypass(s, "2023-12-01", "'2025-01-14'", "NULL");  // still open, overdue since yesterday
  bypass(s, "2024-02-01", "'2025-01-15'", "''");    // open, due today: not overdue
  bypass(s, "2023-11-01", "NULL", "'2023-12-31'");  // ended before the period
  const auto d =
      riga("device", "device_type, manufacturer, model, sil_capable, lambda_du", "'input', ' Acme', 'PT-1 ', 2, 100");
  guasto(s, id_di(d), "", "2024-03-01", "dangerous_detected");
  guasto(s, "NULL", "PT-7", "2024-03-02", "safe_detected", "'2024-03-05'");
  guasto(s, id_di(d), "PT-101", "2024-03-03", "dangerous_undetected", "''");
  guasto(s, "NULL", " PT-7 ", "2024-03-04", "safe_undetected");
  guasto(s, id_di(d), "PT-102", "2024-03-05", "safe_undetected", "'2024-03-06'");
  guasto(s, "NULL", "", "2024-03-06", "dangerous_undetected");

  Json r = calcola({std::nullopt, std::nullopt, std::nullopt});
  ASSERT_EQ(r.size(), 2u);
  // The proof test is the earliest record that counts. The validation of 2022 is older but still
  // pending, so it does not move the start.
  EXPECT_EQ(r[0]["dal"], "2023-05-01");
  EXPECT_EQ(r[0]["al"], "2025-01-15");
  // A SIF without records has no default start.
  EXPECT_TRUE(r[1]["dal"].is_null());
  EXPECT_EQ(r[1]["guasti"].size(), 0u);
  EXPECT_EQ(r[0]["bypass"], 4);
  r = calcola({s, "2024-01-01", "2024-12-31"});
  const Json& x = r[0];
  // Three bypasses touch 2024; the fourth ended the day before. Overdue is judged against today
  // and not against the end of the period: the planned end 2025-01-14 lies after the period and
  // still counts.
  EXPECT_EQ((std::vector<std::int64_t>{x["bypass"], x["bypassAttivi"], x["bypassScaduti"]}),
            (std::vector<std::int64_t>{3, 2, 1}));
  // Six failures form three groups: by device if there is one, otherwise by trimmed tag, with the
  // failure lacking both in a group of its own.
  ASSERT_EQ(x["guasti"].size(), 3u);
  // With no device there is no design rate, so the observed rate stays null even with one
  // dangerous undetected failure.
  EXPECT_EQ(x["guasti"][0].dump(),
            R"({"deviceId":null,"dispositivo":"","tag":"","quantita":1,"dangerousDetected":0,"dangerousUndetected":1,)"
            R"("safeDetected":0,"safeUndetected":0,"aperti":1,"lambdaDuProgetto":null,"lambdaDuOsservato":null,)"
            R"("lambdaDuSuperato":false})");
  EXPECT_EQ(x["guasti"][1]["tag"], "PT-7");
  EXPECT_EQ((std::vector<std::int64_t>{x["guasti"][1]["safeDetected"], x["guasti"][1]["safeUndetected"],
                                       x["guasti"][1]["aperti"]}),
            (std::vector<std::int64_t>{1, 1, 1}));
  const Json& g = x["guasti"][2];
  EXPECT_EQ(g["deviceId"], d);
  EXPECT_EQ(g["dispositivo"], "Acme PT-1");
  // The earliest failure of this device has no tag, and the group shows PT-101 instead of an empty
  // one.
  EXPECT_EQ(g["tag"], "PT-101");
  EXPECT_EQ(g["quantita"], 1);  // not in the SIF's device list
  EXPECT_EQ(g["aperti"], 2);    // closed_date NULL or empty
  // One dangerous undetected failure over 365 days of 24 hours, per 1e9 hours, is about 114155,
  // far above the design value of 100.
  EXPECT_TRUE(vicino(g["lambdaDuOsservato"], 1e9 / (365.0 * 24)));
  EXPECT_TRUE(g["lambdaDuSuperato"].get<bool>());
}

}  // namespace
