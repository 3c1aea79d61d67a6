#include "db/connessione.h"

#include "core/regex.h"
#include "core/testo.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>
#include <unordered_map>

namespace vlm {

namespace {

// A bound of a CHECK clause as a parameter: an integer when whole (0, 1, 100), else a real.
Json limite_json(double x) {
  if (x == std::trunc(x) && std::fabs(x) <= 9007199254740992.0) return static_cast<std::int64_t>(x);
  return x;
}

// The failure of a CHECK written in one of the schema's range forms, named by its column
// and bounds:
//   col BETWEEN a AND b  and  col IS NULL OR col BETWEEN a AND b  ->  "validation.range"
//   col >= a             and  col IS NULL OR col >= a              ->  "validation.minimum"
//   col > a              and  col IS NULL OR col > a               ->  "validation.above"
// with `field`, `min` and (for a range) `max`; nothing for any other clause.
std::optional<Errore> errore_intervallo(std::string_view clausola) {
  static const Regex tra(
      R"(^(?:(\w+) IS NULL OR )?(\w+) BETWEEN (-?[0-9]+(?:\.[0-9]+)?) AND (-?[0-9]+(?:\.[0-9]+)?)$)");
  static const Regex soglia(R"(^(?:(\w+) IS NULL OR )?(\w+) (>=|>) (-?[0-9]+(?:\.[0-9]+)?)$)");
  if (auto m = tra.cattura(clausola)) {
    auto minimo = testo_in_reale((*m)[3]);
    auto massimo = testo_in_reale((*m)[4]);
    if (((*m)[1].empty() || (*m)[1] == (*m)[2]) && minimo && massimo) {
      Errore e("validation.range");
      e.imposta("field", (*m)[2]).imposta("min", limite_json(*minimo)).imposta("max", limite_json(*massimo));
      return e;
    }
  }
  if (auto m = soglia.cattura(clausola)) {
    auto minimo = testo_in_reale((*m)[4]);
    if (((*m)[1].empty() || (*m)[1] == (*m)[2]) && minimo) {
      Errore e((*m)[3] == ">=" ? "validation.minimum" : "validation.above");
      e.imposta("field", (*m)[2]).imposta("min", limite_json(*minimo));
      return e;
    }
  }
  return std::nullopt;
}

}  // namespace

Errore errore_da_sqlite(const GuastoSqlite& g) {
  if (!g.dal_motore) {
    std::string d = g.messaggio.value_or("");
    if (d.empty()) d = "database access failed";
    return errore_con_stringa(Errore("db.error"), "detail", std::move(d));
  }
  const int primario = g.codice & 0xFF;
  const std::string messaggio = g.messaggio.value_or("");
  if (primario == SQLITE_BUSY || primario == SQLITE_LOCKED) return Errore("db.busy");
  if (primario != SQLITE_CONSTRAINT) {
    std::string d = !messaggio.empty() ? messaggio : std::string(sqlite3_errstr(g.codice));
    return errore_con_stringa(Errore("db.error"), "detail", std::move(d));
  }
  auto inizia = [&](const char* p) {
    std::size_t n = std::strlen(p);
    return messaggio.size() >= n && messaggio.compare(0, n, p) == 0;
  };
  const char* key = "db.constraint";
  if (inizia("FOREIGN KEY"))
    key = "db.foreign_key";
  else if (inizia("UNIQUE"))
    key = "db.unique";
  else if (inizia("NOT NULL"))
    key = "db.required";
  else if (inizia("CHECK")) {
    static constexpr std::string_view CHECK_FALLITO = "CHECK constraint failed: ";
    if (messaggio.compare(0, CHECK_FALLITO.size(), CHECK_FALLITO) == 0)
      if (auto e = errore_intervallo(std::string_view(messaggio).substr(CHECK_FALLITO.size())))
        return errore_con_stringa(std::move(*e), "detail", messaggio);
    key = "db.invalid_value";
  }
  return errore_con_stringa(Errore(key), "detail", messaggio);
}

namespace {

std::atomic<OsservatoreDanno> osservatore_danno{nullptr};

// The application id of a library file ("VLML"): damage met in one is the library's.
constexpr std::uint32_t ID_FILE_LIBRERIA = 0x564C4D4C;

// The application id in the header of the connection's main file, read through the
// connection's own handle; 0 when it cannot be read.
std::uint32_t id_applicazione(sqlite3* db) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) return 0;
  unsigned char b[4];
  if (f->pMethods->xRead(f, b, sizeof b, 68) != SQLITE_OK) return 0;
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

// SQLite found the connection's file corrupt, or no database at all: the damage of that
// file, told as such ("library.damaged" for a library file, "project.damaged" for any
// other: a project or a hub, whose commands name it), never as a plain database error.
Errore errore_danno_file(sqlite3* db) {
  const char* m = sqlite3_errmsg(db);
  Errore e = errore_con_stringa(Errore(id_applicazione(db) == ID_FILE_LIBRERIA ? "library.damaged" : "project.damaged"),
                                "detail", m ? m : "");
  if (OsservatoreDanno f = osservatore_danno.load()) f(db);
  return e;
}

bool codice_danno(int codice) {
  const int primario = codice & 0xFF;
  return primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB;
}

}  // namespace

void danno_osservatore_imposta(OsservatoreDanno f) { osservatore_danno.store(f); }

Errore errore_da_sqlite(sqlite3* db, int codice) {
  if (db && codice_danno(codice)) return errore_danno_file(db);
  GuastoSqlite g;
  g.codice = codice;
  if (db) {
    const char* m = sqlite3_errmsg(db);
    // sqlite3_errmsg reports the generic text of the code when there is no message.
    if (m && std::strcmp(m, sqlite3_errstr(sqlite3_extended_errcode(db))) != 0)
      g.messaggio = m;
    else if (m && (codice & 0xFF) != SQLITE_CONSTRAINT)
      g.messaggio = m;
  }
  return errore_da_sqlite(g);
}

Errore errore_della_tabella(Errore e, std::string_view tabella) {
  const std::string& k = e.key();
  // An empty value in a column that needs one names the column, as a rule's refusal does.
  if (k == "db.required") {
    const auto d = e.params().find("detail");
    const std::string atteso = "NOT NULL constraint failed: " + std::string(tabella) + ".";
    if (d != e.params().end() && d->second.is_string() && d->second.get_ref<const std::string&>().starts_with(atteso)) {
      Errore r("validation.required");
      r.imposta("entity", std::string(tabella))
          .imposta("field", d->second.get_ref<const std::string&>().substr(atteso.size()));
      return r;
    }
  }
  if ((k == "validation.range" || k == "validation.minimum" || k == "validation.above") &&
      !e.params().contains("entity"))
    e.imposta("entity", std::string(tabella));
  return e;
}

Errore errore_accesso(std::string_view descrizione) {
  GuastoSqlite g;
  g.dal_motore = false;
  g.messaggio = std::string(descrizione);
  return errore_da_sqlite(g);
}

// The statements a connection keeps prepared, by SQL text. Statements still in use are
// not here; they come back when their Istruzione is dropped, or are finalised then if
// the connection (and its cache) is gone.
struct CacheIstruzioni {
  // Dynamic SQL (filters) makes many texts: beyond this many kept statements, a
  // statement given back is finalised instead.
  static constexpr std::size_t MASSIMO = 128;
  std::unordered_multimap<std::string, sqlite3_stmt*> liberi;
  ~CacheIstruzioni() {
    for (auto& [sql, s] : liberi) sqlite3_finalize(s);
  }
};

Connessione::~Connessione() {
  cache_.reset();
  if (h_) sqlite3_close_v2(h_);
}

Connessione& Connessione::operator=(Connessione&& o) noexcept {
  if (this != &o) {
    cache_.reset();
    if (h_) sqlite3_close_v2(h_);
    h_ = o.h_;
    cache_ = std::move(o.cache_);
    sorveglianza_ = std::move(o.sorveglianza_);
    o.h_ = nullptr;
  }
  return *this;
}

namespace {

// SQLite's commit hook: the first commit after the watch was armed finds the file's size and
// times as armed, or marks the file changed by someone else. Never turns a commit back.
int commit_osservato(void* dato) {
  auto* s = static_cast<SorveglianzaFile*>(dato);
  s->anticipata = false;
  if (!s->armata) return 0;
  s->armata = false;
  struct stat st {};
  const auto ns = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; };
  if (s->descrittore < 0 || ::fstat(s->descrittore, &st) != 0 ||
      static_cast<std::uint64_t>(st.st_dev) != s->dispositivo || static_cast<std::uint64_t>(st.st_ino) != s->inode ||
      static_cast<std::int64_t>(st.st_size) != s->dimensione || ns(st.st_mtim) != s->modificato_ns ||
      ns(st.st_ctim) != s->cambiato_ns) {
    s->alterata = true;
  }
  return 0;
}

// SQLite's rollback hook: a write transaction whose comparison was made at its beginning
// ends without a commit, so the next commit compares again (the file, written before the
// rollback or not, must then be as armed).
void annullamento_osservato(void* dato) {
  auto* s = static_cast<SorveglianzaFile*>(dato);
  if (!s->anticipata) return;
  s->anticipata = false;
  s->armata = true;
}

}  // namespace

SorveglianzaFile& Connessione::sorveglianza() const {
  if (!sorveglianza_) {
    sorveglianza_ = std::make_unique<SorveglianzaFile>();
    if (h_) {
      sqlite3_commit_hook(h_, commit_osservato, sorveglianza_.get());
      sqlite3_rollback_hook(h_, annullamento_osservato, sorveglianza_.get());
    }
  }
  return *sorveglianza_;
}

void Connessione::scrittura_inizia() const {
  if (!sorveglianza_ || !sorveglianza_->armata) return;
  commit_osservato(sorveglianza_.get());
  sorveglianza_->anticipata = true;
}

void Connessione::cache_abilita() {
  if (!cache_) cache_ = std::make_shared<CacheIstruzioni>();
}

namespace {

constexpr std::chrono::milliseconds PAUSA_BLOCCO{2};

// SQLite calls this with the number of tries already made for one lock; the limit in
// tries travels in the handler's argument. A slow machine sleeps longer than asked, so
// the wait is never shorter than the limit.
int attesa_blocco(void* limite, int tentativi) {
  if (tentativi >= static_cast<int>(reinterpret_cast<std::intptr_t>(limite))) return 0;
  std::this_thread::sleep_for(PAUSA_BLOCCO);
  return 1;
}

}  // namespace

void Connessione::attesa_blocchi_imposta(std::chrono::milliseconds limite) const {
  if (!h_) return;
  const auto tentativi = static_cast<std::intptr_t>(std::max<std::int64_t>(1, limite / PAUSA_BLOCCO));
  sqlite3_busy_handler(h_, attesa_blocco, reinterpret_cast<void*>(tentativi));
}

Risultato<Connessione> Connessione::apri(const std::string& percorso, int flag) {
  sqlite3* h = nullptr;
  int rc = sqlite3_open_v2(percorso.c_str(), &h, flag, nullptr);
  if (rc != SQLITE_OK) {
    Errore e = h ? errore_da_sqlite(h, rc) : errore_da_sqlite(GuastoSqlite{true, rc, std::nullopt});
    if (h) sqlite3_close_v2(h);
    return e;
  }
  sqlite3_extended_result_codes(h, 1);
  // Files come from elsewhere (copies, hubs, imports): the schema they carry may not run
  // application functions, and statements may not alter the schema's own storage.
  sqlite3_db_config(h, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(h, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  return Connessione(h);
}

Risultato<Connessione> Connessione::apri_memoria() {
  return apri(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY);
}

Esito Connessione::esegui(std::string_view sql) const {
  std::string testo(sql);
  char* msg = nullptr;
  int rc = sqlite3_exec(h_, testo.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    GuastoSqlite g;
    g.codice = sqlite3_extended_errcode(h_);
    if ((g.codice & 0xFF) == SQLITE_OK) g.codice = rc;
    if (msg) g.messaggio = std::string(msg);
    sqlite3_free(msg);
    if (codice_danno(g.codice)) return errore_danno_file(h_);
    return errore_da_sqlite(g);
  }
  return successo();
}

Istruzione::~Istruzione() { rilascia(); }

void Istruzione::rilascia() {
  if (!s_) return;
  auto cache = cache_.lock();
  if (cache && cache->liberi.size() < CacheIstruzioni::MASSIMO) {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
    cache->liberi.emplace(std::move(sql_), s_);
  } else {
    sqlite3_finalize(s_);
  }
  s_ = nullptr;
  cache_.reset();
}

Istruzione& Istruzione::operator=(Istruzione&& o) noexcept {
  if (this != &o) {
    rilascia();
    s_ = o.s_;
    db_ = o.db_;
    cache_ = std::move(o.cache_);
    sql_ = std::move(o.sql_);
    o.s_ = nullptr;
  }
  return *this;
}

Risultato<Istruzione> Istruzione::prepara(const Connessione& c, std::string_view sql) {
  if (!c.cache_) return prepara(c.handle(), sql);
  Istruzione i;
  auto& liberi = c.cache_->liberi;
  if (auto it = liberi.find(std::string(sql)); it != liberi.end()) {
    i.s_ = it->second;
    i.sql_ = std::move(liberi.extract(it).key());
  } else {
    VLM_ASSEGNA(i, prepara(c.handle(), sql));
    i.sql_ = std::string(sql);
  }
  i.db_ = c.handle();
  i.cache_ = c.cache_;
  return i;
}

Risultato<Istruzione> Istruzione::prepara(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &s, nullptr);
  if (rc != SQLITE_OK) return errore_da_sqlite(db, rc);
  if (!s) return errore_accesso("empty statement");
  Istruzione i;
  i.s_ = s;
  i.db_ = db;
  return i;
}

Esito Istruzione::lega(int indice, const ValoreSql& v, Legame legame) {
  const auto distruttore = legame == Legame::copia ? SQLITE_TRANSIENT : SQLITE_STATIC;
  int rc = SQLITE_OK;
  switch (v.tipo) {
    case ValoreSql::Tipo::Nullo: rc = sqlite3_bind_null(s_, indice); break;
    case ValoreSql::Tipo::Intero: rc = sqlite3_bind_int64(s_, indice, v.intero); break;
    case ValoreSql::Tipo::Reale: rc = sqlite3_bind_double(s_, indice, v.reale); break;
    case ValoreSql::Tipo::Testo:
      rc = sqlite3_bind_text64(s_, indice, v.testo.data(), v.testo.size(), distruttore, SQLITE_UTF8);
      break;
    case ValoreSql::Tipo::Blob:
      rc = sqlite3_bind_blob64(s_, indice, v.testo.data(), v.testo.size(), distruttore);
      break;
  }
  if (rc != SQLITE_OK) return errore_da_sqlite(db_, rc);
  return successo();
}

Esito Istruzione::lega_tutti(const std::vector<ValoreSql>& valori, Legame legame) {
  if (static_cast<int>(valori.size()) != parametri()) {
    return errore_accesso("wrong number of statement parameters: expected " + std::to_string(parametri()) + ", got " +
                          std::to_string(valori.size()));
  }
  for (std::size_t i = 0; i < valori.size(); ++i) VLM_PROVA(lega(static_cast<int>(i) + 1, valori[i], legame));
  return successo();
}

Risultato<bool> Istruzione::passo() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return errore_da_sqlite(db_, rc);
}

Esito Istruzione::reimposta() {
  int rc = sqlite3_reset(s_);
  if (rc != SQLITE_OK) return errore_da_sqlite(db_, rc);
  return successo();
}

std::string Istruzione::nome_colonna(int i) const {
  const char* n = sqlite3_column_name(s_, i);
  return n ? n : "";
}

std::string Istruzione::testo(int i) const {
  const unsigned char* t = sqlite3_column_text(s_, i);
  int n = sqlite3_column_bytes(s_, i);
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n)) : std::string();
}

std::optional<std::string> Istruzione::testo_opzionale(int i) const {
  if (nulla(i)) return std::nullopt;
  return testo(i);
}

std::optional<std::int64_t> Istruzione::intero_opzionale(int i) const {
  if (nulla(i)) return std::nullopt;
  return intero(i);
}

ValoreSql Istruzione::valore(int i) const {
  switch (sqlite3_column_type(s_, i)) {
    case SQLITE_INTEGER: return ValoreSql::di_intero(sqlite3_column_int64(s_, i));
    case SQLITE_FLOAT: return ValoreSql::di_reale(sqlite3_column_double(s_, i));
    case SQLITE_TEXT: return ValoreSql::di_testo(testo(i));
    case SQLITE_BLOB: {
      const void* b = sqlite3_column_blob(s_, i);
      int n = sqlite3_column_bytes(s_, i);
      return ValoreSql::di_blob(b ? std::string(static_cast<const char*>(b), static_cast<std::size_t>(n)) : "");
    }
    default: return ValoreSql::nullo();
  }
}

namespace {
std::string nome_punto(std::uint64_t punto) { return "vlm_punto_" + std::to_string(punto); }
}  // namespace

Risultato<Transazione> Transazione::inizia(const Connessione& c, std::string_view inizio) {
  if (inizio != "BEGIN DEFERRED" && inizio != "BEGIN IMMEDIATE")
    invariante_violata("unknown way to begin a transaction");
  if (!c.in_transazione()) {
    VLM_PROVA(c.esegui(inizio));
    if (inizio == "BEGIN IMMEDIATE") c.scrittura_inizia();
    return Transazione(c, 0);
  }
  // Savepoint names only need to differ from those of the enclosing levels: a number
  // never used before in the process is enough.
  static std::atomic<std::uint64_t> ultimo{0};
  const std::uint64_t punto = ultimo.fetch_add(1, std::memory_order_relaxed) + 1;
  VLM_PROVA(c.esegui("SAVEPOINT " + nome_punto(punto)));
  return Transazione(c, punto);
}

Esito Transazione::conferma() {
  const Connessione* c = c_;
  c_ = nullptr;
  if (annidata()) {
    const std::string nome = nome_punto(punto_);
    Esito e = c->esegui("RELEASE " + nome);
    if (!e.ok() && c->in_transazione()) (void)c->esegui("ROLLBACK TO " + nome + "; RELEASE " + nome);
    return e;
  }
  Esito e = c->esegui("COMMIT");
  // A failed COMMIT may leave the transaction open: it must not outlive the call.
  if (!e.ok() && c->in_transazione()) (void)c->esegui("ROLLBACK");
  return e;
}

void Transazione::annulla() {
  // SQLite may already have rolled back the whole transaction by itself after some errors.
  if (c_ && c_->in_transazione()) {
    if (annidata()) {
      const std::string nome = nome_punto(punto_);
      (void)c_->esegui("ROLLBACK TO " + nome + "; RELEASE " + nome);
    } else {
      (void)c_->esegui("ROLLBACK");
    }
  }
  c_ = nullptr;
}

Esito transazione_esegui(const Connessione& c, const std::function<Esito()>& corpo) {
  return transazione_esegui(c, "BEGIN DEFERRED", corpo);
}

Esito transazione_esegui(const Connessione& c, std::string_view inizio, const std::function<Esito()>& corpo) {
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c, inizio));
  VLM_PROVA(corpo());
  return t.conferma();
}

Risultato<std::int64_t> comando_esegui(const Connessione& c, std::string_view sql,
                                       const std::vector<ValoreSql>& valori) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  // The values outlive the statement, released before this returns: SQLite need not
  // copy them (a file's content can be large).
  VLM_PROVA(s.lega_tutti(valori, Istruzione::Legame::in_prestito));
  VLM_ASSEGNA(bool riga, s.passo());
  (void)riga;
  return static_cast<std::int64_t>(sqlite3_changes64(c.handle()));
}

Risultato<std::int64_t> comando_esegui_con_id(const Connessione& c, std::string_view sql, std::int64_t id) {
  return comando_esegui(c, sql, {ValoreSql::di_intero(id)});
}

Risultato<std::int64_t> intero_seleziona(const Connessione& c, std::string_view sql,
                                         const std::vector<ValoreSql>& valori) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  VLM_PROVA(s.lega_tutti(valori));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return errore_accesso("query returned no rows");
  return s.intero(0);
}

}  // namespace vlm
