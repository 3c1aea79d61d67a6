#pragma once
// The pull's resolution version (what the answers kept here, recorded as a version of this
// file so that the push carries it to the hub), the references a delete cleared, and the
// records the hub supplies beside the incoming rows.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/letture.h"
#include "sync/pacchetto.h"

#include "lettore_hub.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vlm::sync {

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
