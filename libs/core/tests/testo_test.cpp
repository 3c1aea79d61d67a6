#include "core/testo.h"

#include "core/regex.h"

#include <gtest/gtest.h>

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
