#pragma once
// The records moved beneath a record that one side deleted, by the side that did not delete
// it: what the answers make of them, and their return to where they were.
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"

#include <set>
#include <vector>

namespace vlm::sync {

// The moved records to put back where they were, and the records the resolution version reads.
struct Ritorni {
  std::vector<const Spostamento*> riportare;
  std::set<ChiaveRecord> leggere;  // for the resolution version
};
Risultato<Ritorni> ritorni_decidi(const ConflittiPull& rilevati, SceltePull& scelte,
                                  const std::set<ChiaveRecord>& esclusi);
Esito ritorni_applica(const Connessione& c, const std::vector<const Spostamento*>& riportare);

}  // namespace vlm::sync
