#pragma once
// Roles of a project's users and the permission guard of every write.
//
// The guard never trusts the roles remembered by the session: it reads the user's
// active flag and roles from the project file on the command's own connection.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/risultato.h"
#include "db/connessione.h"

namespace vlm {

inline constexpr std::string_view RUOLO_AMMINISTRATORE = "amministratore";
inline constexpr std::string_view RUOLO_PROJECT_MANAGER = "project_manager";
inline constexpr std::string_view RUOLO_SAFETY_ENGINEER = "safety_engineer";
inline constexpr std::string_view RUOLO_TEAM_MEMBER = "team_member";

// The five role sets that commands and the entity registry name; the order of a set is
// the order in which its roles appear in "auth.forbidden".
inline constexpr std::array<std::string_view, 1> RUOLI_AMMINISTRATORE{RUOLO_AMMINISTRATORE};
inline constexpr std::array<std::string_view, 2> RUOLI_AMMINISTRATORE_PM{RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER};
inline constexpr std::array<std::string_view, 3> RUOLI_GESTIONE{RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER,
                                                                RUOLO_SAFETY_ENGINEER};
inline constexpr std::array<std::string_view, 2> RUOLI_INGEGNERIA{RUOLO_AMMINISTRATORE, RUOLO_SAFETY_ENGINEER};
inline constexpr std::array<std::string_view, 4> RUOLI_TUTTI{RUOLO_AMMINISTRATORE, RUOLO_PROJECT_MANAGER,
                                                             RUOLO_SAFETY_ENGINEER, RUOLO_TEAM_MEMBER};

// The roles of a user (user_profile.id) in ascending byte order; empty when none.
Risultato<std::vector<std::string>> utente_ruoli(const Connessione& c, std::int64_t utente);

// Succeeds when the user exists, is active and holds at least one of `consentiti`.
// Errors: "auth.user_not_active" (missing or inactive user), "auth.forbidden"
// {roles: the allowed roles joined with ", "}, or the SQLite error. Writes nothing.
Esito permesso_verifica(const Connessione& c, std::int64_t utente, std::span<const std::string_view> consentiti);

}  // namespace vlm
