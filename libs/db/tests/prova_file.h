#pragma once
// A temporary folder for one test, removed at the end.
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

}  // namespace vlm::prove
