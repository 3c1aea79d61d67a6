#pragma once
// Chains of unique values passed on along several workstations (A swaps k1 and k2, B k2 and
// k3): one question for the whole chain, and what its answer makes of each record.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/unici.h"

#include "lettore_hub.h"

#include <set>
#include <vector>

namespace vlm::sync {

// Records whose unique key values both sides passed along a chain (A swaps k1 and k2, B k2
// and k3): a value one record takes here and another there, where the two sides also passed
// keys between records they both changed. Each chain becomes one "chiaveDoppia" conflict
// tying all its records (`legati`), in place of their own conflicts, so that one answer
// keeps one side's values whole. The records made here that `unificate` gives the incoming
// identities are read under their own uids (this file holds them so until the pull writes
// the unifications), so the preview and the pull find the same chains. Reads only.
Esito conflitti_catene_lega(const Connessione& c, const std::vector<RigaPackage>& locali,
                            const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                            std::vector<ConflittoSync>& conflitti);
// The same with `mio`, the summary of this file's rows the pull made once.
Esito conflitti_catene_lega(const Connessione& c, const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo,
                            const std::vector<Unificazione>& unificate, std::vector<ConflittoSync>& conflitti);
// What the answer to a chain's conflict makes of its records changed on one side only: kept
// here, those the other side changed are to be read for the resolution version, which
// carries their state here back to the hub; taken from the other side, those this side
// changed go back to the hub's state, as incoming rows added to `in_arrivo`. Returns the
// records the resolution version reads.
Risultato<std::set<ChiaveRecord>> catene_risposte_applica(const Connessione& c, LettoreHub& hub,
                                                          const std::vector<ConflittoSync>& conflitti,
                                                          const SceltePull& scelte,
                                                          const std::vector<RigaPackage>& locali,
                                                          std::vector<RigaPackage>& in_arrivo);

}  // namespace vlm::sync
