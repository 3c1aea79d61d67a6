#pragma once
// The schema of a project file: five ordered migrations applied by the migration runner.
#include "db/migrazioni.h"

#include <cstdint>

namespace vlm {

// "VLMR" read as a big-endian number (1447841106).
inline constexpr std::int32_t APPLICATION_ID_PROGETTO = 0x564C4D52;

// The steps of a project file: version 1 (initial schema), 2 and 3 (new tables and
// columns), 4 (rebuild of `device`, run without foreign keys), 5 (`sif.pfh_total`).
const InsiemeMigrazioni& MIGRAZIONI_PROGETTO();

// The schema of each version of MIGRAZIONI_PROGETTO, worked out when the program was built.
extern const SchemaIncorporato SCHEMA_PROGETTO_INCORPORATO;

}  // namespace vlm
