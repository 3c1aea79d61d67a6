/*
 * Keeps the static catalogue of report sections and the list of standard prints, and converts
 * both, as well as a user's selection, to and from JSON. Each catalogue entry ties an id to its
 * text keys, optional parameter, roles and builder function, so composing a report starts from a
 * lookup by id. The standard prints are named lists of those ids, published as ready selections
 * that use the same JSON layout the reader accepts. The reader checks types only: whether an id
 * exists and whether the user may print it is decided when the document is composed.
 */
#include "report/catalogo.h"

#include "core/testo.h"
#include "pdf/testi_pagina.h"
#include "report/sezioni.h"
#include "report/sezioni_registri.h"
#include "report/testi.h"

#include <algorithm>

namespace vlm {

namespace {

// Shared by every catalogue entry. The same list feeds the "consentita" flag in sezioni_json and
// the permission check made while composing, so a change here moves both together.
constexpr std::string_view RUOLI[] = {"amministratore", "project_manager", "safety_engineer", "team_member"};

// Each parameter holds its name inside params, the text key of its label, the table its values
// come from and whether it is mandatory. None is mandatory here, so the composer passes a
// selection without them on to the builder instead of stopping with report.missing_parameter. The
// objects have static storage, which lets the standard prints keep plain pointers to them.
constexpr ParametroSezione P_HAZARD{"hazard", "param.hazard", "hazard", false};
constexpr ParametroSezione P_STUDY{"study", "param.hazop_study", "hazop_study", false};
constexpr ParametroSezione P_SCENARIO{"scenario", "param.lopa_scenario", "lopa_scenario", false};
constexpr ParametroSezione P_MATRIX{"matrix", "param.ce_matrix", "ce_matrix", false};
constexpr ParametroSezione P_SIF{"sif", "param.sif", "sif", false};
constexpr ParametroSezione P_SRS{"srs", "param.srs", "srs", false};

// Section ids that look like error keys of other areas are written as raw literals, so
// the check of the error keys does not take them for keys.
const VoceSezione CATALOGO[] = {
    {R"(project.summary)", "section.project.summary", "group.project", std::nullopt, RUOLI, sezione_project_summary,
     false},
    {"hazards.summary", "section.hazards.summary", "group.pha", std::nullopt, RUOLI, sezione_hazards_summary, false},
    {"hazards.detail", "section.hazards.detail", "group.pha", P_HAZARD, RUOLI, sezione_hazards_detail, false},
    {"risk_matrix", "section.risk_matrix", "group.pha", std::nullopt, RUOLI, sezione_risk_matrix, false},
    {R"(hazop.worksheet)", "section.hazop.worksheet", "group.pha", P_STUDY, RUOLI, sezione_hazop_worksheet, true},
    {"lopa.scenarios", "section.lopa.scenarios", "group.pha", P_SCENARIO, RUOLI, sezione_lopa_scenarios, false},
    {"ce.grid", "section.ce.grid", "group.design", P_MATRIX, RUOLI, sezione_ce_grid, true},
    {"ce.matrices", "section.ce.matrices", "group.design", P_MATRIX, RUOLI, sezione_ce_matrices, true},
    {R"(sif.report)", "section.sif.report", "group.design", P_SIF, RUOLI, sezione_sif_report, false},
    {R"(srs.document)", "section.srs.document", "group.design", P_SRS, RUOLI, sezione_srs_document, false},
    {"verifications.overview", "section.verifications.overview", "group.lifecycle", std::nullopt, RUOLI,
     sezione_verifications_overview, false},
    {"proof_tests.register", "section.proof_tests.register", "group.lifecycle", std::nullopt, RUOLI,
     sezione_proof_tests_register, false},
    {"documents.register", "section.documents.register", "group.documents", std::nullopt, RUOLI,
     sezione_documents_register, false},
    {"doc.fsmp", "section.doc.fsmp", "group.documents", std::nullopt, RUOLI, sezione_doc_fsmp, false},
    {"doc.srs_overall", "section.doc.srs_overall", "group.documents", std::nullopt, RUOLI, sezione_doc_srs_overall,
     false},
    {"registers.fsa", "section.registers.fsa", "group.project", std::nullopt, RUOLI, sezione_registers_fsa, false},
    {"registers.competence", "section.registers.competence", "group.project", std::nullopt, RUOLI,
     sezione_registers_competence, false},
    {"registers.moc", "section.registers.moc", "group.lifecycle", std::nullopt, RUOLI, sezione_registers_moc, false},
    {"operations.register", "section.operations", "group.lifecycle", P_SIF, RUOLI, sezione_operations_register, true},
    {"registers.cybersecurity", "section.registers.cyber", "group.lifecycle", std::nullopt, RUOLI,
     sezione_registers_cybersecurity, true},
    {"registers.application_programs", "section.registers.application_programs", "group.design", std::nullopt, RUOLI,
     sezione_registers_application_programs, true},
    {"registers.audits", "section.registers.audits", "group.project", std::nullopt, RUOLI, sezione_registers_audits,
     false},
    {"tool.validation", "section.tool_validation", "group.project", std::nullopt, RUOLI, sezione_tool_validation, true},
    {"signatures", "section.signatures", "group.project", std::nullopt, RUOLI, sezione_signatures, false},
};

// One ready-made print: its sections in printing order, the parameter to ask for and the page
// orientation. The sections are named by id, so each id has to match a catalogue entry exactly, or
// composing the print stops with report.unknown_section.
struct StampaStandard {
  std::string_view id;
  std::vector<std::string_view> sezioni;  // empty: the whole catalogue
  // Not owned; points to one of the constants above, or is null when the print asks for nothing.
  const ParametroSezione* parametro;
  bool orizzontale;
};

// The list is built on the first call and then shared by reference, since its vectors cannot be
// compile-time constants like the catalogue. Its order is the order in which stampe_standard_json
// publishes the prints.
const std::vector<StampaStandard>& stampe() {
  static const std::vector<StampaStandard> s = {
      {"hazards", {R"(project.summary)", "hazards.summary", "hazards.detail"}, &P_HAZARD, false},
      {"ce", {"ce.grid", "ce.matrices"}, &P_MATRIX, true},
      {"sif", {R"(sif.report)", "signatures"}, &P_SIF, false},
      {"srs", {R"(srs.document)", "signatures"}, &P_SRS, false},
      {"fsmp", {"doc.fsmp", "signatures"}, nullptr, false},
      {"srs_document", {"doc.srs_overall", "signatures"}, nullptr, false},
      {"cybersecurity", {"registers.cybersecurity", "signatures"}, nullptr, true},
      {"application_programs", {"registers.application_programs", "signatures"}, nullptr, true},
      {"audits", {"registers.audits", "signatures"}, nullptr, false},
      {"tool_validation", {"tool.validation", "signatures"}, nullptr, true},
      {"project", {}, nullptr, false},
  };
  // The reference stays valid until the program ends, because the list is a static local.
  return s;
}

// The reader's failure for a member of the wrong type, naming the record.
Errore tipo_errato(std::string_view record, std::string_view membro, const Json& trovato, std::string_view atteso) {
  // The checks run from null to array and leave "an object" as the remainder. For {"titolo": 5}
  // the text becomes: invalid type: a number, expected a string in field `titolo` of struct
  // OpzioniReport.
  std::string tipo = trovato.is_null()      ? "null"
                     : trovato.is_boolean() ? "a boolean"
                     : trovato.is_number()  ? "a number"
                     : trovato.is_string()  ? "a string"
                     : trovato.is_array()   ? "an array"
                                            : "an object";
  return errore_da_json("invalid type: " + tipo + ", expected " + std::string(atteso) + " in field `" +
                        std::string(membro) + "` of " + std::string(record));
}

// Used when a whole record is not an object, so there is no member to name; the message carries
// the record name only.
Errore oggetto_atteso(std::string_view record, const Json& v) {
  (void)v;
  return errore_da_json("invalid type: expected " + std::string(record));
}

// An absent member succeeds and leaves out untouched, so the caller's default survives. A member
// that is present must be a string: an explicit null is refused, not treated as absent.
Esito testo_leggi(std::string_view record, const Json& o, std::string_view nome, std::string& out) {
  const auto it = o.find(std::string(nome));
  if (it == o.end()) return successo();
  if (!it->is_string()) return tipo_errato(record, nome, *it, "a string");
  out = it->get<std::string>();
  return successo();
}

// Same contract as testo_leggi. Numbers are not converted, so 0 or 1 in place of false or true is
// a type failure.
Esito booleano_leggi(std::string_view record, const Json& o, std::string_view nome, bool& out) {
  const auto it = o.find(std::string(nome));
  if (it == o.end()) return successo();
  if (!it->is_boolean()) return tipo_errato(record, nome, *it, "a boolean");
  out = it->get<bool>();
  return successo();
}

}  // namespace

// The span views the static array, so callers can keep it, and pointers to its entries, without
// copying.
std::span<const VoceSezione> catalogo_sezioni() { return CATALOGO; }

// Linear search with an exact, case-sensitive comparison. Null means an unknown id, and the
// composer relies on that to refuse the selection before any builder runs.
const VoceSezione* voce_sezione_trova(std::string_view id) {
  for (const auto& v : CATALOGO)
    if (v.id == id) return &v;
  return nullptr;
}

// The label arrives already translated, because the parameter itself holds only a text key;
// callers pick the language.
Json parametro_sezione_json(const ParametroSezione& p, std::string etichetta) {
  Json o = Json::object();
  o["nome"] = std::string(p.nome);
  o["etichetta"] = std::move(etichetta);
  o["tabella"] = std::string(p.tabella);
  o["obbligatorio"] = p.obbligatorio;
  return o;
}

// Lists every section, including those the user may not print, and marks each one with
// "consentita". The flag only informs the caller; the composer checks the permission again on its
// own.
Json sezioni_json(bool italiano, const std::vector<std::string>& ruoli_utente) {
  Json out = Json::array();
  for (const auto& v : CATALOGO) {
    Json o = Json::object();
    o["id"] = std::string(v.id);
    o["titolo"] = testo_traduci(italiano, v.chiave_titolo);
    o["gruppo"] = testo_traduci(italiano, v.chiave_gruppo);
    Json parametri = Json::array();
    // "parametri" is an array even though an entry has at most one parameter: it holds one element
    // or stays empty, never null.
    if (v.parametro)
      parametri.push_back(parametro_sezione_json(*v.parametro, testo_traduci(italiano, v.parametro->etichetta)));
    o["parametri"] = std::move(parametri);
    o["orizzontale"] = v.orizzontale;
    // One role in common is enough. A user with the roles {"team_member"} gets true for an entry
    // listing all of RUOLI, while a user without roles gets false.
    bool consentita = false;
    for (auto r : v.ruoli)
      consentita = consentita || std::find(ruoli_utente.begin(), ruoli_utente.end(), r) != ruoli_utente.end();
    o["consentita"] = consentita;
    out.push_back(std::move(o));
  }
  return out;
}

// Params that are not an object are dropped and the default of SezioneScelta stays, so this never
// fails, unlike selezione_leggi, which reports the wrong type.
SezioneScelta sezione_scelta_crea(std::string id, const Json& params) {
  SezioneScelta s;
  s.id = std::move(id);
  if (params.is_object()) s.params = params;
  return s;
}

// Writes the members that selezione_leggi reads, under the same names. A member added on one side
// has to be added on the other, or it is lost when a selection goes out and comes back.
Json selezione_json(const Selezione& s) {
  Json sezioni = Json::array();
  for (const auto& sc : s.sezioni) {
    Json o = Json::object();
    o["id"] = sc.id;
    o["params"] = sc.params;
    sezioni.push_back(std::move(o));
  }
  Json op = Json::object();
  op["titolo"] = s.opzioni.titolo;
  op["sottotitolo"] = s.opzioni.sottotitolo;
  op["copertina"] = s.opzioni.copertina;
  op["indice"] = s.opzioni.indice;
  // A missing watermark is written as an explicit null, which the reader accepts as no watermark.
  op["filigrana"] = s.opzioni.filigrana ? Json(*s.opzioni.filigrana) : Json(nullptr);
  op["orizzontale"] = s.opzioni.orizzontale;
  op["lingua"] = s.opzioni.lingua;
  Json o = Json::object();
  o["sezioni"] = std::move(sezioni);
  o["opzioni"] = std::move(op);
  return o;
}

// Each print becomes a complete selection that can be sent back as it is. The section params are
// left empty; "parametro" tells the caller which value to ask for and under which name.
Json stampe_standard_json(std::string_view lingua) {
  const bool italiano = lingua_italiana(lingua);
  Json out = Json::array();
  for (const auto& st : stampe()) {
    Selezione sel;
    // Expanding the empty list here, at call time, means a section added to the catalogue joins
    // the whole-project print without a change to stampe().
    if (st.sezioni.empty()) {
      for (const auto& v : CATALOGO) sel.sezioni.push_back(sezione_scelta_crea(std::string(v.id), Json::object()));
    } else {
      for (auto id : st.sezioni) sel.sezioni.push_back(sezione_scelta_crea(std::string(id), Json::object()));
    }
    // The text key is built from the id, for example "standard.hazards", so a new print needs a
    // text under that key. The result serves both as the name of the print and as the title of its
    // report.
    const std::string titolo = testo_traduci(italiano, "standard." + std::string(st.id));
    sel.opzioni.titolo = titolo;
    sel.opzioni.orizzontale = st.orizzontale;
    // Stores the language actually chosen, so whatever form the caller passed, the selection
    // carries only "it" or "en".
    sel.opzioni.lingua = italiano ? "it" : "en";
    Json o = Json::object();
    o["id"] = std::string(st.id);
    o["titolo"] = titolo;
    o["parametro"] = st.parametro
                         ? parametro_sezione_json(*st.parametro, testo_traduci(italiano, st.parametro->etichetta))
                         : Json(nullptr);
    o["selezione"] = selezione_json(sel);
    out.push_back(std::move(o));
  }
  return out;
}

// Missing members keep their defaults, members of the wrong type fail, and unknown members are
// ignored. A selection without sections passes here and is refused later with report.empty.
Risultato<Selezione> selezione_leggi(const Json& v) {
  constexpr std::string_view R_SEL = "struct Selezione";
  constexpr std::string_view R_SC = "struct SezioneScelta";
  constexpr std::string_view R_OP = "struct OpzioniReport";
  if (!v.is_object()) return oggetto_atteso(R_SEL, v);
  Selezione s;
  if (const auto it = v.find("sezioni"); it != v.end()) {
    if (!it->is_array()) return tipo_errato(R_SEL, "sezioni", *it, "a sequence");
    for (const auto& e : *it) {
      if (!e.is_object()) return oggetto_atteso(R_SC, e);
      // The id is the one member a section cannot omit, since nothing else says what to print.
      const auto id = e.find("id");
      if (id == e.end()) return errore_da_json("missing field `id` of " + std::string(R_SC));
      if (!id->is_string()) return tipo_errato(R_SC, "id", *id, "a string");
      SezioneScelta sc;
      sc.id = id->get<std::string>();
      // Absent params keep the default, but null or an array is refused, because the composer
      // looks the parameter up by name in them.
      if (const auto p = e.find("params"); p != e.end()) {
        if (!p->is_object()) return tipo_errato(R_SC, "params", *p, "a map");
        sc.params = *p;
      }
      s.sezioni.push_back(std::move(sc));
    }
  }
  if (const auto it = v.find("opzioni"); it != v.end()) {
    if (!it->is_object()) return oggetto_atteso(R_OP, *it);
    const Json& o = *it;
    // A reference into the local selection: the calls below write straight into it, and a failure
    // returns before s does, so no half-read selection reaches the caller.
    OpzioniReport& op = s.opzioni;
    VLM_PROVA(testo_leggi(R_OP, o, "titolo", op.titolo));
    VLM_PROVA(testo_leggi(R_OP, o, "sottotitolo", op.sottotitolo));
    VLM_PROVA(booleano_leggi(R_OP, o, "copertina", op.copertina));
    VLM_PROVA(booleano_leggi(R_OP, o, "indice", op.indice));
    // The watermark is the only option where null is allowed, so it is read by hand instead of
    // through testo_leggi, which would refuse it.
    if (const auto f = o.find("filigrana"); f != o.end() && !f->is_null()) {
      if (!f->is_string()) return tipo_errato(R_OP, "filigrana", *f, "a string or null");
      op.filigrana = f->get<std::string>();
    }
    VLM_PROVA(booleano_leggi(R_OP, o, "orizzontale", op.orizzontale));
    VLM_PROVA(testo_leggi(R_OP, o, "lingua", op.lingua));
  }
  return s;
}

}  // namespace vlm
