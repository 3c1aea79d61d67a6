#pragma once
// Layer-of-protection analysis of one scenario: the mitigated frequency after
// the independent protection layers, the risk reduction they give, whether the
// scenario meets its tolerable frequency and, when it does not, the PFD and the
// SIL that a further layer (a SIF) must provide.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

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
// then one SIL per decade; a PFD below 1e-4 (even below 1e-5) gives 4.
std::uint8_t lopa_sil_richiesto(double pfd_richiesta);

// Default tolerable frequencies per year by severity 1 to 5 (1e-1 … 1e-5), the
// values a new project starts from.
inline constexpr std::array<double, 5> FREQUENZE_TOLLERABILI_PREDEFINITE = {1e-1, 1e-2, 1e-3, 1e-4, 1e-5};

// The default tolerable frequency of a severity; nothing outside 1..5.
std::optional<double> frequenza_tollerabile_predefinita(std::int64_t severita);

}  // namespace vlm
