// Fuzzing target of ZIP reading: any bytes as an archive from elsewhere, opened with the
// reader's bounds, every entry looked up by its name and read with a small cap. Every
// failure must be an error value; nothing may crash, leak or hang.
#include "zip/lettore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

std::filesystem::path cartella;  // private, created once, removed at exit
std::filesystem::path archivio;  // cartella / "a.zip"

void cartella_rimuovi() {
  std::error_code e;
  std::filesystem::remove_all(cartella, e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  if (cartella.empty()) {
    std::string modello = (std::filesystem::temp_directory_path() / "vlm-fuzz-archivi-XXXXXX").string();
    if (::mkdtemp(modello.data()) == nullptr) std::abort();
    cartella = modello;
    archivio = cartella / "a.zip";
    std::atexit(cartella_rimuovi);
  }
  int fd = ::open(archivio.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (n > 0 && ::write(fd, dati, n) != static_cast<ssize_t>(n)) std::abort();
  ::close(fd);

  vlm::OpzioniLetturaZip opzioni;
  opzioni.voci_massime = 1000;
  opzioni.directory_massima = 1 << 20;
  auto a = vlm::ArchivioZip::apri(archivio, opzioni);
  if (!a.ok()) return 0;
  for (std::size_t i = 0; i < a->voci().size(); ++i) {
    auto trovata = a->trova(a->voci()[i].nome);
    (void)trovata;
    auto letta = a->leggi(i, 1 << 20);
    (void)letta;
    (void)vlm::zip_nome_ultimo_componente(a->voci()[i].nome);
  }
  return 0;
}
