#pragma once
// The pull: the preview of what the packages the hub consolidated since the known revision
// would change, the user's answers to conflicts, and the application of everything in one
// transaction (rows, the local resolution version, attachments, the current SIL
// verifications and the new known revision).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/raccolta.h"
#include "sync/uguaglianza.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vlm::sync {

struct Risoluzione {
  std::string entity;
  std::string entityGlobalUid;
  std::optional<std::string> campo;
  bool mio = false;  // lato "mio"; "loro" otherwise
};
struct EntitaEsclusa {
  std::string entity;
  std::string entityGlobalUid;
};

// The choices of the row application, or the conflicts left without an answer.
struct EsitoScelte {
  SceltePull scelte;
  std::vector<ConflittoSync> irrisolti;
};
EsitoScelte scelte_pull_costruisci(const std::vector<ConflittoSync>& conflitti,
                                   const std::vector<Risoluzione>& risposte, const std::vector<EntitaEsclusa>& escludi);

// The preview as its JSON object; writes nothing.
Risultato<Json> anteprima_pull_calcola(const Connessione& c);

struct EsitoPull {
  std::int64_t pacchettiApplicati = 0;
  std::optional<std::int64_t> nuovaRevisione;
  std::int64_t righeApplicate = 0;
  std::int64_t versioniRisoluzione = 0;
  std::int64_t verificheNormalizzate = 0;
  std::int64_t allegatiCopiati = 0;
  std::vector<ConflittoSync> conflitti;
  // The records that ended the pull unlike the hub, neither this file's own work nor kept by
  // an exclusion, and that the pull took from the hub.
  std::vector<RecordRiparato> riparati;
};
Json esito_pull_json(const EsitoPull& e);

// The pull after the role check: refuses unsaved changes, prepares again and applies
// everything in one transaction, or nothing.
Risultato<EsitoPull> pull_applica(const Connessione& c, const Attore& attore, const std::vector<Risoluzione>& risposte,
                                  const std::vector<EntitaEsclusa>& escludi);

// Copies the attachments the project refers to and lacks from the hub ("blobs", else the
// hub database opened read-only) and returns how many. `nomi`: hash -> file name.
Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, const std::string& cartella,
                                             const std::map<std::string, std::string>& nomi);

}  // namespace vlm::sync
