// The Quorvan export preview and import.
#include "aree.h"

#include "zip/scrittore.h"

#include <archive.h>
#include <archive_entry.h>

namespace vlm::banco {

namespace {

// An export of `voci` items, a fifth hazards but at most 1,000 (the three-digit
// numbering of renumbered hazards ends at 999) and the rest cause-and-effect matrices; a
// quarter of the codes repeat an earlier one or are empty, so that the import renumbers them.
Json export_genera(std::int64_t voci) {
  Json pericoli = Json::array();
  Json matrici = Json::array();
  // Integer division, so 12 items give 2 hazards and 10 matrices, fewer than 5 give no hazards,
  // and 10,000 reach the cap with 1,000 hazards and 9,000 matrices.
  const std::int64_t n_pericoli = std::min<std::int64_t>(voci / 5, 1000);
  for (std::int64_t i = 0; i < voci; ++i) {
    const bool pericolo = i < n_pericoli;
    // The index within its own kind, so it starts again from 0 at the first matrix: with 100
    // items, i = 20 is matrix 0.
    const std::int64_t k = pericolo ? i : i - n_pericoli;
    std::string codice;
    // In each group of four, k % 4 of 0 and 2 gets a code of its own, 1 gets an empty one and 3
    // copies the code of k - 1: hazards 2 and 3 both carry HZ003-00.
    if (k % 4 == 1) {
      codice = "";  // empty
    } else if (k % 4 == 3) {
      codice = pericolo ? fmt::format("HZ{:03d}-{:02d}", (k - 1) % 999 + 1, ((k - 1) / 999) % 100)
                        : fmt::format("C-{}", k - 1);  // repeats the item before the one before
    } else {
      // k stays below 1,000 for hazards and k = 999 falls in the repeating branch, where it yields
      // HZ999-00, so the hazard codes made here all end in -00.
      codice = pericolo ? fmt::format("HZ{:03d}-{:02d}", k % 999 + 1, (k / 999) % 100) : fmt::format("C-{}", k);
    }
    Json v = Json::object();
    if (pericolo) {
      v["hazard_id"] = codice;
      v["title"] = fmt::format("Overpressure case {}", k);
      v["description"] = "Blocked outlet of the separator";
      // Severity and likelihood together run through all 25 pairs before repeating: k = 7 gives
      // severity 3 and likelihood 2.
      v["severity"] = k % 5 + 1;
      v["likelihood"] = (k / 5) % 5 + 1;
      v["status"] = "draft";
      // Seven names in rotation, so an importer meets each author many times in a large export and
      // must look up users it has already made.
      v["created_by"] = fmt::format("user{}", k % 7);
      pericoli.push_back(std::move(v));
    } else {
      v["matrix_id"] = codice;
      v["cause_description"] = fmt::format("High pressure case {}", k);
      v["effect_description"] = "Close XV-101";
      // This follows the same k % 4 as the codes, so the matrices with an empty code have target 1
      // and those with a repeated code have target 3.
      v["sil_target"] = k % 4;
      v["input_voting_required"] = "1oo2";
      v["status"] = "draft";
      matrici.push_back(std::move(v));
    }
  }
  Json progetto = Json::object();
  progetto["name"] = "Benchmark import";
  progetto["project_code"] = "BENCH-Q";
  progetto["safety_engineer"] = "user0";
  Json radice = Json::object();
  radice["project"] = std::move(progetto);
  radice["hazards"] = std::move(pericoli);
  radice["cne_matrices"] = std::move(matrici);
  return radice;
}

Esito zip_scrivi(const fs::path& file, const Json& dati) {
  // The entry's time is fixed, so the archive does not depend on the clock at the moment of the
  // run.
  VLM_ASSEGNA(ScrittoreZip z, ScrittoreZip::crea(file, DataOraZip{2026, 1, 1, 0, 0, 0}));
  VLM_PROVA(z.aggiungi("project_data.json", json_scrivi(dati)));
  // The result of closing is the result of the function, so a failure in finishing the archive
  // reaches the caller.
  return z.chiudi();
}

// The schema of a project file as the program creates it, read once from a project the
// import made: its statements in creation order, the two pragmas that mark the file, and
// the tables whose rows the creation seeds (project, administrator, categories, matrices).
struct SchemaProgetto {
  std::vector<std::string> istruzioni;
  std::int64_t application_id = 0;
  std::int64_t user_version = 0;
  std::vector<std::string> tabelle_seme;
};

// Reads the model in two passes over sqlite_schema: first the statements to replay, then the
// tables that already hold rows. quorvan_importa_grezzo needs both, and since this runs before any
// measured run its cost stays out of the floor.
Risultato<SchemaProgetto> schema_progetto_leggi(const fs::path& modello) {
  VLM_ASSEGNA(Db grezzo, db_apri(modello));
  sqlite3* db = grezzo.get();
  SchemaProgetto s;
  // Automatic indexes have a NULL sql and SQLite makes them itself along with their tables; names
  // beginning with sqlite_ are reserved and cannot be created by a statement. The rowid order puts
  // a table before the indexes and triggers that name it.
  VLM_ASSEGNA(Istruzione istruzioni,
              prepara(db,
                      "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL AND name NOT LIKE 'sqlite_%' "
                      "ORDER BY rowid"));
  while (sqlite3_step(istruzioni.get()) == SQLITE_ROW)
    s.istruzioni.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(istruzioni.get(), 0)));
  VLM_ASSEGNA(s.application_id, intero(db, "PRAGMA application_id"));
  VLM_ASSEGNA(s.user_version, intero(db, "PRAGMA user_version"));
  // version, audit_log and dirty_entity are left out because the floor fills them itself; copying
  // their rows as well would mix the model's history with the one being built.
  VLM_ASSEGNA(Istruzione tabelle,
              prepara(db,
                      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' AND "
                      "name NOT IN ('version', 'audit_log', 'dirty_entity') ORDER BY rowid"));
  while (sqlite3_step(tabelle.get()) == SQLITE_ROW) {
    const std::string nome(reinterpret_cast<const char*>(sqlite3_column_text(tabelle.get(), 0)));
    VLM_ASSEGNA(std::int64_t righe, intero(db, fmt::format("SELECT COUNT(*) FROM \"{}\"", nome)));
    if (righe > 0) s.tabelle_seme.push_back(nome);
  }
  return s;
}

// Stateless deleter for the unique_ptr in voce_zip_leggi, so that each return path there releases
// the reader; archive_read_free also closes the file if it is still open.
struct ChiudiArchivio {
  void operator()(struct archive* a) const { archive_read_free(a); }
};

// One entry of a ZIP file read whole with libarchive.
Risultato<std::string> voce_zip_leggi(const fs::path& file, std::string_view nome) {
  std::unique_ptr<struct archive, ChiudiArchivio> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_filename(a.get(), file.c_str(), 1 << 16) != ARCHIVE_OK)
    return errore_banco("bench.archive", archive_error_string(a.get()));
  struct archive_entry* voce = nullptr;
  while (archive_read_next_header(a.get(), &voce) == ARCHIVE_OK) {
    // The name must match the whole stored path. Going on to the next header skips the data of the
    // entry passed over, and the first match wins.
    if (nome != archive_entry_pathname(voce)) continue;
    std::string byte;
    char blocco[1 << 16];
    la_ssize_t n;
    // archive_read_data returns the bytes read, 0 at the end of the entry and a negative value on
    // an error, so the sign of n after the loop tells a complete entry from a broken one.
    while ((n = archive_read_data(a.get(), blocco, sizeof blocco)) > 0)
      byte.append(blocco, static_cast<std::size_t>(n));
    if (n < 0) return errore_banco("bench.archive", archive_error_string(a.get()));
    return byte;
  }
  return errore_banco("bench.archive", std::string(nome) + " missing");
}

// The floor of the import, the same work done with the raw libraries: the entry read from
// the archive with libarchive and parsed with nlohmann-json; a new project file made with
// SQLite (its marks, its schema, the rows its creation seeds); the export's users and
// rows inserted (with the codes already decided), each marked changed; then the first
// saved version: a version row and, for every changed row, its image read and written as
// JSON into an audit row. Built as the import builds it, without a journal on disk nor a
// flush per transaction, and flushed once at the end.
Risultato<double> quorvan_importa_grezzo(const fs::path& archivio, const fs::path& modello,
                                         const SchemaProgetto& schema, const fs::path& destinazione) {
  // The clock starts before the archive is opened and is read after the final flush, so the floor
  // covers the reading, the parsing and the closing of the file too.
  const auto inizio = Orologio::now();
  VLM_ASSEGNA(std::string testo, voce_zip_leggi(archivio, "project_data.json"));
  // With exceptions turned off, bad JSON comes back as a discarded value, which the next line
  // turns into an error. The value is const, so operator[] cannot add a missing key: the keys read
  // below must be present, as export_genera writes them.
  const Json dati = Json::parse(testo, nullptr, false);
  if (dati.is_discarded() || !dati.is_object()) return errore_banco("bench.archive", "project_data.json unreadable");
  sqlite3* h = nullptr;
  const int rc = sqlite3_open_v2(destinazione.c_str(), &h,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is owned before rc is looked at, because SQLite usually returns one even when
  // opening fails; it carries the error message and still has to be closed.
  Db grezzo(h);
  if (rc != SQLITE_OK) return errore_sqlite(h, "open " + destinazione.string());
  sqlite3* db = grezzo.get();
  // These must run outside a transaction: SQLite ignores a change of foreign_keys inside one and
  // does not allow the journal mode to change there.
  VLM_PROVA(esegui(db, fmt::format("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF; PRAGMA foreign_keys = "
                                   "ON; PRAGMA application_id = {}; PRAGMA user_version = {}",
                                   schema.application_id, schema.user_version)));
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  for (const std::string& s : schema.istruzioni) VLM_PROVA(esegui(db, s));
  VLM_PROVA(esegui(db, "COMMIT"));
  // The seeded rows, as the creation writes them, each marked changed.
  VLM_PROVA(esegui(db, fmt::format("ATTACH '{}' AS modello", modello.string())));
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  // Foreign keys are on, so rows that refer to another table need that table filled first unless
  // the constraint is deferred; the list keeps the creation order for this.
  for (const std::string& t : schema.tabelle_seme) {
    // SELECT * fits without a column list because both tables were made by the same statement, so
    // their columns agree in number and order.
    VLM_PROVA(esegui(db, fmt::format("INSERT INTO main.\"{0}\" SELECT * FROM modello.\"{0}\"", t)));
    VLM_PROVA(esegui(db, fmt::format("INSERT INTO dirty_entity (entity, entity_id) SELECT '{0}', rowid FROM "
                                     "main.\"{0}\"",
                                     t)));
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  // Detached after the commit, since SQLite refuses to detach a database in the middle of a
  // transaction.
  VLM_PROVA(esegui(db, "DETACH modello"));

  // ?2 serves twice: the name found in the export becomes both user_uid and display_name.
  VLM_ASSEGNA(Istruzione utente, prepara(db,
                                         "INSERT INTO user_profile (global_uid, user_uid, display_name, active) "
                                         "VALUES (?1, ?2, ?2, 1)"));
  VLM_ASSEGNA(Istruzione ruolo, prepara(db,
                                        "INSERT INTO user_role (user_profile_id, role, global_uid) "
                                        "VALUES (?1, 'team_member', ?2)"));
  // The constants stand in columns the floor does not take from the export, and ?7 gives
  // created_at and updated_at the same time. The numbers here must agree with the binds in the
  // hazard loop.
  VLM_ASSEGNA(Istruzione pericolo,
              prepara(db,
                      "INSERT INTO hazard (global_uid, hazard_id, title, description, severity, likelihood, "
                      "risk_level, sil_target, status, created_at, updated_at, created_by, updated_by) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'medium', 1, 'draft', ?7, ?7, ?8, 1)"));
  VLM_ASSEGNA(Istruzione matrice,
              prepara(db,
                      "INSERT INTO ce_matrix (global_uid, matrix_id, cause_description, effect_description, "
                      "sil_target, input_voting_required, status, created_at, updated_at) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, '1oo2', 'draft', ?6, ?6)"));
  VLM_ASSEGNA(Istruzione segna, prepara(db, "INSERT INTO dirty_entity (entity, entity_id) VALUES (?1, ?2)"));
  // Marks the row just inserted, so it must be called straight after that insert: it takes the id
  // from sqlite3_last_insert_rowid, which any later insert on this connection can change.
  auto segna_riga = [&](const char* tabella) -> Esito {
    VLM_PROVA(lega(segna.get(), 1, tabella));
    sqlite3_bind_int64(segna.get(), 2, sqlite3_last_insert_rowid(db));
    return esegui_istruzione(segna.get());
  };
  const std::string adesso = adesso_testo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  std::map<std::string, std::int64_t> utenti;
  // Turns an author's name into a user_profile id. A new name costs four inserts (profile, role
  // and a mark for each) and is then kept in utenti, so the export's seven names are inserted once
  // each however many hazards they signed.
  auto autore = [&](const Json& nome) -> Risultato<std::int64_t> {
    // A hazard without a textual author is given to user 1, the id that the hazard insert also
    // writes in updated_by.
    if (!nome.is_string()) return std::int64_t{1};
    if (auto it = utenti.find(nome.get<std::string>()); it != utenti.end()) return it->second;
    VLM_PROVA(lega(utente.get(), 1, global_uid_nuovo()));
    VLM_PROVA(lega(utente.get(), 2, nome));
    VLM_PROVA(esegui_istruzione(utente.get()));
    // Kept before segna_riga, whose own insert can move the last rowid; the role and the cached
    // entry both need the id of the profile.
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    VLM_PROVA(segna_riga("user_profile"));
    sqlite3_bind_int64(ruolo.get(), 1, id);
    VLM_PROVA(lega(ruolo.get(), 2, global_uid_nuovo()));
    VLM_PROVA(esegui_istruzione(ruolo.get()));
    VLM_PROVA(segna_riga("user_role"));
    utenti[nome.get<std::string>()] = id;
    return id;
  };
  // Counts on across both loops, so it numbers the codes and ends as the total of inserted rows.
  // With 100 items the hazards take 1 to 20 and the matrices C-21 to C-100.
  std::int64_t n = 0;
  for (const auto& v : dati["hazards"]) {
    ++n;
    VLM_ASSEGNA(std::int64_t creato_da, autore(v["created_by"]));
    VLM_PROVA(lega(pericolo.get(), 1, global_uid_nuovo()));
    // The export's own code is not read. n = 1 gives HZ002-00, n = 998 gives HZ999-00, and n = 999
    // wraps to HZ001-01, so the codes stay distinct for the 1,000 hazards at most.
    VLM_PROVA(lega(pericolo.get(), 2, fmt::format("HZ{:03d}-{:02d}", n % 999 + 1, (n / 999) % 100)));
    VLM_PROVA(lega(pericolo.get(), 3, v["title"]));
    VLM_PROVA(lega(pericolo.get(), 4, v["description"]));
    VLM_PROVA(lega(pericolo.get(), 5, v["severity"]));
    VLM_PROVA(lega(pericolo.get(), 6, v["likelihood"]));
    VLM_PROVA(lega(pericolo.get(), 7, adesso));
    sqlite3_bind_int64(pericolo.get(), 8, creato_da);
    VLM_PROVA(esegui_istruzione(pericolo.get()));
    VLM_PROVA(segna_riga("hazard"));
  }
  for (const auto& v : dati["cne_matrices"]) {
    ++n;
    VLM_PROVA(lega(matrice.get(), 1, global_uid_nuovo()));
    VLM_PROVA(lega(matrice.get(), 2, fmt::format("C-{}", n)));
    VLM_PROVA(lega(matrice.get(), 3, v["cause_description"]));
    VLM_PROVA(lega(matrice.get(), 4, v["effect_description"]));
    VLM_PROVA(lega(matrice.get(), 5, v["sil_target"]));
    VLM_PROVA(lega(matrice.get(), 6, adesso));
    VLM_PROVA(esegui_istruzione(matrice.get()));
    VLM_PROVA(segna_riga("ce_matrix"));
  }
  VLM_PROVA(esegui(db, "COMMIT"));

  // The first saved version: every changed row's image as JSON in an audit row.
  const std::string versione = global_uid_nuovo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  VLM_ASSEGNA(Istruzione nuova, prepara(db,
                                        "INSERT INTO version (version_uid, created_at, author, author_global_uid, "
                                        "message, origin) VALUES (?1, ?2, 'Administrator', NULL, "
                                        "'Import from Quorvan', 'locale')"));
  VLM_PROVA(lega(nuova.get(), 1, versione));
  VLM_PROVA(lega(nuova.get(), 2, adesso));
  VLM_PROVA(esegui_istruzione(nuova.get()));
  // dirty_entity is the work list of the version: it holds the seeded rows, the users with their
  // roles, the hazards and the matrices. The order groups the rows of a table and makes the
  // numbering in local_seq repeatable.
  VLM_ASSEGNA(Istruzione cambiate,
              prepara(db, "SELECT entity, entity_id FROM dirty_entity ORDER BY entity, entity_id"));
  VLM_ASSEGNA(Istruzione scrivi, prepara(db,
                                         "INSERT INTO audit_log (ts, user, user_global_uid, entity, entity_id, "
                                         "entity_global_uid, action, before_json, after_json, version_uid, "
                                         "local_seq) VALUES (?1, 'Administrator', NULL, ?2, ?3, ?4, 'create', NULL, "
                                         "?5, ?6, ?7)"));
  // What is worked out once per table and reused for each of its changed rows: the prepared
  // select, the column order that riga_scrivi follows, and the position of global_uid.
  struct Immagine {
    Istruzione s;
    std::vector<int> ordine;
    // Stays -1 for a table without a global_uid column; its audit rows then get a NULL
    // entity_global_uid.
    int uid = -1;
  };
  std::map<std::string, Immagine> immagini;
  std::string json;
  std::int64_t seq = 0;
  while (sqlite3_step(cambiate.get()) == SQLITE_ROW) {
    const std::string entita(reinterpret_cast<const char*>(sqlite3_column_text(cambiate.get(), 0)));
    auto it = immagini.find(entita);
    if (it == immagini.end()) {
      VLM_ASSEGNA(Istruzione s, prepara(db, fmt::format("SELECT * FROM \"{}\" WHERE rowid = ?1", entita)));
      Immagine im{std::move(s), {}, -1};
      im.ordine = ordine_colonne(im.s.get());
      for (int i = 0; i < sqlite3_column_count(im.s.get()); ++i)
        if (std::string_view(sqlite3_column_name(im.s.get(), i)) == "global_uid") im.uid = i;
      it = immagini.emplace(entita, std::move(im)).first;
    }
    sqlite3_stmt* s = it->second.s.get();
    sqlite3_bind_int64(s, 1, sqlite3_column_int64(cambiate.get(), 1));
    // A mark must lead to an existing row. If it does not, the function returns before the commit
    // and no version is saved.
    if (sqlite3_step(s) != SQLITE_ROW) return errore_sqlite(db, "a changed row without its row");
    // One buffer serves all the rows, so clearing it drops the previous image while the memory
    // already obtained can be used again.
    json.clear();
    riga_scrivi(s, it->second.ordine, json);
    VLM_PROVA(lega(scrivi.get(), 1, adesso));
    VLM_PROVA(lega(scrivi.get(), 2, entita));
    sqlite3_bind_int64(scrivi.get(), 3, sqlite3_column_int64(cambiate.get(), 1));
    if (it->second.uid >= 0)
      sqlite3_bind_text(scrivi.get(), 4, reinterpret_cast<const char*>(sqlite3_column_text(s, it->second.uid)), -1,
                        SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(scrivi.get(), 4);
    // SQLITE_STATIC makes SQLite point into json instead of copying it, so the buffer must not
    // change until the insert has run. The next image is written after that, and is bound again
    // before the next insert.
    sqlite3_bind_text(scrivi.get(), 5, json.data(), static_cast<int>(json.size()), SQLITE_STATIC);
    VLM_PROVA(lega(scrivi.get(), 6, versione));
    sqlite3_bind_int64(scrivi.get(), 7, ++seq);
    VLM_PROVA(esegui_istruzione(scrivi.get()));
    // The select is still on its row here, and SQLite rejects a new bind on a statement that has
    // not been reset. The next row of the same table would fail without this.
    sqlite3_reset(s);
  }
  // Ends the read of dirty_entity before its rows are deleted. Emptying the table within the same
  // transaction as the audit rows means the marks go if and only if the version is saved.
  sqlite3_reset(cambiate.get());
  VLM_PROVA(esegui(db, "DELETE FROM dirty_entity"));
  VLM_PROVA(esegui(db, "COMMIT"));
  // All statements, those held in immagini included, are finalized before the connection, because
  // SQLite does not fully close a database that still has statements open. The flush below is
  // meant for a closed file. On an early return, destruction in reverse order of declaration gives
  // the same sequence.
  cambiate.reset();
  scrivi.reset();
  nuova.reset();
  immagini.clear();
  utente.reset();
  ruolo.reset();
  pericolo.reset();
  matrice.reset();
  segna.reset();
  grezzo.reset();
  // Flushed once, closed, as the import flushes the file it built.
  const int fd = ::open(destinazione.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    if (fd >= 0) ::close(fd);
    return errore_da_io_errno(errno);
  }
  ::close(fd);
  // n was raised once for each item inserted, so this compares the work done with what the archive
  // holds before a time is handed out.
  if (n != static_cast<std::int64_t>(dati["hazards"].size() + dati["cne_matrices"].size()))
    return errore_banco("bench.quorvan", "the floor inserted another number of rows");
  return ms_da(inizio);
}

}  // namespace

// The preview and the import of a generated export through vlm-cmd, each beside the floor
// of the import done with the raw libraries (archive read and parse, project file
// created with its schema and seeded rows, the same rows inserted, first version saved).
Esito misura_quorvan(const Ambiente& amb, std::vector<RigaTabella>& tabella) {
  const std::int64_t voci = amb.dim.voci_import;
  const std::string nome = fmt::format("{} items", voci);
  avanzamento("measuring the Quorvan import of " + nome);
  const Json dati = export_genera(voci);
  const fs::path archivio = amb.cartella / "quorvan.zip";
  VLM_PROVA(zip_scrivi(archivio, dati));
  const fs::path archivio_vuoto = amb.cartella / "quorvan_vuoto.zip";
  // A project with neither hazards nor matrices, so the rows later found in the model come from
  // the creation of the file and not from imported items.
  Json vuoto = Json::object();
  vuoto["project"] = Json::object();
  VLM_PROVA(zip_scrivi(archivio_vuoto, vuoto));

  VLM_ASSEGNA(std::unique_ptr<ProcessoComandi> p, ProcessoComandi::avvia(amb.vlm_cmd));
  // An empty project made by the import itself: the floor takes its schema and seeded rows.
  const fs::path modello = amb.cartella / "quorvan_modello.velmaro";
  {
    Json args = Json::object();
    args["percorso"] = archivio_vuoto.string();
    args["destinazione"] = modello.string();
    VLM_PROVA(comando(*p, "quorvan_importa", std::move(args)));
  }
  VLM_ASSEGNA(const SchemaProgetto schema, schema_progetto_leggi(modello));

  // per_base serves both calls of alterna below, so it ignores the run index and counts for
  // itself. Each run needs a new file name, since replaying the schema on a file that already has
  // its tables would fail.
  int copie = 0;
  auto per_base = [&](int) -> Risultato<double> {
    return quorvan_importa_grezzo(archivio, modello, schema,
                                  amb.cartella / fmt::format("quorvan_base_{}.velmaro", copie++));
  };

  // Shared by the two command lambdas and overwritten by each call, so its time and value must be
  // read before the next command.
  Risposta r;
  std::int64_t creati = 0;
  // Returns the time recorded in the reply, so building the arguments is not counted.
  auto per_anteprima = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "quorvan_anteprima", std::move(args), r));
    return r.ms;
  };
  int importati = 0;
  // Each import writes to a new destination, numbered apart from the floor's copies, so no run
  // finds the file of an earlier one.
  auto per_import = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    args["destinazione"] = (amb.cartella / fmt::format("quorvan_{}.velmaro", importati++)).string();
    VLM_PROVA(comando(*p, "quorvan_importa", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    // A kind missing from the counts adds 0. The sum replaces that of the run before, so the check
    // further down concerns the last import.
    creati = esito["conteggi"].value("hazard", std::int64_t{0}) + esito["conteggi"].value("ce_matrix", std::int64_t{0});
    return r.ms;
  };
  // At least one run even when the setting is 0 or negative, because the medians and the row count
  // both need one.
  const int corse = std::max(1, amb.dim.corse_pesanti);
  // The preview is measured against the floor of the whole import, file writing included, not
  // against a floor of its own.
  VLM_ASSEGNA(Mediane anteprima, alterna(corse, 0, per_anteprima, per_base));
  VLM_ASSEGNA(Mediane importa, alterna(corse, 0, per_import, per_base));
  VLM_PROVA(p->chiudi());
  // Checked before anything is added to tabella, so a count that differs leaves no rows behind.
  // Items with empty or repeated codes must have been imported too for the sum to reach voci.
  if (creati != voci) return errore_banco("bench.quorvan", fmt::format("{} rows imported of {}", creati, voci));
  tabella.push_back(riga_rapporto("quorvan_anteprima", nome, anteprima, "zip + JSON + schema + inserts + version", 50));
  tabella.push_back(riga_rapporto("quorvan_importa", nome, importa, "zip + JSON + schema + inserts + version", 10));
  // An absolute limit beside the two ratios, with no floor in its column. The text of the limit
  // and the comparison are written separately and must be changed together; a median of exactly
  // 10000 ms does not pass.
  tabella.push_back(RigaTabella{"  absolute import", nome, importa.corse, ms_testo(importa.comando), "",
                                "quorvan_importa", "", "< 10000 ms", importa.comando < 10000, carico_leggi()});
  return successo();
}

}  // namespace vlm::banco
