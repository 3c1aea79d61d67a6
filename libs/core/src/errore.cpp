/*
 * Builds, compares and serialises the program's error values, each a key with named JSON
 * parameters. The helpers take an error by value, add one parameter and return it, so calls can be
 * nested. The input/output variants all end in "io.error" with a "detail" text.
 */
#include "core/errore.h"

#include "core/risultato.h"

#include <cstdio>
#include <cstring>

namespace vlm {

bool Errore::operator==(const Errore& altro) const {
  if (key_ != altro.key_ || params_.size() != altro.params_.size()) return false;
  auto a = params_.begin();
  auto b = altro.params_.begin();
  // The sizes are equal by now, so testing one iterator is enough for both.
  for (; a != params_.end(); ++a, ++b) {
    if (a->first != b->first || !json_uguali(a->second, b->second)) return false;
  }
  return true;
}

Errore errore_con_numero(Errore e, std::string_view nome, std::int64_t valore) {
  e.imposta(std::string(nome), Json(valore));
  return e;
}

Errore errore_con_testo(Errore e, std::string_view nome, std::string_view valore) {
  e.imposta(std::string(nome), Json(std::string(valore)));
  return e;
}

Errore errore_con_stringa(Errore e, std::string_view nome, std::string valore) {
  e.imposta(std::string(nome), Json(std::move(valore)));
  return e;
}

Errore errore_da_json(std::string_view descrizione, std::int64_t riga, std::int64_t colonna) {
  std::string detail(descrizione);
  // A line below 1 means that no position is known, and the description then stands alone.
  if (riga >= 1) {
    detail += " at line " + std::to_string(riga) + " column " + std::to_string(colonna);
  }
  return errore_con_stringa(Errore("json.error"), "detail", std::move(detail));
}

Errore errore_da_io(const std::error_code& codice) {
  std::string detail = codice.message();
  // Only in these two categories is the value a system error number; ENOENT on Linux ends in "(os
  // error 2)".
  if (codice.category() == std::system_category() || codice.category() == std::generic_category()) {
    detail += " (os error " + std::to_string(codice.value()) + ")";
  }
  return errore_con_stringa(Errore("io.error"), "detail", std::move(detail));
}

Errore errore_da_io_errno(int numero) { return errore_da_io(std::error_code(numero, std::system_category())); }

Errore errore_da_io_testo(std::string_view descrizione) {
  return errore_con_testo(Errore("io.error"), "detail", descrizione);
}

Json errore_json(const Errore& e) {
  Json j = json_oggetto();
  j["key"] = e.key();
  // Without parameters the member is left out, not written as an empty object: {"key":"db.busy"}.
  if (!e.params().empty()) {
    Json p = json_oggetto();
    for (const auto& [nome, valore] : e.params()) p[nome] = valore;
    j["params"] = std::move(p);
  }
  return j;
}

[[noreturn]] void invariante_violata(const char* cosa) {
  std::fprintf(stderr, "velmaro: internal invariant violated: %s\n", cosa);
  std::fflush(stderr);
  std::abort();
}

}  // namespace vlm
