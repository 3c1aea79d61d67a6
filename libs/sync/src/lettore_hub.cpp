// The hub's database read once per pull: one connection, one mapping of its failures, and
// one way of turning a hub record into a package row.
#include "lettore_hub.h"

#include "core/tempo.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/hub.h"
#include "sync/letture.h"

#include <utility>

namespace vlm::sync {

// Answers look-ups against the hub's database through a connection that stays closed until the
// first one needs it. Each look-up starts from `apri`, directly or through another method, and the
// reads it then runs go through `nomina`, which turns a failure into the hub's own. Records go
// from global uid to rowid, then to a snapshot, then to an image whose references are global uids,
// and `riga_creazione` wraps that image as a package row. Versions come from the audit log
// instead, newest commit first.
LettoreHub::LettoreHub(std::string cartella) : cartella_(std::move(cartella)) {}

// `hub_` is set from the start, so `apri` opens nothing; the caller's connection must outlive this
// object.
LettoreHub::LettoreHub(std::string cartella, const Connessione& aperta)
    : cartella_(std::move(cartella)), hub_(&aperta) {}

// `hub_` is set only after a successful open, so a failed call leaves it null and the next call
// tries again. It points into `propria_`, so the pointer handed out lasts no longer than this
// object.
Risultato<const Connessione*> LettoreHub::apri() {
  if (!hub_) {
    auto aperto = hub_db_apri_lettura(cartella_);
    if (!aperto.ok()) return errore(std::move(aperto).errore());
    propria_ = std::move(aperto).valore();
    hub_ = &*propria_;
  }
  return hub_;
}

Errore LettoreHub::errore(Errore e) const { return errore_hub_danneggiato(std::move(e), cartella_); }

Risultato<std::optional<std::int64_t>> LettoreHub::rowid(std::string_view entita, std::string_view global_uid) {
  VLM_ASSEGNA(const Connessione* h, apri());
  return nomina(rowid_da_global_uid(*h, entita, global_uid));
}

Risultato<std::optional<Json>> LettoreHub::immagine(const std::string& entita, std::int64_t rowid) {
  VLM_ASSEGNA(const Connessione* h, apri());
  VLM_ASSEGNA(std::optional<Json> istantanea, nomina(entita_istantanea(*h, entita, rowid)));
  if (!istantanea) return std::optional<Json>{};
  // The snapshot's keys are the hub's local ids, so they must be resolved on the hub's connection:
  // the same number in the project can be another record.
  VLM_ASSEGNA(Json img, nomina(immagine_in_global(*h, entita, *istantanea)));
  return std::optional<Json>(std::move(img));
}

Risultato<std::optional<Json>> LettoreHub::immagine_di(const std::string& entita, const std::string& global_uid) {
  VLM_ASSEGNA(std::optional<std::int64_t> la, rowid(entita, global_uid));
  if (!la) return std::optional<Json>{};
  return immagine(entita, *la);
}

Risultato<std::optional<RigaPackage>> LettoreHub::riga_creazione(const std::string& entita,
                                                                 const std::string& global_uid,
                                                                 const std::string& versione) {
  VLM_ASSEGNA(std::optional<std::int64_t> la, rowid(entita, global_uid));
  if (!la) return std::optional<RigaPackage>{};
  return riga_creazione(entita, *la, global_uid, versione);
}

// `global_uid` is copied into the row without being compared with the one stored at `rowid`, so
// the caller must pass a matching pair.
Risultato<std::optional<RigaPackage>> LettoreHub::riga_creazione(const std::string& entita, std::int64_t rowid,
                                                                 const std::string& global_uid,
                                                                 const std::string& versione) {
  VLM_ASSEGNA(std::optional<Json> img, immagine(entita, rowid));
  if (!img) return std::optional<RigaPackage>{};
  RigaPackage x;
  x.versionUid = versione;
  x.entity = entita;
  x.entityGlobalUid = global_uid;
  x.action = "create";
  x.before = Json(nullptr);
  x.after = std::move(*img);
  return std::optional<RigaPackage>(std::move(x));
}

// The inner join skips commits that have no row in `version`. With commits 10 (create, v1), 14
// (update, v2) and 20 (delete, no version row), the search gives v2, and with `solo_eliminazione`
// it gives none.
Risultato<std::optional<VersionePackage>> LettoreHub::versione_cerca(const std::string& entita,
                                                                     const std::string& global_uid,
                                                                     bool solo_eliminazione) {
  VLM_ASSEGNA(const Connessione* h, apri());
  VLM_ASSEGNA(Istruzione s,
              nomina(Istruzione::prepara(
                  *h, std::string("SELECT v.version_uid, v.created_at, v.author, v.author_global_uid, "
                                  "v.message FROM audit_log a JOIN version v ON v.version_uid = "
                                  "a.version_uid WHERE a.id IN (") +
                          audit_id_di_global_uid(2) + ") AND +a.entity = ?1 " +
                          (solo_eliminazione ? "AND a.action = 'delete' " : "") + "ORDER BY a.id DESC LIMIT 1")));
  VLM_PROVA(s.lega(1, parametri::T(entita)));
  VLM_PROVA(s.lega(2, parametri::T(global_uid)));
  VLM_ASSEGNA(bool trovata, nomina(s.passo()));
  if (!trovata) return std::optional<VersionePackage>{};
  VersionePackage v;
  v.versionUid = s.testo(0);
  v.createdAt = s.testo(1);
  v.author = s.testo(2);
  v.authorGlobalUid = s.testo_opzionale(3);
  v.message = s.testo(4);
  return std::optional<VersionePackage>(std::move(v));
}

Risultato<VersionePackage> LettoreHub::versione_ultima(const std::string& entita, const std::string& global_uid) {
  VLM_ASSEGNA(std::optional<VersionePackage> v, versione_cerca(entita, global_uid, false));
  if (v) return std::move(*v);
  // Nothing is written to the hub, so a second call for the same record makes another uid; rows
  // meant to share the version must reuse this result.
  VersionePackage nuova;
  nuova.versionUid = global_uid_nuovo();
  nuova.createdAt = adesso_testo();
  return nuova;
}

// A later re-creation does not hide the delete: with a delete at id 20 and a create at 25, this
// gives the version of 20 while `versione_ultima` gives that of 25.
Risultato<std::optional<VersionePackage>> LettoreHub::eliminazione_ultima(const std::string& entita,
                                                                          const std::string& global_uid) {
  return versione_cerca(entita, global_uid, true);
}

}  // namespace vlm::sync
