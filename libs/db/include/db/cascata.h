#pragma once
// Deleting project rows: the generic delete with its business guards, and the marking in
// the change list of every row that the schema's ON DELETE actions remove or change with
// it, so that the next saved version records all of them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

namespace vlm {

// One foreign key of a tracked table, as pragma_foreign_key_list reports it.
struct ChiaveEsterna {
  std::string tabella;          // the child table holding the key
  std::string colonna;          // the child's referencing column ("from")
  std::string tabellaRiferita;  // the parent table ("table")
  std::string suCancellazione;  // "CASCADE", "SET NULL", "RESTRICT", "NO ACTION", "SET DEFAULT"
};

// The foreign keys of all tracked tables, in tracked order; read from the schema on the
// first successful call in the process and kept afterwards (a failed read is retried).
// A file that lacks a tracked table fails with "db.unknown_table" {table}.
Risultato<const std::vector<ChiaveEsterna>*> chiavi_esterne(const Connessione& c);

// Marks (table, rowid) and, following the foreign keys, every row that deleting it will
// delete (CASCADE, recursively) or change (SET NULL). "db.unknown_table" {table} for an
// untracked table. Belongs to the caller's transaction.
Esito cascata_segna(const Connessione& c, std::string_view tabella, std::int64_t rowid);

// Deletes one row of a registered table: "db.unknown_entity", "db.not_found" {entity, id};
// released or superseded application programs refuse ("application_program.not_deletable"
// {status} for the program, "application_program.not_editable" {status} for its SIF
// links); a device used by a SIF or as a component refuses ("device.in_use"). Marks the
// cascade, deletes, and after a component link recalculates the composites.
// No role check, no fixed-table check and no transaction of its own.
Esito entita_rimuovi(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid);

// Guarded delete: registry ("db.unknown_entity"), fixed table ("db.delete_not_allowed"
// {entity}), the actor's roles read from the file, all before the transaction; then
// entita_rimuovi and the commit. Any failure inside rolls everything back.
Esito entita_elimina_esegui(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t rowid);

}  // namespace vlm
