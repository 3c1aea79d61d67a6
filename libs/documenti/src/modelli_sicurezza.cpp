// The four built-in safety-document templates and their lookup by kind.
//
// The texts are written below with plain line feeds and turned once, on first use,
// into the form the documents keep: every line ending in CR LF. Doing it at run
// time keeps the result independent of how this source file's own line ends were
// checked out.
#include "documenti/modelli_sicurezza.h"

#include <string>

namespace vlm {
namespace {

// ---------------------------------------------------------------------------
// Functional safety management plan, English
// ---------------------------------------------------------------------------
constexpr std::string_view FSMP_EN = R"VLM(| Item | Value |
|---|---|
| Project | {{project.name}} |
| Project code | {{project.code}} |
| Client | {{project.client}} |
| Location | {{project.location}} |
| Document number | {{document.number}} |
| Revision | {{document.revision}} |
| Status | {{document.status}} |
| Printed on | {{date}} |

This plan is a generic starting point for the functional safety management of a project carried out under IEC 61511. Every item shown as **[to be completed]** must be reviewed and adapted to the project before the plan is submitted for review. Tables marked as generated are filled in automatically from the project data each time the plan is previewed or printed.

# 1. Purpose and scope

## 1.1 Purpose

This plan describes how the functional safety of the safety instrumented system (SIS) of the project {{project.name}} is planned, organised, carried out, verified and assessed over the whole safety lifecycle. For each activity it states who is responsible, which outputs are produced and how their results are checked, in accordance with IEC 61511-1 §5 and §6 and, for any device or software developed specifically for the project, with IEC 61508-1 §6.

## 1.2 Scope

The plan applies to:

- all safety instrumented functions (SIF) of the project;
- all phases of the safety lifecycle, from the hazard and risk assessment to decommissioning, unless a phase is explicitly excluded below;
- all organisations and persons who take part in lifecycle activities, including contractors and suppliers.

Process units and equipment covered: **[to be completed]**

Lifecycle phases excluded from the scope and reason: **[to be completed]**

Summary of the safety instrumented functions of the project (generated):

{{sif.summary}}

## 1.3 Relationship with other plans

This plan is coordinated with the project quality plan, with the process safety management system of the operating company and with the cybersecurity programme of the site. Where one of those documents already governs an activity, this plan refers to it instead of repeating its content.

Related plans and procedures: **[to be completed]**

# 2. References and abbreviations

## 2.1 Standards

- IEC 61511-1, -2 and -3: Functional safety – Safety instrumented systems for the process industry sector.
- IEC 61508-1 to -7: Functional safety of electrical/electronic/programmable electronic safety-related systems.
- IEC 62443 series: Security for industrial automation and control systems.
- National regulations and company standards applicable to the site: **[to be completed]**

## 2.2 Project documents

- Hazard and risk assessment reports (HAZOP, LOPA).
- The safety requirements specification (SRS) document of the SIS and the SRS of each SIF.
- SIL verification calculations, validation records and proof test procedures.
- The project document register (section 11).

## 2.3 Abbreviations

| Abbreviation | Meaning |
|---|---|
| BPCS | Basic process control system |
| FAT | Factory acceptance test |
| FSA | Functional safety assessment |
| FSMP | Functional safety management plan |
| H&RA | Hazard and risk assessment |
| HFT | Hardware fault tolerance |
| LOPA | Layer of protection analysis |
| MOC | Management of change |
| PFDavg | Average probability of dangerous failure on demand |
| PFH | Average frequency of dangerous failure per hour |
| SIF | Safety instrumented function |
| SIL | Safety integrity level |
| SIS | Safety instrumented system |
| SRS | Safety requirements specification |

# 3. Safety policy and strategy

The organisation is committed to reducing the risk of every hazardous event of the process to a tolerable level. Safety instrumented functions are used only where inherently safer design and the other protection layers cannot achieve the required risk reduction on their own (IEC 61511-1 §5.2.1).

The strategy for achieving functional safety rests on the following points:

- risk targets and tolerability criteria defined by the operating company: **[to be completed]**
- inherently safer design and non-instrumented protection layers are considered before any SIF is allocated;
- the output of each lifecycle phase is verified by a person independent of its author;
- functional safety assessments are carried out at the stages defined in section 8;
- only devices with documented safety capability (certificate or prior-use evidence) are used;
- the performance of the SIS is monitored in operation and the findings are fed back to design.

Company functional safety policy reference: **[to be completed]**

# 4. Organisation and responsibilities

Each lifecycle activity is assigned to a named person who is responsible for it (IEC 61511-1 §5.2.2.1). One person may hold more than one role, provided that the independence required for verification and assessment is respected. The roles and their main responsibilities are:

| Role | Name | Organisation | Main responsibilities |
|---|---|---|---|
| Functional safety manager | **[to be completed]** | **[to be completed]** | Owns and maintains this plan; coordinates functional safety assessments and audits |
| Project manager | **[to be completed]** | **[to be completed]** | Provides resources and schedule for the lifecycle activities; approves this plan |
| Safety engineer (SIS lead) | **[to be completed]** | **[to be completed]** | Supports the hazard analysis; allocates SIL targets; prepares the SRS and the SIL verification; coordinates the technical work |
| H&RA facilitator | **[to be completed]** | **[to be completed]** | Leads the HAZOP and LOPA sessions and issues their reports |
| SIS designer / integrator | **[to be completed]** | **[to be completed]** | Designs the SIS hardware, selects the devices and carries out the FAT |
| Application programmer | **[to be completed]** | **[to be completed]** | Designs, codes and tests the application program |
| Verifier | **[to be completed]** | **[to be completed]** | Verifies the outputs of each phase against its inputs |
| FSA leader (assessor) | **[to be completed]** | **[to be completed]** | Leads the functional safety assessments with the required independence |
| Validation leader | **[to be completed]** | **[to be completed]** | Plans and performs the safety validation |
| Operations manager | **[to be completed]** | **[to be completed]** | Issues the operating procedures; authorises bypasses; ensures that demands are recorded |
| Maintenance manager | **[to be completed]** | **[to be completed]** | Performs proof tests and repairs; ensures that failures are recorded |
| Cybersecurity responsible | **[to be completed]** | **[to be completed]** | Performs the SIS security risk assessment and implements its countermeasures |

Users of the project and their roles (generated):

{{users.roles}}

# 5. Competence and training

Every person who performs, verifies or assesses a lifecycle activity shall be competent for that activity (IEC 61511-1 §5.2.2.2). Competence is judged on knowledge of the process and of the technology used, on experience relevant to the role, on understanding of the possible consequences of an error in the activity, and on training received and kept up to date by periodic refresher courses.

Competence criteria for each role, minimum training and refresh period: **[to be completed]**

The competence register of this application is the record of the competence of each person. It is brought up to date whenever a person joins the project, changes role or completes a training course.

Competence register (generated):

{{competence.register}}

# 6. Safety lifecycle

The project follows the safety lifecycle of IEC 61511-1 §6. Phases are carried out in sequence: a phase may start before the previous one is complete only with the agreement of the functional safety manager, and the resulting risk of rework is then recorded. The table gives, for each phase, its main activities, inputs and outputs, the responsible role and the verification of its outputs.

| Phase | IEC 61511-1 | Activities | Inputs | Outputs | Responsible | Verification |
|---|---|---|---|---|---|---|
| Hazard and risk assessment | §8 | hazard identification, risk assessment, risk reduction targets (HAZOP, LOPA) | process design, P&IDs, risk criteria | H&RA reports, hazard register | H&RA facilitator with the study team | team review, FSA stage 1 |
| Allocation of safety functions | §9 | allocation of risk reduction to the protection layers, SIL targets of the SIF | H&RA reports, LOPA results | list of SIF with SIL targets | safety engineer | independent check of the allocation, FSA stage 1 |
| Safety requirements specification | §10 | functional and integrity requirements of each SIF | list of SIF, process data, cause and effect matrices | SRS | safety engineer | SRS review, FSA stage 1 |
| SIS design and engineering | §11 | architecture, device selection, SIL verification | SRS, device data | design documents, SIL verification calculations | SIS designer | design review, calculation check, FSA stage 2 |
| Application program | §12 | design, coding and testing of the application program | SRS, SIS design | application program, test records | application programmer | code review, program testing |
| Factory acceptance test | §13 | test of the logic solver and program at the supplier's works | FAT procedure, SIS and program | FAT report, punch list | SIS integrator | witnessed FAT |
| Installation and commissioning | §14 | installation, loop checks, commissioning of the SIS | approved design, FAT report | commissioning records | construction lead | commissioning checklist |
| Safety validation | §15 | validation of each SIF against the SRS | SRS, validation plan | validation report | validation leader | FSA stage 3 |
| Operation and maintenance | §16 | operation, proof testing, maintenance, recording of demands and failures | operating and maintenance procedures | test and event records | operations and maintenance managers | periodic review, FSA stage 4 |
| Modification | §17 | analysis, authorisation and implementation of changes | change request | updated design and documents | safety engineer | FSA stage 5 when required |
| Decommissioning | §18 | planning and execution of the removal from service | decommissioning request | decommissioning records | operations manager | FSA before decommissioning |

Phase-specific planning notes and deviations: **[to be completed]**

# 7. Verification planning

The output of each lifecycle phase is verified against the inputs of that phase before it is released to the next one (IEC 61511-1 §7). For each phase the verification planning states:

- the items to be verified and the criteria they are verified against;
- who performs the verification and with what independence from the author;
- when the verification takes place;
- the tools and techniques used (reviews, checklists, calculations, tests);
- how findings are recorded, followed up and closed.

The SIL verification calculations and their checklists are kept with each SIF in this application; every verification revision records its author and its date.

Verification schedule and responsible verifiers: **[to be completed]**

# 8. Functional safety assessment

Functional safety assessments judge whether functional safety has been achieved (IEC 61511-1 §5.2.6.1; IEC 61508-1 §8). Each assessment is carried out by a team that includes at least one senior competent person who is not part of the project design team.

| Stage | When | Focus | Minimum independence |
|---|---|---|---|
| 1 | after the hazard and risk assessment, the allocation of safety functions and the SRS | hazards identified, SIL targets, completeness of the SRS | Independent person |
| 2 | after the SIS design | design against the SRS, SIL verification | Independent person |
| 3 | after installation, commissioning and validation, before the hazards are present | readiness for operation, procedures, training | Independent person |
| 4 | after a period of operation and maintenance | actual performance against assumed performance | Independent person |
| 5 | after a modification and before decommissioning | impact of the change, documentation updated | Independent person |

Stages 1, 3, 4 and 5 are performed; stage 2 is recommended. A higher degree of independence (an independent department or organisation) is applied where company policy, the SIL or the severity of the consequences require it.

Independence chosen for each stage and planned dates: **[to be completed]**

Functional safety assessments of the project (generated):

{{fsa.register}}

# 9. Safety validation

The safety validation demonstrates, by inspection and testing, that the installed SIS and its application program meet the SRS (IEC 61511-1 §15). The validation plan states:

- the SIF to be validated and the operating modes of the process in which they are tested;
- the procedures, the test equipment and the acceptance criteria;
- the tests of trip points, actions of the final elements, response times, alarms, diagnostics, bypasses and reset;
- the people who perform and witness the tests, and the records to be produced.

Validation records are kept with each SIF in this application. Validation plan reference: **[to be completed]**

# 10. Configuration management and management of change

## 10.1 Configuration management

The configuration items of the SIS (documents, hardware, application program, settings) are identified, kept under version control and released only after approval (IEC 61511-1 §5.2.7). The project file keeps a version history of every record: versions are saved with a description of the change and shared with the other workstations through the project hub.

Configuration items and baselines: **[to be completed]**

## 10.2 Management of change

Every change to the SIS, to its application program or to the process conditions it protects against follows the management of change procedure (IEC 61511-1 §17):

- a change request describes the change and its reason;
- the impact on functional safety is analysed and the lifecycle phases to be repeated are identified;
- the change is authorised before it is implemented;
- the change is implemented, verified and, where required, assessed;
- the affected documents are updated and the people concerned are informed and trained.

Modification requests of the project (generated):

{{modifications.register}}

# 11. Documentation and records

The documentation of the safety lifecycle is kept available, accurate and up to date (IEC 61511-1 §19). The following rules apply:

- every document has a unique number and a revision;
- every document is reviewed and approved before it is used;
- distribution is controlled and superseded revisions are withdrawn;
- documents and records are retained for the life of the SIS.

Retention period and archive location: **[to be completed]**

Document register of the project (generated):

{{documents.register}}

# 12. Suppliers and subcontractors

Suppliers and subcontractors whose products or services affect functional safety shall have adequate functional safety management systems (IEC 61511-1 §5.2.5). Before a supplier is engaged, and while the work is in progress, the following are checked:

- their functional safety management and the competence of their staff;
- certificates or prior-use evidence, and the safety manuals of the devices supplied;
- the systematic capability and the reliability data of the devices;
- their verification and test records.

Suppliers in scope and evidence required: **[to be completed]**

# 13. Operation and maintenance

## 13.1 Proof testing and inspection

Each SIF is proof tested at the interval assumed in its SIL verification, following written procedures (IEC 61511-1 §16.3). Test results, failures found and repairs are recorded. Overdue tests are reported to the operations manager.

## 13.2 Bypass and override management

Bypasses and overrides are applied only with written authorisation, with compensating measures in place, for a defined maximum duration and with clear indication to the operators (IEC 61511-1 §16.2). Every bypass is recorded with its start and end dates.

## 13.3 Recording of demands and failures

Demands on the SIS, spurious and manual trips, and failures of SIS devices are recorded together with their causes and the corrective actions taken (IEC 61511-1 §16.2 and §5.2.5.3).

## 13.4 Comparison of actual and assumed performance

At least every **[to be completed]** months, the recorded demand and failure rates are compared with the rates assumed in the hazard and risk assessment and in the SIL verification. Where the actual values are worse than assumed, the hazard and risk assessment, the SIL verification or the proof test intervals are revised.

## 13.5 Procedures and training

The SIS is operated and maintained only by trained people following written procedures that reflect the SRS and the assumptions of the SIL verification.

Operating and maintenance procedures, and the training of the people who use them: **[to be completed]**

# 14. Audits

Audits check that the procedures of this plan are actually applied (IEC 61511-1 §5.2.6.2). They are carried out by people independent of the activities audited, at a planned frequency and after significant events such as incidents or major modifications. Findings are recorded and followed up until they are closed.

Audit frequency and responsible auditor: **[to be completed]**

# 15. Cybersecurity

A security risk assessment of the SIS is carried out as part of the hazard and risk assessment (IEC 61511-1 §8.2.4), following IEC 62443-3-2: the SIS and its connections are partitioned into zones and conduits, and a target security level (SL-T) is set for each zone. The resulting countermeasures are included in the SIS design (IEC 61511-1 §11.2.12) and are checked at validation and during operation.

Security risk assessment reference and responsible: **[to be completed]**

# 16. Approval and revision history

## 16.1 Approval

| Activity | Name | Date |
|---|---|---|
| Prepared by | **[to be completed]** | **[to be completed]** |
| Reviewed by | {{document.reviewed_by}} | {{document.review_date}} |
| Approved by | {{document.approved_by}} | {{document.approval_date}} |

## 16.2 Revision history

| Revision | Date | Description |
|---|---|---|
| 01 | **[to be completed]** | First issue |
)VLM";

// ---------------------------------------------------------------------------
// Functional safety management plan, Italian (line by line parallel to English)
// ---------------------------------------------------------------------------
constexpr std::string_view FSMP_IT = R"VLM(| Voce | Valore |
|---|---|
| Progetto | {{project.name}} |
| Codice progetto | {{project.code}} |
| Cliente | {{project.client}} |
| Sito | {{project.location}} |
| Numero documento | {{document.number}} |
| Revisione | {{document.revision}} |
| Stato | {{document.status}} |
| Stampato il | {{date}} |

Questo piano è un punto di partenza generico per la gestione della sicurezza funzionale di un progetto condotto secondo la IEC 61511. Ogni voce indicata come **[da completare]** deve essere esaminata e adattata al progetto prima che il piano sia sottoposto a verifica. Le tabelle indicate come generate sono compilate automaticamente con i dati del progetto ogni volta che il piano viene visualizzato in anteprima o stampato.

# 1. Scopo e campo di applicazione

## 1.1 Scopo

Questo piano descrive come la sicurezza funzionale del sistema strumentato di sicurezza (SIS) del progetto {{project.name}} viene pianificata, organizzata, attuata, verificata e valutata lungo l'intero ciclo di vita di sicurezza. Per ogni attività indica chi ne è responsabile, quali elaborati vengono prodotti e come ne vengono controllati i risultati, in conformità alla IEC 61511-1 §5 e §6 e, per i dispositivi o il software sviluppati appositamente per il progetto, alla IEC 61508-1 §6.

## 1.2 Campo di applicazione

Il piano si applica a:

- tutte le funzioni strumentate di sicurezza (SIF) del progetto;
- tutte le fasi del ciclo di vita di sicurezza, dall'analisi dei pericoli e dei rischi fino alla dismissione, salvo le fasi escluse esplicitamente più avanti;
- tutte le organizzazioni e le persone che partecipano alle attività del ciclo di vita, compresi appaltatori e fornitori.

Unità di processo e apparecchiature comprese: **[da completare]**

Fasi del ciclo di vita escluse e motivo: **[da completare]**

Tabella riassuntiva delle funzioni strumentate di sicurezza del progetto (generata):

{{sif.summary}}

## 1.3 Rapporto con altri piani

Questo piano è coordinato con il piano della qualità del progetto, con il sistema di gestione della sicurezza di processo del gestore e con il programma di cybersecurity del sito. Quando un'attività è già disciplinata da uno di questi documenti, il piano vi fa riferimento anziché ripeterne il contenuto.

Piani e procedure collegati: **[da completare]**

# 2. Riferimenti e abbreviazioni

## 2.1 Norme

- IEC 61511-1, -2 e -3: Sicurezza funzionale – Sistemi strumentati di sicurezza per il settore dell'industria di processo.
- IEC 61508, parti da 1 a 7: Sicurezza funzionale dei sistemi elettrici, elettronici ed elettronici programmabili per applicazioni di sicurezza.
- Serie IEC 62443: Sicurezza dei sistemi di automazione e controllo industriale.
- Leggi nazionali e standard aziendali applicabili al sito: **[da completare]**

## 2.2 Documenti di progetto

- Rapporti dell'analisi dei pericoli e dei rischi (HAZOP, LOPA).
- Il documento di specifica dei requisiti di sicurezza (SRS) del SIS e la SRS di ogni SIF.
- Calcoli di verifica SIL, registrazioni di validazione e procedure di proof test.
- Il registro dei documenti di progetto (capitolo 11).

## 2.3 Abbreviazioni

| Abbreviazione | Significato |
|---|---|
| BPCS | Sistema di controllo di processo di base |
| FAT | Collaudo in fabbrica |
| FSA | Valutazione della sicurezza funzionale |
| FSMP | Piano di gestione della sicurezza funzionale |
| H&RA | Analisi dei pericoli e dei rischi |
| HFT | Tolleranza ai guasti hardware |
| LOPA | Analisi degli strati di protezione |
| MOC | Gestione delle modifiche |
| PFDavg | Probabilità media di guasto pericoloso su domanda |
| PFH | Frequenza media di guasto pericoloso per ora |
| SIF | Funzione strumentata di sicurezza |
| SIL | Livello di integrità della sicurezza |
| SIS | Sistema strumentato di sicurezza |
| SRS | Specifica dei requisiti di sicurezza |

# 3. Politica e strategia di sicurezza

L'organizzazione si impegna a ridurre a un livello tollerabile il rischio di ogni evento pericoloso del processo. Le funzioni strumentate di sicurezza sono impiegate solo dove la progettazione intrinsecamente più sicura e gli altri strati di protezione non sono sufficienti, da soli, a ottenere la riduzione del rischio richiesta (IEC 61511-1 §5.2.1).

La strategia per conseguire la sicurezza funzionale si fonda sui seguenti punti:

- obiettivi di rischio e criteri di tollerabilità definiti dal gestore: **[da completare]**
- la progettazione intrinsecamente più sicura e gli strati di protezione non strumentati sono presi in considerazione prima di allocare qualsiasi SIF;
- l'uscita di ogni fase del ciclo di vita è verificata da una persona indipendente dal suo autore;
- le valutazioni della sicurezza funzionale sono svolte nelle fasi definite al capitolo 8;
- si impiegano solo dispositivi con idoneità alla sicurezza documentata (certificato o evidenza di impiego pregresso);
- le prestazioni del SIS sono monitorate in esercizio e quanto emerge è riportato alla progettazione.

Riferimento alla politica aziendale di sicurezza funzionale: **[da completare]**

# 4. Organizzazione e responsabilità

Ogni attività del ciclo di vita è assegnata a una persona nominativamente responsabile (IEC 61511-1 §5.2.2.1). Una stessa persona può ricoprire più ruoli, purché sia rispettata l'indipendenza richiesta per la verifica e per la valutazione. I ruoli e le rispettive responsabilità principali sono:

| Ruolo | Nome | Organizzazione | Responsabilità principali |
|---|---|---|---|
| Responsabile della sicurezza funzionale | **[da completare]** | **[da completare]** | Redige e mantiene aggiornato questo piano; coordina le valutazioni della sicurezza funzionale e gli audit |
| Project manager | **[da completare]** | **[da completare]** | Assicura risorse e programma temporale per le attività del ciclo di vita; approva questo piano |
| Safety engineer (responsabile SIS) | **[da completare]** | **[da completare]** | Supporta l'analisi dei pericoli; alloca i SIL target; redige la SRS e la verifica SIL; coordina il lavoro tecnico |
| Facilitatore H&RA | **[da completare]** | **[da completare]** | Conduce le sessioni HAZOP e LOPA ed emette i relativi rapporti |
| Progettista / integratore SIS | **[da completare]** | **[da completare]** | Progetta l'hardware del SIS, seleziona i dispositivi ed esegue il FAT |
| Programmatore applicativo | **[da completare]** | **[da completare]** | Progetta, codifica e prova il programma applicativo |
| Verificatore | **[da completare]** | **[da completare]** | Verifica le uscite di ogni fase rispetto ai relativi ingressi |
| Responsabile FSA (assessor) | **[da completare]** | **[da completare]** | Conduce le valutazioni della sicurezza funzionale con l'indipendenza richiesta |
| Responsabile della validazione | **[da completare]** | **[da completare]** | Pianifica ed esegue la validazione di sicurezza |
| Responsabile esercizio | **[da completare]** | **[da completare]** | Emette le procedure operative; autorizza i bypass; assicura la registrazione delle domande |
| Responsabile manutenzione | **[da completare]** | **[da completare]** | Esegue proof test e riparazioni; assicura la registrazione dei guasti |
| Responsabile cybersecurity | **[da completare]** | **[da completare]** | Svolge la valutazione del rischio informatico del SIS e ne attua le contromisure |

Tabella degli utenti del progetto e dei loro ruoli (generata):

{{users.roles}}

# 5. Competenze e formazione

Ogni persona che svolge, verifica o valuta un'attività del ciclo di vita deve essere competente per tale attività (IEC 61511-1 §5.2.2.2). La competenza è valutata in base alla conoscenza del processo e della tecnologia impiegata, all'esperienza pertinente al ruolo, alla comprensione delle possibili conseguenze di un errore nell'attività e alla formazione ricevuta, mantenuta aggiornata con corsi periodici.

Criteri di competenza per ruolo, formazione minima e periodicità di aggiornamento: **[da completare]**

Il registro delle competenze di questa applicazione costituisce la registrazione della competenza di ogni persona. Viene aggiornato ogni volta che una persona entra nel progetto, cambia ruolo o completa un corso di formazione.

Tabella del registro delle competenze (generata):

{{competence.register}}

# 6. Ciclo di vita di sicurezza

Il progetto segue il ciclo di vita di sicurezza della IEC 61511-1 §6. Le fasi si svolgono in sequenza: una fase può iniziare prima che la precedente sia completata solo con l'accordo del responsabile della sicurezza funzionale, e il conseguente rischio di rilavorazione viene registrato. La tabella riporta, per ogni fase, le attività principali, gli ingressi e le uscite, il ruolo responsabile e la verifica delle uscite.

| Fase | IEC 61511-1 | Attività | Ingressi | Uscite | Responsabile | Verifica |
|---|---|---|---|---|---|---|
| Analisi dei pericoli e dei rischi | §8 | identificazione dei pericoli, valutazione dei rischi, obiettivi di riduzione del rischio (HAZOP, LOPA) | progetto di processo, P&ID, criteri di rischio | rapporti H&RA, registro dei pericoli | facilitatore H&RA con il gruppo di studio | riesame del gruppo, FSA fase 1 |
| Allocazione delle funzioni di sicurezza | §9 | allocazione della riduzione del rischio agli strati di protezione, SIL target delle SIF | rapporti H&RA, risultati LOPA | elenco delle SIF con SIL target | safety engineer | controllo indipendente dell'allocazione, FSA fase 1 |
| Specifica dei requisiti di sicurezza | §10 | requisiti funzionali e di integrità di ogni SIF | elenco delle SIF, dati di processo, matrici causa-effetto | SRS | safety engineer | riesame della SRS, FSA fase 1 |
| Progettazione e ingegneria del SIS | §11 | architettura, selezione dei dispositivi, verifica SIL | SRS, dati dei dispositivi | documenti di progetto, calcoli di verifica SIL | progettista SIS | riesame del progetto, controllo dei calcoli, FSA fase 2 |
| Programma applicativo | §12 | progettazione, codifica e prova del programma applicativo | SRS, progetto del SIS | programma applicativo, registrazioni di prova | programmatore applicativo | revisione del codice, prove del programma |
| Collaudo in fabbrica | §13 | prova del risolutore logico e del programma presso il fornitore | procedura FAT, SIS e programma | rapporto FAT, elenco dei punti aperti | integratore SIS | FAT presenziato |
| Installazione e messa in servizio | §14 | installazione, verifica dei loop, messa in servizio del SIS | progetto approvato, rapporto FAT | registrazioni di messa in servizio | responsabile di cantiere | checklist di messa in servizio |
| Validazione di sicurezza | §15 | validazione di ogni SIF rispetto alla SRS | SRS, piano di validazione | rapporto di validazione | responsabile della validazione | FSA fase 3 |
| Esercizio e manutenzione | §16 | esercizio, proof test, manutenzione, registrazione di domande e guasti | procedure di esercizio e manutenzione | registrazioni di prove ed eventi | responsabili esercizio e manutenzione | riesame periodico, FSA fase 4 |
| Modifica | §17 | analisi, autorizzazione e attuazione delle modifiche | richiesta di modifica | progetto e documenti aggiornati | safety engineer | FSA fase 5 quando richiesta |
| Dismissione | §18 | pianificazione ed esecuzione della messa fuori servizio | richiesta di dismissione | registrazioni di dismissione | responsabile esercizio | FSA prima della dismissione |

Note di pianificazione per fase e scostamenti: **[da completare]**

# 7. Pianificazione della verifica

L'uscita di ogni fase del ciclo di vita è verificata rispetto agli ingressi della fase stessa prima di essere rilasciata alla fase successiva (IEC 61511-1 §7). Per ogni fase la pianificazione della verifica stabilisce:

- gli elementi da verificare e i criteri rispetto ai quali sono verificati;
- chi esegue la verifica e con quale indipendenza dall'autore;
- quando si svolge la verifica;
- gli strumenti e le tecniche impiegati (riesami, checklist, calcoli, prove);
- come i rilievi sono registrati, seguiti e chiusi.

I calcoli di verifica SIL e le relative checklist sono conservati con ciascuna SIF in questa applicazione; ogni revisione della verifica registra il suo autore e la sua data.

Calendario delle verifiche e verificatori responsabili: **[da completare]**

# 8. Valutazione della sicurezza funzionale

Le valutazioni della sicurezza funzionale stabiliscono se la sicurezza funzionale è stata conseguita (IEC 61511-1 §5.2.6.1; IEC 61508-1 §8). Ogni valutazione è svolta da un gruppo che comprende almeno una persona esperta e competente estranea al gruppo di progettazione.

| Fase | Quando | Oggetto | Indipendenza minima |
|---|---|---|---|
| 1 | dopo l'analisi dei pericoli e dei rischi, l'allocazione delle funzioni di sicurezza e la SRS | pericoli identificati, SIL target, completezza della SRS | Persona indipendente |
| 2 | dopo la progettazione del SIS | progetto rispetto alla SRS, verifica SIL | Persona indipendente |
| 3 | dopo installazione, messa in servizio e validazione, prima che i pericoli siano presenti | idoneità all'esercizio, procedure, formazione | Persona indipendente |
| 4 | dopo un periodo di esercizio e manutenzione | prestazioni reali rispetto a quelle assunte | Persona indipendente |
| 5 | dopo una modifica e prima della dismissione | impatto della modifica, aggiornamento della documentazione | Persona indipendente |

Le fasi 1, 3, 4 e 5 sono eseguite; la fase 2 è raccomandata. Un grado di indipendenza più elevato (reparto o organizzazione indipendente) si applica quando la politica aziendale, il SIL o la gravità delle conseguenze lo richiedono.

Indipendenza scelta per ogni fase e date previste: **[da completare]**

Tabella delle valutazioni della sicurezza funzionale del progetto (generata):

{{fsa.register}}

# 9. Validazione di sicurezza

La validazione di sicurezza dimostra, mediante ispezioni e prove, che il SIS installato e il suo programma applicativo soddisfano la SRS (IEC 61511-1 §15). Il piano di validazione definisce:

- le SIF da validare e i modi operativi del processo nei quali sono provate;
- le procedure, le apparecchiature di prova e i criteri di accettazione;
- le prove dei punti di intervento, delle azioni degli elementi finali, dei tempi di risposta, degli allarmi, della diagnostica, dei bypass e del reset;
- le persone che eseguono le prove e vi presenziano, e le registrazioni da produrre.

Le registrazioni di validazione sono conservate con ciascuna SIF in questa applicazione. Riferimento al piano di validazione: **[da completare]**

# 10. Gestione della configurazione e delle modifiche

## 10.1 Gestione della configurazione

Gli elementi di configurazione del SIS (documenti, hardware, programma applicativo, tarature) sono identificati, tenuti sotto controllo di versione e rilasciati solo dopo l'approvazione (IEC 61511-1 §5.2.7). Il file di progetto conserva la storia delle versioni di ogni registrazione: le versioni sono salvate con una descrizione della modifica e condivise con le altre postazioni tramite l'hub del progetto.

Elementi di configurazione e baseline: **[da completare]**

## 10.2 Gestione delle modifiche

Ogni modifica al SIS, al suo programma applicativo o alle condizioni di processo da cui esso protegge segue la procedura di gestione delle modifiche (IEC 61511-1 §17):

- una richiesta di modifica descrive la modifica e la sua motivazione;
- si analizza l'impatto sulla sicurezza funzionale e si individuano le fasi del ciclo di vita da ripetere;
- la modifica è autorizzata prima di essere attuata;
- la modifica è attuata, verificata e, dove richiesto, sottoposta a valutazione;
- i documenti interessati sono aggiornati e le persone coinvolte sono informate e formate.

Tabella delle richieste di modifica del progetto (generata):

{{modifications.register}}

# 11. Documentazione e registrazioni

La documentazione del ciclo di vita di sicurezza è mantenuta disponibile, accurata e aggiornata (IEC 61511-1 §19). Si applicano le seguenti regole:

- ogni documento ha un numero univoco e una revisione;
- ogni documento è verificato e approvato prima dell'uso;
- la distribuzione è controllata e le revisioni superate sono ritirate;
- documenti e registrazioni sono conservati per tutta la vita del SIS.

Periodo di conservazione e archivio: **[da completare]**

Tabella del registro dei documenti del progetto (generata):

{{documents.register}}

# 12. Fornitori e subappaltatori

I fornitori e i subappaltatori i cui prodotti o servizi influiscono sulla sicurezza funzionale devono disporre di sistemi adeguati di gestione della sicurezza funzionale (IEC 61511-1 §5.2.5). Prima dell'affidamento dell'incarico e durante lo svolgimento dei lavori si verificano:

- la loro gestione della sicurezza funzionale e la competenza del loro personale;
- i certificati o le evidenze di impiego pregresso, e i manuali di sicurezza dei dispositivi forniti;
- la capacità sistematica e i dati di affidabilità dei dispositivi;
- le loro registrazioni di verifica e di prova.

Fornitori interessati ed evidenze richieste: **[da completare]**

# 13. Esercizio e manutenzione

## 13.1 Proof test e ispezioni

Ogni SIF è sottoposta a proof test con l'intervallo assunto nella sua verifica SIL, secondo procedure scritte (IEC 61511-1 §16.3). Si registrano i risultati delle prove, i guasti riscontrati e le riparazioni. Le prove scadute sono segnalate al responsabile dell'esercizio.

## 13.2 Gestione di bypass e override

Bypass e override sono applicati solo con autorizzazione scritta, con misure compensative in atto, per una durata massima definita e con chiara segnalazione agli operatori (IEC 61511-1 §16.2). Ogni bypass è registrato con le date di inizio e di fine.

## 13.3 Registrazione di domande e guasti

Le domande al SIS, gli interventi spuri e manuali e i guasti dei dispositivi del SIS sono registrati insieme alle loro cause e alle azioni correttive adottate (IEC 61511-1 §16.2 e §5.2.5.3).

## 13.4 Confronto tra prestazioni reali e assunte

Almeno ogni **[da completare]** mesi, le frequenze di domanda e di guasto registrate sono confrontate con quelle assunte nell'analisi dei pericoli e dei rischi e nella verifica SIL. Se i valori reali sono peggiori di quelli assunti, si rivedono l'analisi dei pericoli e dei rischi, la verifica SIL o gli intervalli di proof test.

## 13.5 Procedure e formazione

Il SIS è condotto e mantenuto solo da personale formato, secondo procedure scritte coerenti con la SRS e con le ipotesi della verifica SIL.

Procedure di esercizio e manutenzione e formazione delle persone che le applicano: **[da completare]**

# 14. Audit

Gli audit verificano che le procedure di questo piano siano effettivamente applicate (IEC 61511-1 §5.2.6.2). Sono svolti da persone indipendenti dalle attività sottoposte ad audit, con una frequenza pianificata e dopo eventi significativi come incidenti o modifiche rilevanti. I rilievi sono registrati e seguiti fino alla loro chiusura.

Frequenza degli audit e auditor responsabile: **[da completare]**

# 15. Cybersecurity

Nell'ambito dell'analisi dei pericoli e dei rischi si svolge una valutazione del rischio informatico del SIS (IEC 61511-1 §8.2.4) secondo la IEC 62443-3-2: il SIS e le sue connessioni sono suddivisi in zone e condotti, e per ogni zona si stabilisce un livello di sicurezza obiettivo (SL-T). Le contromisure che ne derivano sono incluse nel progetto del SIS (IEC 61511-1 §11.2.12) e sono controllate in sede di validazione e durante l'esercizio.

Riferimento alla valutazione del rischio informatico e responsabile: **[da completare]**

# 16. Approvazione e storia delle revisioni

## 16.1 Approvazione

| Attività | Nome | Data |
|---|---|---|
| Preparato da | **[da completare]** | **[da completare]** |
| Verificato da | {{document.reviewed_by}} | {{document.review_date}} |
| Approvato da | {{document.approved_by}} | {{document.approval_date}} |

## 16.2 Storia delle revisioni

| Revisione | Data | Descrizione |
|---|---|---|
| 01 | **[da completare]** | Prima emissione |
)VLM";

// ---------------------------------------------------------------------------
// Overall safety requirements specification of the SIS, English
// ---------------------------------------------------------------------------
constexpr std::string_view SRS_EN = R"VLM(| Item | Value |
|---|---|
| Project | {{project.name}} |
| Project code | {{project.code}} |
| Client | {{project.client}} |
| Location | {{project.location}} |
| Document number | {{document.number}} |
| Revision | {{document.revision}} |
| Status | {{document.status}} |
| Printed on | {{date}} |

This document is a generic starting point for the safety requirements specification of the SIS. Every item shown as **[to be completed]** must be reviewed and adapted to the project before the document is submitted for review. Tables marked as generated are filled in automatically from the project data, in particular from the SRS of each SIF, each time the document is previewed or printed.

# 1. Purpose and scope

This document specifies the safety requirements of the safety instrumented system (SIS) of the project {{project.name}} (IEC 61511-1 §10). It collects:

- the requirements common to all safety instrumented functions (SIF);
- the list of SIF with their safety integrity requirements;
- the functional and integrity requirements of each SIF, taken from its SRS in this application;
- the requirements for the application program (IEC 61511-1 §10.3.3 and §12);
- the criteria for verification, validation and acceptance.

This SRS is the reference for the design of the SIS, the application program, the factory acceptance test, the safety validation and the operating procedures. Any change to it follows the management of change procedure of the functional safety management plan (FSMP).

SIS and process units covered: **[to be completed]**

# 2. References

- IEC 61511-1, -2 and -3: Functional safety – Safety instrumented systems for the process industry sector.
- IEC 61508 series, for devices and software developed for the project.
- Functional safety management plan (FSMP) of the project.
- Hazard and risk assessment reports (HAZOP, LOPA) and the hazard register.
- P&IDs, cause and effect diagrams and process data sheets: **[to be completed]**
- Company standards and specifications: **[to be completed]**

# 3. Process and SIS description

## 3.1 Process description

Short description of the process, its operating phases and the protected equipment: **[to be completed]**

## 3.2 Hazards addressed

The hazardous events that require a SIF are identified by the hazard and risk assessment of the project.

Summary of the hazards of the project (generated):

{{hazards.summary}}

## 3.3 SIS overview

Architecture of the SIS, logic solver, separation from the BPCS, networks and interfaces: **[to be completed]**

# 4. General requirements for all SIF

The requirements of this chapter apply to every SIF unless the SRS of that SIF states otherwise (IEC 61511-1 §10.3.2).

## 4.1 Operating modes

Process operating modes considered (start-up, normal operation, shutdown, maintenance) and the behaviour of the SIS in each: **[to be completed]**

## 4.2 Safe state and process safety time

Each SIF brings the process to its safe state in less than the process safety time of the hazardous event it protects against. The safe state, the process safety time and the required response time of each SIF are given in chapter 5.

## 4.3 Interfaces

- With the BPCS: exchange of status and alarm signals; the BPCS has read-only access to the SIS and cannot write any safety data.
- With operators: displays, alarms, manual pushbuttons and indication of the status of SIF, bypasses and trips.
- With other systems: **[to be completed]**

## 4.4 Manual shutdown

A manual shutdown means, independent of the logic solver, is provided where the hazard and risk assessment requires it. Location and actions: **[to be completed]**

## 4.5 Reset after a trip

After a trip, each SIF keeps the process in the safe state until a deliberate manual reset is made once the cause of the trip has cleared. A reset shall not by itself restart any equipment.

Specific reset requirements: **[to be completed]**

## 4.6 Bypass and override

Maintenance and start-up bypasses are applied only under the bypass procedure of the FSMP, are indicated to the operators and are removed automatically or by procedure. Means, authorisation and maximum duration: **[to be completed]**

## 4.7 Diagnostics and response to detected faults

Diagnostic functions of sensors, logic solver and final elements, and the action taken on a detected dangerous fault: **[to be completed]**

## 4.8 Environmental conditions

Ambient temperature, humidity, hazardous area classification and electromagnetic compatibility (EMC) conditions: **[to be completed]**

## 4.9 Power supplies and utilities

The SIF are designed to de-energise to trip unless chapter 5 states otherwise for a given SIF.

Power supplies, uninterruptible power sources, instrument air and other utilities, with the behaviour of the SIS on their loss: **[to be completed]**

## 4.10 Common cause failures and independence

Measures to limit common cause failures and to ensure independence between the SIS, the BPCS and the other protection layers: **[to be completed]**

## 4.11 Spurious trips

Maximum tolerable spurious trip rate and its effect on the choice of architecture: **[to be completed]**

## 4.12 Maintenance and proof testing

Each SIF can be proof tested at the interval assumed in its SIL verification, with partial stroke testing of valves where specified.

Test facilities, test procedures and maximum repair time: **[to be completed]**

## 4.13 Security

Countermeasures resulting from the SIS security risk assessment (IEC 61511-1 §8.2.4): **[to be completed]**

# 5. Safety instrumented functions

## 5.1 List of SIF

Summary of the SIF of the project (generated):

{{sif.summary}}

## 5.2 SRS of each SIF

Register of the SRS of each SIF (generated):

{{srs.register}}

## 5.3 Requirements of each SIF

Requirements of each SIF taken from its SRS (generated):

{{sif.requirements}}

# 6. Application program requirements

The requirements of the application program are derived from this SRS (IEC 61511-1 §10.3.3 and §12). They cover at least:

- the logic of each SIF, with trip conditions, voting, time delays and sequence of actions;
- reset, bypasses and start-up overrides;
- the response to detected faults and to bad-quality signals;
- communication with the BPCS and with the operator interface;
- protection against unauthorised changes;
- testing and version control of the program.

Specific application program requirements: **[to be completed]**

# 7. Verification, validation and acceptance

- Verification of the output of each phase at the steps planned in the FSMP (IEC 61511-1 §7).
- Factory acceptance test of the logic solver and the application program (IEC 61511-1 §13).
- Validation of each SIF against the requirements of chapter 5 (IEC 61511-1 §15).
- Acceptance of the SIS after a successful validation and a functional safety assessment of stage 3.

Acceptance criteria and responsible persons: **[to be completed]**

# 8. Approval and revision history

## 8.1 Approval

| Activity | Name | Date |
|---|---|---|
| Prepared by | **[to be completed]** | **[to be completed]** |
| Reviewed by | {{document.reviewed_by}} | {{document.review_date}} |
| Approved by | {{document.approved_by}} | {{document.approval_date}} |

## 8.2 Revision history

| Revision | Date | Description |
|---|---|---|
| 01 | **[to be completed]** | First issue |
)VLM";

// ---------------------------------------------------------------------------
// Overall safety requirements specification of the SIS, Italian
// ---------------------------------------------------------------------------
constexpr std::string_view SRS_IT = R"VLM(| Voce | Valore |
|---|---|
| Progetto | {{project.name}} |
| Codice progetto | {{project.code}} |
| Cliente | {{project.client}} |
| Sito | {{project.location}} |
| Numero documento | {{document.number}} |
| Revisione | {{document.revision}} |
| Stato | {{document.status}} |
| Stampato il | {{date}} |

Questo documento è un punto di partenza generico per la specifica dei requisiti di sicurezza del SIS. Ogni voce indicata come **[da completare]** deve essere esaminata e adattata al progetto prima che il documento sia sottoposto a verifica. Le tabelle indicate come generate sono compilate automaticamente con i dati del progetto, in particolare con la SRS di ogni SIF, ogni volta che il documento viene visualizzato in anteprima o stampato.

# 1. Scopo e campo di applicazione

Questo documento specifica i requisiti di sicurezza del sistema strumentato di sicurezza (SIS) del progetto {{project.name}} (IEC 61511-1 §10). Raccoglie:

- i requisiti comuni a tutte le funzioni strumentate di sicurezza (SIF);
- l'elenco delle SIF con i relativi requisiti di integrità della sicurezza;
- i requisiti funzionali e di integrità di ogni SIF, ripresi dalla sua SRS in questa applicazione;
- i requisiti del programma applicativo (IEC 61511-1 §10.3.3 e §12);
- i criteri di verifica, validazione e accettazione.

Questa SRS è il riferimento per la progettazione del SIS, il programma applicativo, il collaudo in fabbrica, la validazione di sicurezza e le procedure operative. Ogni sua modifica segue la procedura di gestione delle modifiche del piano di gestione della sicurezza funzionale (FSMP).

SIS e unità di processo interessati: **[da completare]**

# 2. Riferimenti

- IEC 61511-1, -2 e -3: Sicurezza funzionale – Sistemi strumentati di sicurezza per il settore dell'industria di processo.
- Serie IEC 61508, per i dispositivi e il software sviluppati per il progetto.
- Piano di gestione della sicurezza funzionale (FSMP) del progetto.
- Rapporti dell'analisi dei pericoli e dei rischi (HAZOP, LOPA) e registro dei pericoli.
- P&ID, matrici causa-effetto e schede dati di processo: **[da completare]**
- Standard e specifiche aziendali: **[da completare]**

# 3. Descrizione del processo e del SIS

## 3.1 Descrizione del processo

Breve descrizione del processo, delle sue fasi operative e delle apparecchiature protette: **[da completare]**

## 3.2 Pericoli considerati

Gli eventi pericolosi che richiedono una SIF sono individuati dall'analisi dei pericoli e dei rischi del progetto.

Tabella riassuntiva dei pericoli del progetto (generata):

{{hazards.summary}}

## 3.3 Panoramica del SIS

Architettura del SIS, risolutore logico, separazione dal BPCS, reti e interfacce: **[da completare]**

# 4. Requisiti generali per tutte le SIF

I requisiti di questo capitolo si applicano a tutte le SIF, salvo quanto diversamente stabilito nella SRS della singola SIF (IEC 61511-1 §10.3.2).

## 4.1 Modi operativi

Modi operativi del processo considerati (avviamento, marcia normale, fermata, manutenzione) e comportamento del SIS in ciascuno di essi: **[da completare]**

## 4.2 Stato sicuro e tempo di sicurezza del processo

Ogni SIF porta il processo nel suo stato sicuro in un tempo inferiore al tempo di sicurezza del processo relativo all'evento pericoloso da cui protegge. Lo stato sicuro, il tempo di sicurezza del processo e il tempo di risposta richiesto di ogni SIF sono riportati al capitolo 5.

## 4.3 Interfacce

- Con il BPCS: scambio di segnali di stato e di allarme; il BPCS accede al SIS in sola lettura e non può scrivere alcun dato di sicurezza.
- Con gli operatori: visualizzazioni, allarmi, pulsanti manuali e indicazione dello stato di SIF, bypass e interventi.
- Con altri sistemi: **[da completare]**

## 4.4 Arresto manuale

Un comando di arresto manuale, indipendente dal risolutore logico, è previsto dove l'analisi dei pericoli e dei rischi lo richiede. Posizione e azioni: **[da completare]**

## 4.5 Reset dopo un intervento

Dopo un intervento, ogni SIF mantiene il processo nello stato sicuro finché, cessata la causa dell'intervento, non viene eseguito un reset manuale intenzionale. Il reset non deve di per sé riavviare alcuna apparecchiatura.

Requisiti specifici di reset: **[da completare]**

## 4.6 Bypass e override

I bypass di manutenzione e di avviamento sono applicati solo secondo la procedura di bypass del FSMP, sono segnalati agli operatori e sono rimossi automaticamente o secondo procedura. Mezzi, autorizzazione e durata massima: **[da completare]**

## 4.7 Diagnostica e risposta ai guasti rilevati

Funzioni diagnostiche di sensori, risolutore logico ed elementi finali e azione intrapresa in caso di guasto pericoloso rilevato: **[da completare]**

## 4.8 Condizioni ambientali

Temperatura ambiente, umidità, classificazione delle aree pericolose e condizioni di compatibilità elettromagnetica (EMC): **[da completare]**

## 4.9 Alimentazioni e servizi

Le SIF sono progettate per intervenire per diseccitazione, salvo quanto diversamente indicato al capitolo 5 per la singola SIF.

Alimentazioni elettriche, continuità assoluta (UPS), aria strumenti e altri servizi, con il comportamento del SIS in caso di loro mancanza: **[da completare]**

## 4.10 Guasti di causa comune e indipendenza

Misure per limitare i guasti di causa comune e per garantire l'indipendenza tra il SIS, il BPCS e gli altri strati di protezione: **[da completare]**

## 4.11 Interventi spuri

Frequenza massima tollerabile di interventi spuri e suo effetto sulla scelta dell'architettura: **[da completare]**

## 4.12 Manutenzione e proof test

Ogni SIF può essere sottoposta a proof test con l'intervallo assunto nella sua verifica SIL, con prova a corsa parziale (partial stroke) delle valvole dove specificato.

Predisposizioni di prova, procedure di prova e tempo massimo di riparazione: **[da completare]**

## 4.13 Sicurezza informatica

Contromisure derivanti dalla valutazione del rischio informatico del SIS (IEC 61511-1 §8.2.4): **[da completare]**

# 5. Funzioni strumentate di sicurezza

## 5.1 Elenco delle SIF

Tabella riassuntiva delle SIF del progetto (generata):

{{sif.summary}}

## 5.2 SRS delle singole SIF

Tabella del registro delle SRS delle singole SIF (generata):

{{srs.register}}

## 5.3 Requisiti di ogni SIF

Tabella dei requisiti di ogni SIF ripresi dalla sua SRS (generata):

{{sif.requirements}}

# 6. Requisiti del programma applicativo

I requisiti del programma applicativo derivano da questa SRS (IEC 61511-1 §10.3.3 e §12). Comprendono almeno:

- la logica di ogni SIF, con condizioni di intervento, logiche di voto, ritardi e sequenza delle azioni;
- reset, bypass e override di avviamento;
- la risposta ai guasti rilevati e ai segnali di qualità non valida;
- la comunicazione con il BPCS e con l'interfaccia operatore;
- la protezione contro modifiche non autorizzate;
- le prove e il controllo delle versioni del programma.

Requisiti specifici del programma applicativo: **[da completare]**

# 7. Verifica, validazione e accettazione

- Verifica dell'uscita di ogni fase nei passi pianificati nel FSMP (IEC 61511-1 §7).
- Collaudo in fabbrica del risolutore logico e del programma applicativo (IEC 61511-1 §13).
- Validazione di ogni SIF rispetto ai requisiti del capitolo 5 (IEC 61511-1 §15).
- Accettazione del SIS dopo una validazione con esito positivo e una valutazione della sicurezza funzionale di fase 3.

Criteri di accettazione e responsabili: **[da completare]**

# 8. Approvazione e storia delle revisioni

## 8.1 Approvazione

| Attività | Nome | Data |
|---|---|---|
| Preparato da | **[da completare]** | **[da completare]** |
| Verificato da | {{document.reviewed_by}} | {{document.review_date}} |
| Approvato da | {{document.approved_by}} | {{document.approval_date}} |

## 8.2 Storia delle revisioni

| Revisione | Data | Descrizione |
|---|---|---|
| 01 | **[da completare]** | Prima emissione |
)VLM";

// Every line feed becomes CR LF; any carriage return already present is dropped
// first, so the result holds no bare CR or LF whatever the source's line ends.
std::string con_crlf(std::string_view testo) {
  std::string r;
  r.reserve(testo.size() + testo.size() / 16);
  for (char c : testo) {
    if (c == '\r') continue;
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

const ModelloDocumentoSicurezza& modello_fsmp() {
  static const std::string en = con_crlf(FSMP_EN);
  static const std::string it = con_crlf(FSMP_IT);
  static const ModelloDocumentoSicurezza m{
      "FSMP", "Functional Safety Management Plan", "Piano di gestione della sicurezza funzionale", en, it};
  return m;
}

const ModelloDocumentoSicurezza& modello_srs_complessiva() {
  static const std::string en = con_crlf(SRS_EN);
  static const std::string it = con_crlf(SRS_IT);
  static const ModelloDocumentoSicurezza m{
      "SRS", "Safety Requirements Specification", "Specifica dei requisiti di sicurezza", en, it};
  return m;
}

}  // namespace

Risultato<ModelloDocumentoSicurezza> modello_documento_sicurezza(std::string_view kind) {
  if (kind == "fsmp") return modello_fsmp();
  if (kind == "srs_overall") return modello_srs_complessiva();
  return errore_con_testo(Errore("safety_document.unknown_kind"), "kind", kind);
}

}  // namespace vlm
