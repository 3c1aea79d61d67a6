#pragma once
// The validation of an installed SIF (one row of sil_validation): its status moves
// pending → in_progress → completed or failed, with checks on its review flags and
// notes; a completed validation puts the SIF into operation.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>
#include <string_view>

namespace vlm::sif {

// Changes the status of a validation row. Roles amministratore, safety_engineer and the
// status word ("sif.invalid_validation_status" {value}) are checked before the
// transaction. The same status again writes nothing. Refusals:
// "sif.validation_transition_not_allowed" {from, to}, "sif.validation_note_required"
// (failing without any note), "sif.validation_incomplete" (completing with a review not
// ticked or not dated), and "sif.validation_requires_approved_verification" {status}:
// completing puts the SIF into operation, which is allowed only from "validation" or
// "operational", with its current verification approved. Completion and failure record the result and date.
Esito validazione_sif_imposta_stato(const Connessione& c, const Attore& attore, std::int64_t id,
                                    std::string_view nuovo);

}  // namespace vlm::sif
