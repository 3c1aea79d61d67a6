/*
 * Turns results, errors and query values into forms a test can compare, with one JSON rendering of
 * errors shared by the comparisons and the failure messages.
 */
#include "prova/risultati.h"

#include "core/regex.h"

#include <cmath>
#include <cstdlib>

namespace vlm::prove {

std::string errore_testo(const Errore& e) { return json_scrivi(errore_json(e)); }

std::string esito_testo(const Esito& e) { return e.ok() ? "ok" : errore_testo(e.errore()); }

Json J(const char* testo) {
  auto r = json_leggi(testo);
  if (!r.ok()) std::abort();
  return std::move(r).valore();
}

bool uid_v7(const Json& v) {
  // The "7" is the version digit and [89ab] the variant; upper-case digits do not match.
  static const Regex re(R"(^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)");
  return v.is_string() && re.trova(v.get<std::string>());
}

::testing::AssertionResult vicino(const Json& v, double atteso) {
  if (!v.is_number()) return ::testing::AssertionFailure() << "not a number: " << v.dump();
  const double x = v.get<double>();
  // The tolerance scales with `atteso`: 200 allows 2e-10, while 0 accepts only zero.
  if (std::fabs(x - atteso) <= std::fabs(atteso) * 1e-12) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << x << " != " << atteso;
}

std::int64_t conta(const Connessione& c, const std::string& sql) {
  auto n = intero_seleziona(c, sql);
  if (!n.ok()) {
    ADD_FAILURE() << sql << ": " << errore_testo(n.errore());
    // A value no COUNT(*) can give.
    return -1;
  }
  return *n;
}

}  // namespace vlm::prove
