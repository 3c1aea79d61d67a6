// The hazard and cybersecurity workbooks.
#include "cartelle.h"
#include "core/json.h"
#include "db/entita.h"
#include "report/griglia_ce.h"
#include "report/testi.h"
#include "xlsx.h"

#include <unordered_map>

namespace vlm {

namespace {

// The rows of a table grouped by the integer value of a column, each group in the
// table's order: one read instead of one filtered read per parent row.
Risultato<std::unordered_map<std::int64_t, std::vector<Json>>> righe_per_padre(const Connessione& c,
                                                                               std::string_view tabella,
                                                                               std::string_view colonna) {
  // A null filter reads the whole table, even when the caller will use the group of a single
  // parent row.
  VLM_ASSEGNA(auto righe, entita_elenca(c, tabella, nullptr));
  std::unordered_map<std::int64_t, std::vector<Json>> out;
  for (auto& r : righe) {
    const Json* v = json_membro(r, colonna);
    // A row without the column, or with a value that is not an integer, joins no group and is left
    // out of the result.
    if (!v) continue;
    // The id is read before the row is moved, because v points into r and must not be used once r
    // has gone into its group. With parent values 4, 9, 4 the map holds two rows under 4 and one
    // under 9, in reading order.
    if (auto id = intero_json(*v)) out[*id].push_back(std::move(r));
  }
  return out;
}

// Returns a reference into the map, so the map must outlive it and must not change while it is in
// use. A missing id and an id with no rows give the same empty group, which spares the callers a
// special case.
const std::vector<Json>& gruppo(const std::unordered_map<std::int64_t, std::vector<Json>>& gruppi,
                                const std::optional<std::int64_t>& id) {
  // Static, so that the reference returned for an empty group stays valid after the call.
  static const std::vector<Json> nessuno;
  if (!id) return nessuno;
  const auto it = gruppi.find(*id);
  return it == gruppi.end() ? nessuno : it->second;
}

}  // namespace

// Appends the list sheet first, then one sheet per hazard with its cause and effect matrices. Both
// parts use the same rows and the same cell rule, so a hazard reads alike in the list and on its
// own sheet.
Esito cartella_pericoli_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params) {
  const Connessione& c = ctx.connessione;
  // When the parameter selects one hazard, the list sheet is narrowed too, since everything below
  // works from these rows.
  VLM_ASSEGNA(auto pericoli, righe_da_parametro(c, "hazard", params, "hazard"));
  VLM_ASSEGNA(MappaId categorie, etichette_per_id(c, "hazard_category", {"name"}));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(c));
  // Here hazard_id is the integer id of the parent row, while in the hazard table the column of
  // that name holds the code that is shown. The lookup below therefore uses id_intero(h) and not
  // the hazard_id text.
  VLM_ASSEGNA(auto matrici, righe_per_padre(c, "ce_matrix", "hazard_id"));

  const std::vector<std::string_view> colonne{"hazard_id",
                                              "title",
                                              "category_id",
                                              "location",
                                              "severity",
                                              "likelihood",
                                              "risk_level",
                                              "sil_target",
                                              "status",
                                              "reviewed_by",
                                              "approved_by",
                                              "approval_date",
                                              "existing_safeguards",
                                              "administrative_controls",
                                              "ppe_requirements"};
  // Widths pair with the columns by position: title, the second, gets 35 and sil_target, the
  // eighth, gets 8. A column added or moved above needs the same change here.
  const std::vector<double> larghezze{12, 35, 18, 18, 16, 16, 12, 8, 12, 18, 18, 12, 30, 30, 25};
  auto regola = [&](const Json& r, std::string_view col) { return cella_pericolo(categorie, utenti, ctx, r, col); };
  VLM_PROVA(tabella_foglio_scrivi(cartella, "Hazard List", etichette_campi(ctx, "hazard", colonne),
                                  righe_testi(pericoli, colonne, regola), larghezze));

  // A hazard's own sheet shows the 15 list columns and then three longer texts, 18 fields in all.
  // A column added to the list thus reaches the sheets as well.
  std::vector<std::string_view> dettaglio = colonne;
  for (std::string_view colonna : {"description", "operating_conditions", "environmental_conditions"})
    dettaglio.push_back(colonna);
  const std::vector<std::string_view> colonne_matrice{"matrix_id", "revision",          "sil_target",
                                                      "status",    "cause_description", "effect_description"};
  // The section title and headings are the same for each hazard, so they are worked out once and
  // copied into each section.
  const std::string titolo_matrici = testo_traduci(ctx.italiano, "label.related_ce");
  const std::vector<std::string> intestazioni_matrici = etichette_campi(ctx, "ce_matrix", colonne_matrice);
  for (const Json& h : pericoli) {
    std::vector<CampoScheda> campi;
    campi.reserve(dettaglio.size());
    for (std::string_view col : dettaglio)
      campi.push_back({etichetta_campo(ctx.italiano, "hazard", col), cella_pericolo(categorie, utenti, ctx, h, col)});
    // A hazard without matrices still gets the section, with its headings and no rows.
    SezioneScheda s{titolo_matrici, intestazioni_matrici,
                    righe_testi(gruppo(matrici, id_intero(h)), colonne_matrice,
                                [&](const Json& m, std::string_view col) {
                                  return cella_testo(ctx, "ce_matrix", m, col);
                                })};
    // The code names the sheet and also opens its title, where it is followed by the hazard's
    // title.
    const std::string codice = valore_testo(h, "hazard_id");
    VLM_PROVA(scheda_foglio_scrivi(cartella, codice, codice + " — " + valore_testo(h, "title"), campi, {std::move(s)}));
  }
  return successo();
}

// Appends the zones sheet, then the risks sheet. The parameters are ignored, so the export covers
// the full register.
Esito fogli_cyber_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json&) {
  const Connessione& c = ctx.connessione;
  VLM_ASSEGNA(auto zone, entita_elenca(c, "cyber_zone", nullptr));
  const std::vector<std::string_view> colonne_zone{
      "code",        "name",   "kind",       "includes_sis", "security_level_target", "security_level_achieved",
      "description", "assets", "connections"};
  VLM_PROVA(tabella_foglio_scrivi(
      cartella, testo_traduci(ctx.italiano, "label.cyber.zones"), etichette_campi(ctx, "cyber_zone", colonne_zone),
      righe_testi(zone, colonne_zone,
                  [&](const Json& r, std::string_view col) { return cella_testo(ctx, "cyber_zone", r, col); }),
      larghezze_colonne(colonne_zone)));

  // Risks store the integer id of their zone; this map turns it into the zone's code for the
  // zone_id column.
  VLM_ASSEGNA(MappaId mappa_zone, etichette_per_id(c, "cyber_zone", {"code"}));
  VLM_ASSEGNA(auto rischi, entita_elenca(c, "cyber_risk", nullptr));
  const std::vector<std::string_view> colonne_rischi{"risk_number",
                                                     "zone_id",
                                                     "threat",
                                                     "threat_source",
                                                     "vulnerability",
                                                     "consequence",
                                                     "affected_sifs",
                                                     "likelihood",
                                                     "severity",
                                                     "risk_level",
                                                     "countermeasures",
                                                     "residual_likelihood",
                                                     "residual_severity",
                                                     "residual_risk_level",
                                                     "owner",
                                                     "status",
                                                     "review_date"};
  auto regola = [&](const Json& r, std::string_view col) -> std::string {
    if (col == "zone_id") return testo_da_mappa(mappa_zone, r, col);
    // These four ratings are written as plain numbers and do not pass through cella_testo: a
    // stored 3 gives "3". A missing or non-integer value gives an empty cell, not a zero.
    if (col == "likelihood" || col == "severity" || col == "residual_likelihood" || col == "residual_severity") {
      const Json* v = json_membro(r, col);
      const auto n = v ? intero_json(*v) : std::nullopt;
      return n ? std::to_string(*n) : "";
    }
    // The labels are those of the hazard table's risk_level, for the initial and the residual
    // level alike, so a change to that enumeration also shows here.
    if (col == "risk_level" || col == "residual_risk_level")
      return etichetta_enum(ctx.italiano, "hazard", "risk_level", valore_testo(r, col));
    return cella_testo(ctx, "cyber_risk", r, col);
  };
  return tabella_foglio_scrivi(cartella, testo_traduci(ctx.italiano, "label.cyber.risks"),
                               etichette_campi(ctx, "cyber_risk", colonne_rischi),
                               righe_testi(rischi, colonne_rischi, regola), larghezze_colonne(colonne_rischi));
}

// Writes the grid sheet cell by cell, then one sheet per matrix with its fields, inputs and
// outputs. The grid and the sheets start from the same selected matrices.
Esito cartella_ce_scrivi(CartellaExcel& cartella, const ContestoReport& ctx, const Json& params) {
  const FunzioniXlsx& x = libxlsxwriter();
  const Connessione& c = ctx.connessione;
  VLM_ASSEGNA(auto matrici, righe_da_parametro(c, "ce_matrix", params, "matrix"));
  VLM_ASSEGNA(GrigliaCe griglia, griglia_ce_costruisci(ctx, matrici));
  // Inputs and outputs share this table, so one read serves both sections of each matrix sheet.
  VLM_ASSEGNA(auto punti, righe_per_padre(c, "ce_io", "matrix_id"));

  // The grid sheet has a layout of its own: the fixed headers merged over three rows,
  // three header rows per effect, marks as numbers.
  VLM_ASSEGNA(lxw_worksheet * foglio, cartella.foglio_aggiungi_esatto("C&E Grid"));
  const FormatiCella& f = cartella.formati();
  constexpr std::size_t FISSE = COLONNE_GRIGLIA_CE;
  // The second bound stops the loop when there are fewer headings than fixed columns.
  for (std::size_t i = 0; i < FISSE && i < griglia.intestazioni.size(); ++i) {
    // Rows 0 to 2 of a single column are merged, which matches the three header rows of the
    // effects and leaves row 3 as the first data row.
    VLM_PROVA(intervallo_unisci(foglio, 0, static_cast<std::uint16_t>(i), 2, static_cast<std::uint16_t>(i),
                                griglia.intestazioni[i], f.intestazione));
    // The index counts from zero, so the wide columns are the fifth and the seventh, E and G in
    // Excel.
    const double larghezza = i == 4 || i == 6 ? 30 : 14;
    VLM_PROVA(esito_excel(
        x.worksheet_set_column(foglio, static_cast<lxw_col_t>(i), static_cast<lxw_col_t>(i), larghezza, nullptr)));
  }
  // A worksheet has 16,384 columns, so the last index, FISSE + effects - 1, may be at most 16,383.
  // The test comes before the indexes are narrowed to 16 bits.
  if (FISSE + griglia.effetti.size() > 16'384) return errore_excel(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  // Effect e owns column FISSE + e, from its tag, description and action type in rows 0 to 2 down
  // to its marks. The data loop must use the same offset.
  for (std::size_t e = 0; e < griglia.effetti.size(); ++e) {
    const auto col = static_cast<std::uint16_t>(FISSE + e);
    const EffettoCe& effetto = griglia.effetti[e];
    VLM_PROVA(cella_scrivi(foglio, 0, col, effetto.tag, f.intestazione));
    VLM_PROVA(cella_scrivi(foglio, 1, col, effetto.descrizione, f.sezione));
    VLM_PROVA(cella_scrivi(foglio, 2, col, effetto.tipo_azione, f.sezione));
  }
  // Without effects the range would run backwards, from FISSE to FISSE - 1, and reach a fixed
  // column.
  if (!griglia.effetti.empty())
    VLM_PROVA(
        esito_excel(x.worksheet_set_column(foglio, static_cast<lxw_col_t>(FISSE),
                                           static_cast<lxw_col_t>(FISSE + griglia.effetti.size() - 1), 14, nullptr)));
  for (std::size_t k = 0; k < griglia.righe.size(); ++k) {
    const RigaGrigliaCe& r = griglia.righe[k];
    const std::size_t riga = 3 + k;
    // Excel has 1,048,576 rows, the last at index 1,048,575. With three header rows the last grid
    // row that fits is k = 1,048,572.
    if (riga >= 1'048'576) return errore_excel(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
    const auto n = static_cast<lxw_row_t>(riga);
    // Cells beyond the fixed columns are dropped, so they cannot land in the columns of the marks.
    for (std::size_t j = 0; j < r.celle.size() && j < FISSE; ++j)
      VLM_PROVA(cella_scrivi(foglio, n, static_cast<std::uint16_t>(j), r.celle[j], f.valore));
    // Mark e belongs to effect e. An empty optional is written as a blank cell that carries a
    // format, so it keeps the look of the grid.
    for (std::size_t e = 0; e < r.segni.size() && e < griglia.effetti.size(); ++e) {
      const auto col = static_cast<lxw_col_t>(FISSE + e);
      // The marks are the only number cells of the export; no mark is an empty cell.
      VLM_PROVA(esito_excel(r.segni[e]
                                ? x.worksheet_write_number(foglio, n, col, static_cast<double>(*r.segni[e]), f.evidenza)
                                : x.worksheet_write_blank(foglio, n, col, f.valore)));
    }
  }
  // Keeps the three header rows and the fixed columns in view while the marks scroll.
  x.worksheet_freeze_panes(foglio, 3, static_cast<lxw_col_t>(FISSE));

  const std::vector<std::string_view> campi{"matrix_id",
                                            "revision",
                                            "status",
                                            "sif_required",
                                            "sil_target",
                                            "process_safety_time",
                                            "response_time_required",
                                            "input_voting_required",
                                            "logic_voting_required",
                                            "output_voting_required",
                                            "proof_test_interval",
                                            "cause_description",
                                            "cause_type",
                                            "input_description",
                                            "effect_description",
                                            "consequence_if_no_action",
                                            "output_description",
                                            "safe_state_description",
                                            "maintenance_requirements"};
  const std::vector<std::string_view> ingressi{"tag_number",     "description", "device_type", "signal_type",
                                               "trip_condition", "trip_value",  "units",       "sil_rating"};
  // Outputs have their own columns: the action and the normal and fail-safe positions take the
  // place of the trip data and the signal type.
  const std::vector<std::string_view> uscite{"tag_number",      "description",        "device_type", "action_type",
                                             "normal_position", "fail_safe_position", "sil_rating"};
  const std::string entita = testo_traduci(ctx.italiano, "entity.ce_matrix");
  for (const Json& m : matrici) {
    // Both sections below are built from this one group and are told apart by "input" and
    // "output". A matrix without points passes an empty group to both.
    const std::vector<Json>& p = gruppo(punti, id_intero(m));
    const std::string codice = valore_testo(m, "matrix_id");
    VLM_PROVA(
        scheda_foglio_scrivi(cartella, codice, entita + " " + codice, coppie_campo_valore(ctx, "ce_matrix", m, campi),
                             {sezione_io_ce(ctx, p, "input", ingressi), sezione_io_ce(ctx, p, "output", uscite)}));
  }
  return successo();
}

}  // namespace vlm
