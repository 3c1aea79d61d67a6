// The LOPA scenarios of the example with their first protection layers, and the six
// cause-and-effect matrices with their input and output points.
#include "passi.h"

#include <cmath>

namespace vlm::esempio {

namespace {

// Maps NaN and infinity to JSON null, because JSON has no way to write them, and passes finite
// values through. The tables below use NAN for "no value": the 0.2 of lopa1 stays 0.2, while the
// missing safety time of ce6 becomes null.
Json numero_o_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// One LOPA scenario together with its single protection layer. Rows are filled by position, so a
// new member must be added at the same place in each row. The two-element arrays hold English
// first and Italian second, the order in which ctx.t takes them.
struct Scenario {
  const char* chiave;
  const char* codice;
  const char* titolo[2];
  // Key of the hazard, not its database id. It is resolved through esempio_id, so the hazard must
  // already be registered under this key when the scenario is created.
  const char* pericolo;
  const char* voce;  // nullptr: no HAZOP entry
  double frequenza;
  // Repeats the severity of the linked hazard: 4 for hz1 and hz3, 3 for hz2 and hz6. Nothing here
  // compares the two, so change them together.
  int severita;
  const char* stato;
  const char* causa[2];
  const char* conseguenza[2];
  const char* tipo_strato;
  const char* strato[2];
};

// Rows are inserted in this order. Adjacent string literals join into one, so the comma between
// the two languages matters: without it the pair would still compile, with both texts merged in
// the first element and a null pointer in the second.
constexpr Scenario SCENARI[] = {
    {"lopa1",
     "LOPA-001",
     {"Blocked discharge of K-100", "Mandata di K-100 ostruita"},
     "hz1",
     "e.pressione_alta",
     0.2,
     4,
     "approved",
     {"Discharge block valve closed by mistake or downstream blockage",
      "Valvola di intercettazione in mandata chiusa per errore od ostruzione a valle"},
     {"Rupture of discharge piping, jet fire", "Rottura della linea di mandata, incendio a getto"},
     "alarm_operator",
     {"PAH-1011 with operator response, more than 10 min available",
      "PAH-1011 con intervento dell'operatore, oltre 10 min disponibili"}},
    {"lopa2",
     "LOPA-002",
     {"Liquid carry-over to K-100", "Trascinamento di liquido verso K-100"},
     "hz2",
     "e.livello_alto",
     0.3,
     3,
     "approved",
     {"LV-1001 fails closed or liquid slug from the inlet",
      "LV-1001 si guasta in chiusura o tappo di liquido "
      "dall'ingresso"},
     {"Compressor damage with gas release", "Danni al compressore con rilascio di gas"},
     "alarm_operator",
     {"LAH-1002 with operator response", "LAH-1002 con intervento dell'operatore"}},
    {"lopa3",
     "LOPA-003",
     {"Gas blow-by to V-120", "Passaggio di gas verso V-120"},
     "hz3",
     "e.livello_basso",
     0.2,
     4,
     "approved",
     {"LV-1101 fails open", "LV-1101 si guasta in apertura"},
     {"Overpressure and rupture of V-120", "Sovrapressione e rottura di V-120"},
     "alarm_operator",
     {"LAL-1102 with operator response", "LAL-1102 con intervento dell'operatore"}},
    {"lopa4",
     "LOPA-004",
     {"Loss of lube oil to K-100", "Perdita dell'olio di lubrificazione di K-100"},
     "hz6",
     nullptr,
     0.2,
     3,
     "in_progress",
     {"Running lube oil pump trips or filter blocks", "Blocco della pompa olio in marcia o intasamento del filtro"},
     {"Bearing seizure, seal damage and gas release",
      "Grippaggio dei cuscinetti, danni alle tenute e rilascio di "
      "gas"},
     "bpcs",
     {"Auto-start of the standby lube oil pump", "Avviamento automatico della pompa olio di riserva"}},
};

}  // namespace

// Writes each scenario, registers its id and then adds its layer. It looks up the hazard keys hz1,
// hz2, hz3 and hz6 and three of the "e." keys of the HAZOP entries, so it has to run after
// esempio_hazop_crea and esempio_pericoli_crea.
Esito esempio_lopa_crea(ContestoEsempio& ctx) {
  const Attore& capo = ctx.capo_sis;
  for (const Scenario& s : SCENARI) {
    Json scenario{{"scenario_id", s.codice},
                  {"title", ctx.t(s.titolo[0], s.titolo[1])},
                  {"hazard_id", esempio_id(ctx, s.pericolo)},
                  {"initiating_cause", ctx.t(s.causa[0], s.causa[1])},
                  {"initiating_event_frequency", numero_o_null(s.frequenza)},
                  {"consequence_description", ctx.t(s.conseguenza[0], s.conseguenza[1])},
                  {"severity", s.severita},
                  {"status", s.stato},
                  {"notes", ctx.t("Target frequency from the project tolerability criteria.",
                                  "Frequenza target dai criteri di tollerabilità del progetto.")}};
    // The field is left out, not set to null, when there is no entry. Only lopa4 takes this path:
    // its hazard hz6 was entered directly and has no worksheet entry behind it.
    if (s.voce) scenario["hazop_entry_id"] = esempio_id(ctx, s.voce);
    // The scenario goes in first because the layer below refers to it by the id returned here.
    VLM_ASSEGNA(std::int64_t id, esempio_inserisci(ctx.conn, capo, "lopa_scenario", scenario));
    ctx.registra(s.chiave, id);
    // Each scenario gets exactly one layer, hence the fixed sort_order of 0. The PFD is 0.1 for
    // all of them; by the usual LOPA product, lopa1 goes from 0.2 to 0.2 x 0.1 = 0.02 and lopa2
    // from 0.3 to 0.03. A second layer per scenario would need its own sort order.
    VLM_PROVA(esempio_inserisci(ctx.conn, capo, "lopa_layer",
                                Json{{"scenario_id", id},
                                     {"layer_type", s.tipo_strato},
                                     {"description", ctx.t(s.strato[0], s.strato[1])},
                                     {"pfd", 0.1},
                                     {"sort_order", 0}}));
  }
  return successo();
}

namespace {

// One cause-and-effect matrix without its points, which sit in PUNTI and are joined to it by
// chiave.
struct Matrice {
  const char* chiave;
  const char* codice;
  const char* pericolo;
  // In the rows that give both times, the response time is well below the process safety time, for
  // example 3 against 10 in ce1 and 15 against 60 in ce3. The code does not check this, so keep it
  // true when editing a row.
  double tempo_risposta;
  double tempo_sicurezza;  // NAN: not given
  // Voting is written as MooN: M of the N channels must demand the trip. N has to agree with the
  // number of input rows in PUNTI, as 2oo3 in ce3 does with LT-1101A, B and C. The same holds for
  // voto_uscita and the output rows.
  const char* voto_ingresso;
  const char* voto_logica;
  const char* voto_uscita;
  int intervallo_prova;
  // Does more than fill a column: the exact text "approved" also makes esempio_matrici_crea write
  // the reviewer, the approver and the date.
  const char* stato;
  // cause, input, input logic, effect, consequence if no action, output, safe state
  const char* testi[7][2];
};

// Trip limits appear here as text and again as numbers in PUNTI, such as 50 barg for ce1, so a
// change has to be made in both places. ce6 is the one draft and the one row without a process
// safety time.
constexpr Matrice MATRICI[] = {
    {"ce1",
     "CE-001",
     "hz1",
     3,
     10,
     "1oo2",
     "1oo1",
     "1oo2",
     12,
     "approved",
     {{"High discharge pressure of K-100", "Alta pressione di mandata di K-100"},
      {"PT-1012A/B, trip at 50 barg", "PT-1012A/B, intervento a 50 barg"},
      {"1oo2: either transmitter above the setpoint trips the function",
       "1oo2: uno qualsiasi dei trasmettitori oltre la soglia attiva la funzione"},
      {"Close SDV-1014 and trip motor K-100-M", "Chiudere SDV-1014 e arrestare il motore K-100-M"},
      {"Discharge piping overpressure, loss of containment",
       "Sovrapressione della linea di mandata, perdita di "
       "contenimento"},
      {"SDV-1014 closed or K-100-M stopped (1oo2)", "SDV-1014 chiusa o K-100-M fermo (1oo2)"},
      {"Compressor stopped, discharge isolated", "Compressore fermo, mandata intercettata"}}},
    {"ce2",
     "CE-002",
     "hz2",
     10,
     120,
     "1oo1",
     "1oo1",
     "1oo1",
     12,
     "approved",
     {{"High-high level in suction scrubber V-100", "Livello altissimo nel separatore in aspirazione V-100"},
      {"LT-1001, trip at 80 %", "LT-1001, intervento a 80 %"},
      {"1oo1", "1oo1"},
      {"Trip motor K-100-M", "Arrestare il motore K-100-M"},
      {"Liquid carry-over into the compressor", "Trascinamento di liquido nel compressore"},
      {"K-100-M", "K-100-M"},
      {"Compressor stopped", "Compressore fermo"}}},
    {"ce3",
     "CE-003",
     "hz3",
     15,
     60,
     "2oo3",
     "1oo1",
     "1oo1",
     12,
     "approved",
     {{"Low-low level in discharge separator V-110", "Livello bassissimo nel separatore in mandata V-110"},
      {"LT-1101A/B/C, trip at 10 %", "LT-1101A/B/C, intervento a 10 %"},
      {"2oo3", "2oo3"},
      {"Close condensate outlet SDV-1104", "Chiudere lo scarico condense SDV-1104"},
      {"Gas blow-by into V-120", "Passaggio di gas in V-120"},
      {"SDV-1104", "SDV-1104"},
      {"Condensate outlet closed", "Scarico condense chiuso"}}},
    {"ce4",
     "CE-004",
     "hz4",
     30,
     300,
     "1oo1",
     "1oo1",
     "1oo1",
     24,
     "approved",
     {{"High discharge temperature of K-100", "Alta temperatura di mandata di K-100"},
      {"TT-1022, trip at 165 °C", "TT-1022, intervento a 165 °C"},
      {"1oo1", "1oo1"},
      {"Trip motor K-100-M", "Arrestare il motore K-100-M"},
      {"Damage to valves and seals, gas leak", "Danni a valvole e tenute, perdita di gas"},
      {"K-100-M", "K-100-M"},
      {"Compressor stopped", "Compressore fermo"}}},
    {"ce5",
     "CE-005",
     "hz5",
     1,
     4,
     "1oo2",
     "1oo1",
     "1oo2",
     12,
     "approved",
     {{"Flame failure in regeneration heater H-200", "Spegnimento di fiamma nel forno di rigenerazione H-200"},
      {"BE-2001A/B flame detectors", "Rilevatori di fiamma BE-2001A/B"},
      {"1oo2: loss of flame on either detector", "1oo2: perdita di fiamma su uno qualsiasi dei rilevatori"},
      {"Close fuel gas valves XV-2011 and XV-2012", "Chiudere le valvole del gas combustibile XV-2011 e XV-2012"},
      {"Fuel accumulation in the firebox, explosion",
       "Accumulo di combustibile nella camera di combustione, "
       "esplosione"},
      {"XV-2011 / XV-2012 closed (1oo2)", "XV-2011 / XV-2012 chiuse (1oo2)"},
      {"Fuel gas isolated", "Gas combustibile intercettato"}}},
    {"ce6",
     "CE-006",
     "hz6",
     5,
     NAN,
     "1oo1",
     "1oo1",
     "1oo1",
     12,
     "draft",
     {{"Low lube oil pressure of K-100", "Bassa pressione dell'olio di lubrificazione di K-100"},
      {"PS-1301, trip at 1.2 barg", "PS-1301, intervento a 1.2 barg"},
      {"1oo1", "1oo1"},
      {"Trip motor K-100-M", "Arrestare il motore K-100-M"},
      {"Bearing seizure and seal damage", "Grippaggio dei cuscinetti e danni alle tenute"},
      {"K-100-M", "K-100-M"},
      {"Compressor stopped", "Compressore fermo"}}},
};

// One input or output point of a matrix. The flag ingresso decides which members carry data:
// outputs leave condizione, unita and campo empty and soglia at NAN, while inputs leave azione
// empty.
struct Punto {
  const char* matrice;
  bool ingresso;
  const char* tag;
  const char* modello;
  const char* condizione;
  double soglia;  // NAN: none
  const char* unita;
  const char* campo;
  const char* azione;
};

// Rows find their matrix by key, so their position matters only for the insertion order within one
// matrix. A key that matches no matrix is skipped without an error. K-100-M stands under ce1, ce2,
// ce4 and ce6 and gives four separate points, so a tag alone does not identify a row. The 0 of the
// flame detectors is a real threshold and is stored as 0, unlike NAN.
constexpr Punto PUNTI[] = {
    {"ce1", true, "PT-1012A", "PT-S2", ">", 50, "barg", "0-70 barg", ""},
    {"ce1", true, "PT-1012B", "PT-S2", ">", 50, "barg", "0-70 barg", ""},
    {"ce1", false, "SDV-1014", "BV-T/SRA-P/SOV-32", "", NAN, "", "", "CLOSE"},
    {"ce1", false, "K-100-M", "MCB-UV", "", NAN, "", "", "TRIP"},
    {"ce2", true, "LT-1001", "LT-R2", ">=", 80, "%", "0-100 %", ""},
    {"ce2", false, "K-100-M", "MCB-UV", "", NAN, "", "", "TRIP"},
    {"ce3", true, "LT-1101A", "LT-R2", "<=", 10, "%", "0-100 %", ""},
    {"ce3", true, "LT-1101B", "LT-R2", "<=", 10, "%", "0-100 %", ""},
    {"ce3", true, "LT-1101C", "LT-R2", "<=", 10, "%", "0-100 %", ""},
    {"ce3", false, "SDV-1104", "BV-T/SRA-P/SOV-32", "", NAN, "", "", "CLOSE"},
    {"ce4", true, "TT-1022", "TT-S2", ">", 165, "°C", "0-250 °C", ""},
    {"ce4", false, "K-100-M", "MCB-UV", "", NAN, "", "", "TRIP"},
    {"ce5", true, "BE-2001A", "FD-UVIR", "=", 0, "", "", ""},
    {"ce5", true, "BE-2001B", "FD-UVIR", "=", 0, "", "", ""},
    {"ce5", false, "XV-2011", "SSOV-A", "", NAN, "", "", "CLOSE"},
    {"ce5", false, "XV-2012", "SSOV-A", "", NAN, "", "", "CLOSE"},
    {"ce6", true, "PS-1301", "PS-E1", "<", 1.2, "barg", "0-6 barg", ""},
    {"ce6", false, "K-100-M", "MCB-UV", "", NAN, "", "", "TRIP"},
};

}  // namespace

// For each matrix: insert it, register its id, sign it if approved, then insert its points. The
// hazards hz1 to hz6 must be registered beforehand. The 18 rows of PUNTI are scanned once per
// matrix, and each is inserted under the one matrix whose key it names.
Esito esempio_matrici_crea(ContestoEsempio& ctx) {
  const Attore& capo = ctx.capo_sis;
  for (const Matrice& m : MATRICI) {
    // Picks text i of the current matrix in the project language. The index must stay between 0
    // and 6, in the order given at Matrice::testi, since nothing checks it. Texts 1, 3 and 6 are
    // used again for the points below.
    auto testo = [&](int i) { return std::string(ctx.t(m.testi[i][0], m.testi[i][1])); };
    VLM_ASSEGNA(
        std::int64_t id,
        esempio_inserisci(ctx.conn, capo, "ce_matrix",
                          Json{{"matrix_id", m.codice},
                               {"hazard_id", esempio_id(ctx, m.pericolo)},
                               {"cause_description", testo(0)},
                               {"cause_type", ctx.t("Process deviation", "Deviazione di processo")},
                               {"input_description", testo(1)},
                               {"input_logic_description", testo(2)},
                               {"effect_description", testo(3)},
                               {"consequence_if_no_action", testo(4)},
                               {"output_description", testo(5)},
                               {"safe_state_description", testo(6)},
                               {"sif_required", 1},
                               {"response_time_required", numero_o_null(m.tempo_risposta)},
                               {"process_safety_time", numero_o_null(m.tempo_sicurezza)},
                               {"input_voting_required", m.voto_ingresso},
                               {"logic_voting_required", m.voto_logica},
                               {"output_voting_required", m.voto_uscita},
                               {"proof_test_interval", m.intervallo_prova},
                               {"maintenance_requirements",
                                ctx.t("Proof test at the stated interval; bypass only under U100-PRO-002.",
                                      "Prova periodica all'intervallo indicato; bypass solo secondo U100-PRO-002.")},
                               {"status", m.stato},
                               {"related_drawings", "U100-PID-001, U100-PID-002, U100-PID-003"},
                               {"related_procedures", "U100-PRO-001, U100-PRO-002"}}));
    ctx.registra(m.chiave, id);
    // Wrapping one side in string_view compares characters; == on two const char* would compare
    // addresses. The draft ce6 fails the test and keeps no reviewer, approver or approval date
    // from this step.
    if (std::string_view(m.stato) == "approved") {
      // Reviewer, approver and date are protected fields that the normal update drops.
      VLM_PROVA(esempio_modifica_diretta(ctx.conn, ctx.project_manager, "ce_matrix", id,
                                         Json{{"reviewed_by", ctx.verificatore.id},
                                              {"approved_by", ctx.project_manager.id},
                                              {"approval_date", data_relativa(ctx.oggi, -27, 0)}}));
    }
    for (const Punto& p : PUNTI) {
      // Also a comparison by content, for the same reason as the status test above. For ce1 four
      // rows pass: two transmitters, the valve and the motor.
      if (std::string_view(p.matrice) != m.chiave) continue;
      // The points of one matrix share its texts: PT-1012A and PT-1012B both get "PT-1012A/B, trip
      // at 50 barg". Outputs take the effect as description and the safe state as action, and only
      // they have normal and fail-safe positions. For outputs the NAN threshold ends up as a null
      // trip_value.
      Json punto{{"matrix_id", id},
                 {"io_type", p.ingresso ? "input" : "output"},
                 {"tag_number", p.tag},
                 {"manufacturer", "Generic"},
                 {"model", p.modello},
                 {"description", p.ingresso ? testo(1) : testo(3)},
                 {"device_type",
                  p.ingresso ? ctx.t("Transmitter", "Trasmettitore") : ctx.t("Final element", "Elemento finale")},
                 {"signal_type", p.ingresso ? "4-20 mA HART" : "24 VDC DO"},
                 {"normal_position", p.ingresso ? "" : ctx.t("Open / running", "Aperta / in marcia")},
                 {"fail_safe_position", p.ingresso ? "" : ctx.t("Closed / stopped", "Chiusa / fermo")},
                 {"trip_condition", p.condizione},
                 {"trip_value", numero_o_null(p.soglia)},
                 {"units", p.unita},
                 {"input_range", p.campo},
                 {"accuracy", p.ingresso ? "±0.5 %" : ""},
                 {"action_description", p.ingresso ? "" : testo(6)},
                 {"action_type", p.azione},
                 {"is_safety_related", 1}};
      VLM_PROVA(esempio_inserisci(ctx.conn, capo, "ce_io", punto));
    }
  }
  return successo();
}

}  // namespace vlm::esempio
