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

// The private name of a file made beside `destinazione` before it is put in place:
// ".<name>.<twelve random hexadecimal digits><coda>" in the same folder (or in
// `cartella` when given), so that a rename never crosses a file system.
std::filesystem::path file_temporaneo_accanto(const std::filesystem::path& destinazione,
                                              std::string_view coda = ".tmp");
std::filesystem::path file_temporaneo_accanto(const std::filesystem::path& cartella,
                                              const std::filesystem::path& destinazione, std::string_view coda);
// True when `nome` is such a private name ending in `coda` for a destination whose name
// ends in `estensione` (any name when empty).
bool file_temporaneo_nome(std::string_view nome, std::string_view coda, std::string_view estensione = {});

// A file written in pieces and then put in place atomically: the bytes go to an exclusive
// temporary sibling (never through a link), which `conferma` flushes, renames over the
// destination and follows with a flush of the folder. Dropped unconfirmed, the temporary
// goes and the destination stays as it was.
// `modo`: the mode the file is given exactly (not reduced by the umask), except
// MODO_FILE_UTENTE, which the umask reduces as for any file the user makes.
class FileAtomico {
 public:
  static Risultato<FileAtomico> crea(const std::filesystem::path& destinazione, mode_t modo = MODO_FILE_UTENTE);
  FileAtomico(FileAtomico&& o) noexcept;
  FileAtomico& operator=(FileAtomico&&) = delete;
  FileAtomico(const FileAtomico&) = delete;
  FileAtomico& operator=(const FileAtomico&) = delete;
  ~FileAtomico();
  // Appends; `scrivi_a` overwrites bytes already written (a header completed afterwards).
  Esito scrivi(std::string_view byte);
  Esito scrivi_a(std::uint64_t posizione, std::string_view byte);
  Esito conferma();

 private:
  FileAtomico(std::filesystem::path destinazione, std::filesystem::path temporaneo, int fd)
      : destinazione_(std::move(destinazione)), temporaneo_(std::move(temporaneo)), fd_(fd) {}
  std::filesystem::path destinazione_;
  std::filesystem::path temporaneo_;
  int fd_ = -1;
  bool confermato_ = false;
};

// The whole file at once, through FileAtomico.
Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte,
                          mode_t modo = MODO_FILE_UTENTE);
// A file exported for the user (a report, a workbook, a copy of a stored file): first
// the temporary siblings that killed exports left beside `destinazione` go
// (file_atomici_abbandonati_rimuovi), then the bytes are written through FileAtomico.
Esito file_esporta_atomico(const std::filesystem::path& destinazione, std::string_view byte);
// Puts a finished file at a name that must be free, never replacing what is there, also
// when two processes do it at once: a rename that refuses to replace; where the file
// system has none (some network shares), a hard link claims the name and the old name
// goes; where it has no hard links either (FAT), the bytes are copied into the name
// created exclusively. Both folders are then flushed (a folder that cannot be is no
// failure: the file is in place). False, with nothing moved, when the name is taken.
Risultato<bool> file_colloca_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a);
// Creates a new file exclusively, never through a link, with `modo` set exactly, holding
// `contenuto` (not flushed: for markers and for files that SQLite fills next). False
// when the name is taken.
Risultato<bool> file_nuovo_crea(const std::filesystem::path& percorso, mode_t modo, std::string_view contenuto = {});
// Flushes a file's bytes to stable storage.
Esito file_scarica(const std::filesystem::path& percorso);
// Flushes a folder's entries (a rename or a new name in it) to stable storage. A file
// system that cannot flush folders (EINVAL, ENOTSUP) is no error.
Esito cartella_scarica(const std::filesystem::path& cartella);
// Removes beside `destinazione` the temporary siblings (".<name>.<hex>.tmp") that killed
// writes through FileAtomico left: those of every name with the destination's extension,
// or of the destination's own name when it has none. The temporaries of writes still at
// work are locked (FileAtomico holds its lock until the rename) and stay.
void file_atomici_abbandonati_rimuovi(const std::filesystem::path& destinazione);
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
// device, a pipe), a file of the kernel's views (/proc, /sys, /dev, whatever link leads
// there) and any failure to read give "io.error" {detail}.
Risultato<std::string> file_leggi_limitato(const std::filesystem::path& percorso, std::uint64_t massimo);

// A file that a long operation builds under a name of its own before putting it in
// place (a copy, a clone, an import): created exclusively, never through a link, with
// the mode given exactly, and locked (flock) for as long as this object lives, so that a
// later run can tell a file whose maker died from one still being built.
// Neither the lock nor the object removes the file.
class FileInCorso {
 public:
  // "io.error" {detail} when the name exists already or cannot be created. The file
  // holds `contenuto`, and is locked and filled before it has its name: a clean-up never
  // sees it there unlocked. Where the file system has no locks the file is made all the
  // same, and never removed by file_abbandonati_rimuovi.
  static Risultato<FileInCorso> crea(const std::filesystem::path& percorso, mode_t modo = MODO_FILE_PRIVATO,
                                     std::string_view contenuto = {});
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

// For tests: called with the path of a FileInCorso being made as soon as the file has its
// name there (what another instance's start-up listing the folder could then see).
using DopoIlNome = void (*)(const std::filesystem::path& percorso);
void file_in_corso_dopo_il_nome(DopoIlNome f);

// Removes from `cartella` what runs of an operation left when they were killed: the
// regular files of this user whose name `nostro` recognises and that no live run holds
// locked (see FileInCorso), those names with "~" after them (where FileInCorso makes a
// file before it has its name), with the journal files SQLite keeps beside them
// ("-journal", "-wal", "-shm"), also when these are left alone. Links, folders and
// other users' files stay; failures are ignored (the next run tries again).
void file_abbandonati_rimuovi(const std::filesystem::path& cartella,
                              const std::function<bool(std::string_view nome)>& nostro);

// The program's private folder of this user: a real folder (not a link) owned by the
// user with no access for others (mode 0700, checked), created when missing, under
// $XDG_RUNTIME_DIR when it is usable, else under the temporary folder ($TMPDIR or /tmp).
// Files that must not be seen half-made, nor left on the user's medium by a kill, are
// built there.
Risultato<std::filesystem::path> cartella_privata_programma();
// Creates a folder with mode 0700 when missing; an existing one must be a real folder
// owned by the user with no access for others.
Esito cartella_privata_garantisci(const std::filesystem::path& cartella);

// A file built in the private folder for `destinazione` (a copy, a clone, an import):
// ".<name>.<twelve hexadecimal digits>.build" there, not yet created.
Risultato<std::filesystem::path> file_in_costruzione_percorso(const std::filesystem::path& destinazione);
// Removes the files in the private folder that killed builds left (see FileInCorso);
// the builds still at work keep theirs. Called at start-up and before each build.
void file_in_costruzione_abbandonati_rimuovi();

// Puts a copy of the finished file `da` at `a`, a name that must be free, with `modo` set
// exactly. The bytes go to a file without a name in `a`'s folder, flushed and then linked
// to `a` without replacing anything: no moment leaves a file beside `a` that a kill could
// leave there. Where the file system cannot make such a file, they go to a locked
// temporary sibling of `a` (".<name>.<hex><coda>", created exclusively), flushed and then
// placed the same way. The siblings that killed runs left beside `a` with the same `coda`
// go first; on failure the sibling goes too. False, with nothing placed, when the name is
// taken.
Risultato<bool> file_copia_colloca_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a,
                                                    std::string_view coda, mode_t modo = MODO_FILE_PRIVATO);
// Test hook: called with the note of file_copia_colloca_senza_sostituire (in the private
// folder) as soon as it is in place under its name, before the copy begins. Null turns
// it off.
using DopoNota = void (*)(const std::filesystem::path& nota);
void file_copia_dopo_nota(DopoNota f);
// Test hook: called with the destination's folder when the copy is whole and flushed, just
// before it is given the destination's name. Null turns it off.
using PrimaDiCollocare = void (*)(const std::filesystem::path& cartella);
void file_copia_prima_di_collocare(PrimaDiCollocare f);

}  // namespace vlm
