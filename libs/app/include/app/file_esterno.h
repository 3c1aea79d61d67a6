#pragma once
// Opening a stored attachment with the system's default application.
#include "core/risultato.h"

#include <filesystem>
#include <string_view>

namespace vlm {

// Writes the content to <private temporary folder>/<first 16 hex digits of its
// SHA-256>/<last component of the name> and asks the system to open it. The name is
// reduced to its last component and must carry one of the allowed attachment
// extensions; the private folder is the user's own (mode 0700, owner checked).
Esito file_apri_esterno(std::string_view nome, std::string_view contenuto);

// The steps without the launch, for tests: the path written.
Risultato<std::filesystem::path> file_esterno_scrivi(std::string_view nome, std::string_view contenuto);

// The user's private temporary folder, created when missing: a real folder (not a
// link) owned by the user with no access for others, under the runtime folder or the
// temporary folder. Files for other programs and the Excel writer's work go there.
Risultato<std::filesystem::path> cartella_temporanea_privata();

// The launcher (GIO's default handler); tests replace it.
using LanciatoreFile = Esito (*)(const std::filesystem::path& file);
void lanciatore_file_imposta(LanciatoreFile f);

}  // namespace vlm
