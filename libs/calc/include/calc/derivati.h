#pragma once
// Values derived from a device's own failure rates: λD, MTBF, the PFD of the
// single device, the λDU and PFH used in high demand. Negative inputs are
// refused before anything is changed.
#include "calc/record.h"
#include "core/errore.h"

#include <optional>
#include <string>

namespace vlm {

// Why a device's values were refused. The first three are the engine's
// calculation errors of the same names; the last refuses a negative PFD value
// that would be kept (entered by hand), which the calculation would otherwise
// turn into a negative failure rate.
enum class RifiutoDerivati {
  LambdaNegativo,                 // λSD, λSU, λDD or λDU below 0
  LambdaDuHdmNegativo,            // λDU for high demand below 0
  IntervalloDiagnosticoNegativo,  // diagnostic test interval below 0
  PfdNegativo,                    // PFD value kept as entered, below 0
  LambdaDdFuoriScala,             // λDD so large that λD is no longer a finite number
  LambdaDuFuoriScala,             // λDU so large that λD or the PFD is no longer a finite number
};

// The engine's English message of the refusal.
std::string rifiuto_derivati_testo(RifiutoDerivati r);
// The error a device write answers with: "validation.lambda_negative",
// "validation.lambda_du_hdm_negative", "validation.diagnostic_interval_negative"
// or "validation.pfd_negative", without params; "validation.number_overflow" {field}
// naming the failure rate that is too large.
Errore rifiuto_derivati_errore(RifiutoDerivati r);

// Derives the values of one device in place. `pfd_a_mano` / `pfh_a_mano`: the
// write carries a `pfd_value` / `pfh_value_hdm` entered by the user, which is
// kept as entered. On a refusal the record is unchanged.
//
// A composite device takes these values from its components (see
// `dispositivo_applica_composito`); for it only the refusals are checked and its
// values stay as they are, so a composite without components keeps what it had
// instead of becoming a device that never fails.
[[nodiscard]] std::optional<RifiutoDerivati> dispositivo_calcola_derivati(DispositivoCalcolo& d, bool pfd_a_mano,
                                                                          bool pfh_a_mano);

}  // namespace vlm
