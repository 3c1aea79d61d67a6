#pragma once
// Files written for the user: the bytes go to a temporary sibling that is flushed
// and then renamed over the destination, and the folder is flushed after the rename, so
// a failure or a power cut leaves either the old file or the whole new one.
#include "core/risultato.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlm {

// The temporary sibling is ".<name>.<new global uid>.tmp", created exclusively.
Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte);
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

}  // namespace vlm
