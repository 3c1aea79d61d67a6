#include "core/decimale.h"

#include <charconv>
#include <cmath>

namespace vlm {

std::string reale_decimale_testo(double valore) {
  if (!std::isfinite(valore)) return "";
  if (valore == 0) return "0";  // -0 too
  // Fixed notation without a precision gives the shortest digits that read back the same.
  char buf[400];  // the longest fixed text of a double is about 330 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, valore, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

}  // namespace vlm
