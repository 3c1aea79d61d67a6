#pragma once
// A temporary folder for one test, removed at the end, and a migrated project file in it.
#include "db/migrazioni.h"
#include "db/schema_progetto.h"

#include <filesystem>
#include <string>

#include <unistd.h>

namespace vlm::prove {

class CartellaTemporanea {
 public:
  CartellaTemporanea() {
    std::string modello = (std::filesystem::temp_directory_path() / "vlm-prova-XXXXXX").string();
    if (!mkdtemp(modello.data())) std::abort();
    percorso_ = modello;
  }
  ~CartellaTemporanea() {
    std::error_code ec;
    std::filesystem::remove_all(percorso_, ec);
  }
  std::filesystem::path operator/(const std::string& nome) const { return percorso_ / nome; }
  const std::filesystem::path& percorso() const { return percorso_; }

 private:
  std::filesystem::path percorso_;
};

// A new project file "p.velmaro" in the folder, foreign keys on, with the whole schema.
inline Connessione file_progetto_migrato(const CartellaTemporanea& dir) {
  auto c = Connessione::apri((dir / "p.velmaro").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!c.ok()) std::abort();
  Connessione conn = std::move(c).valore();
  if (!chiavi_esterne_imposta(conn, true).ok() || !migrazioni_applica(conn, MIGRAZIONI_PROGETTO()).ok()) std::abort();
  return conn;
}

}  // namespace vlm::prove
