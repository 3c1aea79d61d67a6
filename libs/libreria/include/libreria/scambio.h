#pragma once
// Library exchange archives: devices, composites with their components and device
// documents moved from one library file to another as one ZIP file holding
// "manifest.json", "devices.json" and one "files/<sha256>" entry per distinct document
// content. The export writes it; the preview classifies its devices against the open
// library without writing; the import writes them in one transaction.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "zip/lettore.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

inline constexpr std::string_view FORMATO_ARCHIVIO_LIBRERIA = "velmaro-device-library";
// Largest "manifest.json" or "devices.json" read: 256 MiB.
inline constexpr std::uint64_t ZIP_JSON_DIMENSIONE_MASSIMA = 268435456;
// Bounds of "devices.json": JSON values in all, and nesting depth. The values allowed
// grow with the text: 2 000 000, or one for every ZIP_JSON_BYTE_PER_VALORE bytes of a
// longer text. The program writes every value on a line of its own, indented, under a
// member name (a device's values take about 25 bytes each, never fewer than 12), so any
// library it can hold reads back; a text packed with tiny values ("0,0,0,…") is refused
// long before its values would take many times its size in memory.
inline constexpr std::uint64_t ZIP_JSON_VALORI_MASSIMI = 2000000;
inline constexpr std::uint64_t ZIP_JSON_BYTE_PER_VALORE = 8;
inline constexpr int ZIP_JSON_PROFONDITA_MASSIMA = 32;
// The values allowed in a "devices.json" of `byte` bytes.
inline constexpr std::uint64_t zip_json_valori_massimi(std::uint64_t byte) {
  return byte / ZIP_JSON_BYTE_PER_VALORE > ZIP_JSON_VALORI_MASSIMI ? byte / ZIP_JSON_BYTE_PER_VALORE
                                                                   : ZIP_JSON_VALORI_MASSIMI;
}

struct Manifest {
  std::string formato;
  std::uint32_t versione_formato = 0;
  std::string creato_il;
  std::string versione_app;
  std::uint64_t dispositivi = 0;
  std::uint64_t componenti = 0;
  std::uint64_t documenti = 0;
  std::uint64_t file = 0;
};

struct ComponenteZip {
  std::string global_uid;
  std::string device_uid;
  Json dati = json_oggetto();  // the other members, in ascending byte order of name
};

struct DocumentoZip {
  std::string global_uid;
  std::string file_name;
  std::string file_sha256;
  std::int64_t file_size = 0;
  Json dati = json_oggetto();
};

struct DispositivoZip {
  std::string global_uid;
  std::vector<ComponenteZip> componenti;
  std::vector<DocumentoZip> documenti;
  Json dati = json_oggetto();
};

struct ContenutoZip {
  std::vector<DispositivoZip> dispositivi;
};

// The bytes of "manifest.json" and "devices.json": two-space indentation, named
// members first, then the data members in ascending byte order, no final newline.
std::string manifest_scrivi(const Manifest& m);
std::string contenuto_zip_scrivi(const ContenutoZip& c);
// The manifest's eight members as a JSON object, for command results.
Json manifest_json(const Manifest& m);
// Reads "devices.json" straight into records (at most zip_json_valori_massimi values,
// depth ZIP_JSON_PROFONDITA_MASSIMA); "library.zip_invalid" {detail} with the line and
// column of the fault.
Risultato<ContenutoZip> contenuto_zip_leggi(std::string_view testo);
Errore errore_zip_non_libreria();

// The reader options of library archives.
OpzioniLetturaZip opzioni_zip_libreria();
// An entry by exact name, at most `massimo` bytes; nothing when the archive lacks it.
Risultato<std::optional<std::string>> zip_voce_leggi(const ArchivioZip& a, std::string_view nome,
                                                     std::uint64_t massimo);
// The manifest and the device records of a library archive.
Risultato<std::pair<Manifest, std::vector<DispositivoZip>>> zip_libreria_leggi(const ArchivioZip& a);

// Writes the chosen devices (all when `ids` is absent), the components of chosen
// composites and their documents into an archive at `destinazione` (through a temporary
// sibling: a failure leaves the old file as it was). Returns the manifest as JSON.
Risultato<Json> libreria_esporta_zip(const Connessione& c, const std::filesystem::path& destinazione,
                                     const std::filesystem::path& libreria,
                                     const std::optional<std::vector<std::int64_t>>& ids);

// One device of an archive as the preview and the import see it.
struct VoceAnteprimaZip {
  std::string global_uid;
  std::string manufacturer;
  std::string model;
  std::string device_type;
  bool composito = false;
  std::string stato = "new";
  std::optional<std::string> motivo;
  std::optional<std::int64_t> id_locale;
  std::vector<std::string> campi_diversi;
  std::int64_t documenti = 0;
  std::int64_t documenti_nuovi = 0;
};
Json voce_anteprima_json(const VoceAnteprimaZip& v);

Risultato<std::vector<VoceAnteprimaZip>> zip_dispositivi_classifica(const Connessione& c,
                                                                    const std::vector<DispositivoZip>& dispositivi);
// The library document the archive document matches: by global_uid under any device,
// else one of the device with the same content and trimmed title.
Risultato<std::optional<std::int64_t>> documento_libreria_trova(const Connessione& c, std::int64_t device_id,
                                                                const DocumentoZip& d);

// {"manifest", "voci"} of the archive at the path; writes nothing.
Risultato<Json> zip_libreria_anteprima(const Connessione& c, const std::filesystem::path& percorso);

// Imports the archive ("skip" or "update" for the existing devices) in one transaction:
// {"creati", "aggiornati", "saltati", "conflitti", "documentiImportati"}.
Risultato<Json> libreria_importa_zip(const Connessione& c, const std::filesystem::path& percorso, bool aggiorna);
// Adds the archive documents the library lacks to the device (and with `aggiorna`
// rewrites the changed metadata of the device's own ones); returns how many were added.
Risultato<std::int64_t> zip_documenti_importa(const Connessione& c, const ArchivioZip& a, std::int64_t device_id,
                                              const std::vector<DocumentoZip>& documenti, bool aggiorna);

}  // namespace vlm
