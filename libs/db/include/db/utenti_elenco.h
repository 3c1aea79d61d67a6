#pragma once
// The list of a project's users with their roles, as the user commands and the
// documents read it.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

struct RigaUtente {
  std::int64_t id = 0;
  std::string global_uid;
  std::string user_uid;
  std::string display_name;
  std::string email;
  std::string job_title;
  std::string department;
  std::string phone;
  bool active = false;
  bool ha_password = false;
  std::vector<std::string> ruoli;  // ascending
};

// Every user ordered by display name (ASCII letters without case), each with roles.
Risultato<std::vector<RigaUtente>> utenti_ruoli_leggi(const Connessione& c);

}  // namespace vlm
