#pragma once
// SIF evaluation: SIL bands, architectural constraints (Route 1H and 2H), the
// loop SIL with its governing constraint, and the band texts.
#include "calc/norma.h"
#include "calc/record.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vlm {

// One SIL band: minimo <= x < massimo.
struct BandaSil {
  double minimo;
  double massimo;
  Sil sil;
};

// Relative margin of the comparisons with a decade limit (SIL band limits, LOPA
// target and thresholds): a value that misses the limit only by the rounding of
// its product or quotient (0.1 × 0.1 × 0.1 gives 1.0000000000000002e-3) counts
// as lying on it.
inline constexpr double MARGINE_LIMITE = 1.000000001;

// True when x reaches the limit up to that margin: x × MARGINE_LIMITE >= limite.
constexpr bool raggiunge_limite(double x, double limite) { return x * MARGINE_LIMITE >= limite; }

// The four bands of a demand mode, SIL 1 to SIL 4: PFDavg in low demand, PFH
// (per hour) in high demand.
const std::array<BandaSil, 4>& bande_sil(bool alta_domanda);

// The band of a SIL (1 to 4) in the table of the mode; none for other SILs.
std::optional<BandaSil> banda_di_sil(Sil sil, bool alta_domanda);

// SIL reached by a metric: 0 at or above the upper limit of SIL 1 (and for a
// value that is not a number), 4 below the SIL 4 band. A metric that misses a
// band's lower limit only by rounding lies in that band.
Sil sil_probabilistico(double valore, bool alta_domanda);

// Upper limit of the band of the target SIL; none when the target is not 1 to 4.
std::optional<double> misura_target(Sil sil_target, bool alta_domanda);

// SIL allowed by a device's own architecture (Route 1H tables or Route 2H rule).
Sil dispositivo_sil_architetturale(const DispositivoCalcolo& d);

// SIL that a device contributes to a SIF's architectural SIL: its capability
// lowered to its SIL from SFF, with the high-demand limits; none when it has
// neither value.
std::optional<Sil> dispositivo_sil_in_sif(const DispositivoCalcolo& d, bool alta_domanda);

// Lowest device SIL over the three subsystems; none when no device has one.
std::optional<Sil> sif_sil_architetturale(const IngressoSif& ingresso);

// Full verification of a SIF, or the error of its calculation. Its `avvisi` name what the
// simplified model leaves out of the input; the figures never depend on them.
RisultatoCalcolo<Valutazione> sif_valuta(const IngressoSif& ingresso);

// An incomplete evaluation: a subsystem without devices, or a device without the failure
// rate its demand mode needs. Its figures are those of the rest of the SIF alone (or 0),
// so neither they nor any SIL read from them are the SIF's.
bool valutazione_incompleta(const Valutazione& v);

// The one gate of every statement set beside the figures of an evaluation (the short PFH
// exposures with their advised t, the comparison with the standard, the assumption on
// detected failures, the extended model's figure): all of them for a complete SIF; for an
// incomplete one none that gives a figure or a SIL, its statement being what it lacks
// (only the places where the data contradict the simplified model's assumptions, which
// give neither, stay). Every statement of the evaluation, present or to come, is made
// here and nowhere else.
AvvisiModello avvisi_modello(const IngressoSif& ingresso, const Valutazione& v);

// Where the input of a simplified evaluation contradicts the model's assumptions
// (detected failures on redundant high-demand channels; a proof-test coverage below
// 100 %), those places and the extended model's metric and SIL by probability on the
// same input; nothing when the input keeps to them or the evaluation is extended.
std::optional<ConfrontoEsteso> confronto_esteso(const IngressoSif& ingresso, const Valutazione& v);

// "1.0e-04 <= PFDavg < 1.0e-03"; empty when the SIL has no band.
std::string banda_sil_testo(Sil sil, bool alta_domanda);
// "< 1.0e-03"; "N/A" when the SIL has no band.
std::string banda_sil_limite_testo(Sil sil, bool alta_domanda);

}  // namespace vlm
