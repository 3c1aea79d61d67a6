// Fuzzing target of the device library's CSV reader: any bytes as a CSV file, split into
// records and imported into a fresh in-memory library. The import runs inside a
// transaction that is rolled back, so every input starts from the same empty library.
// Every fault must be an error value or a refused record.
#include "libreria/csv.h"
#include "db/connessione.h"
#include "db/migrazioni.h"
#include "libreria/file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

vlm::Connessione& libreria() {
  static std::optional<vlm::Connessione> c;
  if (!c) {
    auto aperta = vlm::Connessione::apri_memoria();
    if (!aperta.ok() || !vlm::migrazioni_applica(*aperta, vlm::MIGRAZIONI_LIBRERIA()).ok() ||
        !aperta->esegui("PRAGMA foreign_keys = ON").ok()) {
      std::fprintf(stderr, "fuzz_csv: the in-memory library cannot be made\n");
      std::abort();
    }
    c.emplace(std::move(aperta).valore());
  }
  return *c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view testo(reinterpret_cast<const char*>(dati), n);
  (void)vlm::csv_record_leggi(testo);
  const vlm::Connessione& c = libreria();
  auto t = vlm::Transazione::inizia(c);
  if (!t.ok()) std::abort();
  (void)vlm::csv_libreria_importa(c, testo);
  return 0;  // the transaction rolls back here
}
