#pragma once
// Extended subsystem model: PFDavg and PFH averaged numerically over the
// mission time, with proof-test coverage, detected failures repaired within the
// MTTR, a separate β_D for detected failures, and unequal channels.
#include "calc/record.h"

#include <cstdint>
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

// (independent term, common-cause term) of PFDavg.
std::pair<double, double> esteso_pfd_medio(const ParametriEsteso& p);
// (independent term, common-cause term) of PFH.
std::pair<double, double> esteso_pfh_medio(const ParametriEsteso& p);

// Gauss–Legendre nodes and weights of order n on (−1, 1).
std::vector<std::pair<double, double>> gauss_legendre_nodi(int n);

// Replaces the probability terms of a simplified subsystem result with the
// extended model's averages, drops the formula texts and fills `esteso`.
void sottosistema_modello_esteso(RisultatoSottosistema& r, const IngressoSottosistema& sottosistema,
                                 const IngressoSif& sif);

}  // namespace vlm
