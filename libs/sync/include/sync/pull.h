#pragma once
// The pull: reading the packages the hub consolidated since the known revision, the
// preview of what they would change, the user's answers to conflicts, and the
// application of everything in one transaction (rows, the local resolution version,
// attachments, the current SIL verifications and the new known revision).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/raccolta.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace vlm::sync {

struct PacchettoApplicato {
  std::int64_t revisione = 0;  // from the file name
  PackageFirmato firmato;
  bool proprio = false;  // pushed by this very file: not applied again
};

// The package files of "applied" above `revisione_nota`, read, verified and in revision
// order. They must be exactly nota+1 … H, one file each, with H not below
// `revisione_stato` (the state file's), each named after its own packageUid and based on
// the revision before it: otherwise "sync.hub_inconsistent" {revision}.
Risultato<std::vector<PacchettoApplicato>> pacchetti_leggi_applicati(const std::string& cartella,
                                                                     std::int64_t revisione_nota,
                                                                     std::int64_t revisione_stato,
                                                                     std::string_view segreto,
                                                                     std::string_view impronta);

struct PreparazionePull {
  std::string cartella;
  std::vector<PacchettoApplicato> pacchetti;
  std::vector<VersionePackage> versioniIn;  // of the packages of other workstations
  std::vector<RigaPackage> righeIn;
  std::vector<RigaPackage> righeLocali;
  // The records of `righeIn` whose delete comes from the hub's history, not from a package:
  // kept here by an earlier pull's exclusion, and named by this file's unpushed work.
  std::set<ChiaveRecord> tenutiQui;
};

// Reads only. A package this file already holds is refused as a replay
// ("sync.hub_inconsistent"), unless it is one this file pushed itself.
Risultato<PreparazionePull> pull_prepara(const Connessione& c);

// The conflicts of a pull: those between the two sides' rows, and those of records that
// the other side deleted while this file holds unpushed changes to them or to rows beneath
// them, which the delete would remove. Such a record gets one "eliminaVsModifica" conflict
// (deleted by "loro") naming the local records beneath it with unpushed changes; their own
// conflicts are folded into it, so that one answer decides the whole subtree.
//
// The other way round, a record deleted here whose delete would orphan incoming records
// (children created beneath it, changes to rows it removed) gets one "eliminaVsModifica"
// conflict (deleted by "mio") naming those incoming records; kept, they are removed on the
// hub too; taken, the record comes back with everything the delete removed beneath it.
struct RigaRipristino {
  ChiaveRecord chiave;
  Json immagine;  // the row before this file deleted it, package form
};
// A record moved beneath a record that one side deleted, by the side that did not delete
// it: it exists on both sides, so the delete must not take it along. When the delete stands
// it returns to where it was (`ritorno`, the reference in package form) on the side that
// moved it; when that place is gone too, the delete cannot stand (`senzaRitorno`).
struct Spostamento {
  ChiaveRecord record;
  std::string colonna;  // its reference into the deleted subtree
  Json ritorno;
  bool senzaRitorno = false;
  // Moved there: the other columns of a unique key with its reference that return with it,
  // since the other side's values for them would give it, back in its place here, the key
  // another record holds there (a link moved onto a document and given another hazard,
  // back on its document beside a link to that hazard).
  std::vector<std::string> chiaveQui;
  std::string etichetta;
};
struct ConflittiPull {
  std::vector<ConflittoSync> conflitti;
  // The record deleted on the other side -> the records moved beneath it here.
  std::map<ChiaveRecord, std::vector<Spostamento>> spostatiQui;
  // The record deleted here -> the records the other side moved beneath it.
  std::map<ChiaveRecord, std::vector<Spostamento>> spostatiLoro;
  // Labels of the records deleted on the other side that carry such a move.
  std::map<ChiaveRecord, std::string> etichetteLoro;
  // The record deleted on the other side -> every local row its delete removes beneath it.
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> sottoalberi;
  // The record deleted here -> the incoming records its delete orphans (itself included
  // when it has incoming changes).
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> orfani;
  // The record deleted here -> the rows its delete removed, itself first, each before the
  // rows beneath it, as the hub still holds them.
  std::map<ChiaveRecord, std::vector<RigaRipristino>> ripristini;
  // Labels of the records deleted here that carry such a conflict.
  std::map<ChiaveRecord, std::string> etichette;
};
// A record of `tenuti_qui` deleted by the incoming rows is in conflict with the unpushed
// work that names it, also through a key whose delete only clears the reference.
Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo,
                                               const std::set<ChiaveRecord>& tenuti_qui = {});

// The local row of a record: its rowid when it exists and its image in package form.
struct RigaLocale {
  std::optional<std::int64_t> rowid;
  std::optional<Json> immagine;
};
Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid);
// The same, with the references looked up once for every call given the same `noti`, and
// the snapshots read through `istantanee`.
Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid,
                                        GlobaliNoti& noti, IstantaneeRipetute& istantanee);

struct Risoluzione {
  std::string entity;
  std::string entityGlobalUid;
  std::optional<std::string> campo;
  bool mio = false;  // lato "mio"; "loro" otherwise
};
struct EntitaEsclusa {
  std::string entity;
  std::string entityGlobalUid;
};

// The choices of the row application, or the conflicts left without an answer.
struct EsitoScelte {
  SceltePull scelte;
  std::vector<ConflittoSync> irrisolti;
};
EsitoScelte scelte_pull_costruisci(const std::vector<ConflittoSync>& conflitti,
                                   const std::vector<Risoluzione>& risposte, const std::vector<EntitaEsclusa>& escludi);

// The preview as its JSON object; writes nothing.
Risultato<Json> anteprima_pull_calcola(const Connessione& c);

struct EsitoPull {
  std::int64_t pacchettiApplicati = 0;
  std::optional<std::int64_t> nuovaRevisione;
  std::int64_t righeApplicate = 0;
  std::int64_t versioniRisoluzione = 0;
  std::int64_t verificheNormalizzate = 0;
  std::int64_t allegatiCopiati = 0;
  std::vector<ConflittoSync> conflitti;
};
Json esito_pull_json(const EsitoPull& e);

// The pull after the role check: refuses unsaved changes, prepares again and applies
// everything in one transaction, or nothing.
Risultato<EsitoPull> pull_applica(const Connessione& c, const Attore& attore, const std::vector<Risoluzione>& risposte,
                                  const std::vector<EntitaEsclusa>& escludi);

// Copies the attachments the project refers to and lacks from the hub ("blobs", else the
// hub database opened read-only) and returns how many. `nomi`: hash -> file name.
Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, const std::string& cartella,
                                             const std::map<std::string, std::string>& nomi);

}  // namespace vlm::sync
