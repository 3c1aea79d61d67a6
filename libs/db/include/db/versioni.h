#pragma once
// Saved versions and the append-only audit log.
//
// Writes only mark entities in the change list (`dirty_entity`). Saving a version
// compares, for every marked entity, the row now with the state the log last recorded,
// appends one commit per entity that changed on balance, groups the commits under a
// `version` row with the user's message, and empties the change list, all in one
// transaction.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm {

// The result of a save.
struct EsitoVersione {
  std::optional<std::string> versionUid;       // none when no commit was written
  std::int64_t entitaVersionate = 0;           // commits written
  std::int64_t entitaSenzaModificheNette = 0;  // change-list entries that gave no commit
};

// One change-list entry: table name and rowid.
struct EntitaModificata {
  std::string entity;
  std::int64_t entity_id = 0;
  bool operator==(const EntitaModificata&) const = default;
};

// Saves the pending changes as a version of origin "locale" with the message trimmed of
// Unicode white space; writes no version when nothing changed on balance. Opens and
// commits its own transaction; any failure leaves the file as it was. Checks no role.
Risultato<EsitoVersione> versione_registra(const Connessione& c, const Attore& attore, std::string_view messaggio);

// The change list in the order of first marking.
Risultato<std::vector<EntitaModificata>> entita_modificate_leggi(const Connessione& c);

// The row of a tracked table as an object of all its columns (members in byte order,
// `project.sync_secret` and `user_profile.password_hash` as "<redacted>"); none when
// the row does not exist; "db.unknown_table" {table} for other tables.
Risultato<std::optional<Json>> entita_istantanea(const Connessione& c, std::string_view tabella, std::int64_t rowid);

// The state of a row as the log last recorded it (the after snapshot of its last commit):
// what its saved versions hold, without the changes made since; none when the log records
// no such row or its last commit deletes it.
Risultato<std::optional<Json>> entita_stato_registrato(const Connessione& c, std::string_view tabella,
                                                       std::int64_t rowid);

// The same snapshots for many rows, with the statement of each table prepared once and
// kept for every row read through this object. Lives within one read of the caller.
class IstantaneeRipetute {
 public:
  explicit IstantaneeRipetute(const Connessione& c);
  ~IstantaneeRipetute();
  IstantaneeRipetute(const IstantaneeRipetute&) = delete;
  IstantaneeRipetute& operator=(const IstantaneeRipetute&) = delete;
  Risultato<std::optional<Json>> leggi(std::string_view tabella, std::int64_t rowid);

 private:
  struct Istruzioni;
  const Connessione& c_;
  std::unique_ptr<Istruzioni> istruzioni_;
};

// The stored text of a snapshot: compact, members in byte order, floats always with a
// fraction or an exponent.
std::string istantanea_testo(const Json& istantanea);

// Appends one commit (next local_seq, current time, entity_global_uid from the after
// snapshot or else the before one) and returns its audit_log id. Belongs to the
// caller's transaction.
Risultato<std::int64_t> audit_registra(const Connessione& c, std::string_view autore,
                                       const std::optional<std::string>& autore_global_uid,
                                       std::string_view version_uid, std::string_view entity, std::int64_t entity_id,
                                       std::string_view azione, const std::optional<Json>& prima,
                                       const std::optional<Json>& dopo);

// Marks every commit not yet shipped with local_seq <= `local_seq_massimo` as carried
// by the package. Belongs to the caller's transaction.
Esito audit_segna_inviati(const Connessione& c, std::string_view pacchetto, std::int64_t local_seq_massimo);

}  // namespace vlm
