#pragma once
// The default 5 × 5 risk matrix: for each pair of severity and likelihood a risk
// level, a target SIL and a display colour. New projects start from it, and a
// project without a row for a pair falls back to it.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vlm {

// In rising order; the texts are the values of the `risk_level` column.
enum class LivelloRischio : std::uint8_t { low = 0, medium = 1, high = 2, very_high = 3 };

// "low", "medium", "high" or "very_high".
std::string_view livello_rischio_testo(LivelloRischio livello);

// One cell; the member names are those of the `risk_matrix` columns it fills.
struct CellaMatrice {
  std::uint8_t severity = 0;    // 1..5
  std::uint8_t likelihood = 0;  // 1..5
  std::uint8_t sil_target = 0;  // 0..4
  LivelloRischio risk_level = LivelloRischio::low;
  std::string_view color_code;  // "#" and six hexadecimal digits
};

// The 25 cells, severity 1 to 5 and within each likelihood 1 to 5.
extern const std::array<CellaMatrice, 25> MATRICE_RISCHIO_PREDEFINITA;

// The cell of the default matrix for the pair; nothing when either value lies
// outside 1..5. Takes wide integers so that no caller's value can wrap into the
// range on the way in (261 gives nothing, not the cell of 5).
std::optional<CellaMatrice> matrice_rischio_cella(std::int64_t severity, std::int64_t likelihood);

}  // namespace vlm
