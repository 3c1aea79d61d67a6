/*
 * Checks the small text helpers under the report's sections: label lookup, cell and date
 * formatting, due-date colours, and the functions that fetch or arrange rows. Most tests put a
 * table of inputs beside the expected English and Italian texts and run the same row through both.
 * Many cases pin what happens to input that does not fit, which tends to come back unchanged or as
 * an empty text instead of an error. The time zone and the clock are shared by the whole process,
 * so the tests that depend on them set them first.
 */
#include "report/testi.h"
#include "report/sezioni.h"
#include "report/valori.h"

#include "core/tempo.h"
#include "db/entita.h"
#include "prova/entita.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace vlm {
namespace {

using prove::J;

// A key without a text comes back as the key itself, in either language, so a gap shows up in the
// report instead of leaving a blank.
TEST(TestiReport, LookupWithFallbackAndLabels) {
  struct Caso {
    bool italiano;
    const char* chiave;
    const char* atteso;
  } casi[] = {
      {false, "label.yes", "Yes"},
      {true, "label.yes", "Sì"},
      {false, "nessuna.chiave", "nessuna.chiave"},
      {true, "nessuna.chiave", "nessuna.chiave"},
      // The report's own field names replace the labels; missing in Italian, the
      // interface's text stays.
      {false, "field.sif.pfd_model", "Calculation model"},
      {true, "field.sif.pfd_model", "Modello di calcolo"},
      {true, "field.srs.demand_rate", "Frequenza di domanda (1/anno)"},
      {false, "enum.likelihood.1", "Very Rare (< 1/year)"},
      {true, "enum.likelihood.1", "Molto Raro (< 1/anno)"},
      {true, "section.signatures", "Firme"},
      {true, "group.pha", "Analisi dei pericoli"},
      // A base label made from the schema by the interface's rule.
      {false, "field.application_program.logic_solver", "Logic solver"},
      // The conformity texts come from the interface's catalogue.
      {false, "compliance.check.hft_minima", "Minimum hardware fault tolerance"},
  };
  // The key is added to the message because the failed comparison alone would not say which case
  // it was.
  for (const auto& c : casi) EXPECT_EQ(testo_traduci(c.italiano, c.chiave), c.atteso) << c.chiave;

  EXPECT_EQ(etichetta_enum(true, "hazard", "severity", "4"), "Grave");
  EXPECT_EQ(etichetta_enum(false, "hazard", "severity", "4"), "Major");
  // An empty value gives an empty label, while a value outside the list comes back as it was
  // stored.
  EXPECT_EQ(etichetta_enum(true, "sif", "status", ""), "");
  EXPECT_EQ(etichetta_enum(false, "sif", "status", "sconosciuto"), "sconosciuto");
  EXPECT_EQ(etichetta_enum(false, "sif", "status", "operational"), testo_traduci(false, "enum.sif.status.operational"));
  // Says whether a column holds a yes or no; cella_testo needs this to tell a flag from a plain
  // number.
  EXPECT_TRUE(colonna_booleana("sif", "detected_failures_trip"));
  EXPECT_FALSE(colonna_booleana("sif", "status"));
  EXPECT_TRUE(colonna_booleana("user_profile", "active"));
}

// The type of the stored JSON number matters as much as its value. In a yes or no column the
// integer 1 gives Yes, while 2 and the real 1.0 give No. The real 8760.0 is grouped as 8,760,
// while the integer 8760 stays plain. Other reals keep at most four decimals here and lose their
// final zeros: 12.34567 gives 12.3457 and 3.0 gives 3. A null, a missing column and an array all
// give an empty cell.
TEST(TestiReport, CellTexts) {
  prove::ProgettoProva p;
  const ContestoReport en{p.c(), false, false};
  const ContestoReport it{p.c(), true, true};
  // One row of JSON with the column to print and its expected text in each language. A severity of
  // 7 has no label, so the number stands in for it and the cell reads "7 – 7".
  struct Caso {
    const char* tabella;
    const char* riga;
    const char* colonna;
    const char* en;
    const char* it;
  } casi[] = {
      {"sif", R"({"detected_failures_trip":2})", "detected_failures_trip", "No", "No"},
      {"sif", R"({"detected_failures_trip":1.0})", "detected_failures_trip", "No", "No"},
      {"sif", R"({"detected_failures_trip":1})", "detected_failures_trip", "Yes", "Sì"},
      {"hazard", R"({"likelihood":3})", "likelihood", "3 – Occasional (10-100/year)", "3 – Occasionale (10-100/anno)"},
      {"hazard", R"({"severity":4})", "severity", "4 – Major", "4 – Grave"},
      {"hazard", R"({"severity":7})", "severity", "7 – 7", "7 – 7"},
      {"sif", R"({"pfd_total":0.00123})", "pfd_total", "1.23E-03", "1,23E-03"},
      {"sif", R"({"proof_test_interval":8760.0})", "proof_test_interval", "8,760", "8.760"},
      {"sif", R"({"proof_test_interval":8760})", "proof_test_interval", "8760", "8760"},
      {"sif", R"({"x":0.25})", "x", "0.25", "0,25"},
      {"sif", R"({"x":3.0})", "x", "3", "3"},
      {"sif", R"({"x":12.34567})", "x", "12.3457", "12,3457"},
      {"sif", R"({"x":-3})", "x", "-3", "-3"},
      {"document", R"({"effective_date":"2025-01-31"})", "effective_date", "2025-01-31", "31/01/2025"},
      {"document", R"({"effective_date":"not a date"})", "effective_date", "not a date", "not a date"},
      {"document", R"({"effective_date":"2025-03-15T10:00"})", "effective_date", "2025-03-15", "15/03/2025"},
      {"sif", R"({"created_at":"2025-01-31T10:00:00Z"})", "created_at", "2025-01-31T10:00:00Z", "2025-01-31T10:00:00Z"},
      {"sif", R"({"x":null})", "x", "", ""},
      {"sif", R"({})", "x", "", ""},
      {"sif", R"({"x":true})", "x", "true", "true"},
      {"sif", R"({"x":[1]})", "x", "", ""},
      {"sif", R"({"x":""})", "x", "", ""},
  };
  for (const auto& c : casi) {
    const Json riga = J(c.riga);
    // The same row goes through both contexts, so a case fails separately for each language.
    EXPECT_EQ(cella_testo(en, c.tabella, riga, c.colonna), c.en) << c.riga;
    EXPECT_EQ(cella_testo(it, c.tabella, riga, c.colonna), c.it) << c.riga;
  }
}

// The C&E point walk keeps the list order, skips other kinds and rows without a kind,
// and compares the kind exactly; the program headers take the linked-SIF label.
TEST(TestiReport, PointWalkAndProgramHeaders) {
  prove::ProgettoProva p;
  const ContestoReport en{p.c(), false, false};
  // The first row is an output, the third has no kind and the fourth differs by a capital letter,
  // so a walk over "input" must stop at the second and the fifth alone.
  const std::vector<Json> righe = {J(R"({"io_type":"output","tag":"XV-1"})"),
                                   J(R"({"io_type":"input","tag":"PT-2","trip_value":50.0})"), J(R"({"tag":"X"})"),
                                   J(R"({"io_type":"Input","tag":"PT-3"})"), J(R"({"io_type":"input","tag":"PT-1"})")};
  const std::vector<std::string_view> colonne = {"tag", "trip_value"};
  // The walk's cursor, moved by the function itself: each call starts here and leaves it one past
  // the row it returned, or at the end when nothing more matches.
  std::size_t pos = 0;
  std::vector<std::vector<std::string>> trovate;
  while (auto celle = io_ce_per_tipo(en, righe, pos, "input", colonne)) trovate.push_back(*celle);
  // A column the row lacks gives an empty cell, so each result has as many cells as there are
  // columns.
  EXPECT_EQ(trovate, (std::vector<std::vector<std::string>>{{"PT-2", "50"}, {"PT-1", ""}}));
  EXPECT_EQ(pos, righe.size());
  // The cursor has to be reset before walking another kind. The output is at index 0, so the
  // cursor stops at 1.
  pos = 0;
  EXPECT_EQ(io_ce_per_tipo(en, righe, pos, "output", colonne), (std::vector<std::string>{"XV-1", ""}));
  EXPECT_EQ(pos, 1u);

  const auto intestazioni = intestazioni_colonne(en, {"name", "sif"});
  EXPECT_EQ(intestazioni[0], testo_traduci(false, "field.application_program.name"));
  EXPECT_EQ(intestazioni[1], "Linked SIFs");
  EXPECT_EQ(intestazioni_colonne(ContestoReport{p.c(), true, true}, {"sif"})[0], "SIF collegate");
}

TEST(TestiReport, DatesInLocalTime) {
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  // 20:30 UTC is 05:30 in Tokyo on the next day, so the date must change along with the hour.
  EXPECT_EQ(data_formatta_report(false, "2025-03-15T20:30:00Z"), "2025-03-16 05:30");
  EXPECT_EQ(data_formatta_report(true, "2025-03-15T20:30:00.123456Z"), "16/03/2025 05:30");
  // An instant with its own offset is converted as well; +09:00 is already Tokyo time, so the hour
  // stays.
  EXPECT_EQ(data_formatta_report(true, "2025-03-15 14:05:00+09:00"), "15/03/2025 14:05");
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(data_formatta_report(true, "2025-03-15T14:05:59Z"), "15/03/2025 14:05");
  EXPECT_EQ(data_formatta_report(false, ""), "");
  // A day that does not exist and a date without its day are returned as written. In the last case
  // a stray character spoils the time, and just the date part is printed.
  EXPECT_EQ(data_formatta_report(false, "2025-02-30"), "2025-02-30");
  EXPECT_EQ(data_formatta_report(false, "2025-03"), "2025-03");
  EXPECT_EQ(data_formatta_report(false, "2025-03-15T14:05:00Zx"), "2025-03-15");
}

TEST(TestiReport, DueDateColoursPlaceholdersAndRowHelpers) {
  // Fixes the present instant, so the distances in days below stay the same whenever the test
  // runs.
  orologio_imposta_per_prove([] { return IstanteSistema{1'750'000'000, 0}; });  // 2025-06-15
  EXPECT_FALSE(colore_scadenza(""));
  // A date already past is red. From today up to 60 days ahead it is yellow: 15 June plus 60 days
  // is 14 August, the last day with a colour. An empty date has none.
  EXPECT_EQ(colore_scadenza("2025-06-14"), (ColoreCella{true, 248, 215, 218}));
  EXPECT_EQ(colore_scadenza("2025-06-15"), (ColoreCella{true, 255, 243, 205}));
  EXPECT_EQ(colore_scadenza("2025-08-14"), (ColoreCella{true, 255, 243, 205}));
  EXPECT_FALSE(colore_scadenza("2025-08-15"));
  // Removes the fixed clock, so the rows created further down do not use it.
  orologio_imposta_per_prove(nullptr);

  // A placeholder is replaced wherever it occurs; one without a value stays in the text, and a
  // value without a placeholder is ignored.
  EXPECT_EQ(testo_compila("{a} e {b} e {a}", {{"a", "1"}, {"c", "3"}}), "1 e {b} e 1");
  EXPECT_EQ(testo_compila("{a}", {}), "{a}");
  EXPECT_EQ(zeri_finali_togli("1.500"), "1.5");
  EXPECT_EQ(separatore_finale_togli("3,."), "3");
  // Takes the date from the front of the text; "2025" is too short to hold one and gives an empty
  // text.
  EXPECT_EQ(data_colonna(J(R"({"d":"2025-01-02T03:04:05Z"})"), "d"), "2025-01-02");
  EXPECT_EQ(data_colonna(J(R"({"d":"2025"})"), "d"), "");
  EXPECT_EQ(id_riga(J(R"({"x":1})")), Json(nullptr));
  // Inserting under an id already present overwrites the value and returns the old one, so the
  // caller can notice the duplicate; a first insertion returns nothing.
  MappaId m;
  EXPECT_FALSE(mappa_id_inserisci(m, 1, "a"));
  EXPECT_EQ(mappa_id_inserisci(m, 1, "b"), std::optional<std::string>("a"));
  EXPECT_EQ(m.at(1), "b");

  prove::ProgettoProva p;
  const ContestoReport ctx{p.c(), false, false};
  VLM_ATTESO_OK(entita_crea_esegui(p.c(), p.amministratore, "hazard",
                                   J(R"({"hazard_id":"HZ001","likelihood":2,"severity":3,"title":"Overpressure"})")));
  // The id is read back from the table, which holds this one hazard.
  const std::int64_t h = p.intero("SELECT id FROM hazard");
  auto mappa = etichette_per_id(p.c(), "hazard", {"hazard_id", "title"});
  VLM_ATTESO_OK(mappa);
  EXPECT_EQ(mappa->at(h), "HZ001 — Overpressure");
  auto utenti = nomi_utenti(p.c());
  VLM_ATTESO_OK(utenti);
  EXPECT_EQ(utenti->at(p.amministratore.id), "admin");
  // Rows for a parameter: an integer picks one row or fails, anything else lists all.
  EXPECT_EQ(righe_da_parametro(p.c(), "hazard", J(R"({"hazard":"1"})"), "hazard")->size(), 1u);
  // The null lists the whole table, which gives 1 because a single hazard is stored.
  EXPECT_EQ(righe_da_parametro(p.c(), "hazard", J(R"({"hazard":null})"), "hazard")->size(), 1u);
  EXPECT_EQ(prove::errore_di(righe_da_parametro(p.c(), "hazard", J(R"({"hazard":9999})"), "hazard")),
            R"({"key":"db.not_found","params":{"entity":"hazard","id":9999}})");
  // A filter on a column the table does not have is an error, not a filter that is skipped.
  EXPECT_EQ(prove::chiave(elenco_filtrato(p.c(), "hazard", {{"nessuna", 1}})), "db.unknown_field");
  EXPECT_EQ(elenco_filtrato(p.c(), "hazard", {{"hazard_id", "HZ001"}})->size(), 1u);

  // The notes hold nothing but white space and the title is empty, to show that blank fields are
  // left out.
  const Json riga = J(R"({"description":"  testo","notes":" \n ","severity":4,"title":""})");
  const auto blocchi = campi_testo_blocchi(ctx, "hazard", riga, {"description", "notes"});
  // One filled field gives two blocks, with its text in the second. The text keeps its leading
  // blanks: they are looked at to decide whether the field is blank, not cut off.
  ASSERT_EQ(blocchi.size(), 2u);
  EXPECT_EQ(std::get<BloccoMarkdown>(blocchi[1]).testo, "  testo");
  const auto campi = std::get<BloccoCampi>(blocco_campi(ctx, "hazard", riga, {"title", "severity"}));
  // The empty title is dropped, so severity becomes the first pair.
  ASSERT_EQ(campi.coppie.size(), 1u);
  EXPECT_EQ(campi.coppie[0].valore, "4 – Major");
}

}  // namespace
}  // namespace vlm
