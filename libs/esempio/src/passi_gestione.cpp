// The functional safety management registers of the example: five assessments of the
// lifecycle stages, the competence records of the five people with lifecycle roles, two
// more change requests and three audits, dated so that the registers show completed,
// current, due and overdue items.
#include "passi.h"
#include "registri/moc.h"

#include <fmt/format.h>

namespace vlm::esempio {

namespace {

// Creates the management registers of the example: assessments, competence records, change
// requests and audits. Three constant tables hold the bilingual texts and month offsets, and the
// function turns each row into a Json record, adding some fields only when the status or a flag
// asks for them. Dates are relative to ctx.oggi, so items stay completed, due or overdue by the
// same margin whenever the example is created. The functions named by key must be known to ctx
// beforehand, and the first change request is registered there under its own key.
struct Testo {
  const char* en;
  const char* it;
};

// One row of fs_assessment. The status decides whether an assessment date is written, so stato and
// mesi have to fit each other.
struct Valutazione {
  // Stage number, not a unique key: stage 3 occurs twice, once for SIF001 with SIF002 and once for
  // SIF003.
  int fase;
  Testo titolo;
  Testo ambito;
  int mesi;  // 0: planned 20 days ahead
  const char* stato;
  // Left empty while the assessment is planned or in progress; it is stored as an empty string,
  // not as null.
  const char* esito;
  // Switches five fields at once: independence, lead assessor, team, assessor user and SIF. When
  // false, the external assessor leads and the last two are null.
  bool con_valutatore;  // the verifier user assesses SIF003
  Testo rilievi;
  Testo raccomandazioni;
};

// The findings link to other records. The gap in the SRS of SIF004 is one reason why the overall
// SRS stays in review, and the common impulse line is the origin of MOC-001. Completed rows need
// an offset far enough back, because their assessment falls five days after the planned date.
const Valutazione VALUTAZIONI[] = {
    {1,
     {"FSA stage 1 — H&RA, allocation and SRS", "FSA fase 1 — H&RA, allocazione e SRS"},
     {"Whole project: hazard register, LOPA, SIL targets, SRS of SIF001-SIF005.",
      "Intero progetto: registro dei pericoli, LOPA, SIL richiesti, SRS di SIF001-SIF005."},
     -28,
     "completed",
     "passed_with_actions",
     false,
     {"SIL targets consistent with the risk criteria. The SRS of SIF004 lacks the maximum spurious trip rate.",
      "SIL richiesti coerenti con i criteri di rischio. Nella SRS di SIF004 manca il tasso massimo di interventi "
      "spuri."},
     {"Complete the SRS of SIF004 before design.", "Completare la SRS di SIF004 prima della progettazione."}},
    {2,
     {"FSA stage 2 — SIS design", "FSA fase 2 — progettazione del SIS"},
     {"Design and SIL verification of SIF001-SIF003.", "Progettazione e verifica SIL di SIF001-SIF003."},
     -27,
     "completed",
     "passed_with_actions",
     false,
     {"Common impulse line for PT-1012A/B.", "Linea d'impulso comune per PT-1012A/B."},
     {"Separate the impulse lines (raised as MOC-001).", "Separare le linee d'impulso (aperta come MOC-001)."}},
    {3,
     {"FSA stage 3 — before start-up (SIF001, SIF002)", "FSA fase 3 — prima dell'avviamento (SIF001, SIF002)"},
     {"Installation, commissioning and validation of SIF001 and SIF002; procedures and training.",
      "Installazione, messa in servizio e validazione di SIF001 e SIF002; procedure e formazione."},
     -24,
     "completed",
     "passed",
     false,
     {"No findings.", "Nessun rilievo."},
     {"", ""}},
    {3,
     {"FSA stage 3 — SIF003 before start-up", "FSA fase 3 — SIF003 prima dell'avviamento"},
     {"Validation of SIF003 after commissioning.", "Validazione di SIF003 dopo la messa in servizio."},
     0,
     "in_progress",
     "",
     true,
     {"", ""},
     {"", ""}},
    {4,
     {"FSA stage 4 — after two years of operation", "FSA fase 4 — dopo due anni di esercizio"},
     {"Demands, failures and proof test results compared with the design assumptions.",
      "Domande, guasti e risultati delle prove periodiche confrontati con le ipotesi di progetto."},
     2,
     "planned",
     "",
     false,
     {"", ""},
     {"", ""}},
};

// One row of competence_record. The person is an index and not a name, so the name follows the
// users of ctx.
struct Competenza {
  int persona;  // 0 project manager, 1 SIS lead, 2 verifier, 3 team member, 4 external assessor
  Testo ruolo;
  Testo qualifiche;
  Testo formazione;
  Testo esperienza;
  // Months from today to the last assessment, normally negative.
  int mesi_valutazione;
  // Also counted from today and not from the assessment, so the interval is the difference of the
  // two: -12 and 12 make 24 months. A negative value means the review is overdue.
  int mesi_revisione;
};

// The offsets give each person a different state. The verifier, at -25 and -1, was due a month
// ago; the team member, at -10 and 2, is due in two months; the other three have a year or more
// left.
const Competenza COMPETENZE[] = {
    {0,
     {"Project manager, functional safety manager", "Project manager, responsabile della sicurezza funzionale"},
     {"MSc mechanical engineering", "Laurea magistrale in ingegneria meccanica"},
     {"Functional safety management course (2 days)", "Corso di gestione della sicurezza funzionale (2 giorni)"},
     {"15 years in gas processing projects", "15 anni in progetti di trattamento gas"},
     -12,
     12},
    {1,
     {"SIS lead engineer, H&RA facilitator", "Responsabile SIS, facilitatore H&RA"},
     {"MSc chemical engineering; functional safety certificate (example)",
      "Laurea magistrale in ingegneria chimica; certificato di sicurezza funzionale (esempio)"},
     {"IEC 61511 lifecycle course; HAZOP leader training",
      "Corso sul ciclo di vita IEC 61511; formazione HAZOP leader"},
     {"10 years SIS design", "10 anni di progettazione SIS"},
     -6,
     18},
    {2,
     {"Verifier, validation leader", "Verificatore, responsabile della validazione"},
     {"BSc electrical engineering", "Laurea in ingegneria elettrica"},
     {"SIL verification course", "Corso di verifica SIL"},
     {"8 years instrumentation and SIS", "8 anni di strumentazione e SIS"},
     -25,
     -1},
    {3,
     {"Operations and maintenance supervisor", "Supervisore esercizio e manutenzione"},
     {"Technical diploma, instrument technician", "Diploma tecnico, strumentista"},
     {"SIS operation and proof testing (site course)", "Esercizio del SIS e prove periodiche (corso di sito)"},
     {"12 years on site", "12 anni in sito"},
     -10,
     2},
    {4,
     {"FSA leader (independent organisation)", "Responsabile FSA (organizzazione indipendente)"},
     {"PhD reliability engineering", "Dottorato in ingegneria dell'affidabilità"},
     {"Assessor qualification (example)", "Qualifica di valutatore (esempio)"},
     {"20 years functional safety assessments", "20 anni di valutazioni di sicurezza funzionale"},
     -20,
     16},
};

// One row of fs_audit. The flags are not derived from stato, so a closed audit needs both the
// status "closed" and chiuso set to true.
struct Audit {
  Testo titolo;
  const char* stato;
  const char* esito;
  Testo rilievi;
  Testo azioni;
  // Used for the planned date and, once the audit is no longer planned, for the audit date as
  // well, so audits take place on the planned day.
  int mesi;
  bool con_seguito;  // follow-up at 0 months −5 days
  bool chiuso;       // closed at −12 months
};

// The first audit, at -13 months, is closed one month later. The second, a month ago, reports the
// late bypass created in passi_esercizio.cpp. The third lies five months ahead and has no outcome
// or findings yet.
const Audit AUDIT[] = {
    {{"Audit of FSM procedures — design phase", "Audit delle procedure FSM — fase di progettazione"},
     "closed",
     "minor_findings",
     {"Two verification records without the verifier's name.",
      "Due registrazioni di verifica senza il nome del "
      "verificatore."},
     {"Records completed; checklist updated.", "Registrazioni completate; lista di controllo aggiornata."},
     -13,
     false,
     true},
    {{"Audit of bypass management and proof testing", "Audit della gestione dei bypass e delle prove periodiche"},
     "completed",
     "minor_findings",
     {"One bypass closed later than planned without a recorded extension.",
      "Un bypass chiuso oltre il termine previsto senza proroga registrata."},
     {"Remind shift supervisors of the extension rule in U100-PRO-002.",
      "Ricordare ai capiturno la regola di proroga di U100-PRO-002."},
     -1,
     true,
     false},
    {{"Annual FSM audit", "Audit FSM annuale"}, "planned", "", {"", ""}, {"", ""}, 5, false, false},
};

}  // namespace

// The project manager is the acting user for the inserts, except for the SIF006 change request,
// which the SIS lead raises and takes into analysis.
Esito esempio_gestione_sicurezza_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const Attore& pm = ctx.project_manager;
  const auto t = [&](const Testo& x) { return std::string(ctx.t(x.en, x.it)); };
  const auto data = [&](int mesi, int giorni) { return data_relativa(ctx.oggi, mesi, giorni); };
  // The external assessor has no user profile, so name and organisation go into one text field
  // instead of a reference.
  const std::string valutatore_esterno = fmt::format("{} ({}, fictitious)", VALUTATORE, AZIENDA_VALUTAZIONE);

  for (const Valutazione& v : VALUTAZIONI) {
    // The Json wrappers give both branches of each conditional one type; an id and a nullptr could
    // not be mixed otherwise.
    Json d{{"stage", v.fase},
           {"title", t(v.titolo)},
           {"scope", t(v.ambito)},
           {"planned_date", v.mesi != 0 ? data(v.mesi, 0) : data(0, 20)},
           {"status", v.stato},
           {"outcome", v.esito},
           {"findings", t(v.rilievi)},
           {"recommendations", t(v.raccomandazioni)},
           {"independence", v.con_valutatore ? "independent_person" : "independent_organization"},
           {"lead_assessor", v.con_valutatore ? ctx.verificatore.nome : valutatore_esterno},
           {"team", v.con_valutatore ? ctx.membro_team.nome : fmt::format("{}, {}", VALUTATORE, pm.nome)},
           {"assessor_user_id", v.con_valutatore ? Json(ctx.verificatore.id) : Json(nullptr)},
           {"sif_id", v.con_valutatore ? Json(esempio_id(ctx, "sif3")) : Json(nullptr)}};
    // Written only for completed rows, five days after the planned date: -28 months gives -28
    // months and 5 days. The string_view makes this a comparison of text; two const char pointers
    // would be compared by address.
    if (std::string_view(v.stato) == "completed") d["assessment_date"] = data(v.mesi, 5);
    VLM_PROVA(esempio_inserisci(c, pm, "fs_assessment", d));
  }

  // The order must match the persona index in COMPETENZE, 0 to 3. Swapping two entries would give
  // people the qualifications of somebody else.
  const Attore* persone[4] = {&ctx.project_manager, &ctx.capo_sis, &ctx.verificatore, &ctx.membro_team};
  for (const Competenza& k : COMPETENZE) {
    // Index 4 is past the end of the array and yields null, which selects the external assessor
    // below. A negative index would pass this test and read outside the array.
    const Attore* persona = k.persona < 4 ? persone[k.persona] : nullptr;
    // Without a user the record still has a name, but its user_profile_id is null.
    VLM_PROVA(esempio_inserisci(c, pm, "competence_record",
                                Json{{"person_name", persona ? persona->nome : std::string(VALUTATORE)},
                                     {"user_profile_id", persona ? Json(persona->id) : Json(nullptr)},
                                     {"lifecycle_role", t(k.ruolo)},
                                     {"qualifications", t(k.qualifiche)},
                                     {"training", t(k.formazione)},
                                     {"experience", t(k.esperienza)},
                                     {"assessed_by", pm.id},
                                     {"assessment_date", data(k.mesi_valutazione, 0)},
                                     {"next_review_date", data(k.mesi_revisione, 0)}}));
  }

  // The description and the reason follow the SIL verification of SIF006, and the plan mentions
  // the same design as reopened by MOC-002. The id is kept for the registration and the workflow
  // step below.
  VLM_ASSEGNA(
      std::int64_t moc2,
      esempio_inserisci(
          c, ctx.capo_sis, "modification_request",
          Json{{"title", ctx.t("SIF006: replace PS-1301 with a certified transmitter",
                               "SIF006: sostituire PS-1301 con un trasmettitore certificato")},
               {"description", ctx.t("Replace the electronic pressure switch with a SIL 2 capable pressure "
                                     "transmitter and update the application program.",
                                     "Sostituire il pressostato elettronico con un trasmettitore di pressione "
                                     "idoneo SIL 2 e aggiornare il programma applicativo.")},
               {"reason", ctx.t("SIL verification of SIF006: the switch is not allowed by the architectural "
                                "constraint.",
                                "Verifica SIL di SIF006: il pressostato non è ammesso dal vincolo architetturale.")},
               {"impact_analysis", ctx.t("New device in the input subsystem, new SIL verification, application "
                                         "program SIS-U100 v1.1.",
                                         "Nuovo dispositivo nel sottosistema di ingresso, nuova verifica SIL, "
                                         "programma applicativo SIS-U100 v1.1.")},
               {"affected_items", "PS-1301, SIF006, SIS-U100"},
               {"sif_id", esempio_id(ctx, "sif6")},
               {"lifecycle_phase_to_repeat", ctx.t("SIS design (§11), application program (§12)",
                                                   "Progettazione del SIS (§11), programma applicativo (§12)")},
               {"requested_by", ctx.capo_sis.id},
               {"request_date", data(0, -20)}}));
  // Stores the new id under a key so that later steps can refer to this request.
  ctx.registra("moc2", moc2);
  // Moves the request on from its initial state, so the register shows one request under analysis
  // beside a newer one that has just been entered.
  VLM_PROVA(registri::moc_azione_applica(c, ctx.capo_sis, moc2, registri::AzioneMoc::start_analysis, std::nullopt, ""));
  // Raised by the team member five days ago and left as inserted. It has no impact analysis,
  // affected items or phase to repeat, in line with a request whose analysis has not begun.
  VLM_PROVA(esempio_inserisci(c, pm, "modification_request",
                              Json{{"title", ctx.t("SIF002: extend the proof test interval to 24 months",
                                                   "SIF002: estendere l'intervallo di prova periodica a 24 mesi")},
                                   {"description",
                                    ctx.t("Align the proof test of SIF002 with the compressor overhaul.",
                                          "Allineare la prova periodica di SIF002 alla revisione del compressore.")},
                                   {"reason", ctx.t("Maintenance planning.", "Pianificazione della manutenzione.")},
                                   {"sif_id", esempio_id(ctx, "sif2")},
                                   {"requested_by", ctx.membro_team.id},
                                   {"request_date", data(0, -5)}}));

  // The verifier is not among the audited people, so this list is shorter than the array of users
  // above.
  const std::string controllati = fmt::format("{}, {}, {}", pm.nome, ctx.capo_sis.nome, ctx.membro_team.nome);
  for (const Audit& a : AUDIT) {
    Json d{{"title", t(a.titolo)},
           {"scope", ctx.t("FSMP sections 7, 10 and 13", "Sezioni 7, 10 e 13 del FSMP")},
           {"planned_date", data(a.mesi, 0)},
           {"auditor", VALUTATORE},
           {"auditees", controllati},
           {"status", a.stato},
           {"outcome", a.esito},
           {"findings", t(a.rilievi)},
           {"corrective_actions", t(a.azioni)}};
    // A planned audit gets no audit date, so the register does not show it as carried out. The
    // text comparison again needs the string_view.
    if (std::string_view(a.stato) != "planned") d["audit_date"] = data(a.mesi, 0);
    // Five days ago falls after the audit of a month ago, so the follow-up never precedes the
    // audit for the row that sets this flag.
    if (a.con_seguito) d["follow_up_date"] = data(0, -5);
    // Comes after the con_seguito test, so its follow-up date would win if both flags were set.
    if (a.chiuso) {
      d["closed_date"] = data(-12, 0);
      // Ten days before the closing date and after the audit at -13 months, which keeps the order
      // of audit, follow-up and closure.
      d["follow_up_date"] = data(-12, -10);
    }
    VLM_PROVA(esempio_inserisci(c, pm, "fs_audit", d));
  }
  return successo();
}

}  // namespace vlm::esempio
