#pragma once
// Result of an operation that can fail: a value or one `Errore`.
// Errors are values; nothing here throws.
#include "core/errore.h"

#include <cstdlib>
#include <utility>
#include <variant>

namespace vlm {

[[noreturn]] void invariante_violata(const char* cosa);

template <class T>
class [[nodiscard]] Risultato {
 public:
  Risultato(T valore) : v_(std::in_place_index<0>, std::move(valore)) {}
  Risultato(Errore e) : v_(std::in_place_index<1>, std::move(e)) {}
  template <class U,
            class = std::enable_if_t<std::is_convertible_v<U&&, T> && !std::is_same_v<std::decay_t<U>, Errore> &&
                                     !std::is_same_v<std::decay_t<U>, T>>>
  Risultato(U&& valore) : v_(std::in_place_index<0>, T(std::forward<U>(valore))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& valore() & { return controlla(), std::get<0>(v_); }
  const T& valore() const& { return controlla(), std::get<0>(v_); }
  T&& valore() && { return controlla(), std::get<0>(std::move(v_)); }
  T& operator*() & { return valore(); }
  const T& operator*() const& { return valore(); }
  T&& operator*() && { return std::move(*this).valore(); }
  T* operator->() { return &valore(); }
  const T* operator->() const { return &valore(); }

  const Errore& errore() const& {
    if (ok()) invariante_violata("Risultato::errore su un valore");
    return std::get<1>(v_);
  }
  Errore&& errore() && {
    if (ok()) invariante_violata("Risultato::errore su un valore");
    return std::get<1>(std::move(v_));
  }

 private:
  void controlla() const {
    if (!ok()) invariante_violata("Risultato::valore su un errore");
  }
  std::variant<T, Errore> v_;
};

// Result of an operation that only succeeds or fails.
class [[nodiscard]] Esito {
 public:
  Esito() = default;
  Esito(Errore e) : e_(std::move(e)), fallito_(true) {}
  bool ok() const { return !fallito_; }
  explicit operator bool() const { return ok(); }
  const Errore& errore() const& {
    if (ok()) invariante_violata("Esito::errore su un successo");
    return e_;
  }
  Errore&& errore() && {
    if (ok()) invariante_violata("Esito::errore su un successo");
    return std::move(e_);
  }

 private:
  Errore e_;
  bool fallito_ = false;
};

inline Esito successo() { return {}; }

}  // namespace vlm

// The macros take names and declarations, which cannot be put in parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define VLM_CONCAT_(a, b) a##b
#define VLM_CONCAT(a, b) VLM_CONCAT_(a, b)

// Returns the error of an `Esito` or `Risultato` from the enclosing function. The
// temporary has a name of its own at each use, so that a use inside the expression of
// another (a lambda's body) hides no name.
#define VLM_PROVA(espr) VLM_PROVA_(VLM_CONCAT(vlm_prova_r_, __COUNTER__), espr)
#define VLM_PROVA_(tmp, espr)                      \
  do {                                             \
    auto&& tmp = (espr);                           \
    if (!tmp.ok()) return std::move(tmp).errore(); \
  } while (0)

// Declares `decl` from the value of a `Risultato`, or returns its error.
#define VLM_ASSEGNA(decl, espr) VLM_ASSEGNA_(VLM_CONCAT(vlm_assegna_r_, __LINE__), decl, espr)
#define VLM_ASSEGNA_(tmp, decl, espr)            \
  auto tmp = (espr);                             \
  if (!tmp.ok()) return std::move(tmp).errore(); \
  decl = std::move(tmp).valore()
// NOLINTEND(bugprone-macro-parentheses)
