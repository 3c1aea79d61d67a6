#pragma once
// The conformity check of a SIF against the standards and its own safety requirements
// specification (SRS): what the engine's check needs beyond the calculation input, read
// from the project file, and the systematic capability of a device, which the SRS texts
// quote as well. Only reads, on the caller's connection.
#include "calc/conformita.h"
#include "calc/record.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sif/ingresso.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vlm::sif {

// The device's own systematic capability when it holds a number from 0 to 255 (a real
// truncated toward zero); otherwise, for a composite, the lowest one of its components'
// devices, absent when it has no components or one of them has none (null, negative,
// above 255 or not a number). "db.not_found" {entity: "device", id} for a missing device.
// With `righe`, the device row is taken from there (or read and kept there).
Risultato<std::optional<std::uint8_t>> capacita_sistematica_dispositivo(const Connessione& c, std::int64_t dispositivo,
                                                                        RigheDispositivi* righe = nullptr);

// One entry per device assignment of the subsystem ("input", "logic" or "output"), in the
// order sort_order, id: the device's systematic capability.
Risultato<CapacitaSistematiche> capacita_sistematiche_sottosistema(const Connessione& c, std::int64_t sif_id,
                                                                   Sottosistema sottosistema,
                                                                   RigheDispositivi* righe = nullptr);

// The requirement values of the SIF's SRS; none when the SIF has no SRS. A stored value
// of the wrong type (text in an integer column, NULL or text in a required column) is
// "db.error".
Risultato<std::optional<RequisitiSrs>> requisiti_srs_leggi(const Connessione& c, std::int64_t sif_id);

// The engine's findings for the SIF, from its calculation input and evaluation, the
// systematic capabilities of its devices and its SRS; the overall outcome is the most
// severe finding.
// `righe`: the device rows the input was read with, shared rather than read again.
Risultato<Conformita> sif_conformita_controlla(const Connessione& c, std::int64_t sif_id, const IngressoSif& ingresso,
                                               const Valutazione& valutazione, RigheDispositivi* righe = nullptr);

}  // namespace vlm::sif
