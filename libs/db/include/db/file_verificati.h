#pragma once
// The database files this program last left clean: after its own whole-file check, or
// after its own writes to a file it had checked. A file whose identity is still the one
// recorded has been touched by nobody since, so opening it skips the check that reads
// it whole; any other file (changed by another program, a copy, one never seen) is
// checked as before.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace vlm {

// What names a file and its content as the file system and SQLite see it: a write by any
// program moves the modification and status-change times (the latter cannot be set back
// by hand), and every commit through SQLite moves the header's change counter.
struct IdentitaFileDb {
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
  std::int64_t dimensione = 0;
  std::int64_t modificato_ns = 0;
  std::int64_t cambiato_ns = 0;
  std::uint32_t contatore = 0;
  bool operator==(const IdentitaFileDb&) const = default;
};

// Where the recorded identities are kept: a small file in the user's configuration
// folder. Empty (the default): nothing is recorded and every file is checked whole.
void file_verificati_imposta(std::filesystem::path registro);

// The identity of the file open on `c` at `percorso`, its change counter read through the
// connection's own handle (a second descriptor on the file would drop SQLite's locks).
Risultato<IdentitaFileDb> identita_file_db_leggi(const Connessione& c, const std::filesystem::path& percorso);

// The same, read inside a read transaction (the caller's when one is open) so that no
// other connection commits meanwhile, and only when SQLite's data version is still
// `versione_dati`: none when another connection committed since the caller saw it.
Risultato<std::optional<IdentitaFileDb>> identita_pulita_leggi(const Connessione& c,
                                                               const std::filesystem::path& percorso,
                                                               std::int64_t versione_dati);

// True when `id` is the identity recorded for its file.
bool identita_registrata(const IdentitaFileDb& id);

// Records `id` as left clean by this program (replacing what was recorded for the same
// file), keeping the most recent few hundred files. A file changed within the current
// tick of the file system's clock could be changed again with the same times: the record
// waits for the tick to pass first. A failure to record only costs a check at the next
// opening, so it is not reported.
void identita_registra(const IdentitaFileDb& id);

}  // namespace vlm
