#pragma once
// Files written for the user: the bytes go to a temporary sibling that is flushed
// and then renamed over the destination, so a failure leaves the old file intact.
#include "core/risultato.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vlm {

Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte);
// Reads a whole file; "io.error" on failure.
Risultato<std::string> file_leggi(const std::filesystem::path& percorso);

}  // namespace vlm
