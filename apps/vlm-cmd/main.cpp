// vlm-cmd: drives the real dispatcher with a real application state, without a window.
// Reads one JSON request per line from standard input, {"cmd": name, "args": {...}},
// and writes one line per request through the same codec as the window bridge:
// {"ok": result}, {"err": error object or text} or {"byte": Base64}.
// Built a second time as vlm-cmd-prova, the end-to-end tests' driver, with the test hooks on.
#include "app/codifica.h"
#include "app/dispatcher.h"
#include "app/stato.h"

#ifdef VLM_CMD_PROVA
#include "core/ganci_prova.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/file_verificati.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {
// This workstation's clock, moved from the system's by a fixed span.
std::int64_t spostamento_ns = 0;

vlm::IstanteSistema orologio_spostato() {
  const std::int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count() +
      spostamento_ns;
  return {ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000)};
}
}  // namespace
#endif

#include <cstdio>
#include <iostream>
#include <string>

int main() {
#ifdef VLM_CMD_PROVA
  vlm::ganci_prova_abilita();
  // This workstation's clock moved by this many milliseconds from the file server's
  // (negative: behind it): the clock that records compare file times with, and the one
  // that stamps records, commits and new identifiers.
  if (const char* v = std::getenv("VLM_PROVA_OROLOGIO")) {
    if (auto ms = vlm::testo_in_intero(v)) {
      vlm::file_verificati_orologio_sposta(std::chrono::milliseconds(*ms));
      spostamento_ns = *ms * 1'000'000;
      vlm::orologio_imposta_per_prove(&orologio_spostato);
    }
  }
#endif
  std::ios::sync_with_stdio(false);
  // Long answers (lists) are written as they are produced, through a large buffer.
  static char buffer[1 << 20];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  vlm::comandi_registra_tutti();
  auto stato = vlm::app_prepara();
  const vlm::UscitaTesto uscita = [](std::string_view t) { std::fwrite(t.data(), 1, t.size(), stdout); };
  std::string riga;
  while (std::getline(std::cin, riga)) {
    if (riga.find_first_not_of(" \t\r") == std::string::npos) continue;
    vlm::Richiesta richiesta = vlm::richiesta_leggi(riga);
    vlm::RispostaComando risposta = vlm::comando_smista(*stato, richiesta);
    vlm::risposta_scrivi(risposta, uscita);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return 0;
}
