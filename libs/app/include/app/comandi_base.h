#pragma once
// The base commands: version, preferences, session, project lifecycle, sign-in,
// users, generic entities, versions and history.
#include <filesystem>

namespace vlm {
void comandi_base_registra();

// The path with the project file extension "velmaro" forced on its file name.
std::filesystem::path estensione_forza(const std::filesystem::path& p);
}  // namespace vlm
