#pragma once
// Project devices taken from the device library: the copy, the refresh and the
// comparison with the library device, the copy of library documents into the project,
// and the reading of a stored library content. The library connection is only read;
// every project write goes through the entity layer inside one transaction of the
// project connection (a savepoint when the caller already holds one).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// One component of a library composite: its device's global_uid (trimmed) and the
// values of the four component columns.
struct RigaComponenteLibreria {
  std::string figlio_uid;
  Json valori;
};

Risultato<std::optional<Json>> dispositivo_libreria_per_uid(const Connessione& lib, std::string_view uid);
// As above; none is "library.device_not_found" {uid}.
Risultato<Json> dispositivo_libreria_richiesto(const Connessione& lib, std::string_view uid);
Risultato<std::vector<RigaComponenteLibreria>> componenti_libreria_leggi(const Connessione& lib, std::int64_t id);
// The project device's library_uid trimmed; blank or missing is "device.not_from_library".
Risultato<std::string> uid_libreria_richiesto(const Json& riga);

// Copies the library device (a composite with its components) into the project, or
// returns the project device that already carries the uid. Checks the roles first.
Risultato<std::int64_t> dispositivo_da_libreria(const Connessione& prog, const Connessione& lib, const Attore& attore,
                                                const std::string& uid);
// Refreshes the project device from its library device. Checks the roles first.
Esito dispositivo_aggiorna_da_libreria(const Connessione& prog, const Connessione& lib, const Attore& attore,
                                       std::int64_t id);
// The comparison of a project device with its library device (ConfrontoLibreria).
Risultato<Json> dispositivo_confronta_libreria(const Connessione& prog, const Connessione& lib, std::int64_t id);
// The DifferenzaCampo list of two device rows.
Json dispositivo_differenze_libreria(const Json& progetto, const Json& libreria);

// Copies the documents of the device's library device (and of its components) into the
// project: {"importati", "giaPresenti"}. Checks the roles first.
Risultato<Json> documenti_libreria_copia(const Connessione& prog, const Connessione& lib, const Attore& attore,
                                         std::int64_t id);

// A stored library content, refused by its stored length above 200 MiB ("file.too_large"
// {max}) before it is read; a missing one is "file.content_missing" {sha256}.
Risultato<std::string> blob_libreria_leggi(const Connessione& lib, std::string_view sha256);

}  // namespace vlm
