#pragma once
// The figures of IEC 61508-6 Annex B for the data of a subsystem, and the warnings that
// stand wherever the program's figure is below them.
#include "calc/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlm {

// The data of one MooN group as the standard takes them: rates of one channel (per hour;
// of the whole series when N is 1), the common-cause factors of undetected and detected
// failures, the proof-test interval T1, the mean repair time after a proof test MRT and
// the mean time to restoration of a detected failure MTTR (hours).
struct DatiNorma {
  std::uint32_t m = 1;
  std::uint32_t n = 1;
  double lambda_du = 0;
  double lambda_dd = 0;
  double beta = 0;
  double beta_d = 0;
  double t1 = 0;
  double mrt = 0;
  double mttr = 0;
};

// Down time of the j-th earlier failure of a group (j from 1):
// (λDU/λD)·(T1/(j + 1) + MRT) + (λDD/λD)·MTTR with λD = λDU + λDD; t_CE for j = 1,
// t_GE for j = 2, t_G2E for j = 3.
double tempo_norma(const DatiNorma& d, std::uint32_t j);

// PFDavg of the group after B.3.2.2 (low demand).
double pfd_norma(const DatiNorma& d);

// PFH of the group after B.3.3.2 (high demand).
double pfh_norma(const DatiNorma& d);

// The clause that gives the figure of the voting ("B.3.2.2.2", "B.3.3.2.5" …); empty
// when the standard has no formula for it (2oo4, 1oo4 …) and its pattern is carried over.
std::string clausola_norma(std::uint32_t m, std::uint32_t n, bool alta_domanda);

// The data of a calculated subsystem for the standard's formulas: its channel rate, the
// mean λDD of its devices, β and βD (the input's `beta_d` when it lies in 0..1, else β;
// none with one channel), T1 and the SIF's MTTR as both MRT and MTTR.
DatiNorma dati_norma(const RisultatoSottosistema& s, const IngressoSottosistema& ingresso, double mttr);

// The high-demand subsystems with more than one channel whose PFH is below the standard's
// figure, in the order input, logic, output, with the t that brings the program's figure
// up to it where one does. Empty in low demand.
std::vector<EsposizionePfhBreve> esposizioni_pfh_brevi(const IngressoSif& ingresso, const Valutazione& v);

// The SIF's metric beside the standard's for the same data, whichever SIL each reads:
// the sum of the subsystems' figures, with λDD·MTTR in low demand only when
// `rilevati_contati`. A series and a group that one failure defeats (2oo2, NooN) sum their
// elements, each device with its own rates and proof-test interval and each composite by
// its component rows, each row by its own voting; a group that more than one failure
// defeats takes its channels' means. Nothing for a SIF with an empty subsystem or a figure
// that is not finite.
std::optional<ConfrontoNorma> norma_sif(const IngressoSif& ingresso, const Valutazione& v, bool rilevati_contati);

// `norma_sif` under the SIF's own assumption on detected failures, when the program's
// figure reads a better SIL by probability; nothing otherwise.
std::optional<ConfrontoNorma> confronto_norma(const IngressoSif& ingresso, const Valutazione& v);

// The redundant subsystems whose figures take one mean channel where the channels differ:
// more channels entered than the voting counts, or a group that more than one failure
// defeats with unlike proof-test intervals among its channels and their composites' rows
// (the program's PFDavg in low demand, the standard's PFH beside it in high demand, rest on
// their mean). Stated whatever SIL the figure reads, in either demand mode.
std::vector<CanaliMediati> canali_mediati(const IngressoSif& ingresso, const Valutazione& v);

// In low demand, where a device has λDD above 0: which assumption on detected failures the
// comparison used and the standard's figure under each. Nothing in high demand, where
// they always count, nor where `norma_sif` gives nothing.
std::optional<IpotesiRilevati> ipotesi_rilevati(const IngressoSif& ingresso, const Valutazione& v);

}  // namespace vlm
