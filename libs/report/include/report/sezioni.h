#pragma once
// The section builders. Each receives the report context and the chosen section's
// params and returns its sections, or the first error of the data layer.
#include "report/catalogo.h"

namespace vlm {

Risultato<std::vector<SezionePdf>> sezione_project_summary(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_signatures(const ContestoReport& ctx, const Json& params);

}  // namespace vlm

namespace vlm {

Risultato<std::vector<SezionePdf>> sezione_hazards_summary(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_risk_matrix(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_hazop_worksheet(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_lopa_scenarios(const ContestoReport& ctx, const Json& params);

// Cell colours shared by the sections: by risk level ("low" … "very_high") and by SIL.
ColoreCella colore_livello_rischio(std::string_view livello);
ColoreCella colore_sil(std::int64_t sil);
// "SIL n" when the value is an integer, else "—".
std::string sil_testo(const Json* valore);

}  // namespace vlm

namespace vlm {

Risultato<std::vector<SezionePdf>> sezione_hazards_detail(const ContestoReport& ctx, const Json& params);
// The blocks of one cause and effect matrix, with the hazard labels (id → code and title).
Risultato<std::vector<BloccoPdf>> blocchi_matrice_ce(const ContestoReport& ctx, const Json& matrice,
                                                     const MappaId& pericoli);
// The points of one kind ("input" or "output") of a matrix: a table, or a note when none.
BloccoPdf tabella_io_ce(const ContestoReport& ctx, const std::vector<Json>& punti, std::string_view tipo);
// The cells of the next point of the kind from `indice` on (which it moves past it), or none.
std::optional<std::vector<std::string>> io_ce_per_tipo(const ContestoReport& ctx, const std::vector<Json>& punti,
                                                       std::size_t& indice, std::string_view tipo,
                                                       const std::vector<std::string_view>& colonne);

}  // namespace vlm

namespace vlm {

// Cause and effect: the grid of the chosen matrices against their outputs, and one
// section per matrix.
Risultato<std::vector<SezionePdf>> sezione_ce_grid(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_ce_matrices(const ContestoReport& ctx, const Json& params);

}  // namespace vlm

namespace vlm {

// The two safety documents, their placeholders filled: the identification, then one
// section per level-1 chapter (the document's title when it has none).
Risultato<std::vector<SezionePdf>> sezione_doc_fsmp(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_doc_srs_overall(const ContestoReport& ctx, const Json& params);
Risultato<std::vector<SezionePdf>> sezione_documento_sicurezza(const ContestoReport& ctx, std::string_view kind);
// The title of a chapter from its heading text: trimmed, a leading "N. " (any digits) or
// "N " (one or two digits) dropped.
std::string titolo_capitolo(std::string_view intestazione);

}  // namespace vlm
