// Fuzzing target of project-file opening: any bytes as a project file from elsewhere,
// opened with the full checks, upgrades and repairs, then closed. A file that fails one
// of the checks made before anything is written must be left byte for byte as it was.
//
// An input that passes the checks with no user in it gets an administrator account,
// that is one Argon2id hash: such inputs take tens of milliseconds each.
#include "db/progetto.h"
#include "documenti/servizi.h"
#include "sif/dispositivi.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace {

std::filesystem::path cartella;  // private, created once, removed at exit
std::filesystem::path progetto;  // cartella / "p.velmaro"

void cartella_rimuovi() {
  std::error_code e;
  std::filesystem::remove_all(cartella, e);
}

std::string file_leggi(const std::filesystem::path& p) {
  std::string out;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return out;
  char blocco[65536];
  for (;;) {
    ssize_t n = ::read(fd, blocco, sizeof blocco);
    if (n <= 0) break;
    out.append(blocco, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

void file_scrivi(const std::filesystem::path& p, std::string_view dati) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    std::perror("fuzz_progetti: open");
    std::abort();
  }
  while (!dati.empty()) {
    ssize_t n = ::write(fd, dati.data(), dati.size());
    if (n <= 0) {
      std::perror("fuzz_progetti: write");
      std::abort();
    }
    dati.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// The refusals of the checks that opening makes before it writes anything.
bool rifiuto_dei_controlli(const std::string& chiave) {
  static constexpr std::string_view CHIAVI[] = {
      "file.wrong_type",           "file.newer_than_app", "project.not_a_project_file",
      "project.unexpected_schema", "project.damaged",     "project.read_only"};
  for (auto k : CHIAVI) {
    if (chiave == k) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The services that the database layer calls back into, as the program installs them.
  vlm::documenti_servizi_registra();
  vlm::sif_servizi_registra();
  const char* tmp = std::getenv("TMPDIR");
  std::string modello = std::string(tmp && *tmp ? tmp : "/tmp") + "/vlm-fuzz-XXXXXX";
  if (!::mkdtemp(modello.data())) {
    std::perror("fuzz_progetti: mkdtemp");
    std::abort();
  }
  cartella = modello;
  progetto = cartella / "p.velmaro";
  std::atexit(cartella_rimuovi);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t dimensione) {
  // Nothing of an earlier input may remain: a journal left behind would be replayed.
  for (const char* suffisso : {"", "-journal", "-wal", "-shm"}) {
    std::error_code e;
    std::filesystem::remove(progetto.string() + suffisso, e);
  }
  const std::string_view byte(reinterpret_cast<const char*>(dati), dimensione);
  file_scrivi(progetto, byte);
  std::string chiave;
  {
    auto aperto = vlm::progetto_apri_db(progetto);
    if (!aperto.ok()) chiave = aperto.errore().key();
  }
  if (rifiuto_dei_controlli(chiave)) {
    if (file_leggi(progetto) != byte) {
      std::fprintf(stderr, "fuzz_progetti: a file refused with %s was changed\n", chiave.c_str());
      std::abort();
    }
  }
  return 0;
}
