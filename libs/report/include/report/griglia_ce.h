#pragma once
// The cause and effect grid: one row per matrix (the cause, its hazard, its linked SIF,
// its input point and the trip settings of that SIF's input devices) and one column per
// distinct output point (the effect) of any of the matrices, marked with the matrix's
// SIL target where the matrix drives that output. The grid is plain text: the report's
// grid section draws it and the C&E workbook writes its grid sheet from it. Values are
// taken as stored (`valore_testo`); nothing is formatted for the language except the
// column titles.
#include "report/valori.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// One effect column: taken from the first output row that brought in the tag.
struct EffettoCe {
  std::string tag;
  std::string descrizione;
  std::string tipo_azione;
};

// The columns of a grid row, in the order of `GrigliaCe::intestazioni`.
enum class ColonnaGrigliaCe : std::size_t {
  matrice,
  pericolo,
  sif,
  sil_raggiunto,
  causa,
  tag_ingresso,
  descrizione_ingresso,
  condizioni_trip,
  valori_trip,
  unita,
};
inline constexpr std::size_t COLONNE_GRIGLIA_CE = 10;

struct RigaGrigliaCe {
  std::vector<std::string> celle;                  // exactly ten, aligned with the titles
  std::vector<std::optional<std::int64_t>> segni;  // one per effect: the matrix's SIL target, or none
};

struct GrigliaCe {
  std::vector<std::string> intestazioni;  // exactly ten, in the report language
  std::vector<EffettoCe> effetti;         // in order of first appearance
  std::vector<RigaGrigliaCe> righe;       // one per matrix, in the order given
};

// The grid of the given `ce_matrix` rows, in their order. Reads the hazard codes, the
// SIFs and their input devices once, and each matrix's points once. Fails only with the
// error of a read; no partial grid.
Risultato<GrigliaCe> griglia_ce_costruisci(const ContestoReport& ctx, const std::vector<Json>& matrici);

// True when the tag text of point a orders before that of b: plain unsigned bytes, a
// prefix before the longer text (so PT-10 before PT-2, upper case before lower case).
bool tag_confronta(const Json& a, const Json& b);

// The non-empty texts of one column over the rows, in order, joined with "; ".
std::string valori_colonna_unisci(const std::vector<const Json*>& righe, std::string_view colonna);

}  // namespace vlm
