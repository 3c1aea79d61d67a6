#pragma once
// The SRS of a SIF, the record of its safety requirements: one `srs` row per SIF, created
// from the prefill and changed while in draft or under review; a change of one of the
// five key requirements raises the revision label and appends an `srs_revision` row.
// Writes go through the generic entity layer, inside one transaction each, after the
// role check (amministratore or safety_engineer).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vlm {

// The key requirements whose change makes a new revision, in this order.
inline constexpr std::array<std::string_view, 5> CAMPI_REVISIONE_SRS{"safety_function_description",
                                                                     "functional_requirement", "sil_requirement",
                                                                     "pfd_target", "response_time_requirement"};

// The SIFs without an SRS, by SIF code then id: [{id, sif_id, title, sil_target,
// demand_mode}]. No role check.
Risultato<Json> srs_sif_senza_srs(const Connessione& c);

// Creates the SIF's SRS from the prefill in the language, with the non-blank members of
// `dati` laid over it (never the SIF, the status or a protected column). Returns the new
// id. "srs.already_exists" {id} when the SIF has one.
Risultato<std::int64_t> srs_crea_per_sif(const Connessione& c, const Attore& attore, std::int64_t sif_id,
                                         const Json* dati, std::string_view lingua);

// Passes when the row's status is "draft" or "review"; otherwise "srs.not_editable"
// {status}.
Esito srs_modificabile_verifica(const Json& riga);

// Applies a change to the SRS (never to its SIF or workflow columns) and returns the row
// after it; a change of a key requirement raises the revision and records it.
Risultato<Json> srs_modifiche_registra(const Connessione& c, const Attore& attore, std::int64_t srs_id,
                                       const Json& dati);

// The key requirements that `nuovi` changes with respect to the stored row, in list
// order. Numbers compare as numbers when one side is a JSON number (a text read with a
// comma as decimal point: "0,001" equals 0.001); otherwise the trimmed texts compare.
std::vector<std::string_view> srs_campi_chiave_modificati(const Json& nuovi, const Json& salvata);

}  // namespace vlm
