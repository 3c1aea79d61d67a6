/*
 * Shared helpers that turn field texts into calendar dates and back, and build errors carrying the
 * field, status or action concerned.
 */
#include "registri/comuni.h"

#include "core/testo.h"
#include "db/codici.h"

namespace vlm::registri {

Risultato<std::chrono::year_month_day> data_campo_leggi(std::string_view campo, std::string_view testo) {
  // Surrounding blanks are trimmed first, so a padded date is accepted.
  auto d = data_testo_leggi(testo_rifila(testo));
  if (!d) return errore_con_testo(Errore("validation.date"), "field", campo);
  return *d;
}

std::string data_iso(std::chrono::year_month_day data) { return data_formatta(data); }

Errore errore_transizione(std::string_view stato, std::string_view azione) {
  return errore_con_testo(errore_con_testo(Errore("workflow.invalid_transition"), "status", stato), "action", azione);
}

}  // namespace vlm::registri
