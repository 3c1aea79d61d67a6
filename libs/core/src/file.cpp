#include "core/file.h"

#include "core/tempo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

namespace vlm {

Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte) {
  std::array<std::uint8_t, 8> r{};
  byte_casuali(r.data(), r.size());
  std::string suffisso;
  for (auto b : r) suffisso += "0123456789abcdef"[b & 15];
  auto nome = destinazione.filename().string();
  auto temporaneo = destinazione.parent_path() / ("." + nome + "." + suffisso + ".tmp");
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
  if (::rename(temporaneo.c_str(), destinazione.c_str()) != 0) {
    int err = errno;
    ::unlink(temporaneo.c_str());
    return errore_da_io_errno(err);
  }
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
  auto troppo_grande = [&] {
    return errore_con_numero(Errore("file.too_large"), "max", static_cast<std::int64_t>(massimo));
  };
  // Non-blocking open: a FIFO or a device named by the user must not hang the program
  // before it is refused.
  int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errore_da_io_errno(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return errore_da_io_errno(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return errore_da_io_testo(percorso.string() + " is not a regular file");
  }
  if (static_cast<std::uint64_t>(st.st_size) > massimo) {
    ::close(fd);
    return troppo_grande();
  }
  std::string out;
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const std::uint64_t resto = massimo + 1 - out.size();
    ssize_t n = ::read(fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, resto)));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return errore_da_io_errno(err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > massimo) {
      ::close(fd);
      return troppo_grande();
    }
  }
  ::close(fd);
  return out;
}

}  // namespace vlm
