/*
 * Wraps a name in double quotes for use as an SQL identifier.
 */
#include "db/identificatori.h"

namespace vlm {

std::string identificatore_sql(std::string_view nome) {
  std::string out;
  out.reserve(nome.size() + 2);
  out += '"';
  for (char ch : nome) {
    // For example, a"b becomes "a""b".
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace vlm
