#pragma once
// The conflicts of a delete: a record one side deleted while the other holds work on it or
// beneath it, decided for its whole subtree by one answer.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include <set>
#include <vector>

namespace vlm::sync {

// The conflicts of a pull: those between the two sides' rows, and those of records that
// the other side deleted while this file holds unpushed changes to them or to rows beneath
// them, which the delete would remove. Such a record gets one "eliminaVsModifica" conflict
// (deleted by "loro") naming the local records beneath it with unpushed changes; their own
// conflicts are folded into it, so that one answer decides the whole subtree.
//
// The other way round, a record deleted here whose delete would orphan incoming records
// (children created beneath it, changes to rows it removed) gets one "eliminaVsModifica"
// conflict (deleted by "mio") naming those incoming records; kept, they are removed on the
// hub too; taken, the record comes back with everything the delete removed beneath it.
// A record of `tenuti_qui` deleted by the incoming rows is in conflict with the unpushed
// work that names it, also through a key whose delete only clears the reference.
Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo,
                                               const std::set<ChiaveRecord>& tenuti_qui = {});
// The same with `mio`, the summary of `locali` the pull made once.
Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo,
                                               const std::set<ChiaveRecord>& tenuti_qui);

}  // namespace vlm::sync
