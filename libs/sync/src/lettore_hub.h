#pragma once
// The hub's database as a pull (or a push) reads it: one read-only connection, opened on
// first need and kept for the whole operation, whose failures name the hub rather than the
// project ("sync.hub_damaged"), and the records it holds read in package form, the way
// every room of the sync turns a hub record into a package row.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlm::sync {

class LettoreHub {
 public:
  // Opens "hub.velmaro" of `cartella` on first need.
  explicit LettoreHub(std::string cartella);
  // Reads through a connection the caller holds open (the push's).
  LettoreHub(std::string cartella, const Connessione& aperta);
  LettoreHub(const LettoreHub&) = delete;
  LettoreHub& operator=(const LettoreHub&) = delete;

  const std::string& cartella() const { return cartella_; }
  // The connection, opened on first call.
  Risultato<const Connessione*> apri();
  // A failure of a read of the hub, named as the hub's.
  Errore errore(Errore e) const;
  template <typename T>
  Risultato<T> nomina(Risultato<T> r) const {
    if (!r.ok()) return errore(std::move(r).errore());
    return r;
  }

  // The rowid of the hub's record with that global uid, or none.
  Risultato<std::optional<std::int64_t>> rowid(std::string_view entita, std::string_view global_uid);
  // The hub's row `rowid` of `entita` in package form, or none when it is gone.
  Risultato<std::optional<Json>> immagine(const std::string& entita, std::int64_t rowid);
  // The hub's record with that global uid in package form, or none when the hub lacks it.
  Risultato<std::optional<Json>> immagine_di(const std::string& entita, const std::string& global_uid);
  // The hub's record as an incoming row filed under `versione`: a "create" from nothing,
  // or none when the hub lacks it.
  Risultato<std::optional<RigaPackage>> riga_creazione(const std::string& entita, const std::string& global_uid,
                                                       const std::string& versione);
  // The same, for the hub's row `rowid` of `entita` whose global uid is known.
  Risultato<std::optional<RigaPackage>> riga_creazione(const std::string& entita, std::int64_t rowid,
                                                       const std::string& global_uid, const std::string& versione);
  // The version of the hub's last change of a record, as the hub's history files it; a new
  // version, stamped now, when the history holds none.
  Risultato<VersionePackage> versione_ultima(const std::string& entita, const std::string& global_uid);
  // The version of the hub's last delete of a record, or none.
  Risultato<std::optional<VersionePackage>> eliminazione_ultima(const std::string& entita,
                                                                const std::string& global_uid);

 private:
  Risultato<std::optional<VersionePackage>> versione_cerca(const std::string& entita, const std::string& global_uid,
                                                           bool solo_eliminazione);

  std::string cartella_;
  std::optional<Connessione> propria_;
  const Connessione* hub_ = nullptr;
};

}  // namespace vlm::sync
