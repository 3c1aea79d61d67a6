#pragma once
// What an earlier pull's exclusions left for the hub alone to supply: the records the hub
// holds beneath a record this file deletes, and the hub's deletes of records this file kept
// and its unpushed work builds on. No later package brings them again, so they are read
// from the hub's database as incoming rows.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include "lettore_hub.h"

#include <vector>

namespace vlm::sync {

// The records the hub holds beneath a record that this file deletes in unpushed work and
// that this file's pending work leaves alone, as incoming rows read from the hub's
// database, with the versions they are filed under.
// `mio` is the summary of `locali`.
Risultato<Richiamati> richiamati_raccogli(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                          const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo);

// The records this file holds and the hub lacks, kept here by an earlier pull's exclusion
// of their delete, that this file's unpushed work names: as the hub's delete rows of them.
Risultato<Richiamati> tenuti_qui_raccogli(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                          const std::vector<RigaPackage>& in_arrivo);

// The push's refusal ("sync.refers_to_deleted") of unpushed work that names such a record:
// a pull shows the delete against it.
Esito tenuti_qui_verifica(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& righe);

}  // namespace vlm::sync
