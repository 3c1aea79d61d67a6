#pragma once
// The rows a delete made here removed that an answer brings back: which come back and how,
// the records they name that the hub must supply, and the order they are applied in.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include "lettore_hub.h"
#include "preparazione.h"

#include <set>
#include <vector>

namespace vlm::sync {

// A record deleted here whose delete would orphan incoming records: kept, they are not
// applied and the resolution version removes them on the hub too; taken, the record
// comes back with every row its delete removed, and the incoming records follow.
// Excluded, it is kept like its own incoming changes; with incoming records beneath it, an
// exclusion would remove on the hub what another workstation saved: it is refused.
//
// A record beneath it (one the delete removed here, or one the hub brings beneath it)
// cannot be excluded either: whichever the answer for the record, the excluded one could
// not keep its state here without the hub and the others losing their saved work on it or
// ending different from this file for good. The exclusion is refused, naming the record.
struct Ripristino {
  std::vector<RigaPackage> righe;  // the rows a delete made here removed, to come back
  std::set<ChiaveRecord> risolti;  // the records the answers decide here
};
Risultato<Ripristino> ripristini_decidi(const Connessione& c, LettoreHub& hub, ConflittiPull& rilevati,
                                        const PreparazionePull& prep, const std::set<ChiaveRecord>& esclusi,
                                        SceltePull& scelte);

// A record taken whole from the other side ("take theirs" on a whole record or a key) ends
// where the other side holds it, and may name there a record this file deleted in unpushed
// work after moving this record away from it (a link moved to another program here, whose
// old program was then deleted here, while the other side changed only its SIF). No conflict
// shows that delete, since this file's record no longer hung beneath it. Taken whole, the
// record would name a record that is not here: so the record it names comes back as the hub
// holds it, with the records above it deleted here likewise, and the resolution version
// records its return, as for a delete taken back by an answer.
Esito ripresi_riferiti_aggiungi(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep,
                                const SceltePull& scelte, Ripristino& ripristino);

// The records taken back, split around the incoming records they need made first
// (`genitori`): those that name one of them, or a record that waits in turn, come after
// them; the others come before, since an incoming record made first may itself hang beneath
// one of them (a node made again in a study taken back, with an entry taken back onto it).
struct RipristinoDiviso {
  std::vector<RigaPackage> prima, dopo;
};
Risultato<RipristinoDiviso> ripristino_dividi(const Connessione& c, const std::vector<RigaPackage>& ripristino,
                                              const std::vector<RigaPackage>& genitori);

// The incoming rows of the records that the records taken back require, that this file
// lacks and that the incoming rows make: applied before the records taken back.
Risultato<std::vector<RigaPackage>> genitori_in_arrivo_raccogli(const Connessione& c,
                                                                const std::vector<RigaPackage>& riportate,
                                                                const std::vector<RigaPackage>& in_arrivo,
                                                                const std::set<ChiaveRecord>& esclusi);

}  // namespace vlm::sync
