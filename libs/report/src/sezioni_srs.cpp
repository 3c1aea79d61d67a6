/*
 * Builds the PDF sections of the safety requirements specifications: one section for each "srs"
 * row picked by the parameters, or a single section with a note when there is none. Each section
 * is a list of blocks filled in print order: identity boxes, integrity requirements, grouped
 * requirement fields, input and output tables, compliance checks, revisions, cross references and
 * signatures. The users' names are read once and shared by all the sections. The SIF's data and
 * its evaluation are optional, so when either cannot be read its parts are left out and the rest
 * still prints.
 */
#include "core/json.h"
#include "core/testo.h"
#include "documenti/srs_flusso.h"
#include "pdf/testi_pagina.h"
#include "report/sezioni.h"
#include "report/testi.h"
#include "sif/verifica.h"

#include <algorithm>

namespace vlm {

namespace {

// One titled group of columns of the "srs" table; `titolo` is a text key, translated only when the
// group is printed.
struct GruppoSrs {
  std::string_view titolo;
  std::vector<std::string_view> colonne;  // in print order; split by campo_testo_lungo
};

// The fourteen groups of requirement fields, each with its heading.
const std::vector<GruppoSrs>& gruppi_campi_srs() {
  // Built on the first call and kept for the whole process. The views point at string literals, so
  // they stay valid wherever they are copied.
  static const std::vector<GruppoSrs> g = {
      {"section.srsSafeState",
       {"dangerous_output_combinations", "safety_function_description", "functional_requirement", "fail_safe_state"}},
      {"section.srsProcess", {"operating_modes", "process_description", "process_conditions", "process_hazards"}},
      {"section.srsDemand",
       {"demand_rate", "process_safety_time", "response_time_requirement", "max_spurious_trip_rate", "demand_source"}},
      {"section.inputs", {"input_range", "input_accuracy_required", "input_description", "trip_settings"}},
      {"section.srsOutputsLogic", {"energize_to_trip", "output_description", "output_actions", "logic_description"}},
      {"section.srsOperation",
       {"manual_shutdown_requirements", "reset_requirements", "startup_restart_requirements", "bypass_requirements"}},
      {"section.srsFaults", {"mttr_hours", "fault_response_requirements", "diagnostic_testing"}},
      {"section.srsInterfaces",
       {"interface_requirements", "operator_interface_requirements", "alarm_requirements",
        "application_program_requirements"}},
      {"section.srsIntegrity",
       {"systematic_capability", "hardware_fault_tolerance", "safe_failure_fraction", "common_cause_requirements"}},
      {"section.srsTesting", {"proof_test_interval", "partial_stroke_testing"}},
      {"section.maintenance", {"maintenance_procedure", "spare_parts_requirements", "calibration_requirements"}},
      {"section.environment", {"temperature_range", "humidity_range", "vibration_requirements", "emc_requirements"}},
      {"section.documentation",
       {"design_documentation_required", "operational_procedures_required", "training_requirements"}},
      {"section.vv", {"verification_requirements", "validation_requirements", "acceptance_criteria"}},
  };
  return g;
}

// Lays out one table of SIF inputs or outputs. The five headings, the five weights and the five
// cells of each row match by position, so a new column must be added to all three.
BloccoPdf tabella_io(const ContestoReport& ctx, const std::vector<RigaIoSrs>& righe) {
  const bool it = ctx.italiano;
  BloccoTabella t;
  // The headings borrow the field labels of two other tables, since these rows join data of both.
  t.intestazioni = {testo_traduci(it, "label.tag"), etichetta_campo(it, "ce_io", "description"),
                    etichetta_campo(it, "sif_device", "trip_condition"),
                    etichetta_campo(it, "sif_device", "trip_value"), etichetta_campo(it, "sif_device", "safe_state")};
  // Relative column widths, here adding up to 100.
  t.pesi = {16, 34, 14, 14, 22};
  // A row without a trip value keeps its place with an empty cell, so a missing value is not
  // mistaken for a zero.
  for (const auto& r : righe)
    t.righe.push_back({r.tag, r.descrizione, r.condizioneTrip,
                       r.valoreTrip ? numero_formatta_pdf(*r.valoreTrip, 3, ctx.virgola_decimale) : "", r.statoSicuro});
  return t;
}

}  // namespace

// Chooses the checks that belong in this document: every code starting with "srs_", plus two codes
// that lack the prefix and must be named in full.
bool controllo_della_srs(const Controllo& c) {
  return c.codice.starts_with("srs_") || c.codice == "intervento_spurio" || c.codice == "modo_domanda";
}

// Tells long prose columns, printed as text blocks, from short ones, printed as label and value
// pairs. The choice rests on the column's name alone, so a new column falls on one side by its
// ending.
bool campo_testo_lungo(std::string_view colonna) {
  // These short values must be ruled out before the endings are tried: "humidity_range" would
  // otherwise match "range", and "partial_stroke_testing" would match "testing".
  for (std::string_view escluso : {"input_range", "humidity_range", "sil_requirement", "temperature_range",
                                   "partial_stroke_testing", "response_time_requirement"})
    if (colonna == escluso) return false;
  // The endings are case-sensitive: "diagnostic_testing" is long, while "input_accuracy_required"
  // matches none of them and stays short.
  for (std::string_view fine : {"description", "requirement", "requirements", "conditions", "hazards", "settings",
                                "actions", "state", "testing", "procedure", "criteria", "range"})
    if (colonna.ends_with(fine)) return true;
  return false;
}

// Joins a person's name and a date into one signature value. Either half may be missing.
CoppiaCampo firma_srs_coppia(const ContestoReport& ctx, const Json& srs, const MappaId& utenti,
                             std::string_view colonna_persona, std::string_view colonna_data) {
  std::string nome;
  // The name stays empty both when the column holds no id and when the id is not among the users.
  if (const auto id = json_intero(srs, colonna_persona))
    if (const auto trovato = utenti.find(*id); trovato != utenti.end()) nome = trovato->second;
  // The trimming removes the blank left by a missing half; with both halves missing the value
  // becomes empty, which the caller tests to drop the signature.
  return {etichetta_campo(ctx.italiano, "srs", colonna_persona),
          testo_rifilato(nome + " " + cella_testo(ctx, "srs", srs, colonna_data))};
}

Risultato<std::vector<SezionePdf>> sezione_srs_document(const ContestoReport& ctx, const Json& params) {
  const bool it = ctx.italiano;
  VLM_ASSEGNA(auto righe, righe_da_parametro(ctx.connessione, "srs", params, "srs"));
  VLM_ASSEGNA(MappaId utenti, nomi_utenti(ctx.connessione));
  std::vector<SezionePdf> out;
  // An empty selection still gives one section, so the reader sees a note instead of nothing.
  if (righe.empty()) {
    SezionePdf s;
    s.titolo = testo_traduci(it, "section.srs.document");
    s.blocchi.push_back(BloccoNota{testo_traduci(it, "label.no_items")});
    out.push_back(std::move(s));
    return out;
  }
  for (const auto& srs : righe) {
    SezionePdf s;
    s.titolo = valore_testo(srs, "document_number") + " — " + valore_testo(srs, "title");
    s.nuova_pagina = true;
    // A reference into `s`, to be used only until `s` is moved into `out` at the end of the loop.
    auto& b = s.blocchi;

    // The SIF's data; without them the parts that need them print nothing.
    std::optional<DatiSifSrs> dati;
    if (auto letti = srs_dati_sif_leggi(ctx.connessione, json_intero(srs, "id").value_or(0)); letti.ok())
      dati = std::move(*letti);

    // The SIF box is kept with an empty value when its data are missing, so the row always has
    // four boxes.
    b.push_back(BloccoRiquadri{{{etichetta_campo(it, "srs", "document_number"), valore_testo(srs, "document_number")},
                                {etichetta_campo(it, "srs", "revision"), valore_testo(srs, "revision")},
                                {testo_traduci(it, "entity.sif"), dati ? dati->codiceSif : ""},
                                {etichetta_campo(it, "srs", "status"), cella_testo(ctx, "srs", srs, "status")}}});
    BloccoPdf requisiti = blocco_campi(ctx, "srs", srs, {"sil_requirement", "pfd_target"});
    if (dati) {
      // The demand mode and required range join the same block as the SRS's own fields. std::get
      // throws if blocco_campi ever returns another kind of block.
      auto& coppie = std::get<BloccoCampi>(requisiti).coppie;
      coppie.push_back(
          {etichetta_campo(it, "sif", "demand_mode"), etichetta_enum(it, "sif", "demand_mode", dati->demandMode)});
      if (!dati->intervalloTesto.empty())
        coppie.push_back({testo_traduci(it, "label.required_range"), dati->intervalloTesto});
    }
    b.push_back(std::move(requisiti));

    for (const auto& g : gruppi_campi_srs()) {
      BloccoCampi campi;
      std::vector<std::string_view> lunghi;
      // Splits the group by length, so short fields print before long ones whatever their listed
      // order. In "section.srsFaults", "mttr_hours" becomes a pair and the other two columns
      // become texts.
      for (auto c : g.colonne) {
        if (campo_testo_lungo(c)) {
          lunghi.push_back(c);
          continue;
        }
        std::string v = cella_testo(ctx, "srs", srs, c);
        if (!v.empty()) campi.coppie.push_back({etichetta_campo(it, "srs", c), std::move(v)});
      }
      auto testi = campi_testo_blocchi(ctx, "srs", srs, lunghi);
      // A group with nothing filled in leaves no orphan heading.
      if (campi.coppie.empty() && testi.empty()) continue;
      b.push_back(BloccoTitolo{testo_traduci(it, g.titolo), 2});
      b.push_back(std::move(campi));
      for (auto& x : testi) b.push_back(std::move(x));
    }

    if (dati) {
      // Pointers to the two lists avoid copying them; each list is skipped with its heading when
      // empty.
      for (const auto& [righe_io, chiave] :
           {std::pair{&dati->input, "label.inputs"}, std::pair{&dati->output, "label.outputs"}}) {
        if (righe_io->empty()) continue;
        b.push_back(BloccoTitolo{testo_traduci(it, chiave) + " (" + dati->codiceSif + ")", 3});
        b.push_back(tabella_io(ctx, *righe_io));
      }
    }

    if (const auto sif_id = json_intero(srs, "sif_id")) {
      auto calcolo = sif::sif_valutazione_completa(ctx.connessione, *sif_id);
      if (calcolo.ok()) {
        // These pointers refer to checks owned by `calcolo`, so they must not outlive this block.
        std::vector<const Controllo*> scelti;
        for (const auto& c : calcolo->conformita.controlli)
          if (controllo_della_srs(c)) scelti.push_back(&c);
        if (!scelti.empty()) {
          b.push_back(BloccoTitolo{testo_traduci(it, "label.compliance_checks"), 3});
          // The overall outcome is worked out from the chosen checks alone, not from all the
          // checks of the SIF.
          b.push_back(
              BloccoCampi{{{testo_traduci(it, "label.compliance_overall"), esito_testo(ctx, esito_peggiore(scelti))}}});
          b.push_back(tabella_controlli(ctx, scelti));
          b.push_back(BloccoNota{testo_traduci(it, "label.compliance_note")});
        }
      }
    }

    VLM_ASSEGNA(auto revisioni, elenco_filtrato(ctx.connessione, "srs_revision", {{"srs_id", id_riga(srs)}}));
    if (!revisioni.empty()) {
      b.push_back(BloccoTitolo{testo_traduci(it, "entity.srs_revision"), 2});
      BloccoTabella t;
      for (auto c : {"revision_number", "revision_date", "revised_by", "revision_description", "approved"})
        t.intestazioni.push_back(etichetta_campo(it, "srs_revision", c));
      t.pesi = {10, 14, 18, 46, 12};
      for (const auto& r : revisioni) {
        // An unknown or missing reviser leaves the cell empty, but the revision is still listed.
        std::string autore;
        if (const auto u = json_intero(r, "revised_by"))
          if (const auto trovato = utenti.find(*u); trovato != utenti.end()) autore = trovato->second;
        t.righe.push_back({valore_testo(r, "revision_number"), cella_testo(ctx, "srs_revision", r, "revision_date"),
                           std::move(autore), valore_testo(r, "revision_description"),
                           cella_testo(ctx, "srs_revision", r, "approved")});
      }
      b.push_back(std::move(t));
    }

    VLM_ASSEGNA(auto riferimenti, elenco_filtrato(ctx.connessione, "srs_cross_reference", {{"srs_id", id_riga(srs)}}));
    if (!riferimenti.empty()) {
      b.push_back(BloccoTitolo{testo_traduci(it, "entity.srs_cross_reference"), 2});
      // One list drives both headings and cells, so they cannot drift apart; the weights below
      // still need one entry per column.
      const std::vector<std::string_view> colonne = {"reference_type", "reference_number", "reference_title",
                                                     "relationship"};
      BloccoTabella t;
      for (auto c : colonne) t.intestazioni.push_back(etichetta_campo(it, "srs_cross_reference", c));
      t.pesi = {18, 18, 30, 34};
      for (const auto& r : riferimenti) {
        std::vector<std::string> celle;
        for (auto c : colonne) celle.push_back(cella_testo(ctx, "srs_cross_reference", r, c));
        t.righe.push_back(std::move(celle));
      }
      b.push_back(std::move(t));
    }

    BloccoCampi firme;
    for (auto [persona, data] : {std::pair{"reviewed_by", "review_date"}, std::pair{"approved_by", "approval_date"},
                                 std::pair{"implemented_by", "implementation_date"}}) {
      CoppiaCampo c = firma_srs_coppia(ctx, srs, utenti, persona, data);
      // A signature with only a name or only a date is still printed.
      if (!c.valore.empty()) firme.coppie.push_back(std::move(c));
    }
    b.push_back(std::move(firme));
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace vlm
