#include "documenti/revisioni.h"

#include "core/testo.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

namespace vlm {

std::string revisione_successiva(std::string_view base) {
  const std::optional<long long> n = testo_in_intero(testo_rifila(base));
  if (!n) return "02";
  // The largest 64-bit label still has a successor: written from its unsigned value
  // rather than overflowing.
  if (*n == std::numeric_limits<long long>::max()) return std::to_string(static_cast<unsigned long long>(*n) + 1ULL);
  return fmt::format("{:02d}", *n + 1);
}

}  // namespace vlm
