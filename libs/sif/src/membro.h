#pragma once
// How the readers of this library take a device row's numbers and flags.
#include "core/json.h"
#include "sif/dispositivi.h"

#include <cstdint>
#include <optional>

#include <string>
#include <string_view>

namespace vlm::sif {

// How a device row's numbers and flags are read. The calculation input reads strictly
// (a number stored as text is no number, a flag holds only at exactly 1); the device
// library's own derivations accept what the entity layer accepts.
struct LetturaDispositivo {
  std::optional<double> (*reale)(const Json&, std::string_view);
  std::optional<std::int64_t> (*intero)(const Json&, std::string_view);
  bool bandiera_solo_uno;
};

// The device of a row object, every column read the one way the reading says.
DispositivoCalcolo dispositivo_leggi(const Json& riga, const LetturaDispositivo& l);

}  // namespace vlm::sif
