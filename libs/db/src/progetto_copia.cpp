#include "core/file.h"
#include "core/tempo.h"
#include "db/progetto.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vlm {

namespace {

Errore file_esiste(const std::filesystem::path& p) {
  return errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(p.string()));
}

Esito copia_pulisci(const std::filesystem::path& copia) {
  VLM_ASSEGNA(Connessione c, Connessione::apri(copia.string(), SQLITE_OPEN_READWRITE));
  VLM_PROVA(c.esegui("DELETE FROM hub_sync_state; DELETE FROM login_attempt; DELETE FROM document_access; "
                     "DELETE FROM dirty_entity;"));
  VLM_PROVA(comando_esegui(c, "UPDATE project SET sync_secret = ?1, sync_fingerprint = ?2",
                           {ValoreSql::di_testo(sync_secret_nuovo()), ValoreSql::di_testo(global_uid_nuovo())}));
  VLM_PROVA(c.esegui("VACUUM"));
  return successo();
}

// Where the destination's file system has no hard links (FAT on a USB stick), the copy is
// put in place by creating the destination exclusively and copying the bytes into it.
Esito copia_esclusiva(const std::filesystem::path& da, const std::filesystem::path& a) {
  const int dest = ::open(a.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, MODO_FILE_PRIVATO);
  if (dest < 0) return errno == EEXIST ? file_esiste(a) : errore_da_io_errno(errno);
  const int sorg = ::open(da.c_str(), O_RDONLY | O_CLOEXEC);
  int err = sorg < 0 ? errno : 0;
  char buffer[1 << 16];
  while (err == 0) {
    const ssize_t n = ::read(sorg, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno != EINTR) err = errno;
      continue;
    }
    for (ssize_t scritti = 0; err == 0 && scritti < n;) {
      const ssize_t w = ::write(dest, buffer + scritti, static_cast<std::size_t>(n - scritti));
      if (w < 0 && errno != EINTR) err = errno;
      if (w > 0) scritti += w;
    }
  }
  if (err == 0 && ::fsync(dest) != 0) err = errno;
  if (sorg >= 0) ::close(sorg);
  if (::close(dest) != 0 && err == 0) err = errno;
  if (err != 0) {
    // Only what this call created goes: the exclusive create made it ours.
    std::error_code ec;
    std::filesystem::remove(a, ec);
    return errore_da_io_errno(err);
  }
  return successo();
}

}  // namespace

Esito progetto_file_colloca(const std::filesystem::path& temporaneo, const std::filesystem::path& dest) {
  // A rename that refuses to replace an entry created meanwhile: a hard link to the
  // finished file, the temporary name then dropped by the caller.
  if (::link(temporaneo.c_str(), dest.c_str()) != 0) {
    const int err = errno;
    if (err == EEXIST) return file_esiste(dest);
    if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS) return copia_esclusiva(temporaneo, dest);
    return errore_da_io_errno(err);
  }
  return successo();
}

std::filesystem::path progetto_temporaneo_accanto(const std::filesystem::path& cartella,
                                                  const std::filesystem::path& dest) {
  return cartella / ("." + dest.filename().string() + "." + global_uid_nuovo().substr(24) + ".tmp");
}

bool progetto_temporaneo_nome(std::string_view nome, std::string_view coda) {
  // "." + a project file's name + "." + twelve hexadecimal digits + coda
  constexpr std::string_view ESTENSIONE = ".velmaro.";
  constexpr std::size_t CIFRE = 12;
  if (nome.size() < 1 + 1 + ESTENSIONE.size() + CIFRE + coda.size() || nome.front() != '.') return false;
  if (nome.substr(nome.size() - coda.size()) != coda) return false;
  nome.remove_suffix(coda.size());
  for (char ch : nome.substr(nome.size() - CIFRE))
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  nome.remove_suffix(CIFRE);
  return nome.size() > 1 + ESTENSIONE.size() && nome.substr(nome.size() - ESTENSIONE.size()) == ESTENSIONE;
}

Errore errore_percorso_nascosto_sostituisci(const Errore& e, const std::filesystem::path& temporaneo,
                                            const std::filesystem::path& dest) {
  Errore errore = e;
  const std::string nascosto = temporaneo.string();
  for (const auto& [nome, valore] : e.params()) {
    if (!valore.is_string()) continue;
    std::string t = valore.get<std::string>();
    for (auto i = t.find(nascosto); i != std::string::npos; i = t.find(nascosto, i + dest.string().size()))
      t.replace(i, nascosto.size(), dest.string());
    errore.imposta(nome, Json(std::move(t)));
  }
  return errore;
}

Esito progetto_copia_esporta(const Connessione& c, const std::filesystem::path& dest) {
  struct stat st {};
  if (::lstat(dest.c_str(), &st) == 0) return file_esiste(dest);
  if (!utf8_valido(dest.string())) return Errore("io.invalid_path");
  std::error_code ec;
  const auto cartella = std::filesystem::canonical(dest.has_parent_path() ? dest.parent_path() : ".", ec);
  if (ec) return errore_da_io(ec);
  // The copy is made and cleaned under a temporary name next to the destination and
  // put in place only when clean: a failure never leaves a copy that still carries this
  // project's synchronisation secret. The name is absolute, so SQLite reads it as a file
  // name whatever the user's path looks like.
  // The copy holds every password hash and, until it is cleaned, the live secret: the
  // temporary file is its owner's alone from the start, and what a killed copy left here
  // goes now.
  file_abbandonati_rimuovi(cartella, [](std::string_view nome) { return progetto_temporaneo_nome(nome, ".tmp"); });
  const std::filesystem::path temporaneo = progetto_temporaneo_accanto(cartella, dest);
  VLM_ASSEGNA(FileInCorso in_corso, FileInCorso::crea(temporaneo));
  struct Pulizia {
    const std::filesystem::path& p;
    ~Pulizia() {
      for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((p.string() + coda).c_str());
    }
  } pulizia{temporaneo};
  Esito e = [&]() -> Esito {
    // VACUUM INTO fills the empty file made above and keeps its mode.
    VLM_PROVA(comando_esegui(c, "VACUUM INTO ?1", {ValoreSql::di_testo(temporaneo.string())}));
    VLM_PROVA(copia_pulisci(temporaneo));
    return progetto_file_colloca(temporaneo, dest);
  }();
  if (e.ok()) return e;
  // The user chose one path: an error never names the temporary one.
  return errore_percorso_nascosto_sostituisci(e.errore(), temporaneo, dest);
}

}  // namespace vlm
