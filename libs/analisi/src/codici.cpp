/*
 * Hazard numbering reads every stored code, keeps the highest number the pattern accepts and
 * formats its successor.
 */
#include "analisi/codici.h"

#include "core/testo.h"
#include "db/codici.h"

#include <algorithm>

namespace vlm::analisi {

const Regex& RE_CODICE_HAZARD_PROSSIMO() {
  static const Regex r(R"(^HZ([0-9]{3})(?:-[A-Z0-9]{1,3})?$)");
  return r;
}

Risultato<std::string> hazard_codice_prossimo(const Connessione& c) {
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, "SELECT hazard_id FROM hazard"));
  int massimo = 0;
  VLM_PROVA(q.per_riga([&]() -> Esito {
    // A value not stored as text is skipped, not reported as a failure.
    if (q.tipo_colonna(0) != SQLITE_TEXT) return successo();
    auto gruppi = RE_CODICE_HAZARD_PROSSIMO().cattura(testo_maiuscolo(q.testo(0)));
    if (!gruppi) return successo();
    if (auto n = tre_cifre((*gruppi)[1])) massimo = std::max(massimo, *n);
    return successo();
  }));
  // Tested before adding one; stored HZ007-B and HZ012 leave 12 here, giving HZ013.
  if (massimo >= CODICE_NUMERO_MASSIMO) return numerazione_esaurita("HZ" + tre_cifre_scrivi(massimo));
  return "HZ" + tre_cifre_scrivi(massimo + 1);
}

}  // namespace vlm::analisi
