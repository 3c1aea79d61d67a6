#pragma once
// The command dispatcher: one named command with one JSON object of arguments in,
// one answer out.
#include "core/json.h"

#include <string>
#include <string_view>

namespace vlm {

struct StatoApp;

struct RispostaComando {
  enum class Tipo {
    Valore,   // `valore` holds the command's JSON result
    Errore,   // `valore` holds the error object {"key", "params"?}
    Rifiuto,  // `testo` holds the shell's plain rejection text
    Byte,     // `byte` holds raw bytes (reports); they reach the page as bytes
  };
  Tipo tipo = Tipo::Valore;
  Json valore;
  std::string testo;
  std::string byte;
};

RispostaComando comando_smista(StatoApp& stato, std::string_view nome, const Json& argomenti);

}  // namespace vlm
