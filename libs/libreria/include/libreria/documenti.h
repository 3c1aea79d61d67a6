#pragma once
// Documents of library devices (certificates and manuals) with their contents stored
// once per library file in `blob`.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace vlm {

// The documents of a device, newest first.
Risultato<Json> libreria_documenti_elenca(const Connessione& c, std::int64_t device_id);
// Attaches the content under the name (the last component of the path it came from) to
// the device; `dati` is an object of metadata or null. Returns the new row.
Risultato<Json> libreria_documento_carica(const Connessione& c, std::int64_t device_id, const std::string& nome,
                                          const std::string& contenuto, const Json& dati);
Risultato<Json> libreria_documento_aggiorna(const Connessione& c, std::int64_t id, const Json& dati);
// Deletes the document and the contents no document uses any more.
Esito libreria_documento_elimina(const Connessione& c, std::int64_t id);
// The file name and the content of a document.
Risultato<std::pair<std::string, std::string>> documento_libreria_esporta(const Connessione& c, std::int64_t id);

// The file name of a path as text: its last component ("" when the path ends without
// one), invalid UTF-8 replaced.
std::string nome_file_di(const std::filesystem::path& percorso);

// Refuses ("io.error") a target that is the library file itself, so that an export
// never replaces the open library.
Esito destinazione_non_libreria(const std::filesystem::path& destinazione, const std::filesystem::path& libreria);

}  // namespace vlm
