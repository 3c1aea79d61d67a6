#include "core/file.h"

#include "core/tempo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

namespace {
std::atomic<PrimaDiRinominare> prima_di_rinominare{nullptr};
}  // namespace

void file_atomico_prima_di_rinominare(PrimaDiRinominare f) { prima_di_rinominare.store(f); }

Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte, mode_t modo) {
  auto nome = destinazione.filename().string();
  auto temporaneo = destinazione.parent_path() / ("." + nome + "." + global_uid_nuovo() + ".tmp");
  int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) return errore_da_io_errno(errno);
  auto fallisci = [&](int err) {
    ::close(fd);
    ::unlink(temporaneo.c_str());
    return errore_da_io_errno(err);
  };
  // The umask only takes bits away: a mode asked for on purpose is set exactly.
  if (modo != MODO_FILE_UTENTE && ::fchmod(fd, modo) != 0) return fallisci(errno);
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

Risultato<FileInCorso> FileInCorso::crea(const std::filesystem::path& percorso, mode_t modo) {
  const int fd = ::open(percorso.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) return errore_da_io_errno(errno);
  FileInCorso f(fd);
  if (::fchmod(fd, modo) != 0) {
    const int err = errno;
    ::unlink(percorso.c_str());
    return errore_da_io_errno(err);
  }
  // A file system without locks (some network shares) makes no failure: such a file
  // is then never taken for a killed run's, since nobody can lock it either.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  return f;
}

Risultato<FileInCorso> FileInCorso::blocca(const std::filesystem::path& percorso) {
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errore_da_io_errno(errno);
  FileInCorso f(fd);
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  return f;
}

FileInCorso& FileInCorso::operator=(FileInCorso&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

FileInCorso::~FileInCorso() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr std::string_view CODE_SQLITE[] = {"-journal", "-wal", "-shm"};

// A regular file of this user, opened without following a link or waiting on a pipe.
int file_nostro_apri(int cartella, const char* nome) {
  const int fd = ::openat(cartella, nome, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

void file_abbandonati_rimuovi(const std::filesystem::path& cartella,
                              const std::function<bool(std::string_view nome)>& nostro) {
  const int dfd = ::open(cartella.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return;
  DIR* d = ::fdopendir(dfd);
  if (!d) {
    ::close(dfd);
    return;
  }
  std::vector<std::string> principali;
  std::vector<std::pair<std::string, std::string>> code;  // journal name, its database's name
  while (const dirent* e = ::readdir(d)) {
    const std::string_view nome(e->d_name);
    bool coda = false;
    for (auto c : CODE_SQLITE) {
      if (nome.size() > c.size() && nome.substr(nome.size() - c.size()) == c &&
          nostro(nome.substr(0, nome.size() - c.size()))) {
        code.emplace_back(nome, nome.substr(0, nome.size() - c.size()));
        coda = true;
        break;
      }
    }
    if (!coda && nostro(nome)) principali.emplace_back(nome);
  }
  for (const auto& nome : principali) {
    const int fd = file_nostro_apri(dfd, nome.c_str());
    if (fd < 0) continue;
    // A run still at work holds its lock; the lock of a killed one went with it.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlinkat(dfd, nome.c_str(), 0);
    ::close(fd);
  }
  for (const auto& [nome, base] : code) {
    struct stat st {};
    // A journal whose database is gone is left over by the same run.
    if (::fstatat(dfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
    const int fd = file_nostro_apri(dfd, nome.c_str());
    if (fd < 0) continue;
    ::close(fd);
    ::unlinkat(dfd, nome.c_str(), 0);
  }
  ::closedir(d);
}

}  // namespace vlm
