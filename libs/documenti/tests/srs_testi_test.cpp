// The text functions and line builders of the SRS prefill, on records built by hand.
#include "documenti/srs_testi.h"
#include "documenti/srs_dati.h"
#include "documenti/srs_etichette.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vlm {
namespace {

using prove::J;

// The choice between plain and exponent layout looks at the unrounded value: 999999.99999 stays
// plain and prints as 1000000, while 1000000 itself becomes 1.00E6. In the plain layout at most
// four decimals are kept and trailing zeros dropped. Nonzero magnitudes below 0.001 take an
// exponent with two decimals, so 0.000999 gives 9.99E-4. Negative zero loses its sign.
TEST(NumeroTestoLingua, LayoutsInBothLanguages) {
  const struct {
    double x;
    const char* inglese;
    const char* italiano;
  } casi[] = {
      {12.5, "12.5", "12,5"},
      {1.0 / 3, "0.3333", "0,3333"},
      {100, "100", "100"},
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {-0.25, "-0.25", "-0,25"},
      {0.001, "0.001", "0,001"},
      {0.000999, "9.99E-4", "9,99E-4"},
      {0.000123, "1.23E-4", "1,23E-4"},
      {2500000, "2.50E6", "2,50E6"},
      {1e-9, "1.00E-9", "1,00E-9"},
      {999999.99999, "1000000", "1000000"},
      {1000000, "1.00E6", "1,00E6"},
      {0.05, "0.05", "0,05"},
      {-1e-5, "-1.00E-5", "-1,00E-5"},
      {0.03125, "0.0312", "0,0312"},  // a tie rounds to even
  };
  // EXPECT does not stop the loop, so one run reports every failing row, and the streamed number
  // tells which row it was.
  for (const auto& k : casi) {
    EXPECT_EQ(numero_testo_lingua(k.x, false), k.inglese) << k.x;
    EXPECT_EQ(numero_testo_lingua(k.x, true), k.italiano) << k.x;
  }
  // The argument is a fraction: 0.12345 becomes 12.345 and is cut to one decimal, 12,3. A zero
  // decimal is dropped, so 0.05 gives "5 %".
  EXPECT_EQ(percentuale_testo(0.925, false), "92.5 %");
  EXPECT_EQ(percentuale_testo(0.05, true), "5 %");
  EXPECT_EQ(percentuale_testo(0.12345, true), "12,3 %");
}

TEST(TestiPrimitivi, JoinAddCompareRead) {
  // Parts are trimmed first and blank ones skipped, so no separator is left hanging beside a
  // missing part.
  EXPECT_EQ(unisci_non_vuoti({" ", "a", ""}, ", "), "a");
  EXPECT_EQ(unisci_non_vuoti({" a ", "b"}, " — "), "a — b");
  EXPECT_EQ(unisci_non_vuoti({"", " "}, ", "), "");

  // The trimmed text is what gets compared and stored: " riga " enters as "riga", the second call
  // finds it there, and the blank one adds nothing. Case counts here, unlike in stesso_testo, so
  // "Riga" is a new entry.
  std::vector<std::string> lista;
  aggiungi_unico(lista, " riga ");
  aggiungi_unico(lista, "riga");
  aggiungi_unico(lista, "Riga");
  aggiungi_unico(lista, "  ");
  EXPECT_EQ(lista, (std::vector<std::string>{"riga", "Riga"}));

  // Outer blanks and ASCII case are ignored, but the whole text must match: a tag that merely
  // begins with another one is different.
  EXPECT_TRUE(stesso_testo(" pt-101 ", "PT-101"));
  EXPECT_FALSE(stesso_testo("PT-101", "PT-1010"));
  EXPECT_FALSE(stesso_testo("più", "PIÙ"));  // only ASCII letters fold

  // One key for each kind of JSON value. Text is trimmed and numbers keep their JSON form, so 2.0
  // does not shrink to 2. Null, boolean, array, object and the absent key "z" all read as empty
  // text.
  const Json o = J(R"({"t": " x ", "i": 3, "r": 0.5, "g": 2.0, "n": null, "b": true, "a": [1], "o": {}})");
  const struct {
    const char* chiave;
    const char* atteso;
  } letture[] = {{"t", "x"}, {"i", "3"}, {"r", "0.5"}, {"g", "2.0"}, {"n", ""},
                 {"b", ""},  {"a", ""},  {"o", ""},    {"z", ""}};
  for (const auto& k : letture) EXPECT_EQ(campo_come_testo(o, k.chiave), k.atteso) << k.chiave;
  EXPECT_EQ(campo_come_testo(Json(), "t"), "");

  // Blanks and closing full stops are removed before joining, which avoids ".;" in the result. A
  // text reduced to nothing, such as " . ", takes its label away with it.
  EXPECT_EQ(coppie_etichetta_testo({{"causes", " Leak.. "}, {"consequences", " . "}, {"safeguards", "PSV"}}),
            "causes: Leak; safeguards: PSV");
  EXPECT_EQ(coppie_etichetta_testo({{"causes", ""}}), "");
}

// One rule for tags everywhere: commas, semicolons and line feeds separate them.
TEST(TagDividi, CommasSemicolonsAndLineFeeds) {
  const struct {
    const char* testo;
    std::vector<std::string> tag;
  } casi[] = {
      {"PT-101, ,PT-102", {"PT-101", "PT-102"}},
      {"PT-1; PT-9", {"PT-1", "PT-9"}},
      {"PT-1\nPT-2\r\nPT-3", {"PT-1", "PT-2", "PT-3"}},
      {" ;,\n ", {}},
      {"", {}},
      {"PT 101", {"PT 101"}},
  };
  // Blank pieces vanish and no carriage return stays on a tag after a CR LF break. A space inside
  // a piece does not separate, so "PT 101" remains one tag.
  for (const auto& k : casi) EXPECT_EQ(tag_dividi(k.testo), k.tag) << k.testo;
}

TEST(EtichettaBilingue, ExactCodesOnly) {
  // A code that is not in the table comes back unchanged, even when only a trailing blank or a
  // capital letter differs, so an unknown stored value stays visible in the printed text.
  EXPECT_EQ(etichetta_bilingue(LIVELLI_RISCHIO, "very_high", true), "Molto alto");
  EXPECT_EQ(etichetta_bilingue(LIVELLI_RISCHIO, "very_high", false), "Very high");
  EXPECT_EQ(etichetta_bilingue(LIVELLI_RISCHIO, "medium ", true), "medium ");
  EXPECT_EQ(etichetta_bilingue(LIVELLI_RISCHIO, "Medium", false), "Medium");
  EXPECT_EQ(etichetta_bilingue(FORMULE_PFD, "stored_pfd", false), "PFD stored on the devices");
  EXPECT_EQ(etichetta_bilingue(FORMULE_PFD, "", false), "");
  EXPECT_EQ(etichetta_bilingue(PAROLE_GUIDA_HAZOP, "as_well_as", true), "Oltre a");
  EXPECT_EQ(etichetta_bilingue(PARAMETRI_HAZOP, "reaction", true), "Reazione");
  EXPECT_EQ(etichetta_bilingue(CAMPI_REQUISITI_SRS, "application_program_requirements", true), "Programma applicativo");
  // Lookups by code do not depend on position, so this is the check that notices a different first
  // entry.
  EXPECT_EQ(CAMPI_REQUISITI_SRS.front().codice, "safety_function_description");
}

// Fields not set here keep their defaults. The expected lines below rely on that: "HFT 0" appears
// although no test assigns it, and "Acme PT3" stands in for the name of a device without tags.
DispositivoPrefill dispositivo(const char* sottosistema, std::vector<std::string> tag) {
  DispositivoPrefill e;
  e.subsystem = sottosistema;
  e.tag = std::move(tag);
  e.costruttore_modello = "Acme PT3";
  return e;
}

PuntoIoPrefill punto(const char* tipo, const char* tag) {
  PuntoIoPrefill p;
  p.io_type = tipo;
  p.tag_number = tag;
  return p;
}

// Tags of the devices come first, in device order, followed by points that no device covers. That
// is why PT-105, which has no point, precedes PT-104, which has no device.
TEST(RigheSoglie, ConditionsValuesAndFallback) {
  DatiPrefill d;
  DispositivoPrefill e = dispositivo("input", {"PT-101", "PT-102", "PT-103", "PT-105"});
  e.trip_condition = ">";
  e.trip_value = 3;
  d.dispositivi.push_back(e);
  PuntoIoPrefill a = punto("input", "PT-101");
  a.trip_condition = ">=";
  a.trip_value = 12.5;
  a.units = "barg";
  // The lower-case tag still finds the device, whose spelling is printed. Having a condition of
  // its own is enough to shut out the device's trip, so the line reads "PT-102 ≠" and not "≠ 3".
  PuntoIoPrefill b = punto("input", "pt-102");
  b.trip_condition = "<>";                      // a condition without a value
  PuntoIoPrefill c = punto("input", "PT-103");  // neither: the device's
  PuntoIoPrefill x = punto("input", "PT-104");
  // With a blank inside, the condition is not recognised as ≥ and is printed as stored.
  x.trip_condition = "> =";
  x.trip_value = 0.000123;
  PuntoIoPrefill y = punto("input", "PT-106");  // nothing at all, no device: no line
  d.punti_io = {a, b, c, x, y};
  EXPECT_EQ(soglie_intervento_voci(d, false), (std::vector<std::string>{"PT-101 ≥ 12.5 barg", "PT-102 ≠", "PT-103 > 3",
                                                                        "PT-105 > 3", "PT-104 > = 1.23E-4"}));
  EXPECT_EQ(soglie_intervento_voci(d, true)[0], "PT-101 ≥ 12,5 barg");
  d.punti_io[0].trip_condition = "<=";
  EXPECT_EQ(soglie_intervento_voci(d, false)[0], "PT-101 ≤ 12.5 barg");
  d.punti_io[0].trip_condition = "!=";
  EXPECT_EQ(soglie_intervento_voci(d, false)[0], "PT-101 ≠ 12.5 barg");
}

TEST(RigheDispositivi, DetailsSignalsLogicDiagnosticsCoverage) {
  DatiPrefill d;
  DispositivoPrefill e = dispositivo("input", {"PT-101", "PT-102"});
  e.description = "Pressure transmitter";
  e.systematic_capability = 3;
  e.sff = 0.925;
  // The list holds a copy, so later edits of e reach only the argument passed to the line
  // builders, while d keeps supplying the points and their signals.
  d.dispositivi.push_back(e);
  PuntoIoPrefill a = punto("input", "PT-101");
  a.signal_type = "HART";
  PuntoIoPrefill b = punto("input", "PT-102");
  b.signal_type = "4-20 mA";
  d.punti_io = {a, b};
  // The signals are sorted rather than listed in point order: HART belongs to the first point but
  // is printed last.
  EXPECT_EQ(riga_dispositivo_io(d, e, "input", false),
            "PT-101, PT-102 — Pressure transmitter (Acme PT3); SC 3, HFT 0, SFF 92.5 %; 4-20 mA, HART");
  // The device's own description already names the signal.
  e.description = "4-20 MA transmitter";
  EXPECT_EQ(riga_dispositivo_io(d, e, "input", true),
            "PT-101, PT-102 — 4-20 MA transmitter (Acme PT3); SC 3, HFT 0, SFF 92,5 %; HART");
  // A description equal to the maker and model, ignoring case, is printed once, in the maker's
  // spelling. Missing SC and SFF leave no trace, while HFT stays.
  e.description = "acme pt3";
  e.sff.reset();
  e.systematic_capability.reset();
  EXPECT_EQ(dispositivo_dettagli_testo(e, false), "Acme PT3; HFT 0");
  e.costruttore_modello.clear();
  e.description = "Transmitter";
  EXPECT_EQ(dispositivo_dettagli_testo(e, false), "Transmitter; HFT 0");

  DispositivoPrefill l = dispositivo("logic", {});
  l.logic_description = "2oo3 on high pressure";
  l.hft = 1;
  EXPECT_EQ(riga_logica(l, false), "2oo3 on high pressure — Acme PT3; HFT 1");

  DispositivoPrefill f = dispositivo("input", {"FT-201"});
  f.dc = 0.6;
  f.diagnostic_test_interval_hours_hdm = 1;
  // The second argument admits the test interval and the third selects Italian.
  EXPECT_EQ(riga_diagnostica(f, true, false), "FT-201: diagnostic coverage 60 %, diagnostic test interval 1 h");
  EXPECT_EQ(riga_diagnostica(f, false, true), "FT-201: copertura diagnostica 60 %");
  f.tag.clear();
  f.dc.reset();
  EXPECT_EQ(riga_diagnostica(f, true, false), "Acme PT3: diagnostic test interval 1 h");
  // With the coverage reset and the interval not admitted nothing remains to say, so there is no
  // line at all instead of a bare device name.
  EXPECT_EQ(riga_diagnostica(f, false, false), std::nullopt);

  // This coverage is already a percentage, unlike dc and sff, which are fractions. Full coverage
  // of 100 needs no remark and gives no line.
  f.proof_test_coverage = 100;
  EXPECT_EQ(riga_copertura_proof_test(f, false), std::nullopt);
  f.proof_test_coverage = 99.5;
  EXPECT_EQ(riga_copertura_proof_test(f, true), "Acme PT3: 99,5 %");
}

TEST(RigheIo, UncoveredPointsVotingAndSafeStates) {
  DatiPrefill d;
  d.riga_sif = J(R"({"input_voting": "2oo3", "output_voting": "1oo2"})");
  d.matrice = J(R"({"input_description": "Pressure on V-101"})");
  DispositivoPrefill e = dispositivo("input", {"PT-101"});
  d.dispositivi.push_back(e);
  PuntoIoPrefill covered = punto("input", "pt-101");
  PuntoIoPrefill same = punto("input", "PT-102");
  // This equals the matrix's input description apart from case, so the line omits it and shows
  // just the tag and the signal.
  same.description = "PRESSURE ON V-101";
  same.signal_type = "HART";
  PuntoIoPrefill other = punto("input", "PT-103");
  other.description = "Spare";
  other.costruttore_modello = "Acme";
  d.punti_io = {covered, same, other};
  // The covered point gets no line of its own because its tag matches the device's, ignoring case.
  EXPECT_EQ(righe_io_sottosistema(d, "input", false),
            (std::vector<std::string>{"PT-101 — Acme PT3; HFT 0", "PT-102 — HART", "PT-103 — Spare Acme"}));

  std::vector<std::string> righe;
  riga_votazione(righe, d, "input", false);
  riga_votazione(righe, d, "input", true);
  riga_votazione(righe, d, "output", false);  // no output device: no line
  EXPECT_EQ(righe, (std::vector<std::string>{"Voting Sensors: 2oo3", "Voting Sensori: 2oo3"}));
  EXPECT_EQ(tag_sottosistema(d, "input"), (std::vector<std::string>{"PT-101", "PT-102", "PT-103"}));

  DispositivoPrefill v = dispositivo("output", {"XV-1", "XV-2"});
  v.safe_state = "closed";
  DispositivoPrefill w = dispositivo("output", {});
  w.safe_state = "open";
  // XV-3 has no safe state and is left out. The device without tags contributes its state alone,
  // with no maker or model in front.
  d.dispositivi = {v, w, dispositivo("output", {"XV-3"})};
  EXPECT_EQ(stati_sicuri_uscite(d), (std::vector<std::string>{"XV-1, XV-2: closed", "open"}));
}

TEST(DocumentiCollegati, MatrixTextThenLinkedDocumentsOfTheKind) {
  DatiPrefill d;
  d.matrice = J(R"({"related_procedures": " OP-12 ", "related_drawings": ""})");
  // The kind filters the list, which leaves the report out of both texts. The repeated procedure
  // is printed once, and a document without a title gets no dash.
  d.documenti = {{"procedure", "PROC-1", "Start-up"},
                 {"drawing", "DW-1", ""},
                 {"report", "REP-1", "Report"},
                 {"procedure", "PROC-1", "Start-up"}};
  // The second argument selects procedures when true and drawings when false; the third selects
  // Italian.
  EXPECT_EQ(testo_documenti_collegati(d, true, false),
            "Procedures: OP-12\nDocuments linked to the SIF:\n- PROC-1 — Start-up");
  EXPECT_EQ(testo_documenti_collegati(d, false, true), "Documenti collegati alla SIF:\n- DW-1");
  d.documenti.clear();
  // With a blank matrix field and no linked documents even the heading disappears.
  EXPECT_EQ(testo_documenti_collegati(d, false, false), "");
}

}  // namespace
}  // namespace vlm
