#pragma once
// Files written for the user: the bytes go to a temporary sibling that is flushed
// and then renamed over the destination, and the folder is flushed after the rename, so
// a failure or a power cut leaves either the old file or the whole new one.
#include "core/risultato.h"

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vlm {

// Modes of the files the program creates. Exports for the user follow the user's umask;
// files that hold secrets (project and library files, private temporaries) are the
// owner's alone; the files of a hub are shared by a team through the folder's group.
inline constexpr mode_t MODO_FILE_UTENTE = 0644;
inline constexpr mode_t MODO_FILE_PRIVATO = 0600;
inline constexpr mode_t MODO_FILE_GRUPPO = 0660;

// The temporary sibling is ".<name>.<new global uid>.tmp", created exclusively.
// `modo`: the mode the file is given exactly (not reduced by the umask), except
// MODO_FILE_UTENTE, which the umask reduces as for any file the user makes.
Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte,
                          mode_t modo = MODO_FILE_UTENTE);
// Flushes a folder's entries (a rename or a new name in it) to stable storage. A file
// system that cannot flush folders (EINVAL, ENOTSUP) is no error.
Esito cartella_scarica(const std::filesystem::path& cartella);
// Test hook: called with the flushed temporary sibling just before it is renamed into
// place; an error stops the write there as a failed rename would (the temporary is
// removed). Null turns it off.
using PrimaDiRinominare = Esito (*)(const std::filesystem::path& temporaneo);
void file_atomico_prima_di_rinominare(PrimaDiRinominare f);
// Reads a whole file; "io.error" on failure.
Risultato<std::string> file_leggi(const std::filesystem::path& percorso);
// Reads a whole regular file of at most `massimo` bytes, for files the user picked or
// that came from elsewhere. The size is checked before anything is read and never more
// than `massimo` + 1 bytes are read, so a file that grows meanwhile is refused too:
// "file.too_large" {max: massimo}. A path that is not a regular file (a folder, a
// device, a pipe) and any failure to read give "io.error" {detail}.
Risultato<std::string> file_leggi_limitato(const std::filesystem::path& percorso, std::uint64_t massimo);

// A file that a long operation builds under a name of its own before putting it in
// place (a copy, a clone, an import): created exclusively, never through a link, with
// the mode given exactly, and locked (flock) for as long as this object lives, so that a
// later run can tell a file whose maker died from one still being built.
// Neither the lock nor the object removes the file.
class FileInCorso {
 public:
  // "io.error" {detail} when the name exists already or cannot be created. Where the
  // file system has no locks the file is made all the same, and never removed by
  // file_abbandonati_rimuovi.
  static Risultato<FileInCorso> crea(const std::filesystem::path& percorso, mode_t modo = MODO_FILE_PRIVATO);
  // Locks a file that was just created by someone else on this process's behalf (the
  // database layer's exclusive create).
  static Risultato<FileInCorso> blocca(const std::filesystem::path& percorso);
  FileInCorso(FileInCorso&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  FileInCorso& operator=(FileInCorso&& o) noexcept;
  FileInCorso(const FileInCorso&) = delete;
  FileInCorso& operator=(const FileInCorso&) = delete;
  ~FileInCorso();

 private:
  explicit FileInCorso(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Removes from `cartella` what runs of an operation left when they were killed: the
// regular files of this user whose name `nostro` recognises and that no live run holds
// locked (see FileInCorso), with the journal files SQLite keeps beside them
// ("-journal", "-wal", "-shm"), also when these are left alone. Links, folders and
// other users' files stay; failures are ignored (the next run tries again).
void file_abbandonati_rimuovi(const std::filesystem::path& cartella,
                              const std::function<bool(std::string_view nome)>& nostro);

}  // namespace vlm
