#pragma once
// Bilingual labels of stored codes: fixed tables of {code, English label, Italian label}
// rows, looked up by exact code. The generated SRS texts show risk levels, HAZOP
// parameters and guide words, PFD formulas and the SRS requirement fields with them.
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace vlm {

struct RigaBilingue {
  std::string_view codice;
  std::string_view inglese;
  std::string_view italiano;
};

using TabellaBilingue = std::span<const RigaBilingue>;

// The SRS requirement fields (codes are `srs` column names), in the order of the SRS.
extern const std::array<RigaBilingue, 27> CAMPI_REQUISITI_SRS;
// hazard.risk_level
extern const std::array<RigaBilingue, 4> LIVELLI_RISCHIO;
// hazop_entry.parameter
extern const std::array<RigaBilingue, 7> PARAMETRI_HAZOP;
// hazop_entry.guide_word
extern const std::array<RigaBilingue, 9> PAROLE_GUIDA_HAZOP;
// sif.pfd_formula
extern const std::array<RigaBilingue, 4> FORMULE_PFD;

// The label of the first row whose code equals `codice` byte for byte (no trimming,
// letter case significant): the Italian one when `italiano`, the English one otherwise.
// A code not in the table comes back as it is (an empty code gives the empty text).
std::string etichetta_bilingue(TabellaBilingue tabella, std::string_view codice, bool italiano);

}  // namespace vlm
