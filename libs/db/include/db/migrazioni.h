#pragma once
// The migration runner: brings a connection up to an ordered set of schema steps,
// recording progress in PRAGMA user_version and the file's kind in PRAGMA application_id.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vlm {

struct Migrazione {
  std::string_view sql;   // one batch of SQL statements
  std::int64_t versione;  // user_version once the step is committed
  bool senza_fk = false;  // runs with foreign keys off; must introduce no violation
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
// One object of a schema as sqlite_schema holds it: type, name and SQL text (empty for
// the indexes SQLite makes for UNIQUE and PRIMARY KEY constraints, which have none).
using OggettoSchema = std::tuple<std::string, std::string, std::string>;
// The objects a file of the set has at each version, 0 (nothing) included, as the set's
// migrations build them step by step on a database in memory.
std::map<std::int64_t, std::set<OggettoSchema>> schemi_migrazioni_calcola(const InsiemeMigrazioni& insieme);

// The same objects worked out once, when the program was built, by running the
// migrations in memory, and compiled into it: each object once, and per version the
// positions of its objects. Worked out by one SQLite (its source id): with any other
// SQLite in use, the schemas are worked out again in memory, since the SQL text that
// SQLite stores after a change of a table is its own.
struct OggettoSchemaIncorporato {
  std::string_view tipo, nome, sql;
};
struct VersioneSchemaIncorporata {
  std::int64_t versione;
  const std::uint16_t* oggetti;
  std::size_t quanti;
};
struct SchemaIncorporato {
  std::string_view sqlite_sorgente;
  const OggettoSchemaIncorporato* oggetti;
  std::size_t quanti_oggetti;
  const VersioneSchemaIncorporata* versioni;
  std::size_t quante_versioni;
};
// As above, with the schemas of `incorporato` when they were worked out by the SQLite in
// use; the result is the same either way.
Risultato<std::optional<std::string>> schema_estraneo_trova(const Connessione& c, const InsiemeMigrazioni& insieme,
                                                            std::int64_t versione,
                                                            const SchemaIncorporato* incorporato);
// Registers the SQL function uuid_v7() on the connection.
Esito uuid_v7_registra(const Connessione& connessione);

}  // namespace vlm
