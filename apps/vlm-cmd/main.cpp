// vlm-cmd: drives the real dispatcher with a real application state, without a window.
// Reads one JSON request per line from standard input, {"cmd": name, "args": {...}},
// and writes one line per request: {"ok": result} or {"err": error object or text}.
#include "app/dispatcher.h"
#include "app/stato.h"

#include <iostream>
#include <string>

int main() {
  std::ios::sync_with_stdio(false);
  vlm::comandi_registra_tutti();
  auto stato = vlm::app_prepara();
  std::string riga;
  while (std::getline(std::cin, riga)) {
    if (riga.find_first_not_of(" \t\r") == std::string::npos) continue;
    vlm::Json uscita = vlm::Json::object();
    auto richiesta = vlm::json_leggi(riga);
    if (!richiesta.ok()) {
      uscita["err"] = vlm::errore_json(richiesta.errore());
    } else if (!richiesta->is_object() || !richiesta->contains("cmd") || !(*richiesta)["cmd"].is_string()) {
      uscita["err"] = "request must be an object with a string member \"cmd\"";
    } else {
      vlm::Json args = richiesta->contains("args") ? (*richiesta)["args"] : vlm::Json::object();
      auto r = vlm::comando_smista(*stato, (*richiesta)["cmd"].get<std::string>(), args);
      switch (r.tipo) {
        case vlm::RispostaComando::Tipo::Valore: uscita["ok"] = std::move(r.valore); break;
        case vlm::RispostaComando::Tipo::Errore: uscita["err"] = std::move(r.valore); break;
        case vlm::RispostaComando::Tipo::Rifiuto: uscita["err"] = r.testo; break;
        case vlm::RispostaComando::Tipo::Byte: {
          // Raw bytes as a list of numbers on this text channel.
          vlm::Json b = vlm::Json::array();
          for (unsigned char c : r.byte) b.push_back(static_cast<int>(c));
          uscita["ok"] = std::move(b);
          break;
        }
      }
    }
    std::cout << vlm::json_scrivi(uscita) << '\n' << std::flush;
  }
  return 0;
}
