/*
 * Holds the default 5 by 5 risk matrix and looks up its cells by severity and likelihood. Each
 * cell is built by cella, which derives the colour from the level and the target SIL, so the table
 * itself never states a colour.
 */
#include "calc/rischio.h"

namespace vlm {

namespace {

constexpr std::string_view kVerde = "#28a745";    // low, target SIL 0
constexpr std::string_view kViola = "#6f42c1";    // low, target SIL 1
constexpr std::string_view kGiallo = "#ffc107";   // medium
constexpr std::string_view kArancio = "#fd7e14";  // high
constexpr std::string_view kRosso = "#dc3545";    // very_high

constexpr CellaMatrice cella(std::uint8_t s, std::uint8_t l, LivelloRischio livello, std::uint8_t sil) {
  std::string_view colore = kVerde;
  switch (livello) {
    // Only low splits by SIL: with SIL 0 it is green, with SIL 1 purple.
    case LivelloRischio::low: colore = sil == 0 ? kVerde : kViola; break;
    case LivelloRischio::medium: colore = kGiallo; break;
    case LivelloRischio::high: colore = kArancio; break;
    case LivelloRischio::very_high: colore = kRosso; break;
  }
  return CellaMatrice{s, l, sil, livello, colore};
}

using L = LivelloRischio;

}  // namespace

// Stored row by row, severity outside and likelihood inside. matrice_rischio_cella computes its
// index from this order, so moving a cell breaks the lookup even though the cell carries its own
// coordinates.
const std::array<CellaMatrice, 25> MATRICE_RISCHIO_PREDEFINITA = {{
    cella(1, 1, L::low, 0),       cella(1, 2, L::low, 0),       cella(1, 3, L::low, 1),
    cella(1, 4, L::medium, 1),    cella(1, 5, L::medium, 2),  //
    cella(2, 1, L::low, 0),       cella(2, 2, L::low, 1),       cella(2, 3, L::medium, 1),
    cella(2, 4, L::medium, 2),    cella(2, 5, L::high, 2),  //
    cella(3, 1, L::low, 1),       cella(3, 2, L::medium, 1),    cella(3, 3, L::medium, 2),
    cella(3, 4, L::high, 2),      cella(3, 5, L::high, 3),  //
    cella(4, 1, L::medium, 1),    cella(4, 2, L::medium, 2),    cella(4, 3, L::high, 2),
    cella(4, 4, L::high, 3),      cella(4, 5, L::very_high, 3),  //
    cella(5, 1, L::medium, 2),    cella(5, 2, L::high, 2),      cella(5, 3, L::high, 3),
    cella(5, 4, L::very_high, 3), cella(5, 5, L::very_high, 4),
}};

std::string_view livello_rischio_testo(LivelloRischio livello) {
  switch (livello) {
    case LivelloRischio::low: return "low";
    case LivelloRischio::medium: return "medium";
    case LivelloRischio::high: return "high";
    case LivelloRischio::very_high: return "very_high";
  }
  return "low";
}

std::optional<CellaMatrice> matrice_rischio_cella(std::int64_t severity, std::int64_t likelihood) {
  // Checked on the 64-bit values before the cast, so zero, negative and huge inputs give no cell.
  if (severity < 1 || severity > 5 || likelihood < 1 || likelihood > 5) return std::nullopt;
  // Severity 4 and likelihood 2 give 3 * 5 + 1 = 16, the cell built as cella(4, 2): medium, SIL 2.
  return MATRICE_RISCHIO_PREDEFINITA[static_cast<std::size_t>((severity - 1) * 5 + (likelihood - 1))];
}

}  // namespace vlm
