#pragma once
// Rows travelling by global identifier: the application of package rows to an open
// database (the hub's at consolidation, a project file's at a pull), and the choices a
// pull's answers make for it.
#include "core/json.h"
#include "core/risultato.h"
#include "db/cascata.h"
#include "db/connessione.h"
#include "sync/letture.h"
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

// One member of a package image as the SQL value of its column.
Risultato<ValoreSql> valore_colonna_converti(const Connessione& c, std::string_view tabella, std::string_view colonna,
                                             const Json& valore);

// What the answers of a pull make the apply do, record by record.
struct SceltePull {
  // Records whose incoming rows the apply passes over, so that this file's state of them
  // stands: excluded by the user, kept whole by "keep mine", and what follows from those
  // (the subtree beneath a record kept against a delete, a user's other role rows).
  std::set<std::pair<std::string, std::string>> entitaEscluse;
  // Fields (table, record, column) where this file's value stands over the incoming one.
  std::set<std::tuple<std::string, std::string, std::string>> campiMiei;
  // Records taken whole from the other side: the incoming image is written whole.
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

// While the apply moves records along unique values, a record about to take a value another
// still holds first gives up the values it changes, each replaced for the moment by a text
// no other row holds: this text, for record `uid` and column `colonna`.
std::string valore_ceduto(const std::string& uid, const std::string& colonna);
// Whether a value is such a text: the record's own write puts the new value in its place.
bool valore_ceduto_e(const Json& valore);

// Applies the rows in order inside the caller's transaction, records what really
// changed as audit commits of origin "pull" (no local_seq) and returns the number of
// rows applied. Never writes ids, global uids, password hashes, the project's
// synchronisation secret or fingerprint. With `registra` false nothing is recorded: the
// caller records the change itself (a pull putting back rows that a conflict answer restores).
Risultato<std::int64_t> righe_applica(const Connessione& c, const std::vector<VersionePackage>& versioni,
                                      const std::vector<RigaPackage>& righe, const SceltePull& scelte,
                                      bool registra = true);

}  // namespace vlm::sync
