#pragma once
// The current SIL verification revision of each SIF. The project file does not enforce a
// single current revision (two workstations working offline can each create one); after a
// synchronisation pull the flags are normalised here.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlm::sif {

// One is_current flag the rule below would write.
struct CambioCorrente {
  std::int64_t id = 0;
  int corrente = 0;
  std::string sif;  // global uid of the revision's SIF ("" when it has none)
};

// The flags that differ from the rule: exactly one revision current per SIF that has any,
// the latest verification date (compared as text), then the highest revision number, then
// the highest global uid, then the highest id. Reads only.
Risultato<std::vector<CambioCorrente>> verifiche_sil_cambi_corrente(const Connessione& c);

// Writes those flags (no other column, not even updated_at) and puts each changed row in
// the change list. Opens no transaction: runs inside the caller's.
Esito verifiche_sil_cambi_scrivi(const Connessione& c, const std::vector<CambioCorrente>& cambi);

// Both of the above for every SIF. Returns the number of rows changed.
Risultato<std::int64_t> verifiche_sil_ricalcola_corrente(const Connessione& c);

}  // namespace vlm::sif
