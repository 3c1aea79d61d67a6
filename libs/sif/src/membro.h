#pragma once
// The member of a row object by name, shared by the readers of this library.
#include "core/json.h"

#include <string>
#include <string_view>

namespace vlm::sif {

// The member's value, or nullptr when the member is missing or the value is no object.
inline const Json* json_membro(const Json& oggetto, std::string_view chiave) {
  if (!oggetto.is_object()) return nullptr;
  auto it = oggetto.find(std::string(chiave));
  return it == oggetto.end() ? nullptr : &*it;
}

}  // namespace vlm::sif
