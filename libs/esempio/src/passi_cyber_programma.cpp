// The cybersecurity register of the SIS (three zones and a conduit with their security
// levels, four risks) and the application program SIS-U100: version 1.0 verified, tested
// and released, version 1.1 opened under MOC-002 and left in development.
#include "passi.h"
#include "registri/programmi.h"

namespace vlm::esempio {

namespace {

// A text in both languages; ctx.t picks one when the record is written, so a single table serves
// both versions of the project.
struct Testo {
  const char* en;
  const char* it;
};

struct Zona {
  // Also the link to the risks: Rischio::zona repeats this code, and chiave_zona turns it into the
  // registered key.
  const char* codice;
  Testo nome;
  // Either "zone" or "conduit"; the latter also decides whether the connections text is filled in.
  const char* tipo;
  Testo descrizione;
  // Equipment tags, the same in both languages, so a plain string is enough.
  const char* beni;
  // Target and achieved level are stored side by side and not compared here. In the table only
  // Z-EWS falls short, with target 2 and achieved 1.
  int sl_obiettivo;
  int sl_raggiunto;
  // A flag kept as 0 or 1, the form in which it is written to the record.
  int con_sis;
};

// These rows are inserted before the risks, which need the zone ids. A new zone needs a code not
// yet used here, because a repeated one would break the rule of unique keys in registra.
const Zona ZONE[] = {
    {"Z-SIS",
     {"SIS zone", "Zona SIS"},
     "zone",
     {"Safety logic solvers SIS-LS-01 and BMS-LS-02 with their I/O.",
      "Sistemi logici di sicurezza SIS-LS-01 e BMS-LS-02 con i loro I/O."},
     "SIS-LS-01, BMS-LS-02",
     2,
     2,
     1},
    {"Z-BPCS",
     {"Process control zone", "Zona di controllo di processo"},
     "zone",
     {"BPCS controllers and operator stations.", "Controllori del BPCS e stazioni operatore."},
     "DCS-01, OWS-01..03",
     2,
     2,
     0},
    {"Z-EWS",
     {"SIS engineering zone", "Zona di ingegneria del SIS"},
     "zone",
     {"Engineering workstation used to program the SIS.", "Stazione di ingegneria usata per programmare il SIS."},
     "EWS-01",
     2,
     1,
     1},
    {"C-01",
     {"SIS–BPCS conduit", "Condotto SIS–BPCS"},
     "conduit",
     {"Read-only gateway from the SIS to the BPCS.", "Gateway in sola lettura dal SIS al BPCS."},
     "GW-01",
     2,
     2,
     1},
};

struct Rischio {
  // Must equal a codice of ZONE; any other text stops the generation in esempio_id.
  const char* zona;
  Testo minaccia;
  const char* origine;
  Testo vulnerabilita;
  Testo conseguenza;
  // Free text for the reader, not a reference: the SIF codes here are not looked up, so they must
  // be kept in line with the SIF table by hand.
  const char* sif;
  // Likelihood and severity before the countermeasures; the residual pair further down gives them
  // afterwards. The first risk goes from 4 and 4 to 2 and 4: the measures make it less likely, not
  // less severe.
  int probabilita;
  int gravita;
  const char* stato;
  // Zero or more is the number of months from today to the next review.
  int mesi_revisione;  // negative: 15 days ago
  Testo contromisure;
  // Decides for both residual values: at 0 the severity below is not written either.
  int probabilita_residua;  // 0: not given
  int gravita_residua;
};

// The rows cover different states: two mitigated risks, one accepted and one open. The open one
// has a review date already past and no residual values, so the register also shows an item that
// still needs work.
const Rischio RISCHI[] = {
    {"Z-EWS",
     {"Malware introduced with removable media on the engineering workstation",
      "Malware introdotto con supporti rimovibili sulla stazione di ingegneria"},
     "malware",
     {"USB ports enabled.", "Porte USB abilitate."},
     {"Corruption of the SIS application program at the next download.",
      "Corruzione del programma applicativo del SIS al successivo caricamento."},
     "SIF001, SIF002, SIF003",
     4,
     4,
     "mitigated",
     6,
     {"USB lock-down, media scanning kiosk, application whitelisting.",
      "Blocco delle porte USB, postazione di scansione dei supporti, lista delle applicazioni ammesse."},
     2,
     4},
    {"C-01",
     {"Unauthorised write to the SIS through the BPCS conduit",
      "Scrittura non autorizzata nel SIS attraverso il "
      "condotto del BPCS"},
     "external",
     {"Gateway configuration error could allow writes.",
      "Un errore di configurazione del gateway potrebbe "
      "consentire scritture."},
     {"Change of trip setpoints or bypass of SIF.", "Modifica delle soglie di blocco o bypass delle SIF."},
     "SIF001-SIF006",
     2,
     5,
     "mitigated",
     4,
     {"Hardware read-only gateway, keyswitch for program mode, checksum monitoring.",
      "Gateway hardware in sola lettura, selettore a chiave per il modo programmazione, controllo del checksum."},
     1,
     5},
    {"Z-EWS",
     {"Misuse of the vendor remote access", "Uso improprio dell'accesso remoto del fornitore"},
     "supplier",
     {"Remote access session not supervised.", "Sessione di accesso remoto non sorvegliata."},
     {"Unplanned change of the SIS configuration.", "Modifica non pianificata della configurazione del SIS."},
     "SIF001-SIF006",
     3,
     4,
     "open",
     -1,
     {"Access procedure in preparation.", "Procedura di accesso in preparazione."},
     0,
     0},
    {"Z-SIS",
     {"Accidental download of a wrong program version", "Caricamento accidentale di una versione errata del programma"},
     "insider_accidental",
     {"Several program versions stored on the workstation.", "Più versioni del programma conservate sulla stazione."},
     {"SIF logic not matching the SRS.", "Logica delle SIF non conforme alla SRS."},
     "SIF001-SIF003",
     3,
     3,
     "accepted",
     9,
     {"Release workflow in Velmaro, checksum comparison before download.",
      "Flusso di rilascio in Velmaro, confronto del checksum prima del caricamento."},
     2,
     3},
};

// The prefix keeps zone codes apart from the other keys in the shared map: "Z-SIS" becomes
// "zona.Z-SIS".
std::string chiave_zona(std::string_view codice) { return "zona." + std::string(codice); }

}  // namespace

// Writes the zones first and registers their ids, then writes the risks, which find their zone
// through those keys. The project manager is the actor for both.
Esito esempio_cybersecurity_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const Attore& pm = ctx.project_manager;
  // Shortens the choice of language for a Testo and returns an owned string for the JSON.
  const auto t = [&](const Testo& x) { return std::string(ctx.t(x.en, x.it)); };
  for (const Zona& z : ZONE) {
    // The connections text is fixed and names the two zones joined by C-01, the only conduit in
    // the table. A second conduit would receive the same text unless Zona gained a field for it.
    const bool condotto = std::string_view(z.tipo) == "conduit";
    VLM_ASSEGNA(std::int64_t id, esempio_inserisci(c, pm, "cyber_zone",
                                                   Json{{"code", z.codice},
                                                        {"name", t(z.nome)},
                                                        {"kind", z.tipo},
                                                        {"description", t(z.descrizione)},
                                                        {"assets", z.beni},
                                                        {"connections", condotto ? "Z-SIS ↔ Z-BPCS" : ""},
                                                        {"security_level_target", z.sl_obiettivo},
                                                        {"security_level_achieved", z.sl_raggiunto},
                                                        {"includes_sis", z.con_sis}}));
    // Needed before the second loop, where each risk looks up its zone.
    ctx.registra(chiave_zona(z.codice), id);
  }
  for (const Rischio& r : RISCHI) {
    // The review date has two forms: 6 gives a day six months ahead, while a negative value such
    // as -1 ignores its size and gives 15 days ago.
    Json d{{"zone_id", esempio_id(ctx, chiave_zona(r.zona))},
           {"threat", t(r.minaccia)},
           {"threat_source", r.origine},
           {"vulnerability", t(r.vulnerabilita)},
           {"consequence", t(r.conseguenza)},
           {"affected_sifs", r.sif},
           {"likelihood", r.probabilita},
           {"severity", r.gravita},
           {"countermeasures", t(r.contromisure)},
           {"owner", ctx.t("OT security officer", "Responsabile sicurezza OT")},
           {"status", r.stato},
           {"review_date",
            r.mesi_revisione >= 0 ? data_relativa(ctx.oggi, r.mesi_revisione, 0) : data_relativa(ctx.oggi, 0, -15)}};
    // When no residual likelihood is given the two fields are left out of the record instead of
    // being written as 0, which would read as an assessed value.
    if (r.probabilita_residua > 0) {
      d["residual_likelihood"] = r.probabilita_residua;
      d["residual_severity"] = r.gravita_residua;
    }
    // The new id is not kept, because the risks are given no key for later steps.
    VLM_PROVA(esempio_inserisci(c, pm, "cyber_risk", d));
  }
  return successo();
}

// Takes version 1.0 through verify, test and release, then derives version 1.1 from it and changes
// only its data. It needs the SIF keys and "moc2" already registered, so it has to run after the
// steps that create them.
Esito esempio_programma_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const Attore& capo = ctx.capo_sis;
  // The id of version 1.0 is used by everything below: the SIF links, the three actions and the
  // creation of the next version.
  VLM_ASSEGNA(
      std::int64_t v10,
      esempio_inserisci(
          c, capo, "application_program",
          Json{{"code", "SIS-U100"},
               {"name", ctx.t("Unit 100 SIS application program", "Programma applicativo del SIS dell'Unità 100")},
               {"version", "1.0"},
               {"logic_solver", "SIS-LS-01 (LS-1oo2D)"},
               {"language_type", "lvl"},
               {"programming_tool", "Example SafeLogic Studio 5"},
               {"checksum", "0x5A3C91E7"},
               {"description", ctx.t("Logic of SIF001, SIF002 and SIF003.", "Logica di SIF001, SIF002 e SIF003.")},
               {"requirements_reference", "SRS-EX-U100, U100-IOL-001"},
               {"design_reference", "U100-SDS-001"},
               {"coding_standard", ctx.t("Certified function block library only; naming as per CS-SIS-01.",
                                         "Solo libreria di blocchi funzione certificati; nomi secondo CS-SIS-01.")},
               {"verification_notes", ctx.t("Logic reviewed against the C&E matrices CE-001 to CE-003.",
                                            "Logica controllata rispetto alle matrici causa-effetto da CE-001 a "
                                            "CE-003.")}}));
  // Links the program to the three SIFs named in its description; the two must be changed
  // together.
  for (const char* sif : {"sif1", "sif2", "sif3"})
    VLM_PROVA(esempio_inserisci(c, capo, "application_program_sif",
                                Json{{"application_program_id", v10}, {"sif_id", esempio_id(ctx, sif)}}));
  using registri::AzioneProgramma;
  // The actions follow the order verify, test, release, each on the record the previous one left.
  // Verification is dated 26 months back and made by the SIS lead.
  registri::DatiAzioneProgramma verifica;
  verifica.data = data_relativa(ctx.oggi, -26, 0);
  VLM_PROVA(registri::programma_azione_applica(c, capo, v10, AzioneProgramma::verify, verifica));
  // The test carries a result and a note and is dated ten days after the verification: same month
  // shift, plus 10 days. The actor is the verifier, not the SIS lead who entered and verified the
  // program.
  registri::DatiAzioneProgramma prova;
  prova.note = ctx.t("Tested during FAT with simulated I/O; all C&E lines passed.",
                     "Provato durante il FAT con I/O simulati; tutte le righe causa-effetto superate.");
  prova.esito = "passed";
  prova.data = data_relativa(ctx.oggi, -26, 10);
  VLM_PROVA(registri::programma_azione_applica(c, ctx.verificatore, v10, AzioneProgramma::test, prova));
  // Release is made by a third person, the project manager, with default action data: no date,
  // note or result is given here.
  VLM_PROVA(registri::programma_azione_applica(c, ctx.project_manager, v10, AzioneProgramma::release, {}));

  // Starts from version 1.0 after its release, and the returned record is used only for its id.
  VLM_ASSEGNA(Json nuova, registri::programma_versione_crea(c, capo, v10));
  // The pointer refers into nuova, which must therefore outlive it. It stays null when the result
  // is not an object or has no id, and the next line turns that or a non-integer id into an error.
  const Json* id = nuova.is_object() && nuova.contains("id") ? &nuova["id"] : nullptr;
  if (!id || !id->is_number_integer()) return registri::errore_programma_non_trovato();
  const std::int64_t v11 = id->get<std::int64_t>();
  // Replaces the version number and description and ties the new version to the change request. No
  // action is applied to it afterwards, so it is not verified, tested or released here.
  VLM_PROVA(esempio_aggiorna(c, capo, "application_program", v11,
                             Json{{"version", "1.1"},
                                  {"modification_request_id", esempio_id(ctx, "moc2")},
                                  {"description", ctx.t("Adds the logic of SIF006 with the new lube oil pressure "
                                                        "transmitter (MOC-002).",
                                                        "Aggiunge la logica di SIF006 con il nuovo trasmettitore di "
                                                        "pressione dell'olio di lubrificazione (MOC-002).")}}));
  // SIF006 is the function whose logic this version adds, as its description says.
  VLM_PROVA(esempio_inserisci(c, capo, "application_program_sif",
                              Json{{"application_program_id", v11}, {"sif_id", esempio_id(ctx, "sif6")}}));
  return successo();
}

}  // namespace vlm::esempio
