// vlm-bench: the latency of commands through vlm-cmd beside the raw SQLite floor of
// the same work, measured in the same run on the same project files.
//
// Each project is created through vlm-cmd (creation and sign-in as the interface does
// them). Its many rows are then copied in one transaction, directly with SQLite, from a
// row the program itself created and validated, so every copy satisfies the schema and
// the rules. A command is timed from writing its request line to reading its answer
// line, with one vlm-cmd process kept for the whole session, as the interface keeps one
// application state. The floor does the same SQL work in this process with a prepared
// statement reused from run to run, and writes the rows as JSON with the program's own
// writer. Command runs and floor runs alternate, and each figure is a median.
//
// Usage: vlm-bench [--prova] [--cartella FOLDER] [--solo AREA[,AREA…]]
//   --prova     every step with tiny sizes and few runs (a test that the program works)
//   --cartella  work in this existing folder (left in place); otherwise a private
//               temporary folder is created and removed at the end
//   --solo      only the steps of these areas (elenco, excel, operazioni, salvataggio,
//               dispositivi, espansione, esercizio, promozione, dossier, quorvan, avvio,
//               libreria, sync), with only the projects they need
// The run fails only when a step fails; a missed target is reported, never an error.
#include "cairo_grezzo.h"
#include "calc/valuta.h"
#include "core/file.h"
#include "core/json.h"
#include "core/risultato.h"
#include "core/tempo.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "pdf/registrazione.h"
#include "report/catalogo.h"
#include "report/composizione.h"
#include "sif/ingresso.h"
#include "sif/valutazione_json.h"
#include "zip/lettore.h"
#include "zip/scrittore.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

extern char** environ;

namespace vlm {
namespace {

namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;

double ms_da(Orologio::time_point inizio) {
  return std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
}

double mediana(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2.0;
}

void avanzamento(const std::string& testo) { std::fprintf(stderr, "vlm-bench: %s\n", testo.c_str()); }

Errore errore_banco(std::string chiave, std::string dettaglio) {
  Errore e(std::move(chiave));
  e.imposta("detail", std::move(dettaglio));
  return e;
}

// ---------------------------------------------------------------- sizes

// The project the dossier print is measured on.
struct DimensioniDossier {
  std::int64_t pericoli;
  std::int64_t matrici;
  std::int64_t punti;  // cause and effect points of each matrix
  std::int64_t sif;
  std::int64_t dispositivi;  // devices of each SIF
  std::int64_t voci_hazop;
  std::int64_t righe;  // rows of each register
};

struct Dimensioni {
  std::int64_t piccolo;        // hazards of the small project (also in the device project)
  std::int64_t medio;          // hazards of the middle project, all of them pending for the save
  std::int64_t grande;         // hazards of the large project, listed
  std::int64_t dispositivi;    // devices of the device project
  std::int64_t eventi;         // demand-register events of the operations project
  std::int64_t sif_esercizio;  // SIFs they are spread over
  int corse;                   // measured runs of each quick operation
  int corse_pesanti;           // measured runs of the list and of the save
  int riscaldamento;           // unmeasured runs before each quick operation
  std::size_t testo_kib;       // size of the safety-document text expanded
  std::int64_t promozione;     // hazards of the project where HAZOP entries are promoted
  std::int64_t voci_import;    // items of the export archive previewed and imported
  std::int64_t documenti;      // documents of the larger document project (the smaller has a tenth)
  DimensioniDossier dossier;
};

constexpr Dimensioni DIMENSIONI_COMPLETE{10, 10'000, 100'000, 10'000, 50'000, 50,     51,
                                         15, 3,      1024,    5'000,  20'000, 10'000, {300, 40, 10, 100, 6, 600, 200}};
constexpr Dimensioni DIMENSIONI_PROVA{10, 20, 30, 10, 60, 3, 3, 1, 0, 16, 20, 20, 20, {6, 2, 2, 3, 2, 6, 3}};

constexpr double LIMITE_MEMORIA_MIB = 64.0;

// ---------------------------------------------------------------- SQLite

struct ChiudiDb {
  void operator()(sqlite3* d) const { sqlite3_close_v2(d); }
};
struct FinalizzaIstruzione {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, ChiudiDb>;
using Istruzione = std::unique_ptr<sqlite3_stmt, FinalizzaIstruzione>;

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

// The file opened as the program opens it: foreign keys on, the same busy timeout.
Risultato<Db> db_apri(const fs::path& file) {
  sqlite3* h = nullptr;
  const int rc = sqlite3_open_v2(file.c_str(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  Db db(h);
  if (rc != SQLITE_OK) return errore_sqlite(h, "open " + file.string());
  VLM_PROVA(esegui(h, "PRAGMA foreign_keys = ON; PRAGMA busy_timeout = 5000"));
  return db;
}

Risultato<Istruzione> prepara(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
    return errore_sqlite(db, sql);
  return Istruzione(s);
}

Esito lega(sqlite3_stmt* s, int i, const Json& v) {
  int rc = SQLITE_OK;
  if (v.is_null()) {
    rc = sqlite3_bind_null(s, i);
  } else if (v.is_number_integer()) {
    rc = sqlite3_bind_int64(s, i, v.get<std::int64_t>());
  } else if (v.is_number()) {
    rc = sqlite3_bind_double(s, i, v.get<double>());
  } else if (v.is_string()) {
    const auto& t = v.get_ref<const std::string&>();
    rc = sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
  } else {
    return errore_banco("bench.bind", json_scrivi(v));
  }
  if (rc != SQLITE_OK) return errore_sqlite(sqlite3_db_handle(s), sqlite3_sql(s));
  return successo();
}

// Runs a statement without result rows to its end and resets it for the next use.
Esito esegui_istruzione(sqlite3_stmt* s) {
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) return errore_sqlite(sqlite3_db_handle(s), sqlite3_sql(s));
  return successo();
}

// The integers of the first column of every row.
Risultato<std::vector<std::int64_t>> interi(sqlite3* db, const std::string& sql) {
  VLM_ASSEGNA(Istruzione s, prepara(db, sql));
  std::vector<std::int64_t> out;
  int rc;
  while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) out.push_back(sqlite3_column_int64(s.get(), 0));
  if (rc != SQLITE_DONE) return errore_sqlite(db, sql);
  return out;
}

Risultato<std::int64_t> intero(sqlite3* db, const std::string& sql) {
  VLM_ASSEGNA(std::vector<std::int64_t> v, interi(db, sql));
  if (v.empty()) return errore_banco("bench.no_row", sql);
  return v.front();
}

// ---------------------------------------------------------------- rows as JSON

// A column value as the entity layer gives it in JSON.
Json valore_colonna(sqlite3_stmt* s, int i) {
  switch (sqlite3_column_type(s, i)) {
    case SQLITE_INTEGER: return sqlite3_column_int64(s, i);
    case SQLITE_FLOAT: {
      const double d = sqlite3_column_double(s, i);
      return std::isfinite(d) ? Json(d) : Json(nullptr);
    }
    case SQLITE_TEXT:
      return std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                         static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
    case SQLITE_BLOB: return "<blob>";
    default: return nullptr;
  }
}

// The columns of a statement in ascending byte order of name, the order in which the
// program writes a row's members; worked out once per prepared statement.
std::vector<int> ordine_colonne(sqlite3_stmt* s) {
  std::vector<int> ordine(static_cast<std::size_t>(sqlite3_column_count(s)));
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = static_cast<int>(i);
  std::sort(ordine.begin(), ordine.end(), [s](int a, int b) {
    return std::string_view(sqlite3_column_name(s, a)) < std::string_view(sqlite3_column_name(s, b));
  });
  return ordine;
}

// Appends the current row of `s` as a JSON object.
void riga_scrivi(sqlite3_stmt* s, const std::vector<int>& ordine, std::string& out) {
  Json o = Json::object();
  for (int i : ordine) o[sqlite3_column_name(s, i)] = valore_colonna(s, i);
  out += json_scrivi(o);
}

// Every row of a bound statement as a JSON array; the statement is reset.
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

// ---------------------------------------------------------------- the vlm-cmd process

// One vlm-cmd child process with its standard input and output on pipes.
class ProcessoComandi {
 public:
  static Risultato<std::unique_ptr<ProcessoComandi>> avvia(const fs::path& programma) {
    int verso[2];
    int ritorno[2];
    if (::pipe2(verso, O_CLOEXEC) != 0) return errore_da_io_errno(errno);
    if (::pipe2(ritorno, O_CLOEXEC) != 0) {
      const int e = errno;
      ::close(verso[0]);
      ::close(verso[1]);
      return errore_da_io_errno(e);
    }
    // A larger pipe lets a long answer flow with fewer switches between the processes;
    // the size is only a hint.
    (void)::fcntl(ritorno[0], F_SETPIPE_SZ, 1 << 20);
    posix_spawn_file_actions_t azioni;
    posix_spawn_file_actions_init(&azioni);
    posix_spawn_file_actions_adddup2(&azioni, verso[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&azioni, ritorno[1], STDOUT_FILENO);
    std::string nome = programma.string();
    char* argv[] = {nome.data(), nullptr};
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, nome.c_str(), &azioni, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&azioni);
    ::close(verso[0]);
    ::close(ritorno[1]);
    if (rc != 0) {
      ::close(verso[1]);
      ::close(ritorno[0]);
      return errore_da_io_errno(rc);
    }
    return std::unique_ptr<ProcessoComandi>(new ProcessoComandi(pid, verso[1], ritorno[0]));
  }

  ProcessoComandi(const ProcessoComandi&) = delete;
  ProcessoComandi& operator=(const ProcessoComandi&) = delete;

  ~ProcessoComandi() {
    if (ingresso_ >= 0) ::close(ingresso_);
    if (uscita_ >= 0) ::close(uscita_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }

  // Writes one request line and reads the answer line into `risposta`, without its
  // newline. The string's memory is reused from call to call, so that a long answer
  // costs this process no new pages once the first one has been read.
  Esito chiedi(std::string_view riga, std::string& risposta) {
    std::size_t scritti = 0;
    while (scritti < riga.size()) {
      const ssize_t n = ::write(ingresso_, riga.data() + scritti, riga.size() - scritti);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errore_da_io_errno(errno);
      }
      scritti += static_cast<std::size_t>(n);
    }
    // An answer is one line of JSON, which holds no raw newline: the line ends where
    // a read ends with one.
    risposta.clear();
    for (;;) {
      const ssize_t n = ::read(uscita_, blocco_.data(), blocco_.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return errore_da_io_errno(errno);
      }
      if (n == 0) return errore_banco("bench.vlm_cmd_ended", "vlm-cmd closed its output before answering");
      risposta.append(blocco_.data(), static_cast<std::size_t>(n));
      if (risposta.back() == '\n') {
        risposta.pop_back();
        return successo();
      }
    }
  }

  // Peak resident memory so far (VmHWM), in KiB.
  Risultato<std::int64_t> picco_kib() const {
    const std::string nome = "/proc/" + std::to_string(pid_) + "/status";
    std::FILE* f = std::fopen(nome.c_str(), "r");
    if (!f) return errore_da_io_errno(errno);
    char riga[256];
    std::int64_t kib = -1;
    while (std::fgets(riga, sizeof riga, f)) {
      if (std::string_view(riga).starts_with("VmHWM:")) kib = std::strtoll(riga + 6, nullptr, 10);
    }
    std::fclose(f);
    if (kib < 0) return errore_banco("bench.no_peak_memory", nome);
    return kib;
  }

  // Resets the peak to the memory in use now, so that the next peak belongs to what
  // follows; false where the system does not allow it.
  bool picco_azzera() const {
    const std::string nome = "/proc/" + std::to_string(pid_) + "/clear_refs";
    const int fd = ::open(nome.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, "5", 1) == 1;
    ::close(fd);
    return ok;
  }

  // Ends the input and waits for the process, which must exit with status 0.
  Esito chiudi() {
    ::close(ingresso_);
    ingresso_ = -1;
    int stato = 0;
    while (::waitpid(pid_, &stato, 0) < 0) {
      if (errno != EINTR) return errore_da_io_errno(errno);
    }
    pid_ = -1;
    if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
      return errore_banco("bench.vlm_cmd_failed", "vlm-cmd ended with wait status " + std::to_string(stato));
    return successo();
  }

 private:
  ProcessoComandi(pid_t pid, int ingresso, int uscita)
      : pid_(pid), ingresso_(ingresso), uscita_(uscita), blocco_(1 << 20) {}

  pid_t pid_;
  int ingresso_;
  int uscita_;
  std::vector<char> blocco_;
};

struct Risposta {
  std::string testo;  // the whole answer line
  double ms = 0;      // from the request written to the answer read
};

// Sends one command, which must answer {"ok": …}, into `r` (whose text memory is reused).
Esito comando(ProcessoComandi& p, std::string_view nome, Json args, Risposta& r) {
  Json richiesta = Json::object();
  richiesta["cmd"] = nome;
  richiesta["args"] = std::move(args);
  std::string riga = json_scrivi(richiesta);
  riga += '\n';
  const auto inizio = Orologio::now();
  VLM_PROVA(p.chiedi(riga, r.testo));
  r.ms = ms_da(inizio);
  if (!r.testo.starts_with("{\"ok\":") || !r.testo.ends_with("}")) {
    Errore e("bench.command_failed");
    e.imposta("command", std::string(nome));
    e.imposta("answer", r.testo.substr(0, 800));
    return e;
  }
  return successo();
}

// The same with an answer of its own, for the steps that are not measured.
Risultato<Risposta> comando(ProcessoComandi& p, std::string_view nome, Json args) {
  Risposta r;
  VLM_PROVA(comando(p, nome, std::move(args), r));
  return r;
}

// The value of an "ok" answer, as text and read.
// Runs a program to its end with `ingresso` on its standard input and its output thrown
// away; the time from the spawn to its exit, in ms. It must exit with status 0.
Risultato<double> programma_cronometra(const std::vector<std::string>& argomenti, std::string_view ingresso = {}) {
  int verso[2];
  if (::pipe2(verso, O_CLOEXEC) != 0) return errore_da_io_errno(errno);
  posix_spawn_file_actions_t azioni;
  posix_spawn_file_actions_init(&azioni);
  posix_spawn_file_actions_adddup2(&azioni, verso[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&azioni, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copie = argomenti;
  std::vector<char*> argv;
  for (auto& a : copie) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto inizio = Orologio::now();
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, argv[0], &azioni, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&azioni);
  ::close(verso[0]);
  if (rc != 0) {
    ::close(verso[1]);
    return errore_banco("bench.spawn", argomenti.front() + ": " + std::strerror(rc));
  }
  std::size_t scritti = 0;
  while (scritti < ingresso.size()) {
    const ssize_t n = ::write(verso[1], ingresso.data() + scritti, ingresso.size() - scritti);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    scritti += static_cast<std::size_t>(n);
  }
  ::close(verso[1]);
  int stato = 0;
  while (::waitpid(pid, &stato, 0) < 0) {
    if (errno != EINTR) return errore_da_io_errno(errno);
  }
  const double ms = ms_da(inizio);
  if (!WIFEXITED(stato) || WEXITSTATUS(stato) != 0)
    return errore_banco("bench.program_failed", fmt::format("{} ended with wait status {}", argomenti.front(), stato));
  return ms;
}

std::string_view valore_testo(const Risposta& r) { return std::string_view(r.testo).substr(6, r.testo.size() - 7); }
Risultato<Json> valore_json(const Risposta& r) { return json_leggi(valore_testo(r)); }

// ---------------------------------------------------------------- projects

struct Ambiente {
  fs::path vlm_cmd;
  fs::path cartella;
  std::string password;
  Dimensioni dim;
};

struct Progetto {
  std::string nome;  // as printed in the table
  fs::path file;
  std::unique_ptr<ProcessoComandi> sessione;
  Db db;
  std::int64_t bersaglio = 0;  // the hazard read, updated and whose history is read
  std::int64_t numero = 0;     // numbers the codes of the hazards created by the runs
};

Esito accedi(const Ambiente& amb, ProcessoComandi& p) {
  Json args = Json::object();
  args["uid"] = "admin";
  args["password"] = amb.password;
  VLM_PROVA(comando(p, "accedi", std::move(args)));
  return successo();
}

// Starts a vlm-cmd of its own for `p`, creates the project file `p.file` named `nome`
// and signs in as the administrator.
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

// A hazard code HZnnn-Xmm unique for (serie, n) with n below 100,000.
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

Risultato<Json> versione_salva(ProcessoComandi& p, const std::string& messaggio, double* ms = nullptr) {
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

// Inserts `quante` copies of the row `modello` of `tabella`: the columns named in
// `sostituite` take the values `valori(i)` gives for copy i, the others (the id aside)
// keep the model's values. Runs inside the caller's transaction.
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
    espressioni += it == sostituite.end() ? '"' + col + '"' : "?" + std::to_string(it - sostituite.begin() + 1);
  }
  const int parametro_modello = static_cast<int>(sostituite.size()) + 1;
  const std::string sql = "INSERT INTO \"" + tabella + "\" (" + nomi + ") SELECT " + espressioni + " FROM \"" +
                          tabella + "\" WHERE id = ?" + std::to_string(parametro_modello);
  VLM_ASSEGNA(Istruzione s, prepara(db, sql));
  sqlite3_bind_int64(s.get(), parametro_modello, modello);
  for (std::int64_t i = 0; i < quante; ++i) {
    const std::vector<Json> v = valori(i);
    for (std::size_t k = 0; k < v.size(); ++k) VLM_PROVA(lega(s.get(), static_cast<int>(k) + 1, v[k]));
    VLM_PROVA(esegui_istruzione(s.get()));
  }
  return successo();
}

struct CellaRischio {
  std::string risk_level;
  std::int64_t sil_target;
};

Risultato<std::map<std::pair<std::int64_t, std::int64_t>, CellaRischio>> matrice_leggi(sqlite3* db) {
  const std::string sql = "SELECT severity, likelihood, risk_level, sil_target FROM risk_matrix";
  VLM_ASSEGNA(Istruzione s, prepara(db, sql));
  std::map<std::pair<std::int64_t, std::int64_t>, CellaRischio> m;
  while (sqlite3_step(s.get()) == SQLITE_ROW) {
    m[{sqlite3_column_int64(s.get(), 0), sqlite3_column_int64(s.get(), 1)}] =
        CellaRischio{reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 2)), sqlite3_column_int64(s.get(), 3)};
  }
  if (m.size() != 25) return errore_banco("bench.risk_matrix", "the new project has no complete 5x5 risk matrix");
  return m;
}

// A project with `pericoli` hazards and `dispositivi` devices. One hazard and one device
// are created through vlm-cmd; the others are copies of them written directly. The
// hazard in the middle, the one measured, gets a history of three entries: it is
// updated and saved three times (the first save records it as created).
Risultato<Progetto> progetto_costruisci(const Ambiente& amb, const std::string& nome_file, std::int64_t pericoli,
                                        std::int64_t dispositivi) {
  Progetto p;
  p.nome = dispositivi > 0 ? fmt::format("{} devices", dispositivi) : fmt::format("{} hazards", pericoli);
  p.file = amb.cartella / (nome_file + ".velmaro");
  avanzamento("building the project with " +
              (dispositivi > 0 ? fmt::format("{} hazards and {} devices", pericoli, dispositivi) : p.nome));
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark " + p.nome));
  VLM_ASSEGNA(std::int64_t modello, entita_crea(*p.sessione, "hazard", dati_pericolo('T', 0)));
  std::int64_t modello_dispositivo = 0;
  if (dispositivi > 0) {
    VLM_ASSEGNA(modello_dispositivo, entita_crea(*p.sessione, "device", dati_dispositivo()));
  }

  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_ASSEGNA(auto matrice, matrice_leggi(db));
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  const std::string adesso = adesso_testo();
  Esito copiate = righe_copia(db, "hazard", modello, pericoli - 1,
                              {"global_uid", "hazard_id", "title", "severity", "likelihood", "risk_level", "sil_target",
                               "created_at", "updated_at"},
                              [&](std::int64_t i) {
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

  VLM_ASSEGNA(p.bersaglio,
              intero(db, fmt::format("SELECT id FROM hazard ORDER BY id LIMIT 1 OFFSET {}", pericoli / 2)));
  VLM_PROVA(versione_salva(*p.sessione, "Project created"));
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

// ---------------------------------------------------------------- measuring

struct Mediane {
  double comando = 0;
  double base = 0;
  int corse = 0;
};

using Corsa = std::function<Risultato<double>(int)>;

// Runs `comando` and `base` alternately, `riscaldamento` times unmeasured and then
// `corse` times measured; each call gets its run number and returns its time in ms. The
// order swaps from pair to pair (command, floor, floor, command, …), so that neither
// always runs second, on caches the other has just warmed or on a file it just wrote.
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

struct RigaTabella {
  std::string comando;
  std::string progetto;
  int corse = 0;
  std::string misura;    // the command's figure
  std::string base;      // the baseline's figure
  std::string che_base;  // what the baseline is
  std::string rapporto;
  std::string obiettivo;
  bool superato = false;
};

std::string ms_testo(double ms) { return ms < 10 ? fmt::format("{:.3f} ms", ms) : fmt::format("{:.1f} ms", ms); }

RigaTabella riga_rapporto(std::string comando, const std::string& progetto, const Mediane& m, std::string che_base,
                          double limite) {
  const double rapporto = m.base > 0 ? m.comando / m.base : 0;
  return RigaTabella{std::move(comando),
                     progetto,
                     m.corse,
                     ms_testo(m.comando),
                     ms_testo(m.base),
                     std::move(che_base),
                     fmt::format("{:.2f}x", rapporto),
                     fmt::format("<= {:g}x", limite),
                     m.base > 0 && rapporto <= limite};
}

Json args_riga(const Progetto& p) {
  Json a = Json::object();
  a["tabella"] = "hazard";
  a["id"] = p.bersaglio;
  return a;
}

// Read by id, history, create and update on one hazard project.
Esito misura_operazioni(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                        std::vector<std::string>& note) {
  sqlite3* db = p.db.get();
  const Dimensioni& d = amb.dim;
  avanzamento("measuring read, history, create and update on " + p.nome);
  Risposta r;
  std::string out;  // the floor's text, its memory reused from run to run

  // Read by id: the program's statement, the row written as the program writes it.
  {
    VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT * FROM \"hazard\" WHERE rowid = ?1"));
    const std::vector<int> ordine = ordine_colonne(s.get());
    const Json args = args_riga(p);
    auto per_comando = [&](int) -> Risultato<double> {
      VLM_PROVA(comando(*p.sessione, "entita_leggi", args, r));
      return r.ms;
    };
    auto per_base = [&](int) -> Risultato<double> {
      const auto inizio = Orologio::now();
      out.clear();
      sqlite3_bind_int64(s.get(), 1, p.bersaglio);
      const bool trovata = sqlite3_step(s.get()) == SQLITE_ROW;
      if (trovata) riga_scrivi(s.get(), ordine, out);
      sqlite3_reset(s.get());
      if (!trovata) return errore_sqlite(db, sqlite3_sql(s.get()));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    tabella.push_back(riga_rapporto("entita_leggi", p.nome, m, "raw select by id + JSON", 10));
    if (valore_testo(r) != out)
      note.push_back("the raw read of " + p.nome + " wrote a different JSON text than entita_leggi answered");
  }

  // History of the row: the program's query, the entries written as JSON objects.
  {
    VLM_ASSEGNA(Istruzione s,
                prepara(db,
                        "SELECT id, ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, "
                        "after_json FROM audit_log WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC"));
    const std::vector<int> ordine = ordine_colonne(s.get());
    const Json args = args_riga(p);
    auto per_comando = [&](int) -> Risultato<double> {
      VLM_PROVA(comando(*p.sessione, "storia_entita", args, r));
      return r.ms;
    };
    auto per_base = [&](int) -> Risultato<double> {
      const auto inizio = Orologio::now();
      out.clear();
      sqlite3_bind_text(s.get(), 1, "hazard", -1, SQLITE_STATIC);
      sqlite3_bind_int64(s.get(), 2, p.bersaglio);
      VLM_PROVA(righe_scrivi(s.get(), ordine, out));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    if (out == "[]") return errore_banco("bench.no_history", "the measured hazard of " + p.nome + " has no history");
    tabella.push_back(riga_rapporto("storia_entita", p.nome, m, "raw select of its entries + JSON", 10));
  }

  // Writes. The raw floor writes to a copy of the file made here: its commits on the
  // program's own file would be another process's changes, which the program rightly
  // answers by checking the file again, and every measured command would pay for that.
  const fs::path copia = p.file.string() + ".grezzo";
  {
    std::error_code ec;
    fs::remove(copia, ec);
    fs::copy_file(p.file, copia, ec);
    if (ec) return errore_banco("bench.copy", "cannot copy " + p.file.string() + ": " + ec.message());
  }
  VLM_ASSEGNA(Db grezzo, db_apri(copia));
  db = grezzo.get();

  // Create: a new hazard through the rules, beside one autocommit INSERT of a full row.
  {
    VLM_ASSEGNA(std::vector<std::string> colonne, colonne_tabella(db, "hazard"));
    if (colonne.front() != "id") return errore_banco("bench.schema", "hazard does not open with id");
    std::vector<Json> modello;
    {
      VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT * FROM hazard WHERE id = ?1"));
      sqlite3_bind_int64(s.get(), 1, p.bersaglio);
      if (sqlite3_step(s.get()) != SQLITE_ROW) return errore_sqlite(db, "SELECT * FROM hazard");
      for (int i = 0; i < sqlite3_column_count(s.get()); ++i) modello.push_back(valore_colonna(s.get(), i));
    }
    std::string nomi;
    std::string segnaposti;
    for (std::size_t i = 1; i < colonne.size(); ++i) {
      nomi += (i > 1 ? ", \"" : "\"") + colonne[i] + '"';
      segnaposti += (i > 1 ? ", ?" : "?") + std::to_string(i);
    }
    VLM_ASSEGNA(Istruzione s, prepara(db, "INSERT INTO hazard (" + nomi + ") VALUES (" + segnaposti + ")"));
    auto indice = [&](std::string_view nome) {
      return static_cast<std::size_t>(std::find(colonne.begin(), colonne.end(), nome) - colonne.begin());
    };
    const std::size_t i_uid = indice("global_uid");
    const std::size_t i_codice = indice("hazard_id");
    const std::size_t i_creato = indice("created_at");
    const std::size_t i_aggiornato = indice("updated_at");
    auto per_comando = [&](int) -> Risultato<double> {
      Json args = Json::object();
      args["tabella"] = "hazard";
      args["dati"] = dati_pericolo('C', p.numero++);
      VLM_PROVA(comando(*p.sessione, "entita_crea", std::move(args), r));
      return r.ms;
    };
    auto per_base = [&](int) -> Risultato<double> {
      std::vector<Json> riga = modello;
      riga[i_uid] = global_uid_nuovo();
      riga[i_codice] = codice_pericolo('R', p.numero++);
      riga[i_creato] = riga[i_aggiornato] = adesso_testo();
      const auto inizio = Orologio::now();
      for (std::size_t i = 1; i < riga.size(); ++i) VLM_PROVA(lega(s.get(), static_cast<int>(i), riga[i]));
      VLM_PROVA(esegui_istruzione(s.get()));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    tabella.push_back(riga_rapporto("entita_crea", p.nome, m, "raw autocommit insert", 1.5));
  }

  // Update one field of the row, beside one autocommit UPDATE of that field.
  {
    VLM_ASSEGNA(Istruzione s, prepara(db, "UPDATE hazard SET description = ?1, updated_at = ?2 WHERE id = ?3"));
    auto per_comando = [&](int i) -> Risultato<double> {
      Json dati = Json::object();
      dati["description"] = fmt::format("Gas blow-by, checked in round {}.", i);
      Json args = args_riga(p);
      args["dati"] = std::move(dati);
      VLM_PROVA(comando(*p.sessione, "entita_aggiorna", std::move(args), r));
      return r.ms;
    };
    auto per_base = [&](int i) -> Risultato<double> {
      const std::string testo = fmt::format("Gas blow-by, written directly in round {}.", i);
      const std::string adesso = adesso_testo();
      const auto inizio = Orologio::now();
      VLM_PROVA(lega(s.get(), 1, testo));
      VLM_PROVA(lega(s.get(), 2, adesso));
      sqlite3_bind_int64(s.get(), 3, p.bersaglio);
      VLM_PROVA(esegui_istruzione(s.get()));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    tabella.push_back(riga_rapporto("entita_aggiorna", p.nome, m, "raw autocommit update", 1.5));
  }
  return successo();
}

// The number of rows in a list answer: each row has one member "global_uid".
std::int64_t righe_contate(const std::string& risposta) {
  std::int64_t n = 0;
  for (auto pos = risposta.find("\"global_uid\":"); pos != std::string::npos;
       pos = risposta.find("\"global_uid\":", pos + 1))
    ++n;
  return n;
}

// The whole hazard table listed, each run in a fresh vlm-cmd process whose peak memory
// is reset after the sign-in, so that the peak belongs to the list.
Esito misura_elenco(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                    std::vector<std::string>& note) {
  sqlite3* db = p.db.get();
  avanzamento("measuring the list of " + p.nome);
  VLM_ASSEGNA(std::int64_t righe, intero(db, "SELECT COUNT(*) FROM hazard"));
  VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT * FROM \"hazard\" ORDER BY hazard_id, id"));
  const std::vector<int> ordine = ordine_colonne(s.get());
  std::int64_t picco_kib = 0;
  bool azzerato = true;
  // Both texts keep their memory from run to run.
  Risposta r;
  std::string out;
  Json args = Json::object();
  args["tabella"] = "hazard";
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    Json apri = Json::object();
    apri["percorso"] = p.file.string();
    VLM_PROVA(comando(*proc, "progetto_apri", std::move(apri)));
    VLM_PROVA(accedi(amb, *proc));
    azzerato = proc->picco_azzera() && azzerato;
    VLM_PROVA(comando(*proc, "entita_elenco", args, r));
    VLM_ASSEGNA(std::int64_t kib, proc->picco_kib());
    VLM_PROVA(proc->chiudi());
    picco_kib = std::max(picco_kib, kib);
    if (const std::int64_t n = righe_contate(r.testo); n != righe)
      return errore_banco("bench.unexpected_answer", fmt::format("entita_elenco gave {} rows of {}", n, righe));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    out.clear();
    VLM_PROVA(righe_scrivi(s.get(), ordine, out));
    return ms_da(inizio);
  };
  // A second floor: the sqlite3 shell writing the same SELECT as JSON, its own process
  // start included (a cost the command's figure does not carry).
  const std::vector<std::string> shell{"sqlite3", "-readonly", "-json", p.file.string(),
                                       "SELECT * FROM \"hazard\" ORDER BY hazard_id, id"};
  auto per_shell = [&](int) -> Risultato<double> { return programma_cronometra(shell); };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 0, per_comando, per_base));
  tabella.push_back(riga_rapporto("entita_elenco", p.nome, m, "raw select-all + JSON", 3));
  VLM_ASSEGNA(Mediane guscio,
              alterna(
                  amb.dim.corse_pesanti, 0, [&](int) -> Risultato<double> { return m.comando; }, per_shell));
  guscio.comando = m.comando;
  tabella.push_back(riga_rapporto("entita_elenco", p.nome, guscio, "sqlite3 -json of the same SELECT", 3));
  const double mib = static_cast<double>(picco_kib) / 1024.0;
  tabella.push_back(RigaTabella{"  peak memory", p.nome, m.corse, fmt::format("{:.1f} MiB", mib), "",
                                "highest VmHWM of vlm-cmd", "", fmt::format("< {:g} MiB", LIMITE_MEMORIA_MIB),
                                mib < LIMITE_MEMORIA_MIB});
  if (!azzerato) note.push_back("the peak memory could not be reset after the sign-in and includes it");
  if (valore_testo(r) != out)
    note.push_back("the raw select-all wrote a different JSON text than entita_elenco answered");
  return successo();
}

// Marks `id` changed, as an edit of each row would, in one transaction.
Esito modifiche_prepara(sqlite3* db, const std::vector<std::int64_t>& id, int giro) {
  VLM_ASSEGNA(Istruzione aggiorna, prepara(db, "UPDATE hazard SET description = ?1, updated_at = ?2 WHERE id = ?3"));
  VLM_ASSEGNA(Istruzione segna,
              prepara(db, "INSERT OR IGNORE INTO dirty_entity (entity, entity_id) VALUES ('hazard', ?1)"));
  const std::string testo = fmt::format("Reviewed in round {}: gas blow-by to the downstream vessel.", giro);
  const std::string adesso = adesso_testo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito e;
  for (std::int64_t r : id) {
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

// Writes `voci` (ts, user, user_global_uid, entity, entity_id, entity_global_uid,
// action, before_json, after_json each) under a new version in one transaction, with
// the statements prepared beforehand.
Esito audit_scrivi(sqlite3* db, sqlite3_stmt* versione, sqlite3_stmt* sequenza, sqlite3_stmt* scrivi,
                   const std::vector<std::vector<Json>>& voci, const std::string& messaggio) {
  const std::string uid = global_uid_nuovo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito e = lega(versione, 1, uid);
  if (e.ok()) e = lega(versione, 2, adesso_testo());
  if (e.ok()) e = lega(versione, 3, "Administrator");
  if (e.ok()) e = lega(versione, 4, messaggio);
  if (e.ok()) e = esegui_istruzione(versione);
  std::int64_t seq = 0;
  if (e.ok()) {
    if (sqlite3_step(sequenza) == SQLITE_ROW) seq = sqlite3_column_int64(sequenza, 0);
    sqlite3_reset(sequenza);
  }
  for (const auto& v : voci) {
    for (std::size_t i = 0; i < v.size() && e.ok(); ++i) e = lega(scrivi, static_cast<int>(i) + 1, v[i]);
    if (e.ok()) e = lega(scrivi, 10, uid);
    if (e.ok()) e = lega(scrivi, 11, ++seq);
    if (e.ok()) e = esegui_istruzione(scrivi);
    if (!e.ok()) break;
  }
  if (e.ok()) e = esegui(db, "COMMIT");
  if (!e.ok()) (void)esegui(db, "ROLLBACK");
  return e;
}

// Saving a version of as many pending changes as the middle project has hazards, beside
// one transaction writing the same audit rows.
Esito misura_salvataggio(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella) {
  sqlite3* db = p.db.get();
  const std::int64_t quante = amb.dim.medio;
  avanzamento(fmt::format("measuring the save of {} pending changes on {}", quante, p.nome));
  VLM_ASSEGNA(std::vector<std::int64_t> id,
              interi(db, fmt::format("SELECT id FROM hazard ORDER BY id LIMIT {}", quante)));
  // Every row gets a first audit entry, so that the measured saves record updates.
  VLM_PROVA(versione_salva(*p.sessione, "Before the measured saves"));
  VLM_PROVA(modifiche_prepara(db, id, 0));
  VLM_PROVA(versione_salva(*p.sessione, "Baseline of every hazard"));

  VLM_ASSEGNA(Istruzione leggi, prepara(db,
                                        "SELECT ts, user, user_global_uid, entity, entity_id, entity_global_uid, "
                                        "action, before_json, after_json FROM audit_log WHERE version_uid = ?1 "
                                        "ORDER BY id"));
  VLM_ASSEGNA(Istruzione versione, prepara(db,
                                           "INSERT INTO version (version_uid, created_at, author, author_global_uid, "
                                           "message, origin) VALUES (?1, ?2, ?3, NULL, ?4, 'locale')"));
  VLM_ASSEGNA(Istruzione sequenza, prepara(db, "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log"));
  VLM_ASSEGNA(Istruzione scrivi, prepara(db,
                                         "INSERT INTO audit_log (ts, user, user_global_uid, entity, entity_id, "
                                         "entity_global_uid, action, before_json, after_json, version_uid, "
                                         "local_seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  // The save's reading: each pending row's snapshot and its last recorded state.
  VLM_ASSEGNA(Istruzione istantanea, prepara(db, "SELECT * FROM hazard WHERE id = ?1"));
  VLM_ASSEGNA(Istruzione ultimo, prepara(db,
                                         "SELECT after_json FROM audit_log WHERE entity = 'hazard' AND entity_id = ?1 "
                                         "ORDER BY id DESC LIMIT 1"));
  std::string versione_salvata;
  std::int64_t confronti_diversi = 0;  // kept, so that the comparisons are not left out
  auto per_comando = [&](int giro) -> Risultato<double> {
    VLM_PROVA(modifiche_prepara(db, id, giro + 1));
    double ms = 0;
    VLM_ASSEGNA(Json esito, versione_salva(*p.sessione, "Measured save", &ms));
    if (!esito.is_object() || esito.value("entitaVersionate", std::int64_t{-1}) != quante ||
        !esito["versionUid"].is_string())
      return errore_banco("bench.unexpected_answer", "versione_salva: " + json_scrivi(esito));
    versione_salvata = esito["versionUid"].get<std::string>();
    return ms;
  };
  auto per_base = [&](int giro) -> Risultato<double> {
    // The rows the save has just written, read beforehand: the floor is their writing.
    std::vector<std::vector<Json>> voci;
    sqlite3_bind_text(leggi.get(), 1, versione_salvata.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(leggi.get()) == SQLITE_ROW) {
      std::vector<Json> v;
      for (int i = 0; i < 9; ++i) v.push_back(valore_colonna(leggi.get(), i));
      voci.push_back(std::move(v));
    }
    sqlite3_reset(leggi.get());
    if (static_cast<std::int64_t>(voci.size()) != quante)
      return errore_banco("bench.unexpected_audit", "the measured save wrote another number of audit rows");
    const auto inizio = Orologio::now();
    // Each row's snapshot read and compared with its last recorded state, as the save
    // does before it records a change.
    std::int64_t diverse = 0;
    for (const auto& v : voci) {
      const std::int64_t entita = v[4].get<std::int64_t>();
      Json riga = Json::object();
      sqlite3_bind_int64(istantanea.get(), 1, entita);
      if (sqlite3_step(istantanea.get()) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(istantanea.get()); ++i)
          riga[sqlite3_column_name(istantanea.get(), i)] = valore_colonna(istantanea.get(), i);
      sqlite3_reset(istantanea.get());
      Json stato;
      sqlite3_bind_int64(ultimo.get(), 1, entita);
      if (sqlite3_step(ultimo.get()) == SQLITE_ROW && sqlite3_column_type(ultimo.get(), 0) == SQLITE_TEXT) {
        auto letto = json_leggi(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(ultimo.get(), 0)),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(ultimo.get(), 0))));
        if (letto.ok()) stato = std::move(*letto);
      }
      sqlite3_reset(ultimo.get());
      if (riga != stato) ++diverse;
    }
    confronti_diversi += diverse;
    VLM_PROVA(audit_scrivi(db, versione.get(), sequenza.get(), scrivi.get(), voci, fmt::format("Raw floor {}", giro)));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 0, per_comando, per_base));
  avanzamento(fmt::format("the save's floor found {} rows differing from their last state", confronti_diversi));
  tabella.push_back(riga_rapporto("versione_salva", fmt::format("{} pending", quante), m,
                                  "raw read and compare of each row, then its audit rows", 3));
  return successo();
}

// A hazard read on the device project beside the same read on the small project,
// alternately.
Esito misura_dispositivi(const Ambiente& amb, Progetto& piccolo, Progetto& dispositivi,
                         std::vector<RigaTabella>& tabella) {
  avanzamento("measuring a read on " + dispositivi.nome + " against " + piccolo.nome);
  const Json args_d = args_riga(dispositivi);
  const Json args_p = args_riga(piccolo);
  Risposta r;
  auto su_dispositivi = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*dispositivi.sessione, "entita_leggi", args_d, r));
    return r.ms;
  };
  auto su_piccolo = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*piccolo.sessione, "entita_leggi", args_p, r));
    return r.ms;
  };
  // Two reads of some 50 microseconds each, compared to within a fifth: ten times the
  // usual runs, so that the machine's noise does not decide the row.
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse * 10, amb.dim.riscaldamento, su_dispositivi, su_piccolo));
  tabella.push_back(riga_rapporto("entita_leggi", dispositivi.nome, m, "entita_leggi on " + piccolo.nome, 1.2));
  return successo();
}

// HAZOP promotion on a project of many hazards: the next code comes from one reading of
// the stored codes, so the command stays a small multiple of the raw work: the same
// reading, the insert of the hazard and the link on the entry, in one transaction.
Esito misura_promozione(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella) {
  const Dimensioni& d = amb.dim;
  avanzamento("measuring HAZOP promotion on " + p.nome);
  // Codes below HZ500, each with a suffix of its own: the three-digit numbering ends at
  // HZ999, and the runs promote the entries as HZ500, HZ501 …
  VLM_PROVA(esegui(p.db.get(), "UPDATE hazard SET hazard_id = printf('HZ%03d-%03d', id % 500, id / 500)"));
  Json studio = Json::object();
  studio["study_id"] = "HS-01";
  studio["title"] = "Separation study";
  VLM_ASSEGNA(std::int64_t studio_id, entita_crea(*p.sessione, "hazop_study", std::move(studio)));
  Json nodo = Json::object();
  nodo["study_id"] = studio_id;
  nodo["node_number"] = "N-01";
  nodo["name"] = "Separator V-201";
  VLM_ASSEGNA(std::int64_t nodo_id, entita_crea(*p.sessione, "hazop_node", std::move(nodo)));
  std::vector<std::int64_t> voci;
  for (int i = 0; i < d.riscaldamento + d.corse; ++i) {
    Json voce = Json::object();
    voce["node_id"] = nodo_id;
    voce["parameter"] = "pressure";
    voce["guide_word"] = "more";
    voce["possible_causes"] = fmt::format("Blocked outlet, case {}", i);
    voce["consequences"] = "Overpressure of the separator";
    voce["existing_safeguards"] = "PSV-201";
    voce["severity"] = 4;
    voce["likelihood"] = 3;
    VLM_ASSEGNA(std::int64_t id, entita_crea(*p.sessione, "hazop_entry", std::move(voce)));
    voci.push_back(id);
  }

  // The raw floor works on a copy of the file (see misura_operazioni).
  const fs::path copia = p.file.string() + ".promozione";
  {
    std::error_code ec;
    fs::remove(copia, ec);
    fs::copy_file(p.file, copia, ec);
    if (ec) return errore_banco("bench.copy", "cannot copy " + p.file.string() + ": " + ec.message());
  }
  VLM_ASSEGNA(Db grezzo, db_apri(copia));
  sqlite3* db = grezzo.get();
  VLM_ASSEGNA(Istruzione codici, prepara(db, "SELECT hazard_id FROM hazard"));
  VLM_ASSEGNA(Istruzione inserisci,
              prepara(db,
                      "INSERT INTO hazard (global_uid, hazard_id, title, description, location, severity, "
                      "likelihood, risk_level, sil_target, existing_safeguards, status, created_at, updated_at) "
                      "VALUES (?1, ?2, 'More Pressure', 'Overpressure', 'Separation study / N-01 - Separator "
                      "V-201', 4, 3, 'high', 2, 'PSV-201', 'draft', ?3, ?3)"));
  VLM_ASSEGNA(Istruzione collega, prepara(db, "UPDATE hazop_entry SET hazard_record_id = ?1 WHERE id = ?2"));
  Risposta r;
  auto per_comando = [&](int i) -> Risultato<double> {
    Json args = Json::object();
    args["entryId"] = voci[static_cast<std::size_t>(i)];
    VLM_PROVA(comando(*p.sessione, "hazop_promuovi", std::move(args), r));
    return r.ms;
  };
  auto per_base = [&](int i) -> Risultato<double> {
    const std::string uid = global_uid_nuovo();
    const std::string adesso = adesso_testo();
    const auto inizio = Orologio::now();
    std::size_t byte = 0;
    int rc;
    while ((rc = sqlite3_step(codici.get())) == SQLITE_ROW)
      byte += static_cast<std::size_t>(sqlite3_column_bytes(codici.get(), 0));
    sqlite3_reset(codici.get());
    if (rc != SQLITE_DONE || byte == 0) return errore_sqlite(db, "SELECT hazard_id FROM hazard");
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    VLM_PROVA(lega(inserisci.get(), 1, uid));
    VLM_PROVA(lega(inserisci.get(), 2, codice_pericolo('P', i)));
    VLM_PROVA(lega(inserisci.get(), 3, adesso));
    Esito e = esegui_istruzione(inserisci.get());
    if (e.ok()) {
      sqlite3_bind_int64(collega.get(), 1, sqlite3_last_insert_rowid(db));
      sqlite3_bind_int64(collega.get(), 2, voci[static_cast<std::size_t>(i)]);
      e = esegui_istruzione(collega.get());
    }
    if (!e.ok()) {
      (void)esegui(db, "ROLLBACK");
      return std::move(e).errore();
    }
    VLM_PROVA(esegui(db, "COMMIT"));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
  tabella.push_back(riga_rapporto("hazop_promuovi", p.nome, m, "raw code scan + insert + link", 3));
  return successo();
}

// A SIF of three subsystems with ten devices each, on the device project: the
// calculation preview through vlm-cmd beside the floor of the same work done directly,
// which reads the SIF row, its assignments and its thirty device rows with prepared
// statements, runs the engine on the calculation input and writes the evaluation as JSON.
Esito misura_anteprima_sif(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella) {
  constexpr int PER_SOTTOSISTEMA = 10;
  avanzamento(fmt::format("measuring the preview of a SIF with 3 x {} devices on {}", PER_SOTTOSISTEMA, p.nome));
  ProcessoComandi& s = *p.sessione;
  Json dati_sif = Json::object();
  dati_sif["sif_id"] = "SIF100";
  dati_sif["title"] = "High pressure trip of separator V-201";
  dati_sif["sil_target"] = 2;
  dati_sif["demand_mode"] = "low";
  dati_sif["input_voting"] = "2oo3";
  dati_sif["logic_voting"] = "1oo2";
  dati_sif["output_voting"] = "1oo2";
  VLM_ASSEGNA(std::int64_t sif_id, entita_crea(s, "sif", std::move(dati_sif)));
  // Inputs are copies of the project's transmitter; the logic solvers and final elements
  // are created here, through the rules.
  VLM_ASSEGNA(std::vector<std::int64_t> ingressi,
              interi(p.db.get(), fmt::format("SELECT id FROM device WHERE device_type = 'input' ORDER BY id LIMIT {}",
                                             PER_SOTTOSISTEMA)));
  if (ingressi.size() != PER_SOTTOSISTEMA) return errore_banco("bench.devices", "too few input devices");
  for (const char* sottosistema : {"input", "logic", "output"}) {
    for (int i = 0; i < PER_SOTTOSISTEMA; ++i) {
      std::int64_t dispositivo = ingressi[static_cast<std::size_t>(i)];
      if (std::string_view(sottosistema) != "input") {
        Json d = dati_dispositivo();
        d["device_type"] = sottosistema;
        d["model"] = fmt::format("{}-{:02d}", std::string_view(sottosistema) == "logic" ? "LS" : "XV", i);
        VLM_ASSEGNA(dispositivo, entita_crea(s, "device", std::move(d)));
      }
      Json a = Json::object();
      a["sif_id"] = sif_id;
      a["device_id"] = dispositivo;
      a["subsystem"] = sottosistema;
      a["quantity"] = 1 + i % 2;
      a["tag_numbers"] = fmt::format("{}-{:03d}", sottosistema, i);
      VLM_PROVA(entita_crea(s, "sif_device", std::move(a)));
    }
  }

  // The engine's input, read once through the library: the floor times the engine run
  // and the raw reads, not the mapping of rows to the input.
  VLM_ASSEGNA(Connessione conn, Connessione::apri(p.file.string(), SQLITE_OPEN_READONLY));
  VLM_ASSEGNA(IngressoSif ingresso, sif::sif_ingresso_leggi(conn, sif_id));
  sqlite3* db = p.db.get();
  VLM_ASSEGNA(Istruzione leggi_sif, prepara(db, "SELECT * FROM sif WHERE id = ?1"));
  VLM_ASSEGNA(Istruzione leggi_assegnazioni, prepara(db,
                                                     "SELECT device_id, quantity, tag_numbers FROM sif_device "
                                                     "WHERE sif_id = ?1 AND subsystem = ?2 ORDER BY sort_order, id"));
  VLM_ASSEGNA(Istruzione leggi_dispositivo, prepara(db, "SELECT * FROM device WHERE id = ?1"));
  const std::vector<int> ordine_sif = ordine_colonne(leggi_sif.get());
  const std::vector<int> ordine_dispositivo = ordine_colonne(leggi_dispositivo.get());

  Json args = Json::object();
  args["sifId"] = sif_id;
  Risposta r;
  std::string out;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(s, "sif_anteprima_calcolo", args, r));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    out.clear();
    sqlite3_bind_int64(leggi_sif.get(), 1, sif_id);
    if (sqlite3_step(leggi_sif.get()) == SQLITE_ROW) riga_scrivi(leggi_sif.get(), ordine_sif, out);
    sqlite3_reset(leggi_sif.get());
    std::int64_t letti = 0;
    for (const char* sottosistema : {"input", "logic", "output"}) {
      sqlite3_bind_int64(leggi_assegnazioni.get(), 1, sif_id);
      sqlite3_bind_text(leggi_assegnazioni.get(), 2, sottosistema, -1, SQLITE_STATIC);
      while (sqlite3_step(leggi_assegnazioni.get()) == SQLITE_ROW) {
        sqlite3_bind_int64(leggi_dispositivo.get(), 1, sqlite3_column_int64(leggi_assegnazioni.get(), 0));
        if (sqlite3_step(leggi_dispositivo.get()) == SQLITE_ROW) {
          riga_scrivi(leggi_dispositivo.get(), ordine_dispositivo, out);
          ++letti;
        }
        sqlite3_reset(leggi_dispositivo.get());
      }
      sqlite3_reset(leggi_assegnazioni.get());
    }
    if (letti != 3 * PER_SOTTOSISTEMA) return errore_banco("bench.devices", "the floor read another number of devices");
    auto v = sif_valuta(ingresso);
    if (!v.ok()) return errore_banco("bench.engine", "the engine refused the SIF of the preview");
    out += json_scrivi(sif::valutazione_oggetto(*v));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse, amb.dim.riscaldamento, per_comando, per_base));
  VLM_ASSEGNA(Json anteprima, valore_json(r));
  if (!anteprima.is_object() || !anteprima.contains("valutazione"))
    return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
  tabella.push_back(riga_rapporto("sif_anteprima", "3 x 10 devices", m, "raw reads + engine + JSON", 3));
  return successo();
}

// ---------------------------------------------------------------- placeholder expansion

// A safety-document text of at least `kib` KiB: prose lines with single-line placeholders
// (compact and with inner blanks), names that are no placeholder or not in the catalogue,
// stray braces, and a register table every 64 lines.
std::string testo_segnaposti(std::size_t kib) {
  std::string t;
  const std::size_t obiettivo = kib * 1024;
  for (std::size_t i = 0; t.size() < obiettivo; ++i) {
    t += fmt::format(
        "{}. The SIS of {{{{ project.name }}}} ({{{{project.code}}}}), revision {{{{document.revision}}}} of "
        "{{{{date}}}}, status {{{{document.status}}}}; {{{{Project.Name}}}} and {{{{ project.nothing }}}} stay as "
        "written, so do {{ and }} and {{x}}.\r\n",
        i);
    if (i % 64 == 63) t += "\r\nHazards (generated):\r\n\r\n{{hazards.summary}}\r\n\r\n";
  }
  return t;
}

// The floor of the same text work: the request read as JSON, one scan of the text that
// copies it with each known placeholder replaced by its value (looked up in a map, no
// database), and the answer written as JSON.
std::string espansione_grezza(const std::string& riga_richiesta, const std::map<std::string, std::string>& valori,
                              std::string& out) {
  auto richiesta = json_leggi(riga_richiesta);
  if (!richiesta.ok()) return {};
  const std::string& t = (*richiesta)["args"]["contenuto"].get_ref<const std::string&>();
  out.clear();
  out.reserve(t.size() + t.size() / 8);
  std::size_t copiato = 0;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t p = t.find("{{", pos);
    if (p == std::string::npos) break;
    const std::size_t q = t.find("}}", p + 2);
    if (q == std::string::npos) break;
    std::string_view nome(t.data() + p + 2, q - p - 2);
    while (!nome.empty() && nome.front() == ' ') nome.remove_prefix(1);
    while (!nome.empty() && nome.back() == ' ') nome.remove_suffix(1);
    const auto v = valori.find(std::string(nome));
    if (v != valori.end()) {
      out.append(t, copiato, p - copiato);
      out += v->second;
      copiato = q + 2;
    }
    pos = q + 2;
  }
  out.append(t, copiato);
  Json risposta = Json::object();
  risposta["ok"] = out;
  return json_scrivi(risposta);
}

// docmd_espandi of a large text on the small project, beside the raw text floor.
Esito misura_espansione(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                        std::vector<std::string>& note) {
  const std::string testo = testo_segnaposti(amb.dim.testo_kib);
  const std::string dimensione = fmt::format("{:.2f} MiB text", static_cast<double>(testo.size()) / (1 << 20));
  avanzamento("measuring docmd_espandi of a " + dimensione + " on " + p.nome);
  // The values the floor puts in, as the program gives them.
  std::map<std::string, std::string> valori;
  for (const char* nome :
       {"project.name", "project.code", "document.revision", "date", "document.status", "hazards.summary"}) {
    Json args = Json::object();
    args["tipo"] = "fsmp";
    args["contenuto"] = fmt::format("{{{{{}}}}}", nome);
    VLM_ASSEGNA(Risposta r, comando(*p.sessione, "docmd_espandi", std::move(args)));
    VLM_ASSEGNA(Json v, valore_json(r));
    if (!v.is_string()) return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
    valori[nome] = v.get<std::string>();
  }
  Json args = Json::object();
  args["tipo"] = "fsmp";
  args["contenuto"] = testo;
  Json richiesta = Json::object();
  richiesta["cmd"] = "docmd_espandi";
  richiesta["args"] = args;
  const std::string riga_richiesta = json_scrivi(richiesta);
  Risposta r;
  std::string out;
  std::string risposta_grezza;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*p.sessione, "docmd_espandi", args, r));
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    risposta_grezza = espansione_grezza(riga_richiesta, valori, out);
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  tabella.push_back(riga_rapporto("docmd_espandi", dimensione, m, "raw JSON + scan/copy + JSON", 4));
  tabella.push_back(RigaTabella{"  elapsed", dimensione, m.corse, ms_testo(m.comando), "", "request to answer", "",
                                "< 1000 ms", m.comando < 1000});
  if (risposta_grezza != r.testo) note.push_back("the raw expansion gave a different text than docmd_espandi answered");
  return successo();
}

// ---------------------------------------------------------------- operating statistics

// The day `n` days after 2020-01-01, as YYYY-MM-DD.
std::string giorno_esercizio(std::int64_t n) {
  using namespace std::chrono;
  const year_month_day d{sys_days(year{2020} / January / 1) + days(n % 1826)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

// A project of `sif_esercizio` SIFs, each with one device, and `eventi` demand-register
// events spread over them and over five years, with a failure for every tenth event and a
// bypass for every fiftieth. One row of each kind is created through vlm-cmd, the others
// are copies written directly.
Risultato<Progetto> progetto_esercizio_costruisci(const Ambiente& amb) {
  const Dimensioni& d = amb.dim;
  Progetto p;
  p.nome = fmt::format("{} events", d.eventi);
  p.file = amb.cartella / "operations.velmaro";
  avanzamento(fmt::format("building the project with {} SIFs and {} operating events", d.sif_esercizio, d.eventi));
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark operations"));
  Json sif = Json::object();
  sif["sif_id"] = "SIF001";
  sif["title"] = "High pressure trip";
  sif["sil_target"] = 2;
  VLM_ASSEGNA(std::int64_t sif_modello, entita_crea(*p.sessione, "sif", sif));
  VLM_ASSEGNA(std::int64_t dispositivo, entita_crea(*p.sessione, "device", dati_dispositivo()));
  Json collegamento = Json::object();
  collegamento["sif_id"] = sif_modello;
  collegamento["device_id"] = dispositivo;
  collegamento["subsystem"] = "input";
  collegamento["quantity"] = 2;
  VLM_ASSEGNA(std::int64_t collegamento_modello, entita_crea(*p.sessione, "sif_device", collegamento));
  Json evento = Json::object();
  evento["sif_id"] = sif_modello;
  evento["event_date"] = giorno_esercizio(0);
  evento["event_type"] = "real_demand";
  VLM_ASSEGNA(std::int64_t evento_modello, entita_crea(*p.sessione, "sif_demand", evento));
  Json guasto = Json::object();
  guasto["sif_id"] = sif_modello;
  guasto["device_id"] = dispositivo;
  guasto["detected_date"] = giorno_esercizio(0);
  guasto["failure_mode"] = "dangerous_undetected";
  guasto["detected_by"] = "proof_test";
  VLM_ASSEGNA(std::int64_t guasto_modello, entita_crea(*p.sessione, "sif_failure", guasto));
  Json bypass = Json::object();
  bypass["sif_id"] = sif_modello;
  bypass["start_date"] = giorno_esercizio(0);
  VLM_ASSEGNA(std::int64_t bypass_modello, entita_crea(*p.sessione, "sif_bypass", bypass));

  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  const std::int64_t n_sif = d.sif_esercizio;
  Esito copiate = righe_copia(db, "sif", sif_modello, n_sif - 1, {"global_uid", "sif_id"}, [](std::int64_t i) {
    return std::vector<Json>{global_uid_nuovo(), fmt::format("SIF{:03d}", i + 2)};
  });
  if (copiate.ok())
    copiate =
        righe_copia(db, "sif_device", collegamento_modello, n_sif - 1, {"global_uid", "sif_id"}, [&](std::int64_t i) {
          return std::vector<Json>{global_uid_nuovo(), sif_modello + 1 + i};
        });
  static const char* const TIPI[] = {"real_demand", "spurious_trip", "manual_trip", "test"};
  static const char* const ESITI[] = {"success", "success", "partial", "failure"};
  static const char* const MODI[] = {"dangerous_detected", "dangerous_undetected", "safe_detected", "safe_undetected"};
  if (copiate.ok())
    copiate = righe_copia(db, "sif_demand", evento_modello, d.eventi - 1,
                          {"global_uid", "sif_id", "event_date", "event_type", "outcome"}, [&](std::int64_t i) {
                            return std::vector<Json>{global_uid_nuovo(), sif_modello + (i + 1) % n_sif,
                                                     giorno_esercizio(i * 7 + 1), TIPI[i % 4], ESITI[(i / 4) % 4]};
                          });
  if (copiate.ok())
    copiate = righe_copia(db, "sif_failure", guasto_modello, d.eventi / 10 - 1,
                          {"global_uid", "sif_id", "detected_date", "failure_mode"}, [&](std::int64_t i) {
                            return std::vector<Json>{global_uid_nuovo(), sif_modello + (i + 1) % n_sif,
                                                     giorno_esercizio(i * 11 + 3), MODI[i % 4]};
                          });
  if (copiate.ok())
    copiate = righe_copia(db, "sif_bypass", bypass_modello, d.eventi / 50 - 1,
                          {"global_uid", "sif_id", "start_date", "end_date", "status"}, [&](std::int64_t i) {
                            const bool chiuso = i % 3 != 0;
                            return std::vector<Json>{global_uid_nuovo(), sif_modello + (i + 1) % n_sif,
                                                     giorno_esercizio(i * 13),
                                                     chiuso ? Json(giorno_esercizio(i * 13 + 2)) : Json(nullptr),
                                                     chiuso ? "closed" : "active"};
                          });
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return p;
}

// The statistics of every SIF over five years through vlm-cmd, beside the raw SQLite
// aggregates of the same counts: demands by type and outcome, failures by device and mode,
// bypasses overlapping the period, written as JSON.
Esito misura_esercizio(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                       std::vector<std::string>& note) {
  avanzamento("measuring the operating statistics of " + p.nome);
  sqlite3* db = p.db.get();
  const std::string dal = "2020-01-01";
  const std::string al = "2024-12-31";
  VLM_ASSEGNA(Istruzione domande,
              prepara(db,
                      "SELECT sif_id, SUM(event_type = 'real_demand'), SUM(event_type = 'real_demand' AND "
                      "outcome <> 'success'), SUM(event_type = 'spurious_trip'), SUM(event_type = 'manual_trip'), "
                      "SUM(event_type = 'test') FROM sif_demand WHERE substr(event_date, 1, 10) BETWEEN ?1 AND ?2 "
                      "GROUP BY sif_id ORDER BY sif_id"));
  VLM_ASSEGNA(Istruzione guasti,
              prepara(db,
                      "SELECT sif_id, device_id, failure_mode, COUNT(*), SUM(closed_date IS NULL OR closed_date = '') "
                      "FROM sif_failure WHERE substr(detected_date, 1, 10) BETWEEN ?1 AND ?2 "
                      "GROUP BY sif_id, device_id, failure_mode ORDER BY sif_id, device_id"));
  VLM_ASSEGNA(Istruzione bypass,
              prepara(db,
                      "SELECT sif_id, COUNT(*), SUM(end_date IS NULL OR end_date = '') FROM sif_bypass WHERE "
                      "substr(start_date, 1, 10) <= ?2 AND (end_date IS NULL OR substr(end_date, 1, 10) >= ?1) "
                      "GROUP BY sif_id ORDER BY sif_id"));
  std::int64_t reali_base = 0;
  std::string out;
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    Json risultato = Json::array();
    reali_base = 0;
    for (sqlite3_stmt* s : {domande.get(), guasti.get(), bypass.get()}) {
      sqlite3_bind_text(s, 1, dal.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, al.c_str(), -1, SQLITE_STATIC);
      while (sqlite3_step(s) == SQLITE_ROW) {
        Json riga = Json::array();
        for (int i = 0; i < sqlite3_column_count(s); ++i) riga.push_back(valore_colonna(s, i));
        if (s == domande.get()) reali_base += sqlite3_column_int64(s, 1);
        risultato.push_back(std::move(riga));
      }
      if (sqlite3_reset(s) != SQLITE_OK) return errore_sqlite(db, sqlite3_sql(s));
    }
    out = json_scrivi(risultato);
    return ms_da(inizio);
  };
  Risposta r;
  Json filtro = Json::object();
  filtro["dal"] = dal;
  filtro["al"] = al;
  Json args = Json::object();
  args["filtro"] = filtro;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*p.sessione, "esercizio_statistiche", args, r));
    return r.ms;
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  tabella.push_back(riga_rapporto("esercizio_statistiche", p.nome, m, "raw GROUP BY of the three registers", 10));
  tabella.push_back(RigaTabella{"  absolute", p.nome, m.corse, ms_testo(m.comando), "", "esercizio_statistiche", "",
                                "< 1000 ms", m.comando < 1000});
  VLM_ASSEGNA(Json statistiche, valore_json(r));
  std::int64_t reali = 0;
  for (const auto& s : statistiche) reali += s.value("domandeReali", std::int64_t{0});
  if (static_cast<std::int64_t>(statistiche.size()) != amb.dim.sif_esercizio || reali != reali_base)
    note.push_back(fmt::format("esercizio_statistiche counted {} real demands over {} SIFs, the raw aggregate {}",
                               reali, statistiche.size(), reali_base));
  return successo();
}

// ---------------------------------------------------------------- the project dossier

// The id of every row of a table, in id order.
Risultato<std::vector<std::int64_t>> id_tabella(sqlite3* db, const std::string& tabella) {
  return interi(db, "SELECT id FROM \"" + tabella + "\" ORDER BY id");
}

// A project the size of a real one: hazards, cause and effect matrices with their points,
// SIFs with their devices and a current verification, a HAZOP study, and rows in every
// lifecycle register. One row of each kind is created through vlm-cmd; the others are
// copies of it written directly.
Risultato<Progetto> progetto_dossier_costruisci(const Ambiente& amb) {
  const DimensioniDossier& d = amb.dim.dossier;
  Progetto p;
  p.nome = fmt::format("{} SIFs dossier", d.sif);
  p.file = amb.cartella / "dossier.velmaro";
  avanzamento(
      fmt::format("building the dossier project: {} hazards, {} matrices, {} SIFs, {} HAZOP entries, {} rows "
                  "in each register",
                  d.pericoli, d.matrici, d.sif, d.voci_hazop, d.righe));
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark dossier"));
  ProcessoComandi& s = *p.sessione;
  auto crea = [&](std::string_view tabella, Json dati) { return entita_crea(s, tabella, std::move(dati)); };
  VLM_ASSEGNA(const std::int64_t pericolo, crea("hazard", dati_pericolo('D', 0)));
  VLM_ASSEGNA(const std::int64_t matrice, crea("ce_matrix", Json{{"matrix_id", "CE-0000"},
                                                                 {"hazard_id", pericolo},
                                                                 {"sil_target", 2},
                                                                 {"cause_description", "High pressure in V-101"}}));
  VLM_ASSEGNA(const std::int64_t punto,
              crea("ce_io",
                   Json{{"matrix_id", matrice}, {"io_type", "input"}, {"tag_number", "PT-0000"}, {"trip_value", 2.5}}));
  VLM_ASSEGNA(const std::int64_t dispositivo, crea("device", dati_dispositivo()));
  VLM_ASSEGNA(
      const std::int64_t sif,
      crea("sif",
           Json{{"sif_id", "SIF001"}, {"title", "High pressure trip"}, {"sil_target", 2}, {"ce_matrix_id", matrice}}));
  VLM_ASSEGNA(const std::int64_t legame,
              crea("sif_device",
                   Json{{"sif_id", sif}, {"device_id", dispositivo}, {"subsystem", "input"}, {"quantity", 1}}));
  VLM_ASSEGNA(const std::int64_t studio, crea("hazop_study", Json{{"study_id", "HS-01"}, {"title", "Unit 100"}}));
  VLM_ASSEGNA(const std::int64_t nodo,
              crea("hazop_node", Json{{"study_id", studio}, {"node_number", "1"}, {"name", "Feed line"}}));
  VLM_ASSEGNA(const std::int64_t voce, crea("hazop_entry", Json{{"node_id", nodo},
                                                                {"parameter", "flow"},
                                                                {"guide_word", "more"},
                                                                {"deviation", "More flow"},
                                                                {"consequences", "Overpressure of V-101"},
                                                                {"risk_level", "high"}}));
  VLM_ASSEGNA(const std::int64_t zona, crea("cyber_zone", Json{{"code", "Z0000"},
                                                               {"name", "SIS network"},
                                                               {"kind", "zone"},
                                                               {"includes_sis", 1},
                                                               {"security_level_target", 2}}));
  // The registers: each model row with the columns its copies change.
  struct Registro {
    const char* tabella;
    Json dati;
    std::vector<std::string> sostituite;
    std::function<std::vector<Json>(std::int64_t)> valori;
    std::int64_t modello = 0;
  };
  std::vector<std::int64_t> sif_id;  // filled before the copies
  auto sif_di = [&](std::int64_t i) { return sif_id.empty() ? sif : sif_id[i % sif_id.size()]; };
  auto unico = [](const char* prefisso) {
    return [prefisso](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("{}-{:04d}", prefisso, i + 1)};
    };
  };
  auto per_sif = [&](std::int64_t i) { return std::vector<Json>{global_uid_nuovo(), sif_di(i + 1)}; };
  std::vector<Registro> registri;
  registri.push_back(
      {"proof_test",
       Json{{"sif_id", sif}, {"test_date", "2024-01-10"}, {"next_test_date", "2025-01-10"}, {"test_result", 1}},
       {"global_uid", "sif_id"},
       per_sif});
  registri.push_back(
      {"document",
       Json{{"document_number", "DOC-0000"}, {"title", "Operating procedure"}, {"document_type", "procedure"}},
       {"global_uid", "document_number"},
       unico("DOC")});
  registri.push_back({"fs_assessment",
                      Json{{"stage", 1}, {"title", "Assessment"}, {"findings", "Gaps in the SRS"}},
                      {"global_uid", "stage"},
                      [](std::int64_t i) {
                        return std::vector<Json>{global_uid_nuovo(), 1 + i % 5};
                      }});
  registri.push_back(
      {"competence_record",
       Json{{"person_name", "Anna Bianchi"}, {"lifecycle_role", "Verifier"}, {"next_review_date", "2030-01-01"}},
       {"global_uid"},
       [](std::int64_t) { return std::vector<Json>{global_uid_nuovo()}; }});
  registri.push_back({"modification_request",
                      Json{{"title", "Raise the trip setpoint"}, {"description", "New setpoint after the study"}},
                      {"global_uid", "request_number"},
                      unico("MOC")});
  registri.push_back(
      {"sif_demand",
       Json{{"sif_id", sif}, {"event_date", "2024-03-01"}, {"event_type", "spurious_trip"}, {"outcome", "success"}},
       {"global_uid", "sif_id"},
       per_sif});
  registri.push_back(
      {"sif_bypass", Json{{"sif_id", sif}, {"start_date", "2024-04-01"}}, {"global_uid", "sif_id"}, per_sif});
  registri.push_back({"sif_failure",
                      Json{{"sif_id", sif},
                           {"device_id", dispositivo},
                           {"detected_date", "2024-05-01"},
                           {"failure_mode", "dangerous_undetected"},
                           {"detected_by", "proof_test"}},
                      {"global_uid", "sif_id"},
                      per_sif});
  registri.push_back({"cyber_risk",
                      Json{{"zone_id", zona}, {"threat", "Malware"}, {"likelihood", 3}, {"severity", 4}},
                      {"global_uid", "risk_number"},
                      unico("CR")});
  registri.push_back({"application_program",
                      Json{{"code", "PLC-0000"}, {"name", "ESD logic"}, {"version", "1.0"}},
                      {"global_uid", "code"},
                      unico("PLC")});
  registri.push_back({"fs_audit",
                      Json{{"title", "FSM audit"}, {"planned_date", "2024-06-01"}},
                      {"global_uid", "audit_number"},
                      unico("AUD")});
  for (auto& r : registri) {
    VLM_ASSEGNA(r.modello, crea(r.tabella, r.dati));
  }

  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  auto copia = [&]() -> Esito {
    VLM_PROVA(righe_copia(db, "hazard", pericolo, d.pericoli - 1, {"global_uid", "hazard_id"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), codice_pericolo('D', i + 1)};
    }));
    VLM_ASSEGNA(auto pericoli, id_tabella(db, "hazard"));
    VLM_PROVA(righe_copia(db, "ce_matrix", matrice, d.matrici - 1, {"global_uid", "matrix_id", "hazard_id"},
                          [&](std::int64_t i) {
                            return std::vector<Json>{global_uid_nuovo(), fmt::format("CE-{:04d}", i + 1),
                                                     pericoli[(i + 1) % pericoli.size()]};
                          }));
    VLM_ASSEGNA(auto matrici, id_tabella(db, "ce_matrix"));
    VLM_PROVA(righe_copia(db, "ce_io", punto, d.matrici * d.punti - 1,
                          {"global_uid", "matrix_id", "io_type", "tag_number"}, [&](std::int64_t i) {
                            const std::int64_t n = i + 1;
                            return std::vector<Json>{global_uid_nuovo(), matrici[n / d.punti],
                                                     n % 2 ? "output" : "input", fmt::format("XV-{:04d}", n % 97)};
                          }));
    VLM_PROVA(righe_copia(db, "device", dispositivo, d.dispositivi - 1, {"global_uid", "model"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("PT-{:05d}", i + 1)};
    }));
    VLM_ASSEGNA(auto dispositivi, id_tabella(db, "device"));
    VLM_PROVA(righe_copia(db, "sif", sif, d.sif - 1, {"global_uid", "sif_id", "ce_matrix_id"}, [&](std::int64_t i) {
      // A matrix drives one SIF at most: the first SIFs have one each, the others none.
      const auto m = static_cast<std::size_t>(i + 1);
      return std::vector<Json>{global_uid_nuovo(), fmt::format("SIF{:03d}", i + 2),
                               m < matrici.size() ? Json(matrici[m]) : Json(nullptr)};
    }));
    VLM_ASSEGNA(sif_id, id_tabella(db, "sif"));
    static const char* const SOTTOSISTEMI[] = {"input", "logic", "output"};
    VLM_PROVA(righe_copia(db, "sif_device", legame, d.sif * d.dispositivi - 1,
                          {"global_uid", "sif_id", "device_id", "subsystem"}, [&](std::int64_t i) {
                            const std::int64_t n = i + 1;
                            return std::vector<Json>{global_uid_nuovo(), sif_id[n / d.dispositivi],
                                                     dispositivi[n % dispositivi.size()], SOTTOSISTEMI[n % 3]};
                          }));
    // The verification work writes verifications; the model is written here as it would.
    const std::string adesso = adesso_testo();
    VLM_PROVA(esegui(db, fmt::format("INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, "
                                     "pfd_calculated, sil_achieved, verification_date, sil_by_probability, "
                                     "sil_architecture, probability_metric_value, created_at, updated_at) VALUES "
                                     "('{}', {}, 1, 1, 0.0012, 2, '2024-02-01', 2, 2, 0.0012, '{}', '{}')",
                                     global_uid_nuovo(), sif, adesso, adesso)));
    const std::int64_t verifica = sqlite3_last_insert_rowid(db);
    VLM_PROVA(righe_copia(db, "sil_verification", verifica, d.sif - 1, {"global_uid", "sif_id"}, per_sif));
    VLM_PROVA(righe_copia(db, "hazop_entry", voce, d.voci_hazop - 1, {"global_uid", "deviation"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(), fmt::format("More flow, case {}", i + 1)};
    }));
    VLM_PROVA(righe_copia(db, "cyber_zone", zona, d.righe - 1, {"global_uid", "code"}, unico("Z")));
    for (auto& r : registri) VLM_PROVA(righe_copia(db, r.tabella, r.modello, d.righe - 1, r.sostituite, r.valori));
    return successo();
  };
  Esito copiate = copia();
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return p;
}

// One report_componi request, whose answer must carry the PDF bytes.
Esito componi(ProcessoComandi& p, const std::string& riga, Risposta& r) {
  const auto inizio = Orologio::now();
  VLM_PROVA(p.chiedi(riga, r.testo));
  r.ms = ms_da(inizio);
  if (!r.testo.starts_with("{\"byte\":")) return errore_banco("bench.command_failed", r.testo.substr(0, 800));
  return successo();
}

std::string richiesta_componi(const Json& selezione) {
  Json args = Json::object();
  args["selezione"] = selezione;
  Json richiesta = Json::object();
  richiesta["cmd"] = "report_componi";
  richiesta["args"] = std::move(args);
  return json_scrivi(richiesta) + "\n";
}

// The bytes of a base64 text of the standard alphabet with padding, as vlm-cmd writes
// a byte answer.
Risultato<std::string> base64_decodifica(std::string_view testo) {
  auto valore = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!testo.empty() && testo.back() == '=') testo.remove_suffix(1);
  std::string out;
  out.reserve(testo.size() / 4 * 3 + 2);
  std::uint32_t accumulo = 0;
  int bit = 0;
  for (const char c : testo) {
    const int v = valore(c);
    if (v < 0) return errore_banco("bench.base64", "not a base64 character in a byte answer");
    accumulo = (accumulo << 6) | static_cast<std::uint32_t>(v);
    bit += 6;
    if (bit >= 8) {
      bit -= 8;
      out += static_cast<char>((accumulo >> bit) & 0xFF);
    }
  }
  return out;
}

// The page objects of a PDF written by cairo ("/Type /Page", not the "/Type /Pages" tree).
std::size_t pagine_pdf(std::string_view pdf) {
  constexpr std::string_view PAGINA = "/Type /Page";
  std::size_t n = 0;
  for (std::size_t i = pdf.find(PAGINA); i != std::string_view::npos; i = pdf.find(PAGINA, i + PAGINA.size())) {
    const std::size_t dopo = i + PAGINA.size();
    if (dopo >= pdf.size() || pdf[dopo] != 's') ++n;
  }
  return n;
}

// The signed-in user as vlm-cmd gives it back at sign-in.
Risultato<Attore> attore_accedi(const Ambiente& amb, ProcessoComandi& p) {
  VLM_ASSEGNA(Risposta r, comando(p, "accedi", Json{{"uid", "admin"}, {"password", amb.password}}));
  VLM_ASSEGNA(Json v, valore_json(r));
  if (!v.is_object() || !v.value("id", Json()).is_number_integer())
    return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
  Attore a;
  a.id = v["id"].get<std::int64_t>();
  a.uid = v.value("uid", "");
  a.nome = v.value("nome", "");
  a.globalUid = v.value("globalUid", "");
  for (const auto& ruolo : v.value("ruoli", Json::array()))
    if (ruolo.is_string()) a.ruoli.push_back(ruolo.get<std::string>());
  return a;
}

// The pages of a print as vlm-cmd lays them out: the document composed in this process
// by the program's own composer, from the same file and as the same user, and recorded
// by its renderer (every text with its face, size, colour and place).
Risultato<Registrazione> stampa_registra(const fs::path& file, const Attore& attore, const Json& selezione) {
  VLM_ASSEGNA(const Selezione scelta, selezione_leggi(selezione));
  VLM_ASSEGNA(const Connessione c, Connessione::apri(file.string(), SQLITE_OPEN_READONLY));
  VLM_ASSEGNA(const DocumentoPdf documento, report_documento_componi(c, attore, scelta));
  RisultatoRegistrazione r = documento_pdf_registra(documento);
  if (r.errore) return errore_banco("bench.render", r.errore->testo);
  return std::move(r.registrazione);
}

struct ChiudiFreeType {
  void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};

// The "project" print of every section this program can build, composed through
// vlm-cmd, beside raw cairo drawing the texts of the same pages at the same places, and
// beside reading every row of the tables it prints, written as JSON.
Esito misura_dossier(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                     std::vector<std::string>& note) {
  avanzamento("measuring the project dossier print on " + p.nome);
  VLM_ASSEGNA(Risposta stampe, comando(*p.sessione, "report_stampe_standard", Json{{"lingua", "en"}}));
  VLM_ASSEGNA(Json elenco, valore_json(stampe));
  Json selezione;
  for (const auto& s : elenco)
    if (s.value("id", "") == "project") selezione = s["selezione"];
  if (!selezione.is_object()) return errore_banco("bench.unexpected_answer", "no project print");
  // A section whose builder this program lacks fails alone; it is left out and named.
  Json tenute = Json::array();
  Risposta r;
  std::vector<std::string> mancanti;
  std::vector<std::pair<double, std::string>> da_sole;  // each section alone, one run
  for (const auto& sezione : selezione["sezioni"]) {
    Json sola = selezione;
    sola["sezioni"] = Json::array({sezione});
    if (componi(*p.sessione, richiesta_componi(sola), r).ok()) {
      tenute.push_back(sezione);
      da_sole.emplace_back(r.ms, sezione.value("id", "?"));
    } else {
      mancanti.push_back(sezione.value("id", "?"));
    }
  }
  std::sort(da_sole.rbegin(), da_sole.rend());
  const std::size_t tutte = selezione["sezioni"].size();
  selezione["sezioni"] = tenute;
  const std::string riga = richiesta_componi(selezione);

  sqlite3* db = p.db.get();
  std::vector<std::pair<Istruzione, std::vector<int>>> letture;
  for (const char* t : {"project",
                        "hazard",
                        "hazard_category",
                        "risk_matrix",
                        "ce_matrix",
                        "ce_io",
                        "sif",
                        "sif_device",
                        "device",
                        "sil_verification",
                        "proof_test",
                        "hazop_study",
                        "hazop_node",
                        "hazop_entry",
                        "lopa_scenario",
                        "document",
                        "fs_assessment",
                        "competence_record",
                        "modification_request",
                        "sif_demand",
                        "sif_bypass",
                        "sif_failure",
                        "cyber_zone",
                        "cyber_risk",
                        "application_program",
                        "application_program_sif",
                        "fs_audit",
                        "user_profile"}) {
    VLM_ASSEGNA(Istruzione s, prepara(db, std::string("SELECT * FROM \"") + t + "\""));
    std::vector<int> ordine = ordine_colonne(s.get());
    letture.emplace_back(std::move(s), std::move(ordine));
  }

  // The pages once, unmeasured; they must be as many as the PDF of vlm-cmd has.
  VLM_ASSEGNA(const Attore attore, attore_accedi(amb, *p.sessione));
  VLM_ASSEGNA(const Registrazione pagine, stampa_registra(p.file, attore, selezione));
  VLM_PROVA(componi(*p.sessione, riga, r));
  {
    VLM_ASSEGNA(const std::string pdf, base64_decodifica(std::string_view(r.testo).substr(9, r.testo.size() - 11)));
    if (pagine_pdf(pdf) != pagine.pagine.size())
      return errore_banco("bench.dossier_pages", fmt::format("vlm-cmd printed {} pages, the recording holds {}",
                                                             pagine_pdf(pdf), pagine.pagine.size()));
  }
  std::size_t testi = 0;
  for (const auto& pagina : pagine.pagine)
    for (const auto& op : pagina) testi += op.tipo == Operazione::Tipo::Testo;
  FT_Library ft = nullptr;
  if (FT_Init_FreeType(&ft) != 0) return errore_banco("bench.freetype", "FreeType could not start");
  const std::unique_ptr<std::remove_pointer_t<FT_Library>, ChiudiFreeType> ft_chiudi(ft);

  std::string out;
  std::size_t byte = 0;
  std::size_t byte_grezzo = 0;
  std::vector<double> tempi_letture;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(componi(*p.sessione, riga, r));
    byte = r.testo.size();
    return r.ms;
  };
  // Both floors in each floor run, timed apart: raw cairo (the figure returned) and the
  // reads of every table as JSON (kept for the second row; the warm-up run is dropped).
  auto per_base = [&](int i) -> Risultato<double> {
    auto inizio = Orologio::now();
    byte_grezzo = cairo_grezzo(pagine, ft);
    const double grezzo = ms_da(inizio);
    inizio = Orologio::now();
    out.clear();
    for (auto& [s, ordine] : letture) VLM_PROVA(righe_scrivi(s.get(), ordine, out));
    if (i >= 1) tempi_letture.push_back(ms_da(inizio));
    return grezzo;
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  const Mediane letto{m.comando, mediana(tempi_letture), m.corse};
  // The same print in Italian, once, unmeasured: it must compose too.
  Json italiana = selezione;
  italiana["opzioni"]["lingua"] = "it";
  VLM_PROVA(componi(*p.sessione, richiesta_componi(italiana), r));
  const std::string nome = fmt::format("{}/{} sections", tenute.size(), tutte);
  tabella.push_back(riga_rapporto("report_componi", nome, m, "raw cairo, same texts, same pages", 3));
  RigaTabella riga_tabella = riga_rapporto("report_componi", nome, letto, "raw select-all of its tables + JSON", 1e9);
  riga_tabella.obiettivo = "< 3000 ms";
  riga_tabella.superato = m.comando < 3000;
  tabella.push_back(std::move(riga_tabella));
  note.push_back(fmt::format("report_componi of the project print on {}: {:.0f} ms, an answer of {:.1f} MiB", p.nome,
                             m.comando, static_cast<double>(byte) / (1 << 20)));
  note.push_back(fmt::format("its raw cairo floor: {} pages of {:.0f} x {:.0f} mm, {} text runs, a PDF of {:.1f} MiB",
                             pagine.pagine.size(), pagine.larghezza, pagine.altezza, testi,
                             static_cast<double>(byte_grezzo) / (1 << 20)));
  std::string lente;
  for (std::size_t i = 0; i < da_sole.size() && i < 4; ++i)
    lente += fmt::format("{}{} {:.0f} ms", i ? ", " : "", da_sole[i].second, da_sole[i].first);
  note.push_back("the slowest sections composed alone (with cover and contents, one run): " + lente);
  if (!mancanti.empty()) {
    std::string elenco_mancanti;
    for (const auto& id : mancanti) elenco_mancanti += (elenco_mancanti.empty() ? "" : ", ") + id;
    note.push_back("sections without a builder in this program, left out of the dossier print: " + elenco_mancanti);
  }
  return successo();
}

// ---------------------------------------------------------------- Quorvan import

// An export of `voci` items, a fifth hazards but at most 1,000 (the three-digit
// numbering of renumbered hazards ends at 999) and the rest cause-and-effect matrices; a
// quarter of the codes repeat an earlier one or are empty, so that the import renumbers them.
Json export_genera(std::int64_t voci) {
  Json pericoli = Json::array();
  Json matrici = Json::array();
  const std::int64_t n_pericoli = std::min<std::int64_t>(voci / 5, 1000);
  for (std::int64_t i = 0; i < voci; ++i) {
    const bool pericolo = i < n_pericoli;
    const std::int64_t k = pericolo ? i : i - n_pericoli;
    std::string codice;
    if (k % 4 == 1) {
      codice = "";  // empty
    } else if (k % 4 == 3) {
      codice = pericolo ? fmt::format("HZ{:03d}-{:02d}", (k - 1) % 999 + 1, ((k - 1) / 999) % 100)
                        : fmt::format("C-{}", k - 1);  // repeats the item before the one before
    } else {
      codice = pericolo ? fmt::format("HZ{:03d}-{:02d}", k % 999 + 1, (k / 999) % 100) : fmt::format("C-{}", k);
    }
    Json v = Json::object();
    if (pericolo) {
      v["hazard_id"] = codice;
      v["title"] = fmt::format("Overpressure case {}", k);
      v["description"] = "Blocked outlet of the separator";
      v["severity"] = k % 5 + 1;
      v["likelihood"] = (k / 5) % 5 + 1;
      v["status"] = "draft";
      v["created_by"] = fmt::format("user{}", k % 7);
      pericoli.push_back(std::move(v));
    } else {
      v["matrix_id"] = codice;
      v["cause_description"] = fmt::format("High pressure case {}", k);
      v["effect_description"] = "Close XV-101";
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
  VLM_ASSEGNA(ScrittoreZip z, ScrittoreZip::crea(file, DataOraZip{2026, 1, 1, 0, 0, 0}));
  VLM_PROVA(z.aggiungi("project_data.json", json_scrivi(dati)));
  return z.chiudi();
}

// The preview and the import of a generated export through vlm-cmd, beside plain SQLite
// inserts of the same rows (with the codes already decided) into a copy of an empty
// project file, in one transaction.
Esito misura_quorvan(const Ambiente& amb, std::vector<RigaTabella>& tabella) {
  const std::int64_t voci = amb.dim.voci_import;
  const std::string nome = fmt::format("{} items", voci);
  avanzamento("measuring the Quorvan import of " + nome);
  const Json dati = export_genera(voci);
  const fs::path archivio = amb.cartella / "quorvan.zip";
  VLM_PROVA(zip_scrivi(archivio, dati));
  const fs::path archivio_vuoto = amb.cartella / "quorvan_vuoto.zip";
  Json vuoto = Json::object();
  vuoto["project"] = Json::object();
  VLM_PROVA(zip_scrivi(archivio_vuoto, vuoto));

  VLM_ASSEGNA(std::unique_ptr<ProcessoComandi> p, ProcessoComandi::avvia(amb.vlm_cmd));
  // The empty project file that the floor copies, made by the import itself.
  const fs::path modello = amb.cartella / "quorvan_modello.velmaro";
  {
    Json args = Json::object();
    args["percorso"] = archivio_vuoto.string();
    args["destinazione"] = modello.string();
    VLM_PROVA(comando(*p, "quorvan_importa", std::move(args)));
  }

  // The floor: the same rows, inserted plainly.
  const std::string adesso = adesso_testo();
  int copie = 0;
  auto per_base = [&](int) -> Risultato<double> {
    const fs::path copia = amb.cartella / fmt::format("quorvan_base_{}.velmaro", copie++);
    const auto inizio = Orologio::now();
    std::error_code ec;
    fs::copy_file(modello, copia, ec);
    if (ec) return errore_banco("bench.copy", ec.message());
    VLM_ASSEGNA(Db grezzo, db_apri(copia));
    sqlite3* db = grezzo.get();
    VLM_ASSEGNA(Istruzione pericolo,
                prepara(db,
                        "INSERT INTO hazard (global_uid, hazard_id, title, description, severity, likelihood, "
                        "risk_level, sil_target, status, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'medium', 1, 'draft', ?7, ?7)"));
    VLM_ASSEGNA(Istruzione matrice,
                prepara(db,
                        "INSERT INTO ce_matrix (global_uid, matrix_id, cause_description, effect_description, "
                        "sil_target, input_voting_required, status, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, '1oo2', 'draft', ?6, ?6)"));
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    std::int64_t n = 0;
    for (const auto& v : dati["hazards"]) {
      ++n;
      VLM_PROVA(lega(pericolo.get(), 1, global_uid_nuovo()));
      VLM_PROVA(lega(pericolo.get(), 2, fmt::format("HZ{:03d}-{:02d}", n % 999 + 1, (n / 999) % 100)));
      VLM_PROVA(lega(pericolo.get(), 3, v["title"]));
      VLM_PROVA(lega(pericolo.get(), 4, v["description"]));
      VLM_PROVA(lega(pericolo.get(), 5, v["severity"]));
      VLM_PROVA(lega(pericolo.get(), 6, v["likelihood"]));
      VLM_PROVA(lega(pericolo.get(), 7, adesso));
      VLM_PROVA(esegui_istruzione(pericolo.get()));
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
    }
    VLM_PROVA(esegui(db, "COMMIT"));
    pericolo.reset();
    matrice.reset();
    grezzo.reset();
    return ms_da(inizio);
  };

  Risposta r;
  std::int64_t creati = 0;
  auto per_anteprima = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "quorvan_anteprima", std::move(args), r));
    return r.ms;
  };
  int importati = 0;
  auto per_import = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    args["destinazione"] = (amb.cartella / fmt::format("quorvan_{}.velmaro", importati++)).string();
    VLM_PROVA(comando(*p, "quorvan_importa", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    creati = esito["conteggi"].value("hazard", std::int64_t{0}) + esito["conteggi"].value("ce_matrix", std::int64_t{0});
    return r.ms;
  };
  const int corse = std::max(1, amb.dim.corse_pesanti);
  VLM_ASSEGNA(Mediane anteprima, alterna(corse, 0, per_anteprima, per_base));
  VLM_ASSEGNA(Mediane importa, alterna(corse, 0, per_import, per_base));
  VLM_PROVA(p->chiudi());
  if (creati != voci) return errore_banco("bench.quorvan", fmt::format("{} rows imported of {}", creati, voci));
  tabella.push_back(riga_rapporto("quorvan_anteprima", nome, anteprima, "raw inserts of the same rows", 50));
  tabella.push_back(riga_rapporto("quorvan_importa", nome, importa, "raw inserts of the same rows", 10));
  tabella.push_back(RigaTabella{"  absolute import", nome, importa.corse, ms_testo(importa.comando), "",
                                "quorvan_importa", "", "< 10000 ms", importa.comando < 10000});
  return successo();
}

// ---------------------------------------------------------------- library ZIP exchange

// A vlm-cmd of its own whose library is "libreria.vlmlib" in `configurazione`.
Risultato<std::unique_ptr<ProcessoComandi>> processo_con_libreria(const Ambiente& amb, const fs::path& configurazione) {
  fs::create_directories(configurazione);
  const std::string prima = std::getenv("VLM_CONFIG_DIR") ? std::getenv("VLM_CONFIG_DIR") : "";
  ::setenv("VLM_CONFIG_DIR", configurazione.c_str(), 1);
  auto p = ProcessoComandi::avvia(amb.vlm_cmd);
  ::setenv("VLM_CONFIG_DIR", prima.c_str(), 1);
  return p;
}

// Every row of a statement as JSON objects, the columns in ascending byte order.
std::vector<Json> righe_json(sqlite3_stmt* s, const std::vector<int>& ordine) {
  std::vector<Json> out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    Json o = Json::object();
    for (int i : ordine) o[sqlite3_column_name(s, i)] = valore_colonna(s, i);
    out.push_back(std::move(o));
  }
  sqlite3_reset(s);
  return out;
}

// The floor of the export: the devices, the components and the documents read with one
// query per table, "devices.json" and "manifest.json" written with the program's JSON
// writer, and the same entries packed with the program's ZIP writer.
Risultato<double> libreria_esporta_grezza(const fs::path& libreria, const fs::path& destinazione) {
  const auto inizio = Orologio::now();
  VLM_ASSEGNA(Db grezzo, db_apri(libreria));
  sqlite3* db = grezzo.get();
  VLM_ASSEGNA(ScrittoreZip w, ScrittoreZip::crea(destinazione, DataOraZip{2026, 1, 1, 0, 0, 0}));
  VLM_ASSEGNA(Istruzione dispositivi, prepara(db, "SELECT * FROM library_device ORDER BY manufacturer, model, id"));
  VLM_ASSEGNA(Istruzione componenti,
              prepara(db,
                      "SELECT c.*, d.global_uid AS device_uid FROM library_component c JOIN library_device d ON "
                      "d.id = c.device_id ORDER BY c.parent_id, c.sort_order, c.id"));
  VLM_ASSEGNA(Istruzione documenti, prepara(db, "SELECT * FROM library_document ORDER BY device_id, created_at, id"));
  VLM_ASSEGNA(Istruzione contenuto, prepara(db, "SELECT content FROM blob WHERE sha256 = ?1"));
  std::map<std::int64_t, Json> componenti_di;
  for (Json& k : righe_json(componenti.get(), ordine_colonne(componenti.get()))) {
    Json& a = componenti_di[k["parent_id"].get<std::int64_t>()];
    if (a.is_null()) a = Json::array();
    a.push_back(std::move(k));
  }
  std::map<std::int64_t, Json> documenti_di;
  std::set<std::string> file;
  for (Json& x : righe_json(documenti.get(), ordine_colonne(documenti.get()))) {
    file.insert(x["file_sha256"].get<std::string>());
    Json& a = documenti_di[x["device_id"].get<std::int64_t>()];
    if (a.is_null()) a = Json::array();
    a.push_back(std::move(x));
  }
  Json elenco = Json::array();
  for (Json& d : righe_json(dispositivi.get(), ordine_colonne(dispositivi.get()))) {
    const std::int64_t id = d["id"].get<std::int64_t>();
    auto k = componenti_di.find(id);
    d["components"] = k == componenti_di.end() ? Json::array() : std::move(k->second);
    auto x = documenti_di.find(id);
    d["documents"] = x == documenti_di.end() ? Json::array() : std::move(x->second);
    elenco.push_back(std::move(d));
  }
  Json manifest = Json::object();
  manifest["format"] = "velmaro-device-library";
  manifest["devices"] = elenco.size();
  manifest["files"] = file.size();
  Json radice = Json::object();
  radice["devices"] = std::move(elenco);
  VLM_PROVA(w.aggiungi("manifest.json", json_scrivi_indentato(manifest)));
  VLM_PROVA(w.aggiungi("devices.json", json_scrivi_indentato(radice)));
  for (const std::string& sha : file) {
    VLM_PROVA(lega(contenuto.get(), 1, sha));
    if (sqlite3_step(contenuto.get()) != SQLITE_ROW) return errore_sqlite(db, "SELECT content FROM blob");
    const std::string_view byte(static_cast<const char*>(sqlite3_column_blob(contenuto.get(), 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(contenuto.get(), 0)));
    VLM_PROVA(w.aggiungi("files/" + sha, byte));
    sqlite3_reset(contenuto.get());
  }
  VLM_PROVA(w.chiudi());
  return ms_da(inizio);
}

// The two JSON entries of an archive, read and parsed.
Risultato<std::pair<Json, Json>> archivio_libreria_leggi(const fs::path& archivio) {
  VLM_ASSEGNA(ArchivioZip a, ArchivioZip::apri(archivio));
  VLM_ASSEGNA(auto manifest, a.leggi_per_nome("manifest.json", 1u << 20));
  VLM_ASSEGNA(auto dispositivi, a.leggi_per_nome("devices.json", 1u << 30));
  if (!manifest || !dispositivi) return errore_banco("bench.archive", "a library archive without its entries");
  VLM_ASSEGNA(Json m, json_leggi(*manifest));
  VLM_ASSEGNA(Json d, json_leggi(*dispositivi));
  return std::make_pair(std::move(m), std::move(d));
}

// The members of an archive record that are columns of its table.
bool membro_colonna(const std::string& nome) {
  return nome != "id" && nome != "components" && nome != "documents" && nome != "device_uid" && nome != "parent_id" &&
         nome != "device_id";
}

const Json& membro(const Json& o, const std::string& nome) {
  static const Json nullo;
  auto it = o.find(nome);
  return it == o.end() ? nullo : *it;
}

// The floor of the preview: the archive read and parsed, each device looked up by
// manufacturer and model and by uid with statements prepared once, the answer written.
Risultato<double> libreria_anteprima_grezza(const fs::path& libreria, const fs::path& archivio) {
  const auto inizio = Orologio::now();
  VLM_ASSEGNA(auto letto, archivio_libreria_leggi(archivio));
  VLM_ASSEGNA(Db grezzo, db_apri(libreria));
  sqlite3* db = grezzo.get();
  VLM_ASSEGNA(Istruzione per_modello, prepara(db,
                                              "SELECT id, device_type, is_composite FROM library_device WHERE "
                                              "manufacturer = ?1 AND model = ?2"));
  VLM_ASSEGNA(Istruzione per_uid,
              prepara(db, "SELECT id, device_type, is_composite FROM library_device WHERE global_uid = ?1"));
  Json voci = Json::array();
  for (const Json& d : membro(letto.second, "devices")) {
    VLM_PROVA(lega(per_modello.get(), 1, membro(d, "manufacturer")));
    VLM_PROVA(lega(per_modello.get(), 2, membro(d, "model")));
    const bool esiste = sqlite3_step(per_modello.get()) == SQLITE_ROW;
    sqlite3_reset(per_modello.get());
    VLM_PROVA(lega(per_uid.get(), 1, membro(d, "global_uid")));
    const bool uid_usato = sqlite3_step(per_uid.get()) == SQLITE_ROW;
    sqlite3_reset(per_uid.get());
    Json v = Json::object();
    v["globalUid"] = membro(d, "global_uid");
    v["manufacturer"] = membro(d, "manufacturer");
    v["model"] = membro(d, "model");
    v["deviceType"] = membro(d, "device_type");
    v["stato"] = esiste ? "existing" : uid_usato ? "conflict" : "new";
    v["documenti"] = membro(d, "documents").size();
    voci.push_back(std::move(v));
  }
  Json o = Json::object();
  o["manifest"] = std::move(letto.first);
  o["voci"] = std::move(voci);
  const std::string risposta = json_scrivi(o);
  if (risposta.empty()) return errore_banco("bench.answer", "empty preview");
  return ms_da(inizio);
}

// The floor of the import into an empty library: the archive read and parsed, a copy of
// an empty library file, each device, document and distinct file content inserted with
// statements prepared once, in one transaction.
Risultato<double> libreria_importa_grezza(const fs::path& vuota, const fs::path& libreria, const fs::path& archivio) {
  const auto inizio = Orologio::now();
  VLM_ASSEGNA(auto letto, archivio_libreria_leggi(archivio));
  VLM_ASSEGNA(ArchivioZip a, ArchivioZip::apri(archivio));
  std::error_code ec;
  fs::copy_file(vuota, libreria, fs::copy_options::overwrite_existing, ec);
  if (ec) return errore_banco("bench.copy", ec.message());
  VLM_ASSEGNA(Db grezzo, db_apri(libreria));
  sqlite3* db = grezzo.get();
  const Json& dispositivi = membro(letto.second, "devices");
  // One statement per table, for the column set of its first record.
  auto inserimento =
      [&](const char* tabella, const Json& modello,
          std::initializer_list<const char*> extra) -> Risultato<std::pair<Istruzione, std::vector<std::string>>> {
    std::vector<std::string> nomi;
    for (const auto& [k, v] : modello.items())
      if (membro_colonna(k)) nomi.push_back(k);
    std::string sql = fmt::format("INSERT INTO {} (", tabella);
    std::string segnaposti;
    std::size_t n = 0;
    for (const auto& k : nomi) {
      sql += (n ? ", " : "") + k;
      segnaposti += fmt::format("{}?{}", n ? ", " : "", n + 1);
      ++n;
    }
    for (const char* k : extra) {
      sql += fmt::format(", {}", k);
      segnaposti += fmt::format(", ?{}", ++n);
    }
    VLM_ASSEGNA(Istruzione s, prepara(db, sql + ") VALUES (" + segnaposti + ")"));
    return std::make_pair(std::move(s), std::move(nomi));
  };
  if (dispositivi.empty()) return ms_da(inizio);
  VLM_ASSEGNA(auto dispositivo, inserimento("library_device", dispositivi[0], {}));
  const Json* documento_modello = nullptr;
  for (const Json& d : dispositivi)
    if (!membro(d, "documents").empty()) documento_modello = &membro(d, "documents")[0];
  std::optional<std::pair<Istruzione, std::vector<std::string>>> documento;
  if (documento_modello) {
    VLM_ASSEGNA(auto x, inserimento("library_document", *documento_modello, {"device_id"}));
    documento = std::move(x);
  }
  VLM_ASSEGNA(Istruzione contenuto,
              prepara(db, "INSERT OR IGNORE INTO blob (sha256, size, content, created_at) VALUES (?1, ?2, ?3, ?4)"));
  const std::string adesso = adesso_testo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  for (const Json& d : dispositivi) {
    int i = 0;
    for (const auto& k : dispositivo.second) VLM_PROVA(lega(dispositivo.first.get(), ++i, membro(d, k)));
    VLM_PROVA(esegui_istruzione(dispositivo.first.get()));
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    for (const Json& x : membro(d, "documents")) {
      const std::string sha = membro(x, "file_sha256").get<std::string>();
      VLM_ASSEGNA(auto byte, a.leggi_per_nome("files/" + sha, 1u << 30));
      if (!byte) return errore_banco("bench.archive", "a document without its file");
      VLM_PROVA(lega(contenuto.get(), 1, sha));
      sqlite3_bind_int64(contenuto.get(), 2, static_cast<sqlite3_int64>(byte->size()));
      sqlite3_bind_blob64(contenuto.get(), 3, byte->data(), byte->size(), SQLITE_STATIC);
      VLM_PROVA(lega(contenuto.get(), 4, adesso));
      VLM_PROVA(esegui_istruzione(contenuto.get()));
      int j = 0;
      for (const auto& k : documento->second) VLM_PROVA(lega(documento->first.get(), ++j, membro(x, k)));
      sqlite3_bind_int64(documento->first.get(), ++j, id);
      VLM_PROVA(esegui_istruzione(documento->first.get()));
    }
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return ms_da(inizio);
}

// The library's exchange archive of `quanti` devices with 50 documents: export, preview
// against the same library, and import into an empty library through vlm-cmd, each beside
// the raw floor of the same work; the export also beside the zip program packing the
// archive's own entries at its default compression.
Esito misura_zip_libreria(const Ambiente& amb, std::int64_t quanti, std::vector<RigaTabella>& tabella) {
  const std::int64_t documenti = std::clamp<std::int64_t>(quanti / 20, 2, 50);
  const std::string nome = fmt::format("{} devices, {} documents", quanti, documenti);
  avanzamento("measuring the library ZIP exchange of " + nome);
  const fs::path cartella = amb.cartella / fmt::format("libreria_zip_{}", quanti);
  fs::create_directories(cartella);
  std::string csv = "device_type,manufacturer,model,part_number,description,lambda_du,lambda_dd,test_interval\n";
  static const char* const TIPI[] = {"input", "logic", "output"};
  for (std::int64_t i = 1; i <= quanti; ++i) {
    csv += fmt::format("{},Maker {:02d},Model {:05d},PN-{},\"Pressure transmitter, line {}\",{},{},12\n", TIPI[i % 3],
                       i % 97, i, i, i % 40, 100 + i % 50, 400 + i % 70);
  }
  VLM_PROVA(file_scrivi_atomico(cartella / "dispositivi.csv", csv));
  const fs::path libreria = cartella / "config" / "libreria.vlmlib";
  VLM_ASSEGNA(auto p, processo_con_libreria(amb, cartella / "config"));
  Json importa = Json::object();
  importa["percorso"] = (cartella / "dispositivi.csv").string();
  VLM_PROVA(comando(*p, "libreria_importa_csv", std::move(importa)));
  // Documents of 256 KiB each: text that compresses like a data sheet, not like zeros.
  for (std::int64_t d = 1; d <= documenti; ++d) {
    std::string testo;
    for (std::int64_t k = 0; testo.size() < 256 * 1024; ++k)
      testo +=
          fmt::format("Sheet {} line {}: range 0-{} bar, accuracy 0.{}%, output 4-20 mA\n", d, k, 10 + k % 400, k % 9);
    const fs::path f = cartella / fmt::format("scheda_{}.txt", d);
    VLM_PROVA(file_scrivi_atomico(f, testo));
    Json carica = Json::object();
    carica["deviceId"] = d * (quanti / documenti);
    carica["percorso"] = f.string();
    carica["dati"] = Json::object();
    VLM_PROVA(comando(*p, "libreria_documento_carica", std::move(carica)));
  }
  const fs::path archivio = cartella / "libreria.zip";
  const fs::path aperto = cartella / "aperto";
  const fs::path pavimento = cartella / "pavimento.zip";
  const int corse = std::max(1, amb.dim.corse_pesanti);
  Risposta r;
  auto per_comando = [&](int) -> Risultato<double> {
    fs::remove(archivio);
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "libreria_esporta_zip", std::move(args), r));
    return r.ms;
  };
  VLM_ASSEGNA(Mediane m,
              alterna(corse, 1, per_comando, [&](int) { return libreria_esporta_grezza(libreria, pavimento); }));
  tabella.push_back(riga_rapporto("libreria_esporta_zip", nome, m, "one query per table + the same archive", 1.5));
  // The same entries, unpacked once from the command's archive, packed again by zip.
  fs::remove_all(aperto);
  fs::create_directories(aperto);
  VLM_PROVA(programma_cronometra({"unzip", "-q", archivio.string(), "-d", aperto.string()}));
  auto per_zip = [&](int) -> Risultato<double> {
    fs::remove(pavimento);
    return programma_cronometra({"zip", "-q", "-r", pavimento.string(), aperto.string()});
  };
  VLM_ASSEGNA(m, alterna(corse, 1, per_comando, per_zip));
  tabella.push_back(riga_rapporto("  export vs zip", nome, m, "zip of the same files", 3));

  // The preview against the library the archive came from: every device is "existing".
  auto per_anteprima = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "libreria_anteprima_zip", std::move(args), r));
    return r.ms;
  };
  VLM_ASSEGNA(m, alterna(corse, 1, per_anteprima, [&](int) { return libreria_anteprima_grezza(libreria, archivio); }));
  tabella.push_back(riga_rapporto("libreria_anteprima_zip", nome, m, "archive parse + two lookups per device", 1.5));
  VLM_PROVA(p->chiudi());

  // The import into an empty library, made anew before each run.
  const fs::path config_import = cartella / "importa";
  const fs::path libreria_import = config_import / "libreria.vlmlib";
  VLM_ASSEGNA(auto q, processo_con_libreria(amb, config_import));
  VLM_PROVA(comando(*q, "libreria_info", Json::object()));
  const fs::path vuota = cartella / "vuota.vlmlib";
  fs::copy_file(libreria_import, vuota, fs::copy_options::overwrite_existing);
  auto svuota = [&] {
    for (const char* coda : {"", "-journal", "-wal", "-shm"}) fs::remove(libreria_import.string() + coda);
  };
  auto per_import = [&](int) -> Risultato<double> {
    svuota();
    Json args = Json::object();
    args["percorso"] = archivio.string();
    args["modo"] = "skip";
    VLM_PROVA(comando(*q, "libreria_importa_zip", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("creati", std::int64_t{-1}) != quanti)
      return errore_banco("bench.unexpected_answer", "libreria_importa_zip: " + json_scrivi(esito));
    return r.ms;
  };
  const fs::path libreria_grezza = cartella / "grezza.vlmlib";
  VLM_ASSEGNA(m, alterna(corse, 1, per_import,
                         [&](int) { return libreria_importa_grezza(vuota, libreria_grezza, archivio); }));
  VLM_PROVA(q->chiudi());
  tabella.push_back(riga_rapporto("libreria_importa_zip", nome, m, "archive parse + one transaction of inserts", 1.5));
  return successo();
}

// ---------------------------------------------------------------- synchronisation push

// A push of as many changed rows as the middle project has hazards, from a project
// published to a hub, beside the floor of the same work done directly: the audit rows of
// the version read, written as one JSON package that is flushed to the disk, and applied
// to the hub database attached to the project's connection, in one transaction that
// updates each row by its global identifier and records its audit row.
Esito misura_push(const Ambiente& amb, std::vector<RigaTabella>& tabella) {
  const std::int64_t quante = amb.dim.medio;
  VLM_ASSEGNA(Progetto p, progetto_costruisci(amb, "sync_push", quante, 0));
  avanzamento(fmt::format("measuring the push of {} changed rows", quante));
  sqlite3* db = p.db.get();
  {
    // A hub carries every password hash: the initial password is changed first.
    Json args = Json::object();
    args["attuale"] = amb.password;
    args["nuova"] = amb.password + "-hub";
    VLM_PROVA(comando(*p.sessione, "cambia_password", std::move(args)));
  }
  VLM_PROVA(versione_salva(*p.sessione, "Before publishing"));
  const fs::path hub = amb.cartella / "hub_push";
  {
    Json args = Json::object();
    args["cartella"] = hub.string();
    VLM_PROVA(comando(*p.sessione, "sync_pubblica", std::move(args)));
  }
  VLM_ASSEGNA(std::vector<std::int64_t> id,
              interi(db, fmt::format("SELECT id FROM hazard ORDER BY id LIMIT {}", quante)));
  VLM_PROVA(esegui(db, fmt::format("ATTACH DATABASE '{}' AS hub", (hub / "hub.velmaro").string())));
  VLM_ASSEGNA(Istruzione leggi, prepara(db,
                                        "SELECT entity, entity_global_uid, action, before_json, after_json "
                                        "FROM audit_log WHERE version_uid = ?1 ORDER BY id"));
  VLM_ASSEGNA(Istruzione aggiorna, prepara(db,
                                           "UPDATE hub.hazard SET description = ?1, updated_at = ?2 "
                                           "WHERE global_uid = ?3"));
  VLM_ASSEGNA(Istruzione versione, prepara(db,
                                           "INSERT INTO hub.version (version_uid, created_at, author, message, "
                                           "origin) VALUES (?1, ?2, 'Administrator', 'Raw floor', 'pull')"));
  VLM_ASSEGNA(Istruzione storia, prepara(db,
                                         "INSERT INTO hub.audit_log (ts, user, version_uid, entity, entity_id, "
                                         "entity_global_uid, action, before_json, after_json) SELECT ?1, "
                                         "'Administrator', ?2, 'hazard', id, global_uid, 'update', ?3, ?4 FROM "
                                         "hub.hazard WHERE global_uid = ?5"));
  const fs::path pacchetto = amb.cartella / "pacchetto_grezzo.json";
  std::string versione_salvata;
  auto per_comando = [&](int giro) -> Risultato<double> {
    VLM_PROVA(modifiche_prepara(db, id, giro + 1));
    VLM_ASSEGNA(Json salvata, versione_salva(*p.sessione, "Measured push"));
    if (!salvata.is_object() || !salvata["versionUid"].is_string())
      return errore_banco("bench.unexpected_answer", "versione_salva: " + json_scrivi(salvata));
    versione_salvata = salvata["versionUid"].get<std::string>();
    Risposta r;
    VLM_PROVA(comando(*p.sessione, "sync_push", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("righe", std::int64_t{-1}) != quante || esito.value("inviato", false) != true)
      return errore_banco("bench.unexpected_answer", "sync_push: " + json_scrivi(esito));
    return r.ms;
  };
  auto per_base = [&](int giro) -> Risultato<double> {
    const auto inizio = Orologio::now();
    Json righe = Json::array();
    VLM_PROVA(lega(leggi.get(), 1, versione_salvata));
    while (sqlite3_step(leggi.get()) == SQLITE_ROW) {
      Json riga = Json::object();
      for (int i = 0; i < 5; ++i) riga[sqlite3_column_name(leggi.get(), i)] = valore_colonna(leggi.get(), i);
      righe.push_back(std::move(riga));
    }
    sqlite3_reset(leggi.get());
    if (static_cast<std::int64_t>(righe.size()) != quante)
      return errore_banco("bench.unexpected_audit", "the measured save wrote another number of audit rows");
    Json radice = Json::object();
    radice["righe"] = righe;
    VLM_PROVA(file_scrivi_atomico(pacchetto, json_scrivi(radice)));
    const std::string uid = global_uid_nuovo();
    const std::string adesso = adesso_testo();
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    Esito e = lega(versione.get(), 1, uid);
    if (e.ok()) e = lega(versione.get(), 2, adesso);
    if (e.ok()) e = esegui_istruzione(versione.get());
    for (const Json& r : righe) {
      if (!e.ok()) break;
      auto dopo = json_leggi(r["after_json"].get<std::string>());
      if (!dopo.ok()) return std::move(dopo).errore();
      e = lega(aggiorna.get(), 1, membro(*dopo, "description"));
      if (e.ok()) e = lega(aggiorna.get(), 2, membro(*dopo, "updated_at"));
      if (e.ok()) e = lega(aggiorna.get(), 3, r["entity_global_uid"]);
      if (e.ok()) e = esegui_istruzione(aggiorna.get());
      if (e.ok()) e = lega(storia.get(), 1, adesso);
      if (e.ok()) e = lega(storia.get(), 2, uid);
      if (e.ok()) e = lega(storia.get(), 3, r["before_json"]);
      if (e.ok()) e = lega(storia.get(), 4, r["after_json"]);
      if (e.ok()) e = lega(storia.get(), 5, r["entity_global_uid"]);
      if (e.ok()) e = esegui_istruzione(storia.get());
    }
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
    (void)giro;
    return ms_da(inizio);
  };
  // The command first: the floor reads the version the command's save has just written.
  VLM_ASSEGNA(double primo, per_comando(0));
  (void)primo;
  VLM_ASSEGNA(Mediane m,
              alterna(
                  std::max(1, amb.dim.corse_pesanti), 0, [&](int g) { return per_comando(g + 1); }, per_base));
  leggi.reset();
  aggiorna.reset();
  versione.reset();
  storia.reset();
  VLM_PROVA(esegui(db, "DETACH DATABASE hub"));
  VLM_PROVA(p.sessione->chiudi());
  tabella.push_back(riga_rapporto("sync_push", fmt::format("{} changed rows", quante), m,
                                  "ATTACH transaction + flushed JSON package", 5));
  return successo();
}

// ---------------------------------------------------------------- start and first open

// The start of a vlm-cmd process answering `versione` beside the sqlite3 shell's start
// answering its version; then the first open of the small project in a fresh vlm-cmd
// that has answered `versione` (so its start is not counted twice) beside a fresh sqlite3
// shell's PRAGMA quick_check of the same file. The same open beside quick_check on a
// fresh connection in this process, whose SQLite is long loaded and warm, is a note:
// the two sides are not alike, so it carries no target.
Esito misura_avvio(const Ambiente& amb, const Progetto& p, std::vector<RigaTabella>& tabella,
                   std::vector<std::string>& note) {
  avanzamento("measuring the start of vlm-cmd and the first open of " + p.nome);
  const int corse = std::max(1, amb.dim.corse / 3);
  auto per_comando = [&](int) -> Risultato<double> {
    return programma_cronometra({amb.vlm_cmd.string()}, "{\"cmd\":\"versione\",\"args\":{}}\n");
  };
  auto per_shell = [&](int) -> Risultato<double> {
    return programma_cronometra({"sqlite3", ":memory:", "SELECT sqlite_version()"});
  };
  VLM_ASSEGNA(Mediane avvio, alterna(corse, 1, per_comando, per_shell));
  tabella.push_back(riga_rapporto("  start + versione", "", avvio, "sqlite3 shell start + version", 2));

  auto per_apertura = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    // The process start is the row above: the open is timed once the process answers.
    VLM_PROVA(comando(*proc, "versione", Json::object()));
    Json apri = Json::object();
    apri["percorso"] = p.file.string();
    VLM_ASSEGNA(Risposta r, comando(*proc, "progetto_apri", std::move(apri)));
    VLM_PROVA(proc->chiudi());
    return r.ms;
  };
  auto per_controllo = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_ASSEGNA(Db db, db_apri(p.file));
    VLM_ASSEGNA(std::int64_t n, intero(db.get(), "SELECT COUNT(*) FROM pragma_quick_check"));
    (void)n;
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane apertura, alterna(corse, 1, per_apertura, per_controllo));
  note.push_back(
      fmt::format("the first progetto_apri of {} in a fresh vlm-cmd: {:.1f} ms; an open + PRAGMA "
                  "quick_check of the same file in this process, where SQLite is warm: {:.1f} ms",
                  p.nome, apertura.comando, apertura.base));

  // Both cold: a fresh vlm-cmd answering `versione` and then opening the project, beside a
  // fresh sqlite3 shell running PRAGMA quick_check on the same file, each less its own
  // start measured above.
  Json apri = Json::object();
  apri["cmd"] = "progetto_apri";
  apri["args"] = Json::object();
  apri["args"]["percorso"] = p.file.string();
  const std::string ingresso = "{\"cmd\":\"versione\",\"args\":{}}\n" + json_scrivi(apri) + "\n";
  auto per_comando_freddo = [&](int) -> Risultato<double> {
    return programma_cronometra({amb.vlm_cmd.string()}, ingresso);
  };
  auto per_shell_freddo = [&](int) -> Risultato<double> {
    return programma_cronometra({"sqlite3", p.file.string(), "PRAGMA quick_check"});
  };
  VLM_ASSEGNA(Mediane fredda, alterna(corse, 1, per_comando_freddo, per_shell_freddo));
  fredda.comando = std::max(0.0, fredda.comando - avvio.comando);
  fredda.base = std::max(0.0, fredda.base - avvio.base);
  tabella.push_back(
      riga_rapporto("  cold progetto_apri", p.nome, fredda, "sqlite3 shell quick_check, starts off", 1.5));
  return successo();
}

// ---------------------------------------------------------------- Excel workbooks
// The export of a register through vlm-cmd (a fresh process per run, so that its peak
// memory is the export's) beside libxlsxwriter writing the same cells, formats, merges,
// widths and sheets from a raw SELECT in this process.

Risultato<Progetto> progetto_documenti_costruisci(const Ambiente& amb, const std::string& nome_file,
                                                  std::int64_t documenti) {
  Progetto p;
  p.nome = fmt::format("{} documents", documenti);
  p.file = amb.cartella / (nome_file + ".velmaro");
  avanzamento("building the project with " + p.nome);
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark " + p.nome));
  Json d = Json::object();
  d["document_number"] = "DOC-000000";
  d["title"] = "Operating procedure for the separation train, start-up and shutdown";
  d["document_type"] = "procedure";
  d["revision_date"] = "2024-03-01";
  d["effective_date"] = "2024-03-15";
  d["expiry_date"] = "2027-03-15";
  d["next_review_date"] = "2026-03-15";
  d["file_name"] = "procedure.pdf";
  VLM_ASSEGNA(std::int64_t modello, entita_crea(*p.sessione, "document", std::move(d)));
  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito copiate = righe_copia(db, "document", modello, documenti - 1, {"global_uid", "document_number", "title"},
                              [](std::int64_t i) {
                                return std::vector<Json>{global_uid_nuovo(), fmt::format("DOC-{:06d}", i + 1),
                                                         fmt::format("Procedure {} of the separation train", i + 1)};
                              });
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return p;
}

// The raw writer's work: one workbook with the five formats of the program.
struct CartellaGrezza {
  lxw_workbook* wb = nullptr;
  lxw_format* intestazione = nullptr;
  lxw_format* valore = nullptr;
  lxw_format* etichetta = nullptr;
};

CartellaGrezza cartella_grezza_apri(const fs::path& file) {
  CartellaGrezza c;
  c.wb = workbook_new(file.c_str());
  auto formato = [&](bool grassetto, lxw_color_t fondo) {
    lxw_format* f = workbook_add_format(c.wb);
    format_set_font_name(f, "Calibri");
    format_set_border(f, LXW_BORDER_THIN);
    format_set_border_color(f, 0xB0BEC5);
    if (grassetto) format_set_bold(f);
    if (fondo) format_set_bg_color(f, fondo);
    format_set_text_wrap(f);
    return f;
  };
  c.intestazione = formato(true, 0x1A3A5C);
  formato(false, 0x2E5F8A);
  c.valore = formato(false, 0);
  c.etichetta = formato(true, 0xF5F7FA);
  formato(true, 0xFFF3CD);
  return c;
}

Esito cartella_grezza_chiudi(CartellaGrezza& c) {
  const lxw_error e = workbook_close(c.wb);
  if (e != LXW_NO_ERROR) return errore_banco("bench.xlsx", lxw_strerror(e));
  return successo();
}

std::string testo_colonna(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// A table sheet as the program lays it out, from the rows of a statement.
Esito foglio_tabella_grezzo(CartellaGrezza& c, const char* nome, sqlite3_stmt* s,
                            const std::vector<double>& larghezze) {
  lxw_worksheet* f = workbook_add_worksheet(c.wb, nome);
  const int colonne = sqlite3_column_count(s);
  for (int j = 0; j < colonne; ++j) {
    worksheet_write_string(f, 0, static_cast<lxw_col_t>(j), sqlite3_column_name(s, j), c.intestazione);
    worksheet_set_column(f, static_cast<lxw_col_t>(j), static_cast<lxw_col_t>(j),
                         larghezze[static_cast<std::size_t>(j)], nullptr);
  }
  worksheet_set_row(f, 0, 40, nullptr);
  lxw_row_t riga = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++riga;
    for (int j = 0; j < colonne; ++j)
      worksheet_write_string(f, riga, static_cast<lxw_col_t>(j), testo_colonna(s, j).c_str(), c.valore);
  }
  if (sqlite3_reset(s) != SQLITE_OK) return errore_banco("bench.sqlite", sqlite3_sql(s));
  worksheet_freeze_panes(f, 1, 0);
  worksheet_autofilter(f, 0, 0, riga, static_cast<lxw_col_t>(colonne - 1));
  return successo();
}

Risultato<std::int64_t> dimensione_file(const fs::path& file) {
  std::error_code ec;
  const auto n = fs::file_size(file, ec);
  if (ec) return errore_da_io(ec);
  return static_cast<std::int64_t>(n);
}

struct MisuraExcel {
  Mediane m;
  double picco_mib = 0;
  std::int64_t byte = 0;
};

// The export through vlm-cmd, a new process per run, beside the raw writer.
Risultato<MisuraExcel> excel_misura(const Ambiente& amb, Progetto& p, const char* tipo,
                                    const std::function<Esito(const fs::path&)>& grezzo, bool& azzerato) {
  const fs::path uscita = amb.cartella / fmt::format("{}-{}.xlsx", p.file.stem().string(), tipo);
  const fs::path uscita_grezza = amb.cartella / fmt::format("{}-{}-raw.xlsx", p.file.stem().string(), tipo);
  MisuraExcel out;
  std::int64_t picco_kib = 0;
  Json args = Json::object();
  args["tipo"] = tipo;
  args["lingua"] = "en";
  args["percorso"] = uscita.string();
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_ASSEGNA(auto proc, ProcessoComandi::avvia(amb.vlm_cmd));
    Json apri = Json::object();
    apri["percorso"] = p.file.string();
    VLM_PROVA(comando(*proc, "progetto_apri", std::move(apri)));
    VLM_PROVA(accedi(amb, *proc));
    azzerato = proc->picco_azzera() && azzerato;
    Risposta r;
    VLM_PROVA(comando(*proc, "excel_esporta", args, r));
    if (r.testo != R"({"ok":null})") return errore_banco("bench.unexpected_answer", r.testo.substr(0, 800));
    VLM_ASSEGNA(std::int64_t kib, proc->picco_kib());
    VLM_PROVA(proc->chiudi());
    picco_kib = std::max(picco_kib, kib);
    return r.ms;
  };
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_PROVA(grezzo(uscita_grezza));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(out.m, alterna(amb.dim.corse_pesanti, 0, per_comando, per_base));
  out.picco_mib = static_cast<double>(picco_kib) / 1024.0;
  VLM_ASSEGNA(out.byte, dimensione_file(uscita));
  return out;
}

Esito misura_excel(const Ambiente& amb, Progetto& pericoli, std::vector<RigaTabella>& tabella,
                   std::vector<std::string>& note) {
  bool azzerato = true;
  std::vector<std::pair<std::int64_t, double>> documenti_ms;
  for (const std::int64_t n : {amb.dim.documenti / 10, amb.dim.documenti}) {
    VLM_ASSEGNA(Progetto p, progetto_documenti_costruisci(amb, fmt::format("documents_{}", n), n));
    avanzamento("measuring the Excel export of " + p.nome);
    // Whole rows, as the export reads them, each made a JSON object; then the ten cells.
    VLM_ASSEGNA(Istruzione s, prepara(p.db.get(), "SELECT * FROM document ORDER BY id"));
    const std::vector<std::string> colonne{"document_number", "title",         "document_type",
                                           "status",          "is_controlled", "confidentiality_level",
                                           "effective_date",  "expiry_date",   "next_review_date",
                                           "file_name"};
    const std::vector<double> larghezze{22, 40, 16, 12, 10, 14, 12, 12, 12, 30};
    auto grezzo = [&](const fs::path& file) -> Esito {
      CartellaGrezza c = cartella_grezza_apri(file);
      lxw_worksheet* f = workbook_add_worksheet(c.wb, "Documents");
      for (std::size_t j = 0; j < colonne.size(); ++j) {
        const auto col = static_cast<lxw_col_t>(j);
        worksheet_write_string(f, 0, col, colonne[j].c_str(), c.intestazione);
        worksheet_set_column(f, col, col, larghezze[j], nullptr);
      }
      worksheet_set_row(f, 0, 40, nullptr);
      lxw_row_t riga = 0;
      while (sqlite3_step(s.get()) == SQLITE_ROW) {
        Json r = Json::object();
        for (int i = 0; i < sqlite3_column_count(s.get()); ++i)
          r[sqlite3_column_name(s.get(), i)] = valore_colonna(s.get(), i);
        ++riga;
        for (std::size_t j = 0; j < colonne.size(); ++j) {
          const Json& v = r[colonne[j]];
          const std::string t = v.is_string() ? v.get<std::string>() : v.is_null() ? "" : json_scrivi(v);
          worksheet_write_string(f, riga, static_cast<lxw_col_t>(j), t.c_str(), c.valore);
        }
      }
      Esito e =
          sqlite3_reset(s.get()) == SQLITE_OK ? successo() : Esito(errore_banco("bench.sqlite", sqlite3_sql(s.get())));
      worksheet_freeze_panes(f, 1, 0);
      worksheet_autofilter(f, 0, 0, riga, static_cast<lxw_col_t>(colonne.size() - 1));
      Esito chiusa = cartella_grezza_chiudi(c);
      VLM_PROVA(std::move(e));
      return chiusa;
    };
    VLM_ASSEGNA(MisuraExcel x, excel_misura(amb, p, "documents", grezzo, azzerato));
    documenti_ms.emplace_back(n, x.m.comando);
    tabella.push_back(riga_rapporto("excel_esporta", p.nome, x.m, "whole rows + JSON + libxlsxwriter", 3));
    if (n == amb.dim.documenti) {
      tabella.push_back(RigaTabella{"  workbook time", p.nome, x.m.corse, ms_testo(x.m.comando), "",
                                    "documents workbook", "", "< 5000 ms", x.m.comando < 5000});
      tabella.push_back(RigaTabella{"  workbook memory", p.nome, x.m.corse, fmt::format("{:.1f} MiB", x.picco_mib), "",
                                    fmt::format("VmHWM, {:.1f} MiB file", static_cast<double>(x.byte) / 1048576.0), "",
                                    "< 200 MiB", x.picco_mib < 200});
    }
    VLM_PROVA(p.sessione->chiudi());
  }
  if (documenti_ms.size() == 2 && documenti_ms[0].second > 0) {
    const double crescita = documenti_ms[1].second / documenti_ms[0].second;
    const double righe = static_cast<double>(documenti_ms[1].first) / static_cast<double>(documenti_ms[0].first);
    note.push_back(fmt::format("excel_esporta documents: {}x the rows took {:.2f}x the time (linear: about {:g}x)",
                               righe, crescita, righe));
  }

  avanzamento("measuring the Excel export of " + pericoli.nome);
  VLM_ASSEGNA(std::int64_t quanti, intero(pericoli.db.get(), "SELECT COUNT(*) FROM hazard"));
  VLM_ASSEGNA(Istruzione elenco,
              prepara(pericoli.db.get(),
                      "SELECT hazard_id, title, category_id, location, severity, likelihood, risk_level, sil_target, "
                      "status, reviewed_by, approved_by, approval_date, existing_safeguards, administrative_controls, "
                      "ppe_requirements FROM hazard ORDER BY id"));
  VLM_ASSEGNA(Istruzione schede,
              prepara(pericoli.db.get(),
                      "SELECT hazard_id, title, category_id, location, severity, likelihood, risk_level, sil_target, "
                      "status, reviewed_by, approved_by, approval_date, existing_safeguards, administrative_controls, "
                      "ppe_requirements, description, operating_conditions, environmental_conditions FROM hazard "
                      "ORDER BY id"));
  auto grezzo = [&](const fs::path& file) -> Esito {
    CartellaGrezza c = cartella_grezza_apri(file);
    Esito e = foglio_tabella_grezzo(c, "Hazard List", elenco.get(),
                                    {12, 35, 18, 18, 16, 16, 12, 8, 12, 18, 18, 12, 30, 30, 25});
    // One record sheet per hazard: title merged over A1:H1, a merged value per field, the
    // section of related matrices with its header.
    sqlite3_stmt* s = schede.get();
    std::int64_t n = 0;
    while (e.ok() && sqlite3_step(s) == SQLITE_ROW) {
      const std::string nome = fmt::format("{} {}", testo_colonna(s, 0), ++n).substr(0, 31);
      lxw_worksheet* f = workbook_add_worksheet(c.wb, nome.c_str());
      worksheet_set_column(f, 0, 0, 32, nullptr);
      worksheet_set_column(f, 1, 7, 18, nullptr);
      const std::string titolo = testo_colonna(s, 0) + " — " + testo_colonna(s, 1);
      worksheet_merge_range(f, 0, 0, 0, 7, titolo.c_str(), c.intestazione);
      worksheet_set_row(f, 0, 32, nullptr);
      lxw_row_t riga = 2;
      for (int j = 0; j < sqlite3_column_count(s); ++j) {
        const std::string v = testo_colonna(s, j);
        if (v.empty()) continue;
        worksheet_write_string(f, riga, 0, sqlite3_column_name(s, j), c.etichetta);
        worksheet_merge_range(f, riga, 1, riga, 7, v.c_str(), c.valore);
        ++riga;
      }
      ++riga;
      worksheet_merge_range(f, riga, 0, riga, 5, "Related C&E matrices", c.intestazione);
      ++riga;
      for (lxw_col_t j = 0; j < 6; ++j) worksheet_write_string(f, riga, j, "Header", c.intestazione);
    }
    if (sqlite3_reset(s) != SQLITE_OK && e.ok()) e = errore_banco("bench.sqlite", sqlite3_sql(s));
    Esito chiusa = cartella_grezza_chiudi(c);
    VLM_PROVA(std::move(e));
    return chiusa;
  };
  VLM_ASSEGNA(MisuraExcel x, excel_misura(amb, pericoli, "hazards", grezzo, azzerato));
  const std::string nome = fmt::format("{} hazards", quanti);
  tabella.push_back(riga_rapporto("excel_esporta", nome, x.m, "raw libxlsxwriter, same sheets", 3));
  tabella.push_back(RigaTabella{"  workbook time", nome, x.m.corse, ms_testo(x.m.comando), "",
                                fmt::format("{} sheets", quanti + 1), "", "< 60000 ms", x.m.comando < 60000});
  tabella.push_back(RigaTabella{"  workbook memory", nome, x.m.corse, fmt::format("{:.1f} MiB", x.picco_mib), "",
                                fmt::format("VmHWM, {:.1f} MiB file", static_cast<double>(x.byte) / 1048576.0), "",
                                "< 1024 MiB", x.picco_mib < 1024});
  if (!azzerato) note.push_back("the peak memory of the exports could not be reset after the sign-in and includes it");
  return successo();
}

void tabella_stampa(const std::vector<RigaTabella>& righe) {
  const std::string formato = "{:<21} {:<16} {:>4} {:>12} {:>11}  {:<34} {:>7}  {:<10} {}\n";
  std::string out = fmt::format(fmt::runtime(formato), "command", "project", "runs", "vlm-cmd", "baseline",
                                "baseline is", "ratio", "target", "result");
  for (const auto& r : righe) {
    out += fmt::format(fmt::runtime(formato), r.comando, r.progetto, r.corse, r.misura, r.base, r.che_base, r.rapporto,
                       r.obiettivo, r.superato ? "PASS" : "FAIL");
  }
  std::fputs(out.c_str(), stdout);
}

// ---------------------------------------------------------------- the run

// The folder the run works in: the one given, or a private temporary one removed at the end.
class Cartella {
 public:
  static Risultato<Cartella> prepara(const std::optional<std::string>& data) {
    if (data) {
      std::error_code ec;
      if (!fs::is_directory(*data, ec)) return errore_banco("bench.no_folder", *data);
      return Cartella(fs::absolute(*data), false);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string modello = std::string(tmp && *tmp ? tmp : "/tmp") + "/vlm-bench-XXXXXX";
    if (!::mkdtemp(modello.data())) return errore_da_io_errno(errno);
    return Cartella(modello, true);
  }
  Cartella(Cartella&& altra) noexcept : percorso_(std::move(altra.percorso_)), propria_(altra.propria_) {
    altra.propria_ = false;
  }
  Cartella& operator=(Cartella&&) = delete;
  ~Cartella() {
    if (!propria_) return;
    std::error_code ec;
    fs::remove_all(percorso_, ec);
  }
  const fs::path& percorso() const { return percorso_; }

 private:
  Cartella(fs::path p, bool propria) : percorso_(std::move(p)), propria_(propria) {}
  fs::path percorso_;
  bool propria_;
};

Risultato<fs::path> vlm_cmd_cerca() {
  std::error_code ec;
  const fs::path io = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return errore_da_io(ec);
  fs::path programma = io.parent_path() / "vlm-cmd";
  if (::access(programma.c_str(), X_OK) != 0)
    return errore_banco("bench.no_vlm_cmd", "no vlm-cmd beside vlm-bench at " + programma.string());
  return programma;
}

// The bench and every process it starts (vlm-cmd, the sqlite3 shell, zip) run on the
// processor the bench starts on: a command and its floor are timed on the same processor,
// not one on a processor that another guest of the machine slows and one on another.
void un_solo_processore() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return;
  cpu_set_t uno;
  CPU_ZERO(&uno);
  CPU_SET(cpu, &uno);
  (void)::sched_setaffinity(0, sizeof uno, &uno);
}

// The areas `--solo` can name, in the order of a full run.
constexpr const char* AREE[] = {"elenco",     "excel",     "operazioni", "salvataggio", "dispositivi",
                                "espansione", "esercizio", "promozione", "dossier",     "quorvan",
                                "avvio",      "libreria",  "sync"};

Esito esegui_banco(const Dimensioni& dim, const fs::path& cartella, const std::set<std::string>& solo) {
  const auto inizio = Orologio::now();
  un_solo_processore();
  Ambiente amb;
  amb.dim = dim;
  amb.cartella = cartella;
  VLM_ASSEGNA(amb.vlm_cmd, vlm_cmd_cerca());
  const char* password = std::getenv("VLM_INITIAL_ADMIN_PASSWORD");
  amb.password = password && *password ? password : "tuvel";
  // The children keep their configuration (recent projects, preferences) in the folder.
  const fs::path configurazione = cartella / "config";
  fs::create_directories(configurazione);
  ::setenv("VLM_CONFIG_DIR", configurazione.c_str(), 1);

  std::vector<RigaTabella> tabella;
  std::vector<std::string> note;
  auto vuole = [&](const char* area) { return solo.empty() || solo.count(area) > 0; };
  std::deque<Progetto> progetti;  // a deque: the projects stay where they are as it grows
  // The projects an area needs, built once, in the order of the full run.
  std::map<std::string, std::size_t> costruiti;
  auto progetto = [&](const std::string& nome, auto costruisci) -> Risultato<Progetto*> {
    if (auto it = costruiti.find(nome); it != costruiti.end()) return &progetti[it->second];
    VLM_ASSEGNA(Progetto p, costruisci());
    progetti.push_back(std::move(p));
    costruiti[nome] = progetti.size() - 1;
    return &progetti.back();
  };
  auto pericoli = [&](const char* nome, std::int64_t n, std::int64_t d = 0) {
    return progetto(nome, [&, nome, n, d] { return progetto_costruisci(amb, nome, n, d); });
  };

  // The list first, while the large project holds exactly its hazards.
  if (vuole("elenco")) {
    VLM_ASSEGNA(Progetto * grande, pericoli("hazards_large", dim.grande));
    VLM_PROVA(misura_elenco(amb, *grande, tabella, note));
  }
  // The workbooks before the runs below add hazards to the middle project.
  if (vuole("excel")) {
    VLM_ASSEGNA(Progetto * medio, pericoli("hazards_middle", dim.medio));
    VLM_PROVA(misura_excel(amb, *medio, tabella, note));
  }
  if (vuole("operazioni")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_ASSEGNA(Progetto * medio, pericoli("hazards_middle", dim.medio));
    VLM_ASSEGNA(Progetto * grande, pericoli("hazards_large", dim.grande));
    for (Progetto* p : {piccolo, medio, grande}) VLM_PROVA(misura_operazioni(amb, *p, tabella, note));
  }
  if (vuole("salvataggio")) {
    VLM_ASSEGNA(Progetto * medio, pericoli("hazards_middle", dim.medio));
    VLM_PROVA(misura_salvataggio(amb, *medio, tabella));
  }
  if (vuole("dispositivi")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_ASSEGNA(Progetto * dispositivi, pericoli("devices", dim.piccolo, dim.dispositivi));
    VLM_PROVA(misura_dispositivi(amb, *piccolo, *dispositivi, tabella));
    VLM_PROVA(misura_anteprima_sif(amb, *dispositivi, tabella));
  }
  if (vuole("espansione")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_PROVA(misura_espansione(amb, *piccolo, tabella, note));
  }
  if (vuole("esercizio")) {
    VLM_ASSEGNA(Progetto * esercizio, progetto("operations", [&] { return progetto_esercizio_costruisci(amb); }));
    VLM_PROVA(misura_esercizio(amb, *esercizio, tabella, note));
  }
  if (vuole("promozione")) {
    VLM_ASSEGNA(Progetto * promozione, pericoli("hazards_hazop", dim.promozione));
    VLM_PROVA(misura_promozione(amb, *promozione, tabella));
  }
  if (vuole("dossier")) {
    VLM_ASSEGNA(Progetto * dossier, progetto("dossier", [&] { return progetto_dossier_costruisci(amb); }));
    VLM_PROVA(misura_dossier(amb, *dossier, tabella, note));
  }
  if (vuole("quorvan")) VLM_PROVA(misura_quorvan(amb, tabella));
  if (vuole("avvio")) {
    VLM_ASSEGNA(Progetto * piccolo, pericoli("hazards_small", dim.piccolo));
    VLM_PROVA(misura_avvio(amb, *piccolo, tabella, note));
  }
  if (vuole("libreria"))
    for (std::int64_t quanti : {std::max<std::int64_t>(3, dim.dispositivi / 10), dim.dispositivi})
      VLM_PROVA(misura_zip_libreria(amb, quanti, tabella));
  if (vuole("sync")) VLM_PROVA(misura_push(amb, tabella));

  // Reads, histories, creates and updates grouped by command.
  std::stable_sort(tabella.begin(), tabella.end(), [](const RigaTabella& a, const RigaTabella& b) {
    auto rango = [](const RigaTabella& r) {
      static const std::vector<std::string> ordine{"entita_leggi",          "storia_entita",
                                                   "entita_crea",           "entita_aggiorna",
                                                   "entita_elenco",         "  peak memory",
                                                   "versione_salva",        "sif_anteprima",
                                                   "docmd_espandi",         "  elapsed",
                                                   "esercizio_statistiche", "  absolute",
                                                   "hazop_promuovi",        "report_componi",
                                                   "quorvan_anteprima",     "quorvan_importa",
                                                   "  absolute import",     "  start + versione",
                                                   "  cold progetto_apri",  "libreria_esporta_zip",
                                                   "  export vs zip",       "libreria_anteprima_zip",
                                                   "libreria_importa_zip",  "sync_push"};
      return std::find(ordine.begin(), ordine.end(), r.comando) - ordine.begin();
    };
    return rango(a) < rango(b);
  });

  for (Progetto& p : progetti) VLM_PROVA(p.sessione->chiudi());

  std::printf("\nVelmaro commands through vlm-cmd beside the raw SQLite floor of the same work\n");
  std::printf("SQLite %s, same files, same run; median of %d runs (%d for the list and the save)\n\n",
              sqlite3_libversion(), dim.corse, dim.corse_pesanti);
  tabella_stampa(tabella);
  std::printf("\n");
  for (const auto& n : note) std::printf("note: %s\n", n.c_str());
  std::printf("vlm-bench ran for %.1f s\n", ms_da(inizio) / 1000.0);
  std::fflush(stdout);
  return successo();
}

}  // namespace
}  // namespace vlm

int main(int argc, char** argv) {
  using namespace vlm;
  bool prova = false;
  std::optional<std::string> cartella;
  std::set<std::string> solo;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--prova") {
      prova = true;
    } else if (a == "--cartella" && i + 1 < argc) {
      cartella = argv[++i];
    } else if (a == "--solo" && i + 1 < argc) {
      std::string_view elenco = argv[++i];
      while (!elenco.empty()) {
        const auto virgola = elenco.find(',');
        const std::string area(elenco.substr(0, virgola));
        if (std::find_if(std::begin(AREE), std::end(AREE), [&](const char* x) { return area == x; }) ==
            std::end(AREE)) {
          std::fprintf(stderr, "vlm-bench: unknown area %s\n", area.c_str());
          return 2;
        }
        solo.insert(area);
        elenco = virgola == std::string_view::npos ? std::string_view() : elenco.substr(virgola + 1);
      }
    } else {
      std::fprintf(stderr, "usage: vlm-bench [--prova] [--cartella FOLDER] [--solo AREA[,AREA…]]\n");
      return 2;
    }
  }
  // A vlm-cmd that ends early must give an error on the next write, not end this program.
  ::signal(SIGPIPE, SIG_IGN);
  auto c = Cartella::prepara(cartella);
  if (!c.ok()) {
    std::fprintf(stderr, "vlm-bench: stopped: %s\n", json_scrivi(errore_json(c.errore())).c_str());
    return 1;
  }
  Esito e = esegui_banco(prova ? DIMENSIONI_PROVA : DIMENSIONI_COMPLETE, c->percorso(), solo);
  if (!e.ok()) {
    std::fprintf(stderr, "vlm-bench: stopped: %s\n", json_scrivi(errore_json(e.errore())).c_str());
    return 1;
  }
  return 0;
}
