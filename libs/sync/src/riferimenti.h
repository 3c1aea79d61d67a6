#pragma once
// The references a delete cleared, through a key whose delete sets NULL, and what a pull
// makes of them.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include "lettore_hub.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vlm::sync {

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
}  // namespace vlm::sync
