/*
 * Checks the text layer from font bytes up to wrapped lines. The embedded faces are compared with
 * installed font files, then glyph advances are turned into widths and line heights in
 * millimetres. Markup strings are split into styled fragments, and pieces are wrapped to a column
 * width. Expected wrapping widths come from the same measuring function the wrapping is judged by,
 * so a wrong measure shows up first in the width test, which works from raw advances.
 */
#include "pdf/caratteri.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlm {
namespace {

// Base style, 9 pt regular. Tests copy it and change one field, so a difference in the result
// comes from that field.
const StileTesto NOVE{9, {30, 41, 59}, false, false};

// Joins the pieces of a line and drops their styles, so comparisons made through it say nothing
// about where one piece ends.
std::string testo_riga(const RigaTesto& r) {
  std::string t;
  for (const auto& p : r) t += p.testo;
  return t;
}

TEST(Caratteri, TheFourFacesAreLiberationSansCompiledIn) {
  const char* file[4] = {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf", "LiberationSans-Italic.ttf",
                         "LiberationSans-BoldItalic.ttf"};
  for (int i = 0; i < 4; ++i) {
    // A font file that cannot be opened leaves the stream empty, so the comparison fails instead
    // of being skipped. The index order is regular, bold, italic, bold italic.
    std::ifstream in(std::string("/usr/share/fonts/truetype/liberation2/") + file[i], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(faccia_dati(i), ss.str()) << file[i];
  }
  std::string errore;
  // Must stop here on null, since the next statement dereferences the result.
  ASSERT_NE(metriche_facce(&errore), nullptr) << errore;
  const MetricheFacce& m = *metriche_facce();
  // A character the faces lack is glyph 0; the same text measures differently by face.
  EXPECT_EQ(m.facce[0].glifo(U'\U0001F600'), 0);
  EXPECT_NE(m.facce[0].glifo(U'A'), 0);
  // U+E000 and U+1F600 are both absent, so both measure as glyph 0, which has a width of its own.
  EXPECT_EQ(testo_larghezza("\xEE\x80\x80", NOVE), testo_larghezza("\xF0\x9F\x98\x80", NOVE));
  EXPECT_GT(testo_larghezza("\xEE\x80\x80", NOVE), 0.0);
  StileTesto grassetto = NOVE;
  grassetto.grassetto = true;
  EXPECT_GT(testo_larghezza("mmmm", grassetto), testo_larghezza("mmmm", NOVE));
}

TEST(Caratteri, WidthIsTheSumOfTheAdvancesWithoutKerning) {
  const MetricheFaccia& f = metriche_facce()->facce[0];
  // Font units become points through 9 / 2048, then millimetres: the 1366 units of "A" give about
  // 2.1177 mm. "AV" is a pair that kerning would normally tighten, so an applied kern would break
  // the equality.
  const double atteso = (f.avanzamento(f.glifo(U'A')) + f.avanzamento(f.glifo(U'V'))) * 9.0 / 2048.0 * 0.352778;
  EXPECT_DOUBLE_EQ(testo_larghezza("AV", NOVE), atteso);
  EXPECT_EQ(testo_larghezza("", NOVE), 0.0);
  // Liberation Sans: "A" advances 1366 units.
  EXPECT_EQ(f.avanzamento(f.glifo(U'A')), 1366);
}

TEST(Caratteri, LineHeights) {
  struct Caso {
    double dimensione, mm;
  };
  for (const Caso c : {Caso{7, 3.0127}, Caso{9, 3.8736}, Caso{10, 4.3039}}) {
    StileTesto s = NOVE;
    s.dimensione = c.dimensione;
    // size x 1.22 x 0.352778 to four decimals (9 pt: 3.87350, given as 3.8736)
    EXPECT_NEAR(altezza_riga({}, s), c.mm, 1e-4) << c.dimensione;
    EXPECT_DOUBLE_EQ(altezza_riga({}, s), c.dimensione * 1.22 * 0.352778);
  }
  // A line's height is that of its tallest piece; an empty line takes the caller's style.
  StileTesto grande = NOVE;
  grande.dimensione = 13;
  // The 13 pt piece decides: 13 x 1.22 x 0.352778 is about 5.595 mm.
  const RigaTesto riga{{"a", NOVE}, {"b", grande}};
  EXPECT_DOUBLE_EQ(altezza_riga(riga, NOVE), 13 * 1.22 * 0.352778);
}

TEST(Caratteri, MarkupGivesRuns) {
  const std::vector<FrammentoTesto> atteso{
      {"Rev. ", false, false}, {"2", true, false}, {" ", false, false}, {"note", false, true}};
  EXPECT_EQ(marcatura_frammenti("Rev. **2** _note_"), atteso);
  // Markers work inside a word too; no space is needed around them.
  EXPECT_EQ(marcatura_frammenti("a*b*c"),
            (std::vector<FrammentoTesto>{{"a", false, false}, {"b", false, true}, {"c", false, false}}));
  // An unclosed marker leaves the rest in its style; markers alone give nothing.
  EXPECT_EQ(marcatura_frammenti("**bold"), (std::vector<FrammentoTesto>{{"bold", true, false}}));
  EXPECT_TRUE(marcatura_frammenti("****").empty());
  EXPECT_EQ(marcatura_frammenti("***x"), (std::vector<FrammentoTesto>{{"x", true, true}}));
}

TEST(Caratteri, WrappingKeepsOrDropsTheSpacesBetweenWords) {
  const double ab = testo_larghezza("A  B", NOVE);
  // The 0.01 mm of slack keeps rounding from deciding whether the text fits.
  auto una = righe_spezza({{"A  B", NOVE}}, ab + 0.01);
  ASSERT_EQ(una.size(), 1u);
  EXPECT_EQ(testo_riga(una[0]), "A  B");
  auto due = righe_spezza({{"A  B", NOVE}}, testo_larghezza("A  ", NOVE) + 0.01);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(testo_riga(due[0]), "A");
  EXPECT_EQ(testo_riga(due[1]), "B");
}

TEST(Caratteri, AWordWiderThanTheColumnIsBrokenBetweenCharacters) {
  std::string parola;
  while (testo_larghezza(parola, NOVE) < 60.0) parola += "W";
  // The word is at least 60 mm wide, so it cannot fit in 50 mm. The two width checks below show
  // that the first line is filled until one more "W" would overflow.
  const auto righe = righe_spezza({{parola, NOVE}}, 50.0);
  ASSERT_EQ(righe.size(), 2u);
  EXPECT_LE(testo_larghezza(testo_riga(righe[0]), NOVE), 50.0);
  EXPECT_GT(testo_larghezza(testo_riga(righe[0]) + "W", NOVE), 50.0);
  EXPECT_EQ(testo_riga(righe[0]) + testo_riga(righe[1]), parola);  // no hyphen
}

TEST(Caratteri, WhiteSpaceLineFeedsAndEmptyInput) {
  const auto tab = righe_spezza({{"a\tb", NOVE}}, 100);
  ASSERT_EQ(tab.size(), 1u);
  EXPECT_EQ(testo_riga(tab[0]), "a b");
  const auto tre = righe_spezza({{"a\n\nb", NOVE}}, 100);
  ASSERT_EQ(tre.size(), 3u);
  EXPECT_EQ(testo_riga(tre[0]), "a");
  EXPECT_TRUE(tre[1].empty());
  EXPECT_EQ(testo_riga(tre[2]), "b");
  const auto fine = righe_spezza({{"a\n", NOVE}}, 100);
  // A final line feed opens one more, empty line.
  ASSERT_EQ(fine.size(), 2u);
  EXPECT_TRUE(fine[1].empty());
  const auto vuota = righe_spezza({}, 100);
  ASSERT_EQ(vuota.size(), 1u);
  EXPECT_TRUE(vuota[0].empty());
  EXPECT_NEAR(altezza_riga(vuota[0], NOVE), 3.8736, 1e-4);
  // Lines never begin with spaces, and trailing spaces are cut.
  const auto spazi = righe_spezza({{"   x  ", NOVE}}, 100);
  ASSERT_EQ(spazi.size(), 1u);
  EXPECT_EQ(testo_riga(spazi[0]), "x");
}

TEST(Caratteri, AdjacentPiecesOfOneStyleBecomeOnePiece) {
  StileTesto grassetto = NOVE;
  grassetto.grassetto = true;
  // The first two pieces share a style and merge, keeping the space between them; the bold one
  // stays separate.
  const auto righe = righe_spezza({{"one ", NOVE}, {"two ", NOVE}, {"three", grassetto}}, 200);
  ASSERT_EQ(righe.size(), 1u);
  ASSERT_EQ(righe[0].size(), 2u);
  EXPECT_EQ(righe[0][0].testo, "one two ");
  EXPECT_EQ(righe[0][1].testo, "three");
  EXPECT_TRUE(righe[0][1].stile.grassetto);
}

}  // namespace
}  // namespace vlm
