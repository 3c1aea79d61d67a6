#pragma once
// The hub's records that hold the unique key of a record of this file's pending work, which
// this file passed by (excluded from an earlier pull): read from the hub so that the pull
// shows the collision and the push merges the two.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include "lettore_hub.h"

#include <vector>

namespace vlm::sync {

// Before a push: the records of the hub that hold the unique key of a record this file made
// and has not pushed, which this file does not hold (it passed them by, excluded from a
// pull), each as the row that would bring it. The push unifies the local record with it, so
// that this file's content reaches the hub under the identity the hub knows.
Risultato<std::vector<RigaPackage>> omonimi_hub_leggi(const Connessione& c, LettoreHub& hub,
                                                      const std::vector<RigaPackage>& locali);

// The records of the hub that hold, there, the value of a unique key that a record of this
// file's pending work takes here, and that this file passed by (excluded from an earlier
// pull their making, or the change that gave them the value): no package brings them again,
// so without them no pull would show the collision and every push would be refused
// ("sync.push_collides"). Each comes as an incoming row read from the hub's database: one
// this file lacks as made there; one it holds with the key's values the hub holds, the rest
// of what the exclusion kept left as it is. A record made here meeting one this file lacks
// is left to the push, which gives it that record's identity. So does a record of the
// pending work itself that the hub holds otherwise (a change of it excluded here), when this
// file's changes laid over the hub's state of it take a value another record holds there:
// as the hub's change of it from the state this file's work started from.
// `mio` is the summary of `locali`.
Risultato<Richiamati> omonimi_passati_raccogli(const Connessione& c, LettoreHub& hub,
                                               const std::vector<RigaPackage>& locali, const Riepiloghi& mio,
                                               const std::vector<RigaPackage>& in_arrivo);

}  // namespace vlm::sync
