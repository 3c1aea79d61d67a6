#pragma once
// Opening and creating project files, the seed of a new project and the repairs that
// run on every open.
#include "core/risultato.h"
#include "db/connessione.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vlm {

// The name under which a file is handed to SQLite: the path itself, with "./" in front
// of a relative one, so that no name is ever read as a URI or an in-memory database.
std::string nome_per_sqlite(const std::filesystem::path& percorso);

// SQLite reads the journal files beside a database too: a pipe or a device put under
// such a name (in a shared folder anyone of a team can write) would make it wait for
// ever. "io.error" {detail} when "-journal", "-wal" or "-shm" beside the file exists
// and is not a regular file.
Esito file_db_accanto_verifica(const std::filesystem::path& percorso);

// The check opening makes of a project file's integrity, for any database file of the
// program (libraries too): the file's length against its header, then PRAGMA
// quick_check. "project.damaged" {detail} when they do not hold together.
Esito integrita_verifica(const Connessione& c, const std::filesystem::path& percorso);

// The data of a new project (all members text; a missing member is empty).
struct NuovoProgetto {
  std::string name;
  std::string projectCode;
  std::string description;
  std::string client;
  std::string location;
  std::string lingua;
};

// Opens an existing project file: checks, foreign keys on, busy timeout 5000 ms,
// migrations, exactly one project row, then the five repairs.
// What opening checks beyond the rest: `integrita` reads the whole file (PRAGMA
// quick_check), which a program holding the file open skips when it only sees another
// program's commit to the file it already checked.
// `file_hub`: a hub's consolidated database, shared by a whole team: the checks and
// migrations only, none of the repairs (no initial administrator is ever created in it).
// `sola_lettura`: opened read-only with the checks only, no migrations or repairs.
// `aggiunte`: with `integrita`, how the file's additions since its recorded state are read
// instead of the whole file (see ControlloAggiunte).
struct ControlloAggiunte;
struct OpzioniApertura {
  bool integrita = true;
  bool file_hub = false;
  bool sola_lettura = false;
  const ControlloAggiunte* aggiunte = nullptr;
};
Risultato<Connessione> progetto_apri_db(const std::filesystem::path& percorso, OpzioniApertura opzioni = {});
// True when opening the file will bring it up to this version's schema: a project file of
// this program at an earlier version, read from its header values alone, without writing.
// A file that cannot be read or that the opening would refuse gives false: the opening
// itself tells why.
bool progetto_da_aggiornare(const std::filesystem::path& percorso);
// Creates and seeds a new project file at a free path.
Risultato<Connessione> progetto_crea_db(const std::filesystem::path& percorso, const NuovoProgetto& dati);
// The same in an empty file the caller created (and locked) itself.
Risultato<Connessione> progetto_crea_in_file_vuoto(const std::filesystem::path& percorso, const NuovoProgetto& dati);
// The same for the user's new project: built and seeded under a hidden name beside
// `percorso`, then moved into place without replacing anything, so that a kill or a
// failure never leaves an unfinished file at the name; what killed runs left beside it
// goes first. The connection returned is on the file in place.
Risultato<Connessione> progetto_nuovo_crea(const std::filesystem::path& percorso, const NuovoProgetto& dati);

Esito identita_sync_garantisci(const Connessione& c);
// The id of the single project row.
Risultato<std::int64_t> progetto_leggi_id(const Connessione& c);
Risultato<std::string> sync_secret_leggi(const Connessione& c);
Risultato<std::string> sync_fingerprint_leggi(const Connessione& c);
Risultato<std::int64_t> pfh_totale_ricalcola(const Connessione& c);

Esito progetto_inizializza(const Connessione& c, const NuovoProgetto& dati);
Esito amministratore_iniziale_crea(const Connessione& c);
Esito valori_predefiniti_inserisci(const Connessione& c);
Esito documenti_sicurezza_garantisci(const Connessione& c, std::string_view lingua);

// The initial administrator password: $VLM_INITIAL_ADMIN_PASSWORD, "tuvel" when unset or empty.
std::string password_iniziale_amministratore();
// True when the installation sets no initial password of its own, so the built-in one holds.
bool password_iniziale_predefinita();

// The built-in safety-document templates belong to the documents subsystem, which
// registers a provider at start-up: for a kind ("fsmp", "srs_overall") and a language
// it gives the number prefix, the title and the Markdown text.
struct TestoDocumentoSicurezza {
  std::string prefisso;
  std::string titolo;
  std::string contenuto;
};
using FornitoreDocumentiSicurezza =
    std::function<Risultato<TestoDocumentoSicurezza>(std::string_view kind, bool italiano)>;
void documenti_sicurezza_fornitore_registra(FornitoreDocumentiSicurezza f);

// Writes a clean copy of the open project to `destinazione` (which must not exist):
// without the local-only tables (hub state, sign-in records, document access, change
// list) and with a new synchronisation secret and fingerprint. The copy is made and
// cleaned under a temporary name beside the destination and put in place only when
// clean, never replacing an entry; "project.file_exists" {path} when one is there.
Esito progetto_copia_esporta(const Connessione& c, const std::filesystem::path& destinazione);

// The error with every mention of the temporary path in its text parameters replaced by
// the path the user chose.
Errore errore_percorso_nascosto_sostituisci(const Errore& e, const std::filesystem::path& temporaneo,
                                            const std::filesystem::path& destinazione);

}  // namespace vlm
