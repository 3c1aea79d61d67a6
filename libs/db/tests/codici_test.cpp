/*
 * Pins down how record codes are recognised, numbered and kept unique, with neighbouring rules for
 * voting texts, labels, dates and risk levels. The first tests are tables of inputs run through
 * functions that need no database; the later ones build a ProgettoRegole, seed rows with semina
 * and put the rule functions to work on its connection. Refusals are compared as the exact JSON of
 * key and parameters, so a renamed key or field breaks them. The uniqueness tests cover three
 * sources of an answer: the rows in the file, codes held in memory for one connection, and the
 * stored row itself when it is being edited.
 */
#include "db/codici.h"
#include "db/memoria_inserimenti.h"

#include "regole_prova.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace vlm;
using namespace vlm::prove;

namespace {
// Wraps a number as an optional so that a table row can hold either a value or niente, and the
// comparison also tells "no number" from zero.
std::optional<std::uint64_t> u(std::uint64_t v) { return v; }
const std::optional<std::uint64_t> niente;
}  // namespace

// Each pattern has to cover the whole text: "HZ001\n" fails although its first five characters are
// a valid code, and "HZ001-ABCD" fails because its suffix has four characters where "001" is
// taken.
TEST(Codici, CodePatterns) {
  struct Caso {
    const Regex& re;
    const char* testo;
    bool atteso;
  } casi[] = {
      {RE_CODICE_HAZARD(), "HZ001", true},
      {RE_CODICE_HAZARD(), "HZ001-A", true},
      {RE_CODICE_HAZARD(), "HZ001-001", true},
      {RE_CODICE_HAZARD(), "HZ01", false},
      {RE_CODICE_HAZARD(), "HZ001-ABCD", false},
      {RE_CODICE_HAZARD(), "HZ001-", false},
      {RE_CODICE_HAZARD(), "hz001", false},
      {RE_CODICE_HAZARD(), "HZ001\n", false},
      {RE_CODICE_SIF(), "SIF001", true},
      {RE_CODICE_SIF(), "PROJ-001-SIF001", true},
      {RE_CODICE_SIF(), "PROJ-SIF001", false},
      {RE_CODICE_SIF(), "SIF01", false},
      {RE_CODICE_SIF(), "ABCDEFGHIJK-1-SIF001", false},
      // Look-alike digits (full-width, Arabic-Indic) and letters are no code's: only ASCII.
      {RE_CODICE_HAZARD(), "HZ\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x91", false},
      {RE_CODICE_HAZARD(), "HZ\xD9\xA0\xD9\xA0\xD9\xA1", false},
      {RE_CODICE_HAZARD(), "HZ001-\xEF\xBC\xA1", false},
      {RE_CODICE_SIF(), "SIF\xD9\xA9\xD9\xA9\xD9\xA9", false},
      {RE_CODICE_SIF(), "P-\xEF\xBC\x91-SIF001", false},
      {RE_VOTAZIONE(), "\xEF\xBC\x92oo3", false},
      {RE_NUMERO_MOC(), "MOC-\xEF\xBC\x97", false},
  };
  // The text is streamed after the check because all rows share this one line; without it a
  // failure would not tell which row broke.
  for (const auto& c : casi) EXPECT_EQ(c.re.trova(c.testo), c.atteso) << c.testo;
}

// Blanks around the code and leading zeros do not count, so "MOC-1" and "MOC-001" both read as 1.
// The digits must run to the end: "MOC-12a" gives nothing rather than 12. 18446744073709551615 is
// UINT64_MAX, the last value that fits.
TEST(Codici, NumbersInsideCodes) {
  struct Caso {
    const char* testo;
    std::optional<std::uint64_t> atteso;
  } casi[] = {
      {"MOC-007", u(7)},
      {"  MOC-020 ", u(20)},
      {"MOC-1", u(1)},
      {"MOC-001", u(1)},
      {"MOC-18446744073709551615", u(UINT64_MAX)},
      {"MOC-18446744073709551616", niente},  // beyond the unsigned range: skipped
      {"MOC-\xD9\xA3", niente},              // an Arabic-Indic digit is no 0-9 digit
      {"X-99", niente},
      {"moc-5", niente},
      {"MOC-12a", niente},
  };
  for (const auto& c : casi) EXPECT_EQ(numero_moc_leggi(c.testo), c.atteso) << c.testo;
}

// The second argument is the highest number in use, and nullopt means there is none yet. Three
// digits are a minimum width, not a limit: 998 gives "AUD-999" and 999 gives "AUD-1000".
TEST(Codici, NextNumberIsPaddedAndRefusesToOverflow) {
  EXPECT_EQ(*numero_successivo_formatta("AUD", std::nullopt, "audit_number"), "AUD-001");
  EXPECT_EQ(*numero_successivo_formatta("AUD", 998, "audit_number"), "AUD-999");
  EXPECT_EQ(*numero_successivo_formatta("AUD", 999, "audit_number"), "AUD-1000");
  // UINT64_MAX - 1 is the last number with a successor. One step further the addition would wrap
  // to 0 and hand out a low number again, so the next call has to fail instead.
  EXPECT_EQ(*numero_successivo_formatta("CR", UINT64_MAX - 1, "risk_number"), "CR-18446744073709551615");
  auto r = numero_successivo_formatta("MOC", UINT64_MAX, "request_number");
  ASSERT_FALSE(r.ok());
  // The third argument of the formatter is used only here, as the "field" parameter of the error.
  EXPECT_EQ(json_scrivi(errore_json(r.errore())),
            R"({"key":"validation.number_overflow","params":{"field":"request_number"}})");
}

TEST(Codici, VotingTexts) {
  // 4294967295 is the largest 32-bit unsigned value; 4294967296, one more, is among the refused
  // texts below.
  const char* accettati[] = {"2oo3", "10oo10", "  1 oo 2  ", "1oo4294967295"};
  for (const char* v : accettati) {
    Json riga = {{"voting", v}};
    EXPECT_EQ(esito_testo(votazione_verifica(riga, "voting")), "ok") << v;
    // The check receives the row by reference and may write to it, so this proves that an accepted
    // text keeps even its inner and outer blanks.
    EXPECT_EQ(riga["voting"], v) << "stored as sent";
  }
  // The two texts differ where blanks are involved: the error reports the trimmed value, so " 3oo2
  // " comes back as "3oo2". The first number must be at least 1 and no larger than the second,
  // which rules out 0oo1 and 3oo2, and the "oo" must be lower case.
  struct Rifiuto {
    const char* inviato;
    const char* valore;
  } rifiutati[] = {
      {"0oo1", "0oo1"},      {" 3oo2 ", "3oo2"}, {"2OO3", "2OO3"}, {"2oo", "2oo"}, {"1oo4294967296", "1oo4294967296"},
      {"1oo2oo3", "1oo2oo3"}};
  for (const auto& r : rifiutati) {
    Json riga = {{"voting", r.inviato}};
    EXPECT_EQ(esito_testo(votazione_verifica(riga, "voting")),
              std::string(R"({"key":"validation.voting","params":{"field":"voting","value":")") + r.valore + "\"}}")
        << r.inviato;
  }
  // A missing key, a null, a blank text and a number instead of a text are not errors: the check
  // fills in "1oo1". The loop takes each row by value because the elements of an initializer list
  // are const and the check has to write to the row.
  for (Json riga : {Json::object(), Json{{"voting", nullptr}}, Json{{"voting", "  "}}, Json{{"voting", 3}}}) {
    EXPECT_TRUE(votazione_verifica(riga, "voting").ok());
    EXPECT_EQ(riga["voting"], "1oo1");
  }
}

// Both lookups have a fallback. A parameter without a label is shown as it was given, hence "Late
// viscosity" with a small v, and a document type without a prefix gets OTHER. Type names are
// matched with their case, so "P_ID" is not "p_id".
TEST(Codici, DeviationLabelsAndDocumentPrefixes) {
  EXPECT_EQ(deviazione_etichetta("no", "flow"), "No / Not Flow");
  EXPECT_EQ(deviazione_etichetta("more", "pressure"), "More Pressure");
  EXPECT_EQ(deviazione_etichetta("as_well_as", "temperature"), "As Well As Temperature");
  EXPECT_EQ(deviazione_etichetta("late", "viscosity"), "Late viscosity");

  EXPECT_EQ(documento_prefisso("p_id"), "PID");
  EXPECT_EQ(documento_prefisso("manual"), "MANSF");
  EXPECT_EQ(documento_prefisso("P_ID"), "OTHER");
  EXPECT_EQ(documento_prefisso("unknown"), "OTHER");
}

// Two hundred draws are checked for length, alphabet and repeats, and for the one position where
// fewer characters are possible.
TEST(Codici, RandomCodesUseTheAlphabetAndTheUuidVersionBits) {
  static const Regex forma(R"(^[A-Z0-9]{15}$)");
  std::set<std::string> visti;
  for (int i = 0; i < 200; ++i) {
    std::string k = codice_casuale();
    // This must stop the test on failure, since k[6] below relies on the fifteen characters. With
    // A-Z0-9 numbered 0 to 35 and the byte reduced modulo 36, 64 gives 28, which is '2', and 79
    // gives 7, which is 'H'; the sixteen version bytes therefore land on exactly the characters
    // listed.
    ASSERT_TRUE(forma.trova(k)) << k;
    // The seventh character comes from the version byte (64..79), the ninth from the
    // variant byte (128..191).
    EXPECT_NE(std::string_view("23456789ABCDEFGH").find(k[6]), std::string_view::npos) << k;
    visti.insert(k);
  }
  // The set drops repeats, so its size equals the number of draws only if no code came up twice.
  EXPECT_EQ(visti.size(), 200u);
}

TEST(Codici, StrictDatesAndMonthArithmetic) {
  using namespace std::chrono;
  // The date must stand in the first ten characters as four, two and two digits with hyphens
  // between; a time after it is accepted. "2024-3-05x" has ten characters and still fails, so
  // length alone is not enough, and "+024-03-05" would pass a number parser that accepts a sign.
  // The day must also exist: 29 February is valid in 2024 but not in 2023.
  struct Lettura {
    const char* testo;
    bool valida;
  } letture[] = {{"2024-03-05", true},
                 {"2024-03-05T10:00:00Z", true},
                 {"2024-02-29", true},
                 {"2023-02-29", false},
                 {"2024-02-30", false},
                 {"2024-3-5", false},
                 {"2024-3-05x", false},
                 {"+024-03-05", false},
                 {"2024/03/05", false},
                 {"2024-13-01", false},
                 {"", false}};
  for (const auto& l : letture) EXPECT_EQ(data_testo_leggi(l.testo).has_value(), l.valida) << l.testo;

  // When the target month is shorter, the day drops to its last one: 31 January 2024 plus one
  // month is 29 February, and 31 March minus one month is the same day. A day that exists is kept,
  // as in 31 January plus twelve months. The INT64 limits must come back empty rather than
  // overflow while the months are added.
  struct Somma {
    const char* data;
    std::int64_t mesi;
    const char* attesa;  // nullptr: outside the supported range
  } somme[] = {{"2024-01-31", 1, "2024-02-29"},    {"2023-01-31", 1, "2023-02-28"},   {"2024-01-31", 12, "2025-01-31"},
               {"2024-03-31", -1, "2024-02-29"},   {"2024-05-15", 24, "2026-05-15"},  {"9999-12-01", 1, nullptr},
               {"2024-01-01", INT64_MAX, nullptr}, {"2024-01-01", INT64_MIN, nullptr}};
  for (const auto& s : somme) {
    // The parsed date is dereferenced unchecked, so every start date in the table has to be valid.
    auto r = data_aggiungi_mesi(*data_testo_leggi(s.data), s.mesi);
    if (!s.attesa) {
      EXPECT_FALSE(r.has_value()) << s.data << " + " << s.mesi;
    } else {
      // ASSERT leaves the test here, which keeps the next line from dereferencing an empty result.
      ASSERT_TRUE(r.has_value()) << s.data;
      EXPECT_EQ(data_formatta(*r), s.attesa);
    }
  }
}

TEST(Codici, NextChangeRequestNumberOnARealFile) {
  ProgettoRegole p;
  // With no requests stored, numbering starts at 1.
  EXPECT_EQ(*numero_moc_prossimo(p.c()), "MOC-001");
  for (const char* n : {"MOC-007", "MOC-12", "X-99"})
    p.semina("modification_request", {{"request_number", n}, {"title", "t"}});
  // The next number is the highest one read plus one: 7 and 12 give 13. X-99 does not have the MOC
  // prefix and is skipped; counting it would have given 100.
  EXPECT_EQ(*numero_moc_prossimo(p.c()), "MOC-013");
  p.semina("modification_request", {{"request_number", " MOC-020 "}, {"title", "t"}});
  // The stored code still has its blanks, and it counts as 20 all the same.
  EXPECT_EQ(*numero_moc_prossimo(p.c()), "MOC-021");

  // The largest number a code can hold has no successor.
  p.semina("modification_request", {{"request_number", "MOC-18446744073709551615"}, {"title", "t"}});
  auto r = numero_moc_prossimo(p.c());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "validation.number_overflow");
}

TEST(Codici, DocumentNumbersAndUniquenessByRule) {
  ProgettoRegole p;
  static const Regex pid(R"(^PID-[A-Z0-9]{15}$)");
  // A generated number is the prefix of the document type, a hyphen and a fifteen-character random
  // code.
  auto n = documento_numero_genera(p.c(), "p_id");
  ASSERT_TRUE(n.ok());
  EXPECT_TRUE(pid.trova(*n)) << *n;
  // Twenty characters leave four for the prefix of this type: 4 + 1 + 15.
  EXPECT_EQ(documento_numero_genera(p.c(), "fsmp")->size(), 20u);
  EXPECT_EQ(documento_numero_genera(p.c(), "video")->substr(0, 6), "OTHER-");

  // Nodes are unique within their study only.
  auto s1 = p.semina("hazop_study", {{"study_id", "S1"}, {"title", "a"}});
  auto s2 = p.semina("hazop_study", {{"study_id", "S2"}, {"title", "b"}});
  auto nodo = p.semina("hazop_node", {{"study_id", s1}, {"node_number", "N1"}, {"name", "n"}});
  // The last argument of the check names the scope column. The blanks around N1 are trimmed before
  // the comparison, so this row is accepted because of its other study, and the same text is
  // refused below within the first one.
  Json altro_studio = {{"study_id", s2}, {"node_number", " N1 "}};
  EXPECT_EQ(esito_testo(codice_univoco_verifica(p.c(), "hazop_node", "node_number", altro_studio, "study_id")), "ok");
  Json stesso_studio = {{"study_id", s1}, {"node_number", " N1 "}};
  EXPECT_EQ(esito_testo(codice_univoco_verifica(p.c(), "hazop_node", "node_number", stesso_studio, "study_id")),
            R"({"key":"validation.duplicate_code","params":{"field":"node_number","value":"N1"}})");
  // The row carries its own id, so the stored node that holds N1 is this very one and does not
  // count as a duplicate.
  Json se_stesso = {{"id", nodo}, {"study_id", s1}, {"node_number", "N1"}};
  EXPECT_EQ(esito_testo(codice_univoco_verifica(p.c(), "hazop_node", "node_number", se_stesso, "study_id")), "ok");
  // The comparison is exact: case matters.
  Json minuscolo = {{"study_id", s1}, {"node_number", "n1"}};
  EXPECT_TRUE(codice_univoco_verifica(p.c(), "hazop_node", "node_number", minuscolo, "study_id").ok());
  // A name that is not a plain identifier never reaches the SQL text.
  EXPECT_EQ(codice_univoco_verifica(p.c(), "hazop_node; DROP TABLE sif", "node_number", minuscolo).errore().key(),
            "db.error");
}

namespace {
// Codes of node_number per study, as a run would keep them; other tables left to the file.
class NodiInMemoria : public CodiciInMemoria {
 public:
  // Study id to the node numbers taken in it. The test fills it by hand and can make it differ
  // from the file.
  std::map<std::int64_t, std::set<std::string>> nodi;
  // Counts the calls to presente, which lets a test prove that the memory was not asked at all.
  int domande = 0;
  // The answer has three states. An empty optional means that this table is not covered and the
  // file must be asked; true or false settles the matter without the file.
  Risultato<std::optional<bool>> presente(std::string_view tabella, std::string_view, std::optional<std::string_view>,
                                          std::int64_t ambito, const std::string& codice) override {
    ++domande;
    if (tabella != "hazop_node") return std::optional<bool>();
    // A study not seen before gets an empty set from operator[], so its codes are reported as
    // free.
    return std::optional<bool>(nodi[ambito].count(codice) > 0);
  }
};
}  // namespace

TEST(Codici, CodesKeptInMemoryAnswerForNewRowsOnTheirConnectionOnly) {
  ProgettoRegole p;
  auto s1 = p.semina("hazop_study", {{"study_id", "S1"}, {"title", "a"}});
  auto nodo = p.semina("hazop_node", {{"study_id", s1}, {"node_number", "N1"}, {"name", "n"}});
  const std::string doppio = R"({"key":"validation.duplicate_code","params":{"field":"node_number","value":"N2"}})";
  NodiInMemoria memoria;
  // N2 is in the memory but not in the file. That difference is what shows below which of the two
  // gave the answer.
  memoria.nodi[s1] = {"N1", "N2"};
  {
    // The memory is in force for this connection as long as this object lives, that is until the
    // end of the block.
    CodiciInMemoriaInVigore in_vigore(p.c(), memoria);
    // A new row: the memory answers, also for a code the file does not hold yet.
    EXPECT_EQ(esito_testo(codice_univoco_verifica(p.c(), "hazop_node", "node_number",
                                                  Json{{"study_id", s1}, {"node_number", " N2 "}}, "study_id")),
              doppio);
    EXPECT_TRUE(codice_univoco_verifica(p.c(), "hazop_node", "node_number",
                                        Json{{"study_id", s1}, {"node_number", "N3"}}, "study_id")
                    .ok());
    // A row being changed, and a table the memory does not answer for, are counted in the file.
    EXPECT_TRUE(codice_univoco_verifica(p.c(), "hazop_node", "node_number",
                                        Json{{"id", nodo}, {"study_id", s1}, {"node_number", "N1"}}, "study_id")
                    .ok());
    // Here presente returns an empty optional, and the duplicate is found among the stored
    // studies. No scope column is passed, so the code is compared across the whole table.
    EXPECT_EQ(codice_univoco_verifica(p.c(), "hazop_study", "study_id", Json{{"study_id", "S1"}}).errore().key(),
              "validation.duplicate_code");
    // Another connection is not the run's.
    ProgettoRegole altro;
    // The second project has no nodes, while the memory would refuse N2 for this study id. Both
    // the accepted code and the unchanged counter show that the memory stayed out of it.
    const int prima = memoria.domande;
    EXPECT_TRUE(codice_univoco_verifica(altro.c(), "hazop_node", "node_number",
                                        Json{{"study_id", s1}, {"node_number", "N2"}}, "study_id")
                    .ok());
    EXPECT_EQ(memoria.domande, prima);
  }
  // Out of force: the file answers again.
  EXPECT_TRUE(codice_univoco_verifica(p.c(), "hazop_node", "node_number", Json{{"study_id", s1}, {"node_number", "N2"}},
                                      "study_id")
                  .ok());
}

TEST(Codici, RiskLevelFallsBackToTheDefaultMatrix) {
  ProgettoRegole p;
  p.semina("risk_matrix", {{"severity", 3}, {"likelihood", 2}, {"risk_level", "very_high"}, {"sil_target", 4}});
  // A stored cell takes precedence over the default: the same cell is "medium" once the table has
  // been emptied.
  EXPECT_EQ(*rischio_livello_cerca(p.c(), 3, 2), "very_high");
  p.sql("DELETE FROM risk_matrix");
  EXPECT_EQ(*rischio_livello_cerca(p.c(), 3, 2), "medium");
  EXPECT_EQ(*rischio_livello_cerca(p.c(), 5, 5), "very_high");
  EXPECT_EQ(*rischio_livello_cerca(p.c(), 0, 3), "");
  // 259 is 256 + 3, so cutting it to eight bits would turn it into a valid severity of 3. Values
  // outside the matrix give an empty text, not an error.
  EXPECT_EQ(*rischio_livello_cerca(p.c(), 259, 3), "");  // never wraps into the range
  // Unlike the lookup above, this reads only the stored cells and has no default to fall back on.
  // The call succeeds and holds no value.
  EXPECT_FALSE(rischio_cella_legge(p.c(), 3, 2)->has_value());
}

// Two workstations that each numbered a record with the same code both hold it after a
// pull. An edit of either that leaves the code alone is taken; a new record with the code,
// or a code changed to one another record holds, is still refused.
TEST(Codici, ACodeHeldTwiceStaysUntilChangedAndIsNeverTakenAgain) {
  struct Caso {
    const char* tabella;
    const char* colonna;
    const char* codice;
    const char* altro;  // a code a third record holds
    Json riga;          // the other required columns
    const char* campo;  // a column an edit changes
    Json valore;
  };
  const Caso casi[] = {
      {"hazard",
       "hazard_id",
       "HZ004",
       "HZ005",
       {{"title", "P"}, {"severity", 3}, {"likelihood", 3}, {"risk_level", "medium"}, {"sil_target", 1}},
       "title",
       "Rinominato"},
      {"sif", "sif_id", "SIF004", "SIF005", {{"title", "F"}, {"sil_target", 1}}, "title", "Rinominata"},
      {"hazop_study", "study_id", "HS-004", "HS-005", {{"title", "S"}}, "title", "Rinominato"},
      {"lopa_scenario",
       "scenario_id",
       "LS-004",
       "LS-005",
       {{"title", "L"}, {"severity", 3}, {"initiating_event_frequency", 0.1}, {"target_frequency", 1e-4}},
       "title",
       "Rinominato"},
      {"cyber_zone", "code", "Z4", "Z5", {{"name", "Z"}}, "name", "Rinominata"},
      {"cyber_risk", "risk_number", "CR-004", "CR-005", {{"threat", "T"}}, "threat", "Altra"},
      {"modification_request", "request_number", "MOC-004", "MOC-005", {{"title", "M"}}, "title", "Rinominata"},
      {"ce_matrix", "matrix_id", "CE-004", "CE-005", Json::object(), "revision", "B"},
      {"fs_audit", "audit_number", "AUD-004", "AUD-005", {{"title", "A"}}, "title", "Rinominato"},
      {"document",
       "document_number",
       "DOC-004",
       "DOC-005",
       {{"title", "D"}, {"document_type", "other"}, {"revision_date", "2026-01-01"}},
       "title",
       "Rinominato"},
  };
  // Each register gets a fresh project, so the rows of one case cannot collide with those of
  // another. SCOPED_TRACE adds the table name to failures, which all come from the same few lines.
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.tabella);
    ProgettoRegole p;
    // Builds a complete row from the shared columns and one code. It works on a copy, so the case
    // itself stays unchanged.
    auto riga_con = [&](const char* codice) {
      Json r = caso.riga;
      r[caso.colonna] = codice;
      return r;
    };
    // Seeding has to store the same code twice, which an insert through the rules refuses at the
    // end of this loop. Only the id of the first row is needed, since it is the one edited.
    const auto primo = p.semina(caso.tabella, riga_con(caso.codice));
    p.semina(caso.tabella, riga_con(caso.codice));
    p.semina(caso.tabella, riga_con(caso.altro));
    // Left open after the value's opening quote; each check below appends the expected code and
    // the closing characters.
    const std::string doppio =
        std::string(R"({"key":"validation.duplicate_code","params":{"field":")") + caso.colonna + R"(","value":")";
    EXPECT_EQ(esito_testo(p.aggiorna(caso.tabella, primo, {{caso.campo, caso.valore}})), "ok");
    // The same code written again with white space around it is still the same code.
    EXPECT_EQ(esito_testo(p.aggiorna(caso.tabella, primo, {{caso.colonna, std::string(" ") + caso.codice + " "}})),
              "ok");
    // The third row holds this code, so changing to it is a real collision, unlike keeping a code
    // that was already shared.
    EXPECT_EQ(esito_testo(p.aggiorna(caso.tabella, primo, {{caso.colonna, caso.altro}})),
              doppio + caso.altro + R"("}})");
    Json nuova = riga_con(caso.codice);
    EXPECT_EQ(esito_testo(p.inserisci(caso.tabella, nuova)), doppio + caso.codice + R"("}})");
  }
}

TEST(Codici, ANodeSharingItsNumberKeepsItInItsStudyOnly) {
  ProgettoRegole p;
  auto s1 = p.semina("hazop_study", {{"study_id", "S1"}, {"title", "a"}});
  auto s2 = p.semina("hazop_study", {{"study_id", "S2"}, {"title", "b"}});
  auto nodo = p.semina("hazop_node", {{"study_id", s1}, {"node_number", "N1"}, {"name", "n"}});
  // After this the number N1 is held twice in the first study and once in the second.
  p.semina("hazop_node", {{"study_id", s1}, {"node_number", "N1"}, {"name", "m"}});
  p.semina("hazop_node", {{"study_id", s2}, {"node_number", "N1"}, {"name", "o"}});
  // Neither the number nor the study changes, so the second N1 in the same study does not stand in
  // the way.
  EXPECT_EQ(esito_testo(p.aggiorna("hazop_node", nodo, {{"name", "rinominato"}})), "ok");
  // Moved into a study where another node holds its number, the number is checked there.
  EXPECT_EQ(esito_testo(p.aggiorna("hazop_node", nodo, {{"study_id", s2}})),
            R"({"key":"validation.duplicate_code","params":{"field":"node_number","value":"N1"}})");
  // Without a stored row to compare with, a code never counts as unchanged, so a new record cannot
  // skip the check.
  EXPECT_FALSE(codice_invariato(nullptr, Json{{"node_number", "N1"}}, {"node_number"}));
}

// Every register's code is found through an index, alone and with its scope after it: a
// pull's preview looks up each code an incoming record takes, and the check of a new code
// looks it up on every save, so neither may read the whole register.
TEST(Codici, EveryRegisterCodeIsLookedUpThroughAnIndex) {
  ProgettoRegole p;
  for (const auto& k : codici_registri()) {
    // A register with an empty ambito is unique over its whole table and has one condition to
    // test; the others are also tried with the scope column added.
    std::vector<std::string> condizioni{std::string(k.colonna) + " = ?1"};
    if (!k.ambito.empty())
      condizioni.push_back(std::string(k.colonna) + " = ?1 AND " + std::string(k.ambito) + " = ?2");
    for (const auto& condizione : condizioni) {
      // SQLite only plans the statement here and does not run it, so the placeholders can stay
      // unbound and the tables empty.
      const std::string sql =
          "EXPLAIN QUERY PLAN SELECT global_uid FROM " + std::string(k.tabella) + " WHERE " + condizione;
      auto s = Istruzione::prepara(p.c(), sql);
      ASSERT_TRUE(s.ok()) << sql;
      // Column 3 of each plan row holds the readable description of that step.
      std::string piano;
      while (s->passo().valore()) piano += s->testo(3) + "\n";
      // Both checks are needed. SQLite writes SEARCH for a lookup by key and SCAN for a walk over
      // all rows, and a walk can itself be described as using an index.
      EXPECT_NE(piano.find("USING INDEX"), std::string::npos) << sql << "\n" << piano;
      EXPECT_EQ(piano.find("SCAN"), std::string::npos) << sql << "\n" << piano;
    }
  }
}
