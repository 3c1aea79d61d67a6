#pragma once
// What a pull and its preview start from: the packages the hub consolidated since the
// known revision, read and verified; this file's unpushed rows; what earlier exclusions left
// for the hub to supply; and the conflicts between the two sides.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/unici.h"

#include "lettore_hub.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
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

// The highest local_seq among a package's rows: this file's commits it carried.
std::int64_t ultimo_seq(const Package& p);

struct PreparazionePull {
  std::string cartella;
  std::vector<PacchettoApplicato> pacchetti;
  std::vector<VersionePackage> versioniIn;  // of the packages of other workstations
  std::vector<RigaPackage> righeIn;
  std::vector<RigaPackage> righeLocali;
  // `righeLocali` summarised record by record, once per pull: the steps that ask after this
  // file's pending work read it here rather than walking the backlog again. Kept equal to
  // the summary of `righeLocali` by every step that changes them, up to the conflicts.
  Riepiloghi riepilogoLocali;
  // The records of `righeIn` whose delete comes from the hub's history, not from a package:
  // kept here by an earlier pull's exclusion, and named by this file's unpushed work.
  std::set<ChiaveRecord> tenutiQui;
};

// Reads only. A package this file already holds is refused as a replay
// ("sync.hub_inconsistent"), unless it is one this file pushed itself.
Risultato<PreparazionePull> pull_prepara(const Connessione& c);

// The same, reading the hub through the pull's one reader.
Risultato<PreparazionePull> pull_prepara(const Connessione& c, LettoreHub& hub);
// The conflicts of a pull: the one computation of the questions, which the preview shows
// and the pull asks, on the file as it stands before the pull writes anything: the records
// merged on a unique key (which the pull writes afterwards, `unificazioni_scrivi`) and the
// conflicts between the two sides' rows, with the local rows renamed. Reads only.
struct ConflittiCalcolati {
  std::vector<Unificazione> unificate;
  ConflittiPull rilevati;
};
Risultato<ConflittiCalcolati> conflitti_calcola(const Connessione& c, LettoreHub& hub, PreparazionePull& prep);

}  // namespace vlm::sync
