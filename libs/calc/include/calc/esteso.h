#pragma once
// Extended subsystem model: PFDavg and PFH averaged numerically over the
// mission time, with proof-test coverage, detected failures repaired within the
// MTTR, a separate β_D for detected failures, and unequal channels.
#include "calc/record.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vlm {

// One dangerous-failure channel: rates per hour, proof-test coverage 0..1.
struct CanaleEsteso {
  double lambdaDu = 0;
  double lambdaDd = 0;
  double ptc = 1;
};

// Parameters of one average.
struct ParametriEsteso {
  std::vector<CanaleEsteso> canali;
  double beta = 0;
  double betaD = 0;
  double intervalloTest = 0;  // T, hours
  double tempoMissione = 0;   // MT, hours
  double mttr = 0;            // hours
  std::uint32_t m = 1;
  std::uint32_t n = 1;
};

// Bounds of the work of one subsystem. The averages cost about
// segments × nodes × channels² × failures-to-defeat steps (segments = mission
// time / proof-test interval), so an absurd channel count or mission time would
// hang the calculation or exhaust memory; such a subsystem is refused instead.
inline constexpr std::int64_t ESTESO_CANALI_MASSIMI = 100000;
inline constexpr double ESTESO_PASSI_MASSIMI = 1e9;

// Estimated elementary steps of both averages for `canali` channels voted M out
// of N, proof-test interval T and mission time MT (hours).
double esteso_passi_stimati(double canali, std::uint32_t m, std::uint32_t n, double intervallo_test,
                            double tempo_missione);

// (independent term, common-cause term) of PFDavg. Both are NaN (never a
// number that could pass for a result) when the parameters exceed the bounds.
std::pair<double, double> esteso_pfd_medio(const ParametriEsteso& p);
// (independent term, common-cause term) of PFH; NaN beyond the bounds likewise.
std::pair<double, double> esteso_pfh_medio(const ParametriEsteso& p);

// Gauss–Legendre nodes and weights of order n on (−1, 1).
std::vector<std::pair<double, double>> gauss_legendre_nodi(int n);

// Replaces the probability terms of a simplified subsystem result with the
// extended model's averages, drops the formula texts and fills `esteso`.
// Refuses a subsystem beyond the bounds above with `EstesoTroppoOneroso`
// before any work (the result then has only `modello` set to "extended").
[[nodiscard]] std::optional<ErroreCalcolo> sottosistema_modello_esteso(RisultatoSottosistema& r,
                                                                       const IngressoSottosistema& sottosistema,
                                                                       const IngressoSif& sif);

}  // namespace vlm
