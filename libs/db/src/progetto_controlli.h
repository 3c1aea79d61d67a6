#pragma once
// The checks that opening makes before it trusts a project file: its schema objects,
// its integrity, and whether it can be written at all.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vlm {

// The file's tables, indexes, triggers and views are exactly those that this program's
// migrations give a file of that version (triggers and views compared by their SQL as
// well): a trigger or a view of anyone else's could run any query, for ever, whenever
// the program touches the table. "project.unexpected_schema" {object} otherwise.
Esito schema_oggetti_verifica(const Connessione& c, std::int64_t versione);

// PRAGMA quick_check: "project.damaged" {detail} for a file whose pages or indexes do not
// hold together; before it, the file's length against the page count its header
// records, which tells a copy cut short even when the pages that remain look whole.
Esito integrita_verifica(const Connessione& c, const std::filesystem::path& percorso);

// The first part of that check alone: the file's length against its header.
Esito lunghezza_file_verifica(const std::filesystem::path& percorso);

// "project.read_only" {path} when the file, or the folder that must hold its journal,
// cannot be written.
Esito scrivibile_verifica(const Connessione& c, const std::filesystem::path& percorso);

// The last failure on the connection as "project.damaged" {detail} when SQLite found the
// file corrupt or not a database at all; none for any other failure.
std::optional<Errore> errore_danno(const Connessione& c);

}  // namespace vlm
