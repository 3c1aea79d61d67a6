/*
 * Checks the 5×5 risk matrix, which maps a severity and a likelihood, each 1 to 5, to a risk
 * level, a SIL target and a colour. A few cells are read as text through the lookup, and pairs off
 * the grid must yield no cell. The last test walks the stored table against literal grids, then
 * confirms that the lookup agrees with it.
 */
#include "calc/rischio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm {
namespace {

std::string testo_cella(std::int64_t s, std::int64_t l) {
  const auto c = matrice_rischio_cella(s, l);
  if (!c) return "cell not found";
  return std::string(livello_rischio_testo(c->risk_level)) + " / SIL " + std::to_string(c->sil_target);
}

TEST(MatriceRischio, ReferenceCells) {
  EXPECT_EQ(testo_cella(5, 5), "very_high / SIL 4");
  EXPECT_EQ(testo_cella(1, 1), "low / SIL 0");
  EXPECT_EQ(testo_cella(3, 3), "medium / SIL 2");
  EXPECT_EQ(testo_cella(2, 5), "high / SIL 2");
  EXPECT_EQ(testo_cella(4, 1), "medium / SIL 1");
}

TEST(MatriceRischio, PairsOutsideTheMatrixGiveNothing) {
  // 261 is 256 + 5, so narrowing the argument to 8 bits before the range check would wrongly find
  // cell 5,5.
  for (auto [s, l] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {0, 3}, {6, 1}, {3, 0}, {1, 6}, {-1, 1}, {261, 5}, {5, 261}, {256, 1}})
    EXPECT_FALSE(matrice_rischio_cella(s, l).has_value()) << s << "," << l;
}

TEST(MatriceRischio, WholeTableInOrderWithColoursFollowingTheLevel) {
  const char* livelli[5][5] = {{"low", "low", "low", "medium", "medium"},
                               {"low", "low", "medium", "medium", "high"},
                               {"low", "medium", "medium", "high", "high"},
                               {"medium", "medium", "high", "high", "very_high"},
                               {"medium", "high", "high", "very_high", "very_high"}};
  const int sil[5][5] = {{0, 0, 1, 1, 2}, {0, 1, 1, 2, 2}, {1, 1, 2, 2, 3}, {1, 2, 2, 3, 3}, {2, 2, 3, 3, 4}};
  for (int s = 1; s <= 5; ++s)
    for (int l = 1; l <= 5; ++l) {
      // Row-major with severity as the row: severity 4, likelihood 2 is index 3 * 5 + 1 = 16.
      const CellaMatrice& c = MATRICE_RISCHIO_PREDEFINITA[(s - 1) * 5 + (l - 1)];
      // Both expected grids are symmetric, so only these two checks reveal swapped axes.
      EXPECT_EQ(c.severity, s);
      EXPECT_EQ(c.likelihood, l);
      EXPECT_EQ(livello_rischio_testo(c.risk_level), livelli[s - 1][l - 1]);
      EXPECT_EQ(c.sil_target, sil[s - 1][l - 1]);
      std::string colore;
      const std::string liv = livelli[s - 1][l - 1];
      // Low is the one level with two colours: 1,1 has SIL 0, while 1,3 has SIL 1.
      if (liv == "low") colore = sil[s - 1][l - 1] == 0 ? "#28a745" : "#6f42c1";
      if (liv == "medium") colore = "#ffc107";
      if (liv == "high") colore = "#fd7e14";
      if (liv == "very_high") colore = "#dc3545";
      EXPECT_EQ(c.color_code, colore) << s << "," << l;
      const auto trovata = matrice_rischio_cella(s, l);
      ASSERT_TRUE(trovata.has_value());
      EXPECT_EQ(trovata->color_code, c.color_code);
      EXPECT_EQ(trovata->sil_target, c.sil_target);
    }
}

}  // namespace
}  // namespace vlm
