#pragma once
// The current SIL verification revision of each SIF, normalised after a pull.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <string>

namespace vlm::sync {

class LettoreHub;

// Makes one revision current per SIF (sif::verifiche_sil_cambi_corrente), except for a SIF
// whose revisions here are not those the hub holds (one excluded from a pull,
// or kept here against the hub's delete): the hub's choice stands for it, as it arrives,
// since a choice made here among other revisions would travel and be undone by every
// workstation holding the hub's, at every pull. Returns the number of rows changed; opens
// the hub only when a flag would change.
Risultato<std::int64_t> verifiche_correnti_normalizza(const Connessione& c, LettoreHub& hub);

}  // namespace vlm::sync
