#pragma once
// The work of the library's device and component commands on an open library
// connection. Each write runs, with the recomputation of the composites it touches, in
// one transaction that a failure rolls back.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <string_view>

namespace vlm {

// Creates a row of "library_device" or "library_component" from client data (an
// object, else "json.object_expected") and returns it as stored.
Risultato<Json> libreria_riga_crea_comando(const Connessione& c, std::string_view tabella, const Json& dati);
// Updates the row with the client data and returns it as stored.
Risultato<Json> libreria_riga_aggiorna_comando(const Connessione& c, std::string_view tabella, std::int64_t id,
                                               const Json& dati);
// Deletes a device that is no component ("library.device_in_composite"), with its
// component rows, its documents and the contents no other document shares.
Esito libreria_dispositivo_elimina(const Connessione& c, std::int64_t id);
// Deletes a component row and derives its composite again.
Esito libreria_componente_elimina(const Connessione& c, std::int64_t id);
// The component rows of a composite with their devices' identity, by sort_order, id.
Risultato<Json> libreria_componenti_elenca(const Connessione& c, std::int64_t padre);
// The calculation detail of a composite, null without components.
Risultato<Json> libreria_dettaglio_composito(const Connessione& c, std::int64_t id);

// Removes the contents that no document uses any more; returns how many.
Risultato<std::int64_t> blob_orfani_elimina(const Connessione& c);

}  // namespace vlm
