#include "core/tempo.h"
#include "db/progetto.h"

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

}  // namespace

Esito progetto_copia_esporta(const Connessione& c, const std::filesystem::path& dest) {
  struct stat st {};
  if (::lstat(dest.c_str(), &st) == 0) return file_esiste(dest);
  if (!utf8_valido(dest.string())) return Errore("io.invalid_path");
  // The copy is made and cleaned under a temporary name next to the destination and
  // renamed into place only when clean: a failure never leaves a copy that still
  // carries this project's synchronisation secret.
  const std::filesystem::path temporaneo =
      dest.parent_path() / ("." + dest.filename().string() + "." + global_uid_nuovo().substr(24) + ".tmp");
  struct Pulizia {
    const std::filesystem::path& p;
    ~Pulizia() {
      std::error_code ec;
      std::filesystem::remove(p, ec);
    }
  } pulizia{temporaneo};
  VLM_PROVA(comando_esegui(c, "VACUUM INTO ?1", {ValoreSql::di_testo(temporaneo.string())}));
  VLM_PROVA(copia_pulisci(temporaneo));
  // Link-free rename that refuses to replace an entry created meanwhile.
  if (::link(temporaneo.c_str(), dest.c_str()) != 0) {
    const int err = errno;
    if (err == EEXIST) return file_esiste(dest);
    return errore_da_io_errno(err);
  }
  return successo();
}

}  // namespace vlm
