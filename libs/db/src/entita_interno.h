#pragma once
// Helpers shared by the entity layer's sources: identifier quoting and a transaction
// that rolls back unless it is confirmed.
#include <string>
#include <string_view>

#include "core/risultato.h"
#include "db/connessione.h"

namespace vlm::interno {

// An identifier (already matched against the registry or the schema) enclosed in
// double quotes, with every double quote inside doubled.
inline std::string identificatore_sql(std::string_view nome) {
  std::string out = "\"";
  for (char ch : nome) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace vlm::interno
