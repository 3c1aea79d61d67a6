#pragma once
// The section builders. Each receives the report context and the chosen section's
// params and returns its sections, or the first error of the data layer.
#include "calc/conformita.h"
#include "calc/valuta.h"
#include "report/catalogo.h"
#include "sif/verifica.h"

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

namespace vlm {

// The report of each chosen SIF: identification, its matrix, the calculation made at
// print time with its findings, the current verification, validations and proof tests.
Risultato<std::vector<SezionePdf>> sezione_sif_report(const ContestoReport& ctx, const Json& params);
// The printed texts of a conformity finding: its check name (with the device or the
// subsystem it concerns) and its message with the parameters filled in.
std::string controllo_titolo(const ContestoReport& ctx, const Controllo& c);
std::string controllo_messaggio(const ContestoReport& ctx, const Controllo& c);
// The most severe outcome of the findings (ok for none).
EsitoControllo esito_peggiore(const std::vector<const Controllo*>& controlli);
// The result text of an outcome and its cell fill (green, amber, red; none for the
// informative outcomes).
std::string esito_testo(const ContestoReport& ctx, EsitoControllo e);
ColoreCella colore_esito(EsitoControllo e);
// The table of findings (check, reference, result, detail), the result cell filled.
BloccoPdf tabella_controlli(const ContestoReport& ctx, const std::vector<const Controllo*>& controlli);
// What the figures stored on a SIF are: "verified, revision n" after the number of its
// current revision (the row given), "no verification" without one.
std::string figure_verificate_testo(const ContestoReport& ctx, const std::optional<Json>& revisione);
// A label followed by what its figure is, in brackets: "PFDavg (current data)".
std::string etichetta_con_fonte(std::string etichetta, const std::string& fonte);
// The sentence of an incomplete SIF: no SIL can be claimed, the subsystems without
// devices and the devices without a needed failure rate (its field by its label) named.
std::string nessun_sil_testo(const ContestoReport& ctx, const sif::Incompletezza& incompleta);
// The warning of a high-demand subsystem whose PFH is below the standard's: the
// subsystem, its PFH and SIL with t (or by the extended model), the standard's PFH and SIL
// with its clause, data and down times, and the t (typed as printed) that brings the
// program's figure up to the standard's, or why none does.
std::string esposizione_pfh_testo(const ContestoReport& ctx, const EsposizionePfhBreve& e);
// The lines of a SIF whose metric reads a better SIL than IEC 61508-6 Annex B gives: both
// figures with both SILs, each subsystem's two figures (a series of unlike intervals said
// to be summed per device, a group that one failure defeats said to be summed per channel,
// composites said to be summed per component row) and, in low demand without detected
// failures to state, whether their repair time is counted. Then, whatever SIL the figure
// reads, each redundant subsystem whose figure takes one mean channel: unlike intervals
// behind a mean interval, more channels than the voting counts. Empty when there is
// nothing to say. The one producer of these statements for the report and the workbook.
std::vector<std::string> confronto_norma_testi(const ContestoReport& ctx, const Valutazione& r);
// In low demand with detected failures: the assumption on them that the comparison with
// the standard used, and the standard's figure and SIL under each; empty otherwise.
std::string ipotesi_rilevati_testo(const ContestoReport& ctx, const Valutazione& r);
// The lines of a simplified evaluation whose input contradicts the model's assumptions:
// one per subsystem and assumption, then the extended model's figure and SIL for the same
// SIF (and why a coverage may not show in it); empty when there is nothing to say.
std::vector<std::string> confronto_esteso_testi(const ContestoReport& ctx, const Valutazione& r);

}  // namespace vlm

namespace vlm {

// The printed SRS of each chosen SRS row, on a page of its own.
Risultato<std::vector<SezionePdf>> sezione_srs_document(const ContestoReport& ctx, const Json& params);
// Whether a finding concerns the SRS (its own checks, spurious trips, demand mode).
bool controllo_della_srs(const Controllo& c);
// Whether an SRS column prints as a heading with Markdown text rather than as a pair.
bool campo_testo_lungo(std::string_view colonna);
// One signature pair of the SRS: the person's name and the formatted date.
CoppiaCampo firma_srs_coppia(const ContestoReport& ctx, const Json& srs, const MappaId& utenti,
                             std::string_view colonna_persona, std::string_view colonna_data);

}  // namespace vlm

namespace vlm {

// The values of one subsystem of a SIF's calculation: M/N, k, β, λDU and its PFD or PFH,
// then the extended model's and the spurious-trip values when the result has them.
BloccoValori valori_sottosistema(const ContestoReport& ctx, const RisultatoSottosistema& s, bool alta);

}  // namespace vlm
