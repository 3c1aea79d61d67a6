#pragma once
// Import of an export archive of the sibling web product (Quorvan) into a new project
// file: the results, the preview, the building of the new file and the one transaction
// in which the sections run.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/progetto.h"
#include "importa/archivio.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vlm {

struct OpzioniImport {
  bool documentiDispositivi = true;  // also the certificates and manuals of the SIFs' devices
};

// Rows created per target table, in byte order of the table name; only tables with rows.
using ConteggiImport = std::map<std::string, std::int64_t>;

// One warning: "quorvan.warning." + code, parameters in byte order of name.
struct ProblemaImport {
  std::string chiave;
  std::map<std::string, Json> parametri;
};

struct AnteprimaImport {
  std::string nomeProgetto;
  std::string codiceProgetto;
  std::string descrizione;
  std::string cliente;
  std::string sito;
  std::optional<std::string> versioneFormato;
  ConteggiImport conteggi;
  std::vector<std::string> utenti;
  std::vector<ProblemaImport> problemi;
};

struct EsitoImport {
  std::string nomeProgetto;
  std::string codiceProgetto;
  ConteggiImport conteggi;
  std::vector<ProblemaImport> avvisi;
  std::vector<std::string> utentiSenzaPassword;
  std::string versionUid;  // empty until the version is saved
};

Json problema_import_json(const ProblemaImport& p);
Json anteprima_import_json(const AnteprimaImport& a);
Json esito_import_json(const EsitoImport& e);

// ---- Reading exported values

// The text form of an exported value: a text trimmed of Unicode white space; an integer
// in decimal digits; another number integral in value without fraction (2.0 gives "2"),
// else in the shortest decimal text that reads back as the same value; "true"/"false";
// empty for null, arrays, objects and no value.
std::string valore_export_testo(const Json* valore);
std::string valore_export_testo(const Json& valore);

// Every user id the export refers to (owner, author, created_by … members holding a
// text, and the texts of "team_members" arrays), trimmed, non-empty, in byte order.
std::set<std::string> utenti_raccogli(const Json& radice);

// The project header: name (else the code, else "Quorvan project"), code (else
// "QUORVAN"), description, client ("client_code"), location; language empty.
NuovoProgetto export_intestazione_leggi(const Json& radice);

// The declared format version: "format_version" when present (even when its text form
// is empty), else "version"; none when absent or empty.
std::optional<std::string> versione_formato_leggi(const Json& radice);

// ---- Running the import

// The user "admin" of the file with its roles; "user.not_found" when missing.
Risultato<Attore> amministratore_carica(const Connessione& c);

// Runs every section in one transaction on the connection. `salva_allegati`: attached
// files go to the blob store (a real file) or are only hashed (the preview).
Risultato<EsitoImport> import_transazione(const Connessione& c, const ArchivioExport& archivio, const Json& dati,
                                          bool documentiDispositivi, bool salva_allegati);

// The preview: the same import into a database in memory; nothing is written to disk.
Risultato<AnteprimaImport> quorvan_anteprima_esegui(const std::filesystem::path& archivio);
// The same on data already read (the archive serves the attachments).
Risultato<AnteprimaImport> anteprima_da_dati(const ArchivioExport& archivio, const Json& dati);

// Builds the new project file at `destinazione` (its extension already settled): the
// archive is read first, the file is built under a private name beside the destination
// (created exclusively, never through a link), imported, recalculated, saved as the
// first version "Import from Quorvan", closed, and then moved to the destination without
// replacing anything: "project.file_exists" {path} when the name is taken, before or
// meanwhile. Any failure removes the private file and leaves the destination as it was.
// `prima_dell_import` (tests only) runs on the new connection before the import.
Risultato<EsitoImport> quorvan_file_costruisci(const std::filesystem::path& archivio,
                                               const std::filesystem::path& destinazione, const OpzioniImport& opzioni,
                                               const std::function<Esito(const Connessione&)>& prima_dell_import = {});

}  // namespace vlm
