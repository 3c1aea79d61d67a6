#pragma once
// Helpers shared by the sources of the device module.
#include <string>
#include <string_view>

namespace vlm::sif {

// An identifier (already matched against an allow-list) enclosed in double quotes, with
// every double quote inside doubled.
std::string identificatore(std::string_view nome);

}  // namespace vlm::sif
