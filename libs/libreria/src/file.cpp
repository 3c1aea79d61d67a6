#include "libreria/file.h"

#include "core/file.h"
#include "core/ganci_prova.h"
#include "core/json.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/controllo_integrita.h"
#include "db/migrazioni.h"
#include "db/progetto.h"
#include "sif/dispositivi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <system_error>

namespace vlm {

namespace {

// The 37 device columns of the first version; the rebuild of version 4 repeats them
// with the two later columns, in the same order, so that a positional copy holds.
#define VLM_COLONNE_DISPOSITIVO_1(SFF_SIL_MINIMO)                                                     \
  "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"                                                         \
  "  global_uid TEXT NOT NULL UNIQUE,\n"                                                              \
  "  device_type TEXT NOT NULL CHECK (device_type IN ('input', 'logic', 'output')),\n"                \
  "  manufacturer TEXT NOT NULL,\n"                                                                   \
  "  model TEXT NOT NULL,\n"                                                                          \
  "  description TEXT NOT NULL DEFAULT '',\n"                                                         \
  "  part_number TEXT NOT NULL DEFAULT '',\n"                                                         \
  "  firmware_version TEXT NOT NULL DEFAULT '',\n"                                                    \
  "  is_composite INTEGER NOT NULL DEFAULT 0 CHECK (is_composite IN (0, 1)),\n"                       \
  "  arch_type TEXT NOT NULL DEFAULT 'B' CHECK (arch_type IN ('A', 'B')),\n"                          \
  "  route TEXT NOT NULL DEFAULT '1H' CHECK (route IN ('1H', '2H')),\n"                               \
  "  hft INTEGER NOT NULL DEFAULT 0 CHECK (hft IN (0, 1, 2)),\n"                                      \
  "  lambda_sd REAL DEFAULT 0,\n"                                                                     \
  "  lambda_su REAL DEFAULT 0,\n"                                                                     \
  "  lambda_dd REAL DEFAULT 0,\n"                                                                     \
  "  lambda_du REAL DEFAULT 0,\n"                                                                     \
  "  sff_hft0 REAL CHECK (sff_hft0 IS NULL OR sff_hft0 BETWEEN 0 AND 1),\n"                           \
  "  sff_sil INTEGER NOT NULL DEFAULT 1 CHECK (sff_sil BETWEEN " SFF_SIL_MINIMO                       \
  " AND 4),\n"                                                                                        \
  "  sff_sil_manual INTEGER NOT NULL DEFAULT 0 CHECK (sff_sil_manual IN (0, 1)),\n"                   \
  "  operational_years REAL,\n"                                                                       \
  "  operational_hours REAL,\n"                                                                       \
  "  confidence_level REAL CHECK (confidence_level IS NULL OR confidence_level BETWEEN 0 AND 100),\n" \
  "  proven_in_use_standard TEXT NOT NULL DEFAULT '',\n"                                              \
  "  pfd_value REAL NOT NULL DEFAULT 0,\n"                                                            \
  "  lambda_d REAL DEFAULT 0,\n"                                                                      \
  "  test_interval INTEGER DEFAULT 12,\n"                                                             \
  "  mtbf_hours REAL,\n"                                                                              \
  "  lambda_du_hdm REAL DEFAULT 0,\n"                                                                 \
  "  diagnostic_test_interval_hours_hdm REAL,\n"                                                      \
  "  pfh_value_hdm REAL,\n"                                                                           \
  "  sil_capable INTEGER NOT NULL CHECK (sil_capable BETWEEN 1 AND 4),\n"                             \
  "  certification TEXT NOT NULL DEFAULT '',\n"                                                       \
  "  certificate_number TEXT NOT NULL DEFAULT '',\n"                                                  \
  "  certification_body TEXT NOT NULL DEFAULT '',\n"                                                  \
  "  certificate_expiry TEXT,\n"                                                                      \
  "  created_at TEXT NOT NULL,\n"                                                                     \
  "  updated_at TEXT NOT NULL"

constexpr const char* MIGRAZIONE_1 =
    "CREATE TABLE library_meta (\n"
    "  key TEXT PRIMARY KEY,\n"
    "  value TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE blob (\n"
    "  sha256 TEXT PRIMARY KEY,\n"
    "  size INTEGER NOT NULL,\n"
    "  mime TEXT NOT NULL DEFAULT 'application/octet-stream',\n"
    "  content BLOB NOT NULL,\n"
    "  created_at TEXT NOT NULL\n"
    ");\n"
    "CREATE TABLE library_device (\n" VLM_COLONNE_DISPOSITIVO_1("1") ",\n"
    "  UNIQUE (manufacturer, model)\n"
    ");\n"
    "CREATE TABLE library_component (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  global_uid TEXT NOT NULL UNIQUE,\n"
    "  parent_id INTEGER NOT NULL REFERENCES library_device(id) ON DELETE CASCADE,\n"
    "  device_id INTEGER NOT NULL REFERENCES library_device(id) ON DELETE RESTRICT,\n"
    "  quantity INTEGER NOT NULL DEFAULT 1 CHECK (quantity >= 1),\n"
    "  voting TEXT NOT NULL DEFAULT '1oo1',\n"
    "  beta_factor REAL NOT NULL DEFAULT 0.05 CHECK (beta_factor BETWEEN 0 AND 1),\n"
    "  sort_order INTEGER NOT NULL DEFAULT 0,\n"
    "  CHECK (parent_id <> device_id)\n"
    ");\n"
    "CREATE TABLE library_document (\n"
    "  id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  global_uid TEXT NOT NULL UNIQUE,\n"
    "  device_id INTEGER NOT NULL REFERENCES library_device(id) ON DELETE CASCADE,\n"
    "  document_type TEXT NOT NULL DEFAULT 'certificate' CHECK (document_type IN ('certificate', 'manual')),\n"
    "  title TEXT NOT NULL,\n"
    "  description TEXT NOT NULL DEFAULT '',\n"
    "  file_name TEXT NOT NULL,\n"
    "  file_sha256 TEXT NOT NULL REFERENCES blob(sha256),\n"
    "  file_size INTEGER NOT NULL DEFAULT 0,\n"
    "  certificate_number TEXT NOT NULL DEFAULT '',\n"
    "  issuing_authority TEXT NOT NULL DEFAULT '',\n"
    "  issue_date TEXT,\n"
    "  valid_until TEXT,\n"
    "  created_at TEXT NOT NULL,\n"
    "  updated_at TEXT NOT NULL\n"
    ");\n";

constexpr const char* MIGRAZIONE_2 =
    "ALTER TABLE library_device ADD COLUMN systematic_capability INTEGER "
    "CHECK (systematic_capability IS NULL OR systematic_capability BETWEEN 1 AND 4);";

constexpr const char* MIGRAZIONE_3 =
    "ALTER TABLE library_device ADD COLUMN proof_test_coverage REAL "
    "CHECK (proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100);";

// The rebuild keeps the AUTOINCREMENT counter, also above the highest id present when
// the device with the highest id was deleted: dropping the old table drops its counter.
constexpr const char* MIGRAZIONE_4 =
    "CREATE TABLE library_device_nuova (\n" VLM_COLONNE_DISPOSITIVO_1("0") ",\n"
    "  systematic_capability INTEGER CHECK (systematic_capability IS NULL OR systematic_capability BETWEEN 1 AND 4),\n"
    "  proof_test_coverage REAL CHECK (proof_test_coverage IS NULL OR proof_test_coverage BETWEEN 0 AND 100),\n"
    "  UNIQUE (manufacturer, model)\n"
    ");\n"
    "INSERT INTO library_device_nuova SELECT * FROM library_device;\n"
    "UPDATE sqlite_sequence SET seq = max(seq, coalesce((SELECT seq FROM sqlite_sequence "
    "WHERE name = 'library_device'), 0)) WHERE name = 'library_device_nuova';\n"
    "INSERT INTO sqlite_sequence (name, seq) SELECT 'library_device_nuova', seq FROM sqlite_sequence "
    "WHERE name = 'library_device' AND NOT EXISTS "
    "(SELECT 1 FROM sqlite_sequence WHERE name = 'library_device_nuova');\n"
    "DROP TABLE library_device;\n"
    "ALTER TABLE library_device_nuova RENAME TO library_device;\n";

#undef VLM_COLONNE_DISPOSITIVO_1

// Read-write, creation allowed, no per-connection mutex, and no URI flag: the name is
// always a plain file name.
constexpr int FLAG_LIBRERIA = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;

bool esiste(const std::filesystem::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

const InsiemeMigrazioni& MIGRAZIONI_LIBRERIA();

namespace {

// Before anything reads a library file of this program's kind, its schema objects are
// compared with those its version should have: "library.unexpected_schema" {object}.
// A file of another kind or a newer version is left to the migration runner's checks.
Esito schema_verifica(const Connessione& c) {
  VLM_ASSEGNA(std::int64_t app_id, intero_seleziona(c, "PRAGMA application_id"));
  VLM_ASSEGNA(std::int64_t versione, intero_seleziona(c, "PRAGMA user_version"));
  if (static_cast<std::int32_t>(app_id) != APPLICATION_ID_LIBRERIA) return successo();
  const auto& insieme = MIGRAZIONI_LIBRERIA();
  std::int64_t ultima = 0;
  for (const auto& m : insieme.migrazioni) ultima = std::max(ultima, m.versione);
  if (versione > ultima) return successo();
  VLM_ASSEGNA(std::optional<std::string> estraneo, schema_estraneo_trova(c, insieme, versione));
  if (!estraneo) return successo();
  return errore_con_stringa(Errore("library.unexpected_schema"), "object", *estraneo);
}

}  // namespace

const InsiemeMigrazioni& MIGRAZIONI_LIBRERIA() {
  static const InsiemeMigrazioni insieme{{
                                             {MIGRAZIONE_1, 1, false},
                                             {MIGRAZIONE_2, 2, false},
                                             {MIGRAZIONE_3, 3, false},
                                             {MIGRAZIONE_4, 4, true},
                                         },
                                         APPLICATION_ID_LIBRERIA};
  return insieme;
}

namespace {

// A new library is built under a hidden name beside `percorso` and moved into place
// without replacing anything, so that a kill never leaves an unfinished file at the
// name; what killed runs left beside it goes first.
Esito libreria_nuova_crea(const std::filesystem::path& percorso) {
  const std::filesystem::path cartella = percorso.has_parent_path() ? percorso.parent_path() : ".";
  std::error_code ec;
  std::filesystem::create_directories(cartella, ec);
  if (ec) return errore_da_io(ec);
  const std::string estensione = percorso.extension().string();
  file_abbandonati_rimuovi(cartella,
                           [&](std::string_view nome) { return file_temporaneo_nome(nome, ".tmp", estensione); });
  const std::filesystem::path temporaneo = file_temporaneo_accanto(cartella, percorso, ".tmp");
  // Its owner's alone: library documents may be anything but public.
  VLM_ASSEGNA(FileInCorso in_corso, FileInCorso::crea(temporaneo, MODO_FILE_PRIVATO));
  struct Pulizia {
    const std::filesystem::path& p;
    bool attiva = true;
    ~Pulizia() {
      if (!attiva) return;
      for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((p.string() + coda).c_str());
    }
  } pulizia{temporaneo};
  {
    VLM_ASSEGNA(Connessione c, Connessione::apri(nome_per_sqlite(temporaneo), FLAG_LIBRERIA));
    VLM_PROVA(chiavi_esterne_imposta(c, true));
    VLM_PROVA(migrazioni_applica(c, MIGRAZIONI_LIBRERIA()));
    VLM_PROVA(comando_esegui(c, "INSERT INTO library_meta (key, value) VALUES ('created_at', ?1)",
                             {ValoreSql::di_testo(adesso_testo())}));
  }  // closed: every byte is in the file before it is moved
  VLM_PROVA(file_scarica(temporaneo));
  VLM_ASSEGNA(bool collocato, file_colloca_senza_sostituire(temporaneo, percorso));
  if (!collocato) return errore_con_stringa(Errore("library.file_exists"), "path", utf8_ripara(percorso.string()));
  pulizia.attiva = false;
  return successo();
}

}  // namespace

ConnessioneLibreria::ConnessioneLibreria(Connessione c, std::filesystem::path percorso, ControlloIntegrita controllo)
    : Connessione(std::move(c)), percorso_(std::move(percorso)), controllo_(std::move(controllo)) {}

ConnessioneLibreria::~ConnessioneLibreria() {
  if (*this) integrita_registra_dopo_scrittura(*this, percorso_, controllo_);
}

Risultato<ConnessioneLibreria> libreria_apri_db(const std::filesystem::path& percorso) {
  const bool nuovo = !esiste(percorso);
  if (nuovo) {
    VLM_PROVA(libreria_nuova_crea(percorso));
  } else {
    // A library often lies in a shared folder: a pipe or a device in its place, or
    // beside it under a journal's name, would make SQLite wait for ever.
    struct stat st {};
    if (::stat(percorso.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return errore_da_io_testo(utf8_ripara(percorso.string()) + ": not a regular file");
    VLM_PROVA(file_db_accanto_verifica(percorso));
  }
  VLM_ASSEGNA(Connessione c, Connessione::apri(nome_per_sqlite(percorso), FLAG_LIBRERIA));
  VLM_PROVA(chiavi_esterne_imposta(c, true));
  c.attesa_blocchi_imposta();
  ControlloIntegrita controllo;
  Esito e = [&]() -> Esito {
    if (nuovo) {
      // Made by this program a moment ago: as clean as a file it checked.
      VLM_ASSEGNA(controllo.versione_dati, intero_seleziona(c, "PRAGMA data_version"));
    } else {
      VLM_PROVA(schema_verifica(c));
      // A damaged library is refused before anything reads or writes it, as a damaged
      // project is: every later write would otherwise fail with SQLite's own words. A
      // file still as this program last left it needs no reading whole.
      VLM_ASSEGNA(controllo, integrita_controlla(c, percorso));
    }
    VLM_PROVA(migrazioni_applica(c, MIGRAZIONI_LIBRERIA()));
    if (nuovo) return successo();
    VLM_PROVA(sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_LIBRERIA));
    return successo();
  }();
  if (!e.ok()) {
    // SQLite's own finding that the file is corrupt is told as such.
    const int codice = sqlite3_extended_errcode(c.handle()) & 0xFF;
    const bool corrotto =
        e.errore().key().rfind("db.", 0) == 0 && (codice == SQLITE_CORRUPT || codice == SQLITE_NOTADB);
    if (e.errore().key() == "project.damaged" || corrotto) {
      Errore danno("library.damaged");
      const auto& p = e.errore().params();
      const auto d = p.find("detail");
      if (corrotto) {
        danno.imposta("detail", Json(sqlite3_errmsg(c.handle())));
      } else {
        danno.imposta("detail", d != p.end() && d->second.is_string() ? d->second : Json(""));
      }
      return danno;
    }
    return e.errore();
  }
  // The file as this opening left it is recorded now, and again as the command's own
  // writes leave it when the connection closes.
  integrita_registra_dopo_scrittura(c, percorso, controllo);
  pausa_prova("libreria");
  return ConnessioneLibreria(std::move(c), percorso, controllo);
}

Risultato<std::int64_t> libreria_conta_dispositivi(const Connessione& c) {
  return intero_seleziona(c, "SELECT COUNT(*) FROM library_device");
}

}  // namespace vlm
