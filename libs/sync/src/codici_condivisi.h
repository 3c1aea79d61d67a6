#pragma once
// The business codes a pull leaves on two records. Codes are unique by rule, never by the
// schema: two workstations may each number a record with the same code, and the pull
// applies both. The preview names each such code, so the team knows to renumber one.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/pacchetto.h"

#include <vector>

namespace vlm::sync {

// Each code of a register (`codici_registri`) that an incoming record takes, by creation
// or by a change of its code or scope, and that another record will hold too after the
// pull: one object {entity, campo, codice, record: [{entityGlobalUid, etichetta}]} per
// code, the records in order of their global uid. Reads only; the cost follows the
// incoming records of the registers and the records holding their codes.
Risultato<Json> codici_condivisi_rileva(const Connessione& c, const std::vector<RigaPackage>& in_arrivo);

}  // namespace vlm::sync
