// Fuzzing target of the hub's package reader: any bytes as a package file from another
// workstation, read, written back in canonical form and checked against a secret. Every
// fault must be an error value; a package that reads must read again the same from its
// own file text.
#include "sync/pacchetto.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view byte(reinterpret_cast<const char*>(dati), n);
  auto letto = vlm::sync::pacchetto_leggi(byte);
  if (!letto.ok()) return 0;
  (void)vlm::sync::pacchetto_verifica(*letto, std::string(64, 'a'), letto->package.meta.projectFingerprint);
  const std::string testo = vlm::sync::pacchetto_file_testo(*letto);
  auto riletto = vlm::sync::pacchetto_leggi(testo);
  if (!riletto.ok() ||
      vlm::sync::pacchetto_serializza(riletto->package) != vlm::sync::pacchetto_serializza(letto->package)) {
    std::fprintf(stderr, "fuzz_pacchetti: the canonical text of a package does not read back the same\n");
    std::abort();
  }
  return 0;
}
