/*
 * Turns hazard and ce_matrix rows into PDF sections: hazards with their matrices nested inside,
 * one grid across matrices, and one section per matrix. The nested and the standalone layouts
 * share blocchi_matrice_ce, which loads a matrix's ce_io rows once and has tabella_io_ce split
 * them by io_type. Its caller supplies the map from hazard id to text and so decides how the
 * hazard reads. An empty selection still yields one section, holding a title and a note.
 */
#include "core/json.h"
#include "core/testo.h"
#include "db/entita.h"
#include "report/griglia_ce.h"
#include "report/sezioni.h"
#include "report/testi.h"

namespace vlm {

namespace {}  // namespace

// Works as a resumable scan: indice is the caller's cursor and is left just past the row returned.
// With rows output, input, input and the cursor at 0, asking for input returns row 1 and leaves 2,
// then returns row 2 and leaves 3, then gives nothing.
std::optional<std::vector<std::string>> io_ce_per_tipo(const ContestoReport& ctx, const std::vector<Json>& punti,
                                                       std::size_t& indice, std::string_view tipo,
                                                       const std::vector<std::string_view>& colonne) {
  while (indice < punti.size()) {
    // The cursor moves before the type test, so a skipped row is still consumed; otherwise the
    // loop would stand on it forever.
    const Json& p = punti[indice++];
    if (valore_testo(p, "io_type") != tipo) continue;
    std::vector<std::string> celle;
    for (auto c : colonne) celle.push_back(cella_testo(ctx, "ce_io", p, c));
    return celle;
  }
  return std::nullopt;
}

// A type other than "input" gets the seven output columns, so the text passed in picks both the
// rows and the layout.
BloccoPdf tabella_io_ce(const ContestoReport& ctx, const std::vector<Json>& punti, std::string_view tipo) {
  const std::vector<std::string_view> colonne =
      tipo == "input"
          ? std::vector<std::string_view>{"tag_number",     "description", "device_type", "signal_type",
                                          "trip_condition", "trip_value",  "units",       "sil_rating"}
          : std::vector<std::string_view>{"tag_number",      "description",        "device_type", "action_type",
                                          "normal_position", "fail_safe_position", "sil_rating"};
  BloccoTabella t;
  // Starts at 0 on each call, because the input and output tables scan the same full list.
  std::size_t i = 0;
  while (auto celle = io_ce_per_tipo(ctx, punti, i, tipo, colonne)) t.righe.push_back(std::move(*celle));
  // A table without rows becomes a note, which is why the result is the general block type and the
  // headings wait until after this test.
  if (t.righe.empty()) return BloccoNota{testo_traduci(ctx.italiano, "label.no_items")};
  for (auto c : colonne) t.intestazioni.push_back(etichetta_campo(ctx.italiano, "ce_io", c));
  return t;
}

// pericoli is keyed by the hazard row's numeric id, not by its printed code. Blocks come out in
// print order: summary boxes, short fields, long texts, inputs, outputs, closing texts.
Risultato<std::vector<BloccoPdf>> blocchi_matrice_ce(const ContestoReport& ctx, const Json& m,
                                                     const MappaId& pericoli) {
  std::vector<BloccoPdf> out;
  const bool it = ctx.italiano;
  BloccoRiquadri r;
  r.voci.push_back({etichetta_campo(it, "ce_matrix", "matrix_id"), valore_testo(m, "matrix_id")});
  r.voci.push_back({etichetta_campo(it, "ce_matrix", "revision"), valore_testo(m, "revision")});
  // The dash stays when hazard_id is absent, is no integer or has no entry in the map.
  std::string pericolo = "—";
  if (const Json* h = json_membro(m, "hazard_id"))
    if (const auto id = intero_json(*h))
      if (const auto trovato = pericoli.find(*id); trovato != pericoli.end()) pericolo = trovato->second;
  r.voci.push_back({etichetta_campo(it, "ce_matrix", "hazard_id"), pericolo});
  r.voci.push_back({etichetta_campo(it, "ce_matrix", "sil_target"), sil_testo(json_membro(m, "sil_target"))});
  r.voci.push_back({etichetta_campo(it, "ce_matrix", "status"), cella_testo(ctx, "ce_matrix", m, "status")});
  out.push_back(std::move(r));
  out.push_back(blocco_campi(ctx, "ce_matrix", m,
                             {"sif_required", "process_safety_time", "response_time_required", "input_voting_required",
                              "logic_voting_required", "output_voting_required", "proof_test_interval"}));
  for (auto& b :
       campi_testo_blocchi(ctx, "ce_matrix", m,
                           {"cause_description", "input_description", "input_logic_description", "effect_description",
                            "consequence_if_no_action", "output_description", "safe_state_description"}))
    out.push_back(std::move(b));
  // One query serves both tables below; the split by io_type happens in memory.
  VLM_ASSEGNA(auto punti, elenco_filtrato(ctx.connessione, "ce_io", {{"matrix_id", id_riga(m)}}));
  out.push_back(BloccoTitolo{testo_traduci(it, "label.inputs"), 3});
  out.push_back(tabella_io_ce(ctx, punti, "input"));
  out.push_back(BloccoTitolo{testo_traduci(it, "label.outputs"), 3});
  out.push_back(tabella_io_ce(ctx, punti, "output"));
  for (auto& b :
       campi_testo_blocchi(ctx, "ce_matrix", m, {"maintenance_requirements", "related_drawings", "related_procedures"}))
    out.push_back(std::move(b));
  return out;
}

Risultato<std::vector<SezionePdf>> sezione_hazards_detail(const ContestoReport& ctx, const Json& params) {
  VLM_ASSEGNA(auto pericoli, righe_da_parametro(ctx.connessione, "hazard", params, "hazard"));
  VLM_ASSEGNA(MappaId categorie, etichette_per_id(ctx.connessione, "hazard_category", {"name"}));
  // The map gives the code alone here, as the hazard's title already heads the section.
  VLM_ASSEGNA(MappaId codici, etichette_per_id(ctx.connessione, "hazard", {"hazard_id"}));
  std::vector<SezionePdf> out;
  if (pericoli.empty()) {
    SezionePdf s;
    s.titolo = testo_traduci(ctx.italiano, "section.hazards.detail");
    s.blocchi.push_back(BloccoNota{testo_traduci(ctx.italiano, "label.no_items")});
    out.push_back(std::move(s));
    return out;
  }
  for (const auto& h : pericoli) {
    SezionePdf s;
    s.titolo = valore_testo(h, "hazard_id") + " — " + valore_testo(h, "title");
    s.nuova_pagina = true;
    s.blocchi.push_back(BloccoRiquadri{
        {{etichetta_campo(ctx.italiano, "hazard", "risk_level"), cella_testo(ctx, "hazard", h, "risk_level")},
         {etichetta_campo(ctx.italiano, "hazard", "sil_target"), sil_testo(json_membro(h, "sil_target"))},
         {etichetta_campo(ctx.italiano, "hazard", "status"), cella_testo(ctx, "hazard", h, "status")}}});
    // The std::get below needs this to hold a BloccoCampi and throws if it holds another block
    // type.
    BloccoPdf campi = blocco_campi(ctx, "hazard", h, {"location", "severity", "likelihood"});
    if (const Json* c = json_membro(h, "category_id"))
      if (const auto id = intero_json(*c))
        if (const auto trovata = categorie.find(*id); trovata != categorie.end()) {
          // The category is stored as a reference and resolved through the map, so its pair is
          // added by hand, ahead of location. An unresolved category leaves the pair out.
          auto& coppie = std::get<BloccoCampi>(campi).coppie;
          coppie.insert(coppie.begin(), {etichetta_campo(ctx.italiano, "hazard", "category_id"), trovata->second});
        }
    s.blocchi.push_back(std::move(campi));
    for (auto& b : campi_testo_blocchi(ctx, "hazard", h,
                                       {"description", "operating_conditions", "environmental_conditions",
                                        "existing_safeguards", "administrative_controls", "ppe_requirements"}))
      s.blocchi.push_back(std::move(b));
    VLM_ASSEGNA(auto matrici, elenco_filtrato(ctx.connessione, "ce_matrix", {{"hazard_id", id_riga(h)}}));
    if (!matrici.empty()) {
      s.blocchi.push_back(BloccoTitolo{testo_traduci(ctx.italiano, "label.related_ce"), 2});
      for (const auto& m : matrici) {
        // The matrix's blocks join the hazard's own section, so their level 3 headings sit under
        // the level 2 heading above.
        VLM_ASSEGNA(auto blocchi, blocchi_matrice_ce(ctx, m, codici));
        for (auto& b : blocchi) s.blocchi.push_back(std::move(b));
      }
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vlm

namespace vlm {

namespace {

SezionePdf sezione_vuota(const ContestoReport& ctx, std::string_view chiave_titolo) {
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, chiave_titolo);
  s.blocchi.push_back(BloccoNota{testo_traduci(ctx.italiano, "label.no_items")});
  return s;
}

}  // namespace

Risultato<std::vector<SezionePdf>> sezione_ce_grid(const ContestoReport& ctx, const Json& params) {
  VLM_ASSEGNA(auto matrici, righe_da_parametro(ctx.connessione, "ce_matrix", params, "matrix"));
  VLM_ASSEGNA(GrigliaCe g, griglia_ce_costruisci(ctx, matrici));
  std::vector<SezionePdf> out;
  // Tests the built grid and not the selection, so matrices that give no grid rows also end in the
  // note.
  if (g.righe.empty()) {
    out.push_back(sezione_vuota(ctx, "section.ce.grid"));
    return out;
  }
  // Leading columns copied as they stand. The grid's headings and each row's cells must hold at
  // least this many, because the iterators below step that far.
  constexpr std::size_t FISSE = 6;
  BloccoTabella t;
  t.intestazioni.assign(g.intestazioni.begin(), g.intestazioni.begin() + FISSE);
  for (const auto& e : g.effetti)
    t.intestazioni.push_back(e.tipo_azione.empty() ? e.tag : e.tag + "\n" + e.tipo_azione);
  t.pesi = {8, 7, 7, 5, 18, 8};
  // Adds a weight of 6 per effect: three effects give nine weights, 8, 7, 7, 5, 18, 8, 6, 6, 6.
  t.pesi.resize(FISSE + g.effetti.size(), 6);
  for (auto& r : g.righe) {
    std::vector<std::string> celle(std::make_move_iterator(r.celle.begin()),
                                   std::make_move_iterator(r.celle.begin() + FISSE));
    std::vector<ColoreCella> sfondi(FISSE);
    // Marks must follow the order of g.effetti, which named the columns. Text and colour are
    // pushed together so both lists keep the same length: a mark of 2 prints "SIL 2" with its
    // colour, an unset one a plain empty cell.
    for (const auto& segno : r.segni) {
      celle.push_back(segno ? "SIL " + std::to_string(*segno) : "");
      sfondi.push_back(segno ? colore_sil(*segno) : ColoreCella{});
    }
    t.righe.push_back(std::move(celle));
    t.sfondi.push_back(std::move(sfondi));
  }
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, "section.ce.grid");
  s.blocchi.push_back(std::move(t));
  out.push_back(std::move(s));
  return out;
}

Risultato<std::vector<SezionePdf>> sezione_ce_matrices(const ContestoReport& ctx, const Json& params) {
  VLM_ASSEGNA(auto matrici, righe_da_parametro(ctx.connessione, "ce_matrix", params, "matrix"));
  VLM_ASSEGNA(MappaId pericoli, etichette_per_id(ctx.connessione, "hazard", {"hazard_id", "title"}));
  std::vector<SezionePdf> out;
  if (matrici.empty()) {
    out.push_back(sezione_vuota(ctx, "section.ce.matrices"));
    return out;
  }
  for (const auto& m : matrici) {
    SezionePdf s;
    s.titolo = testo_traduci(ctx.italiano, "entity.ce_matrix") + " — " + valore_testo(m, "matrix_id");
    // False for the first section and true for the later ones, so it has to be read before the
    // push below.
    s.nuova_pagina = !out.empty();
    VLM_ASSEGNA(s.blocchi, blocchi_matrice_ce(ctx, m, pericoli));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vlm
