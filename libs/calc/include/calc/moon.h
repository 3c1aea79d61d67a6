#pragma once
// Simplified MooN model: PFDavg and PFH of the three subsystems of a SIF, the
// formula texts, the spurious trip rate and the SIF totals.
#include "calc/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vlm {

// Constants of the model.
inline constexpr double FIT_PER_ORA = 1e9;   // a FIT rate divided by this is per hour
inline constexpr double ORE_PER_MESE = 720;  // 30 days of 24 hours
inline constexpr std::int64_t MESI_TEST_PREDEFINITI = 12;
inline constexpr double ORE_PER_ANNO = 8760;
inline constexpr double MTTR_PREDEFINITO = 8;

// The two terms of a group formula and their sum.
struct TerminiGruppo {
  double indipendente = 0;
  double causa_comune = 0;
  double totale() const { return indipendente + causa_comune; }
};

// Binomial coefficient C(n, k): exact in 128-bit integers, continuing in
// floating point once a product would overflow.
double binomiale(std::uint64_t n, std::uint64_t k);
// n! as a floating-point product.
double fattoriale(std::uint64_t n);

// PFDavg of an MooN group with channel rate λ (per hour), proof-test interval T
// (hours) and common-cause factor β:
// C(N, r)·(max(0, (1−β)λ)·T)^r/(r+1) + βλT/2 with r = N − M + 1.
TerminiGruppo gruppo_pfd(std::uint32_t m, std::uint32_t n, double lambda, double t_prova, double beta);

// PFH of an MooN group with channel rate λ (per hour), β and exposure time t
// (hours): λ alone when N is 1, else C(N, r)·r!·max(0, (1−β)λ)^r·max(0, t)^(r−1)
// + max(0, β)·λ.
TerminiGruppo gruppo_pfh(std::uint32_t m, std::uint32_t n, double lambda, double beta, double t_esposizione);

// Spurious trip rate of an MooN group with channel safe rate λS (per hour), β
// and MTTR (hours): λS when N is 1, else
// βλS + N!/((M−1)!(N−M)!)·((1−β)λS)^M·max(0, MTTR)^(M−1).
double gruppo_spurio(std::uint32_t m, std::uint32_t n, double lambda_s, double beta, double mttr);

// MTTR used by the engine: the given value when it is 0 or a positive finite
// number, else 8 hours.
double mttr_effettivo(std::optional<double> mttr_ore);

// "manufacturer model" with Unicode white space trimmed from both ends.
std::string dispositivo_etichetta(const DispositivoCalcolo& d);

// Reads a voting text such as "2oo3" into (M, N); an unreadable text means any
// one of the `canali` channels is enough (1, canali).
std::pair<std::uint32_t, std::uint32_t> voting_interpreta(std::string_view testo, std::int64_t canali);

// One subsystem with the simplified model. `indice`: 0 input, 1 logic, 2 output.
// Fails in high demand when a device has no PFH value or no diagnostic interval.
RisultatoCalcolo<RisultatoSottosistema> sottosistema_calcola(int indice, const IngressoSottosistema& ingresso,
                                                             bool alta_domanda,
                                                             std::optional<std::int64_t> intervallo_sif_mesi);

// Spurious trips of an available subsystem; absent for an empty one.
std::optional<SpurioSottosistema> sottosistema_spurio(const RisultatoSottosistema& r, bool guasti_rilevati_intervento,
                                                      double mttr);

// The whole SIF: input, logic and output in this order (the first error ends
// the calculation), the extended model when asked for, spurious trips, totals.
RisultatoCalcolo<RisultatoSif> sif_calcola(const IngressoSif& ingresso);

}  // namespace vlm
