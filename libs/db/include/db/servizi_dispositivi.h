#pragma once
// The device services that the entity layer calls but that the SIF layer implements
// (derived reliability columns, recalculation of composite devices, SIL from the safe
// failure fraction). The SIF layer registers its implementation at start-up with
// `servizi_dispositivi_registra`. Calling a service that is not registered is a fault
// of the program and aborts: a device must never be stored without its derived values.
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

namespace vlm {

// A device table and its component table: ("device", "device_component") in a project
// file; the device library passes its own pair.
struct TabelleDispositivi {
  std::string_view dispositivi;
  std::string_view componenti;
};
inline constexpr TabelleDispositivi TABELLE_DISPOSITIVI_PROGETTO{"device", "device_component"};

struct ServiziDispositivi {
  // Recomputes the derived columns of a device row in place (`memorizzata` is the
  // stored row on update, nullptr on insert). Called by the device validation rule.
  std::function<Esito(const Connessione&, TabelleDispositivi, const Json* memorizzata, Json& riga)> completa_derivati;
  // Recalculates one device (a composite) and writes back what changed through
  // entita_modifica; a missing device is not an error.
  std::function<Esito(const Connessione&, const Attore&, std::int64_t dispositivo)> ricalcola;
  // Recalculates every composite device of the project.
  std::function<Esito(const Connessione&, const Attore&)> compositi_ricalcola_tutti;
  // Re-derives sff_sil of every device of the table whose value is not set by hand.
  std::function<Esito(const Connessione&, std::string_view tabella)> ricalcola_sff_sil;
};

// Installs the implementation (replacing any earlier one); every member must be set.
void servizi_dispositivi_registra(ServiziDispositivi servizi);

// The calls through the registered implementation; each aborts (invariante_violata)
// when no implementation of it is registered.
Esito dispositivo_completa_derivati(const Connessione& c, TabelleDispositivi tabelle, const Json* memorizzata,
                                    Json& riga);
Esito dispositivo_ricalcola(const Connessione& c, const Attore& attore, std::int64_t dispositivo);
Esito compositi_ricalcola_tutti(const Connessione& c, const Attore& attore);
Esito dispositivi_ricalcola_sff_sil(const Connessione& c, std::string_view tabella);

// The integers of the first column of every row of a prepared statement, in row order.
Risultato<std::vector<std::int64_t>> righe_id_leggi(Istruzione& s);

}  // namespace vlm
