#include "core/file.h"

#include "core/tempo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>

namespace vlm {

namespace {
std::atomic<PrimaDiRinominare> prima_di_rinominare{nullptr};
}  // namespace

void file_atomico_prima_di_rinominare(PrimaDiRinominare f) { prima_di_rinominare.store(f); }

Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte) {
  auto nome = destinazione.filename().string();
  auto temporaneo = destinazione.parent_path() / ("." + nome + "." + global_uid_nuovo() + ".tmp");
  int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return errore_da_io_errno(errno);
  auto fallisci = [&](int err) {
    ::close(fd);
    ::unlink(temporaneo.c_str());
    return errore_da_io_errno(err);
  };
  const char* p = byte.data();
  std::size_t resto = byte.size();
  while (resto > 0) {
    ssize_t n = ::write(fd, p, resto);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallisci(errno);
    }
    p += n;
    resto -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fallisci(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temporaneo.c_str());
    return errore_da_io_errno(err);
  }
  if (auto prova = prima_di_rinominare.load()) {
    Esito e = prova(temporaneo);
    if (!e.ok()) {
      ::unlink(temporaneo.c_str());
      return e;
    }
  }
  if (::rename(temporaneo.c_str(), destinazione.c_str()) != 0) {
    int err = errno;
    ::unlink(temporaneo.c_str());
    return errore_da_io_errno(err);
  }
  // The new name itself must survive a power cut too.
  return cartella_scarica(destinazione.parent_path());
}

Esito cartella_scarica(const std::filesystem::path& cartella) {
  const std::filesystem::path dir = cartella.empty() ? std::filesystem::path(".") : cartella;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errore_da_io_errno(errno);
  int err = 0;
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    if (errno != EINVAL && errno != ENOTSUP) err = errno;
    break;
  }
  ::close(fd);
  if (err != 0) return errore_da_io_errno(err);
  return successo();
}

Risultato<std::string> file_leggi(const std::filesystem::path& percorso) {
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errore_da_io_errno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return errore_da_io_errno(err);
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return errore_da_io_errno(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

Risultato<std::string> file_leggi_limitato(const std::filesystem::path& percorso, std::uint64_t massimo) {
  // Non-blocking, so that opening a named pipe cannot wait for a writer; the type is
  // checked on the opened descriptor, so the file read is the file checked.
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errore_da_io_errno(errno);
  auto fallisci = [fd](Errore e) {
    ::close(fd);
    return e;
  };
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fallisci(errore_da_io_errno(errno));
  if (!S_ISREG(st.st_mode)) {
    Errore e("io.error");
    e.imposta("detail", "not a regular file");
    return fallisci(std::move(e));
  }
  auto troppo_grande = [massimo] {
    Errore e("file.too_large");
    e.imposta("max", static_cast<std::int64_t>(massimo));
    return e;
  };
  if (static_cast<std::uint64_t>(st.st_size) > massimo) return fallisci(troppo_grande());
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const std::uint64_t resto = massimo + 1 - out.size();
    ssize_t n = ::read(fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, resto)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fallisci(errore_da_io_errno(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > massimo) return fallisci(troppo_grande());
  }
  ::close(fd);
  return out;
}

}  // namespace vlm
