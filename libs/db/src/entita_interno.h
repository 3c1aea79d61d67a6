#pragma once
// Helpers shared by the entity layer's sources: identifier quoting and a transaction
// that rolls back unless it is confirmed.
#include <string>
#include <string_view>

#include "core/risultato.h"
#include "db/connessione.h"

namespace vlm::interno {

// An identifier (already matched against the registry or the schema) enclosed in
// double quotes, with every double quote inside doubled.
inline std::string identificatore_sql(std::string_view nome) {
  std::string out = "\"";
  for (char ch : nome) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

// A deferred transaction on a connection; without `conferma` it is rolled back when it
// goes out of scope, so any early return of an error undoes everything written in it.
class Transazione {
 public:
  static Risultato<Transazione> inizia(const Connessione& c) {
    VLM_PROVA(c.esegui("BEGIN DEFERRED"));
    return Transazione(c);
  }
  Transazione(Transazione&& o) noexcept : c_(o.c_) { o.c_ = nullptr; }
  Transazione(const Transazione&) = delete;
  Transazione& operator=(const Transazione&) = delete;
  Transazione& operator=(Transazione&&) = delete;
  ~Transazione() { annulla(); }

  Esito conferma() {
    const Connessione* c = c_;
    c_ = nullptr;
    Esito e = c->esegui("COMMIT");
    // A failed COMMIT may leave the transaction open: it must not outlive the call.
    if (!e.ok() && c->in_transazione()) (void)c->esegui("ROLLBACK");
    return e;
  }

 private:
  explicit Transazione(const Connessione& c) : c_(&c) {}
  void annulla() {
    // SQLite may already have rolled back by itself after some errors.
    if (c_ && c_->in_transazione()) (void)c_->esegui("ROLLBACK");
    c_ = nullptr;
  }
  const Connessione* c_;
};

}  // namespace vlm::interno
