#include "core/file.h"

#include "core/tempo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

namespace {
std::atomic<PrimaDiRinominare> prima_di_rinominare{nullptr};
std::atomic<DopoNota> dopo_nota{nullptr};
}  // namespace

void file_atomico_prima_di_rinominare(PrimaDiRinominare f) { prima_di_rinominare.store(f); }
void file_copia_dopo_nota(DopoNota f) { dopo_nota.store(f); }
std::atomic<PrimaDiCollocare> prima_di_collocare{nullptr};
void file_copia_prima_di_collocare(PrimaDiCollocare f) { prima_di_collocare.store(f); }

namespace {

Esito tutto_scrivi(int fd, std::string_view byte) {
  const char* p = byte.data();
  std::size_t resto = byte.size();
  while (resto > 0) {
    const ssize_t n = ::write(fd, p, resto);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errore_da_io_errno(errno);
    }
    p += n;
    resto -= static_cast<std::size_t>(n);
  }
  return successo();
}

bool esadecimale(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

constexpr std::size_t CIFRE_TEMPORANEO = 12;

}  // namespace

std::filesystem::path file_temporaneo_accanto(const std::filesystem::path& cartella,
                                              const std::filesystem::path& destinazione, std::string_view coda) {
  // The last twelve digits of a new global uid are random.
  const std::string uid = global_uid_nuovo();
  return cartella /
         ("." + destinazione.filename().string() + "." + uid.substr(uid.size() - CIFRE_TEMPORANEO) + std::string(coda));
}

std::filesystem::path file_temporaneo_accanto(const std::filesystem::path& destinazione, std::string_view coda) {
  return file_temporaneo_accanto(destinazione.parent_path(), destinazione, coda);
}

bool file_temporaneo_nome(std::string_view nome, std::string_view coda, std::string_view estensione) {
  // "." + the destination's name + "." + twelve hexadecimal digits + coda
  if (nome.size() < 1 + 1 + estensione.size() + 1 + CIFRE_TEMPORANEO + coda.size() || nome.front() != '.') return false;
  if (nome.substr(nome.size() - coda.size()) != coda) return false;
  nome.remove_suffix(coda.size());
  for (char ch : nome.substr(nome.size() - CIFRE_TEMPORANEO))
    if (!esadecimale(ch)) return false;
  nome.remove_suffix(CIFRE_TEMPORANEO);
  if (nome.back() != '.') return false;
  nome.remove_suffix(1);
  return nome.size() > 1 + estensione.size() && nome.substr(nome.size() - estensione.size()) == estensione;
}

Risultato<FileAtomico> FileAtomico::crea(const std::filesystem::path& destinazione, mode_t modo) {
  auto temporaneo = file_temporaneo_accanto(destinazione);
  const int fd = ::open(temporaneo.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) return errore_da_io_errno(errno);
  FileAtomico f(destinazione, std::move(temporaneo), fd);
  // Tells a write at work from one that was killed (file_atomici_abbandonati_rimuovi);
  // a file system without locks makes no failure.
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  // The umask only takes bits away: a mode asked for on purpose is set exactly.
  if (modo != MODO_FILE_UTENTE && ::fchmod(fd, modo) != 0) return errore_da_io_errno(errno);
  return f;
}

FileAtomico::FileAtomico(FileAtomico&& o) noexcept
    : destinazione_(std::move(o.destinazione_)),
      temporaneo_(std::move(o.temporaneo_)),
      fd_(o.fd_),
      confermato_(o.confermato_) {
  o.fd_ = -1;
  o.temporaneo_.clear();
}

FileAtomico::~FileAtomico() {
  if (fd_ >= 0) ::close(fd_);
  if (!confermato_ && !temporaneo_.empty()) ::unlink(temporaneo_.c_str());
}

Esito FileAtomico::scrivi(std::string_view byte) {
  if (fd_ < 0 || confermato_) invariante_violata("FileAtomico::scrivi after conferma");
  return tutto_scrivi(fd_, byte);
}

Esito FileAtomico::scrivi_a(std::uint64_t posizione, std::string_view byte) {
  if (fd_ < 0 || confermato_) invariante_violata("FileAtomico::scrivi_a after conferma");
  while (!byte.empty()) {
    const ssize_t k = ::pwrite(fd_, byte.data(), byte.size(), static_cast<off_t>(posizione));
    if (k < 0) {
      if (errno == EINTR) continue;
      return errore_da_io_errno(errno);
    }
    byte.remove_prefix(static_cast<std::size_t>(k));
    posizione += static_cast<std::uint64_t>(k);
  }
  return successo();
}

Esito FileAtomico::conferma() {
  if (fd_ < 0 || confermato_) invariante_violata("FileAtomico::conferma twice");
  if (::fsync(fd_) != 0) return errore_da_io_errno(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return errore_da_io_errno(errno);
  if (auto prova = prima_di_rinominare.load()) VLM_PROVA(prova(temporaneo_));
  if (::rename(temporaneo_.c_str(), destinazione_.c_str()) != 0) return errore_da_io_errno(errno);
  confermato_ = true;
  // The new name itself must survive a power cut too.
  return cartella_scarica(destinazione_.parent_path());
}

void file_atomici_abbandonati_rimuovi(const std::filesystem::path& destinazione) {
  const std::filesystem::path cartella = destinazione.has_parent_path() ? destinazione.parent_path() : ".";
  const std::string estensione = destinazione.extension().string();
  const std::string nome = destinazione.filename().string();
  file_abbandonati_rimuovi(cartella, [&](std::string_view n) {
    if (!file_temporaneo_nome(n, ".tmp", estensione)) return false;
    // "." + name + "." + twelve digits + ".tmp"
    return !estensione.empty() || n.substr(1, n.size() - 1 - 1 - CIFRE_TEMPORANEO - 4) == nome;
  });
}

Esito file_scrivi_atomico(const std::filesystem::path& destinazione, std::string_view byte, mode_t modo) {
  VLM_ASSEGNA(FileAtomico f, FileAtomico::crea(destinazione, modo));
  VLM_PROVA(f.scrivi(byte));
  return f.conferma();
}

Esito file_esporta_atomico(const std::filesystem::path& destinazione, std::string_view byte) {
  file_atomici_abbandonati_rimuovi(destinazione);
  return file_scrivi_atomico(destinazione, byte);
}

namespace {

// Copies `da` into `a`, created exclusively with `da`'s permission bits, flushed: the
// last way to put a file in place where the file system has no hard links. Only what
// this call created is removed on failure. EEXIST when the name is taken.
int copia_esclusiva(const std::filesystem::path& da, const std::filesystem::path& a) {
  const int sorg = ::open(da.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (sorg < 0) return errno;
  struct stat st {};
  if (::fstat(sorg, &st) != 0) {
    const int err = errno;
    ::close(sorg);
    return err;
  }
  const mode_t modo = st.st_mode & 07777;
  const int dest = ::open(a.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (dest < 0) {
    const int err = errno;
    ::close(sorg);
    return err;
  }
  int err = ::fchmod(dest, modo) == 0 ? 0 : errno;
  char buffer[1 << 16];
  while (err == 0) {
    const ssize_t n = ::read(sorg, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    auto scritto = tutto_scrivi(dest, std::string_view(buffer, static_cast<std::size_t>(n)));
    if (!scritto.ok()) err = EIO;
  }
  if (err == 0 && ::fsync(dest) != 0) err = errno;
  ::close(sorg);
  if (::close(dest) != 0 && err == 0) err = errno;
  if (err != 0) ::unlink(a.c_str());
  return err;
}

}  // namespace

Risultato<bool> file_colloca_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a) {
  // The new name is flushed with its folder, and so is the old folder, so that after a
  // power cut the file is found under one name.
  // The file is in place by then: a folder that cannot be flushed is no failure.
  auto scarica = [&]() -> Risultato<bool> {
    (void)cartella_scarica(a.parent_path());
    if (da.parent_path() != a.parent_path()) (void)cartella_scarica(da.parent_path());
    return true;
  };
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, da.c_str(), AT_FDCWD, a.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
    return scarica();
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errore_da_io_errno(errno);
#endif
  if (::link(da.c_str(), a.c_str()) != 0) {
    int err = errno;
    if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) err = copia_esclusiva(da, a);
    if (err == EEXIST) return false;
    if (err != 0) return errore_da_io_errno(err);
  }
  ::unlink(da.c_str());
  return scarica();
}

Risultato<bool> file_nuovo_crea(const std::filesystem::path& percorso, mode_t modo, std::string_view contenuto) {
  const int fd = ::open(percorso.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    return errore_da_io_errno(errno);
  }
  Esito e = ::fchmod(fd, modo) == 0 ? tutto_scrivi(fd, contenuto) : Esito(errore_da_io_errno(errno));
  if (::close(fd) != 0 && e.ok()) e = errore_da_io_errno(errno);
  if (!e.ok()) {
    ::unlink(percorso.c_str());
    return std::move(e).errore();
  }
  return true;
}

Esito file_scarica(const std::filesystem::path& percorso) {
  const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errore_da_io_errno(errno);
  const int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (err != 0) return errore_da_io_errno(err);
  return successo();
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

namespace {

// True when the open file lies on a file system that holds data: not the kernel's views
// (process and system information, devices, control files), whatever link led there.
// Both the file system's type and the real path of the opened file are checked.
bool file_system_reale(int fd, const std::filesystem::path& percorso) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  constexpr unsigned long VIRTUALI[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
      0xcafe4a11,  // bpf
      0xde5e81e4,  // efivarfs
      0x6165676c,  // pstore
      0x62656570,  // configfs
      0x1cd1,      // devpts
  };
  const auto tipo = static_cast<unsigned long>(fs.f_type);
  for (unsigned long v : VIRTUALI)
    if (tipo == v) return false;
  std::string reale;
  char buf[PATH_MAX];
  const std::string collegamento = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(collegamento.c_str(), buf, sizeof buf);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
    reale.assign(buf, static_cast<std::size_t>(n));
  } else if (char* r = ::realpath(percorso.c_str(), nullptr)) {
    reale = r;
    std::free(r);
  } else {
    return false;
  }
  for (std::string_view radice : {"/proc", "/sys", "/dev"}) {
    if (reale.compare(0, radice.size(), radice) == 0 && (reale.size() == radice.size() || reale[radice.size()] == '/'))
      return false;
  }
  return true;
}

}  // namespace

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
  if (!S_ISREG(st.st_mode) || !file_system_reale(fd, percorso)) {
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

namespace {
std::atomic<DopoIlNome> dopo_il_nome{nullptr};

// The one way a FileInCorso gets a name: the file `senza_nome` (a descriptor of a file made
// without a name) linked at `percorso`, or, with -1, a new file created exclusively there.
// The descriptor of the named file, or -1 with errno. A test sees the name the moment it
// exists (file_in_corso_dopo_il_nome), whatever was done to the file before.
int nome_dai(const std::filesystem::path& percorso, int senza_nome, mode_t modo) {
  int fd = -1;
  if (senza_nome >= 0) {
    const std::string proprio = "/proc/self/fd/" + std::to_string(senza_nome);
    // Like O_EXCL: an existing name, a link among them, is never replaced.
    if (::linkat(AT_FDCWD, proprio.c_str(), AT_FDCWD, percorso.c_str(), AT_SYMLINK_FOLLOW) == 0) fd = senza_nome;
  } else {
    fd = ::open(percorso.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, modo);
  }
  if (fd < 0) return -1;
  const int err = errno;
  if (DopoIlNome f = dopo_il_nome.load()) f(percorso);
  errno = err;
  return fd;
}

// Renames `da` to `a` without replacing a file there: the file keeps its inode, and with
// it the lock held on it. Where the file system has no such rename, a hard link claims
// the name and the old one goes; where it has no hard links either, a plain rename (the
// names are random: nobody else makes them). 0 or the errno.
int rinomina_esclusiva(const std::filesystem::path& da, const std::filesystem::path& a) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, da.c_str(), AT_FDCWD, a.c_str(), 1u /* RENAME_NOREPLACE */) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  if (::link(da.c_str(), a.c_str()) == 0) {
    ::unlink(da.c_str());
    return 0;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
  struct stat st {};
  if (::lstat(a.c_str(), &st) == 0) return EEXIST;
  return ::rename(da.c_str(), a.c_str()) == 0 ? 0 : errno;
}

// The provisional name under which a file is made where the file system cannot make it
// without a name: its own name with this after it.
constexpr std::string_view CODA_PROVVISORIA = "~";

}  // namespace

void file_in_corso_dopo_il_nome(DopoIlNome f) { dopo_il_nome.store(f); }

Risultato<FileInCorso> FileInCorso::crea(const std::filesystem::path& percorso, mode_t modo,
                                         std::string_view contenuto) {
  // Where the file system allows it, the file is made without a name, locked and filled,
  // and only then given its name: another instance's start-up that lists the folder
  // meanwhile can never take it for a killed run's file and remove it under this run.
  {
    const std::filesystem::path cartella = percorso.has_parent_path() ? percorso.parent_path() : ".";
    const int fd = ::open(cartella.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, modo);
    if (fd >= 0) {
      FileInCorso f(fd);
      if (::fchmod(fd, modo) != 0) return errore_da_io_errno(errno);
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      VLM_PROVA(tutto_scrivi(fd, contenuto));
      if (nome_dai(percorso, fd, modo) >= 0) return f;
      const int err = errno;
      std::error_code ec;
      if (err != ENOENT || std::filesystem::exists("/proc/self/fd", ec)) return errore_da_io_errno(err);
      // Without /proc the file cannot be named: made below as on other file systems.
    } else if (const int err = errno; err != EOPNOTSUPP && err != EISDIR && err != EINVAL) {
      return errore_da_io_errno(err);
    }
  }
  // Elsewhere it is made under a provisional name, locked and filled there, and only then
  // renamed to its own name: under that name it is never seen unlocked. A start-up that
  // removed the provisional file in the moment before the lock (file_abbandonati_rimuovi
  // takes it for a killed run's) makes the rename fail, and the file is made again.
  const std::filesystem::path provvisorio = percorso.string() + std::string(CODA_PROVVISORIA);
  for (int tentativo = 1;; ++tentativo) {
    const int fd = nome_dai(provvisorio, -1, modo);
    if (fd < 0) return errore_da_io_errno(errno);
    FileInCorso f(fd);
    Esito e = ::fchmod(fd, modo) == 0 ? successo() : Esito(errore_da_io_errno(errno));
    // A file system without locks (some network shares) makes no failure: such a file
    // is then never taken for a killed run's, since nobody can lock it either.
    if (e.ok()) (void)::flock(fd, LOCK_EX | LOCK_NB);
    if (e.ok()) e = tutto_scrivi(fd, contenuto);
    const int err = e.ok() ? rinomina_esclusiva(provvisorio, percorso) : 0;
    if (e.ok() && err == 0) {
      if (DopoIlNome g = dopo_il_nome.load()) g(percorso);
      return f;
    }
    ::unlink(provvisorio.c_str());
    if (!e.ok()) return std::move(e).errore();
    if (err != ENOENT || tentativo == 3) return errore_da_io_errno(err);
  }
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
    if (coda) continue;
    // A file made under its provisional name (FileInCorso) and left there by a kill.
    const bool provvisorio = nome.size() > CODA_PROVVISORIA.size() &&
                             nome.substr(nome.size() - CODA_PROVVISORIA.size()) == CODA_PROVVISORIA &&
                             nostro(nome.substr(0, nome.size() - CODA_PROVVISORIA.size()));
    if (provvisorio || nostro(nome)) principali.emplace_back(nome);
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

namespace vlm {

Esito cartella_privata_garantisci(const std::filesystem::path& cartella) {
  if (::mkdir(cartella.c_str(), 0700) != 0 && errno != EEXIST) return errore_da_io_errno(errno);
  struct stat st {};
  if (::lstat(cartella.c_str(), &st) != 0) return errore_da_io_errno(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 0077) != 0) {
    return errore_da_io_testo("the folder " + cartella.string() + " is not a private folder of this user");
  }
  return successo();
}

namespace {

bool cartella_utilizzabile(const char* p) { return p && *p == '/' && ::access(p, W_OK | X_OK) == 0; }

constexpr std::string_view CODA_COSTRUZIONE = ".build";

bool file_in_costruzione_nome(std::string_view nome) { return file_temporaneo_nome(nome, CODA_COSTRUZIONE); }

}  // namespace

Risultato<std::filesystem::path> cartella_privata_programma() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path base = cartella_utilizzabile(runtime) ? runtime
                                     : cartella_utilizzabile(tmp)   ? tmp
                                                                    : "/tmp";
  std::filesystem::path cartella = base / ("velmaro-" + std::to_string(::geteuid()));
  VLM_PROVA(cartella_privata_garantisci(cartella));
  return cartella;
}

Risultato<std::filesystem::path> file_in_costruzione_percorso(const std::filesystem::path& destinazione) {
  VLM_ASSEGNA(std::filesystem::path cartella, cartella_privata_programma());
  file_abbandonati_rimuovi(cartella, file_in_costruzione_nome);
  return file_temporaneo_accanto(cartella, destinazione, CODA_COSTRUZIONE);
}

namespace {

// While a finished file is copied beside its destination (file_copia_colloca_senza_sostituire),
// a locked note in the private folder names the destination's folder, the tail of the
// temporary sibling and the destination's extension, one a line: a start-up that finds the
// note of a killed run removes the sibling it left there, which may hold secrets.
constexpr std::string_view CODA_NOTA = ".place";

std::string nota_collocamento(const std::filesystem::path& cartella, std::string_view coda,
                              std::string_view estensione) {
  return cartella.string() + "\n" + std::string(coda) + "\n" + std::string(estensione) + "\n";
}

void note_collocamento_abbandonate_rimuovi(const std::filesystem::path& privata) {
  std::error_code ec;
  std::vector<std::string> note;
  for (std::filesystem::directory_iterator it(privata, ec), fine; !ec && it != fine; it.increment(ec)) {
    const std::string nome = it->path().filename().string();
    if (file_temporaneo_nome(nome, CODA_NOTA)) note.push_back(nome);
  }
  for (const auto& nome : note) {
    const std::filesystem::path percorso = privata / nome;
    const int fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    // A run still at work holds its note locked.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > 8192 ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      continue;
    }
    std::string testo(static_cast<std::size_t>(st.st_size), '\0');
    const ssize_t letti = ::read(fd, testo.data(), testo.size());
    testo.resize(letti > 0 ? static_cast<std::size_t>(letti) : 0);
    std::vector<std::string> righe;
    for (std::size_t i = 0, j; (j = testo.find('\n', i)) != std::string::npos; i = j + 1)
      righe.push_back(testo.substr(i, j - i));
    if (righe.size() == 3 && !righe[0].empty() && !righe[1].empty()) {
      file_abbandonati_rimuovi(righe[0],
                               [&](std::string_view n) { return file_temporaneo_nome(n, righe[1], righe[2]); });
    }
    ::unlink(percorso.c_str());
    ::close(fd);
  }
}

}  // namespace

void file_in_costruzione_abbandonati_rimuovi() {
  auto cartella = cartella_privata_programma();
  if (!cartella.ok()) return;
  file_abbandonati_rimuovi(*cartella, file_in_costruzione_nome);
  note_collocamento_abbandonate_rimuovi(*cartella);
}

namespace {

// The bytes of the open file `sorg` appended to the open file `dest`, then flushed.
Esito byte_copia_scarica(int sorg, int dest) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(sorg, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) return errore_da_io_errno(errno);
      continue;
    }
    VLM_PROVA(tutto_scrivi(dest, std::string_view(buffer, static_cast<std::size_t>(n))));
  }
  if (::fsync(dest) != 0) return errore_da_io_errno(errno);
  return successo();
}

// The copy made as a file without a name in the destination's folder (O_TMPFILE), named
// only once whole, by a link that never replaces: no moment leaves a file beside the
// destination, so a kill leaves nothing there at all. Empty when the file system or the
// kernel cannot do it (no O_TMPFILE, no /proc): the caller then copies through a sibling.
std::optional<Risultato<bool>> copia_senza_nome_colloca(const std::filesystem::path& da,
                                                        const std::filesystem::path& cartella,
                                                        const std::filesystem::path& a, mode_t modo) {
  const int dest = ::open(cartella.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, modo);
  if (dest < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
    return Risultato<bool>(errore_da_io_errno(errno));
  }
  struct Chiudi {
    int fd;
    ~Chiudi() { ::close(fd); }
  } chiudi{dest};
  // The mode exactly, not reduced by the umask, as for the sibling.
  if (::fchmod(dest, modo) != 0) return Risultato<bool>(errore_da_io_errno(errno));
  const int sorg = ::open(da.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (sorg < 0) return Risultato<bool>(errore_da_io_errno(errno));
  Esito e = byte_copia_scarica(sorg, dest);
  ::close(sorg);
  if (!e.ok()) return Risultato<bool>(std::move(e).errore());
  if (auto prova = prima_di_collocare.load()) prova(cartella);
  if (nome_dai(a, dest, modo) < 0) {
    const int err = errno;
    if (err == EEXIST) return Risultato<bool>(false);
    std::error_code ec;
    if (err == ENOENT && !std::filesystem::exists("/proc/self/fd", ec)) return std::nullopt;
    return Risultato<bool>(errore_da_io_errno(err));
  }
  (void)cartella_scarica(cartella);
  return Risultato<bool>(true);
}

}  // namespace

Risultato<bool> file_copia_colloca_senza_sostituire(const std::filesystem::path& da, const std::filesystem::path& a,
                                                    std::string_view coda, mode_t modo) {
  const std::filesystem::path cartella = a.has_parent_path() ? a.parent_path() : std::filesystem::path(".");
  const std::string estensione = a.extension().string();
  file_abbandonati_rimuovi(cartella,
                           [&](std::string_view nome) { return file_temporaneo_nome(nome, coda, estensione); });
  // The note that lets a start-up remove the sibling of a killed run (see CODA_NOTA); it
  // goes when this call ends, after the sibling.
  struct Nota {
    std::filesystem::path p;
    std::optional<FileInCorso> blocco;
    ~Nota() {
      if (!p.empty()) ::unlink(p.c_str());
    }
  } nota;
  if (auto privata = cartella_privata_programma(); privata.ok()) {
    const std::filesystem::path p = file_temporaneo_accanto(*privata, a, CODA_NOTA);
    std::error_code ec;
    const std::filesystem::path assoluta = std::filesystem::absolute(cartella, ec);
    // Made locked: a start-up never sees it under its name unlocked, and so never takes
    // the note of this run for a killed one's.
    auto creata =
        FileInCorso::crea(p, MODO_FILE_PRIVATO, nota_collocamento(ec ? cartella : assoluta, coda, estensione));
    if (creata.ok()) {
      nota.p = p;
      nota.blocco.emplace(std::move(creata).valore());
      if (auto prova = dopo_nota.load()) prova(p);
    }
  }
  if (auto fatto = copia_senza_nome_colloca(da, cartella, a, modo)) return std::move(*fatto);
  const std::filesystem::path temporaneo = file_temporaneo_accanto(cartella, a, coda);
  VLM_ASSEGNA(FileInCorso in_corso, FileInCorso::crea(temporaneo, modo));
  (void)in_corso;
  struct Pulizia {
    const std::filesystem::path& p;
    bool attiva = true;
    ~Pulizia() {
      if (attiva) ::unlink(p.c_str());
    }
  } pulizia{temporaneo};
  const int sorg = ::open(da.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (sorg < 0) return errore_da_io_errno(errno);
  const int dest = ::open(temporaneo.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (dest < 0) {
    const int err = errno;
    ::close(sorg);
    return errore_da_io_errno(err);
  }
  Esito e = byte_copia_scarica(sorg, dest);
  ::close(sorg);
  if (::close(dest) != 0 && e.ok()) e = errore_da_io_errno(errno);
  VLM_PROVA(e);
  if (auto prova = prima_di_collocare.load()) prova(cartella);
  VLM_ASSEGNA(bool collocato, file_colloca_senza_sostituire(temporaneo, a));
  pulizia.attiva = !collocato;
  return collocato;
}

}  // namespace vlm
