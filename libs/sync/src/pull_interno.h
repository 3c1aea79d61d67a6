#pragma once
// What the rooms of the pull share among themselves: the preview (anteprima.cpp), the
// moves against deletes (spostamenti.cpp), the resolution version and the references a
// delete cleared (risoluzione.cpp), and the pull itself (pull.cpp).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/versioni.h"
#include "sync/conflitti.h"
#include "sync/pull.h"
#include "sync/unici.h"

#include "lettore_hub.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vlm::sync {

// -- labels (anteprima.cpp) ---------------------------------------------------------------

// Global uid -> label of the incoming records.
using Etichette = std::unordered_map<std::string, std::string>;
std::string etichetta_di(const Json& img);
std::string etichetta_di(const std::optional<Json>& img);

// What the labels of a pull read from this file, each record read once: within one read
// transaction a record's label stays what it was at the first look.
struct LettureEtichette {
  explicit LettureEtichette(const Connessione& c) : istantanee(c) {}
  IstantaneeRipetute istantanee;
  std::map<ChiaveRecord, std::string> locali;  // the local record's label; empty when none
};

// A foreign key holding a global uid shows the label of the record it names.
Risultato<Json> valore_visualizza(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                  const std::string& entita, const std::string& campo, const Json& valore);
// The label of a record as a pull shows it, its references read as their records' labels.
Risultato<std::string> etichetta_pull(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                      const std::string& entita, const Json* img);
// The label of a record that a refusal or a conflict names, never a bare identifier: as a
// pull shows it, else the label of the record it belongs to (a comment by its SRS, a link
// by its document), else its own number or title, else its first own text.
Risultato<std::string> etichetta_record(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                        const std::string& entita, const Json* img);

// -- moves against deletes (spostamenti.cpp) ----------------------------------------------

// The parents a row image names through keys that are not ON DELETE SET NULL (only the
// cascading ones with `solo_cascata`), each with its column, in column order.
struct RiferimentoGenitore {
  std::string colonna;
  ChiaveRecord genitore;
};
Risultato<std::vector<RiferimentoGenitore>> genitori_di(const Connessione& c, const std::string& entita,
                                                        const Json& img, bool solo_cascata);

// The newest incoming image of each incoming record, as the apply of its rows leaves it.
std::map<ChiaveRecord, Json> immagini_ultime(const std::vector<RigaPackage>& in_arrivo);
// The records the hub holds beneath a record that this file deletes in unpushed work and
// that this file's pending work leaves alone, as incoming rows read from the hub's
// database, with the versions they are filed under.
struct Richiamati {
  std::vector<VersionePackage> versioni;
  std::vector<RigaPackage> righe;
};
Risultato<Richiamati> richiamati_raccogli(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                          const std::vector<RigaPackage>& in_arrivo);

// -- the hub's repairs before a pull (orchestrazione.cpp) ---------------------------------

// The same as the public ones, reading the hub through the pull's one reader.
Esito pacchetti_sospesi_risolvi(const Connessione& c, LettoreHub& hub);
Risultato<std::int64_t> revisione_hub_riallinea(LettoreHub& hub);

// -- the pull (pull.cpp) ------------------------------------------------------------------

// The same as the public ones, reading the hub through the pull's one reader.
Risultato<PreparazionePull> pull_prepara(const Connessione& c, LettoreHub& hub);
Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, LettoreHub& hub,
                                             const std::map<std::string, std::string>& nomi);

// The conflicts of a pull, as the preview shows them and the pull asks them: the records
// merged on a unique key (written here with `unificazioni_scrivi_qui`, inside the pull's
// transaction) and the conflicts between the two sides' rows, with the local rows renamed.
struct ConflittiCalcolati {
  std::vector<Unificazione> unificate;
  ConflittiPull rilevati;
};
Risultato<ConflittiCalcolati> conflitti_calcola(const Connessione& c, LettoreHub& hub, PreparazionePull& prep,
                                                bool unificazioni_scrivi_qui);

// -- unique keys (unici.cpp) ----------------------------------------------------------------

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
Risultato<Richiamati> omonimi_passati_raccogli(const Connessione& c, LettoreHub& hub,
                                               const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo);
// The records this file holds and the hub lacks, kept here by an earlier pull's exclusion
// of their delete, that this file's unpushed work names: as the hub's delete rows of them.
Risultato<Richiamati> tenuti_qui_raccogli(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                          const std::vector<RigaPackage>& in_arrivo);

// The push's refusal ("sync.refers_to_deleted") of unpushed work that names such a record:
// a pull shows the delete against it.
Esito tenuti_qui_verifica(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& righe);

// Records whose unique key values both sides passed along a chain (A swaps k1 and k2, B k2
// and k3): a value one record takes here and another there, where the two sides also passed
// keys between records they both changed. Each chain becomes one "chiaveDoppia" conflict
// tying all its records (`legati`), in place of their own conflicts, so that one answer
// keeps one side's values whole. Reads only.
Esito conflitti_catene_lega(const Connessione& c, const std::vector<RigaPackage>& locali,
                            const std::vector<RigaPackage>& in_arrivo, std::vector<ConflittoSync>& conflitti);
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

struct Ritorni {
  std::vector<const Spostamento*> riportare;
  std::set<ChiaveRecord> leggere;  // for the resolution version
};
Risultato<Ritorni> ritorni_decidi(const ConflittiPull& rilevati, SceltePull& scelte,
                                  const std::set<ChiaveRecord>& esclusi);
Esito ritorni_applica(const Connessione& c, const std::vector<const Spostamento*>& riportare);

// -- resolution version (risoluzione.cpp) -------------------------------------------------

// With `utenti_dal_hub` (the one resolving is no administrator, who alone records a change
// of users and roles): a user or role record that ends as the hub holds it gets no commit,
// and is added to the set, so that its unpushed commits stay here as carried by the pull.

std::set<ChiaveRecord> righe_chiavi_raccogli(const std::vector<RigaPackage>& righe);
Risultato<std::int64_t> versione_risoluzione_scrivi(
    const Connessione& c, const Attore& attore, const std::map<ChiaveRecord, RigaLocale>& prima,
    const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& in_arrivo,
    const std::set<ChiaveRecord>& assenti_loro,
    const std::map<ChiaveRecord, std::map<std::string, std::string>>& nulli_loro,
    std::set<ChiaveRecord>* utenti_dal_hub = nullptr);

// One reference of a row to a record, through a key whose delete sets it to NULL.
struct RiferimentoTolto {
  ChiaveRecord riga;
  std::string colonna;
  ChiaveRecord riferito;
};
Risultato<std::vector<RiferimentoTolto>> riferimenti_tolti_qui(const Connessione& c,
                                                               const std::set<ChiaveRecord>& riportati);
Esito riferimenti_ripristina(const Connessione& c, const std::vector<RiferimentoTolto>& riferimenti);
Risultato<std::vector<RiferimentoTolto>> riferimenti_a(const Connessione& c, const std::set<ChiaveRecord>& tenuti);
Risultato<std::set<ChiaveRecord>> rifatti_qui_assenti_hub(const Connessione& c, LettoreHub& hub,
                                                          const std::set<ChiaveRecord>& candidati,
                                                          std::set<ChiaveRecord>* solo_qui = nullptr);
// The columns the incoming rows write: (table, global uid, column).
using CampiScritti = std::set<std::tuple<std::string, std::string, std::string>>;
CampiScritti campi_scritti_raccogli(const std::vector<RigaPackage>& righe);
Esito riferimenti_hub_ripristina(const Connessione& c, LettoreHub& hub, const std::set<ChiaveRecord>& riportati,
                                 const CampiScritti& in_arrivo, const std::set<ChiaveRecord>& esclusi);
Esito riferimenti_in_sospeso_ripristina(const Connessione& c);
// The incoming rows of the records that the records taken back require, that this file
// lacks and that the incoming rows make: applied before the records taken back.
Risultato<std::vector<RigaPackage>> genitori_in_arrivo_raccogli(const Connessione& c,
                                                                const std::vector<RigaPackage>& riportate,
                                                                const std::vector<RigaPackage>& in_arrivo,
                                                                const std::set<ChiaveRecord>& esclusi);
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

}  // namespace vlm::sync
