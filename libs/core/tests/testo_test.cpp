#include "core/testo.h"

#include "core/cripto.h"
#include "core/regex.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <string>

using namespace vlm;

TEST(Testo, TrimmingUsesUnicodeWhiteSpace) {
  EXPECT_EQ(testo_rifila(" \t\xC2\xA0"
                         "abc d\xE2\x80\x83\n"),
            "abc d");                           // NBSP, EM SPACE
  EXPECT_EQ(testo_rifila("\xE3\x80\x80"), "");  // ideographic space
  EXPECT_TRUE(testo_vuoto(" \xE2\x80\xA8 "));
  EXPECT_FALSE(testo_vuoto("\xE2\x80\x8B"));  // zero-width space is not white space
  EXPECT_EQ(testo_senza_spazi("1 oo\xC2\xA0"
                              "2"),
            "1oo2");
}

TEST(Testo, CaseMappingFollowsUnicode) {
  EXPECT_EQ(testo_maiuscolo("hz001-a \xC3\xA8\xC3\x9F"), "HZ001-A \xC3\x88SS");
  EXPECT_EQ(testo_minuscolo("SIF\xC3\x88"), "sif\xC3\xA8");
}

// The program opens ICU on first use and answers ASCII white space itself: both must give
// what ICU's own classes give, for every ASCII character and for texts whose mapping
// grows, shrinks, depends on context or meets ill-formed bytes.
TEST(Testo, WhiteSpaceAndCaseMappingAsIcuGivesThem) {
  for (char32_t c = 0; c < 0x80; ++c)
    EXPECT_EQ(spazio_unicode(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)))
        << static_cast<int>(c);
  for (char32_t c : {U'\u0085', U'\u00A0', U'\u2028', U'\u3000', U'\u200B', U'\u00E9'})
    EXPECT_EQ(spazio_unicode(c), static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)));
  auto riferimento = [](std::string_view s, int modo) {
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    if (modo == 0) u.toUpper(icu::Locale::getRoot());
    if (modo == 1) u.toLower(icu::Locale::getRoot());
    if (modo == 2) u.foldCase(U_FOLD_CASE_DEFAULT);
    std::string out;
    u.toUTF8String(out);
    return out;
  };
  std::string lunga;
  for (int i = 0; i < 200; ++i) lunga += "\xC3\x9F";  // ß: each becomes "SS" in capitals
  std::string ascii;                                  // every ASCII character, the null one included
  for (int i = 0; i < 0x80; ++i) ascii += static_cast<char>(i);
  const std::string casi[] = {"",
                              ascii,
                              "abc DEF 123",
                              "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",   // ΟΔΟΣ: the final sigma in small letters
                              "\xC4\xB0stanbul i\xCC\x87",          // İ and i with a combining dot
                              "\xC7\x85 \xEF\xAC\x80",              // ǅ and the ligature ff
                              "ok\xFF\xC3(\xE2\x82 end",            // ill-formed bytes
                              "\xF0\x90\x90\x80 \xF0\x9F\x98\x80",  // 𐐀 (has a small form) and an emoji
                              lunga};
  for (const std::string& s : casi) {
    EXPECT_EQ(testo_maiuscolo(s), riferimento(s, 0)) << s;
    EXPECT_EQ(testo_minuscolo(s), riferimento(s, 1)) << s;
    EXPECT_EQ(testo_piegato(s), riferimento(s, 2)) << s;
  }
  EXPECT_EQ(testo_maiuscolo(lunga).size(), 400u);
}

TEST(Testo, NumberReaders) {
  EXPECT_EQ(testo_in_reale("1.5"), 1.5);
  EXPECT_EQ(testo_in_reale("-2e-3"), -2e-3);
  EXPECT_EQ(testo_in_reale(".5"), 0.5);
  EXPECT_FALSE(testo_in_reale("1.5.0"));
  EXPECT_FALSE(testo_in_reale("abc"));
  EXPECT_FALSE(testo_in_reale("1e"));
  EXPECT_EQ(testo_in_intero("+12"), 12);
  EXPECT_EQ(testo_in_intero("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(testo_in_intero("9223372036854775808"));
  EXPECT_FALSE(testo_in_intero("3.0"));
  EXPECT_FALSE(testo_in_intero("-"));
}

TEST(Regex, UnicodeAwareMatchingAndCaptures) {
  static const Regex codice(R"(^HZ(\d{3})(?:-([A-Z0-9]{1,3}))?$)");
  auto g = codice.cattura("HZ001-A");
  ASSERT_TRUE(g);
  EXPECT_EQ((*g)[1], "001");
  EXPECT_EQ((*g)[2], "A");
  EXPECT_TRUE(codice.trova("HZ002"));
  EXPECT_FALSE(codice.trova("HZ01"));
  static const Regex spazi(R"(\s+)");
  EXPECT_TRUE(
      spazi.trova("a\xE2\x80\x83"
                  "b"));  // UCP: \s matches EM SPACE
  static const Regex segnaposto(R"(\{\{([a-z_]+)\}\})");
  auto tutte = segnaposto.tutte("{{a}} e {{b_c}}");
  ASSERT_EQ(tutte.size(), 2u);
  EXPECT_EQ(tutte[1][1], "b_c");
  EXPECT_FALSE(codice.trova("\xFF"));
}

// The hashes come from libcrypto opened on first use: the published test vectors.
TEST(Cripto, Sha256AndHmacSha256GiveThePublishedVectors) {
  EXPECT_EQ(sha256_esadecimale("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_esadecimale(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const Digest256 h = hmac_sha256("Jefe", "what do ya want for nothing?");  // RFC 4231, case 2
  EXPECT_EQ(esadecimale(h.data(), h.size()), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_TRUE(memoria_uguale_tempo_costante("abcd", "abcd", 4));
  EXPECT_FALSE(memoria_uguale_tempo_costante("abcd", "abce", 4));
}
