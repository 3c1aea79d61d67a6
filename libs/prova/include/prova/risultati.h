#pragma once
// Checks of results in tests: errors as their JSON text, success with the error in the
// failure message, numbers compared to a relative tolerance, JSON written inline.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {

// The JSON text of an error.
std::string errore_testo(const Errore& e);
// "ok" or the error's JSON text, for one-line comparisons.
std::string esito_testo(const Esito& e);

// The JSON text of the error of an Esito or Risultato that must fail ("<success>" when
// it did not).
template <class R>
std::string errore_di(const R& r) {
  if (r.ok()) return "<success>";
  return errore_testo(r.errore());
}

// The key of a failed Esito or Risultato, or "" when it succeeded.
template <class R>
std::string chiave(const R& r) {
  return r.ok() ? std::string() : r.errore().key();
}

// A JSON value from its text; aborts on a text that is not JSON.
Json J(const char* testo);

// A version 7 UUID in its lower-case text form.
bool uid_v7(const Json& v);

// A number equal to `atteso` within a relative 1e-12.
::testing::AssertionResult vicino(const Json& v, double atteso);

// The single integer a query gives (a COUNT(*)); the test fails on an error.
std::int64_t conta(const Connessione& c, const std::string& sql);

}  // namespace vlm::prove

// Success of an Esito or Risultato, with the error's JSON in the failure message.
#define VLM_ATTESO_OK(espr)                                                                          \
  do {                                                                                               \
    auto&& vlm_r_ = (espr);                                                                          \
    ASSERT_TRUE(vlm_r_.ok()) << #espr << " failed: " << ::vlm::prove::errore_testo(vlm_r_.errore()); \
  } while (0)
