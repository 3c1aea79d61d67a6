/*
 * Opens, creates and initialises project databases. Opening checks the path and the kind of file
 * before the first write, then migrates the schema and fills in what an older file lacks. Creation
 * checks the destination, builds the schema in an empty file and inserts the first rows in one
 * transaction; progetto_nuovo_crea does so under a temporary name and moves the finished file into
 * place. The administrator and safety-document steps add only what is absent, which lets both
 * paths share them. The document templates come from a provider, shared behind a mutex, that must
 * be registered before they are needed.
 */
#include "db/progetto.h"

#include "calc/lopa.h"
#include "calc/rischio.h"
#include "core/file.h"
#include "core/ganci_prova.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/controllo_integrita.h"
#include "db/entita.h"
#include "db/identificatori.h"
#include "db/migrazioni.h"
#include "db/schema_progetto.h"
#include "db/servizi_dispositivi.h"
#include "db/utenti.h"
#include "progetto_controlli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace vlm {

namespace {

// Guards the registered provider. It is held just long enough to replace or copy it, never while
// the provider runs.
std::mutex blocco_fornitore;
// The static is built at the first call, so registration works even during the static
// initialisation of another source file. Callers must hold blocco_fornitore while they use the
// reference.
FornitoreDocumentiSicurezza& fornitore() {
  static FornitoreDocumentiSicurezza f;
  return f;
}

std::string testo_percorso(const std::filesystem::path& p) { return utf8_ripara(p.string()); }

// Open flags: read-write and create, no shared cache; plain file names only (no URI
// parsing, so a path can never select another VFS or an in-memory database).
constexpr int FLAG_APERTURA = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

// Common to opening and creating; it judges nothing about the content. SQLite keeps foreign-key
// enforcement per connection, not in the file, so every connection has to switch it on again.
Risultato<Connessione> connessione_prepara(const std::filesystem::path& percorso, int flag = FLAG_APERTURA) {
  VLM_ASSEGNA(Connessione c, Connessione::apri(nome_per_sqlite(percorso), flag));
  VLM_PROVA(chiavi_esterne_imposta(c, true));
  c.attesa_blocchi_imposta();
  return c;
}

// Decides, before anything is written, whether the file can be a project file: a
// database of another kind, an empty database, one whose schema is not this program's,
// a damaged one or one whose project table does not hold exactly one row is refused and
// left byte for byte as it was. The schema is compared before any table is read: a
// trigger or view planted in the file never runs.
Esito tipo_file_verifica(const Connessione& c, const std::filesystem::path& percorso, bool integrita,
                         const ControlloAggiunte* aggiunte, std::optional<ControlloIntegrita>& controllo) {
  // SQLite reads the file lazily, so this is where a file that is no database first fails. That
  // failure travels up as an error, and progetto_apri_db asks errore_danno whether to report it as
  // damage.
  VLM_ASSEGNA(std::int64_t app_id, intero_seleziona(c, "PRAGMA application_id"));
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA user_version"));
  VLM_ASSEGNA(std::int64_t oggetti, intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_master"));
  const auto& insieme = MIGRAZIONI_PROGETTO();
  // An empty database has neither an application id nor any object. It is let past the type check
  // below so that it can be refused with its own key instead of "file.wrong_type".
  const bool vuoto = app_id == 0 && oggetti == 0;
  if (static_cast<std::int32_t>(app_id) != insieme.application_id && !vuoto) return Errore("file.wrong_type");
  std::int64_t ultima = 0;
  // The highest version is searched for, so the order of the migration list does not matter here.
  // With migrations 1 to 5, a file at version 6 is refused and the error carries 6; a file at 5
  // goes on.
  for (const auto& m : insieme.migrazioni) ultima = std::max(ultima, m.versione);
  if (versione > ultima) return errore_con_numero(Errore("file.newer_than_app"), "version", versione);
  if (vuoto) return Errore("project.not_a_project_file");  // an empty database holds no project
  VLM_PROVA(schema_oggetti_verifica(c, versione));
  if (integrita) {
    VLM_ASSEGNA(ControlloIntegrita fatto, integrita_controlla(c, percorso, aggiunte));
    // Handed back to the caller rather than recorded here, because opening may still write to the
    // file after this check.
    controllo = fatto;
  }
  VLM_ASSEGNA(std::int64_t tabella,
              intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'project'"));
  // The table is looked up in sqlite_master first: counting rows in a missing table would give a
  // plain SQL error instead of this key.
  if (tabella == 0) return Errore("project.not_a_project_file");
  VLM_ASSEGNA(std::int64_t righe, intero_seleziona(c, "SELECT COUNT(*) FROM project"));
  if (righe != 1) return Errore("project.not_a_project_file");
  return successo();
}

struct CategoriaPredefinita {
  const char* nome;
  const char* descrizione;
  const char* colore;
  int priorita;
};
// Rows for hazard_category in a new project; the last number goes into priority_order.
// valori_predefiniti_inserisci gives each row a fresh uid, so the same category has different uids
// in two projects.
constexpr CategoriaPredefinita CATEGORIE[] = {
    {"Process Safety", "Process safety hazards", "#dc3545", 1},
    {"Mechanical", "Mechanical and machinery hazards", "#fd7e14", 2},
    {"Electrical", "Electrical and instrumentation hazards", "#ffc107", 3},
    {"Fire & Explosion", "Fire and explosion hazards", "#e74c3c", 4},
    {"Toxic Release", "Toxic and environmental releases", "#9b59b6", 5},
    {"Environmental", "General environmental hazards", "#17a2b8", 6},
    {"Occupational Health", "Occupational health hazards", "#28a745", 7},
    {"Security", "Security and cybersecurity hazards", "#6c757d", 8},
};

using namespace parametri;

}  // namespace

// The system's SQLite reads a name beginning with "file:" as a URI even without the URI
// flag, and takes ":memory:" and the empty name as databases that never reach the disk;
// a relative path is therefore given as "./" + path, which always names the file itself.
std::string nome_per_sqlite(const std::filesystem::path& percorso) {
  std::string nome = percorso.string();
  // For example, the relative name "file:a.db" becomes "./file:a.db", which no longer begins with
  // the URI prefix.
  if (!percorso.is_absolute()) nome.insert(0, "./");
  return nome;
}

// SQLite derives these names from the database's own and opens them by itself: for "p.db" they are
// "p.db-journal", "p.db-wal" and "p.db-shm". lstat does not follow links, so a symbolic link under
// such a name is refused even when it points to a regular file. A name that is absent passes.
Esito file_db_accanto_verifica(const std::filesystem::path& percorso) {
  for (const char* coda : {"-journal", "-wal", "-shm"}) {
    const std::filesystem::path accanto = percorso.string() + coda;
    struct stat st {};
    if (::lstat(accanto.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return errore_da_io_testo(testo_percorso(accanto) + ": not a regular file");
  }
  return successo();
}

void documenti_sicurezza_fornitore_registra(FornitoreDocumentiSicurezza f) {
  std::lock_guard<std::mutex> l(blocco_fornitore);
  fornitore() = std::move(f);
}

std::string password_iniziale_amministratore() {
  // An empty value counts as unset: the administrator never gets an empty password.
  const char* v = std::getenv("VLM_INITIAL_ADMIN_PASSWORD");
  return v && *v ? std::string(v) : std::string("tuvel");
}

// Must apply the same test as password_iniziale_amministratore, unset or empty, so that it is true
// exactly when that function returns its built-in value.
bool password_iniziale_predefinita() {
  const char* v = std::getenv("VLM_INITIAL_ADMIN_PASSWORD");
  return !(v && *v);
}

// The order matters: path and neighbouring files first, then the content, and only then the steps
// that write. In read-only mode the file is checked but not migrated, so the caller may receive an
// older schema.
Risultato<Connessione> progetto_apri_db(const std::filesystem::path& percorso, OpzioniApertura opzioni) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return errore_con_stringa(Errore("project.file_not_found"), "path", testo_percorso(percorso));
  }
  VLM_PROVA(file_db_accanto_verifica(percorso));
  // Opening never creates: a file removed in the meantime is not made anew, empty.
  const int flag =
      opzioni.sola_lettura ? (SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX) : (FLAG_APERTURA & ~SQLITE_OPEN_CREATE);
  VLM_ASSEGNA(Connessione c, connessione_prepara(percorso, flag));
  std::optional<ControlloIntegrita> controllo;
  // The steps run in a lambda so that every failure comes out at one point while the connection is
  // still open; errore_danno needs it to read SQLite's last error code.
  Esito e = [&]() -> Esito {
    VLM_PROVA(tipo_file_verifica(c, percorso, opzioni.integrita, opzioni.aggiunte, controllo));
    if (opzioni.sola_lettura) return successo();
    VLM_PROVA(scrivibile_verifica(c, percorso));
    VLM_PROVA(migrazioni_applica(c, MIGRAZIONI_PROGETTO()));
    // Counted again because the migrations have run since tipo_file_verifica made the same check.
    VLM_ASSEGNA(std::int64_t progetti, intero_seleziona(c, "SELECT COUNT(*) FROM project"));
    if (progetti != 1) return Errore("project.not_a_project_file");
    // With file_hub set, the file is migrated but gets no administrator, sync identity, documents
    // or recalculated values.
    if (opzioni.file_hub) return successo();
    // These steps run at every writable opening, so each must leave a file that is already
    // complete as it is. Documents added here are in English, since no language is passed to the
    // opening.
    VLM_PROVA(amministratore_iniziale_crea(c));
    VLM_PROVA(identita_sync_garantisci(c));
    VLM_PROVA(documenti_sicurezza_garantisci(c, "en"));
    VLM_PROVA(dispositivi_ricalcola_sff_sil(c, "device"));
    VLM_PROVA(pfh_totale_ricalcola(c));
    return successo();
  }();
  if (!e.ok()) {
    // SQLite's own finding that the file is corrupt, or no database at all, is told as
    // such rather than as a database error.
    if (e.errore().key().rfind("db.", 0) == 0) {
      if (auto danno = errore_danno(c)) return *danno;
    }
    return e.errore();
  }
  // Kept for last, after the migrations and the other writes, which change the file that was
  // checked.
  if (controllo) integrita_registra_dopo_scrittura(c, percorso, *controllo);
  return c;
}

// Opens read-only and changes nothing. False covers every failure as well as a file already up to
// date, so it does not prove that the file can be opened. With migrations up to 5, version 3 gives
// true, 5 gives false and 0 gives false.
bool progetto_da_aggiornare(const std::filesystem::path& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto c = connessione_prepara(percorso, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!c.ok()) return false;
  const auto app_id = intero_seleziona(*c, "PRAGMA application_id");
  const auto versione = intero_seleziona(*c, "PRAGMA user_version");
  if (!app_id.ok() || !versione.ok()) return false;
  const auto& insieme = MIGRAZIONI_PROGETTO();
  if (static_cast<std::int32_t>(*app_id) != insieme.application_id || *versione < 1) return false;
  return std::any_of(insieme.migrazioni.begin(), insieme.migrazioni.end(),
                     [&](const Migrazione& m) { return m.versione > *versione; });
}

namespace {

// The checks before a new project file: its name and code, and a path where nothing is
// yet. The path is resolved once, by the system: SQLite would fold "missing/.." by itself
// and could land on an existing file the check never saw. Returns the resolved path.
Risultato<std::filesystem::path> destinazione_nuova(const std::filesystem::path& percorso, const NuovoProgetto& dati) {
  if (testo_vuoto(dati.name)) return Errore("project.name_required");
  if (testo_vuoto(dati.projectCode)) return Errore("project.code_required");
  struct stat st {};
  // lstat also finds a symbolic link whose target is missing, so such a link counts as an occupied
  // name.
  if (::lstat(percorso.c_str(), &st) == 0) {
    return errore_con_stringa(Errore("project.file_exists"), "path", testo_percorso(percorso));
  }
  std::error_code ec;
  // Only the folder is resolved, since the file does not exist yet; a missing folder is therefore
  // an error here. A bare "p.db" takes the current folder and comes back as an absolute path.
  const auto cartella = std::filesystem::canonical(percorso.has_parent_path() ? percorso.parent_path() : ".", ec);
  if (ec) return errore_da_io(ec);
  return cartella / percorso.filename();
}

}  // namespace

// Fills the file directly under its final name, unlike progetto_nuovo_crea, which shows it there
// only when finished.
Risultato<Connessione> progetto_crea_db(const std::filesystem::path& percorso, const NuovoProgetto& dati) {
  // The file is created exclusively, so nothing already there is ever taken over.
  VLM_ASSEGNA(const std::filesystem::path finale, destinazione_nuova(percorso, dati));
  // The file holds password hashes and the synchronisation secret: its owner's alone.
  VLM_ASSEGNA(bool creato, file_nuovo_crea(finale, MODO_FILE_PRIVATO));
  // The name was free in destinazione_nuova, so false here means that something took it in
  // between.
  if (!creato) return errore_con_stringa(Errore("project.file_exists"), "path", testo_percorso(percorso));
  return progetto_crea_in_file_vuoto(finale, dati);
}

Risultato<Connessione> progetto_crea_in_file_vuoto(const std::filesystem::path& percorso, const NuovoProgetto& dati) {
  // Checked here too, because a caller may come straight to this function without passing through
  // destinazione_nuova.
  if (testo_vuoto(dati.name)) return Errore("project.name_required");
  if (testo_vuoto(dati.projectCode)) return Errore("project.code_required");
  VLM_ASSEGNA(Connessione c, connessione_prepara(percorso));
  VLM_PROVA(migrazioni_applica(c, MIGRAZIONI_PROGETTO()));
  VLM_PROVA(progetto_inizializza(c, dati));
  return c;
}

// Builds the whole project under a temporary name, so a failure or a kill halfway leaves nothing
// incomplete at the chosen path. The temporary file lies in the destination's own folder.
Risultato<Connessione> progetto_nuovo_crea(const std::filesystem::path& percorso, const NuovoProgetto& dati) {
  VLM_ASSEGNA(const std::filesystem::path finale, destinazione_nuova(percorso, dati));
  const auto cartella = finale.parent_path();
  const std::string estensione = finale.extension().string();
  file_abbandonati_rimuovi(cartella,
                           [&](std::string_view nome) { return file_temporaneo_nome(nome, ".tmp", estensione); });
  const auto temporaneo = file_temporaneo_accanto(cartella, finale, ".tmp");
  // Removes the temporary file and SQLite's companion files on every early return. It holds a
  // reference, so temporaneo must be declared before it and outlive it. It stays inactive until
  // the file has been created: a file of the same name made by someone else must not be deleted.
  struct Pulizia {
    const std::filesystem::path& p;
    bool attiva = false;
    ~Pulizia() {
      if (!attiva) return;
      for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((p.string() + coda).c_str());
    }
  } pulizia{temporaneo};
  // Declared outside the lambda so that the lock outlives the connection and still holds during
  // the move.
  std::optional<FileInCorso> in_corso;
  Esito e = [&]() -> Esito {
    // Created and locked before SQLite fills it, held until the end: another run never
    // takes this file for a killed one's. A hidden name already taken stays.
    VLM_ASSEGNA(in_corso, FileInCorso::crea(temporaneo));
    pulizia.attiva = true;
    VLM_ASSEGNA(Connessione c, progetto_crea_in_file_vuoto(temporaneo, dati));
    return successo();
  }();  // the connection is closed here, before the file is moved
  // The caller knows only the path it chose, so the temporary one is replaced in the error's
  // parameters.
  if (!e.ok()) return errore_percorso_nascosto_sostituisci(e.errore(), temporaneo, finale);
  pausa_prova("progetto_nascosto");
  VLM_PROVA(file_scarica(temporaneo));
  VLM_ASSEGNA(bool collocato, file_colloca_senza_sostituire(temporaneo, finale));
  // Another file took the name while this one was being filled. It is left alone, and pulizia,
  // still active, removes the temporary file.
  if (!collocato) return errore_con_stringa(Errore("project.file_exists"), "path", testo_percorso(percorso));
  // From here the project belongs to its final name; an error in the reopening below must not
  // trigger the removal.
  pulizia.attiva = false;
  pausa_prova("progetto_collocato");
  // The connection that filled the file was opened on the temporary name and is already closed, so
  // a new one is opened on the final path.
  return connessione_prepara(finale);
}

// Fills in only the missing half of the identity. A project with a secret but no fingerprint keeps
// its secret, which is written back unchanged, and gets a new fingerprint. With no project row
// there is nothing to do.
Esito identita_sync_garantisci(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT id, sync_secret, sync_fingerprint FROM project LIMIT 1"));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return successo();
  std::int64_t id = s.intero(0);
  auto segreto = s.testo_opzionale(1);
  auto impronta = s.testo_opzionale(2);
  if (segreto && impronta) return successo();
  std::string nuovo_segreto = segreto ? *segreto : sync_secret_nuovo();
  std::string nuova_impronta = impronta ? *impronta : global_uid_nuovo();
  VLM_PROVA(comando_esegui(c, "UPDATE project SET sync_secret = ?2, sync_fingerprint = ?3 WHERE id = ?1",
                           {I(id), T(nuovo_segreto), T(nuova_impronta)}));
  return successo();
}

Risultato<std::int64_t> progetto_leggi_id(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT id FROM project LIMIT 1"));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return errore_accesso("query returned no rows");
  return s.intero(0);
}

Risultato<std::string> sync_secret_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT sync_secret FROM project LIMIT 1"));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return errore_accesso("query returned no rows");
  // A project without a secret has its own key, distinct from the access error given when there is
  // no project row.
  if (s.nulla(0)) return Errore("sync.no_secret");
  return s.testo(0);
}

Risultato<std::string> sync_fingerprint_leggi(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT sync_fingerprint FROM project LIMIT 1"));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return errore_accesso("query returned no rows");
  if (s.nulla(0)) return Errore("sync.no_fingerprint");
  return s.testo(0);
}

// Copies the current verification's value into high-demand functions whose pfh_total is still
// null. A value already present is never overwritten, so a second run finds nothing and returns 0.
Risultato<std::int64_t> pfh_totale_ricalcola(const Connessione& c) {
  std::vector<std::pair<std::int64_t, double>> coppie;
  {
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c,
                                    "SELECT s.id, v.probability_metric_value FROM sif s "
                                    "JOIN sil_verification v ON v.sif_id = s.id AND v.is_current = 1 "
                                    "WHERE s.demand_mode = 'high' AND s.pfh_total IS NULL "
                                    "AND v.demand_mode = 'high' AND v.probability_metric_value IS NOT NULL "
                                    "ORDER BY s.id"));
    // The pairs are collected first and the statement ends with its block, so the updates do not
    // alter the table while it is being read.
    VLM_PROVA(s.per_riga([&] { coppie.emplace_back(s.intero(0), s.reale(1)); }));
  }
  // Avoids starting a transaction at each opening when nothing is missing.
  if (coppie.empty()) return std::int64_t{0};
  // Value and change mark are written in the same transaction, so that neither is stored without
  // the other.
  VLM_PROVA(transazione_esegui(c, [&]() -> Esito {
    for (const auto& [id, valore] : coppie) {
      VLM_PROVA(comando_esegui(c, "UPDATE sif SET pfh_total = ?1, updated_at = ?2 WHERE id = ?3",
                               {ValoreSql::di_reale(valore), T(adesso_testo()), I(id)}));
      VLM_PROVA(entita_segna_modificata(c, "sif", id));
    }
    return successo();
  }));
  return static_cast<std::int64_t>(coppie.size());
}

Esito amministratore_iniziale_crea(const Connessione& c) {
  VLM_ASSEGNA(std::int64_t utenti, intero_seleziona(c, "SELECT COUNT(*) FROM user_profile"));
  // Any user at all is enough, active or not: the administrator is not made again in a project
  // that already has accounts.
  if (utenti > 0) return successo();
  VLM_ASSEGNA(std::string hash, password_hash_calcola(password_iniziale_amministratore()));
  VLM_PROVA(comando_esegui(c,
                           "INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash, active) "
                           "VALUES (?1, 'admin', 'Administrator', ?2, 1)",
                           {T(global_uid_nuovo()), T(hash)}));
  // SQLite keeps just the latest rowid per connection, so this one must be read before the role is
  // inserted; the role needs it as its user.
  std::int64_t utente = sqlite3_last_insert_rowid(c.handle());
  VLM_PROVA(comando_esegui(c, "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                           {I(utente), T("amministratore"), T(global_uid_nuovo())}));
  std::int64_t ruolo = sqlite3_last_insert_rowid(c.handle());
  VLM_PROVA(entita_segna_modificata(c, "user_profile", utente));
  VLM_PROVA(entita_segna_modificata(c, "user_role", ruolo));
  return successo();
}

// These are plain inserts with no check for existing rows, so they belong to a new project only.
// The rows are not marked as changed here; progetto_inizializza does that for the three tables
// together.
Esito valori_predefiniti_inserisci(const Connessione& c) {
  // The default matrix and tolerable frequencies are the calculation engine's own tables.
  for (const CellaMatrice& m : MATRICE_RISCHIO_PREDEFINITA) {
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO risk_matrix (global_uid, severity, likelihood, risk_level, sil_target, "
                             "color_code) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                             {T(global_uid_nuovo()), I(m.severity), I(m.likelihood),
                              T(std::string(livello_rischio_testo(m.risk_level))), I(m.sil_target),
                              T(std::string(m.color_code))}));
  }
  for (const FrequenzaTollerabile& f : FREQUENZE_TOLLERABILI_PREDEFINITE) {
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency, description) "
                             "VALUES (?1, ?2, ?3, ?4)",
                             {T(global_uid_nuovo()), I(f.severity), ValoreSql::di_reale(f.target_frequency),
                              T(std::string(f.description))}));
  }
  for (const auto& k : CATEGORIE) {
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO hazard_category (global_uid, name, description, color_code, priority_order) "
                             "VALUES (?1, ?2, ?3, ?4, ?5)",
                             {T(global_uid_nuovo()), T(k.nome), T(k.descrizione), T(k.colore), I(k.priorita)}));
  }
  return successo();
}

Esito documenti_sicurezza_garantisci(const Connessione& c, std::string_view lingua) {
  VLM_ASSEGNA(std::int64_t tipi, intero_seleziona(c, "SELECT COUNT(DISTINCT kind) FROM safety_document"));
  // Two distinct kinds, whichever they are, end the work. With only "fsmp" stored the count is 1,
  // and the loop below skips it and adds "srs_overall".
  if (tipi > 1) return successo();
  std::string codice;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT project_code FROM project ORDER BY id LIMIT 1"));
    VLM_ASSEGNA(bool riga, s.passo());
    if (!riga) return successo();
    codice = s.testo(0);
  }
  // Anything other than "it" after trimming selects English, including a regional form such as
  // "it-IT".
  const bool italiano = testo_rifila(lingua) == "it";
  FornitoreDocumentiSicurezza f;
  {
    std::lock_guard<std::mutex> l(blocco_fornitore);
    // Copied under the lock and called after its release, so a slow provider blocks nobody and one
    // that registers another cannot deadlock.
    f = fornitore();
  }
  // Registration is a precondition only when documents may be missing; a project with two kinds
  // has returned before this point.
  if (!f) invariante_violata("safety-document templates not registered");
  for (const char* tipo : {"fsmp", "srs_overall"}) {
    VLM_ASSEGNA(std::int64_t presenti,
                intero_seleziona(c, "SELECT COUNT(*) FROM safety_document WHERE kind = ?1", {T(tipo)}));
    if (presenti >= 1) continue;
    VLM_ASSEGNA(TestoDocumentoSicurezza modello, f(tipo, italiano));
    std::string adesso = adesso_testo();
    std::string uid_progetto;
    {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT global_uid FROM project ORDER BY id LIMIT 1"));
      VLM_ASSEGNA(bool riga, s.passo());
      if (!riga) return successo();
      uid_progetto = s.testo(0);
    }
    // The uid comes from the project's uid and the kind, not from a fresh draw. A row that
    // conflicts with a stored one is ignored. The number joins prefix and trimmed code: "X" and "
    // P1 " give "X-P1".
    VLM_ASSEGNA(std::int64_t inserite,
                comando_esegui(c,
                               "INSERT OR IGNORE INTO safety_document (global_uid, kind, document_number, title, "
                               "revision, status, language, content, created_at, updated_at) "
                               "VALUES (?1, ?2, ?3, ?4, '01', 'draft', ?5, ?6, ?7, ?7)",
                               {T(global_uid_documento_sicurezza(uid_progetto, tipo)), T(tipo),
                                T(modello.prefisso + "-" + testo_rifilato(codice)), T(modello.titolo),
                                T(italiano ? "it" : "en"), T(modello.contenuto), T(adesso)}));
    // An ignored insert leaves the last rowid unchanged, so marking it then would name a row from
    // some earlier insert.
    if (inserite > 0) {
      VLM_PROVA(entita_segna_modificata(c, "safety_document", sqlite3_last_insert_rowid(c.handle())));
    }
  }
  return successo();
}

Esito progetto_inizializza(const Connessione& c, const NuovoProgetto& dati) {
  // One transaction covers all the first rows, so a failure at any step leaves no partly filled
  // project.
  return transazione_esegui(c, [&]() -> Esito {
    VLM_PROVA(amministratore_iniziale_crea(c));
    const std::string adesso = adesso_testo();
    const std::string uid = global_uid_nuovo();
    VLM_PROVA(
        comando_esegui(c,
                       "INSERT INTO project (global_uid, name, project_code, description, client, location, "
                       "sync_secret, sync_fingerprint, created_at, updated_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)",
                       {T(uid), T(testo_rifilato(dati.name)), T(testo_rifilato(dati.projectCode)),
                        T(testo_rifilato(dati.description)), T(testo_rifilato(dati.client)),
                        T(testo_rifilato(dati.location)), T(sync_secret_nuovo()), T(global_uid_nuovo()), T(adesso)}));
    VLM_PROVA(entita_segna_modificata(c, "project", sqlite3_last_insert_rowid(c.handle())));
    VLM_PROVA(valori_predefiniti_inserisci(c));
    // Must follow the project insert: the function reads the code and uid from that row, and
    // without it would return success having added nothing.
    VLM_PROVA(documenti_sicurezza_garantisci(c, dati.lingua));
    // Marks every row of the three default tables as changed; the eight categories, for instance,
    // give eight entries. A table name cannot be a bound parameter, so it is joined into the SQL
    // as an identifier, while ?1 stores the same name as a value.
    for (const char* t : {"risk_matrix", "lopa_target_frequency", "hazard_category"}) {
      VLM_PROVA(comando_esegui(
          c, "INSERT OR IGNORE INTO dirty_entity (entity, entity_id) SELECT ?1, rowid FROM " + identificatore_sql(t),
          {T(t)}));
    }
    return successo();
  });
}

}  // namespace vlm
