#include "calc/lopa.h"

#include "calc/valuta.h"

namespace vlm {

// The thresholds are decades, compared with the same margin as the target: a
// required PFD that misses a decade only by rounding lies on it.
std::uint8_t lopa_sil_richiesto(double p) {
  if (raggiunge_limite(p, 0.1)) return 0;
  if (raggiunge_limite(p, 0.01)) return 1;
  if (raggiunge_limite(p, 0.001)) return 2;
  if (raggiunge_limite(p, 1e-4)) return 3;
  return 4;
}

EsitoLopa lopa_calcola(double f0, double ft, std::span<const double> pfd_ipl) {
  EsitoLopa e;
  double f = f0;
  for (double p : pfd_ipl) f *= p;
  e.frequenzaMitigata = f;
  if (f != 0.0) e.rrfOttenuta = f0 / f;
  if (ft == 0.0) return e;
  // A mitigated frequency equal to the target up to the rounding of the PFD
  // product still meets it (0.1 × 0.1 × 0.01 gives 1.0000000000000002e-4).
  if (f <= MARGINE_LIMITE * ft) {
    e.rischioAccettabile = true;
    return e;
  }
  e.rischioAccettabile = false;
  const double p = ft / f;
  e.pfdAggiuntivaRichiesta = p;
  e.silRichiesto = lopa_sil_richiesto(p);
  return e;
}

std::optional<double> frequenza_tollerabile_predefinita(std::int64_t severita) {
  if (severita < 1 || severita > 5) return std::nullopt;
  return FREQUENZE_TOLLERABILI_PREDEFINITE[static_cast<std::size_t>(severita - 1)].target_frequency;
}

}  // namespace vlm
