#pragma once
// The prefill of a SIF's SRS (its safety requirements): a proposed value for each
// `srs` column that the project data can fill, in Italian or English. Writes nothing.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "documenti/srs_dati.h"

#include <cstdint>
#include <string_view>

namespace vlm {

// The proposal from data already read: a JSON object (members in ascending order of
// name) of at most 38 `srs` columns. A text member is present only when it is not empty;
// `sif_id`, `document_number`, `revision`, `title`, `sil_requirement`, `pfd_target`,
// `response_time_requirement`, `fault_response_requirements`, `systematic_capability`,
// `hardware_fault_tolerance`, `proof_test_interval`, `verification_requirements` and
// `acceptance_criteria` always are. Pure.
Json srs_prefill_componi(const DatiPrefill& dati, std::int64_t sif_id, bool italiano);

// Reads the SIF's data and composes its proposal. The language is trimmed: exactly "it"
// gives Italian, anything else English. The errors are those of dati_prefill_leggi.
Risultato<Json> srs_prefill_compila(const Connessione& c, std::int64_t sif_id, std::string_view lingua);

}  // namespace vlm
