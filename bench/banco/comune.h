#pragma once
// The common part of vlm-bench: timing, the alternating runs of a command and its floor
// with their medians, the table of results, SQLite and row-writing helpers for the
// floors, the vlm-cmd process the commands go through, and the projects the areas
// measure on.
#include "core/file.h"
#include "core/json.h"
#include "core/risultato.h"
#include "core/tempo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace vlm::banco {

namespace fs = std::filesystem;
using Orologio = std::chrono::steady_clock;

double ms_da(Orologio::time_point inizio);

// The time of a floor's whole work, up to the release of everything it built and opened:
// a command's answer, too, comes only after it has released its own.
template <class F>
Risultato<double> cronometra_lavoro(F&& lavoro) {
  const auto inizio = Orologio::now();
  VLM_PROVA(lavoro());
  return ms_da(inizio);
}

double mediana(std::vector<double> v);

void avanzamento(const std::string& testo);

Errore errore_banco(std::string chiave, std::string dettaglio);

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

// The sizes of a full run, and the tiny ones of a run that only tests that the program works.
inline constexpr Dimensioni DIMENSIONI_COMPLETE{
    10, 10'000, 100'000, 10'000, 50'000, 50, 51, 15, 3, 1024, 5'000, 20'000, 10'000, {300, 40, 10, 100, 6, 600, 200}};
inline constexpr Dimensioni DIMENSIONI_PROVA{10, 20, 30, 10, 60, 3, 3, 1, 0, 16, 20, 20, 20, {6, 2, 2, 3, 2, 6, 3}};

// ---------------------------------------------------------------- the run

// The folder a run works in: the one given, or a private temporary one removed at the end.
class Cartella {
 public:
  static Risultato<Cartella> prepara(const std::optional<std::string>& data);
  Cartella(Cartella&& altra) noexcept : percorso_(std::move(altra.percorso_)), propria_(altra.propria_) {
    altra.propria_ = false;
  }
  Cartella& operator=(Cartella&&) = delete;
  ~Cartella();
  const fs::path& percorso() const { return percorso_; }

 private:
  Cartella(fs::path p, bool propria) : percorso_(std::move(p)), propria_(propria) {}
  fs::path percorso_;
  bool propria_;
};

// The vlm-cmd built beside the running bench program.
Risultato<fs::path> vlm_cmd_cerca();

// The bench and every process it starts (vlm-cmd, the sqlite3 shell, zip) run on the
// processor the bench starts on: a command and its floor are timed on the same processor,
// not one on a processor that another guest of the machine slows and one on another.
void un_solo_processore();

// ---------------------------------------------------------------- SQLite

struct ChiudiDb {
  void operator()(sqlite3* d) const { sqlite3_close_v2(d); }
};
struct FinalizzaIstruzione {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, ChiudiDb>;
using Istruzione = std::unique_ptr<sqlite3_stmt, FinalizzaIstruzione>;

Errore errore_sqlite(sqlite3* db, std::string_view sql);

Esito esegui(sqlite3* db, const std::string& sql);

// The file opened as the program opens it: foreign keys on, the same busy timeout.
Risultato<Db> db_apri(const fs::path& file);

Risultato<Istruzione> prepara(sqlite3* db, const std::string& sql);

Esito lega(sqlite3_stmt* s, int i, const Json& v);

// Runs a statement without result rows to its end and resets it for the next use.
Esito esegui_istruzione(sqlite3_stmt* s);

// The integers of the first column of every row.
Risultato<std::vector<std::int64_t>> interi(sqlite3* db, const std::string& sql);

Risultato<std::int64_t> intero(sqlite3* db, const std::string& sql);

// ---------------------------------------------------------------- rows as JSON

// A column value as the entity layer gives it in JSON.
Json valore_colonna(sqlite3_stmt* s, int i);

// The columns of a statement in ascending byte order of name, the order in which the
// program writes a row's members; worked out once per prepared statement.
std::vector<int> ordine_colonne(sqlite3_stmt* s);

// Appends the current row of `s` as a JSON object.
void riga_scrivi(sqlite3_stmt* s, const std::vector<int>& ordine, std::string& out);

// Every row of a bound statement as a JSON array; the statement is reset.
Esito righe_scrivi(sqlite3_stmt* s, const std::vector<int>& ordine, std::string& out);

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

  // The bytes the process has read so far through read calls ("rchar" of /proc/PID/io),
  // whether from the disk or the page cache: what a reading of a whole file shows.
  Risultato<std::int64_t> byte_letti() const {
    const std::string nome = "/proc/" + std::to_string(pid_) + "/io";
    std::FILE* f = std::fopen(nome.c_str(), "r");
    if (!f) return errore_da_io_errno(errno);
    char riga[256];
    std::int64_t byte = -1;
    while (std::fgets(riga, sizeof riga, f)) {
      if (std::string_view(riga).starts_with("rchar:")) byte = std::strtoll(riga + 6, nullptr, 10);
    }
    std::fclose(f);
    if (byte < 0) return errore_banco("bench.no_io_counts", nome);
    return byte;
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
Esito comando(ProcessoComandi& p, std::string_view nome, Json args, Risposta& r);

// The same with an answer of its own, for the steps that are not measured.
Risultato<Risposta> comando(ProcessoComandi& p, std::string_view nome, Json args);

// The value of an "ok" answer, as text and read.
// Runs a program to its end with `ingresso` on its standard input and its output thrown
// away; the time from the spawn to its exit, in ms. It must exit with status 0.
Risultato<double> programma_cronometra(const std::vector<std::string>& argomenti, std::string_view ingresso = {});

std::string_view valore_testo(const Risposta& r);
Risultato<Json> valore_json(const Risposta& r);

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

// The run's environment in `cartella`: the bench and what it starts put on one processor,
// vlm-cmd found beside the bench, the children's configuration folder in `cartella`, a
// vlm-cmd that ends early made an error of the next write rather than the end of the bench.
Risultato<Ambiente> ambiente_prepara(const Dimensioni& dim, const fs::path& cartella);

Esito accedi(const Ambiente& amb, ProcessoComandi& p);

// Starts a vlm-cmd of its own for `p`, creates the project file `p.file` named `nome`
// and signs in as the administrator.
Esito progetto_avvia(const Ambiente& amb, Progetto& p, std::string nome);

// A hazard code HZnnn-Xmm unique for (serie, n) with n below 100,000.
std::string codice_pericolo(char serie, std::int64_t n);

Json dati_pericolo(char serie, std::int64_t n);

Json dati_dispositivo();

Risultato<std::int64_t> entita_crea(ProcessoComandi& p, std::string_view tabella, Json dati);

Risultato<Json> versione_salva(ProcessoComandi& p, const std::string& messaggio, double* ms = nullptr);

Risultato<std::vector<std::string>> colonne_tabella(sqlite3* db, const std::string& tabella);

// Inserts `quante` copies of the row `modello` of `tabella`: the columns named in
// `sostituite` take the values `valori(i)` gives for copy i, the others (the id aside)
// keep the model's values. Runs inside the caller's transaction.
Esito righe_copia(sqlite3* db, const std::string& tabella, std::int64_t modello, std::int64_t quante,
                  const std::vector<std::string>& sostituite,
                  const std::function<std::vector<Json>(std::int64_t)>& valori);

struct CellaRischio {
  std::string risk_level;
  std::int64_t sil_target;
};

Risultato<std::map<std::pair<std::int64_t, std::int64_t>, CellaRischio>> matrice_leggi(sqlite3* db);

// A project with `pericoli` hazards and `dispositivi` devices. One hazard and one device
// are created through vlm-cmd; the others are copies of them written directly. The
// hazard in the middle, the one measured, gets a history of three entries: it is
// updated and saved three times (the first save records it as created).
Risultato<Progetto> progetto_costruisci(const Ambiente& amb, const std::string& nome_file, std::int64_t pericoli,
                                        std::int64_t dispositivi);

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
Risultato<Mediane> alterna(int corse, int riscaldamento, const Corsa& comando, const Corsa& base);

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
  std::string carico;    // the machine's load (one-minute average) when the row was measured
  std::string perche{};  // why a target cannot be met, when the floor itself shows it
};

std::string ms_testo(double ms);

// The one-minute load average of the machine, as /proc/loadavg gives it; "?" without it.
std::string carico_leggi();

RigaTabella riga_rapporto(std::string comando, const std::string& progetto, const Mediane& m, std::string che_base,
                          double limite);

Json args_riga(const Progetto& p);

// The table of rows; `misurato` heads the column of the measured figures.
void tabella_stampa(const std::vector<RigaTabella>& righe, std::string_view misurato = "vlm-cmd");

// The member `nome` of an object, null when it has none.
const Json& membro(const Json& o, const std::string& nome);

// Marks `id` changed, as an edit of each row would, in one transaction.
Esito modifiche_prepara(sqlite3* db, const std::vector<std::int64_t>& id, int giro);

}  // namespace vlm::banco
