#include "core/file.h"
#include "core/tempo.h"
#include "db/progetto.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vlm {

namespace {

Errore file_esiste(const std::filesystem::path& p) {
  return errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(p.string()));
}

Esito copia_pulisci(const std::filesystem::path& copia) {
  VLM_ASSEGNA(Connessione c, Connessione::apri(copia.string(), SQLITE_OPEN_READWRITE));
  VLM_PROVA(
      c.esegui("DELETE FROM hub_sync_state; DELETE FROM login_attempt; DELETE FROM document_access; "
               "DELETE FROM dirty_entity;"));
  VLM_PROVA(comando_esegui(c, "UPDATE project SET sync_secret = ?1, sync_fingerprint = ?2",
                           {ValoreSql::di_testo(sync_secret_nuovo()), ValoreSql::di_testo(global_uid_nuovo())}));
  VLM_PROVA(c.esegui("VACUUM"));
  return successo();
}

}  // namespace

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
  // The copy holds every password hash and, until it is cleaned, this project's live
  // synchronisation secret: it is made and cleaned in the program's private folder, and
  // only the clean copy reaches the destination's folder, through a temporary sibling
  // put in place without replacing anything. What killed copies left in either folder
  // goes first. The names are absolute, so SQLite reads them as file names.
  VLM_ASSEGNA(const std::filesystem::path temporaneo, file_in_costruzione_percorso(cartella / dest.filename()));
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
    VLM_ASSEGNA(bool collocato, file_copia_colloca_senza_sostituire(temporaneo, cartella / dest.filename(), ".tmp"));
    if (!collocato) return file_esiste(dest);
    return successo();
  }();
  if (e.ok()) return e;
  // The user chose one path: an error never names the temporary one.
  return errore_percorso_nascosto_sostituisci(e.errore(), temporaneo, dest);
}

}  // namespace vlm
