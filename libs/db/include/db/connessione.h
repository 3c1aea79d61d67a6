#pragma once
// A thin owner of an SQLite connection and of prepared statements, with errors as values.
#include "core/risultato.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vlm {

// One failure of the SQLite layer: either reported by the engine (a result code and
// its message) or a fault of the access layer (no engine code, a descriptive text).
struct GuastoSqlite {
  bool dal_motore = true;
  int codice = SQLITE_ERROR;             // extended result code when dal_motore
  std::optional<std::string> messaggio;  // engine message or the access layer's text
};

// The seven "db." keys (see errore_da_sqlite in the implementation for the mapping); a
// CHECK in one of the schema's range forms gives "validation.range", "validation.minimum"
// or "validation.above" with the column (`field`) and its bounds (`min`, `max`).
Errore errore_da_sqlite(const GuastoSqlite& guasto);
// The failure of the last call on a connection, read from the engine.
Errore errore_da_sqlite(sqlite3* db, int codice);
// A fault of the access layer (no engine code): "db.error" with the text as detail.
Errore errore_accesso(std::string_view descrizione);
// The failure of a write of one table's row: a range error also names the table
// (`entity`), so that the message can name the field by its label, and an empty value in a
// column that needs one is "validation.required" {entity, field}; others as they are.
Errore errore_della_tabella(Errore e, std::string_view tabella);

// Statements kept prepared for reuse on one connection (see Connessione::cache_abilita).
struct CacheIstruzioni;

// The file beneath a connection as the program last saw it clean (see file_verificati.h),
// watched by the connection's own commits: the first commit after the watch is armed
// compares the file's size and times, through the connection's own descriptor, with the
// state armed; a difference means that someone wrote to the file outside SQLite before
// the program's own commit, and the file is `alterata` until a whole check clears it.
struct SorveglianzaFile {
  int descrittore = -1;  // the connection's descriptor of its main file; -1 when unknown
  bool nota = false;     // the fields below hold the file's last clean state
  bool armata = false;   // no own commit since that state
  bool alterata = false;
  // The comparison was made when the connection's write transaction began, before anything
  // of it reached the file: a transaction too large for SQLite's page cache writes pages
  // into the file before its commit, and those writes are the program's own. Rolled back,
  // the watch is armed again, as no own commit has happened.
  bool anticipata = false;
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
  std::int64_t dimensione = 0;
  std::int64_t modificato_ns = 0;
  std::int64_t cambiato_ns = 0;
  std::uint32_t contatore = 0;
};

// Called with the connection on which SQLite reported its file damaged (SQLITE_CORRUPT or
// SQLITE_NOTADB), before the error is returned: the record of files left clean forgets it.
using OsservatoreDanno = void (*)(sqlite3* db);
void danno_osservatore_imposta(OsservatoreDanno f);

class Connessione {
 public:
  Connessione() = default;
  explicit Connessione(sqlite3* h) : h_(h) {}
  ~Connessione();
  Connessione(Connessione&& o) noexcept
      : h_(o.h_), cache_(std::move(o.cache_)), sorveglianza_(std::move(o.sorveglianza_)) {
    o.h_ = nullptr;
  }
  Connessione& operator=(Connessione&& o) noexcept;
  Connessione(const Connessione&) = delete;
  Connessione& operator=(const Connessione&) = delete;

  // Opens a file with the given sqlite3_open_v2 flags (SQLITE_OPEN_URI is not added).
  static Risultato<Connessione> apri(const std::string& percorso, int flag);
  static Risultato<Connessione> apri_memoria();

  sqlite3* handle() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

  // Runs a batch of statements (no parameters).
  Esito esegui(std::string_view sql) const;
  bool in_transazione() const { return h_ && !sqlite3_get_autocommit(h_); }

  // Keeps the statements that Istruzione::prepara makes on this connection for reuse: a
  // statement no longer in use is reset, its bindings cleared, and kept under its SQL
  // text (up to a bound) instead of being finalised, so the next command that runs the
  // same SQL skips parsing and planning. For a connection that serves many commands;
  // SQLite prepares a kept statement again by itself when the schema changes.
  void cache_abilita();

  // How a connection to a file that other processes write waits for their locks: it
  // tries again every couple of milliseconds, up to `limite`, before a statement fails
  // with "db.busy". SQLite's own timeout sleeps ever longer, up to 100 ms, between tries:
  // a writer that commits and begins again at once then keeps winning the lock and the
  // others run out of time while the file is in constant use. Short, even tries let a
  // waiting process take the lock in the moment between two of another's transactions.
  void attesa_blocchi_imposta(std::chrono::milliseconds limite = std::chrono::seconds(30)) const;

  // The watch of the file beneath this connection, made (with its commit hook) on first use.
  SorveglianzaFile& sorveglianza() const;
  // The connection holds the write lock and has written nothing yet: an armed watch compares
  // the file now, so that what the transaction writes before its commit counts as its own.
  void scrittura_inizia() const;

 private:
  friend class Istruzione;
  sqlite3* h_ = nullptr;
  std::shared_ptr<CacheIstruzioni> cache_;
  mutable std::unique_ptr<SorveglianzaFile> sorveglianza_;
};

// A value bound to or read from a statement.
struct ValoreSql {
  enum class Tipo { Nullo, Intero, Reale, Testo, Blob };
  Tipo tipo = Tipo::Nullo;
  std::int64_t intero = 0;
  double reale = 0;
  std::string testo;  // text or blob bytes

  static ValoreSql nullo() { return {}; }
  static ValoreSql di_intero(std::int64_t v) {
    ValoreSql x;
    x.tipo = Tipo::Intero;
    x.intero = v;
    return x;
  }
  static ValoreSql di_reale(double v) {
    ValoreSql x;
    x.tipo = Tipo::Reale;
    x.reale = v;
    return x;
  }
  static ValoreSql di_testo(std::string v) {
    ValoreSql x;
    x.tipo = Tipo::Testo;
    x.testo = std::move(v);
    return x;
  }
  static ValoreSql di_blob(std::string v) {
    ValoreSql x;
    x.tipo = Tipo::Blob;
    x.testo = std::move(v);
    return x;
  }
  bool operator==(const ValoreSql&) const = default;
};

// Short forms of the two values most statements bind, for the files that bind many:
// `using namespace parametri;` within the file's own anonymous namespace.
namespace parametri {
inline ValoreSql T(std::string s) { return ValoreSql::di_testo(std::move(s)); }
inline ValoreSql T(std::string_view s) { return ValoreSql::di_testo(std::string(s)); }
inline ValoreSql T(const char* s) { return ValoreSql::di_testo(s); }
inline ValoreSql I(std::int64_t v) { return ValoreSql::di_intero(v); }
}  // namespace parametri

class Istruzione {
 public:
  Istruzione() = default;
  ~Istruzione();
  Istruzione(Istruzione&& o) noexcept : s_(o.s_), db_(o.db_), cache_(std::move(o.cache_)), sql_(std::move(o.sql_)) {
    o.s_ = nullptr;
  }
  Istruzione& operator=(Istruzione&& o) noexcept;
  Istruzione(const Istruzione&) = delete;
  Istruzione& operator=(const Istruzione&) = delete;

  static Risultato<Istruzione> prepara(const Connessione& c, std::string_view sql);
  static Risultato<Istruzione> prepara(sqlite3* db, std::string_view sql);

  // Binding (parameters are numbered from 1). SQLite keeps its own copy of a text or
  // blob, unless the binding is `in_prestito`: then it reads the caller's bytes, which
  // must stay as they are until the statement is reset or released.
  enum class Legame { copia, in_prestito };
  Esito lega(int indice, const ValoreSql& v, Legame legame = Legame::copia);
  Esito lega_tutti(const std::vector<ValoreSql>& valori, Legame legame = Legame::copia);
  int parametri() const { return sqlite3_bind_parameter_count(s_); }

  // One step: true when a row is ready, false when done.
  Risultato<bool> passo();
  // Steps through every row, calling `fai` on each (it reads the row's columns from this
  // statement); stops at the first failure, of a step or of `fai` when it returns an
  // Esito, and returns it.
  template <class F>
  Esito per_riga(F&& fai) {
    for (;;) {
      Risultato<bool> riga = passo();
      if (!riga.ok()) return std::move(riga).errore();
      if (!*riga) return successo();
      if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
        fai();
      } else {
        Esito e = fai();
        if (!e.ok()) return e;
      }
    }
  }
  Esito reimposta();

  int colonne() const { return sqlite3_column_count(s_); }
  std::string nome_colonna(int i) const;
  int tipo_colonna(int i) const { return sqlite3_column_type(s_, i); }
  bool nulla(int i) const { return sqlite3_column_type(s_, i) == SQLITE_NULL; }
  std::int64_t intero(int i) const { return sqlite3_column_int64(s_, i); }
  double reale(int i) const { return sqlite3_column_double(s_, i); }
  std::string testo(int i) const;
  std::optional<std::string> testo_opzionale(int i) const;
  std::optional<std::int64_t> intero_opzionale(int i) const;
  ValoreSql valore(int i) const;

  sqlite3_stmt* handle() const { return s_; }

 private:
  // Finalises the statement, or gives it back to its connection's cache.
  void rilascia();
  sqlite3_stmt* s_ = nullptr;
  sqlite3* db_ = nullptr;
  std::weak_ptr<CacheIstruzioni> cache_;  // set when the statement goes back to a cache
  std::string sql_;                       // its key there
};

// A transaction on a connection; without `conferma` it is rolled back when it goes out
// of scope, so any early return of an error undoes everything written in it.
// Transactions nest: when the connection is already inside a transaction (its own or a
// caller's), `inizia` opens a savepoint instead, which `conferma` releases into the
// enclosing transaction and destruction rolls back alone; the enclosing one goes on.
class Transazione {
 public:
  // `inizio` is "BEGIN DEFERRED" or "BEGIN IMMEDIATE" (takes the write lock at once, for
  // work that reads and then writes); any other text is a fault of the program. Nested,
  // it is not used: the enclosing transaction has already chosen its locking.
  static Risultato<Transazione> inizia(const Connessione& c, std::string_view inizio = "BEGIN DEFERRED");
  Transazione(Transazione&& o) noexcept : c_(o.c_), punto_(o.punto_) { o.c_ = nullptr; }
  Transazione(const Transazione&) = delete;
  Transazione& operator=(const Transazione&) = delete;
  Transazione& operator=(Transazione&&) = delete;
  ~Transazione() { annulla(); }
  Esito conferma();
  // True when this is a savepoint inside an enclosing transaction.
  bool annidata() const { return punto_ != 0; }

 private:
  Transazione(const Connessione& c, std::uint64_t punto) : c_(&c), punto_(punto) {}
  void annulla();
  const Connessione* c_;
  std::uint64_t punto_;  // number of the savepoint, unique in the process; 0 at top level
};

// Runs `corpo` inside a transaction (deferred, or begun with `inizio`; a savepoint when
// the connection is already inside one): confirmed when it succeeds, rolled back when
// it or the confirmation fails.
Esito transazione_esegui(const Connessione& c, const std::function<Esito()>& corpo);
Esito transazione_esegui(const Connessione& c, std::string_view inizio, const std::function<Esito()>& corpo);

// Runs a statement with bound values once; returns the number of rows changed.
Risultato<std::int64_t> comando_esegui(const Connessione& c, std::string_view sql,
                                       const std::vector<ValoreSql>& valori);
Risultato<std::int64_t> comando_esegui_con_id(const Connessione& c, std::string_view sql, std::int64_t id);
// The single integer of the first row (a COUNT(*), a pragma); "db.error" without a row.
Risultato<std::int64_t> intero_seleziona(const Connessione& c, std::string_view sql,
                                         const std::vector<ValoreSql>& valori = {});

}  // namespace vlm
