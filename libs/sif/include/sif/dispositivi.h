#pragma once
// Devices of the SIF layer: the derived reliability columns of a device row, the
// records that the calculation engine reads from device rows, and the recalculation of
// composite devices and of the SIL allowed by the architectural constraints.
//
// Every operation takes the pair of tables it works on, so that the same code serves
// the project's devices ("device", "device_component") and those of the device library
// ("library_device", "library_component"); any other pair is refused.
//
// The entity layer reaches these functions through its device services; call
// `sif_servizi_registra` once at start-up to install them there.
#include "calc/composito.h"
#include "calc/record.h"
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/servizi_dispositivi.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vlm {

// Installs the functions below as the entity layer's device services.
void sif_servizi_registra();

namespace sif {

inline constexpr TabelleDispositivi TABELLE_PROGETTO = TABELLE_DISPOSITIVI_PROGETTO;
inline constexpr TabelleDispositivi TABELLE_LIBRERIA{"library_device", "library_component"};

// Whether the pair is the device library's.
bool tabelle_libreria(TabelleDispositivi tabelle);
// Nothing when the pair is one of the two above, else "db.unknown_table" {table}.
Esito tabelle_verifica(TabelleDispositivi tabelle);

// The engine's record of a device row. Texts are trimmed, a missing or unreadable
// number is absent, `pfd_value` is 0 when absent, a type other than "A" is type B and a
// route other than "2H" is Route 1H. Never fails.
DispositivoCalcolo dispositivo_da_json(const Json& riga);

// The components of a composite (by its id) in the order of the component table
// (sort_order, then id), each with its device, quantity, voting and β.
Risultato<std::vector<RigaComponente>> componenti_leggi(const Connessione& c, TabelleDispositivi tabelle,
                                                        std::int64_t genitore);

// Whether a write changes the field: on a new row (no previous row) when the row holds a
// non-null value for it; otherwise when the two values are not equivalent.
bool campo_cambiato(const Json* precedente, const Json& riga, std::string_view chiave);

// Whether a derived value that the row carries was entered and must be kept: the row's
// value reads as a number and either the row is new, or the value was changed, or
// neither of its two source fields was.
bool valore_inserito_conserva(const Json* precedente, const Json& riga, std::string_view chiave,
                              std::string_view fonte1, std::string_view fonte2);

// Sets `arch_type` ("B"/"A"), `route` ("2H"/"1H") and `hft` of the object.
void architettura_scrivi_json(Json& oggetto, const DispositivoCalcolo& d);

// Checks a device row before it is written and fills its derived columns in place
// (λD, MTBF, PFD, λDU and PFH for high demand, SIL by architectural constraints, and
// for a composite with components the aggregate of its components). `precedente` is
// the stored row on an update, nullptr on an insert. Opens no transaction.
Esito dispositivo_completa_derivati(const Connessione& c, TabelleDispositivi tabelle, const Json* precedente,
                                    Json& riga);

// Recomputes one project device and writes the fields that changed through the entity
// layer as the acting user. A device that does not exist is no error.
Esito dispositivo_ricalcola(const Connessione& c, const Attore& attore, std::int64_t id);

// dispositivo_ricalcola of every composite project device; the first error stops.
Esito compositi_ricalcola_tutti(const Connessione& c, const Attore& attore);

// Brings the architecture columns of every device of the table in line, in one
// transaction of its own (a savepoint when the caller already holds a transaction):
// composites with components from their components, automatic devices' `sff_sil` from
// the rule. Project devices written are marked changed; `updated_by` is not touched.
// Returns the number of devices changed.
Risultato<std::int64_t> dispositivi_ricalcola_sff_sil(const Connessione& c, TabelleDispositivi tabelle);

// The aggregate of the components of a project composite, none without components.
Risultato<std::optional<AggregatoComposito>> dispositivo_aggrega_componenti(const Connessione& c, std::int64_t id);

}  // namespace sif
}  // namespace vlm
