#pragma once
// The signed-in user as the commands and the data layer see it.
#include "core/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

struct Attore {
  std::int64_t id = 0;             // local user_profile.id
  std::string uid;                 // user id given at sign-in, trimmed
  std::string nome;                // display name
  std::string globalUid;           // user_profile.global_uid
  std::vector<std::string> ruoli;  // role words in ascending order
};

// {"id", "uid", "nome", "globalUid", "ruoli"} in this order.
Json attore_json(const Attore& a);

}  // namespace vlm
