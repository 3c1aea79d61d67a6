#pragma once
// The database files this program last left clean: after its own whole-file check, or
// after its own writes to a file it had checked. A file whose identity is still the one
// recorded has been touched by nobody since, so opening it skips the check that reads
// it whole; any other file (changed by another program, a copy, one never seen) is
// checked as before.
#include "core/risultato.h"
#include "db/connessione.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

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

// A file's record: its identity and, for a file whose program can tell what was added to
// it since (a hub), the marks of its state then (how far its growing tables reached).
struct RecordFileDb {
  IdentitaFileDb id;
  std::vector<std::int64_t> segni;
};

// Where the recorded identities are kept: a small file in the user's configuration
// folder. Empty (the default): nothing is recorded and every file is checked whole.
void file_verificati_imposta(std::filesystem::path registro);

// The identity of the file the connection holds open: its size and times through the
// connection's own descriptor (fstat) and its change counter through the connection's own
// handle (a second descriptor on the file would drop SQLite's locks). An error when `percorso`
// no longer names that file (replaced or removed meanwhile): nothing of it may be recorded
// for the path.
Risultato<IdentitaFileDb> identita_file_db_leggi(const Connessione& c, const std::filesystem::path& percorso);

// The same, read inside a read transaction (the caller's when one is open) so that no
// other connection commits meanwhile, and only when SQLite's data version is still
// `versione_dati`: none when another connection committed since the caller saw it. None
// too, and the file's record forgotten, when the file was changed outside SQLite since
// its last clean state armed on the connection (see sorveglianza_arma): found before one
// of the connection's own commits, or changed while the connection committed nothing. A
// state returned becomes the connection's last clean state.
Risultato<std::optional<IdentitaFileDb>> identita_pulita_leggi(const Connessione& c,
                                                               const std::filesystem::path& percorso,
                                                               std::int64_t versione_dati);

// Makes `id` the last clean state of the file beneath `c`: the connection's next commit
// compares the file with it first (see SorveglianzaFile).
void sorveglianza_arma(const Connessione& c, const IdentitaFileDb& id);

// True when `id` is the identity recorded for its file, and no command of this process has
// met damage in that file since its last whole check.
bool identita_registrata(const IdentitaFileDb& id);

// Records `id`, the identity of the file at `percorso`, as left clean by this program
// (replacing what was recorded for the same file), keeping the most recent few hundred
// files. A file changed within the current tick of the clock that stamps its times could be
// changed again with the same times: the record is made only once that clock is past them.
// This process's clock answers when it is past them, or within a tick or two; otherwise
// (a file server whose clock runs ahead of this workstation's) the clock of the file's own
// file system is read, from the times it stamps on a hidden file made and removed beside it,
// waiting a tick or two at most. A file stamped further ahead of its own file system's clock
// is not recorded. While a RegistrazioniDifferite of this thread is alive nothing waits and
// no file is made: a record the clock does not allow at once is kept and made when it ends.
// A failure to record only costs a check at the next opening, so it is not reported.
// `segni`: the marks of the file's state, kept with the identity (see RecordFileDb).
void identita_registra(const IdentitaFileDb& id, const std::filesystem::path& percorso,
                       const std::vector<std::int64_t>& segni = {});

// What is recorded for the file of `id` (same device and inode), whatever its content now;
// none when nothing is, or when a command of this process met damage in it since its last
// whole check.
std::optional<RecordFileDb> record_file_db_leggi(const IdentitaFileDb& id);

// Forgets what is recorded for the file of `id` (same device and inode): it is checked
// whole at its next opening.
void identita_dimentica(const IdentitaFileDb& id);

// After a whole check of the file found it sound: damage met earlier no longer bars it
// from being recorded.
void identita_controllata(const IdentitaFileDb& id);

// While alive, records on this thread never wait for a clock nor make a file (see
// identita_registra); held with a lock other workstations wait for. Those kept are made, waiting as usual, by
// `concludi` or the destructor, once the lock is released.
class RegistrazioniDifferite {
 public:
  RegistrazioniDifferite();
  ~RegistrazioniDifferite();
  RegistrazioniDifferite(const RegistrazioniDifferite&) = delete;
  RegistrazioniDifferite& operator=(const RegistrazioniDifferite&) = delete;
  void concludi();

 private:
  bool attiva_ = true;
};

// For tests: how many times recording has slept waiting for the clock, in this process.
std::uint64_t identita_attese_contate();
// For tests: moves the clock that recording compares file times with (negative: this
// process's clock behind the file system's, as with a file server whose clock runs ahead).
void file_verificati_orologio_sposta(std::chrono::nanoseconds scarto);

}  // namespace vlm
