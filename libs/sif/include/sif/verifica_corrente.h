#pragma once
// The current SIL verification revision of each SIF. The project file does not enforce a
// single current revision (two workstations working offline can each create one); after a
// synchronisation pull the flags are normalised here.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>

namespace vlm::sif {

// Makes exactly one revision current per SIF that has any: the latest verification date
// (compared as text), then the highest revision number, then the highest id. Only the
// is_current flags that differ are written (no other column, not even updated_at), and
// each changed row is put in the change list. Returns the number of rows changed. Opens
// no transaction: runs inside the caller's.
Risultato<std::int64_t> verifiche_sil_ricalcola_corrente(const Connessione& c);

}  // namespace vlm::sif
