#pragma once
// Files written for the user: the bytes go to a temporary sibling that is flushed
// and then renamed over the destination, so a failure leaves the old file intact.
#include "core/risultato.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vlm {

Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte);
// Reads a whole file; "io.error" on failure.
Risultato<std::string> file_leggi(const std::filesystem::path& percorso);
// Reads a file chosen by the user: a regular file only (anything else is "io.error"),
// of at most `massimo` bytes. A larger file is "file.too_large" {max: massimo} before
// any byte is read, and the reading stops after massimo + 1 bytes should it have grown.
Risultato<std::string> file_leggi_limitato(const std::filesystem::path& percorso, std::uint64_t massimo);

}  // namespace vlm
