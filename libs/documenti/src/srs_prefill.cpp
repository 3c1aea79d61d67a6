/*
 * Composes the initial content of a Safety Requirements Specification for one SIF as a JSON
 * object, in English or Italian. srs_prefill_compila reads the data through the connection and
 * hands it to srs_prefill_componi, which sets one Compositore over it. The text composers return
 * lines, the CAMPI_TESTO table pairs them with member names, and testo_metti joins the lines and
 * leaves out a field that came out empty. The number and flag members follow, some with a fallback
 * value and some omitted when nothing is known. The composers are const and share only the data
 * read at construction, so none depends on another having run.
 */
#include "documenti/srs_prefill.h"

#include "calc/moon.h"
#include "calc/valuta.h"
#include "core/testo.h"
#include "documenti/srs_etichette.h"
#include "documenti/srs_testi.h"
#include "sif/ingresso.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vlm {

namespace {

using sif::json_campo_intero;
using sif::json_campo_reale;

// The fixed phrases of the composition, by language.
struct Frasi {
  // All members have the same type and are filled by position, so the compiler cannot notice two
  // swapped phrases. A new phrase must be inserted at the same place here and in both language
  // tables.
  std::string_view prefisso_titolo, etichetta_causa, etichetta_effetto, posizione_normale, posizione_sicura, ubicazione,
      intento, nodo_hazop, condizioni_operative, condizioni_ambientali, conseguenza, gravita, probabilita,
      livello_rischio, rischio_non_mitigato, salvaguardie_esistenti, cause, conseguenze_hazop, salvaguardie,
      causa_iniziatrice, conseguenza_lopa, unita_frequenza, guasto_intervento, guasto_allarme, riparazione, programmi,
      causa_comune, indipendenza, copertura_proof_test, modello_semplificato, modello_esteso, verifica_sil,
      tempo_missione, anni, tempo_risposta_misurato;
};

// Labels carry no colon or trailing space, because coppia and the composers add them. The two
// sentences on detected failures are complete, while "Repair within" is continued with the hours
// and a full stop.
constexpr Frasi INGLESE{
    "Safety Requirements Specification —",
    "On demand",
    "The function shall",
    "normal position",
    "safe position",
    "Location",
    "design intent",
    "HAZOP node",
    "Operating conditions",
    "Environmental conditions",
    "Consequence if the function does not act",
    "severity",
    "likelihood",
    "risk level",
    "Unmitigated risk",
    "Existing safeguards",
    "causes",
    "consequences",
    "safeguards",
    "initiating cause",
    "consequence",
    "/yr",
    "A dangerous detected failure takes the function to the safe state (trip).",
    "A dangerous detected failure raises an alarm without tripping the function: compensating measures keep the "
    "process safe until the repair.",
    "Repair within",
    "Application programs implementing the function",
    "Common cause factors of the redundant subsystems",
    "Independence of the redundant elements declared for the systematic capability",
    "Proof test coverage below 100 %",
    "simplified model",
    "extended model",
    "SIL verification",
    "Mission time",
    "years",
    "Measured response time",
};

// Must keep the order of the members of Frasi, phrase for phrase with INGLESE. A phrase left out
// here would shift the following ones and leave the last member empty.
constexpr Frasi ITALIANO{
    "Specifica dei requisiti di sicurezza —",
    "Su domanda",
    "La funzione deve",
    "posizione normale",
    "posizione di sicurezza",
    "Ubicazione",
    "intento di progetto",
    "Nodo HAZOP",
    "Condizioni operative",
    "Condizioni ambientali",
    "Conseguenza se la funzione non interviene",
    "gravità",
    "probabilità",
    "livello di rischio",
    "Rischio senza la funzione",
    "Salvaguardie esistenti",
    "cause",
    "conseguenze",
    "salvaguardie",
    "causa iniziatrice",
    "conseguenza",
    "/anno",
    "Un guasto pericoloso rilevato porta la funzione allo stato sicuro (intervento).",
    "Un guasto pericoloso rilevato genera un allarme senza far intervenire la funzione: misure compensative "
    "mantengono il processo sicuro fino alla riparazione.",
    "Riparazione entro",
    "Programmi applicativi che realizzano la funzione",
    "Fattori di causa comune dei sottosistemi ridondanti",
    "Indipendenza degli elementi ridondanti dichiarata per la capacità sistematica",
    "Copertura del proof test inferiore al 100 %",
    "modello semplificato",
    "modello esteso",
    "Verifica SIL",
    "Tempo di missione",
    "anni",
    "Tempo di risposta misurato",
};

// Each name serves twice: it is compared with the subsystem of a device and it is the prefix of
// SIF members, as in "input_voting" or "logic_beta_factor". The order is that of the lines in
// common_cause_requirements.
constexpr std::array<std::string_view, 3> SOTTOSISTEMI{"input", "logic", "output"};

// "label: text"
std::string coppia(std::string_view etichetta, std::string_view testo) {
  // The explicit conversions are needed because a string_view is not accepted by the + of
  // std::string.
  return std::string(etichetta) + ": " + std::string(testo);
}

// Short conversion for the phrases of Frasi, which are views and must become strings before they
// are concatenated.
std::string s(std::string_view v) { return std::string(v); }

// A text member from its lines, present only when not empty.
void testo_metti(Json& r, const char* chiave, const std::vector<std::string>& righe) {
  // The lines become one text with a newline between them. An empty list gives an empty text, so a
  // composer with nothing to say simply returns no lines and its member stays absent.
  std::string t = unisci(righe, "\n");
  if (!testo_vuoto(t)) r[chiave] = std::move(t);
}

// The search is case-sensitive and the phrases are written in lower case, so the caller has to
// lower the text first, as both callers do with testo_minuscolo.
bool contiene_uno(const std::string& testo, std::initializer_list<std::string_view> frasi) {
  return std::any_of(frasi.begin(), frasi.end(),
                     [&](std::string_view f) { return testo.find(f) != std::string::npos; });
}

// The upper limit of the SIL's band: PFDavg in low demand, PFH per hour in high demand.
double limite_banda(int sil, bool alta_domanda) {
  // The index is sil - 1, so sil must lie between 1 and 4; the constructor of Compositore clamps
  // it to that range. SIL 2 reads index 1: 0.01 in low demand, 1e-6 in high demand.
  static constexpr double BASSA[] = {0.1, 0.01, 0.001, 0.0001};
  static constexpr double ALTA[] = {1e-5, 1e-6, 1e-7, 1e-8};
  return (alta_domanda ? ALTA : BASSA)[sil - 1];
}

// A number member that is a JSON number.
std::optional<double> numero(const std::optional<Json>& riga, std::string_view chiave) {
  // An absent row gives the same empty result as an absent value, so callers need a single test.
  return riga ? json_campo_reale(*riga, chiave) : std::nullopt;
}

// An absent row reads as an empty text, which lets the composers use the matrix and the hazard
// without first asking whether they exist.
std::string testo_di(const std::optional<Json>& riga, std::string_view chiave) {
  return riga ? campo_come_testo(*riga, chiave) : std::string();
}

using Righe = std::vector<std::string>;

// What the composition of every field reads: the SIF row, its cause-and-effect matrix and
// hazard, the data collected around it and the phrases of the language.
struct Compositore {
  // Members are initialised in the order of their declaration, not of this list. sif and m must
  // stay declared before alta, sil, mttr and tempo_risposta, which are computed from them.
  Compositore(const DatiPrefill& dati, bool italiano)
      : d(dati),
        f(italiano ? ITALIANO : INGLESE),
        it(italiano),
        sif(dati.riga_sif),
        m(dati.matrice),
        h(dati.pericolo),
        alta(campo_come_testo(sif, "demand_mode") == "high"),
        sil(static_cast<int>(std::clamp<std::int64_t>(json_campo_intero(sif, "sil_target").value_or(1), 1, 4))),
        tag_ingresso(tag_sottosistema(dati, "input")),
        tag_uscita(tag_sottosistema(dati, "output")),
        mttr(json_campo_reale(sif, "mttr_hours")),
        tempo_risposta(numero(m, "response_time_required")) {}

  // The I/O point of a tag, if the matrix has one.
  const PuntoIoPrefill* punto(std::string_view io_type, const std::string& tag) const {
    // The first match wins when several points share type and tag. The pointer refers into
    // d.punti_io and stays valid only while that list is unchanged.
    for (const PuntoIoPrefill& p : d.punti_io)
      if (p.io_type == io_type && stesso_testo(p.tag_number, tag)) return &p;
    return nullptr;
  }

  // The composers of the text fields, one per column: the lines of its text.
  Righe safety_function_description() const;
  Righe functional_requirement() const;
  Righe fail_safe_state() const;
  Righe process_description() const;
  Righe process_conditions() const;
  Righe process_hazards() const;
  Righe demand_source() const;
  Righe input_description() const;
  Righe input_range() const;
  Righe trip_settings() const;
  Righe input_accuracy_required() const;
  Righe output_description() const;
  Righe output_actions() const;
  Righe logic_description() const;
  Righe fault_response_requirements() const;
  Righe diagnostic_testing() const;
  Righe application_program_requirements() const;
  Righe common_cause_requirements() const;
  Righe maintenance_procedure() const;
  Righe design_documentation_required() const;
  Righe operational_procedures_required() const;
  Righe verification_requirements() const;
  Righe acceptance_criteria() const;

  // The composers of the other fields.
  std::optional<double> demand_rate() const;
  std::optional<int> energize_to_trip() const;
  std::int64_t proof_test_interval() const;
  bool partial_stroke_testing() const;

  // Held by reference, as are sif, m and h inside it, so the data must outlive the Compositore.
  const DatiPrefill& d;
  const Frasi& f;
  // Kept beside f because the helper functions take the language as a flag and not as a table of
  // phrases.
  const bool it;
  const Json& sif;
  const std::optional<Json>& m;  // the SIF's cause-and-effect matrix
  const std::optional<Json>& h;  // the hazard it protects against
  // True only when demand_mode reads exactly "high"; a missing or different value is treated as
  // low demand.
  const bool alta;               // high demand
  // Always from 1 to 4: a missing sil_target becomes 1, a 0 becomes 1 and a 7 becomes 4.
  // limite_banda relies on this range for its array index.
  const int sil;
  const Righe tag_ingresso;
  const Righe tag_uscita;
  const std::optional<double> mttr;
  // Taken from the matrix as it stands, so it may be zero or negative; both users check that it is
  // positive before using it.
  const std::optional<double> tempo_risposta;
};

// Gives at most two lines, what triggers the function and what it must do. Each prefers the
// wording of the matrix and falls back on data collected elsewhere.
Righe Compositore::functional_requirement() const {
  Righe righe;
  std::string causa;
  const std::string descrizione_causa = testo_di(m, "cause_description");
  if (!descrizione_causa.empty()) {
    const std::string tipo = testo_di(m, "cause_type");
    // The type follows in brackets when known: "High level" with type "process" becomes "High
    // level (process)".
    causa = tipo.empty() ? descrizione_causa : descrizione_causa + " (" + tipo + ")";
  } else {
    // Without a cause in the matrix the trip thresholds stand in for it, the same entries that
    // trip_settings lists one per line.
    causa = unisci_non_vuoti(soglie_intervento_voci(d, it), "; ");
  }
  if (!causa.empty()) aggiungi_unico(righe, coppia(f.etichetta_causa, causa));
  std::string effetto = testo_di(m, "effect_description");
  // The safe states of the outputs replace a missing effect, so the requirement can still say what
  // the function brings about.
  if (effetto.empty()) effetto = unisci(stati_sicuri_uscite(d), "; ");
  if (!effetto.empty()) aggiungi_unico(righe, coppia(f.etichetta_effetto, effetto));
  return righe;
}

// Starts with the safe state of the matrix, then adds a line for each output tag that has
// something to report, combining the device with its I/O point.
Righe Compositore::fail_safe_state() const {
  Righe righe;
  aggiungi_unico(righe, testo_di(m, "safe_state_description"));
  for (const std::string& tag : tag_sottosistema(d, "output")) {
    std::string stato_dispositivo;
    // A device may carry several tags, so all of them are compared. The search stops at the first
    // output device with this tag, even if its safe state is empty.
    for (const DispositivoPrefill& e : d.dispositivi)
      if (e.subsystem == "output" &&
          std::any_of(e.tag.begin(), e.tag.end(), [&](const std::string& t) { return stesso_testo(t, tag); })) {
        stato_dispositivo = e.safe_state;
        break;
      }
    std::vector<std::string> parti;
    for (const PuntoIoPrefill& p : d.punti_io)
      if (p.io_type == "output" && stesso_testo(p.tag_number, tag)) {
        if (!p.normal_position.empty()) parti.push_back(s(f.posizione_normale) + " " + p.normal_position);
        // The position of the I/O point is added only when it differs from the state of the
        // device. With device state "closed", normal position "open" and fail-safe position
        // "closed", the text is "closed (normal position open)".
        if (!p.fail_safe_position.empty() && !stesso_testo(p.fail_safe_position, stato_dispositivo))
          parti.push_back(s(f.posizione_sicura) + " " + p.fail_safe_position);
        break;
      }
    const std::string parentesi = parti.empty() ? std::string() : "(" + unisci(parti, ", ") + ")";
    // Either half may be missing: a tag without a device still shows its positions, and a tag
    // without both gets no line.
    const std::string testo = unisci_non_vuoti({stato_dispositivo, parentesi}, " ");
    if (!testo.empty()) aggiungi_voce(righe, coppia(tag, testo));
  }
  return righe;
}

// Gives the location of the hazard, then one line for each distinct HAZOP node.
Righe Compositore::process_description() const {
  Righe righe;
  const std::string ubicazione = testo_di(h, "location");
  if (!ubicazione.empty()) aggiungi_unico(righe, coppia(f.ubicazione, ubicazione));
  std::vector<std::string> nodi;
  for (const VoceHazopPrefill& v : d.voci_hazop) {
    // Several HAZOP rows can belong to one node. Only the first row of a node supplies its
    // description and design intent; later rows are skipped here, but process_hazards still lists
    // their deviations.
    if (std::find(nodi.begin(), nodi.end(), v.nodo) != nodi.end()) continue;
    nodi.push_back(v.nodo);
    const std::string intento = v.design_intent.empty() ? std::string() : coppia(f.intento, v.design_intent);
    const std::string y = unisci_non_vuoti({v.description, intento}, "; ");
    aggiungi_unico(righe, unisci_non_vuoti({s(f.nodo_hazop) + " " + v.nodo, y}, ": "));
  }
  return righe;
}

Righe Compositore::process_conditions() const {
  Righe righe;
  const std::string operative = testo_di(h, "operating_conditions");
  if (!operative.empty()) aggiungi_unico(righe, coppia(f.condizioni_operative, operative));
  const std::string ambientali = testo_di(h, "environmental_conditions");
  if (!ambientali.empty()) aggiungi_unico(righe, coppia(f.condizioni_ambientali, ambientali));
  return righe;
}

// Goes from the hazard to its consequence, the risk and safeguards, then the HAZOP rows and the
// LOPA scenarios. The hazard is tested twice because the consequence between its two parts comes
// from the matrix and can exist without it.
Righe Compositore::process_hazards() const {
  Righe righe;
  if (h)
    aggiungi_unico(
        righe,
        unisci_non_vuoti({unisci_non_vuoti({campo_come_testo(*h, "hazard_id"), campo_come_testo(*h, "title")}, " — "),
                          campo_come_testo(*h, "description")},
                         ": "));
  const std::string conseguenza = testo_di(m, "consequence_if_no_action");
  if (!conseguenza.empty()) aggiungi_unico(righe, coppia(f.conseguenza, conseguenza));
  if (h) {
    // The level is translated through LIVELLI_RISCHIO and lowered because it ends up in the middle
    // of a line.
    const std::string livello =
        testo_minuscolo(etichetta_bilingue(LIVELLI_RISCHIO, campo_come_testo(*h, "risk_level"), it));
    const std::string rischio = s(f.gravita) + " " + campo_come_testo(*h, "severity") + ", " + s(f.probabilita) + " " +
                                campo_come_testo(*h, "likelihood") + ", " + s(f.livello_rischio) + " " + livello;
    aggiungi_unico(righe, coppia(f.rischio_non_mitigato, rischio));
    const std::string salvaguardie = campo_come_testo(*h, "existing_safeguards");
    if (!salvaguardie.empty()) aggiungi_unico(righe, coppia(f.salvaguardie_esistenti, salvaguardie));
  }
  // The heading is written only when rows follow it; the LOPA block below does the same.
  if (!d.voci_hazop.empty()) {
    aggiungi_unico(righe, "HAZOP:");
    for (const VoceHazopPrefill& v : d.voci_hazop) {
      // Only the part of the node before the dash is kept, since process_description already gives
      // the full name: "1.2 — Feed vessel" becomes "1.2". A node without that separator is used
      // whole.
      const std::size_t trattino = v.nodo.find(" — ");
      const std::string numero_nodo = trattino == std::string::npos ? v.nodo : v.nodo.substr(0, trattino);
      // A row without its own deviation text is named by its parameter and guide word, translated
      // and joined with a slash.
      const std::string deviazione = !v.deviation.empty()
                                         ? v.deviation
                                         : etichetta_bilingue(PARAMETRI_HAZOP, v.parameter, it) + " / " +
                                               etichetta_bilingue(PAROLE_GUIDA_HAZOP, v.guide_word, it);
      const std::string coppie = coppie_etichetta_testo({{f.cause, v.possible_causes},
                                                         {f.conseguenze_hazop, v.consequences},
                                                         {f.salvaguardie, v.existing_safeguards}});
      aggiungi_voce(righe, unisci_non_vuoti({numero_nodo + " " + deviazione, coppie}, " — "));
    }
  }
  // Lists every scenario, linked to this SIF or not, whereas demand_source and demand_rate count
  // only the linked ones.
  if (!d.scenari_lopa.empty()) {
    aggiungi_unico(righe, "LOPA:");
    for (const ScenarioLopaPrefill& x : d.scenari_lopa)
      aggiungi_voce(righe, unisci_non_vuoti({x.scenario_id, x.title,
                                             coppie_etichetta_testo({{f.causa_iniziatrice, x.initiating_cause},
                                                                     {f.conseguenza_lopa, x.consequence_description}})},
                                            " — "));
  }
  return righe;
}

Righe Compositore::input_description() const {
  Righe righe;
  aggiungi_unico(righe, testo_di(m, "input_description"));
  // riga_votazione receives the list itself, so its place between the matrix text and the I/O
  // lines is set by the order of these calls.
  riga_votazione(righe, d, "input", it);
  for (const std::string& riga : righe_io_sottosistema(d, "input", it)) aggiungi_voce(righe, riga);
  return righe;
}

// Follows the order of the input tags. The signal type appears only beside a range: a point with a
// signal type but no range gives no line.
Righe Compositore::input_range() const {
  Righe righe;
  for (const std::string& tag : tag_ingresso)
    if (const PuntoIoPrefill* p = punto("input", tag); p && !p->input_range.empty())
      aggiungi_voce(righe, coppia(tag, unisci_non_vuoti({p->input_range, p->signal_type}, "; ")));
  return righe;
}

Righe Compositore::trip_settings() const {
  Righe righe;
  for (const std::string& riga : soglie_intervento_voci(d, it)) aggiungi_voce(righe, riga);
  return righe;
}

Righe Compositore::input_accuracy_required() const {
  Righe righe;
  // Same walk over the tags as input_range; a tag without an input point or without an accuracy is
  // skipped.
  for (const std::string& tag : tag_ingresso)
    if (const PuntoIoPrefill* p = punto("input", tag); p && !p->accuracy.empty())
      aggiungi_voce(righe, coppia(tag, p->accuracy));
  return righe;
}

// The counterpart of input_description for the output side; keep the two alike when the layout
// changes.
Righe Compositore::output_description() const {
  Righe righe;
  aggiungi_unico(righe, testo_di(m, "output_description"));
  riga_votazione(righe, d, "output", it);
  for (const std::string& riga : righe_io_sottosistema(d, "output", it)) aggiungi_voce(righe, riga);
  return righe;
}

Righe Compositore::output_actions() const {
  Righe righe;
  const std::string effetto = testo_di(m, "effect_description");
  const std::string stato_sicuro = testo_di(m, "safe_state_description");
  aggiungi_unico(righe, effetto);
  for (const std::string& tag : tag_uscita) {
    const PuntoIoPrefill* p = punto("output", tag);
    if (!p) continue;
    // A description that merely repeats the effect, already written above, or the safe state,
    // already given by fail_safe_state, is blanked. The line then shows only the action type, or
    // disappears if that is empty too.
    const std::string_view azione =
        stesso_testo(p->action_description, effetto) || stesso_testo(p->action_description, stato_sicuro)
            ? std::string_view()
            : std::string_view(p->action_description);
    const std::string x = unisci_non_vuoti({p->action_type, azione}, " — ");
    if (!x.empty()) aggiungi_voce(righe, coppia(tag, x));
  }
  return righe;
}

Righe Compositore::logic_description() const {
  Righe righe;
  aggiungi_unico(righe, testo_di(m, "input_logic_description"));
  riga_votazione(righe, d, "logic", it);
  for (const DispositivoPrefill& e : d.dispositivi)
    if (e.subsystem == "logic") aggiungi_voce(righe, riga_logica(e, it));
  return righe;
}

Righe Compositore::fault_response_requirements() const {
  Righe righe;
  // sif is const, so operator[] cannot create a missing member; contains must be asked first.
  const Json* intervento = sif.contains("detected_failures_trip") ? &sif["detected_failures_trip"] : nullptr;
  // Only a numeric 0 selects the alarm sentence. A missing member, a null, a 1 or the text "0" all
  // give the trip sentence.
  const bool allarme = intervento && intervento->is_number() && json_campo_intero(sif, "detected_failures_trip") == 0;
  aggiungi_unico(righe, allarme ? f.guasto_allarme : f.guasto_intervento);
  if (mttr) aggiungi_unico(righe, s(f.riparazione) + " " + numero_testo_lingua(*mttr, it) + " h (MTTR).");
  return righe;
}

// The demand mode is passed on because the line of a device depends on it; a device for which
// riga_diagnostica returns nothing is left out.
Righe Compositore::diagnostic_testing() const {
  Righe righe;
  for (const DispositivoPrefill& e : d.dispositivi)
    if (auto riga = riga_diagnostica(e, alta, it)) aggiungi_voce(righe, *riga);
  return righe;
}

Righe Compositore::maintenance_procedure() const {
  Righe righe;
  aggiungi_unico(righe, testo_di(m, "maintenance_requirements"));
  // Collected before anything is written, so that the coverage heading never appears without at
  // least one device under it.
  std::vector<std::string> coperture;
  for (const DispositivoPrefill& e : d.dispositivi)
    if (auto riga = riga_copertura_proof_test(e, it)) coperture.push_back(std::move(*riga));
  if (!coperture.empty()) {
    aggiungi_unico(righe, s(f.copertura_proof_test) + ":");
    for (const std::string& riga : coperture) aggiungi_voce(righe, riga);
  }
  return righe;
}

Righe Compositore::verification_requirements() const {
  Righe righe;
  const std::string formula = etichetta_bilingue(FORMULE_PFD, campo_come_testo(sif, "pfd_formula"), it);
  const Json* pfd_model = sif.contains("pfd_model") ? &sif["pfd_model"] : nullptr;
  // The type is tested before get_ref, which throws on a value that is not a string. Anything
  // other than the text "extended" counts as the simplified model.
  const bool esteso = pfd_model && pfd_model->is_string() && pfd_model->get_ref<const std::string&>() == "extended";
  const std::string_view modello = esteso ? f.modello_esteso : f.modello_semplificato;
  aggiungi_unico(righe, coppia(f.verifica_sil, unisci_non_vuoti({formula, modello}, ", ")));
  if (auto missione = json_campo_reale(sif, "mission_time_years"))
    aggiungi_unico(righe, coppia(f.tempo_missione, numero_testo_lingua(*missione, it) + " " + s(f.anni)));
  return righe;
}

Righe Compositore::acceptance_criteria() const {
  Righe righe;
  // The dash is written by hand because these lines go through aggiungi_unico. The measure matches
  // the demand mode, PFH for high and PFDavg otherwise, as does the pfd_target set by
  // srs_prefill_componi.
  aggiungi_unico(righe, "- " + s(alta ? "PFH" : "PFDavg") + " " + banda_sil_limite_testo(static_cast<Sil>(sil), alta) +
                            " (SIL " + std::to_string(sil) + ")");
  // The limit is stated only when the matrix gives a positive time; the 10.0 that
  // srs_prefill_componi uses as a default does not appear here.
  if (tempo_risposta && *tempo_risposta > 0)
    aggiungi_unico(righe,
                   "- " + s(f.tempo_risposta_misurato) + " ≤ " + numero_testo_lingua(*tempo_risposta, it) + " s");
  return righe;
}

Righe Compositore::safety_function_description() const {
  // The title replaces a missing description. If both are empty the single line is empty too, and
  // testo_metti decides whether the member is written.
  const std::string descrizione = campo_come_testo(sif, "description");
  return {descrizione.empty() ? campo_come_testo(sif, "title") : descrizione};
}

// The scenarios that protect with this SIF, with their initiating frequencies.
Righe Compositore::demand_source() const {
  Righe righe;
  for (const ScenarioLopaPrefill& x : d.scenari_lopa) {
    // Scenarios not linked to this SIF place no demand on it and are passed over, by the same test
    // as in demand_rate, so the text and the number describe the same set.
    if (!x.collegato) continue;
    righe.push_back("LOPA " + x.scenario_id + ":" + (x.title.empty() ? std::string() : " " + x.title) + " (" +
                    numero_testo_lingua(x.initiating_event_frequency, it) + " " + s(f.unita_frequenza) + ")");
  }
  return righe;
}

Righe Compositore::application_program_requirements() const {
  Righe righe;
  // Returns before the heading, which would otherwise stand alone.
  if (d.programmi.empty()) return righe;
  aggiungi_unico(righe, s(f.programmi) + ":");
  for (const std::string& p : d.programmi) aggiungi_voce(righe, p);
  return righe;
}

Righe Compositore::common_cause_requirements() const {
  Righe ridondanti;
  Righe indipendenti;
  // Two independent questions are asked of each subsystem, redundancy and declared independence;
  // the answers are gathered apart because they go under separate texts.
  for (std::string_view sotto : SOTTOSISTEMI) {
    const std::string nome(nome_sottosistema(sotto, it));
    const std::string prefisso(sotto);
    const std::string voting = campo_come_testo(sif, prefisso + "_voting");
    const auto conta = std::count_if(d.dispositivi.begin(), d.dispositivi.end(),
                                     [&](const DispositivoPrefill& e) { return e.subsystem == sotto; });
    const std::uint32_t n = voting_interpreta(voting, conta).second;  // N of MooN
    // Redundant means N of at least 2 with at least one device present. A "1oo2" voting gives N =
    // 2 and qualifies even with a single device row, but not with none.
    if (n >= 2 && conta >= 1) {
      Righe parti;
      // Each factor is shown only when set; with neither, the line still names the subsystem and
      // its voting.
      if (auto beta = json_campo_reale(sif, prefisso + "_beta_factor"))
        parti.push_back("β " + percentuale_testo(*beta, it));
      if (auto beta_d = json_campo_reale(sif, prefisso + "_beta_d"))
        parti.push_back("βD " + percentuale_testo(*beta_d, it));
      ridondanti.push_back(unisci_non_vuoti({nome + " " + voting, unisci(parti, ", ")}, ": "));
    }
    // An unset value compares unequal to 1.0, so only an explicit 1 counts. This does not require
    // the subsystem to be redundant.
    if (json_campo_reale(sif, prefisso + "_sc_independence") == 1.0) indipendenti.push_back(nome);
  }
  Righe righe;
  if (!ridondanti.empty()) {
    aggiungi_unico(righe, s(f.causa_comune) + ":");
    for (const std::string& riga : ridondanti) aggiungi_voce(righe, riga);
  }
  if (!indipendenti.empty()) {
    const std::string frase = s(f.indipendenza) + " (" + unisci(indipendenti, ", ") + ")";
    const std::string giustificazione = campo_come_testo(sif, "sc_justification");
    aggiungi_unico(righe, giustificazione.empty() ? frase : coppia(frase, giustificazione));
  }
  return righe;
}

// The flag is the only difference from operational_procedures_required: false asks
// testo_documenti_collegati for this field's text, true for the other's.
Righe Compositore::design_documentation_required() const { return {testo_documenti_collegati(d, false, it)}; }

Righe Compositore::operational_procedures_required() const { return {testo_documenti_collegati(d, true, it)}; }

// The sum of the initiating frequencies of the scenarios that protect with this SIF; none
// without such a scenario.
std::optional<double> Compositore::demand_rate() const {
  // Stays empty until a linked scenario is met, which keeps "no scenario" apart from a sum of 0.
  // Linked frequencies of 0.1 and 0.05 with an unlinked 0.2 give 0.15.
  std::optional<double> frequenza;
  for (const ScenarioLopaPrefill& x : d.scenari_lopa)
    if (x.collegato) frequenza = frequenza.value_or(0.0) + x.initiating_event_frequency;
  return frequenza;
}

// 0 or 1 when the texts say how the outputs trip; the de-energise phrases are looked for
// first, since each contains an energise one.
std::optional<int> Compositore::energize_to_trip() const {
  std::vector<std::string> testi{campo_come_testo(sif, "description"), testo_di(m, "output_description"),
                                 testo_di(m, "effect_description"), testo_di(m, "safe_state_description")};
  for (const DispositivoPrefill& e : d.dispositivi) testi.push_back(e.testo_descrizioni);
  // The newline between the texts prevents a phrase from being found across the end of one and the
  // start of the next.
  const std::string scansione = testo_minuscolo(unisci(testi, "\n"));
  // "de-energize to trip" contains "energize to trip": with the two tests swapped it would be read
  // as 1.
  if (contiene_uno(scansione, {"de-energize to trip", "de-energise to trip", "de-energized to trip",
                               "de-energised to trip", "diseccitazione", "diseccitato per"}))
    return 0;
  if (contiene_uno(scansione, {"energize to trip", "energise to trip", "energize-to-trip", "energise-to-trip",
                               "eccitazione per l'intervento", "eccitazione per intervento", "eccitato per"}))
    return 1;
  return std::nullopt;
}

// The SIF's own interval when set, else the matrix's, else 12 months.
std::int64_t Compositore::proof_test_interval() const {
  const Json* proprio = sif.contains("proof_test_interval") ? &sif["proof_test_interval"] : nullptr;
  // The positive check falls back to 0 when no integer can be read, so the dereference that
  // follows always has a value.
  if (proprio && proprio->is_number() && json_campo_intero(sif, "proof_test_interval").value_or(0) > 0)
    return *json_campo_intero(sif, "proof_test_interval");
  // A value found here implies that the matrix exists, which makes reading *m valid. The interval
  // is then read again as an integer, with 12 if that fails.
  if (auto dalla_matrice = numero(m, "proof_test_interval"); dalla_matrice && *dalla_matrice > 0)
    return json_campo_intero(*m, "proof_test_interval").value_or(12);
  return 12;
}

// Looks only at the descriptions of output devices. A false result means no mention was found, and
// the caller then omits the member rather than writing 0.
bool Compositore::partial_stroke_testing() const {
  return std::any_of(d.dispositivi.begin(), d.dispositivi.end(), [](const DispositivoPrefill& e) {
    return e.subsystem == "output" &&
           contiene_uno(testo_minuscolo(e.testo_descrizioni), {"partial stroke", "partial-stroke", "corsa parziale"});
  });
}

// The text fields in the order of the SRS, each with its composer.
constexpr std::array<std::pair<const char*, Righe (Compositore::*)() const>, 23> CAMPI_TESTO{{
    {"safety_function_description", &Compositore::safety_function_description},
    {"functional_requirement", &Compositore::functional_requirement},
    {"fail_safe_state", &Compositore::fail_safe_state},
    {"process_description", &Compositore::process_description},
    {"process_conditions", &Compositore::process_conditions},
    {"process_hazards", &Compositore::process_hazards},
    {"demand_source", &Compositore::demand_source},
    {"input_description", &Compositore::input_description},
    {"input_range", &Compositore::input_range},
    {"trip_settings", &Compositore::trip_settings},
    {"input_accuracy_required", &Compositore::input_accuracy_required},
    {"output_description", &Compositore::output_description},
    {"output_actions", &Compositore::output_actions},
    {"logic_description", &Compositore::logic_description},
    {"fault_response_requirements", &Compositore::fault_response_requirements},
    {"diagnostic_testing", &Compositore::diagnostic_testing},
    {"application_program_requirements", &Compositore::application_program_requirements},
    {"common_cause_requirements", &Compositore::common_cause_requirements},
    {"maintenance_procedure", &Compositore::maintenance_procedure},
    {"design_documentation_required", &Compositore::design_documentation_required},
    {"operational_procedures_required", &Compositore::operational_procedures_required},
    {"verification_requirements", &Compositore::verification_requirements},
    {"acceptance_criteria", &Compositore::acceptance_criteria},
}};

}  // namespace

// Works on data already read and does no database access. The returned object holds its own
// values, so it does not depend on d afterwards.
Json srs_prefill_componi(const DatiPrefill& d, std::int64_t sif_id, bool it) {
  const Compositore c(d, it);
  const std::string codice_sif = campo_come_testo(c.sif, "sif_id");

  Json r = json_oggetto();
  r["sif_id"] = sif_id;
  r["document_number"] = "SRS-" + d.project_code + "-" + codice_sif;
  r["revision"] = "01";
  r["title"] = s(c.f.prefisso_titolo) + " " + codice_sif;
  // The brackets around c.*componi are required, because a call binds more tightly than the member
  // pointer operator.
  for (const auto& [campo, componi] : CAMPI_TESTO) testo_metti(r, campo, (c.*componi)());

  r["sil_requirement"] = c.sil;
  r["pfd_target"] = limite_banda(c.sil, c.alta);
  if (auto frequenza = c.demand_rate()) r["demand_rate"] = *frequenza;
  // A missing, zero or negative time is replaced by 10.0, so this member is always present, unlike
  // process_safety_time below.
  r["response_time_requirement"] = c.tempo_risposta && *c.tempo_risposta > 0 ? *c.tempo_risposta : 10.0;
  // The finite check excludes infinity, which would pass the comparison with zero.
  if (auto pst = numero(c.m, "process_safety_time"); pst && std::isfinite(*pst) && *pst > 0)
    r["process_safety_time"] = *pst;
  // The test is on presence, not on the value: a result of 0 is written, and only an undecided
  // text leaves the member out.
  if (auto energia = c.energize_to_trip()) r["energize_to_trip"] = *energia;
  if (c.mttr) r["mttr_hours"] = *c.mttr;
  r["systematic_capability"] = c.sil;
  // SIL 1 gives 0, SIL 3 gives 1 and SIL 4 gives 2 in either mode; SIL 2 is the only case that
  // depends on demand, 1 in high and 0 in low.
  r["hardware_fault_tolerance"] = c.sil == 1 ? 0 : c.sil == 2 ? (c.alta ? 1 : 0) : c.sil == 3 ? 1 : 2;
  r["proof_test_interval"] = c.proof_test_interval();
  if (c.partial_stroke_testing()) r["partial_stroke_testing"] = 1;

  // Comes last so that it covers every member set above; a member added later belongs before this
  // call.
  json_ordina(r);
  return r;
}

Risultato<Json> srs_prefill_compila(const Connessione& c, std::int64_t sif_id, std::string_view lingua) {
  // Only "it" selects Italian; another value, such as "en" or an empty one, gives English and is
  // not reported as an error.
  const bool italiano = testo_rifila(lingua) == "it";
  // d is a local that lives until the composition has returned, as the references inside
  // Compositore require.
  VLM_ASSEGNA(DatiPrefill d, dati_prefill_leggi(c, sif_id));
  return srs_prefill_componi(d, sif_id, italiano);
}

}  // namespace vlm
