// The devices of the example (with the composite shutdown valve made of three of them),
// the six SIFs created from the matrices with their devices, and the SIS layers of the
// LOPA scenarios.
#include "passi.h"

#include <fmt/format.h>
#include "sif/sif_creazione.h"

#include <cmath>

namespace vlm::esempio {

namespace {

// JSON has no number for NaN or infinity, so both become null. The tables use NAN for "no value",
// and a ratio with a zero total ends up as null in the same way.
Json numero_o_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// The certificate texts do double duty: a device whose certification is not empty also receives a
// certificate number, a body and an expiry date.
constexpr const char* CERTIFICATO_SIL2 = "IEC 61508 SIL 2 (example)";
constexpr const char* CERTIFICATO_SIL3 = "IEC 61508 SIL 3 (example)";

struct Dispositivo {
  // Registered with the new id; the SIF device table and the valve components refer to devices by
  // this key.
  const char* chiave;
  // One of "input", "logic" and "output"; "logic" also changes the test interval and the firmware
  // version.
  const char* tipo;
  const char* modello;
  const char* arch;
  int hft;
  // Failure rates in the order safe detected, safe undetected, dangerous detected, dangerous
  // undetected. The position matters in the table, since four plain numbers can be swapped without
  // a compiler error.
  double l_sd, l_su, l_dd, l_du;
  int sil_capable;
  int capacita_sistematica;  // 0: none
  // A percentage, so 90 means 90 % and not 0.9.
  double copertura;
  // In hours. NAN is stored as null, which keeps "none" distinct from an interval of 0.
  double intervallo_diagnostico;  // NAN: none
  // An empty string, not a null pointer, means not certified: its first character is read without
  // a null check.
  const char* certificazione;
  // English at 0 and Italian at 1, the order in which ctx.t receives them.
  const char* descrizione[2];
};

// The rates are chosen so that the derived fraction fits the texts. For the valve body it is (0 +
// 200 + 110) / 360, about 86 %; without the 110 detected by the stroke test it would be 200 / 360,
// about 56 %. Changing a rate means checking the descriptions here, in the valve assembly and in
// the SIFs.
constexpr Dispositivo DISPOSITIVI[] = {
    {"dev.pt",
     "input",
     "PT-S2",
     "B",
     0,
     0,
     80,
     400,
     40,
     2,
     2,
     90,
     NAN,
     CERTIFICATO_SIL2,
     {"Pressure transmitter, 4-20 mA HART, SIL 2 capable (illustrative data)",
      "Trasmettitore di pressione, 4-20 mA HART, idoneo SIL 2 (dati illustrativi)"}},
    {"dev.lt",
     "input",
     "LT-R2",
     "B",
     0,
     0,
     120,
     450,
     50,
     2,
     2,
     85,
     NAN,
     CERTIFICATO_SIL2,
     {"Guided-wave radar level transmitter, SIL 2 capable (illustrative data)",
      "Trasmettitore di livello radar a onda guidata, idoneo SIL 2 (dati illustrativi)"}},
    {"dev.tt",
     "input",
     "TT-S2",
     "B",
     0,
     0,
     90,
     310,
     30,
     2,
     2,
     95,
     NAN,
     CERTIFICATO_SIL2,
     {"Temperature transmitter with Pt100 sensor, SIL 2 capable (illustrative data)",
      "Trasmettitore di temperatura con sensore Pt100, idoneo SIL 2 (dati illustrativi)"}},
    {"dev.fd",
     "input",
     "FD-UVIR",
     "B",
     0,
     0,
     100,
     620,
     25,
     2,
     2,
     90,
     1,
     CERTIFICATO_SIL2,
     {"UV/IR flame detector with continuous self-check (illustrative data)",
      "Rilevatore di fiamma UV/IR con autodiagnosi continua (dati illustrativi)"}},
    {"dev.ps",
     "input",
     "PS-E1",
     "B",
     0,
     0,
     50,
     0,
     150,
     1,
     0,
     70,
     NAN,
     "",
     {"Electronic pressure switch, not certified; prior-use evidence incomplete (illustrative data)",
      "Pressostato elettronico, non certificato; evidenze di prior use incomplete (dati illustrativi)"}},
    {"dev.ls",
     "logic",
     "LS-1oo2D",
     "B",
     1,
     600,
     0,
     900,
     8,
     3,
     3,
     99,
     1,
     CERTIFICATO_SIL3,
     {"Safety logic solver with 1oo2D internal architecture (illustrative data)",
      "Unità logica di sicurezza con architettura interna 1oo2D (dati illustrativi)"}},
    {"dev.corpo",
     "output",
     "BV-T",
     "A",
     0,
     0,
     200,
     110,
     50,
     3,
     3,
     80,
     24,
     "",
     {"Trunnion ball valve body, fire-safe, type A; failures revealed by the automatic partial stroke test count as "
      "detected: SFF 86% instead of 56%, SIL 2 instead of SIL 1 (component, illustrative data)",
      "Corpo valvola a sfera trunnion, fire-safe, tipo A; i guasti rivelati dalla prova automatica a corsa parziale "
      "contano come rilevati: SFF 86% invece di 56%, SIL 2 invece di SIL 1 (componente, dati illustrativi)"}},
    {"dev.attuatore",
     "output",
     "SRA-P",
     "A",
     0,
     0,
     320,
     60,
     40,
     3,
     3,
     90,
     24,
     "",
     {"Spring-return pneumatic actuator, type A: most failures leave the spring free to close the valve (component, "
      "illustrative data)",
      "Attuatore pneumatico a ritorno a molla, tipo A: la maggior parte dei guasti lascia la molla libera di chiudere "
      "la valvola (componente, dati illustrativi)"}},
    {"dev.solenoide",
     "output",
     "SOV-32",
     "A",
     0,
     0,
     400,
     40,
     20,
     3,
     3,
     95,
     24,
     "",
     {"3/2 solenoid valve, de-energise to trip (component, illustrative data)",
      "Elettrovalvola 3/2, diseccitata per intervenire (componente, dati illustrativi)"}},
    {"dev.interruttore",
     "output",
     "MCB-UV",
     "A",
     0,
     0,
     350,
     0,
     150,
     2,
     1,
     100,
     24,
     "",
     {"Motor circuit breaker with undervoltage trip coil, de-energise to trip (illustrative data)",
      "Interruttore motore con bobina di minima tensione, diseccitato per intervenire (dati illustrativi)"}},
    {"dev.ssov",
     "output",
     "SSOV-A",
     "A",
     0,
     0,
     300,
     0,
     100,
     2,
     2,
     95,
     24,
     CERTIFICATO_SIL2,
     {"Fuel gas safety shut-off valve, class A (illustrative data)",
      "Valvola di blocco di sicurezza del gas combustibile, classe A (dati illustrativi)"}},
};

}  // namespace

// Creates the single devices first and then the valve assembly, whose component rows need the ids
// of three of them. Each device gets a key, so that esempio_sif_crea can use it later.
Esito esempio_dispositivi_crea(ContestoEsempio& ctx) {
  const Attore& capo = ctx.capo_sis;
  for (const Dispositivo& d : DISPOSITIVI) {
    // The logic solver is tested every 120 months, the other devices every 12, and only the logic
    // solver has a firmware version.
    const bool logica = std::string_view(d.tipo) == "logic";
    // One test governs the certificate fields together, so a device cannot end up with a number
    // but no body or expiry date.
    const bool certificato = *d.certificazione != '\0';
    // Denominator of the safe failure fraction, in which everything but the dangerous undetected
    // rate counts as safe. For PS-E1 it is 50 / 200, or 25 %, which is why the text of SIF006
    // speaks of a value below 60 %.
    const double totale = d.l_sd + d.l_su + d.l_dd + d.l_du;
    // Values that do not apply are null or empty text, not 0: a systematic capability of 0, as for
    // PS-E1, is written as null. The certificate number is built from the model, so PT-S2 gives
    // EX-PT-S2-0001, and the expiry date lies 18 months ahead whenever the example is generated.
    Json riga{{"device_type", d.tipo},
              {"manufacturer", "Generic"},
              {"model", d.modello},
              {"description", ctx.t(d.descrizione[0], d.descrizione[1])},
              {"arch_type", d.arch},
              {"route", "1H"},
              {"hft", d.hft},
              {"lambda_sd", d.l_sd},
              {"lambda_su", d.l_su},
              {"lambda_dd", d.l_dd},
              {"lambda_du", d.l_du},
              {"sff_hft0", numero_o_null((d.l_sd + d.l_su + d.l_dd) / totale)},
              {"sil_capable", d.sil_capable},
              {"systematic_capability", d.capacita_sistematica ? Json(d.capacita_sistematica) : Json(nullptr)},
              {"proof_test_coverage", d.copertura},
              {"diagnostic_test_interval_hours_hdm", numero_o_null(d.intervallo_diagnostico)},
              {"test_interval", logica ? 120 : 12},
              {"firmware_version", logica ? "3.2.1" : ""},
              {"certification", d.certificazione},
              {"certificate_number", certificato ? fmt::format("EX-{}-0001", d.modello) : std::string()},
              {"certification_body", certificato ? ctx.t("Ardesia Certification Body (fictitious)",
                                                         "Ente di certificazione Ardesia (fittizio)")
                                                 : ""},
              {"certificate_expiry", certificato ? Json(data_relativa(ctx.oggi, 18, 0)) : Json(nullptr)}};
    VLM_ASSEGNA(std::int64_t id, esempio_inserisci(ctx.conn, capo, "device", riga));
    // Registered before the assembly is built, because the component loop below looks up three of
    // these keys.
    ctx.registra(d.chiave, id);
  }
  // The composite carries no failure data of its own: the device rules derive them
  // from its three components as each is added.
  VLM_ASSEGNA(
      std::int64_t valvola,
      esempio_inserisci(
          ctx.conn, capo, "device",
          Json{{"device_type", "output"},
               {"manufacturer", "Generic"},
               {"model", "SDV-ASSY"},
               {"is_composite", 1},
               {"test_interval", 12},
               {"description",
                ctx.t("On-off shutdown valve assembly with automatic partial stroke test: ball valve body, "
                      "spring-return actuator and 3/2 solenoid valve, all type A, in series. The valve body (SFF 86%, "
                      "SIL 2) limits the assembly; the actuator and the solenoid valve reach SIL 3.",
                      "Gruppo valvola di blocco on-off con prova automatica a corsa parziale: corpo valvola a sfera, "
                      "attuatore a ritorno a molla ed elettrovalvola 3/2, tutti di tipo A, in serie. Il corpo valvola "
                      "(SFF 86%, SIL 2) limita il gruppo; attuatore ed elettrovalvola raggiungono il SIL 3.")}}));
  // From here on the assembly is used like any other device: SIF001 and SIF003 name this key in
  // their output rows.
  ctx.registra("dev.valvola", valvola);
  // Keeps the components in the order of the list below: body, actuator, solenoid valve.
  int ordine = 0;
  // These keys must match rows of DISPOSITIVI, otherwise esempio_id breaks the invariant.
  for (const char* componente : {"dev.corpo", "dev.attuatore", "dev.solenoide"}) {
    // One piece of each with 1oo1 voting: the three parts work in series, so the valve closes only
    // if every one of them does its part.
    VLM_PROVA(esempio_inserisci(ctx.conn, capo, "device_component",
                                Json{{"parent_id", valvola},
                                     {"device_id", esempio_id(ctx, componente)},
                                     {"quantity", 1},
                                     {"voting", "1oo1"},
                                     {"sort_order", ordine++}}));
  }
  return successo();
}

namespace {

// What is needed to create a SIF from its matrix; the numerical design data are in dati_progetto
// and the devices in DISPOSITIVI_SIF.
struct Sif {
  // Internal key, registered with the new id. DISPOSITIVI_SIF, the LOPA layers and the application
  // programs refer to the SIF by it.
  const char* chiave;
  // The code shown to the user. It also selects the branch in dati_progetto, so a changed code
  // would leave the SIF with the common defaults only.
  const char* codice;
  // Key of the cause and effect matrix, which an earlier step must have registered.
  const char* matrice;
  const char* titolo[2];
  const char* descrizione[2];
};

// The rows are created in this order. The descriptions quote facts set elsewhere, such as the
// voting, the mission time of 20 years or the demand mode, so a change in dati_progetto or in the
// device rows has to be repeated here.
constexpr Sif SIF[] = {
    {"sif1",
     "SIF001",
     "ce1",
     {"High discharge pressure — K-100 trip", "Alta pressione di mandata — blocco K-100"},
     {"Protects the discharge piping against overpressure: two pressure transmitters in 1oo2, the safety logic "
      "solver, discharge valve SDV-1014 and motor breaker K-100-M in 1oo2.",
      "Protegge la linea di mandata dalla sovrapressione: due trasmettitori di pressione in 1oo2, l'unità logica di "
      "sicurezza, la valvola di mandata SDV-1014 e l'interruttore motore K-100-M in 1oo2."}},
    {"sif2",
     "SIF002",
     "ce2",
     {"High-high level suction scrubber V-100",
      "Livello altissimo separatore in aspirazione "
      "V-100"},
     {"Stops compressor K-100 before liquid reaches the suction.",
      "Arresta il compressore K-100 prima che il liquido raggiunga l'aspirazione."}},
    {"sif3",
     "SIF003",
     "ce3",
     {"Low-low level discharge separator V-110 (gas blow-by)",
      "Livello bassissimo "
      "separatore in mandata V-110 "
      "(passaggio di gas)"},
     {"Closes the condensate outlet before the liquid seal is lost. Verified with the extended model: 20-year "
      "mission time and proof test coverage below 100 %.",
      "Chiude lo scarico condense prima che si perda il battente liquido. Verificata con il modello esteso: tempo di "
      "missione di 20 anni e copertura della prova periodica inferiore al 100 %."}},
    {"sif4",
     "SIF004",
     "ce4",
     {"High discharge temperature — K-100 trip", "Alta temperatura di mandata — blocco K-100"},
     {"Stops compressor K-100 on high discharge temperature after the aftercooler.",
      "Arresta il compressore K-100 per alta temperatura di mandata a valle del refrigerante."}},
    {"sif5",
     "SIF005",
     "ce5",
     {"Flame failure — regeneration heater H-200",
      "Mancanza di fiamma — forno di "
      "rigenerazione H-200"},
     {"Burner management function in high demand mode: isolates fuel gas on loss of flame. Integrity expressed as "
      "PFH.",
      "Funzione di gestione bruciatore in modo ad alta domanda: intercetta il gas combustibile alla perdita di "
      "fiamma. Integrità espressa come PFH."}},
    {"sif6",
     "SIF006",
     "ce6",
     {"Low lube oil pressure — K-100 trip",
      "Bassa pressione olio di lubrificazione — blocco "
      "K-100"},
     {"Design to be revised: the pressure switch PS-E1 (type B, SFF below 60 %, HFT 0) is not allowed for any SIL by "
      "the architectural constraint. See MOC-002.",
      "Progetto da rivedere: il pressostato PS-E1 (tipo B, SFF inferiore al 60 %, HFT 0) non è ammesso per alcun SIL "
      "dal vincolo architetturale. Vedi MOC-002."}},
};

struct DispositivoSif {
  // Must equal a chiave of SIF. The loop in esempio_sif_crea skips rows of other functions, so a
  // misspelt value would not raise an error: its row would simply not be written.
  const char* sif;
  const char* sottosistema;
  // Key of the device record. Several SIFs can point to the same record: the logic solver LS-1oo2D
  // serves all six, and what tells the installed items apart is the tag.
  const char* dispositivo;
  const char* tag;
  // Comparison between measured value and threshold; empty for logic and output rows, which have
  // no trip point.
  const char* condizione;
  double soglia;  // NAN: none
  // Number of items of this device, kept equal to the number of tags: PT-1012A and PT-1012B go
  // with 2.
  int quantita;
  const char* testo[2];  // safe state, or the logic description of the logic row
};

// Safe states shared by several rows: the first for the inputs, the other two for valves and motor
// breakers.
constexpr const char* INTERVENTO[2] = {"Trip", "Intervento"};
constexpr const char* CHIUSA[2] = {"Closed", "Chiusa"};
constexpr const char* FERMO[2] = {"Motor stopped", "Motore fermo"};

// For each SIF the rows go from input to logic to output, and their order here becomes the stored
// sort order. A threshold of 0 is a real value, not a missing one: the flame detectors of SIF005
// trip at "=" 0, while NAN marks the rows without a threshold. The logic texts repeat the input
// thresholds and must change with them.
constexpr DispositivoSif DISPOSITIVI_SIF[] = {
    {"sif1", "input", "dev.pt", "PT-1012A, PT-1012B", ">", 50, 2, {INTERVENTO[0], INTERVENTO[1]}},
    {"sif1",
     "logic",
     "dev.ls",
     "SIS-LS-01",
     "",
     NAN,
     1,
     {"1oo2 of PT-1012A/B above 50 barg",
      "1oo2 di PT-1012A/B "
      "sopra 50 barg"}},
    {"sif1", "output", "dev.valvola", "SDV-1014", "", NAN, 1, {CHIUSA[0], CHIUSA[1]}},
    {"sif1", "output", "dev.interruttore", "K-100-M", "", NAN, 1, {FERMO[0], FERMO[1]}},
    {"sif2", "input", "dev.lt", "LT-1001", ">=", 80, 1, {INTERVENTO[0], INTERVENTO[1]}},
    {"sif2", "logic", "dev.ls", "SIS-LS-01", "", NAN, 1, {"LT-1001 above 80 %", "LT-1001 sopra 80 %"}},
    {"sif2", "output", "dev.interruttore", "K-100-M", "", NAN, 1, {FERMO[0], FERMO[1]}},
    {"sif3", "input", "dev.lt", "LT-1101A, LT-1101B, LT-1101C", "<=", 10, 3, {INTERVENTO[0], INTERVENTO[1]}},
    {"sif3",
     "logic",
     "dev.ls",
     "SIS-LS-01",
     "",
     NAN,
     1,
     {"2oo3 of LT-1101A/B/C below 10 %",
      "2oo3 di LT-1101A/B/C "
      "sotto 10 %"}},
    {"sif3", "output", "dev.valvola", "SDV-1104", "", NAN, 1, {CHIUSA[0], CHIUSA[1]}},
    {"sif4", "input", "dev.tt", "TT-1022", ">", 165, 1, {INTERVENTO[0], INTERVENTO[1]}},
    {"sif4", "logic", "dev.ls", "SIS-LS-01", "", NAN, 1, {"TT-1022 above 165 °C", "TT-1022 sopra 165 °C"}},
    {"sif4", "output", "dev.interruttore", "K-100-M", "", NAN, 1, {FERMO[0], FERMO[1]}},
    {"sif5", "input", "dev.fd", "BE-2001A, BE-2001B", "=", 0, 2, {INTERVENTO[0], INTERVENTO[1]}},
    {"sif5", "logic", "dev.ls", "BMS-LS-02", "", NAN, 1, {"1oo2 loss of flame", "1oo2 perdita di fiamma"}},
    {"sif5", "output", "dev.ssov", "XV-2011, XV-2012", "", NAN, 2, {CHIUSA[0], CHIUSA[1]}},
    {"sif6", "input", "dev.ps", "PS-1301", "<", 1.2, 1, {INTERVENTO[0], INTERVENTO[1]}},
    {"sif6", "logic", "dev.ls", "SIS-LS-01", "", NAN, 1, {"PS-1301 below 1.2 barg", "PS-1301 sotto 1.2 barg"}},
    {"sif6", "output", "dev.interruttore", "K-100-M", "", NAN, 1, {FERMO[0], FERMO[1]}},
};

// The design data written after the create, by SIF code.
Json dati_progetto(const ContestoEsempio& ctx, std::string_view codice) {
  // Common to all the functions; the branches below add fields or replace these. A code that
  // matches no branch keeps just these two.
  Json d{{"pfd_formula", "iec61508_b4"}, {"proof_test_interval", 12}};
  if (codice == "SIF001") {
    // Two transmitters and two different output elements work in 1oo2, so both subsystems get a
    // common cause factor of 0.1. The independence flag goes with the justification, which
    // explains how a breaker of systematic capability 1 can be combined with the valve.
    d.update(Json{{"input_beta_factor", 0.1},
                  {"output_beta_factor", 0.1},
                  {"rrf_required", 200},
                  {"output_sc_independence", 1},
                  {"sc_justification",
                   ctx.t("Output subsystem 1oo2 with diverse and independent elements (pneumatic shutdown valve and "
                         "electrical motor breaker): the breaker with SC 1 is combined with the valve according to "
                         "IEC 61508-2 §7.4.3.",
                         "Sottosistema di uscita 1oo2 con elementi diversi e indipendenti (valvola di blocco "
                         "pneumatica e interruttore motore elettrico): l'interruttore con SC 1 è combinato con la "
                         "valvola secondo IEC 61508-2 §7.4.3.")}});
  } else if (codice == "SIF002") {
    // Single devices throughout, so no common cause factor is needed. The design PFD of 0.02 used
    // in the LOPA layer is a risk reduction of 50, above the 33 required.
    d["rrf_required"] = 33;
  } else if (codice == "SIF003") {
    // The function that shows the extended model: mission time, repair time and the factor for
    // detected failures are given only here. There is a single output valve, so no output factor
    // is set.
    d.update(Json{{"input_beta_factor", 0.1},
                  {"rrf_required", 200},
                  {"pfd_model", "extended"},
                  {"mission_time_years", 20},
                  {"mttr_hours", 8},
                  {"input_beta_d", 0.05}});
  } else if (codice == "SIF004") {
    // update replaces an existing key, so the common proof test interval of 12 becomes 24 for this
    // function alone.
    d.update(Json{{"proof_test_interval", 24}, {"rrf_required", 20}});
  } else if (codice == "SIF005") {
    // In high demand mode the integrity is expressed as PFH, and no required risk reduction factor
    // is given. Both detectors and both shut-off valves are in pairs, hence a common cause factor
    // on each side.
    d.update(Json{{"demand_mode", "high"}, {"input_beta_factor", 0.1}, {"output_beta_factor", 0.1}});
  } else if (codice == "SIF006") {
    // Only the requirement is set: the function stays with the uncertified pressure switch that
    // its description says must be revised.
    d["rrf_required"] = 50;
  }
  return d;
}

}  // namespace

// For each function it creates the SIF from its matrix, registers it, writes the design data and
// then adds its devices. The matrices and devices must have been created by earlier steps, since
// both are found by key.
Esito esempio_sif_crea(ContestoEsempio& ctx) {
  const Attore& capo = ctx.capo_sis;
  for (const Sif& s : SIF) {
    VLM_ASSEGNA(std::int64_t id,
                sif::sif_crea_da_matrice(ctx.conn, capo, esempio_id(ctx, s.matrice),
                                         Json{{"sif_id", s.codice},
                                              {"title", ctx.t(s.titolo[0], s.titolo[1])},
                                              {"description", ctx.t(s.descrizione[0], s.descrizione[1])}}));
    ctx.registra(s.chiave, id);
    // The design data go in a second write, after the creation from the matrix, which receives
    // only code, title and description.
    VLM_PROVA(esempio_aggiorna(ctx.conn, capo, "sif", id, dati_progetto(ctx, s.codice)));
    // Starts again from 0 for each SIF and counts only the rows that belong to it, so the sort
    // order has no gaps.
    int ordine = 0;
    for (const DispositivoSif& d : DISPOSITIVI_SIF) {
      // The string_view on the left makes this a comparison of the text; two plain char pointers
      // would compare addresses.
      if (std::string_view(d.sif) != s.chiave) continue;
      const bool logica = std::string_view(d.sottosistema) == "logic";
      // The trip value passes through numero_o_null, so logic and output rows store null instead
      // of a number.
      Json riga{{"sif_id", id},
                {"device_id", esempio_id(ctx, d.dispositivo)},
                {"subsystem", d.sottosistema},
                {"quantity", d.quantita},
                {"tag_numbers", d.tag},
                {"trip_value", numero_o_null(d.soglia)},
                {"trip_condition", d.condizione},
                {"sort_order", ordine++}};
      // The same table column feeds two different fields: on a logic row the text says how the
      // inputs are voted, on the others which state is safe. Only the field that applies is
      // written.
      riga[logica ? "logic_description" : "safe_state"] = ctx.t(d.testo[0], d.testo[1]);
      VLM_PROVA(esempio_inserisci(ctx.conn, capo, "sif_device", riga));
    }
  }
  return successo();
}

// Closes the loop between the LOPA and the SIFs: it adds to each listed scenario a layer that
// points to the function protecting it. It is a step of its own because the layer needs both ids,
// and the scenarios are created before the SIFs.
Esito esempio_strati_sis_crea(ContestoEsempio& ctx) {
  // Scenario key, SIF key and design PFD. The PFD is a fixed figure, not read from a calculation,
  // and must agree with the requirement in dati_progetto: 0.003 means a risk reduction of about
  // 333, against the 200 required of SIF001 and SIF003.
  const std::tuple<const char*, const char*, double> strati[] = {{"lopa1", "sif1", 0.003},
                                                                 {"lopa2", "sif2", 0.02},
                                                                 {"lopa3", "sif3", 0.003}};
  for (const auto& [scenario, sif, pfd] : strati) {
    // The sort order of 9 places this layer after those with a lower number, so the SIF comes at
    // the end of the list as the last layer to be credited.
    VLM_PROVA(
        esempio_inserisci(ctx.conn, ctx.capo_sis, "lopa_layer",
                          Json{{"scenario_id", esempio_id(ctx, scenario)},
                               {"layer_type", "sis"},
                               {"linked_sif_id", esempio_id(ctx, sif)},
                               {"pfd", numero_o_null(pfd)},
                               {"sort_order", 9},
                               {"description", ctx.t("Safety instrumented function (design PFDavg)",
                                                     "Funzione strumentata di sicurezza (PFDavg di progetto)")}}));
  }
  return successo();
}

}  // namespace vlm::esempio
