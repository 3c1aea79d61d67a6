#pragma once
// The calculation engine's failures as the error keys a command answers with.
#include "calc/record.h"
#include "core/errore.h"

namespace vlm::sif {

// "sif.missing_pfh" and "sif.missing_diagnostic_interval" {subsystem: "input", "logic" or
// "output", devices: the device labels joined with ", "}; "sif.negative_lambda",
// "sif.negative_lambda_du_hdm", "sif.negative_diagnostic_interval" without params;
// "sif.extended_model_too_large" {subsystem} when the extended model of a subsystem would
// need more work than the engine allows.
Errore errore_calcolo_converti(const ErroreCalcolo& e);

}  // namespace vlm::sif
