/*
 * Builds the risk analysis part of the report: a hazard list, the severity by likelihood matrix,
 * HAZOP worksheets and LOPA scenarios. Each builder loads its rows, resolves references through
 * id-to-text maps, and fills tables in which texts and cell colours are parallel lists that must
 * agree in order and length. The colour and SIL helpers near the top also serve other report
 * sections. LOPA results are computed anew from the stored frequencies and layer PFDs while the
 * section is built.
 */
#include "calc/lopa.h"
#include "core/json.h"
#include "core/testo.h"
#include "db/entita.h"
#include "pdf/testi_pagina.h"
#include "report/sezioni.h"
#include "report/testi.h"

namespace vlm {

namespace {

// The text of a map entry for an integer column, none when absent.
const std::string* da_mappa(const MappaId& m, const Json& riga, std::string_view colonna) {
  // The pointer refers into the map, so the map must outlive its use. Returning null instead of a
  // text lets the caller choose a dash or an empty cell.
  const auto id = json_intero(riga, colonna);
  if (!id) return nullptr;
  const auto it = m.find(*id);
  return it == m.end() ? nullptr : &it->second;
}

// Stands in for a whole result: one titled section whose single block is the note that there are
// no items.
std::vector<SezionePdf> nessun_elemento(const ContestoReport& ctx, std::string_view chiave_titolo) {
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, chiave_titolo);
  s.blocchi.push_back(BloccoNota{testo_traduci(ctx.italiano, "label.no_items")});
  std::vector<SezionePdf> out;
  out.push_back(std::move(s));
  return out;
}

std::string codice_titolo(const Json& riga, std::string_view codice) {
  return valore_testo(riga, codice) + " — " + valore_testo(riga, "title");
}

// Takes full translation keys, so one table can mix field names with general labels such as
// "label.ce_count".
std::vector<std::string> intestazioni(const ContestoReport& ctx, const std::vector<std::string_view>& chiavi) {
  std::vector<std::string> out;
  for (auto k : chiavi) out.push_back(testo_traduci(ctx.italiano, k));
  return out;
}

// Cell without a fill of its own; the coloured values below set the first member to true.
constexpr ColoreCella NESSUNO{};

}  // namespace

// Expects the stored code, not its translation. An unknown or empty code leaves the cell
// uncoloured.
ColoreCella colore_livello_rischio(std::string_view l) {
  if (l == "low") return {true, 212, 237, 218};
  if (l == "medium") return {true, 255, 243, 205};
  if (l == "high") return {true, 255, 229, 180};
  if (l == "very_high") return {true, 248, 215, 218};
  return {};
}

// Levels 1, 2 and 3 share the colours of low, medium and high risk, and 0 is grey. The default
// takes 4 and whatever else falls outside 0 to 3, negative numbers included.
ColoreCella colore_sil(std::int64_t sil) {
  switch (sil) {
    case 0: return {true, 242, 244, 247};
    case 1: return {true, 212, 237, 218};
    case 2: return {true, 255, 243, 205};
    case 3: return {true, 255, 229, 180};
    default: return {true, 248, 215, 218};
  }
}

// A null pointer is allowed and, like a value that is no integer, gives the dash; a stored 0 is a
// real level and gives "SIL 0".
std::string sil_testo(const Json* v) {
  const auto n = v ? intero_json(*v) : std::nullopt;
  return n ? "SIL " + std::to_string(*n) : "—";
}

Risultato<std::vector<SezionePdf>> sezione_hazards_summary(const ContestoReport& ctx, const Json&) {
  VLM_ASSEGNA(auto pericoli, entita_elenca(ctx.connessione, "hazard", nullptr));
  VLM_ASSEGNA(MappaId categorie, etichette_per_id(ctx.connessione, "hazard_category", {"name"}));
  // Matrices are loaded once and counted in memory for each hazard, which avoids a query per row.
  VLM_ASSEGNA(auto matrici, entita_elenca(ctx.connessione, "ce_matrix", nullptr));
  SezionePdf s;
  s.titolo = testo_traduci(ctx.italiano, "section.hazards.summary");
  // Added before the empty test, so a project without hazards still states a total of 0.
  s.blocchi.push_back(
      BloccoCampi{{{testo_traduci(ctx.italiano, "label.total_hazards"), std::to_string(pericoli.size())}}});
  if (pericoli.empty()) {
    s.blocchi.push_back(BloccoNota{testo_traduci(ctx.italiano, "label.no_items")});
  } else {
    BloccoTabella t;
    t.intestazioni = intestazioni(ctx, {"field.hazard.hazard_id", "field.hazard.title", "field.hazard.category_id",
                                        "field.hazard.severity", "field.hazard.likelihood", "field.hazard.risk_level",
                                        "field.hazard.sil_target", "label.ce_count", "field.hazard.status"});
    // One weight per column, in heading order; the cells and colours below follow the same nine
    // positions.
    t.pesi = {8, 22, 12, 12, 12, 10, 6, 5, 9};
    for (const auto& h : pericoli) {
      const std::string* categoria = da_mappa(categorie, h, "category_id");
      const Json id = id_riga(h);
      std::size_t ce = 0;
      for (const auto& m : matrici) {
        const Json* rif = json_membro(m, "hazard_id");
        // A matrix without a hazard is left out before the comparison, so a null reference cannot
        // match.
        if (rif && !rif->is_null() && json_uguali(*rif, id)) ++ce;
      }
      // Read again as a number for the colour, while the cell text comes from sil_testo; without
      // an integer the cell shows a dash and no colour.
      const auto sil = json_intero(h, "sil_target");
      t.righe.push_back({valore_testo(h, "hazard_id"), valore_testo(h, "title"), categoria ? *categoria : "—",
                         cella_testo(ctx, "hazard", h, "severity"), cella_testo(ctx, "hazard", h, "likelihood"),
                         cella_testo(ctx, "hazard", h, "risk_level"), sil_testo(json_membro(h, "sil_target")),
                         std::to_string(ce), cella_testo(ctx, "hazard", h, "status")});
      // Just the sixth and seventh cells, risk level and SIL target, can have a colour.
      t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO,
                          colore_livello_rischio(valore_testo(h, "risk_level")), sil ? colore_sil(*sil) : NESSUNO,
                          NESSUNO, NESSUNO});
    }
    s.blocchi.push_back(std::move(t));
  }
  std::vector<SezionePdf> out;
  out.push_back(std::move(s));
  return out;
}

// Lays out a fixed 5 by 5 grid: likelihood 1 to 5 from left to right, severity down the side, with
// the hazards counted into the matching cells.
Risultato<std::vector<SezionePdf>> sezione_risk_matrix(const ContestoReport& ctx, const Json&) {
  VLM_ASSEGNA(auto matrice, entita_elenca(ctx.connessione, "risk_matrix", nullptr));
  VLM_ASSEGNA(auto pericoli, entita_elenca(ctx.connessione, "hazard", nullptr));
  BloccoTabella t;
  t.intestazioni.push_back(testo_traduci(ctx.italiano, "label.severity_likelihood"));
  for (int j = 1; j <= 5; ++j)
    t.intestazioni.push_back("L" + std::to_string(j) + " " +
                             etichetta_enum(ctx.italiano, "risk_matrix", "likelihood", std::to_string(j)));
  t.pesi = {20, 16, 16, 16, 16, 16};
  // Counts down so that the highest severity is the top row.
  for (int s = 5; s >= 1; --s) {
    std::vector<std::string> riga{"S" + std::to_string(s) + " " +
                                  etichetta_enum(ctx.italiano, "risk_matrix", "severity", std::to_string(s))};
    // Starts with the plain colour of the severity label, which keeps colours and texts aligned.
    std::vector<ColoreCella> colori{NESSUNO};
    for (int j = 1; j <= 5; ++j) {
      const Json* trovata = nullptr;
      // The first row for the pair wins and later duplicates are ignored. A row lacking either
      // number cannot match, since an empty optional differs from every integer.
      for (const auto& m : matrice)
        if (json_intero(m, "severity") == s && json_intero(m, "likelihood") == j) {
          trovata = &m;
          break;
        }
      // A pair that the risk_matrix rows do not define gets a dash and no hazard count.
      if (!trovata) {
        riga.push_back("—");
        colori.push_back(NESSUNO);
        continue;
      }
      // A full cell has up to three lines: the risk level, the SIL, and the number of hazards in
      // brackets, such as "(3)". The last line is dropped when the count is 0.
      std::string cella = cella_testo(ctx, "risk_matrix", *trovata, "risk_level") + "\n" +
                          sil_testo(json_membro(*trovata, "sil_target"));
      std::size_t n = 0;
      for (const auto& h : pericoli)
        if (json_intero(h, "severity") == s && json_intero(h, "likelihood") == j) ++n;
      if (n > 0) cella += "\n(" + std::to_string(n) + ")";
      riga.push_back(std::move(cella));
      // The colour needs the raw code, whereas the cell above shows the translated level.
      colori.push_back(colore_livello_rischio(valore_testo(*trovata, "risk_level")));
    }
    t.righe.push_back(std::move(riga));
    t.sfondi.push_back(std::move(colori));
  }
  SezionePdf sez;
  sez.titolo = testo_traduci(ctx.italiano, "section.risk_matrix");
  sez.blocchi.push_back(std::move(t));
  std::vector<SezionePdf> out;
  out.push_back(std::move(sez));
  return out;
}

// Walks three levels, study, node and entry, with a query for the children at each step. A study
// becomes a section; its nodes become headings and tables inside it.
Risultato<std::vector<SezionePdf>> sezione_hazop_worksheet(const ContestoReport& ctx, const Json& params) {
  VLM_ASSEGNA(auto studi, righe_da_parametro(ctx.connessione, "hazop_study", params, "study"));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  if (studi.empty()) return nessun_elemento(ctx, "section.hazop.worksheet");
  std::vector<SezionePdf> out;
  for (const auto& st : studi) {
    SezionePdf s;
    s.titolo = codice_titolo(st, "study_id");
    s.nuova_pagina = true;
    s.blocchi.push_back(blocco_campi(ctx, "hazop_study", st, {"study_id", "study_date", "status"}));
    for (auto& b : campi_testo_blocchi(ctx, "hazop_study", st, {"scope", "notes"})) s.blocchi.push_back(std::move(b));
    VLM_ASSEGNA(auto nodi, elenco_filtrato(ctx.connessione, "hazop_node", {{"study_id", id_riga(st)}}));
    for (const auto& n : nodi) {
      s.blocchi.push_back(BloccoTitolo{testo_traduci(ctx.italiano, "label.node") + " " +
                                           valore_testo(n, "node_number") + " — " + valore_testo(n, "name"),
                                       2});
      s.blocchi.push_back(blocco_campi(ctx, "hazop_node", n, {"drawing_reference"}));
      for (auto& b : campi_testo_blocchi(ctx, "hazop_node", n, {"design_intent"})) s.blocchi.push_back(std::move(b));
      // A node without entries keeps its heading and fields and ends in a note; the continue skips
      // the table alone, and the next node follows.
      VLM_ASSEGNA(auto voci, elenco_filtrato(ctx.connessione, "hazop_entry", {{"node_id", id_riga(n)}}));
      if (voci.empty()) {
        s.blocchi.push_back(BloccoNota{testo_traduci(ctx.italiano, "label.no_items")});
        continue;
      }
      BloccoTabella t;
      t.intestazioni = intestazioni(ctx, {"field.hazop_entry.deviation", "field.hazop_entry.possible_causes",
                                          "field.hazop_entry.consequences", "field.hazop_entry.existing_safeguards",
                                          "field.hazop_entry.severity", "field.hazop_entry.likelihood",
                                          "field.hazop_entry.risk_level", "field.hazop_entry.recommendation",
                                          "field.hazop_entry.action_owner_id", "field.hazop_entry.action_status"});
      // Ten weights for ten columns; severity and likelihood are narrow because their cells hold
      // bare numbers.
      t.pesi = {12, 14, 14, 12, 4, 4, 8, 14, 9, 7};
      for (const auto& e : voci) {
        // Printed as plain numbers to fit those columns, with an empty cell when there is no
        // integer.
        const auto sev = json_intero(e, "severity");
        const auto lik = json_intero(e, "likelihood");
        const std::string* responsabile = da_mappa(utenti, e, "action_owner_id");
        t.righe.push_back({cella_testo(ctx, "hazop_entry", e, "deviation"),
                           cella_testo(ctx, "hazop_entry", e, "possible_causes"),
                           cella_testo(ctx, "hazop_entry", e, "consequences"),
                           cella_testo(ctx, "hazop_entry", e, "existing_safeguards"), sev ? std::to_string(*sev) : "",
                           lik ? std::to_string(*lik) : "", cella_testo(ctx, "hazop_entry", e, "risk_level"),
                           cella_testo(ctx, "hazop_entry", e, "recommendation"), responsabile ? *responsabile : "",
                           cella_testo(ctx, "hazop_entry", e, "action_status")});
        // The seventh cell, the risk level, is the one that takes a colour.
        t.sfondi.push_back({NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO, NESSUNO,
                            colore_livello_rischio(valore_testo(e, "risk_level")), NESSUNO, NESSUNO, NESSUNO});
      }
      s.blocchi.push_back(std::move(t));
    }
    out.push_back(std::move(s));
  }
  return out;
}

// For each scenario prints the stored data, then the protection layers, then the outcome that
// lopa_calcola derives from them.
Risultato<std::vector<SezionePdf>> sezione_lopa_scenarios(const ContestoReport& ctx, const Json& params) {
  VLM_ASSEGNA(auto scenari, righe_da_parametro(ctx.connessione, "lopa_scenario", params, "scenario"));
  VLM_ASSEGNA(MappaId pericoli, etichette_per_id(ctx.connessione, "hazard", {"hazard_id", "title"}));
  VLM_ASSEGNA(MappaId sif, etichette_per_id(ctx.connessione, "sif", {"sif_id"}));
  if (scenari.empty()) return nessun_elemento(ctx, "section.lopa.scenarios");
  // A missing or non-numeric frequency enters the calculation as 0.
  auto numero = [](const Json* v) { return v && v->is_number() ? v->get<double>() : 0.0; };
  std::vector<SezionePdf> out;
  for (const auto& sc : scenari) {
    SezionePdf s;
    s.titolo = codice_titolo(sc, "scenario_id");
    s.nuova_pagina = true;
    BloccoPdf campi = blocco_campi(ctx, "lopa_scenario", sc,
                                   {"status", "severity", "initiating_event_frequency", "target_frequency"});
    // The hazard is put ahead of the other fields as resolved text; an unknown id leaves the pair
    // out.
    if (const std::string* h = da_mappa(pericoli, sc, "hazard_id")) {
      auto& coppie = std::get<BloccoCampi>(campi).coppie;
      coppie.insert(coppie.begin(), {etichetta_campo(ctx.italiano, "lopa_scenario", "hazard_id"), *h});
    }
    s.blocchi.push_back(std::move(campi));
    for (auto& b : campi_testo_blocchi(ctx, "lopa_scenario", sc, {"initiating_cause", "consequence_description"}))
      s.blocchi.push_back(std::move(b));
    VLM_ASSEGNA(auto strati, elenco_filtrato(ctx.connessione, "lopa_layer", {{"scenario_id", id_riga(sc)}}));
    s.blocchi.push_back(BloccoTitolo{testo_traduci(ctx.italiano, "label.protection_layers"), 3});
    // Filled while the layer table is built and then passed to the calculation. It stays empty for
    // a scenario without layers, and the calculation still runs.
    std::vector<double> pfd;
    if (strati.empty()) {
      s.blocchi.push_back(BloccoNota{testo_traduci(ctx.italiano, "label.no_items")});
    } else {
      BloccoTabella t;
      t.intestazioni = intestazioni(ctx, {"field.lopa_layer.layer_type", "field.lopa_layer.description",
                                          "field.lopa_layer.pfd", "field.lopa_layer.linked_sif_id"});
      t.pesi = {22, 46, 14, 18};
      for (const auto& l : strati) {
        const Json* p = json_membro(l, "pfd");
        // A layer whose PFD is no number is listed with a dash and adds nothing to pfd: layers of
        // 0.1, none and 0.01 print three rows but pass on two values.
        const bool numerico = p && p->is_number();
        if (numerico) pfd.push_back(p->get<double>());
        const std::string* collegata = da_mappa(sif, l, "linked_sif_id");
        t.righe.push_back({cella_testo(ctx, "lopa_layer", l, "layer_type"), valore_testo(l, "description"),
                           numerico ? numero_scientifico(p->get<double>(), 2, ctx.virgola_decimale) : "—",
                           collegata ? *collegata : ""});
      }
      s.blocchi.push_back(std::move(t));
    }
    const EsitoLopa e = lopa_calcola(numero(json_membro(sc, "initiating_event_frequency")),
                                     numero(json_membro(sc, "target_frequency")), pfd);
    s.blocchi.push_back(BloccoTitolo{testo_traduci(ctx.italiano, "label.results"), 3});
    BloccoTabella r;
    r.intestazioni = intestazioni(ctx, {"label.mitigated_frequency", "label.rrf_achieved", "label.acceptable",
                                        "label.additional_pfd", "label.required_sil"});
    const bool v = ctx.virgola_decimale;
    std::string accettabile = "—";
    ColoreCella colore_accettabile{};
    // Three outcomes are possible: yes in green, no in red, or an uncoloured dash when the
    // calculation gives no verdict.
    if (e.rischioAccettabile) {
      accettabile = testo_traduci(ctx.italiano, *e.rischioAccettabile ? "label.yes" : "label.no");
      colore_accettabile = *e.rischioAccettabile ? ColoreCella{true, 212, 237, 218} : ColoreCella{true, 248, 215, 218};
    }
    // The optional results print a dash when unset, whereas the mitigated frequency and the
    // required SIL have a value in every case.
    r.righe.push_back({numero_scientifico(e.frequenzaMitigata, 2, v),
                       e.rrfOttenuta ? numero_formatta_pdf(*e.rrfOttenuta, 1, v) : "—", accettabile,
                       e.pfdAggiuntivaRichiesta ? numero_scientifico(*e.pfdAggiuntivaRichiesta, 2, v) : "—",
                       "SIL " + std::to_string(e.silRichiesto)});
    // Colours the verdict and the required SIL, the third and fifth cells.
    r.sfondi.push_back({NESSUNO, NESSUNO, colore_accettabile, NESSUNO, colore_sil(e.silRichiesto)});
    s.blocchi.push_back(std::move(r));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vlm
