#pragma once
// The project context of a command: the open project's connection, checked for changes
// made by others since the last command, and a copy of the signed-in user.
//
// The connection is opened once, with all the checks and repairs of opening, when the
// project is opened or created, and kept in the application state until the project is
// closed. Before each command a cheap test tells whether the file is still the one that
// was opened and whether another connection (another process, another workstation on a
// shared folder) committed to it meanwhile: SQLite's `PRAGMA data_version` and the
// file's device and inode numbers. Only then is the file opened again with the full
// checks and repairs, so that every command sees a file in the shape opening gives it,
// and refusals (file removed, replaced, upgraded by a newer program) come as on opening.
#include "app/codifica.h"
#include "app/stato.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <filesystem>
#include <mutex>

namespace vlm {

// Ends a read-only command's transaction when its context is dropped (a read has
// nothing to keep, so it is simply rolled back).
class FineLettura {
 public:
  FineLettura() = default;
  explicit FineLettura(std::optional<Transazione>* t) : t_(t) {}
  FineLettura(FineLettura&& o) noexcept : t_(o.t_) { o.t_ = nullptr; }
  FineLettura(const FineLettura&) = delete;
  FineLettura& operator=(const FineLettura&) = delete;
  FineLettura& operator=(FineLettura&&) = delete;
  ~FineLettura() {
    if (t_) t_->reset();
  }

 private:
  std::optional<Transazione>* t_ = nullptr;
};

struct ContestoProgetto {
  const Connessione& conn;
  Attore attore;
  // The connection belongs to this command until the context is dropped.
  std::unique_lock<std::mutex> blocco;
  FineLettura lettura;  // dropped first: the read ends before the connection is let go
};

// For a command that works on the open project: the end of argument reading first (a
// refused argument stops the command), then "project.none_open" when no project is
// open, "auth.not_logged_in" when nobody is signed in, or the error of opening the file
// again when it changed. A failure leaves the session as it was.
Risultato<ContestoProgetto> progetto_contesto(StatoApp& stato, Argomenti& argomenti);
// The same for a command that only reads: the context holds a read transaction.
Risultato<ContestoProgetto> progetto_contesto_lettura(StatoApp& stato, Argomenti& argomenti);
// The same for a command that writes: the write lock is taken first (BEGIN IMMEDIATE,
// waiting up to the busy timeout for other writers), the check of the file and all the
// command's reads and writes run under it, and the transaction stays open when the
// context is dropped: the dispatcher ends it with comando_transazione_chiudi, committed
// when the command succeeded, so that a failed commit is the command's answer.
Risultato<ContestoProgetto> progetto_contesto_scrittura(StatoApp& stato, Argomenti& argomenti);

// Ends the transaction a command left open on the session's connection: committed when
// the command succeeded (a failed commit is rolled back and returned), rolled back when
// it failed. Nothing to do when none is open.
Esito comando_transazione_chiudi(StatoApp& stato, bool riuscito);

// The open project's connection without the sign-in condition (sign-in itself, the
// session summary): "project.none_open" when no project is open.
struct ConnessioneAperta {
  const Connessione& conn;
  std::filesystem::path percorso;
  std::unique_lock<std::mutex> blocco;
};
Risultato<ConnessioneAperta> progetto_connessione(StatoApp& stato);

// Opens the project file with the full checks and repairs and makes it the session's
// connection, replacing the one held (which is closed). On failure the connection held
// stays as it was.
Esito connessione_apri(StatoApp& stato, const std::filesystem::path& percorso);
// Makes a connection just opened by the caller (a new project) the session's one, once a
// whole check of its file found it sound ("project.damaged" otherwise).
Esito connessione_adotta(StatoApp& stato, const std::filesystem::path& percorso, Connessione conn);
// Closes the session's connection, if any.
void connessione_chiudi(StatoApp& stato);

}  // namespace vlm
