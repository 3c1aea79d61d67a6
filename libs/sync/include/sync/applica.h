#pragma once
// Rows travelling by global identifier: the lookups that turn package images back into
// local rows, and the application of package rows to an open database (the hub's at
// consolidation, a project file's at a pull).
#include "core/json.h"
#include "core/risultato.h"
#include "db/cascata.h"
#include "db/connessione.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace vlm::sync {

// "sync.unknown_entity" {entity} for a table outside the tracked ones.
Esito entita_sync_verifica(std::string_view entita);
// The rowid of the row with that global uid; "db.unknown_table" for untracked tables.
Risultato<std::optional<std::int64_t>> rowid_da_global_uid(const Connessione& c, std::string_view tabella,
                                                           std::string_view global_uid);
// The foreign key of a column of a tracked table whose parent is tracked, or null. The
// key lives as long as the process.
Risultato<const ChiaveEsterna*> chiave_esterna_trova(const Connessione& c, std::string_view tabella,
                                                     std::string_view colonna);
// The local key (`id`) of the parent row with that global uid, or none.
Risultato<std::optional<std::int64_t>> riferimento_risolvi(const Connessione& c, const ChiaveEsterna& k,
                                                           std::string_view global_uid);
// One member of a package image as the SQL value of its column.
Risultato<ValoreSql> valore_colonna_converti(const Connessione& c, std::string_view tabella, std::string_view colonna,
                                             const Json& valore);

// Visits the row (tabella, rowid) and, following the tracked foreign keys, every row that
// deleting it removes (CASCADE, recursively: `rimossa` true) or changes (SET NULL: false),
// depth first, each row before the rows beneath it.
using VisitaCascata = std::function<Esito(const std::string& tabella, std::int64_t rowid, bool rimossa)>;
Esito cascata_visita(const Connessione& c, const std::string& tabella, std::int64_t rowid, const VisitaCascata& visita);
// The same walk, where the visit of each row answers whether to go on beneath it, and names
// the key it was reached through (none for the row itself).
using PercorsoCascata = std::function<Risultato<bool>(const ChiaveEsterna* via, const std::string& tabella,
                                                      std::int64_t rowid, bool rimossa)>;
Esito cascata_percorri(const Connessione& c, const std::string& tabella, std::int64_t rowid,
                       const PercorsoCascata& visita);

struct SceltePull {
  std::set<std::pair<std::string, std::string>> entitaEscluse;
  std::set<std::tuple<std::string, std::string, std::string>> campiMiei;
  std::set<std::pair<std::string, std::string>> righeLoro;
  // Excluded records that the incoming rows delete and that stay only here (the hub loses
  // them): the references to them through keys whose delete sets NULL are cleared here as
  // the delete cleared them there.
  std::set<std::pair<std::string, std::string>> tenuteSoloQui;
  // Records held here that the hub lacks and never gets (kept here by an earlier exclusion
  // of their delete): an incoming reference to one, through a key whose delete sets NULL,
  // is written as NULL, as the hub wrote it.
  std::set<std::pair<std::string, std::string>> assentiHub;
  // The version uid of each incoming row -> the place of its package in the pull. A record
  // one package deletes and a later one makes again lost, on the hub that applied them one
  // after another, the references its delete cleared; within one package it did not.
  std::map<std::string, std::size_t> pacchetti;
};

// Applies the rows in order inside the caller's transaction, records what really
// changed as audit commits of origin "pull" (no local_seq) and returns the number of
// rows applied. Never writes ids, global uids, password hashes, the project's
// synchronisation secret or fingerprint. With `registra` false nothing is recorded: the
// caller records the change itself (a pull putting back rows that a conflict answer restores).
Risultato<std::int64_t> righe_applica(const Connessione& c, const std::vector<VersionePackage>& versioni,
                                      const std::vector<RigaPackage>& righe, const SceltePull& scelte,
                                      bool registra = true);

}  // namespace vlm::sync
