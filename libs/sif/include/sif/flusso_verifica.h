#pragma once
// The review of the current SIL verification revision of a SIF: the verifier's checklist,
// the approval by a second person (separation of duties) and its revocation, with their
// effect on the SIF's lifecycle status. Only the current revision (is_current = 1) can be
// reviewed; older ones are history and refuse every operation here.
//
// Each operation checks the actor's roles (amministratore, safety_engineer) first, then
// runs in one transaction (a savepoint inside the caller's one): on any failure nothing
// is written.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vlm::sif {

// The verifier's checklist; each member is written to the column of the same name.
struct DatiChecklist {
  bool probabilistic_constraint_confirmed = false;
  std::string probabilistic_constraint_notes;
  bool architecture_constraint_confirmed = false;
  std::string architecture_constraint_notes;
  bool device_data_confirmed = false;
  std::string device_data_notes;
  std::string verification_method;  // written only when not blank
  std::string assumptions;
  std::string limitations;
  std::string recommendations;
};

// The revision row when it is the current one: "db.not_found" {entity, id} when missing,
// "sif.verification_not_current" when is_current is not 1.
Risultato<Json> verifica_corrente_carica(const Connessione& c, std::int64_t id);

// True when the three confirmed flags of the row are all 1 (a boolean true counts as 1, a
// real is truncated; a missing flag, null or text is not confirmed).
bool checklist_confermata(const Json& riga);

// Saves the checklist (trimmed texts; a blank method keeps the stored one). Only the
// values that really change are written, and then the actor becomes the verifier
// (`verified_by`); a save that changes nothing writes nothing. Runs inside the caller's
// transaction.
Esito verifica_checklist_scrivi(const Connessione& c, const Attore& attore, std::int64_t id,
                                const DatiChecklist& checklist);

// Saves the checklist of the current revision.
Esito verifica_sil_aggiorna(const Connessione& c, const Attore& attore, std::int64_t id,
                            const DatiChecklist& checklist);

// Optionally saves a checklist, then approves the current revision and sets the SIF's
// status to "validation". Refusals: "sif.verification_incomplete" (the stored calculation
// has a subsystem without devices), "sif.verification_checklist_incomplete" (a flag not
// confirmed), both for every role, and, for an actor without amministratore,
// "sif.verification_not_verified" (nobody verified) and
// "sif.verification_approver_is_verifier" (the actor is the verifier).
Esito verifica_sil_approva(const Connessione& c, const Attore& attore, std::int64_t id,
                           const std::optional<DatiChecklist>& checklist);

// Clears the approval of the current revision (verifier and checklist stay) and moves a
// SIF in "validation" back to "verification". A revision not approved: nothing written.
Esito verifica_sil_revoca(const Connessione& c, const Attore& attore, std::int64_t id);

}  // namespace vlm::sif
