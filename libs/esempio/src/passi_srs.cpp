// The SRS of the six SIFs: created from the prefill with the example's requirement texts
// laid over it, then revised, cross-referenced, given a loop diagram and review comments,
// and carried through the workflow to their end states with dates in the past.
#include "db/registro.h"
#include "documenti/srs.h"
#include "documenti/srs_flusso.h"
#include "passi.h"

#include <cmath>

namespace vlm::esempio {

namespace {

// Turns NAN, this file's marker for a number that is not given, and the infinities into JSON null,
// because JSON has no notation for them: 0.1 stays 0.1, NAN becomes null.
Json numero_o_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// The key of a SIF's SRS: "srs." followed by the SIF's key.
std::string chiave_srs(std::string_view sif) { return "srs." + std::string(sif); }

// The text of the first column of the query's first row for the id; a missing row or a
// null value gives an empty text.
Risultato<std::string> testo_per_id(const Connessione& c, const char* sql, std::int64_t id) {
  // The text passed in must keep to a fixed shape: one parameter written ?1 for the id, and the
  // wanted value in the first selected column, since nothing else is bound or read.
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(id)));
  // The row flag has to be tested before the null test, as a column can be read only once the step
  // has reached a row. The empty text returned here is a success, so callers cannot tell a missing
  // row from a null or an empty column.
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga || s.nulla(0)) return std::string();
  return s.testo(0);
}

// A member name of the SRS record with its text in two languages: index 0 is English and index 1
// Italian, the order in which ctx.t takes them.
struct ColonnaComune {
  const char* colonna;
  const char* testo[2];
};

// Texts that do not depend on the SIF. None of these names is set again in the loop of
// srs_sei_crea; a name added here that is also set there would lose its common text. The MTTR of 8
// h in the fault response text repeats the number written to mttr_hours, so the two change
// together.
constexpr ColonnaComune COMUNI[] = {
    {"process_description",
     {"Unit 100 compresses associated gas from 8 to 45 barg with a motor-driven reciprocating compressor K-100.",
      "L'unità 100 comprime gas associato da 8 a 45 barg con il compressore alternativo K-100 azionato da motore "
      "elettrico."}},
    {"process_conditions",
     {"Natural gas with up to 50 ppm H2S; 8 barg suction, 45 barg discharge.",
      "Gas naturale con H2S fino a 50 ppm; aspirazione 8 barg, mandata 45 barg."}},
    {"input_accuracy_required", {"±1 %", "±1 %"}},
    {"diagnostic_testing",
     {"Transmitter diagnostics and out-of-range detection (below 3.6 mA or above 21 mA) trip the channel; the "
      "logic solver runs its internal diagnostics.",
      "La diagnostica dei trasmettitori e il rilevamento di fuori scala (sotto 3,6 mA o sopra 21 mA) mandano il "
      "canale in blocco; il sistema logico esegue la propria diagnostica interna."}},
    {"maintenance_procedure", {"U100-PRO-001", "U100-PRO-001"}},
    {"spare_parts_requirements",
     {"One spare transmitter of each type and one solenoid valve kept on site.",
      "Un trasmettitore di ricambio per ogni tipo e un'elettrovalvola tenuti in sito."}},
    {"calibration_requirements",
     {"Calibration check at every proof test.", "Verifica della taratura a ogni prova periodica."}},
    {"temperature_range", {"-20 / +60 °C", "-20 / +60 °C"}},
    {"humidity_range", {"5-95 %", "5-95 %"}},
    {"vibration_requirements", {"IEC 60068-2-6", "IEC 60068-2-6"}},
    {"emc_requirements", {"IEC 61326-3-1", "IEC 61326-3-1"}},
    {"operator_interface_requirements",
     {"Trip and pre-alarm on the BPCS displays; first-out indication.",
      "Blocco e preallarme sulle pagine del BPCS; indicazione del primo intervento."}},
    {"alarm_requirements",
     {"Pre-alarm 5 % before the trip setpoint; diagnostic alarm on any channel fault.",
      "Preallarme 5 % prima della soglia di blocco; allarme diagnostico per ogni guasto di canale."}},
    {"bypass_requirements",
     {"Maintenance bypass by keyswitch, one channel at a time, maximum 8 h, under U100-PRO-002.",
      "Bypass di manutenzione con selettore a chiave, un canale alla volta, massimo 8 h, secondo U100-PRO-002."}},
    {"design_documentation_required",
     {"Loop diagrams, cause and effect, SIL verification report.",
      "Schemi di loop, matrice causa-effetto, rapporto di verifica SIL."}},
    {"operational_procedures_required", {"U100-PRO-002", "U100-PRO-002"}},
    {"training_requirements",
     {"Operators trained on trip response and bypass rules.",
      "Operatori addestrati sulla risposta ai blocchi e sulle regole di bypass."}},
    {"verification_requirements",
     {"SIL verification with the project device data; independent check of the calculation.",
      "Verifica SIL con i dati dei dispositivi del progetto; controllo indipendente del calcolo."}},
    {"validation_requirements",
     {"Full loop test from sensor to final element, with response time measurement.",
      "Prova completa del loop dal sensore all'elemento finale, con misura del tempo di risposta."}},
    {"acceptance_criteria",
     {"All actions within the required response time; no failed checks in the validation checklist.",
      "Tutte le azioni entro il tempo di risposta richiesto; nessun controllo fallito nella lista di validazione."}},
    {"manual_shutdown_requirements",
     {"Hardwired emergency stop pushbutton in the control room, independent of the logic solver.",
      "Pulsante di arresto di emergenza cablato in sala controllo, indipendente dal sistema logico."}},
    {"reset_requirements",
     {"Manual reset from the control room after the cause has cleared; final elements need a local reset.",
      "Ripristino manuale dalla sala controllo dopo la scomparsa della causa; gli elementi finali richiedono un "
      "ripristino locale."}},
    {"startup_restart_requirements",
     {"Start-up override timed to 10 min, removed automatically.",
      "Inibizione di avviamento temporizzata a 10 min, rimossa automaticamente."}},
    {"fault_response_requirements",
     {"A dangerous detected fault puts the channel in trip; repair within the MTTR of 8 h.",
      "Un guasto pericoloso rilevato manda il canale in blocco; riparazione entro l'MTTR di 8 h."}},
    {"operating_modes",
     {"Active in start-up, normal operation and shutdown; not required with the unit depressurised.",
      "Attiva in avviamento, marcia normale e fermata; non richiesta con l'unità depressurizzata."}},
    {"interface_requirements",
     {"Read-only status to the BPCS through the SIS gateway; no writes from the BPCS.",
      "Stato in sola lettura verso il BPCS tramite il gateway SIS; nessuna scrittura dal BPCS."}},
    {"application_program_requirements",
     {"Logic in the SIS application program SIS-U100, function blocks from the certified library only.",
      "Logica nel programma applicativo SIS SIS-U100, solo blocchi funzione della libreria certificata."}},
    {"dangerous_output_combinations", {"None identified.", "Nessuna individuata."}},
    {"common_cause_requirements",
     {"Separate impulse lines and cable routes for redundant sensors.",
      "Linee d'impulso e percorsi cavi separati per i sensori ridondanti."}},
};

// The requirement record of one SIF; a null text is a member not written.
struct RequisitiSif {
  // Key under which the SIF is registered in the context. chiave_srs derives the SRS key from it,
  // and the tables further down use the same keys.
  const char* chiave;
  // This pair and the other text pairs, origine excepted, are used without a null test, so a row
  // has to give both languages for them.
  const char* ingresso[2];
  // Written to input_range even when empty, as in the sif5 row.
  const char* campo;  // the same in both languages; empty for none
  const char* soglie[2];
  const char* uscita[2];
  // Used twice: alone as output_actions, and after a lead-in inside functional_requirement, which
  // adds its own full stop. The text is therefore an instruction without closing punctuation.
  const char* azioni[2];
  const char* stato_sicuro[2];
  // Upper limit in trips per year. The 0.01 of sif4 is quoted in words by a review comment in
  // srs_storia_crea.
  double scatti_spuri;
  // Whether it is written depends on origine and not on this value: a number in a row with a null
  // origine would be ignored, and NAN beside a given origine would be written as null.
  double domanda;          // NAN: no demand written
  const char* origine[2];  // with the demand only
  // A 0 or 1 flag, copied as a number into partial_stroke_testing.
  int prova_parziale;
};

// These two pairs serve sif2, sif4 and sif6, whose only output is K-100-M. The rows repeat the two
// elements one by one because an array member cannot be initialised from another array.
constexpr const char* MOTORE_FERMO[2] = {"Compressor stopped", "Compressore fermo"};
constexpr const char* APRI_INTERRUTTORE[2] = {"Open the motor breaker", "Aprire l'interruttore del motore"};

// The order of the rows is the order in which the records are created. Only sif4 and sif5 give a
// demand rate with its origin. Some values reappear as prose in srs_storia_crea, such as the 3 s
// closing time of SDV-1014 in the sif1 revision, and have to be changed in both places.
constexpr RequisitiSif REQUISITI[] = {
    {"sif1",
     {"PT-1012A/B discharge pressure", "PT-1012A/B pressione di mandata"},
     "0-70 barg",
     {"Trip above 50 barg (design pressure 55 barg)", "Blocco sopra 50 barg (pressione di progetto 55 barg)"},
     {"SDV-1014 and K-100-M", "SDV-1014 e K-100-M"},
     {"Close SDV-1014 within 3 s and open the motor breaker",
      "Chiudere SDV-1014 entro 3 s e aprire l'interruttore del motore"},
     {"Discharge isolated, compressor stopped", "Mandata isolata, compressore fermo"},
     0.1,
     NAN,
     {nullptr, nullptr},
     1},
    {"sif2",
     {"LT-1001 scrubber level", "LT-1001 livello dello scrubber"},
     "0-100 %",
     {"Trip at 80 %", "Blocco all'80 %"},
     {"K-100-M", "K-100-M"},
     {APRI_INTERRUTTORE[0], APRI_INTERRUTTORE[1]},
     {MOTORE_FERMO[0], MOTORE_FERMO[1]},
     0.1,
     NAN,
     {nullptr, nullptr},
     0},
    {"sif3",
     {"LT-1101A/B/C separator level", "LT-1101A/B/C livello del separatore"},
     "0-100 %",
     {"Trip at 10 % (2oo3)", "Blocco al 10 % (2oo3)"},
     {"SDV-1104", "SDV-1104"},
     {"Close the condensate outlet valve", "Chiudere la valvola di uscita della condensa"},
     {"Condensate outlet closed", "Uscita condensa chiusa"},
     0.1,
     NAN,
     {nullptr, nullptr},
     1},
    {"sif4",
     {"TT-1022 discharge temperature", "TT-1022 temperatura di mandata"},
     "0-250 °C",
     {"Trip above 165 °C", "Blocco sopra 165 °C"},
     {"K-100-M", "K-100-M"},
     {APRI_INTERRUTTORE[0], APRI_INTERRUTTORE[1]},
     {MOTORE_FERMO[0], MOTORE_FERMO[1]},
     0.01,
     0.1,
     {"HAZOP node N2: aftercooler fan failure (estimate)",
      "Nodo HAZOP N2: guasto del ventilatore del refrigerante finale (stima)"},
     0},
    {"sif5",
     {"BE-2001A/B flame detectors", "BE-2001A/B rivelatori di fiamma"},
     "",
     {"Loss of flame for more than 1 s on either detector", "Perdita di fiamma per più di 1 s su uno dei rivelatori"},
     {"XV-2011, XV-2012", "XV-2011, XV-2012"},
     {"Close both fuel gas valves", "Chiudere entrambe le valvole del gas combustibile"},
     {"Fuel gas isolated", "Gas combustibile isolato"},
     0.05,
     4,
     {"Flame instability events recorded on similar heaters (about 4 per year)",
      "Eventi di instabilità di fiamma registrati su forni simili (circa 4 all'anno)"},
     0},
    {"sif6",
     {"PS-1301 lube oil pressure", "PS-1301 pressione olio di lubrificazione"},
     "0-6 barg",
     {"Trip below 1.2 barg", "Blocco sotto 1,2 barg"},
     {"K-100-M", "K-100-M"},
     {APRI_INTERRUTTORE[0], APRI_INTERRUTTORE[1]},
     {MOTORE_FERMO[0], MOTORE_FERMO[1]},
     0.1,
     NAN,
     {nullptr, nullptr},
     0},
};

// Builds the record of a SIF in layers: a copy of the common members, then the texts of its
// REQUISITI row, then values read from the database. The SIF keys must already be registered in
// the context, and the device and matrix rows should exist by then, because a missing one ends up
// as an empty text and not as an error.
Esito srs_sei_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  Json comuni = Json::object();
  // The language is chosen here, once, so the stored record holds one language and not both.
  for (const ColonnaComune& k : COMUNI) comuni[k.colonna] = ctx.t(k.testo[0], k.testo[1]);
  // Set apart from the table because it is a number and the table holds only texts.
  comuni["mttr_hours"] = 8;
  for (const RequisitiSif& r : REQUISITI) {
    const std::int64_t sif_id = esempio_id(ctx, r.chiave);
    // The code is read from the SIF row so that title and document number follow it. With SIF001
    // the number becomes SRS-EX-U100-SIF001, which the sif3 row of RIFERIMENTI repeats as a
    // literal.
    VLM_ASSEGNA(std::string codice, testo_per_id(c, "SELECT sif_id FROM sif WHERE id = ?1", sif_id));
    // A copy for this SIF alone: changes such as the null mttr_hours of sif6 do not carry over
    // into the common members.
    Json d = comuni;
    d["title"] = std::string(ctx.t("Safety Requirements Specification —", "Specifica dei requisiti di sicurezza —")) +
                 " " + codice;
    d["document_number"] = "SRS-EX-U100-" + codice;
    VLM_ASSEGNA(d["safety_function_description"], testo_per_id(c, "SELECT description FROM sif WHERE id = ?1", sif_id));
    const std::string azioni = ctx.t(r.azioni[0], r.azioni[1]);
    // For sif3 this gives "On demand the function shall: Close the condensate outlet valve." The
    // sentence built for sif1 is replaced later by the revision in srs_storia_crea.
    d["functional_requirement"] =
        std::string(ctx.t("On demand the function shall", "Su domanda la funzione deve")) + ": " + azioni + ".";
    d["input_description"] = ctx.t(r.ingresso[0], r.ingresso[1]);
    d["input_range"] = r.campo;
    d["trip_settings"] = ctx.t(r.soglie[0], r.soglie[1]);
    d["output_description"] = ctx.t(r.uscita[0], r.uscita[1]);
    d["output_actions"] = azioni;
    d["fail_safe_state"] = ctx.t(r.stato_sicuro[0], r.stato_sicuro[1]);
    d["max_spurious_trip_rate"] = numero_o_null(r.scatti_spuri);
    d["energize_to_trip"] = 0;
    d["partial_stroke_testing"] = r.prova_parziale;
    // The query states no order, so the result is definite only while a SIF has a single device
    // row of the logic subsystem.
    VLM_ASSEGNA(d["logic_description"],
                testo_per_id(c, "SELECT logic_description FROM sif_device WHERE sif_id = ?1 AND subsystem = 'logic'",
                             sif_id));
    // Without an origin the two demand members are left out of the record altogether, which is not
    // the same as writing null. Here sif4 gets 0.1 and sif5 gets 4.
    if (r.origine[0]) {
      d["demand_rate"] = numero_o_null(r.domanda);
      d["demand_source"] = ctx.t(r.origine[0], r.origine[1]);
    }
    // The hazard is reached through the SIF's cause and effect matrix. Both joins are inner, so a
    // SIF without a matrix, or a matrix without a hazard, yields no row and the text is empty.
    VLM_ASSEGNA(d["process_hazards"],
                testo_per_id(c,
                             "SELECT h.description FROM sif s JOIN ce_matrix c ON c.id = s.ce_matrix_id JOIN hazard h "
                             "ON h.id = c.hazard_id WHERE s.id = ?1",
                             sif_id));
    // Replaces the common 8 with an explicit null for this SIF. The string_view makes the
    // comparison one of characters; comparing the two pointers directly would not.
    if (std::string_view(r.chiave) == "sif6") d["mttr_hours"] = nullptr;
    VLM_ASSEGNA(std::int64_t id, srs_crea_per_sif(c, ctx.capo_sis, sif_id, &d, ctx.italiano ? "it" : "en"));
    // Registers the new id under a key such as "srs.sif1", by which srs_storia_crea finds the
    // record again.
    ctx.registra(chiave_srs(r.chiave), id);
  }
  return successo();
}

// A cross-reference of the SRS of the SIF `sif`.
struct Riferimento {
  // The SIF's key without the "srs." prefix, which is added when the row is inserted.
  const char* sif;
  const char* tipo;
  // Stored as written in both languages, unlike the title and the relationship.
  const char* numero;
  const char* titolo[2];
  const char* relazione[2];
};

// Four references belong to sif1 and one to sif3. The number in the sif3 row must equal the
// document number that srs_sei_crea builds for sif1, or the reference names a document that does
// not exist.
constexpr Riferimento RIFERIMENTI[] = {
    {"sif1",
     "hazard_analysis",
     "U100-REP-001",
     {"HAZOP and LOPA report", "Rapporto HAZOP e LOPA"},
     {"Source of SIL target", "Origine del SIL richiesto"}},
    {"sif1",
     "pid",
     "U100-PID-001",
     {"P&ID compressor K-100 discharge", "P&ID mandata del compressore K-100"},
     {"Location of PT-1012A/B and SDV-1014", "Posizione di PT-1012A/B e SDV-1014"}},
    {"sif1",
     "operating_procedure",
     "U100-PRO-002",
     {"SIS bypass and override procedure", "Procedura di bypass e inibizione del SIS"},
     {"Bypass rules", "Regole di bypass"}},
    {"sif1",
     "standard",
     "IEC 61511-1:2016",
     {"Functional safety — SIS for the process industry", "Sicurezza funzionale — SIS per l'industria di processo"},
     {"§10.3 contents of the SRS", "§10.3 contenuto della SRS"}},
    {"sif3",
     "other_srs",
     "SRS-EX-U100-SIF001",
     {"Same logic solver and bypass rules", "Stesso sistema logico e stesse regole di bypass"},
     {"Related", "Correlata"}},
};

// The workflow end state of the SRS of the SIF `sif`.
struct FineFlusso {
  const char* sif;
  // Only "review" and "implemented" are compared in the code. Any other text, a misspelt one
  // included, takes the path that ends with approval.
  const char* stato;
};

// There is no row for sif6, so no workflow action is applied to its SRS and it stays as it was
// created.
constexpr FineFlusso FINI[] = {
    {"sif1", "implemented"}, {"sif2", "implemented"}, {"sif3", "approved"}, {"sif4", "review"}, {"sif5", "approved"},
};

// Works on the records registered by srs_sei_crea. Contents come first and the workflow last: the
// revision needs a draft, and the comments have to be in place before the review notes that speak
// of them.
Esito srs_storia_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const std::int64_t srs1 = esempio_id(ctx, chiave_srs("sif1"));
  // Revision of a key requirement while the SRS is still a draft.
  VLM_PROVA(srs_modifiche_registra(
      c, ctx.capo_sis, srs1,
      Json{{"functional_requirement",
            ctx.t("On demand the function shall close SDV-1014 within 3 s and open the K-100-M breaker; either "
                  "action alone brings the process to the safe state.",
                  "Su domanda la funzione deve chiudere SDV-1014 entro 3 s e aprire l'interruttore di K-100-M; "
                  "ciascuna delle due azioni da sola porta il processo allo stato sicuro.")}}));

  // The SRS id is looked up for each row, so rows of different SIFs can be mixed in any order.
  for (const Riferimento& r : RIFERIMENTI)
    VLM_PROVA(esempio_inserisci(c, ctx.capo_sis, "srs_cross_reference",
                                Json{{"srs_id", esempio_id(ctx, chiave_srs(r.sif))},
                                     {"reference_type", r.tipo},
                                     {"reference_number", r.numero},
                                     {"reference_title", ctx.t(r.titolo[0], r.titolo[1])},
                                     {"relationship", ctx.t(r.relazione[0], r.relazione[1])}}));

  // The document is built in memory in the project's language, and the string carries its bytes
  // straight to the attachment call without a file on disk. The tags and channels are plain prose,
  // not taken from the database, so they have to be kept in step by hand.
  const std::string pdf = pdf_campione_crea(
      ctx.t("Loop diagram PT-1012A/B (example)", "Schema di loop PT-1012A/B (esempio)"),
      {ctx.t("Field wiring: PT-1012A and PT-1012B with separate impulse lines and junction boxes JB-101/JB-102.",
             "Cablaggio di campo: PT-1012A e PT-1012B con linee d'impulso separate e cassette di giunzione "
             "JB-101/JB-102."),
       ctx.t("Marshalling: safety barriers, channels AI-01 and AI-02 of SIS-LS-01.",
             "Smistamento: barriere di sicurezza, canali AI-01 e AI-02 di SIS-LS-01."),
       ctx.t("Outputs: DO-01 to the solenoid valve of SDV-1014, DO-02 to the undervoltage coil of K-100-M.",
             "Uscite: DO-01 all'elettrovalvola di SDV-1014, DO-02 alla bobina di minima tensione di K-100-M."),
       ctx.t("This document is illustrative and was generated by Velmaro for the example project.",
             "Questo documento è illustrativo ed è stato generato da Velmaro per il progetto di esempio.")});
  const Json allegato{{"attachment_type", "drawing"},
                      {"title", ctx.t("Loop diagram PT-1012A/B", "Schema di loop PT-1012A/B")},
                      {"version", "B"}};
  VLM_PROVA(srs_allegato_inserisci(c, ctx.capo_sis, srs1, &allegato, "U100-LOOP-1012.pdf", pdf));

  // The id is kept because this comment is answered just below, by the SIS lead and not by the
  // member who asked. sif3 thus goes to approval with no comment of this function left open.
  VLM_ASSEGNA(std::int64_t primo,
              esempio_inserisci(c, ctx.membro_team, "srs_comment",
                                Json{{"srs_id", esempio_id(ctx, chiave_srs("sif3"))},
                                     {"comment_type", "clarification"},
                                     {"section", "4.5"},
                                     {"priority", "medium"},
                                     {"comment", ctx.t("Is the reset of SDV-1104 local only?",
                                                       "Il ripristino di SDV-1104 è solo locale?")}}));
  VLM_PROVA(srs_commento_risolvi(c, ctx.capo_sis, primo, "resolved",
                                 ctx.t("Yes, local reset at the valve after the control room reset.",
                                       "Sì, ripristino locale alla valvola dopo il ripristino dalla sala controllo.")));
  // Both comments on this SRS stay unresolved, which fits its end state in FINI and the "Two
  // comments to be resolved" note of its review. Adding or resolving one means changing that note.
  const std::int64_t srs4 = esempio_id(ctx, chiave_srs("sif4"));
  VLM_PROVA(esempio_inserisci(
      c, ctx.membro_team, "srs_comment",
      Json{{"srs_id", srs4},
           {"comment_type", "clarification"},
           {"section", "4.5"},
           {"priority", "low"},
           {"comment", ctx.t("After a high temperature trip, can the compressor be restarted from the control room?",
                             "Dopo un blocco per alta temperatura, il compressore può essere riavviato dalla sala "
                             "controllo?")}}));
  // The 0.01 is the scatti_spuri value of the sif4 row, repeated in words in both languages; a new
  // limit there has to be copied here.
  VLM_PROVA(esempio_inserisci(
      c, ctx.verificatore, "srs_comment",
      Json{{"srs_id", srs4},
           {"comment_type", "change_request"},
           {"section", "4.11"},
           {"priority", "high"},
           {"comment", ctx.t("The maximum spurious trip rate of 0.01 /yr is lower than the estimate of the SIL "
                             "verification: review the requirement or the architecture.",
                             "Il tasso massimo di intervento spurio di 0,01 /anno è inferiore alla stima della "
                             "verifica SIL: rivedere il requisito o l'architettura.")}}));

  // The second argument counts months from ctx.oggi, so the example's dates move along with the
  // day it is created.
  const std::string revisione = data_relativa(ctx.oggi, -27, 0);
  const std::string approvazione = data_relativa(ctx.oggi, -27, 2);
  // Three months after the approval, and at the same month offset as the first sif2 proof test in
  // passi_prove.cpp, described there as done at commissioning. Moving it later would put that test
  // before the implementation.
  const std::string realizzazione = data_relativa(ctx.oggi, -24, 0);
  for (const FineFlusso& f : FINI) {
    const std::int64_t id = esempio_id(ctx, chiave_srs(f.sif));
    const std::string_view stato = f.stato;
    // Comes first for every row, since both paths below start from a submitted SRS. The SIS lead
    // submits and implements, while the verifier reviews and approves, so nobody approves a
    // document they submitted themselves.
    VLM_PROVA(srs_azione_applica(c, ctx.capo_sis, id, AzioneSrs::submit_review, ""));
    // This path ends after the review: sif4 gets neither an approval nor the past dates written at
    // the end of the loop.
    if (stato == "review") {
      VLM_PROVA(srs_azione_applica(c, ctx.verificatore, id, AzioneSrs::review,
                                   ctx.t("Two comments to be resolved.", "Due commenti da risolvere.")));
      continue;
    }
    VLM_PROVA(srs_azione_applica(c, ctx.verificatore, id, AzioneSrs::review,
                                 ctx.t("Checked against the C&E and the LOPA.",
                                       "Controllata rispetto alla matrice causa-effetto e alla LOPA.")));
    VLM_PROVA(srs_azione_applica(c, ctx.verificatore, id, AzioneSrs::approve,
                                 ctx.t("Approved for design.", "Approvata per la progettazione.")));
    // Collected first and written in one change at the end. sif3 and sif5 keep these two dates,
    // while sif1 and sif2 gain a third.
    Json date{{"review_date", revisione}, {"approval_date", approvazione}};
    if (stato == "implemented") {
      VLM_PROVA(srs_azione_applica(c, ctx.capo_sis, id, AzioneSrs::implement,
                                   ctx.t("Implemented in SIS-U100 v1.0.", "Realizzata in SIS-U100 v1.0.")));
      date["implementation_date"] = realizzazione;
    }
    // Done after the workflow actions so that the past dates are the ones that remain, whatever
    // the actions themselves have stored.
    VLM_PROVA(esempio_modifica_diretta(c, ctx.verificatore, "srs", id, date));
  }
  return successo();
}

}  // namespace

// The order is fixed: the second step looks up the SRS ids by the keys that the first one
// registers. The SIFs themselves must be registered before this is called.
Esito esempio_srs_crea(ContestoEsempio& ctx) {
  VLM_PROVA(srs_sei_crea(ctx));
  return srs_storia_crea(ctx);
}

}  // namespace vlm::esempio
