#pragma once
// Layer-of-protection analysis of one scenario: the mitigated frequency after
// the independent protection layers, the risk reduction they give, whether the
// scenario meets its tolerable frequency and, when it does not, the PFD and the
// SIL that a further layer (a SIF) must provide.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vlm {

struct EsitoLopa {
  double frequenzaMitigata = 0.0;                // per year
  std::optional<double> rrfOttenuta;             // absent when frequenzaMitigata is 0
  std::optional<bool> rischioAccettabile;        // absent when there is no target (0)
  std::optional<double> pfdAggiuntivaRichiesta;  // only when rischioAccettabile is false
  std::uint8_t silRichiesto = 0;                 // 0 when no further layer is needed
};

// f0 and ft per year; the layer PFDs are multiplied into f0 one by one in list
// order (the order matters at the band edges, where rounding decides). Total.
EsitoLopa lopa_calcola(double frequenza_iniziale, double frequenza_target, std::span<const double> pfd_ipl);

// SIL a further layer must have to provide the given PFD: 0 at 0.1 and above,
// then one SIL per decade; a PFD below 1e-4 (even below 1e-5) gives 4. A PFD that
// misses a decade only by rounding lies on it (MARGINE_LIMITE of calc/valuta.h).
std::uint8_t lopa_sil_richiesto(double pfd_richiesta);

// One default tolerable frequency; the member names are those of the
// `lopa_target_frequency` columns it fills.
struct FrequenzaTollerabile {
  std::uint8_t severity = 0;      // 1..5
  double target_frequency = 0.0;  // per year
  std::string_view description;
};

// Default tolerable frequencies by severity 1 to 5 (1e-1 … 1e-5 per year), the rows
// a new project starts from.
inline constexpr std::array<FrequenzaTollerabile, 5> FREQUENZE_TOLLERABILI_PREDEFINITE = {{
    {1, 1e-1, "Negligible consequence \xE2\x80\x94 loose tolerable frequency"},
    {2, 1e-2, "Minor consequence"},
    {3, 1e-3, "Moderate consequence"},
    {4, 1e-4, "Major consequence"},
    {5, 1e-5, "Catastrophic consequence \xE2\x80\x94 strict tolerable frequency"},
}};

// The default tolerable frequency of a severity; nothing outside 1..5.
std::optional<double> frequenza_tollerabile_predefinita(std::int64_t severita);

}  // namespace vlm
