/*
 * Checks how JSON values become SQLite values and back, and how rows are read from a statement.
 * The first two tests pass JSON to valore_in_sql together with a column whose declared type picks
 * the conversion. The next two fill in-memory databases, one per test, and read them through
 * per_riga, righe_leggi and the row-object functions. The last two need no database: one reads
 * fields out of a single JSON object, the other compares pairs of JSON values.
 */
#include "db/valori.h"

#include "prova/risultati.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vlm;

namespace {

using prove::J;

const Colonna REALE{"pfd", "REAL", false, false};
const Colonna INTERO{"n", "INTEGER", false, false};
const Colonna TESTO{"t", "TEXT", false, false};
// Differs from TESTO only in the third member, and that alone turns a JSON null into an empty text
// instead of NULL.
const Colonna TESTO_NN{"t", "TEXT", true, false};
}  // namespace

// Strings bound for a numeric column are trimmed and may use a decimal comma, so "1,5" gives 1.5,
// while a blank one gives NULL in the REAL column. A text column keeps "  a " with its spaces, and
// an object stored as text has its members put in name order.
TEST(Valori, JsonToSqlByDeclaredType) {
  struct Caso {
    const Colonna* col;
    const char* json;
    ValoreSql atteso;
  } casi[] = {
      {&REALE, R"("1,5")", ValoreSql::di_reale(1.5)},
      {&REALE, R"("  ")", ValoreSql::nullo()},
      {&REALE, "3", ValoreSql::di_reale(3.0)},
      {&REALE, R"(" -2e-3 ")", ValoreSql::di_reale(-2e-3)},
      {&INTERO, "3.0", ValoreSql::di_intero(3)},
      {&INTERO, R"(" -12 ")", ValoreSql::di_intero(-12)},
      {&INTERO, "false", ValoreSql::di_intero(0)},
      {&INTERO, "9223372036854775807", ValoreSql::di_intero(INT64_MAX)},
      {&INTERO, "null", ValoreSql::nullo()},
      {&TESTO_NN, "null", ValoreSql::di_testo("")},
      {&TESTO, "null", ValoreSql::nullo()},
      {&TESTO, "12", ValoreSql::di_testo("12")},
      {&TESTO, "0.5", ValoreSql::di_testo("0.5")},
      {&TESTO, R"({"b":1,"a":[true]})", ValoreSql::di_testo(R"({"a":[true],"b":1})")},
      {&TESTO, "true", ValoreSql::di_testo("true")},
      {&TESTO, R"("  a ")", ValoreSql::di_testo("  a ")},
  };
  for (const auto& c : casi) {
    auto r = valore_in_sql(*c.col, J(c.json));
    // Ends the test on failure, because the next line reads the value out of r.
    ASSERT_TRUE(r.ok()) << c.json;
    EXPECT_EQ(*r, c.atteso) << c.json;
  }
}

// The form matters as well as the value: an INTEGER column takes the number 3.0 but not the string
// "3.0", and false but no object. A REAL column refuses booleans.
TEST(Valori, NumbersThatCannotBeStoredAsGivenAreRefused) {
  const std::pair<const Colonna*, const char*> rifiutati[] = {
      {&REALE, R"("1.5,0")"},
      {&REALE, "true"},
      {&REALE, "[1]"},
      {&INTERO, "3.5"},
      {&INTERO, R"("3.0")"},
      {&INTERO, R"("1e3")"},
      {&INTERO, "9223372036854775808"},  // above the signed range: never clamped
      {&INTERO, "1e300"},
      {&INTERO, R"("99999999999999999999")"},
      {&INTERO, "{}"},
  };
  for (const auto& [col, json] : rifiutati) {
    auto r = valore_in_sql(*col, J(json));
    ASSERT_FALSE(r.ok()) << json;
    // The error names the column, not the refused value: "pfd" for the REAL cases and "n" for the
    // INTEGER ones.
    EXPECT_EQ(json_scrivi(errore_json(r.errore())),
              R"({"key":"db.not_a_number","params":{"field":")" + col->nome + "\"}}");
  }
}

TEST(Valori, SqlToJsonAndRowObjects) {
  // JSON has no form for NaN or infinity, so both become null.
  EXPECT_TRUE(valore_in_json(ValoreSql::di_reale(NAN)).is_null());
  EXPECT_TRUE(valore_in_json(ValoreSql::di_reale(INFINITY)).is_null());
  EXPECT_EQ(valore_in_json(ValoreSql::di_blob("\x00\x01")), "<blob>");
  // The byte FF cannot occur in UTF-8; it is replaced by U+FFFD, whose three bytes are EF BF BD.
  EXPECT_EQ(valore_in_json(ValoreSql::di_testo("a\xFF")), "a\xEF\xBF\xBD");

  auto c = Connessione::apri_memoria().valore();
  auto s = Istruzione::prepara(c, "SELECT 2 AS z, 'x' AS sync_secret, 1.0 AS a, 7 AS z").valore();
  ASSERT_TRUE(s.passo().valore());
  // Two columns are called z: the row object keeps the later one, 7. Reading does not step the
  // statement, so the next line can read the same row again.
  EXPECT_EQ(json_scrivi(riga_in_json(s)), R"({"a":1.0,"sync_secret":"x","z":7})");
  EXPECT_EQ(json_scrivi(riga_in_json_senza_segreto(s)), R"({"a":1.0,"z":7})");

  ASSERT_TRUE(c.esegui("CREATE TABLE t (id INTEGER, v TEXT); INSERT INTO t VALUES (1, 'a'), (1, 'b'), (2, 'c');").ok());
  auto righe = righe_leggi(c, "SELECT v FROM t WHERE id = ?1 ORDER BY v", {ValoreSql::di_intero(1)});
  ASSERT_TRUE(righe.ok());
  ASSERT_EQ(righe->size(), 2u);
  EXPECT_EQ((*righe)[1]["v"], "b");
  // A value with no parameter to take it is an error, not ignored.
  EXPECT_FALSE(righe_leggi(c, "SELECT v FROM t", {ValoreSql::di_intero(1)}).ok());
}

TEST(Valori, RowsAreReadOnceEachAndTheFirstFailureEndsTheLoop) {
  auto c = Connessione::apri_memoria().valore();
  ASSERT_TRUE(c.esegui("CREATE TABLE t (id INTEGER, v TEXT); INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c');").ok());

  // Every row, in order; no rows is a success with nothing read.
  auto s = Istruzione::prepara(c, "SELECT v FROM t ORDER BY id").valore();
  std::string letti;
  // This callback returns nothing, the one further down returns an Esito: per_riga takes both
  // forms.
  ASSERT_TRUE(s.per_riga([&] { letti += s.testo(0); }).ok());
  EXPECT_EQ(letti, "abc");
  auto vuota = Istruzione::prepara(c, "SELECT v FROM t WHERE id > 9").valore();
  int volte = 0;
  ASSERT_TRUE(vuota.per_riga([&] { ++volte; }).ok());
  EXPECT_EQ(volte, 0);

  // A failing row stops the loop with its error; the rows after it are not read.
  auto f = Istruzione::prepara(c, "SELECT id FROM t ORDER BY id").valore();
  std::vector<std::int64_t> visti;
  Esito e = f.per_riga([&]() -> Esito {
    // Recorded before the check, so the failing id 2 is in visti and id 3 is not.
    visti.push_back(f.intero(0));
    if (f.intero(0) == 2) return Errore("validation.required");
    return successo();
  });
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.errore().key(), "validation.required");
  EXPECT_EQ(visti, (std::vector<std::int64_t>{1, 2}));

  // A step that fails (here: a value the engine refuses on the second row, read in
  // table order so that no sort computes every row first) is returned as is.
  auto g =
      Istruzione::prepara(c, "SELECT CASE WHEN id = 2 THEN abs(-9223372036854775807 - 1) ELSE id END FROM t").valore();
  // The smallest 64-bit integer has no positive counterpart, so abs overflows on id 2 after the
  // callback has run for id 1 alone.
  int prima = 0;
  Esito passo = g.per_riga([&] { ++prima; });
  ASSERT_FALSE(passo.ok());
  EXPECT_EQ(prima, 1);

  // All rows as row objects, bound with exactly the values the statement takes.
  auto righe = righe_leggi(c, "SELECT id, v FROM t WHERE id >= ?1 AND v <> ?2 ORDER BY id",
                           {ValoreSql::di_intero(2), ValoreSql::di_testo("c")});
  ASSERT_TRUE(righe.ok());
  ASSERT_EQ(righe->size(), 1u);
  EXPECT_EQ(json_scrivi(righe->front()), R"({"id":2,"v":"b"})");
  EXPECT_EQ(righe_leggi(c, "SELECT count(*) AS n FROM t").valore().front()["n"], 3);
  // SQLite reads an unbound parameter as NULL, which would quietly match no row; here the missing
  // value is an error.
  EXPECT_FALSE(righe_leggi(c, "SELECT v FROM t WHERE id = ?1").ok());
  EXPECT_FALSE(
      righe_leggi(c, "SELECT v FROM t WHERE id = ?1", {ValoreSql::di_intero(1), ValoreSql::di_intero(2)}).ok());
}

TEST(Valori, LenientFieldReaders) {
  Json o = J(R"({"a":" 7 ","b":"7.0","c":7.0,"d":7.5,"e":true,"f":"  ","g":0,"h":18446744073709551615,"i":"0,5"})");
  EXPECT_EQ(dati_campo_intero(o, "a"), 7);
  EXPECT_EQ(dati_campo_intero(o, "b"), std::nullopt);
  EXPECT_EQ(dati_campo_intero(o, "c"), 7);
  EXPECT_EQ(dati_campo_intero(o, "d"), std::nullopt);
  EXPECT_EQ(dati_campo_intero(o, "e"), 1);
  // Too large for a signed 64-bit integer: this reader clamps it, where valore_in_sql refuses such
  // a number.
  EXPECT_EQ(dati_campo_intero(o, "h"), INT64_MAX);
  EXPECT_EQ(dati_campo_intero(o, "zz"), std::nullopt);

  // A blank string counts as missing, just like an absent field, but the number 0 counts as
  // present.
  EXPECT_EQ(json_scrivi(errore_json(campo_obbligatorio_verifica(o, "f").errore())),
            R"({"key":"validation.required","params":{"field":"f"}})");
  EXPECT_FALSE(campo_obbligatorio_verifica(o, "assente").ok());
  EXPECT_TRUE(campo_obbligatorio_verifica(o, "g").ok());

  EXPECT_EQ(json_campo_numero(o, "i"), 0.5);
  EXPECT_EQ(json_campo_numero(o, "g"), 0.0);
  EXPECT_EQ(json_campo_numero(o, "f"), std::nullopt);
  // The integer reader gives 1 for true, the number reader gives nothing.
  EXPECT_EQ(json_campo_numero(o, "e"), std::nullopt);
}

// Numbers match within a small tolerance: a gap of 1e-13 passes and one of 1e-11 does not. Null
// equals a blank string but not 0, and the tolerance for 1 and 1.0 does not reach inside arrays.
TEST(Valori, LooseEqualityOfChangedFields) {
  struct Caso {
    const char* a;
    const char* b;
    bool uguali;
  } casi[] = {
      {"null", R"("")", true},
      {"null", R"("   ")", true},
      {"1", "1.0", true},
      {"true", "1", true},
      {"true", R"("1")", true},
      {R"("0,5")", "0.5", true},
      {"1.0", "1.0000000000001", true},
      {"1.0", "1.00000000001", false},
      {R"("a")", R"("a ")", false},
      {R"("abc")", "1", false},
      {"[1]", "[1.0]", false},
      {R"({"x":1})", R"({"x":1})", true},
      {"0", "null", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(valori_equivalenti(J(c.a), J(c.b)), c.uguali) << c.a << " vs " << c.b;
    // The comparison must not depend on which value comes first.
    EXPECT_EQ(valori_equivalenti(J(c.b), J(c.a)), c.uguali) << c.b << " vs " << c.a;
  }
  Json nullo = nullptr;
  // With pointers, a missing value equals a JSON null.
  EXPECT_TRUE(valori_equivalenti(nullptr, &nullo));
}
