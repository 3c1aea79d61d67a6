#pragma once
// What the hub must supply beside the incoming rows, read from its database.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include "lettore_hub.h"

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vlm::sync {

// The records the incoming rows name that this file passed by (excluded from an earlier
// pull) and the hub holds: creates read from the hub's database, to apply with the rows.
Risultato<std::vector<RigaPackage>> passati_raccogli(const Connessione& c, LettoreHub& hub,
                                                     const std::vector<RigaPackage>& in_arrivo,
                                                     const std::set<ChiaveRecord>& esclusi);
// The records an incoming delete would take with it here that the hub keeps elsewhere (a
// move excluded from an earlier pull): changes read from the hub's database, to apply with
// the rows.
Risultato<std::vector<RigaPackage>> sfrattati_raccogli(const Connessione& c, LettoreHub& hub,
                                                       const std::vector<RigaPackage>& in_arrivo,
                                                       const std::set<ChiaveRecord>& esclusi);

// The records the user excludes from this pull (`esclusi`) that an incoming delete, itself
// applied, would take with it here beneath the parent they keep while the hub holds them
// elsewhere, and that no unpushed work here changes: their exclusions give way, and they
// come from the hub as `sfrattati_raccogli` brings those excluded in an earlier pull.
Risultato<std::set<ChiaveRecord>> esclusi_sfrattati_raccogli(const Connessione& c, LettoreHub& hub,
                                                             const std::vector<RigaPackage>& in_arrivo,
                                                             const std::set<ChiaveRecord>& esclusi,
                                                             const SceltePull& scelte);

// Gathers what the hub must supply beside the incoming rows: the records that an incoming
// delete would take with it here while the hub keeps them elsewhere, as the hub holds them,
// and the records the rows name that this file passed by. The incoming rows with them, or
// nothing when the hub supplies none.
Risultato<std::optional<std::vector<RigaPackage>>> forniti_dal_hub_raccogli(const Connessione& c, LettoreHub& hub,
                                                                            const std::vector<RigaPackage>& in_arrivo,
                                                                            const SceltePull& scelte);

}  // namespace vlm::sync
