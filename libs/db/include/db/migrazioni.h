#pragma once
// The migration runner: brings a connection up to an ordered set of schema steps,
// recording progress in PRAGMA user_version and the file's kind in PRAGMA application_id.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

struct Migrazione {
  std::string_view sql;    // one batch of SQL statements
  std::int64_t versione;   // user_version once the step is committed
  bool senza_fk = false;   // runs with foreign keys off; must introduce no violation
};

struct InsiemeMigrazioni {
  std::vector<Migrazione> migrazioni;
  std::int32_t application_id = 0;
};

// Registers uuid_v7, checks the file's kind and version, and applies every pending
// step, each in its own transaction. Keys: "file.wrong_type", "file.newer_than_app"
// {version}, "file.migration_foreign_keys" {version, count}, or the SQLite error.
Esito migrazioni_applica(const Connessione& connessione, const InsiemeMigrazioni& insieme);
Esito migrazione_esegui(const Connessione& connessione, std::int32_t application_id, const Migrazione& passo,
                        bool controlla_chiavi);
Esito chiavi_esterne_imposta(const Connessione& connessione, bool attive);
// Compares a file's schema, before anything else reads it, with the one the set's
// migrations give a file at `versione`: every table, index, trigger and view by type,
// name and SQL text, and besides them only the statistics tables of ANALYZE
// (sqlite_stat1, sqlite_stat4) with SQLite's own definitions. A trigger or view of anyone
// else's could run any query whenever the program touches a table, a redefined table
// (a generated column, say) any computation on every write. The first object that
// differs as "<type> <name>", "schema version <n>" for a version the set never had, or
// nothing when the schema is the expected one.
Risultato<std::optional<std::string>> schema_estraneo_trova(const Connessione& c, const InsiemeMigrazioni& insieme,
                                                            std::int64_t versione);
// Registers the SQL function uuid_v7() on the connection.
Esito uuid_v7_registra(const Connessione& connessione);

}  // namespace vlm
