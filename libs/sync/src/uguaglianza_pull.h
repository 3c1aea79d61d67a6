#pragma once
// The rule a pull ends by, checked where it is cheap: on the records the pull touched (the
// records its rows and the hub's supplied rows write, those beneath the records it deletes
// here) and on the records referring to one that ends absent on either side.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/uguaglianza.h"

#include "lettore_hub.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vlm::sync {

// What the pull does to one record: the members it writes (all of them when it makes the
// record), whether it takes the record away here (a delete, or beneath one), and whether the
// record was here before.
struct Toccato {
  bool tutti = false;
  std::set<std::string> campi;
  bool viaDaQui = false;
  bool eraQui = false;
};
using ToccatiPull = std::map<ChiaveRecord, Toccato>;

// Read before the apply: the records `righe` touch, and beneath each record they delete the
// records the delete's cascade would remove here (or change, through the key that sets NULL).
Risultato<ToccatiPull> toccati_raccogli(const Connessione& c, const std::vector<RigaPackage>& righe,
                                        const SceltePull& scelte);

// At the end of the pull, inside its transaction: judges every touched record, and every
// record referring to one that ends absent here or on the hub, against the hub's database at
// `revisione` (nothing is judged when the hub moved on since, or when its database cannot be
// read: the pull brought what the packages hold). In the tests' driver with
// VLM_PROVA_REGOLA set, a breach fails the pull: "sync.pull_unequal" names the record and how
// it differs. Otherwise each record that breaks the rule is taken from the hub, recorded as
// pulled under the version of its last change there, and returned.
Risultato<std::vector<RecordRiparato>> uguaglianza_verifica(const Connessione& c, LettoreHub& hub,
                                                            const ToccatiPull& toccati, const SceltePull& scelte,
                                                            std::int64_t revisione);

// A test hook, active only in the test programs: with VLM_PROVA_GUASTO_PULL set to
// "<table>:<global uid>", the pull changes that record's stamp after its apply, breaking the
// rule on purpose.
Esito guasto_prova_pianta(const Connessione& c);

}  // namespace vlm::sync
