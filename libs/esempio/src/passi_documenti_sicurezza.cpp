// The two safety documents of the example: the markers of the seeded templates replaced
// by the example's texts, then the functional safety management plan approved and the
// overall SRS left in review.
#include "db/entita.h"
#include "documenti/documento_sicurezza.h"
#include "passi.h"

#include <fmt/format.h>

namespace vlm::esempio {

// Fills the two safety documents of the example and moves them through their workflow. The fill
// function walks a template line by line and swaps the markers on a line for the values of the
// first entry whose label occurs there; labels that met no marked line go back to the caller. Two
// builders produce the entries, one for each document, in one of two languages. The last function
// reads each stored document, fills and saves it, then submits and reviews it; the plan is also
// approved, and only then are its review and approval dates overwritten.
std::pair<std::string, std::vector<std::string>> voci_da_completare_riempi(std::string_view testo, bool italiano,
                                                                           const std::vector<VoceDaCompletare>& voci) {
  // The marker is matched byte for byte, asterisks included, so the flag must agree with the
  // language of the text. A text holding only Italian markers, filled with italiano false, comes
  // back unfilled and with every label reported as unused.
  const std::string_view marcatore = italiano ? "**[da completare]**" : "**[to be completed]**";
  // One flag per entry, not per value: an entry counts as used once its label is met on a marked
  // line, even if it has no values to place.
  std::vector<bool> usate(voci.size(), false);
  std::string out;
  out.reserve(testo.size());
  // The loop writes newlines only between lines, so a final one would be lost. It is remembered
  // here and put back after the loop, which keeps the ending of the template as it was.
  const bool a_capo_finale = !testo.empty() && testo.back() == '\n';
  std::size_t inizio = 0;
  bool prima = true;
  // An empty text skips the loop and gives an empty result. A text that ends in a newline adds no
  // extra empty line, because inizio then equals the size.
  while (inizio < testo.size()) {
    std::size_t fine = testo.find('\n', inizio);
    const bool ultima = fine == std::string_view::npos;
    // Without this the last line would keep npos as its end, fine + 1 would wrap to 0 and the loop
    // would start again from the top.
    if (ultima) fine = testo.size();
    std::string riga(testo.substr(inizio, fine - inizio));
    // Text with CRLF endings comes out with plain LF. The carriage return is dropped only where a
    // newline follows it, so one at the end of an unterminated last line stays.
    if (!ultima && !riga.empty() && riga.back() == '\r') riga.pop_back();
    inizio = fine + 1;
    // Labels may also occur in headings or prose. A line without a marker passes through unchanged
    // and does not mark any entry as used.
    if (riga.find(marcatore) != std::string::npos) {
      // The order of the entries decides: the first label found takes the whole line and the break
      // keeps later entries off it. With the labels "Plan" and "Plan reference" in that order, a
      // line with "Plan reference" goes to the first, so a longer label that contains a shorter
      // one has to come earlier.
      for (std::size_t i = 0; i < voci.size(); ++i) {
        if (riga.find(voci[i].etichetta) == std::string::npos) continue;
        usate[i] = true;
        // Values go to the markers from left to right, as each search finds the first marker still
        // left. Two values on a row with three markers leave the third in place; on a row with one
        // marker the second value is dropped. A value must not contain the marker itself, or the
        // next value would land inside it.
        for (const std::string& valore : voci[i].valori) {
          const std::size_t pos = riga.find(marcatore);
          if (pos == std::string::npos) break;
          riga.replace(pos, marcatore.size(), valore);
        }
        break;
      }
    }
    // The separator depends on a flag and not on out being empty, since an empty first line would
    // otherwise lose its newline.
    if (!prima) out += '\n';
    out += riga;
    prima = false;
  }
  if (a_capo_finale) out += '\n';
  // The unmatched labels keep the order of voci, so the caller can trace each one back to its
  // entry.
  std::vector<std::string> non_usate;
  for (std::size_t i = 0; i < voci.size(); ++i)
    if (!usate[i]) non_usate.push_back(voci[i].etichetta);
  return {std::move(out), std::move(non_usate)};
}

namespace {

// The invented SIS integrator and its designer and programmer.
constexpr const char* AZIENDA_INTEGRATORE = "Brennio Automation";
constexpr const char* PERSONA_INTEGRATORE = "Marco Ferrandi";

// Holds bare pointers and owns nothing, so a string built at run time has to stay alive while a
// Testo refers to it.
struct Testo {
  const char* en;
  const char* it;
};

// Only the label is chosen by language here; the values arrive ready, because names, companies and
// dates are the same in both.
VoceDaCompletare voce(bool it, Testo etichetta, std::vector<std::string> valori) {
  return {it ? etichetta.it : etichetta.en, std::move(valori)};
}

// For lines with one marker and a translated value. The chosen text becomes a std::string before
// the call returns, so the pointers in valore need not live longer than that.
VoceDaCompletare voce1(bool it, Testo etichetta, Testo valore) {
  return voce(it, etichetta, {it ? valore.it : valore.en});
}

// The preparation and revision rows of the approval tables.
void righe_approvazione(std::vector<VoceDaCompletare>& v, bool it, const std::string& preparato,
                        const std::string& data) {
  // The name comes before the date, so the two values must keep the column order of the table.
  v.push_back(voce(it, {"| Prepared by |", "| Preparato da |"}, {preparato, data}));
  // The row is recognised by its number cell, the same in both languages. Any marked row with that
  // cell takes the date, unless an earlier entry has already claimed it.
  v.push_back(voce(it, {"| 01 |", "| 01 |"}, {data}));
}

// Builds the entries of the plan in three groups: rows of the organisation table, lines with a
// single value, then the approval rows. The labels copy the wording of the template, so a change
// there needs the same change here, or the marker stays in the document.
std::vector<VoceDaCompletare> voci_fsmp(const ContestoEsempio& ctx, const std::string& data) {
  const bool it = ctx.italiano;
  // Three of these names belong to the users who save, review and approve the plan in the compile
  // step, so the text agrees with its own workflow.
  const std::string pm = ctx.project_manager.nome, capo = ctx.capo_sis.nome, verif = ctx.verificatore.nome,
                    team = ctx.membro_team.nome;
  std::vector<VoceDaCompletare> v;
  // Each row gets the person in its first marker and the company in its second. The bars in the
  // labels tie the match to a whole cell: "| Verifier |" is not found in a cell that reads
  // "Verifier and tester".
  const auto org = [&](Testo e, std::string nome, const char* azienda) { v.push_back(voce(it, e, {nome, azienda})); };
  // The project manager fills this row and the next one. They need separate entries because a
  // label matches only the rows that contain it.
  org({"| Functional safety manager |", "| Responsabile della sicurezza funzionale |"}, pm, AZIENDA_CLIENTE);
  org({"| Project manager |", "| Project manager |"}, pm, AZIENDA_CLIENTE);
  org({"| Safety engineer (SIS lead) |", "| Safety engineer (responsabile SIS) |"}, capo, AZIENDA_INGEGNERIA);
  org({"| H&RA facilitator |", "| Facilitatore H&RA |"}, capo, AZIENDA_INGEGNERIA);
  // The designer and programmer are not users of ctx, so both markers are filled from constants.
  org({"| SIS designer / integrator |", "| Progettista / integratore SIS |"}, PERSONA_INTEGRATORE, AZIENDA_INTEGRATORE);
  org({"| Application programmer |", "| Programmatore applicativo |"}, PERSONA_INTEGRATORE, AZIENDA_INTEGRATORE);
  org({"| Verifier |", "| Verificatore |"}, verif, AZIENDA_INGEGNERIA);
  org({"| FSA leader (assessor) |", "| Responsabile FSA (assessor) |"}, VALUTATORE, AZIENDA_VALUTAZIONE);
  // The verifier is also the validation leader, the same pair of roles as in the competence
  // records of passi_gestione.cpp; the two places have to change together.
  org({"| Validation leader |", "| Responsabile della validazione |"}, verif, AZIENDA_INGEGNERIA);
  org({"| Operations manager |", "| Responsabile esercizio |"}, team, AZIENDA_CLIENTE);
  org({"| Maintenance manager |", "| Responsabile manutenzione |"}, team, AZIENDA_CLIENTE);
  // A role title takes the place of a name. It reads the same in both languages because org does
  // not translate its second argument.
  org({"| Cybersecurity responsible |", "| Responsabile cybersecurity |"}, "OT security officer", AZIENDA_CLIENTE);

  // From here on the labels are pieces of running text and not table cells. Only the marker is
  // replaced, so a value has to bring its own closing punctuation.
  v.push_back(voce1(it, {"Process units and equipment covered:", "Unità di processo e apparecchiature comprese:"},
                    {"Unit 100 gas compression: suction scrubber V-100, compressor K-100 with aftercooler E-101, "
                     "discharge separator V-110, condensate drum V-120 and regeneration heater H-200.",
                     "Compressione gas dell'unità 100: scrubber di aspirazione V-100, compressore K-100 con "
                     "refrigerante finale E-101, separatore di mandata V-110, serbatoio condensa V-120 e forno di "
                     "rigenerazione H-200."}));
  v.push_back(voce1(it, {"Lifecycle phases excluded", "Fasi del ciclo di vita escluse"},
                    {"none; decommissioning (§18) to be planned under a dedicated MOC at the end of the plant life.",
                     "nessuna; la dismissione (§18) sarà pianificata con una MOC dedicata alla fine della vita "
                     "dell'impianto."}));
  v.push_back(voce1(it, {"Related plans and procedures:", "Piani e procedure collegati:"},
                    {"project quality plan U100-QP-001, site process safety manual, OT cybersecurity programme, "
                     "procedures U100-PRO-001 and U100-PRO-002.",
                     "piano qualità di progetto U100-QP-001, manuale di sicurezza di processo del sito, programma di "
                     "cybersecurity OT, procedure U100-PRO-001 e U100-PRO-002."}));
  v.push_back(voce1(it, {"National regulations and company standards", "Leggi nazionali e standard aziendali"},
                    {"pressure-equipment and hazardous-area rules of the (fictitious) country of installation; "
                     "company standard CS-SIS-01.",
                     "norme su attrezzature a pressione e aree pericolose del paese (fittizio) di installazione; "
                     "standard aziendale CS-SIS-01."}));
  // The targets are yearly frequencies, so the higher severity has the smaller number: 1E-05 for
  // severity 5 is ten times stricter than 1E-04 for severity 4. Both language versions must carry
  // the same figures.
  v.push_back(voce1(it, {"risk targets and tolerability criteria", "obiettivi di rischio e criteri di tollerabilità"},
                    {"risk matrix of the project and LOPA target frequencies (severity 4: 1E-04 /yr, severity 5: "
                     "1E-05 /yr);",
                     "matrice di rischio del progetto e frequenze obiettivo LOPA (gravità 4: 1E-04 /anno, gravità 5: "
                     "1E-05 /anno);"}));
  v.push_back(voce1(it,
                    {"Company functional safety policy reference:",
                     "Riferimento alla politica aziendale di sicurezza funzionale:"},
                    {"CS-FS-POL-01 rev. 3 (example).", "CS-FS-POL-01 rev. 3 (esempio)."}));
  v.push_back(voce1(it, {"Competence criteria for each role", "Criteri di competenza per ruolo"},
                    {"as in the competence register; refresh training every 3 years; assessors with at least 10 "
                     "years of experience.",
                     "come nel registro delle competenze; aggiornamento ogni 3 anni; valutatori con almeno 10 anni di "
                     "esperienza."}));
  // Agrees with the registers of passi_gestione.cpp, where the assessment of SIF003 is still in
  // progress and a change request on SIF006 is under analysis.
  v.push_back(voce1(it, {"Phase-specific planning notes", "Note di pianificazione per fase"},
                    {"SIF003 commissioning follows the start-up of SIF001 and SIF002; SIF006 design reopened by "
                     "MOC-002.",
                     "la messa in servizio di SIF003 segue l'avviamento di SIF001 e SIF002; progettazione di SIF006 "
                     "riaperta con MOC-002."}));
  // Both versions are named strings so that their text stays alive while voce1 reads it through
  // the pointers of Testo. The entry keeps its own copy, so v can be returned after these strings
  // are gone.
  const std::string verifiche_en =
      "at the end of each phase, by " + verif + ", independent of the author of the deliverable.";
  const std::string verifiche_it =
      "alla fine di ogni fase, a cura di " + verif + ", indipendente dall'autore del documento prodotto.";
  v.push_back(voce1(it,
                    {"Verification schedule and responsible verifiers:",
                     "Calendario delle verifiche e verificatori responsabili:"},
                    {verifiche_en.c_str(), verifiche_it.c_str()}));
  v.push_back(voce1(it, {"Independence chosen for each stage", "Indipendenza scelta per ogni fase"},
                    {"independent organisation for stages 1 to 4; stage 5 for each MOC with SIL 2 functions.",
                     "organizzazione indipendente per le fasi da 1 a 4; fase 5 per ogni MOC con funzioni SIL 2."}));
  // The code is the same in both languages but is given twice: with the second field left out, it
  // would be null, and building a std::string from null is undefined.
  v.push_back(voce1(it, {"Validation plan reference:", "Riferimento al piano di validazione:"},
                    {"U100-VAL-PLAN-001.", "U100-VAL-PLAN-001."}));
  v.push_back(voce1(it, {"Configuration items and baselines:", "Elementi di configurazione e baseline:"},
                    {"SRS, C&E matrices, device data, application program SIS-U100 (released versions), trip settings.",
                     "SRS, matrici causa-effetto, dati dei dispositivi, programma applicativo SIS-U100 (versioni "
                     "rilasciate), soglie di blocco."}));
  v.push_back(voce1(it, {"Retention period and archive location:", "Periodo di conservazione e archivio:"},
                    {"life of the plant plus 10 years; site document control.",
                     "vita dell'impianto più 10 anni; archivio documentale del sito."}));
  // The company is inserted from the same constant as in the organisation rows, so the name cannot
  // differ between the two parts of the plan.
  const std::string fornitori_en = fmt::format(
      "{} (SIS integrator): FSM certificate and FAT records; device "
      "vendors: safety manuals and certificates.",
      AZIENDA_INTEGRATORE);
  const std::string fornitori_it = fmt::format(
      "{} (integratore SIS): certificato FSM e registrazioni FAT; fornitori "
      "dei dispositivi: manuali di sicurezza e certificati.",
      AZIENDA_INTEGRATORE);
  v.push_back(voce1(it, {"Suppliers in scope and evidence required:", "Fornitori interessati ed evidenze richieste:"},
                    {fornitori_en.c_str(), fornitori_it.c_str()}));
  // The value is a bare number, so any unit has to stand in the template line around the marker.
  v.push_back(voce1(it, {"At least every", "Almeno ogni"}, {"12", "12"}));
  v.push_back(voce1(it,
                    {"Operating and maintenance procedures, and the training",
                     "Procedure di esercizio e manutenzione e formazione"},
                    {"U100-PRO-001 and U100-PRO-002; training of operators before start-up and every 2 years.",
                     "U100-PRO-001 e U100-PRO-002; formazione degli operatori prima dell'avviamento e ogni 2 anni."}));
  // The auditor is the external assessor who also leads the FSA in the organisation table and is
  // the auditor in the records of passi_gestione.cpp.
  const std::string audit_en = fmt::format("yearly, {}.", VALUTATORE);
  const std::string audit_it = fmt::format("annuale, {}.", VALUTATORE);
  v.push_back(voce1(it, {"Audit frequency and responsible auditor:", "Frequenza degli audit e auditor responsabile:"},
                    {audit_en.c_str(), audit_it.c_str()}));
  v.push_back(voce1(it, {"Security risk assessment reference", "Riferimento alla valutazione del rischio informatico"},
                    {"cybersecurity register of this project; OT security officer.",
                     "registro di cybersecurity di questo progetto; OT security officer."}));
  // The SIS lead is named as preparer because the same user saves and submits the plan. These
  // entries come last, so they get only rows that no earlier label has matched.
  righe_approvazione(v, it, capo, data);
  return v;
}

}  // namespace

// Takes plain values instead of the whole context, so the entries can be built without a
// ContestoEsempio. The two names are used only in the acceptance line and the approval rows.
std::vector<VoceDaCompletare> voci_srs_complessiva(bool it, const std::string& data, const std::string& capo,
                                                   const std::string& project_manager) {
  std::vector<VoceDaCompletare> v;
  // Splits the six functions over two logic solvers: five on SIS-LS-01 and SIF005 alone on
  // BMS-LS-02.
  v.push_back(voce1(it, {"SIS and process units covered:", "SIS e unità di processo interessati:"},
                    {"SIS-LS-01 (SIF001-SIF004, SIF006) and BMS-LS-02 (SIF005) of Unit 100.",
                     "SIS-LS-01 (SIF001-SIF004, SIF006) e BMS-LS-02 (SIF005) dell'unità 100."}));
  v.push_back(voce1(it, {"P&IDs, cause and effect diagrams", "P&ID, matrici causa-effetto"},
                    {"U100-PID-001 to -003, matrices CE-001 to CE-006.",
                     "da U100-PID-001 a -003, matrici da CE-001 a CE-006."}));
  v.push_back(voce1(it, {"Company standards and specifications:", "Standard e specifiche aziendali:"},
                    {"CS-SIS-01, CS-FS-POL-01 (examples).", "CS-SIS-01, CS-FS-POL-01 (esempi)."}));
  // The equipment tags are those of the scope entry in the plan, so the two descriptions have to
  // stay in step.
  v.push_back(voce1(it, {"Short description of the process", "Breve descrizione del processo"},
                    {"associated gas scrubbed in V-100, compressed by K-100 from 8 to 45 barg, cooled in E-101 and "
                     "separated in V-110; H-200 heats the regeneration gas.",
                     "gas associato depurato in V-100, compresso da K-100 da 8 a 45 barg, raffreddato in E-101 e "
                     "separato in V-110; H-200 riscalda il gas di rigenerazione."}));
  v.push_back(voce1(it, {"Architecture of the SIS", "Architettura del SIS"},
                    {"dedicated logic solvers LS-1oo2D, separate from the BPCS; hardwired I/O; read-only gateway to "
                     "the BPCS.",
                     "sistemi logici dedicati LS-1oo2D, separati dal BPCS; I/O cablati; gateway in sola lettura verso "
                     "il BPCS."}));
  v.push_back(voce1(it, {"Process operating modes considered", "Modi operativi del processo considerati"},
                    {"start-up with timed overrides, normal operation, planned shutdown; SIF not required with the "
                     "unit depressurised.",
                     "avviamento con inibizioni temporizzate, marcia normale, fermata programmata; SIF non richieste "
                     "con l'unità depressurizzata."}));
  // The leading dash is part of the label and ties the match to the list item, not to the same
  // words in a sentence.
  v.push_back(voce1(it, {"- With other systems:", "- Con altri sistemi:"},
                    {"fire and gas system (shared emergency shutdown signal).",
                     "sistema fuoco e gas (segnale di arresto di emergenza condiviso)."}));
  v.push_back(voce1(it, {"A manual shutdown means", "Un comando di arresto manuale"},
                    {"hardwired emergency stop pushbutton in the control room.",
                     "pulsante di arresto di emergenza cablato in sala controllo."}));
  v.push_back(voce1(it, {"Specific reset requirements:", "Requisiti specifici di reset:"},
                    {"final elements reset locally after the control room reset.",
                     "elementi finali ripristinati localmente dopo il ripristino dalla sala controllo."}));
  v.push_back(voce1(it, {"Maintenance and start-up bypasses", "I bypass di manutenzione e di avviamento"},
                    {"keyswitch per channel, maximum 8 h, procedure U100-PRO-002.",
                     "selettore a chiave per canale, massimo 8 h, procedura U100-PRO-002."}));
  // The spurious trip of SIF002 in passi_esercizio.cpp follows this rule: the signal of LT-1001
  // went out of range, and the function tripped without a high level.
  v.push_back(voce1(it, {"Diagnostic functions of sensors", "Funzioni diagnostiche di sensori"},
                    {"out-of-range signals put the channel in trip; logic solver faults raise an alarm, with repair "
                     "within 8 h.",
                     "i segnali fuori scala mandano il canale in blocco; i guasti del sistema logico danno un allarme, "
                     "con riparazione entro 8 h."}));
  v.push_back(voce1(it, {"Ambient temperature, humidity", "Temperatura ambiente, umidità"},
                    {"-20 to +60 °C, 5-95 % RH, Zone 2 IIB T3.", "da -20 a +60 °C, 5-95 % UR, Zona 2 IIB T3."}));
  v.push_back(voce1(it, {"Power supplies, uninterruptible power", "Alimentazioni elettriche, continuità"},
                    {"redundant 24 VDC from UPS (30 min); instrument air with 15 min buffer.",
                     "24 VDC ridondati da UPS (30 min); aria strumenti con riserva di 15 min."}));
  v.push_back(voce1(it, {"Measures to limit common cause failures", "Misure per limitare i guasti di causa comune"},
                    {"separate tappings and cable routes, diverse final elements on SIF001.",
                     "prese e percorsi cavi separati, elementi finali diversi su SIF001."}));
  // The decimal sign belongs to the language, 0.1 in English and 0,1 in Italian, so the figure is
  // written in each text and not formatted from a number.
  v.push_back(voce1(it, {"Maximum tolerable spurious trip rate", "Frequenza massima tollerabile di interventi spuri"},
                    {"0.1 /yr for each SIF unless stated otherwise in its SRS.",
                     "0,1 /anno per ogni SIF salvo diversa indicazione nella sua SRS."}));
  // The repair time of 8 h repeats the limit given with the diagnostic functions above; a change
  // to one needs the other.
  v.push_back(voce1(it, {"Test facilities, test procedures", "Predisposizioni di prova, procedure di prova"},
                    {"bypass keyswitches and test connections; U100-PRO-001; maximum repair time 8 h.",
                     "selettori di bypass e attacchi di prova; U100-PRO-001; tempo massimo di riparazione 8 h."}));
  v.push_back(voce1(it, {"Countermeasures resulting from the SIS security", "Contromisure derivanti dalla valutazione"},
                    {"see the cybersecurity register (CR-001 to CR-004).",
                     "vedere il registro di cybersecurity (da CR-001 a CR-004)."}));
  v.push_back(voce1(it,
                    {"Specific application program requirements:", "Requisiti specifici del programma applicativo:"},
                    {"certified function blocks only; every release through the workflow of SIS-U100.",
                     "solo blocchi funzione certificati; ogni rilascio attraverso il flusso di SIS-U100."}));
  // As with the verification texts of the plan, these strings must outlive the voce1 call that
  // reads their c_str().
  const std::string accettazione_en = "validation without failed checks; acceptance by " + project_manager + ".";
  const std::string accettazione_it =
      "validazione senza controlli falliti; accettazione da parte di " + project_manager + ".";
  v.push_back(voce1(it, {"Acceptance criteria and responsible persons:", "Criteri di accettazione e responsabili:"},
                    {accettazione_en.c_str(), accettazione_it.c_str()}));
  righe_approvazione(v, it, capo, data);
  return v;
}

// Makes the entries of the plan available outside this file, since voci_fsmp has internal linkage.
std::vector<VoceDaCompletare> voci_fsmp_esempio(const ContestoEsempio& ctx, const std::string& data) {
  return voci_fsmp(ctx, data);
}

// Needs both documents to be stored already, with markers in the language of ctx. On a text that
// is already filled no marker is found, so the wording would stay as it is. Three users take
// turns: the SIS lead saves and submits, the verifier reviews and the project manager approves.
Esito esempio_documenti_sicurezza_compila(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  using A = AzioneDocumentoSicurezza;
  // The offsets are months and then days from ctx.oggi, negative for the past. This date goes into
  // the approval rows and is day zero for the review and approval dates below.
  const std::string data_fsmp = data_relativa(ctx.oggi, -29, 0);
  VLM_ASSEGNA(DocumentoSicurezza fsmp, documento_sicurezza_leggi(c, "fsmp"));
  // Shared by the two documents: contenuto is replaced before the second save, and a field set for
  // the first would carry over to the second.
  DatiDocumentoSicurezza dati;
  // Only the text is kept. The list of unmatched labels is dropped, so after editing a label,
  // check it against the template.
  dati.contenuto = voci_da_completare_riempi(fsmp.content, ctx.italiano, voci_fsmp(ctx, data_fsmp)).first;
  VLM_PROVA(documento_sicurezza_salva(c, ctx.capo_sis, "fsmp", dati));
  // The filled text is saved before it is submitted, so the verifier and the project manager act
  // on the completed plan.
  VLM_PROVA(documento_sicurezza_transizione(c, ctx.capo_sis, "fsmp", A::submit_review, ""));
  VLM_PROVA(documento_sicurezza_transizione(c, ctx.verificatore, "fsmp", A::review,
                                            ctx.t("Consistent with the project organisation.",
                                                  "Coerente con l'organizzazione del progetto.")));
  VLM_PROVA(
      documento_sicurezza_transizione(c, ctx.project_manager, "fsmp", A::approve, ctx.t("Approved.", "Approvato.")));
  // Reads the plan again so that fsmp reflects the stored state after the save and the
  // transitions; its id selects the record to change next.
  VLM_ASSEGNA(fsmp, documento_sicurezza_leggi(c, "fsmp"));
  // Sets past dates that fit the story: with the plan prepared on day 0, the review falls on day 3
  // and the approval on day 5, all 29 months back. It runs after the approval, so these are the
  // last values this function writes.
  VLM_PROVA(esempio_modifica_diretta(c, ctx.project_manager, "safety_document", fsmp.id,
                                     Json{{"review_date", data_relativa(ctx.oggi, -29, 3)},
                                          {"approval_date", data_relativa(ctx.oggi, -29, 5)}}));

  // Two months after the plan, so the SRS is prepared under a plan that is already approved.
  const std::string data_srs = data_relativa(ctx.oggi, -27, 0);
  VLM_ASSEGNA(DocumentoSicurezza srs, documento_sicurezza_leggi(c, "srs_overall"));
  dati.contenuto = voci_da_completare_riempi(srs.content, ctx.italiano,
                                             voci_srs_complessiva(ctx.italiano, data_srs, ctx.capo_sis.nome,
                                                                  ctx.project_manager.nome))
                       .first;
  VLM_PROVA(documento_sicurezza_salva(c, ctx.capo_sis, "srs_overall", dati));
  VLM_PROVA(documento_sicurezza_transizione(c, ctx.capo_sis, "srs_overall", A::submit_review, ""));
  // The sequence stops here on purpose of the story: the comment ties approval to the SRS of
  // SIF004 and SIF006, so there is no approve transition and no change of dates.
  VLM_PROVA(documento_sicurezza_transizione(c, ctx.verificatore, "srs_overall", A::review,
                                            ctx.t("To be approved after the SRS of SIF004 and SIF006 are completed.",
                                                  "Da approvare dopo il completamento delle SRS di SIF004 e SIF006.")));
  return successo();
}

}  // namespace vlm::esempio
