#pragma once
// The operations of the hazard analysis: a HAZOP deviation promoted to an entry of the
// hazard register, a cause-and-effect matrix copied as a fresh draft, and a LOPA scenario
// evaluated with the calculation engine. The next hazard code is in analisi/codici.h.
#include "calc/lopa.h"
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>

namespace vlm::analisi {

// Creates the hazard of a HAZOP entry (next code HZnnn, title from the deviation or its
// guide word and parameter, description from causes and consequences, location from
// study and node) and links it to the entry; an entry already linked refreshes its
// hazard's title, description, severity, likelihood and safeguards instead. Returns the
// hazard's id. Roles amministratore, project_manager, safety_engineer; one transaction.
// "hazop.promote_requires_risk" without severity or likelihood.
Risultato<std::int64_t> hazop_voce_promuovi(const Connessione& c, const Attore& attore, std::int64_t voce_id);

// Copies a matrix with its I/O rows (in their order of creation) under the first free
// code among base-CPY, base-CPY2, base-CPY3 …, as a draft without reviewer, approver or
// approval date. Returns the new matrix's id. Roles as above; one transaction.
Risultato<std::int64_t> ce_matrice_copia_esegui(const Connessione& c, const Attore& attore, std::int64_t matrice_id);

// The evaluation of a stored LOPA scenario.
struct EsitoLopaScenario {
  double frequenzaIniziale = 0;
  double frequenzaTarget = 0;
  std::int64_t numeroIpl = 0;
  double pfdIplTotale = 1;  // product of the layers' PFD, 1 with no layer
  EsitoLopa esito;
};

// Reads the scenario and its layers (in sort order) and evaluates them. Writes nothing.
Risultato<EsitoLopaScenario> lopa_scenario_valuta(const Connessione& c, std::int64_t scenario_id);

// {"frequenzaIniziale", "frequenzaTarget", "numeroIpl", "pfdIplTotale", "frequenzaMitigata",
// "rrfOttenuta", "rischioAccettabile", "pfdAggiuntivaRichiesta", "silRichiesto"}; absent
// values are null.
Json esito_lopa_json(const EsitoLopaScenario& e);

}  // namespace vlm::analisi
