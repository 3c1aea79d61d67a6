/*
 * Checks the JSON reader and writers against tables of inputs and exact texts, several of them in
 * both directions: a value is written, compared, then read back. Reading goes two ways, through
 * json_leggi, which gives a whole value, and json_leggi_eventi, which calls a handler that may
 * refuse what it is given. Either way a failure is a json.error whose detail ends in a line and
 * column, so the positions are pinned along with the wording. The last test covers the repair of
 * broken UTF-8.
 */
#include "core/json.h"
#include "core/decimale.h"

#include "core/risultato.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

using namespace vlm;

// The table brackets both switches of form: 1e-5 is still decimal and 1e-6 is not, 1e15 is still
// decimal and 1e16 is not. The added ".0" is what keeps a whole real such as 2.0 from being read
// back as an integer.
TEST(Json, NumbersKeepTheirKindAndFloatsAlwaysCarryAFractionOrExponent) {
  struct Caso {
    double valore;
    const char* testo;
  } casi[] = {
      {2.0, "2.0"},          {0.5, "0.5"},
      {4.32e-4, "0.000432"}, {1e-7, "1e-7"},
      {1e-5, "0.00001"},     {1e-6, "1e-6"},
      {1.5e-5, "0.000015"},  {1e16, "1e16"},
      {1.5e16, "1.5e16"},    {1e15, "1000000000000000.0"},
      {-0.0, "-0.0"},        {0.1 + 0.2, "0.30000000000000004"},
      {123.456, "123.456"},  {-2.5e-9, "-2.5e-9"},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(json_numero_testo(c.valore), c.testo) << c.testo;
    // Every text reads back to the same double.
    auto letto = json_leggi(c.testo);
    ASSERT_TRUE(letto.ok());
    // Doubles compare -0.0 and 0.0 as equal, so a lost sign would pass here; the text comparison
    // above is what pins it.
    EXPECT_EQ(letto->get<double>(), c.valore);
  }
  EXPECT_EQ(json_numero_testo(NAN), "null");
  EXPECT_EQ(json_scrivi(Json(std::numeric_limits<double>::infinity())), "null");
}

// The second argument is the lowest power of ten still written in decimal form: 1e-5 is "0.00001"
// with -5 and "1e-5" with -4. The third adds a plus to positive exponents only, so 1e-6 reads the
// same with it.
TEST(Json, OneWriterOfRealsWithTheLowerBoundOfDecimalFormAndTheExponentSignChosen) {
  struct Caso {
    double valore;
    int esponente_minimo;
    bool piu;
    const char* testo;
  } casi[] = {
      {1e-5, -5, false, "0.00001"},  {1e-5, -4, false, "1e-5"},
      {1e-4, -4, false, "0.0001"},   {1.5e16, -5, false, "1.5e16"},
      {1.5e16, -5, true, "1.5e+16"}, {2.5e100, -5, true, "2.5e+100"},
      {1e-6, -5, true, "1e-6"},      {1e15, -5, true, "1000000000000000.0"},
      {-0.0, -5, true, "-0.0"},      {-3.25, -4, true, "-3.25"},
  };
  for (const auto& c : casi) EXPECT_EQ(reale_breve_testo(c.valore, c.esponente_minimo, c.piu), c.testo) << c.testo;
  // The JSON and CSV layouts are this writer's.
  for (double v : {0.1 + 0.2, 1e-5, 4.2e-5, 1.5e16, 7.0}) {
    // The two layouts differ only in the lower bound, -5 for JSON and -4 for CSV. Among these
    // values 1e-5 and 4.2e-5 fall between the two and would show a swapped bound.
    EXPECT_EQ(json_numero_testo(v), reale_breve_testo(v, -5));
    EXPECT_EQ(reale_csv_testo(v), reale_breve_testo(v, -4));
  }
}

TEST(Json, MemberReadersNeverThrowAndAnswerEmptyForAnyOtherKind) {
  const Json riga = json_leggi(R"({"t":"  Pompa\u00a0","n":42,"neg":-7,"grande":18446744073709551615,)"
                               R"("r":4.0,"b":true,"z":null,"cifre":"12","o":{"t":"x"}})")
                        .valore();
  struct Caso {
    const char* nome;
    const char* testo;
    const char* rifilato;
    std::optional<std::int64_t> intero;
  } casi[] = {
      {"t", "  Pompa\u00a0", "Pompa", std::nullopt},
      {"n", "", "", 42},
      {"neg", "", "", -7},
      {"grande", "", "", std::nullopt},  // beyond a signed 64-bit integer
      {"r", "", "", std::nullopt},       // a real, even a whole one
      {"b", "", "", std::nullopt},
      {"z", "", "", std::nullopt},
      {"cifre", "12", "12", std::nullopt},  // a text of digits stays a text
      {"o", "", "", std::nullopt},
      {"manca", "", "", std::nullopt},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(json_testo(riga, c.nome), c.testo) << c.nome;
    EXPECT_EQ(json_testo_rifilato(riga, c.nome), c.rifilato) << c.nome;
    EXPECT_EQ(json_intero(riga, c.nome), c.intero) << c.nome;
  }
  // A value that is no object has no members.
  for (const Json& v : {Json(nullptr), Json("t"), Json::array({1, 2}), Json(3)}) {
    EXPECT_EQ(json_testo(v, "t"), "");
    EXPECT_EQ(json_testo_rifilato(v, "t"), "");
    EXPECT_EQ(json_intero(v, "t"), std::nullopt);
  }
}

// Unlike the JSON layout, this one never switches to an exponent, drops the ".0" of whole values
// and loses the sign of zero: 1e-7 is spelled out as 0.0000001 and -0.0 becomes "0".
TEST(Json, PlainDecimalTextHasNoExponentAndNoNeedlessFraction) {
  struct Caso {
    double valore;
    const char* testo;
  } casi[] = {{50, "50"},
              {1.2, "1.2"},
              {0, "0"},
              {-0.0, "0"},
              {-3.5, "-3.5"},
              {1e-7, "0.0000001"},
              {1.5e16, "15000000000000000"},
              {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : casi) {
    EXPECT_EQ(reale_decimale_testo(c.valore), c.testo) << c.testo;
    EXPECT_EQ(std::strtod(c.testo, nullptr), c.valore == 0 ? 0.0 : c.valore);
  }
  // What is not finite has no decimal text and gives an empty one, where the JSON writer gives
  // null.
  EXPECT_EQ(reale_decimale_testo(NAN), "");
  EXPECT_EQ(reale_decimale_testo(-std::numeric_limits<double>::infinity()), "");
}

TEST(Json, ReaderSortsMembersAndKeepsIntegerKinds) {
  // 18446744073709551615 is the largest unsigned 64-bit integer and stays one; the next number up
  // no longer fits and becomes a real, hence 1.8446744073709552e19. Members come out in byte
  // order, so the capital "C" precedes "a".
  auto j = json_leggi(R"({"b": 1, "a": [1.0, -3, 18446744073709551615, 18446744073709551616], "C": null})");
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(json_scrivi(*j), R"({"C":null,"a":[1.0,-3,18446744073709551615,1.8446744073709552e19],"b":1})");
  EXPECT_TRUE((*j)["a"][0].is_number_float());
  EXPECT_TRUE((*j)["a"][1].is_number_integer());
  EXPECT_TRUE((*j)["a"][3].is_number_float());
}

TEST(Json, ExactEqualityTellsIntegersFromFloats) {
  EXPECT_FALSE(json_uguali(Json(1), Json(1.0)));
  EXPECT_TRUE(json_uguali(Json(std::uint64_t{1}), Json(std::int64_t{1})));
  // Both values have the same 64 bits set, so a comparison that cast one side to the other's type
  // would wrongly call them equal.
  EXPECT_FALSE(json_uguali(Json(std::uint64_t{18446744073709551615ull}), Json(std::int64_t{-1})));
  auto a = json_leggi(R"({"x":[1,"a",{"y":2.5}]})");
  auto b = json_leggi(R"({ "x" : [ 1 , "a" , { "y" : 2.5 } ] })");
  EXPECT_TRUE(json_uguali(*a, *b));
  auto c = json_leggi(R"({"x":[1,"a",{"y":2.50001}]})");
  EXPECT_FALSE(json_uguali(*a, *c));
}

TEST(Json, FaultsReportLineAndColumn) {
  struct Caso {
    const char* testo;
    const char* detail;
  } casi[] = {
      {"{\"a\": 1", "EOF while parsing an object at line 1 column 8"},
      {"{\n  \"a\": tru\n}", "expected value at line 2 column 8"},
      {"[1, 2] x", "trailing characters at line 1 column 8"},
      {"", "EOF while parsing a value at line 1 column 1"},
      {"1e400", "number out of range at line 1 column 1"},
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
  };
  for (const auto& c : casi) {
    auto r = json_leggi(c.testo);
    ASSERT_FALSE(r.ok()) << c.testo;
    EXPECT_EQ(r.errore().key(), "json.error");
    EXPECT_EQ(r.errore().params().at("detail"), c.detail) << c.testo;
  }
}

// Records the callbacks as one line of text; refuses the value whose text is `rifiuta`.
class Registro : public GestoreJson {
 public:
  std::string visto;
  std::string rifiuta;
  bool nullo() override { return segna("null"); }
  bool booleano(bool v) override { return segna(v ? "true" : "false"); }
  // The letter in front keeps the kinds apart in the record: the number 1 leaves "i1", the text
  // "1" would leave "s1" and a key of that name "k1".
  bool intero(std::int64_t v) override { return segna("i" + std::to_string(v)); }
  bool senza_segno(std::uint64_t v) override { return segna("u" + std::to_string(v)); }
  bool reale(double v) override { return segna("r" + json_numero_testo(v)); }
  bool testo(std::string& v) override { return segna("s" + v); }
  bool oggetto_inizio() override { return segna("{"); }
  bool chiave(std::string& k) override { return segna("k" + k); }
  bool oggetto_fine() override { return segna("}"); }
  bool vettore_inizio() override { return segna("["); }
  bool vettore_fine() override { return segna("]"); }
  bool fine() override { return segna("end"); }

 private:
  // The event is recorded before it is compared, so a refused one still shows in `visto`.
  // Returning false stops the reading, and the text left in `errore` becomes the start of the
  // reported detail. No event has an empty text, so an empty `rifiuta` refuses nothing.
  bool segna(const std::string& e) {
    visto += e + " ";
    if (e != rifiuta) return true;
    errore = "refused " + e;
    return false;
  }
};

TEST(Json, EventsInTextOrderAndRefusalsAtTheirValue) {
  Registro r;
  const std::string testo = "{\"a\": [1, -2, 18446744073709551615, 2.5, \"x\\n\", true, null, {}], \"b\": []}";
  ASSERT_TRUE(json_leggi_eventi(testo, r).ok());
  EXPECT_EQ(r.visto, "{ ka [ i1 i-2 u18446744073709551615 r2.5 sx\n true null { } ] kb [ ] } end ");
  // A refusal is reported where the reader stands once the value is complete. Brackets give their
  // own column, a text or key its closing quote, and true its last letter. A number ends only at
  // the character after it, so the 2 in column 11 is refused at column 12.
  struct Caso {
    const char* testo;
    const char* rifiuta;
    const char* detail;
  } casi[] = {
      {"[1, {\"k\": 2}]", "{", "refused { at line 1 column 5"},
      {"[1, {\"k\": 2}]", "kk", "refused kk at line 1 column 8"},
      {"[1, {\"k\": 2}]", "i2", "refused i2 at line 1 column 12"},
      {"[1, {\"k\": 2}]", "}", "refused } at line 1 column 12"},
      {"[\"ab\"]", "sab", "refused sab at line 1 column 5"},
      {"[true]", "true", "refused true at line 1 column 5"},
      {"[1]\n", "end", "refused end at line 1 column 4"},
      {"[1] x", "", "trailing characters at line 1 column 5"},
      {"[[[]]]", "", "recursion limit exceeded at line 1 column 3"},
  };
  for (const auto& c : casi) {
    Registro g;
    g.rifiuta = c.rifiuta;
    // The final argument limits nesting to 2, which the cases with an object inside an array just
    // fit; only the third bracket of "[[[]]]" goes over, at column 3.
    Esito e = json_leggi_eventi(c.testo, g, 2);
    ASSERT_FALSE(e.ok()) << c.testo;
    EXPECT_EQ(e.errore().key(), "json.error");
    EXPECT_EQ(e.errore().params().at("detail").get<std::string>(), c.detail) << c.testo << " " << c.rifiuta;
  }
}

TEST(Json, DuplicateMembersAreRefusedOnlyWhenAsked) {
  auto permissivo = json_leggi(R"({"a":1,"a":2})");
  ASSERT_TRUE(permissivo.ok());
  EXPECT_EQ(json_scrivi(*permissivo), R"({"a":2})");
  // The "a" inside "b" is no repeat, because names are counted for each object apart. The fault is
  // at the opening quote of the second outer "a", column 20.
  auto severo = json_leggi(R"({"a":1,"b":{"a":1},"a":2})", {.rifiuta_duplicati = true});
  ASSERT_FALSE(severo.ok());
  EXPECT_EQ(severo.errore().params().at("detail"), "duplicate field `a` at line 1 column 20");
  // Names that must be unique in the outermost object only.
  const std::vector<std::string_view> unici = {"a"};
  // The options hold the address of `unici`, so the list must outlive the readings that use them.
  // Names outside the list may still repeat, as may "a" in a nested object; there the last value
  // wins.
  OpzioniLetturaJson radice{.unici_alla_radice = &unici};
  EXPECT_FALSE(json_leggi(R"({"a":1,"a":2})", radice).ok());
  EXPECT_EQ(json_scrivi(json_leggi(R"({"a":1,"b":2,"b":3,"c":{"a":1,"a":4}})", radice).valore()),
            R"({"a":1,"b":3,"c":{"a":4}})");
  // A repeat after names in order, and after names out of order.
  EXPECT_EQ(json_scrivi(json_leggi(R"({"a":1,"b":2,"c":3,"b":4})").valore()), R"({"a":1,"b":4,"c":3})");
  // Two names repeat here after arriving unsorted: "c" goes from 1 to 4 and "a" from 2 to 5, each
  // keeping one place in the sorted result.
  EXPECT_EQ(json_scrivi(json_leggi(R"({"c":1,"a":2,"b":3,"c":4,"a":5})").valore()), R"({"a":5,"b":3,"c":4})");
  auto ripetuto = json_leggi(R"({"a":1,"b":2,"c":3,"b":4})", {.rifiuta_duplicati = true});
  ASSERT_FALSE(ripetuto.ok());
  EXPECT_EQ(ripetuto.errore().params().at("detail"), "duplicate field `b` at line 1 column 20");
}

TEST(Json, NestingIsBounded) {
  std::string profondo(200, '[');
  profondo += std::string(200, ']');
  auto r = json_leggi(profondo);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.errore().params().at("detail").get<std::string>().find("recursion limit exceeded"), std::string::npos);
  // One hundred levels must be accepted and two hundred refused; the test leaves the exact limit
  // between them open.
  EXPECT_TRUE(json_leggi(std::string(100, '[') + std::string(100, ']')).ok());
}

TEST(Json, StringsAreEscapedAndInvalidUtf8Repaired) {
  Json s = std::string("a\"b\\c\n\x01\xC3\xA8\xFF z");
  // The writer repairs rather than fails: the stray byte FF becomes U+FFFD, while the valid
  // two-byte letter passes through unescaped. The reader is stricter and refuses the same byte, as
  // the last check shows.
  EXPECT_EQ(json_scrivi(s), "\"a\\\"b\\\\c\\n\\u0001\xC3\xA8\xEF\xBF\xBD z\"");
  auto r = json_leggi(R"("\u00e8\ud83d\ude00")");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->get<std::string>(), "\xC3\xA8\xF0\x9F\x98\x80");
  EXPECT_FALSE(json_leggi("\"\xFF\"").ok());
}

TEST(Json, EscapesAtTheEdgesOfPlainRunsAreWrittenAndReadExactly) {
  // The length given with "a\0b" is needed, since a plain literal would stop at the zero byte. The
  // delete character 7F and the slash are written as they are.
  struct Caso {
    std::string dato, scritto;
  } casi[] = {
      {"", "\"\""},
      {"\"", "\"\\\"\""},
      {"\\\\", "\"\\\\\\\\\""},
      {"\"abc", "\"\\\"abc\""},
      {"abc\"", "\"abc\\\"\""},
      {"ab\tcd\nef", "\"ab\\tcd\\nef\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x1f\x7f/", "\"\\u001f\x7f/\""},
      {"\b\f\r", "\"\\b\\f\\r\""},
      {"x\xC3\xA8y\"\xE2\x82\xAC", "\"x\xC3\xA8y\\\"\xE2\x82\xAC\""},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(json_scrivi(Json(c.dato)), c.scritto) << c.scritto;
    auto letto = json_leggi(c.scritto);
    ASSERT_TRUE(letto.ok()) << c.scritto;
    EXPECT_EQ(letto->get<std::string>(), c.dato) << c.scritto;
  }
  // Every ASCII byte inside, before and after a plain run comes back as it was.
  for (int b = 0; b < 0x80; ++b) {
    const std::string dato =
        std::string(1, static_cast<char>(b)) + "run" + static_cast<char>(b) + "end" + static_cast<char>(b);
    auto letto = json_leggi(json_scrivi(Json(dato)));
    ASSERT_TRUE(letto.ok()) << b;
    EXPECT_EQ(letto->get<std::string>(), dato) << b;
  }
  // A raw control byte or a broken sequence after a plain run is refused where it stands.
  EXPECT_FALSE(json_leggi("\"plain\ttab\"").ok());
  // C3 opens a two-byte sequence, and the closing quote cannot be its second byte.
  EXPECT_FALSE(json_leggi("\"plain\xC3\"").ok());
  EXPECT_FALSE(json_leggi("\"plain run without its end").ok());
}

TEST(Utf8, RepairReplacesEachMaximalSubpartAndValidityAgrees) {
  const std::string R = "\xEF\xBF\xBD";
  // In the first case the literal is split before "b" because b is a hexadecimal digit and would
  // be taken into the escape \xA8.
  struct Caso {
    std::string dato, atteso;
  } casi[] = {
      {"a\xC3\xA8"
       "b",
       "a\xC3\xA8"
       "b"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xC3", R},
      {"\xE2\x82", R},  // truncated: one subpart
      {"\xF0\x9F\x98", R},
      {"a\xC3(b", "a" + R + "(b"},          // the byte that does not fit starts again
      {"\xE0\x80\x80", R + R + R},          // overlong
      {"\xED\xA0\x80", R + R + R},          // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // above U+10FFFF
      {"\xFF\xC0", R + R},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(utf8_ripara(c.dato), c.atteso) << c.dato;
    // A text is valid exactly when repairing it changes nothing, so the two functions cannot drift
    // apart unnoticed.
    EXPECT_EQ(utf8_valido(c.dato), c.dato == c.atteso) << c.dato;
  }
}
