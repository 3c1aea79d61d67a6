#pragma once
// The synchronisation operations behind the commands: push with its consolidation under
// the hub lock, publish, connect and clone.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/autori.h"
#include "sync/collegamento.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::sync {

class LettoreHub;

struct EsitoPush {
  bool inviato = false;
  std::optional<std::int64_t> nuovaRevisione;
  std::int64_t versioni = 0;
  std::int64_t righe = 0;
  std::int64_t allegati = 0;
  // The versions this push set aside: their user or role change the hub would refuse.
  std::vector<VersioneAccantonata> accantonate;
};
Json esito_push_json(const EsitoPush& e);

// Users and roles change only by the hand of someone who is an active administrator of
// the database as it stands before the package, followed through the package's earlier
// versions: "sync.forbidden_change" {package, entity} otherwise.
Esito autori_verifica(const Connessione& c, const Package& p);

// Pushes the saved, unpushed commits as one signed package and consolidates it. The
// package is recorded as pending in `sync_package` before its file is written, so that
// the bookkeeping of a push interrupted after the hub accepted it is completed later.
Risultato<EsitoPush> sync_push_esegui(const Connessione& c, const std::optional<std::string>& utente_global_uid);

// The hub's revision as the state file gives it, after bringing "applied" and the state
// file up to the hub database (under the hub lock) when a holder that committed to the
// database could not finish (its state write failed, or it died).
Risultato<std::int64_t> revisione_hub_riallinea(const std::string& cartella);

// Under the hub lock: brings "applied" and the state file up to the hub database, then
// verifies, checks and applies the package "incoming/<uid>.json" and records it in the
// hub database as revision base + 1. Returns that revision.
// `proprio` is the package this process has just written there, with the SHA-256 of the
// file's bytes: when the file read back has that hash, its records are taken as they are
// instead of parsing the file again (the checks on receipt still run on them).
struct PacchettoScritto {
  const PackageFirmato* pacchetto = nullptr;
  std::string impronta_file;
};
Risultato<std::int64_t> hub_consolida_pacchetto(const std::string& cartella, const std::string& package_uid,
                                                const PacchettoScritto* proprio = nullptr);

// The packages this file recorded as pending: those the hub database holds get their
// revision and their commits marked pushed; the others are dropped. Used before a push
// and before a pull.
Esito pacchetti_sospesi_risolvi(const Connessione& c, const std::string& cartella);

// Publishes the open project as a new hub in `cartella`.
Risultato<StatoSync> sync_pubblica_esegui(const Connessione& c, const std::optional<std::string>& utente_global_uid,
                                          const std::string& cartella);
// Links the open project to the existing hub of the same project.
Risultato<StatoSync> sync_collega_esegui(const Connessione& c, const std::string& cartella);
// Copies the hub database to a new project file (`destinazione`, extension already
// enforced) linked to the hub at the revision the copy reflects.
Esito sync_clona_esegui(const std::string& cartella, const std::filesystem::path& destinazione);

// The same, reading the hub through the operation's one reader.
Esito pacchetti_sospesi_risolvi(const Connessione& c, LettoreHub& hub);
Risultato<std::int64_t> revisione_hub_riallinea(LettoreHub& hub);

}  // namespace vlm::sync
