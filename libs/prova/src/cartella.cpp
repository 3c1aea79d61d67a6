/*
 * Makes a fresh folder under the system's temporary directory, which lives as long as its object.
 */
#include "prova/cartella.h"

#include <cstdlib>
#include <system_error>

#include <unistd.h>

namespace vlm::prove {

CartellaTemporanea::CartellaTemporanea() {
  std::string modello = (std::filesystem::temp_directory_path() / "vlm-prova-XXXXXX").string();
  if (!mkdtemp(modello.data())) std::abort();
  percorso_ = modello;
}

CartellaTemporanea::~CartellaTemporanea() {
  std::error_code ec;
  // With an error code, a failed removal cannot throw from the destructor.
  std::filesystem::remove_all(percorso_, ec);
}

}  // namespace vlm::prove
