#pragma once
// The base commands: version, preferences, session, project lifecycle, sign-in,
// users, generic entities, versions and history.
namespace vlm {
void comandi_base_registra();
}  // namespace vlm
