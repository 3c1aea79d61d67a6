#pragma once
// Closing a bypass of a SIF (with its delay past the planned end) and a failure.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>
#include <string_view>

namespace vlm::registri {

struct EsitoChiusuraBypass {
  Json riga;                       // the bypass row as stored after the closing
  bool oltreScadenza = false;      // ended after its planned end date
  std::int64_t giorniRitardo = 0;  // whole days past the planned end; 0 when not late or without one
};

// {riga, oltreScadenza, giorniRitardo} in this order.
Json esito_chiusura_bypass_json(const EsitoChiusuraBypass& e);

// Records the end date of an active bypass. Roles first; a blank date is
// "bypass.end_date_required" and one that is no date "validation.date" {field: "end_date"},
// both before the bypass is read; a closed bypass is "bypass.already_closed".
Risultato<EsitoChiusuraBypass> bypass_chiusura_registra(const Connessione& c, const Attore& attore, std::int64_t id,
                                                        std::string_view data);

// Records the closing date of an open failure ("failure.closed_date_required",
// "validation.date" {field: "closed_date"}, "failure.already_closed"). Returns the row.
Risultato<Json> guasto_chiusura_registra(const Connessione& c, const Attore& attore, std::int64_t id,
                                         std::string_view data);

}  // namespace vlm::registri
