#pragma once
// The error record of every layer: a dotted message key and named parameters.
// It carries no text meant for the user; the interface looks the key up in its
// text catalogue and fills the parameters in.
#include "core/json.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <system_error>

namespace vlm {

class Errore {
 public:
  Errore() = default;
  explicit Errore(std::string key) : key_(std::move(key)) {}

  const std::string& key() const { return key_; }
  // Parameters in ascending byte order of name; a name occurs once.
  const std::map<std::string, Json>& params() const { return params_; }

  Errore& imposta(std::string nome, Json valore) {
    params_[std::move(nome)] = std::move(valore);
    return *this;
  }

  bool operator==(const Errore& altro) const;

 private:
  std::string key_;
  std::map<std::string, Json> params_;
};

Errore errore_con_numero(Errore e, std::string_view nome, std::int64_t valore);
Errore errore_con_testo(Errore e, std::string_view nome, std::string_view valore);
Errore errore_con_stringa(Errore e, std::string_view nome, std::string valore);

// "json.error" with `detail` = the description, followed by " at line L column C"
// when the position is known (line >= 1).
Errore errore_da_json(std::string_view descrizione, std::int64_t riga = 0, std::int64_t colonna = 0);

// "io.error" with `detail`: the system's message for the code, then " (os error N)".
Errore errore_da_io(const std::error_code& codice);
Errore errore_da_io_errno(int numero);
// "io.error" with a descriptive text of a failure that has no system code.
Errore errore_da_io_testo(std::string_view descrizione);

// JSON form: {"key": …, "params": {…}}, "params" left out when empty.
Json errore_json(const Errore& e);

}  // namespace vlm
