#pragma once
// New SIFs from a cause-and-effect matrix and copies of existing SIFs.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>

namespace vlm::sif {

// Creates the SIF of a matrix from the client's data (system columns and calculated
// results dropped): the next free code, "SIF " + matrix code as title and the matrix's
// effect as description when those are blank, the matrix's SIL target when it is 1 or
// more (else the client's, else 1), the matrix's three votings, the matrix link and the
// status "design". "sif.ce_matrix_already_linked" {sif} when the matrix has a SIF.
// Roles amministratore, safety_engineer; one transaction. Returns the new SIF's id.
Risultato<std::int64_t> sif_crea_da_matrice(const Connessione& c, const Attore& attore, std::int64_t matrice_id,
                                            const Json& dati);

// Copies a SIF with its device rows (in id order) under the next free code of its
// prefix, as a new design: no matrix link, no calculated results, status "design".
// Revisions, validations and other records are not copied. Roles amministratore,
// safety_engineer; one transaction. Returns the new SIF's id.
Risultato<std::int64_t> sif_copia_esegui(const Connessione& c, const Attore& attore, std::int64_t sif_id);

}  // namespace vlm::sif
