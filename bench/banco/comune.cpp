/*
 * Builds benchmark projects and times commands on them, then prints the medians beside a baseline
 * as pass or fail rows. ambiente_prepara has to come before a child is started, since the children
 * inherit its processor pinning and its configuration folder. progetto_costruisci creates a
 * project through a vlm-cmd session and fills it over a second SQLite connection to the same file,
 * so direct writes must be committed before the session is asked to save. Timings taken by comando
 * or programma_cronometra go through alterna to medians, riga_rapporto turns those into a row and
 * tabella_stampa prints the rows. Failures come back as error values that carry the SQL, the
 * command or the answer concerned.
 */
#include "comune.h"

#include <sched.h>

#include <fstream>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace vlm::banco {

double ms_da(Orologio::time_point inizio) {
  return std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
}

// Takes its own copy because it sorts. An even count averages the two middle values: 1, 2, 3, 10
// gives m = 2 and (2 + 3) / 2 = 2.5. No values give 0, which riga_rapporto treats as a failed
// baseline.
double mediana(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

// Progress goes to stderr, so that stdout, where tabella_stampa writes, can be redirected without
// these lines mixed in.
void avanzamento(const std::string& testo) { std::fprintf(stderr, "vlm-bench: %s\n", testo.c_str()); }

// A folder given by the caller must already exist and is left in place at the end; without one a
// temporary folder is made, and the true flag has the destructor remove it.
Risultato<Cartella> Cartella::prepara(const std::optional<std::string>& data) {
  if (data) {
    std::error_code ec;
    if (!fs::is_directory(*data, ec)) return errore_banco("bench.no_folder", *data);
    // The absolute path keeps its meaning if the working directory changes later.
    return Cartella(fs::absolute(*data), false);
  }
  const char* tmp = std::getenv("TMPDIR");
  // mkdtemp replaces the six X in place, so the template has to be a writable string, and the same
  // string is the path afterwards. An empty TMPDIR counts as unset.
  std::string modello = std::string(tmp && *tmp ? tmp : "/tmp") + "/vlm-bench-XXXXXX";
  if (!::mkdtemp(modello.data())) return errore_da_io_errno(errno);
  return Cartella(modello, true);
}

Cartella::~Cartella() {
  if (!propria_) return;
  // The error_code overload keeps remove_all from throwing on a file system error inside a
  // destructor; a folder that cannot be removed is left behind.
  std::error_code ec;
  fs::remove_all(percorso_, ec);
}

// Looks beside the running executable, not in the working directory or PATH, so the bench measures
// the vlm-cmd that lies next to it.
Risultato<fs::path> vlm_cmd_cerca() {
  std::error_code ec;
  const fs::path io = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return errore_da_io(ec);
  fs::path programma = io.parent_path() / "vlm-cmd";
  if (::access(programma.c_str(), X_OK) != 0)
    return errore_banco("bench.no_vlm_cmd", "no vlm-cmd beside the bench at " + programma.string());
  return programma;
}

// Pins the caller to the processor it is running on at this moment. Child processes inherit the
// mask, so the bench and the programs it starts share one processor and timings do not vary with
// migration between them. If the processor cannot be read or the mask is refused, the run goes on
// unpinned.
void un_solo_processore() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t uno;
  CPU_ZERO(&uno);
  CPU_SET(cpu, &uno);
  (void)::sched_setaffinity(0, sizeof uno, &uno);
}

Errore errore_banco(std::string chiave, std::string dettaglio) {
  Errore e(std::move(chiave));
  e.imposta("detail", std::move(dettaglio));
  return e;
}

// sqlite3_errmsg describes the latest call on the connection, so this has to be called before
// another statement runs there. A null connection is what sqlite3_open_v2 leaves when it cannot
// allocate one.
Errore errore_sqlite(sqlite3* db, std::string_view sql) {
  Errore e("bench.sqlite");
  e.imposta("detail", db ? sqlite3_errmsg(db) : "out of memory");
  e.imposta("sql", std::string(sql));
  return e;
}

Esito esegui(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return errore_sqlite(db, sql);
  return successo();
}

Risultato<Db> db_apri(const fs::path& file) {
  sqlite3* h = nullptr;
  // Without the CREATE flag a missing file is an error, not a new empty database. NOMUTEX leaves
  // out SQLite's own locking of the connection, which therefore must not be used by two threads at
  // once.
  const int rc = sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // SQLite usually hands back a handle even when opening fails; it goes into db before rc is
  // examined, so that it has an owner on the error path and its message can still be read.
  Db db(h);
  if (rc != SQLITE_OK) return errore_sqlite(h, "open " + file.string());
  // SQLite keeps both settings per connection. The timeout makes a statement wait up to 5 seconds
  // for a lock, which matters because a vlm-cmd session may have the same file open.
  VLM_PROVA(esegui(h, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000"));
  return db;
}

Risultato<Istruzione> prepara(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  // The persistent flag tells SQLite that the statement will be kept and run many times. Only the
  // first statement in the text is compiled, as the tail pointer is null.
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
    return errore_sqlite(db, sql);
  return Istruzione(s);
}

// Binds by the JSON type of the value; i counts from 1. Booleans, arrays and objects match no
// branch and end in bench.bind.
Esito lega(sqlite3_stmt* s, int i, const Json& v) {
  int rc = SQLITE_OK;
  if (v.is_null()) {
    // Integers are tested before numbers in general, since is_number also accepts them and would
    // send large ids through a double, which loses digits above 2^53.
    rc = sqlite3_bind_null(s, i);
  } else if (v.is_number_integer()) {
    rc = sqlite3_bind_int64(s, i, v.get<std::int64_t>());
  } else if (v.is_number()) {
    rc = sqlite3_bind_double(s, i, v.get<double>());
  } else if (v.is_string()) {
    const auto& t = v.get_ref<const std::string&>();
    // SQLITE_TRANSIENT makes SQLite copy the text, so v may be destroyed before the statement
    // runs.
    rc = sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  } else {
    return errore_banco("bench.bind", json_scrivi(v));
  }
  if (rc != SQLITE_OK) return errore_sqlite(sqlite3_db_handle(s), sqlite3_sql(s));
  return successo();
}

// For statements that yield no rows: a returned row counts as an error here. Reset comes before
// the check so that the statement can run again even after a failure; it keeps the bindings, and
// the message of the failed step can still be read after it.
Esito esegui_istruzione(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return errore_sqlite(sqlite3_db_handle(s), sqlite3_sql(s));
  return successo();
}

// Reads the first column of each row. SQLite converts what is not an integer, so NULL comes out as
// 0.
Risultato<std::vector<std::int64_t>> interi(sqlite3* db, const std::string& sql) {
  VLM_ASSEGNA(Istruzione s, prepara(db, sql));
  std::vector<std::int64_t> out;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s.get(), 0));
  if (rc != SQLITE_DONE) return errore_sqlite(db, sql);
  return out;
}

// No row is an error, not 0. Further rows are read and dropped, so the SQL should limit itself to
// one.
Risultato<std::int64_t> intero(sqlite3* db, const std::string& sql) {
  VLM_ASSEGNA(std::vector<std::int64_t> v, interi(db, sql));
  if (v.empty()) return errore_banco("bench.no_row", sql);
  return v.front();
}

Json valore_colonna(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(s, i);
      // JSON has no notation for infinity, so such a value is written as null.
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    // A blob is shown as this fixed text; its content does not reach the output.
    case SQLITE_BLOB: return "<blob>";
    default: return nullptr;
  }
}

// Gives the column indexes sorted by name, byte by byte: a SELECT of title, id yields {1, 0}. The
// order depends on the statement alone, so it can be worked out once and reused for each row.
std::vector<int> ordine_colonne(sqlite3_stmt* s) {
  std::vector<int> ordine(static_cast<std::size_t>(sqlite3_column_count(s)));
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = static_cast<int>(i);
  std::sort(ordine.begin(), ordine.end(), [s](int a, int b) {
    return std::string_view(sqlite3_column_name(s, a)) < std::string_view(sqlite3_column_name(s, b));
  });
  return ordine;
}

void riga_scrivi(sqlite3_stmt* s, const std::vector<int>& ordine, std::string& out) {
  Json o = Json::object();
  for (int i : ordine) o[sqlite3_column_name(s, i)] = valore_colonna(s, i);
  out += json_scrivi(o);
}

// Appends the rows to out as a JSON array, with [] for an empty result. If a step fails, out keeps
// the rows written so far without the closing bracket, so the caller must discard it.
Esito righe_scrivi(sqlite3_stmt* s, const std::vector<int>& ordine, std::string& out) {
  out += '[';
  bool prima = true;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (!prima) out += ',';
    prima = false;
    riga_scrivi(s, ordine, out);
  }
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return errore_sqlite(sqlite3_db_handle(s), sqlite3_sql(s));
  out += ']';
  return successo();
}

// Sends one request as a single line of JSON and takes one answer. Building the request happens
// before the clock starts and checking the answer after it stops, so r.ms covers just the exchange
// with the process.
Esito comando(ProcessoComandi& p, std::string_view nome, Json args, Risposta& r) {
  Json richiesta = Json::object();
  richiesta["cmd"] = nome;
  richiesta["args"] = std::move(args);
  std::string riga = json_scrivi(richiesta);
  riga += '\n';
  const auto inizio = Orologio::now();
  VLM_PROVA(p.chiedi(riga, r.testo));
  r.ms = ms_da(inizio);
  // Looks only at the two ends of the text, which avoids parsing large answers and is the shape
  // valore_testo relies on. Any other answer becomes an error holding its first 800 bytes.
  if (!r.testo.starts_with("{\"ok\":") || !r.testo.ends_with("}")) {
    Errore e("bench.command_failed");
    e.imposta("command", std::string(nome));
    e.imposta("answer", r.testo.substr(0, 800));
    return e;
  }
  return successo();
}

Risultato<Risposta> comando(ProcessoComandi& p, std::string_view nome, Json args) {
  Risposta r;
  VLM_PROVA(comando(p, nome, std::move(args), r));
  return r;
}

// Runs a program with ingresso on its standard input and its output discarded, and gives the
// milliseconds from before the spawn to its end, start-up included. argomenti needs at least the
// program name, which is looked up in PATH.
Risultato<double> programma_cronometra(const std::vector<std::string>& argomenti, std::string_view ingresso) {
  int verso[2];
  // Close-on-exec keeps the child from inheriting the pipe's own descriptors. If it held the write
  // end, it would never see the end of its input; the copy made as its stdin by dup2 does stay
  // open.
  if (::pipe2(verso, O_CLOEXEC) != 0) return errore_da_io_errno(errno);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, verso[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The spawn call wants writable char pointers. argv points into these copies, so they must stay
  // unchanged until the call is over.
  std::vector<std::string> copie = argomenti;
  std::vector<char*> argv;
  for (auto& a : copie) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto inizio = Orologio::now();
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&azioni);
  ::close(verso[0]);
  // posix_spawnp returns the error number itself, hence strerror(rc) and not errno.
  if (rc != 0) {
    ::close(verso[1]);
    return errore_banco("bench.spawn", argomenti.front() + ": " + std::strerror(rc));
  }
  std::size_t scritti = 0;
  // write may take only part of the input, so the loop continues from where it stopped. A child
  // that exits without reading it all makes write fail with EPIPE, because ambiente_prepara
  // ignores SIGPIPE; the loop then ends and the exit status decides the outcome.
  while (scritti < ingresso.size()) {
    const ssize_t n = ::write(verso[1], ingresso.data() + scritti, ingresso.size() - scritti);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    scritti += static_cast<std::size_t>(n);
  }
  ::close(verso[1]);
  int stato = 0;
  // A signal can interrupt the wait; it is repeated so that the child is reaped and stato is
  // really filled.
  while (::waitpid(pid, &stato, 0) < 0) {
    if (errno != EINTR) return errore_da_io_errno(errno);
  }
  const double ms = ms_da(inizio);
  if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
    return errore_banco("bench.program_failed", fmt::format("{} ended with wait status {}", argomenti.front(), stato));
  return ms;
}

// Cuts off the 6 characters of {"ok": and the final brace: {"ok":true} has 11 characters, and 4
// from position 6 give true. Needs an answer accepted by comando. The view points into r and must
// not outlive it.
std::string_view valore_testo(const Risposta& r) { return std::string_view(r.testo).substr(6, r.testo.size() - 7); }

Risultato<Json> valore_json(const Risposta& r) { return json_leggi(valore_testo(r)); }

Risultato<Ambiente> ambiente_prepara(const Dimensioni& dim, const fs::path& cartella) {
  // Done before vlm-cmd is started, because a process takes its affinity from its parent at
  // creation.
  un_solo_processore();
  ::signal(SIGPIPE, SIG_IGN);
  Ambiente amb;
  amb.dim = dim;
  amb.cartella = cartella;
  VLM_ASSEGNA(amb.vlm_cmd, vlm_cmd_cerca());
  const char* password = std::getenv("VLM_INITIAL_ADMIN_PASSWORD");
  amb.password = password && *password ? password : "tuvel";
  // The children keep their configuration (recent projects, preferences) in the folder.
  const fs::path configurazione = cartella / "config";
  std::error_code ec;
  fs::create_directories(configurazione, ec);
  if (ec) return errore_da_io(ec);
  ::setenv("VLM_CONFIG_DIR", configurazione.c_str(), 1);
  return amb;
}

Esito accedi(const Ambiente& amb, ProcessoComandi& p) {
  Json args = Json::object();
  args["uid"] = "admin";
  args["password"] = amb.password;
  VLM_PROVA(comando(p, "accedi", std::move(args)));
  return successo();
}

// p.file must be set by the caller. The session is kept in p, signed in and with the new project
// open, for the commands that follow.
Esito progetto_avvia(const Ambiente& amb, Progetto& p, std::string nome) {
  VLM_ASSEGNA(p.sessione, ProcessoComandi::avvia(amb.vlm_cmd));
  Json dati = Json::object();
  dati["name"] = std::move(nome);
  dati["projectCode"] = "BENCH";
  Json args = Json::object();
  args["percorso"] = p.file.string();
  args["dati"] = std::move(dati);
  VLM_PROVA(comando(*p.sessione, "progetto_crea", std::move(args)));
  return accedi(amb, *p.sessione);
}

// n = 1234 in series B gives HZ234-B01: the last three digits come first and the thousands after
// the letter. Codes within a series repeat from n = 100000.
std::string codice_pericolo(char serie, std::int64_t n) {
  return fmt::format("HZ{:03d}-{}{:02d}", n % 1000, serie, (n / 1000) % 100);
}

Json dati_pericolo(char serie, std::int64_t n) {
  Json d = Json::object();
  d["hazard_id"] = codice_pericolo(serie, n);
  d["title"] = fmt::format("Overpressure of separator V-{}", 100 + n % 900);
  d["description"] =
      "Loss of level control lets gas blow through to the downstream vessel, which is not rated for the "
      "separator pressure.";
  d["category_id"] = 1;
  d["location"] = "Unit 200, separation train";
  d["operating_conditions"] = "Normal operation, 45 bar(g), 60 degC";
  d["existing_safeguards"] = "PSV-201 sized for blocked outlet; high pressure alarm PAH-201";
  d["severity"] = 4;
  d["likelihood"] = 3;
  return d;
}

Json dati_dispositivo() {
  Json d = Json::object();
  d["device_type"] = "input";
  d["manufacturer"] = "Acme Instruments";
  // The number 0 belongs to this template; the copies made in progetto_costruisci count from
  // PT-00001.
  d["model"] = "PT-00000";
  d["description"] = "Pressure transmitter, 4-20 mA with HART";
  d["sil_capable"] = 2;
  d["lambda_sd"] = 100.0;
  d["lambda_su"] = 200.0;
  d["lambda_dd"] = 300.0;
  d["lambda_du"] = 50.0;
  d["sff_hft0"] = 0.92;
  d["test_interval"] = 12;
  return d;
}

// Returns the id from the row in the answer. An answer without an integer id is an error, so
// callers never go on with an invented one.
Risultato<std::int64_t> entita_crea(ProcessoComandi& p, std::string_view tabella, Json dati) {
  Json args = Json::object();
  args["tabella"] = tabella;
  args["dati"] = std::move(dati);
  VLM_ASSEGNA(Risposta r, comando(p, "entita_crea", std::move(args)));
  VLM_ASSEGNA(Json riga, valore_json(r));
  if (!riga.is_object() || !riga.contains("id") || !riga["id"].is_number_integer())
    return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
  return riga["id"].get<std::int64_t>();
}

Risultato<Json> versione_salva(ProcessoComandi& p, const std::string& messaggio, double* ms) {
  Json args = Json::object();
  args["messaggio"] = messaggio;
  VLM_ASSEGNA(Risposta r, comando(p, "versione_salva", std::move(args)));
  if (ms) *ms = r.ms;
  return valore_json(r);
}

Risultato<std::vector<std::string>> colonne_tabella(sqlite3* db, const std::string& tabella) {
  VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid"));
  sqlite3_bind_text(s.get(), 1, tabella.c_str(), -1, SQLITE_TRANSIENT);
  std::vector<std::string> colonne;
  while (sqlite3_step(s.get()) == SQLITE_ROW)
    colonne.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  if (colonne.empty()) return errore_banco("bench.unknown_table", tabella);
  return colonne;
}

// Inserts quante copies of the row modello, replacing the columns in sostituite with what valori
// returns for each copy, in the same order. The id is left out so that SQLite assigns a new one.
// It opens no transaction: the caller wraps it in one, for speed and to undo a partial copy.
Esito righe_copia(sqlite3* db, const std::string& tabella, std::int64_t modello, std::int64_t quante,
                  const std::vector<std::string>& sostituite,
                  const std::function<std::vector<Json>(std::int64_t)>& valori) {
  VLM_ASSEGNA(std::vector<std::string> colonne, colonne_tabella(db, tabella));
  std::string nomi;
  std::string espressioni;
  for (const auto& col : colonne) {
    if (col == "id") continue;
    if (!nomi.empty()) {
      nomi += ", ";
      espressioni += ", ";
    }
    nomi += '"' + col + '"';
    const auto it = std::find(sostituite.begin(), sostituite.end(), col);
    // A replaced column becomes a parameter numbered by its place in sostituite, whatever its
    // place in the table; the others are copied by name. With {global_uid, model} those are ?1 and
    // ?2, and the template's id is ?3.
    espressioni += it == sostituite.end() ? '"' + col + '"' : "?" + std::to_string(it - sostituite.begin() + 1);
  }
  const int parametro_modello = static_cast<int>(sostituite.size()) + 1;
  const std::string sql = "INSERT INTO \"" + tabella + "\" (" + nomi + ") SELECT " + espressioni + " FROM \"" +
                          tabella + "\" WHERE id = ?" + std::to_string(parametro_modello);
  VLM_ASSEGNA(Istruzione s, prepara(db, sql));
  // Bound once, outside the loop, because resetting a statement does not clear its bindings.
  sqlite3_bind_int64(s.get(), parametro_modello, modello);
  for (std::int64_t i = 0; i < quante; ++i) {
    const std::vector<Json> v = valori(i);
    for (std::size_t k = 0; k < v.size(); ++k) VLM_PROVA(lega(s.get(), static_cast<int>(k) + 1, v[k]));
    VLM_PROVA(esegui_istruzione(s.get()));
  }
  return successo();
}

Risultato<std::map<std::pair<std::int64_t, std::int64_t>, CellaRischio>> matrice_leggi(sqlite3* db) {
  const std::string sql = "SELECT severity, likelihood, risk_level, sil_target FROM risk_matrix";
  VLM_ASSEGNA(Istruzione s, prepara(db, sql));
  std::map<std::pair<std::int64_t, std::int64_t>, CellaRischio> m;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    m[{sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1)}] =
        CellaRischio{reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2)), sqlite3_column_int64(s.get(), 3)};
  }
  // Five severities by five likelihoods make 25 cells. progetto_costruisci looks cells up with
  // at(), which throws for a missing pair, so an incomplete matrix is stopped here.
  if (m.size() != 25) return errore_banco("bench.risk_matrix", "the new project has no complete 5x5 risk matrix");
  return m;
}

Risultato<Progetto> progetto_costruisci(const Ambiente& amb, const std::string& nome_file, std::int64_t pericoli,
                                        std::int64_t dispositivi) {
  Progetto p;
  p.nome = dispositivi > 0 ? fmt::format("{} devices", dispositivi) : fmt::format("{} hazards", pericoli);
  p.file = amb.cartella / (nome_file + ".velmaro");
  avanzamento("building the project with " +
              (dispositivi > 0 ? fmt::format("{} hazards and {} devices", pericoli, dispositivi) : p.nome));
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark " + p.nome));
  // The template goes through the program's own command, so the copies start from a row as the
  // program writes it. Series T keeps its code apart from the copies, which use B.
  VLM_ASSEGNA(std::int64_t modello, entita_crea(*p.sessione, "hazard", dati_pericolo('T', 0)));
  std::int64_t modello_dispositivo = 0;
  if (dispositivi > 0) {
    VLM_ASSEGNA(modello_dispositivo, entita_crea(*p.sessione, "device", dati_dispositivo()));
  }

  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_ASSEGNA(auto matrice, matrice_leggi(db));
  // Takes the write lock at once, so that a conflict with the session shows up here and not
  // halfway through the copies.
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  const std::string adesso = adesso_testo();
  // One hazard less than asked, since the template counts as one. The replaced columns are those
  // that must differ from row to row or agree with the new severity and likelihood.
  Esito copiate = righe_copia(db, "hazard", modello, pericoli - 1,
                              {"global_uid", "hazard_id", "title", "severity", "likelihood", "risk_level", "sil_target",
                               "created_at", "updated_at"},
                              [&](std::int64_t i) {
                                // Severity changes on each row and likelihood every five: i = 7
                                // gives severity 3 and likelihood 2. Any 25 consecutive rows cover
                                // the whole matrix, and the level and target are read from it so
                                // that each row is consistent.
                                const std::int64_t severity = 1 + i % 5;
                                const std::int64_t likelihood = 1 + (i / 5) % 5;
                                const CellaRischio& cella = matrice.at({severity, likelihood});
                                return std::vector<Json>{global_uid_nuovo(),
                                                         codice_pericolo('B', i),
                                                         fmt::format("Hazard scenario {}", i + 1),
                                                         severity,
                                                         likelihood,
                                                         cella.risk_level,
                                                         cella.sil_target,
                                                         adesso,
                                                         adesso};
                              });
  if (copiate.ok() && dispositivi > 0) {
    copiate =
        righe_copia(db, "device", modello_dispositivo, dispositivi - 1, {"global_uid", "model"}, [](std::int64_t i) {
          return std::vector<Json>{global_uid_nuovo(), fmt::format("PT-{:05d}", i + 1)};
        });
  }
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));

  // The target is a hazard from the middle of the table: with 100 hazards, offset 50 picks the
  // 51st by id.
  VLM_ASSEGNA(p.bersaglio,
              intero(db, fmt::format("SELECT id FROM hazard ORDER BY id LIMIT 1 OFFSET {}", pericoli / 2)));
  VLM_PROVA(versione_salva(*p.sessione, "Project created"));
  // Gives the target a history of three revisions on top of the first save. The number in the text
  // makes each update a real change for its save to record.
  for (int i = 1; i <= 3; ++i) {
    Json dati = Json::object();
    dati["existing_safeguards"] = fmt::format("PSV-201; PAH-201; trip PZHH-201 (revision {})", i);
    Json args = Json::object();
    args["tabella"] = "hazard";
    args["id"] = p.bersaglio;
    args["dati"] = std::move(dati);
    VLM_PROVA(comando(*p.sessione, "entita_aggiorna", std::move(args)));
    VLM_PROVA(versione_salva(*p.sessione, fmt::format("Safeguards revision {}", i)));
  }
  return p;
}

// Runs the two sides in pairs and swaps which goes first, so that warm caches or a drifting load
// do not favour one side. The index passed on also counts the warm-up: with 1 warm-up and 3 runs,
// i = 0 is dropped and 1 to 3 are kept.
Risultato<Mediane> alterna(int corse, int riscaldamento, const Corsa& comando, const Corsa& base) {
  std::vector<double> a;
  std::vector<double> b;
  for (int i = 0; i < riscaldamento + corse; ++i) {
    double ta = 0;
    double tb = 0;
    if (i % 2 == 0) {
      VLM_ASSEGNA(ta, comando(i));
      VLM_ASSEGNA(tb, base(i));
    } else {
      VLM_ASSEGNA(tb, base(i));
      VLM_ASSEGNA(ta, comando(i));
    }
    if (i < riscaldamento) continue;
    a.push_back(ta);
    b.push_back(tb);
  }
  return Mediane{mediana(a), mediana(b), corse};
}

std::string ms_testo(double ms) { return ms < 10 ? fmt::format("{:.3f} ms", ms) : fmt::format("{:.1f} ms", ms); }

std::string carico_leggi() {
  std::ifstream f("/proc/loadavg");
  std::string uno;
  if (!(f >> uno)) return "?";
  return uno;
}

RigaTabella riga_rapporto(std::string comando, const std::string& progetto, const Mediane& m, std::string che_base,
                          double limite) {
  // A baseline of 0 gives ratio 0, yet the row fails because the result also requires m.base > 0.
  // The test uses the unrounded ratio: with limit 3, 12 ms over 4 ms passes, while 3.004 prints as
  // 3.00x and fails.
  const double rapporto = m.base > 0 ? m.comando / m.base : 0;
  return RigaTabella{std::move(comando),
                     progetto,
                     m.corse,
                     ms_testo(m.comando),
                     ms_testo(m.base),
                     std::move(che_base),
                     fmt::format("{:.2f}x", rapporto),
                     fmt::format("<= {:g}x", limite),
                     m.base > 0 && rapporto <= limite,
                     carico_leggi()};
}

Json args_riga(const Progetto& p) {
  Json a = Json::object();
  a["tabella"] = "hazard";
  a["id"] = p.bersaglio;
  return a;
}

void tabella_stampa(const std::vector<RigaTabella>& righe, std::string_view misurato) {
  // Header and rows share this one format so that the columns line up. It is a runtime string, so
  // fmt::runtime is needed and a wrong field shows only when the program runs.
  const std::string formato = "{:<21} {:<16} {:>4} {:>12} {:>11}  {:<40} {:>7}  {:<10} {:<6} {}\n";
  std::string out = fmt::format(fmt::runtime(formato), "command", "project", "runs", misurato, "baseline",
                                "baseline is", "ratio", "target", "result", "load");
  for (const auto& r : righe) {
    out += fmt::format(fmt::runtime(formato), r.comando, r.progetto, r.corse, r.misura, r.base, r.che_base, r.rapporto,
                       r.obiettivo, r.superato ? "PASS" : "FAIL", r.carico);
    if (!r.perche.empty()) out += fmt::format("{:<21} {}\n", "", r.perche);
  }
  std::fputs(out.c_str(), stdout);
}

const Json& membro(const Json& o, const std::string& nome) {
  // Static, so the reference returned for a missing member stays valid after the call. A found
  // member is a reference into o and lives only as long as o does.
  static const Json nullo;
  auto it = o.find(nome);
  return it == o.end() ? nullo : *it;
}

// Changes the given hazards directly and marks each as dirty in the same transaction, so that a
// change and its mark are stored together or not at all. The round number in the text makes the
// description differ from one round to the next.
Esito modifiche_prepara(sqlite3* db, const std::vector<std::int64_t>& id, int giro) {
  VLM_ASSEGNA(Istruzione aggiorna, prepara(db, "UPDATE hazard SET description = ?1, updated_at = ?2 WHERE id = ?3"));
  VLM_ASSEGNA(Istruzione segna,
              prepara(db, "INSERT OR IGNORE INTO dirty_entity (entity, entity_id) VALUES ('hazard', ?1)"));
  const std::string testo = fmt::format("Reviewed in round {}: gas blow-by to the downstream vessel.", giro);
  const std::string adesso = adesso_testo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito e;
  for (std::int64_t r : id) {
    // After the first failure e stays set and the remaining passes execute nothing; the rollback
    // below then also covers a COMMIT that failed.
    if (e.ok()) e = lega(aggiorna.get(), 1, testo);
    if (e.ok()) e = lega(aggiorna.get(), 2, adesso);
    sqlite3_bind_int64(aggiorna.get(), 3, r);
    sqlite3_bind_int64(segna.get(), 1, r);
    if (e.ok()) e = esegui_istruzione(aggiorna.get());
    if (e.ok()) e = esegui_istruzione(segna.get());
  }
  if (e.ok()) e = esegui(db, "COMMIT");
  if (!e.ok()) (void)esegui(db, "ROLLBACK");
  return e;
}

}  // namespace vlm::banco
