#pragma once
// The calculation input of a SIF read from the project file: the SIF's row, its device
// assignments, the assigned devices and, for composites, their components. Only reads:
// runs on the caller's connection, inside the caller's transaction when there is one.
//
// Row objects are read strictly: a number must be stored as a number (numeric text is
// not accepted) and a value of the wrong type falls back to the field's default rather
// than failing.
#include "calc/record.h"
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vlm::sif {

// A JSON integer or real as a 64-bit float; anything else (missing, null, text,
// boolean) is absent.
std::optional<double> json_campo_reale(const Json& riga, std::string_view chiave);

// A boolean as 0 or 1, a JSON integer as a signed 64-bit integer (an unsigned value above
// the signed range as the largest one), a real truncated toward zero and saturating at the
// signed limits (NaN gives 0); anything else (missing, null, text) is absent.
std::optional<std::int64_t> json_campo_intero(const Json& riga, std::string_view chiave);

// The row object without id, global_uid, created_at, updated_at, created_by and
// updated_by: the data of a new row made from a stored one.
Json riga_campi_sistema_rimuovi(Json riga);

// The engine's record of a stored device row, by the strict readings above; the
// systematic capability is not part of it. Never fails.
DispositivoCalcolo dispositivo_da_riga(const Json& riga);

// Device rows read for one calculation, by id: the input and the conformity check of
// the same calculation share them, so each device row is loaded once.
using RigheDispositivi = std::unordered_map<std::int64_t, Json>;

// The device row of that id, from `righe` when it is there (and kept there when read).
// "db.not_found" {entity: "device", id} for a missing device.
Risultato<const Json*> riga_dispositivo_carica(const Connessione& c, std::int64_t id, RigheDispositivi& righe);

// One subsystem ("input", "logic" or "output") of the SIF whose row object is given: its
// assigned devices in the order sort_order, id (composites aggregated from their
// components, one level deep) and its voting, β, β_D and independence settings.
Risultato<IngressoSottosistema> sottosistema_dispositivi_leggi(const Connessione& c, const Json& riga_sif,
                                                               std::string_view sottosistema,
                                                               RigheDispositivi* righe = nullptr);

// The whole calculation input from a SIF row object.
Risultato<IngressoSif> sif_ingresso_da_riga(const Connessione& c, const Json& riga_sif,
                                            RigheDispositivi* righe = nullptr);

// The whole calculation input of the SIF with that id; "db.not_found" {entity, id} for a
// missing SIF, device or component row.
Risultato<IngressoSif> sif_ingresso_leggi(const Connessione& c, std::int64_t sif_id, RigheDispositivi* righe = nullptr);

}  // namespace vlm::sif
