// The first steps of the example: the project row, the report settings and the HAZOP
// study with its team, nodes and worksheet entries.
#include "db/progetto.h"
#include "passi.h"

#include <fmt/format.h>

namespace vlm::esempio {

// Fills in the project row, which must already exist: its id is read and the row updated, with no
// insert. The result of the update is returned as the result of the step.
Esito esempio_progetto_completa(ContestoEsempio& ctx) {
  // The start offset of -30 is the earliest in the example, with the study at -29 and the
  // approvals after it. The target at +6 lies ahead of ctx.oggi, in keeping with the "active"
  // status and 75 percent progress.
  VLM_ASSEGNA(std::int64_t progetto, progetto_leggi_id(ctx.conn));
  return esempio_aggiorna(ctx.conn, ctx.project_manager, "project", progetto,
                          Json{{"project_manager_id", ctx.project_manager.id},
                               {"safety_engineer_id", ctx.capo_sis.id},
                               {"start_date", data_relativa(ctx.oggi, -30, 0)},
                               {"target_completion_date", data_relativa(ctx.oggi, 6, 0)},
                               {"status", "active"},
                               {"progress_percentage", 75}});
}

// Stores three report settings as separate rows, written as the administrator and not as the SIS
// lead who creates the technical records.
Esito esempio_impostazioni_crea(ContestoEsempio& ctx) {
  // Keys are fixed identifiers and stay the same in both languages; only the header and footer
  // values are translated. The header is a single value whose two lines are separated by a newline
  // character.
  const std::pair<const char*, std::string> impostazioni[] = {
      {"organization_name", INGEGNERIA_FITTIZIA},
      {"header_lines", ctx.t("Unit 100 gas compression — example project\nNot for real use",
                             "Unità 100 compressione gas — progetto di esempio\nNon per uso reale")},
      {"footer_text", ctx.t("Velmaro example project — invented data", "Progetto di esempio Velmaro — dati inventati")},
  };
  for (const auto& [chiave, valore] : impostazioni) {
    VLM_PROVA(
        esempio_inserisci(ctx.conn, ctx.amministratore, "setting",
                          Json{{"config_type", "report"}, {"key", chiave}, {"value", valore}, {"description", ""}}));
  }
  return successo();
}

namespace {

// A HAZOP node. Unlike the other tables, the two languages are separate members here, so English
// and Italian alternate along the row.
struct Nodo {
  // Serves twice: as the visible node number and as the tail of the key under which the id is
  // registered, "nodo.N1" for N1.
  const char* numero;
  const char* nome_en;
  const char* nome_it;
  const char* intento_en;
  const char* intento_it;
  const char* disegno;
};

// The position in the table becomes the sort order: N1 gets 0, N2 gets 1 and N3 gets 2.
constexpr Nodo NODI[] = {
    {"N1", "Suction scrubber V-100", "Separatore in aspirazione V-100",
     "Separate liquids from the feed gas at 8 barg; level controlled by LIC-1001.",
     "Separare i liquidi dal gas di alimentazione a 8 barg; livello regolato da LIC-1001.", "U100-PID-002"},
    {"N2", "Compressor K-100 and discharge line", "Compressore K-100 e linea di mandata",
     "Compress gas from 8 to 45 barg; discharge temperature below 150 °C after aftercooler E-101.",
     "Comprimere il gas da 8 a 45 barg; temperatura di mandata sotto 150 °C dopo il refrigerante E-101.",
     "U100-PID-001"},
    {"N3", "Discharge separator V-110 and condensate outlet", "Separatore in mandata V-110 e scarico condense",
     "Remove condensate to drum V-120 (design 10 barg) through LV-1101 without gas carry-under.",
     "Scaricare le condense nel serbatoio V-120 (progetto 10 barg) tramite LV-1101 senza trascinamento di gas.",
     "U100-PID-003"},
};

// One worksheet entry. It is tied to its node by number and to the hazards and LOPA scenarios by
// chiave, so renaming a key means changing it in those tables as well.
struct Voce {
  const char* chiave;
  // Must be the numero of a row in NODI, because the node id is looked up from it.
  const char* nodo;
  const char* parametro;
  const char* parola_guida;
  int severita;
  int probabilita;
  // Written for each entry, even one without a recommendation: e.pressione_bassa has no action and
  // still carries "closed".
  const char* stato_azione;
  // Offset from ctx.oggi, negative for a date already past. Together with the status it tells the
  // story of the action: e.temperatura_alta is in progress and due at +1, while e.flusso_inverso
  // is still open at -1 and therefore overdue.
  int mesi_scadenza;  // meaningful only with a recommendation
  // Used only in an Italian project, which is why it has no English partner.
  const char* deviazione_it;
  const char* cause[2];
  const char* conseguenze[2];
  const char* salvaguardie[2];
  const char* raccomandazione[2];  // empty: no action
};

// Four of the seven entries become hazards later: e.pressione_alta, e.livello_alto,
// e.livello_basso and e.temperatura_alta turn into hz1 to hz4. Their severity and likelihood
// therefore reach the hazard register too. The 0 offset of e.pressione_bassa is a filler that is
// never read, since that entry has no recommendation.
constexpr Voce VOCI[] = {
    {"e.livello_alto",
     "N1",
     "level",
     "more",
     3,
     2,
     "closed",
     -26,
     "Livello alto",
     {"LV-1001 fails closed; liquid slug from the inlet line.",
      "LV-1001 si guasta in chiusura; tappo di liquido dalla linea di ingresso."},
     {"Liquid carry-over into the compressor suction, mechanical damage of K-100 and possible gas release.",
      "Trascinamento di liquido in aspirazione al compressore, danni meccanici a K-100 e possibile rilascio di "
      "gas."},
     {"High level alarm LAH-1002 with operator response.",
      "Allarme di alto livello LAH-1002 con intervento "
      "dell'operatore."},
     {"Provide an independent high-high level trip of K-100 (SIF002).",
      "Prevedere un blocco indipendente di K-100 per livello altissimo (SIF002)."}},
    {"e.pressione_bassa",
     "N1",
     "pressure",
     "less",
     2,
     2,
     "closed",
     0,
     "Pressione bassa",
     {"Upstream block valve closed.", "Valvola di intercettazione a monte chiusa."},
     {"Low suction pressure, compressor surge.", "Bassa pressione in aspirazione, pompaggio del compressore."},
     {"Anti-surge control UIC-1005, low suction pressure alarm.",
      "Controllo antipompaggio UIC-1005, allarme di bassa pressione in aspirazione."},
     {"", ""}},
    {"e.pressione_alta",
     "N2",
     "pressure",
     "more",
     4,
     3,
     "closed",
     -27,
     "Pressione alta",
     {"Discharge block valve closed inadvertently; downstream blockage.",
      "Valvola di intercettazione in mandata chiusa per errore; ostruzione a valle."},
     {"Overpressure of the discharge piping above its design pressure of 55 barg, loss of containment and fire.",
      "Sovrapressione della linea di mandata oltre la pressione di progetto di 55 barg, perdita di contenimento e "
      "incendio."},
     {"High pressure alarm PAH-1011; PSV-1015 sized for the fire case only.",
      "Allarme di alta pressione PAH-1011; PSV-1015 dimensionata solo per il caso incendio."},
     {"Confirm the SIL of the high pressure trip by LOPA.",
      "Confermare con la LOPA il SIL del blocco per alta "
      "pressione."}},
    {"e.temperatura_alta",
     "N2",
     "temperature",
     "more",
     2,
     3,
     "in_progress",
     1,
     "Temperatura alta",
     {"Aftercooler E-101 fan failure; recycle valve open for a long time.",
      "Guasto del ventilatore del refrigerante E-101; valvola di riciclo aperta a lungo."},
     {"Damage to compressor valves and seals, gas leak.",
      "Danni a valvole e tenute del compressore, perdita di "
      "gas."},
     {"High temperature alarm TAH-1021.", "Allarme di alta temperatura TAH-1021."},
     {"Provide a high discharge temperature trip (SIF004) and complete its SIL verification.",
      "Prevedere un blocco per alta temperatura di mandata (SIF004) e completarne la verifica SIL."}},
    {"e.flusso_inverso",
     "N2",
     "flow",
     "reverse",
     2,
     2,
     "open",
     -1,
     "Flusso inverso",
     {"Compressor trip with failure of the discharge check valve.",
      "Blocco del compressore con guasto della valvola di ritegno in mandata."},
     {"Reverse rotation of K-100, mechanical damage.", "Rotazione inversa di K-100, danni meccanici."},
     {"Two check valves in series.", "Due valvole di ritegno in serie."},
     {"Add the check valves to the inspection plan.", "Inserire le valvole di ritegno nel piano di ispezione."}},
    {"e.livello_basso",
     "N3",
     "level",
     "less",
     4,
     2,
     "closed",
     -27,
     "Livello basso",
     {"LV-1101 fails open.", "LV-1101 si guasta in apertura."},
     {"Gas blow-by into condensate drum V-120 (design 10 barg), overpressure and rupture.",
      "Passaggio di gas nel serbatoio condense V-120 (progetto 10 barg), sovrapressione e rottura."},
     {"Low level alarm LAL-1102.", "Allarme di basso livello LAL-1102."},
     {"Provide a low-low level trip closing the condensate outlet (SIF003).",
      "Prevedere un blocco per livello bassissimo che chiuda lo scarico condense (SIF003)."}},
    {"e.composizione",
     "N3",
     "composition",
     "other_than",
     3,
     1,
     "closed",
     -25,
     "Composizione diversa da quella di progetto",
     {"H2S content above design.", "Contenuto di H2S superiore al valore di progetto."},
     {"Toxic exposure during sampling and maintenance.",
      "Esposizione a sostanze tossiche durante campionamento e "
      "manutenzione."},
     {"Fixed gas detection, personal monitors.", "Rilevazione gas fissa, rilevatori personali."},
     {"Review the closed sampling procedure.", "Rivedere la procedura di campionamento a circuito chiuso."}},
};

}  // namespace

// Builds the study from the top down: study, team, nodes, entries. The order is forced by the ids,
// as members and nodes need the study id and entries need the node ids. The keys registered on the
// way are what the hazard and LOPA steps look up, so this step has to run before them.
Esito esempio_hazop_crea(ContestoEsempio& ctx) {
  const Attore& capo = ctx.capo_sis;
  // The id is kept in a local variable and not registered, because only the members and nodes
  // created in this function refer to the study.
  VLM_ASSEGNA(
      std::int64_t studio,
      esempio_inserisci(
          ctx.conn, capo, "hazop_study",
          Json{{"study_id", "HAZOP-U100"},
               {"title", ctx.t("HAZOP of Unit 100 — gas compression", "HAZOP dell'Unità 100 — compressione gas")},
               {"scope", ctx.t("Suction scrubber V-100, compressor K-100 with aftercooler E-101 and discharge "
                               "separator V-110, in normal operation, start-up and shutdown.",
                               "Separatore in aspirazione V-100, compressore K-100 con refrigerante E-101 e "
                               "separatore in mandata V-110, in marcia normale, avviamento e fermata.")},
               {"study_date", data_relativa(ctx.oggi, -29, 0)},
               {"status", "approved"},
               {"notes", ctx.t("Sessions held over three days with operations, process and instrumentation.",
                               "Sessioni svolte in tre giornate con esercizio, processo e strumentazione.")}}));
  // Loops over pointers so that the four actors are not copied into the list. The SIS lead appears
  // here as a team member and is also the actor who writes the rows.
  for (const Attore* membro : {&ctx.project_manager, &ctx.capo_sis, &ctx.verificatore, &ctx.membro_team}) {
    VLM_PROVA(esempio_inserisci(ctx.conn, capo, "hazop_study_member",
                                Json{{"study_id", studio}, {"user_profile_id", membro->id}}));
  }
  int ordine = 0;
  for (const Nodo& n : NODI) {
    // ordine++ hands out the current value and then moves on, so numbering starts at 0 and has no
    // gaps.
    VLM_ASSEGNA(std::int64_t id, esempio_inserisci(ctx.conn, capo, "hazop_node",
                                                   Json{{"study_id", studio},
                                                        {"node_number", n.numero},
                                                        {"name", ctx.t(n.nome_en, n.nome_it)},
                                                        {"design_intent", ctx.t(n.intento_en, n.intento_it)},
                                                        {"drawing_reference", n.disegno},
                                                        {"sort_order", ordine++}}));
    // The "nodo." prefix keeps node keys apart from the other keys in the same registry, such as
    // "e." and "hz".
    ctx.registra(fmt::format("nodo.{}", n.numero), id);
  }
  for (const Voce& v : VOCI) {
    // Chosen once, because whether it is empty decides three things below: action_required, the
    // owner and the due date. Both languages of a row must be empty or filled together, otherwise
    // the same entry would need an action in one language and none in the other.
    const std::string raccomandazione = ctx.t(v.raccomandazione[0], v.raccomandazione[1]);
    // Rebuilds the key made when the node was registered, so the two format strings must stay
    // identical. Entry e.livello_alto, for example, asks for "nodo.N1".
    Json voce{{"node_id", esempio_id(ctx, fmt::format("nodo.{}", v.nodo))},
              {"parameter", v.parametro},
              {"guide_word", v.parola_guida},
              {"possible_causes", ctx.t(v.cause[0], v.cause[1])},
              {"consequences", ctx.t(v.conseguenze[0], v.conseguenze[1])},
              {"existing_safeguards", ctx.t(v.salvaguardie[0], v.salvaguardie[1])},
              {"severity", v.severita},
              {"likelihood", v.probabilita},
              {"action_required", !raccomandazione.empty()},
              {"recommendation", raccomandazione},
              {"action_status", v.stato_azione}};
    // In English the entity layer writes its own label of guide word and parameter.
    if (ctx.italiano) voce["deviation"] = v.deviazione_it;
    // Without a recommendation there is nobody to assign and nothing to fall due, so both fields
    // are left out of the record and the filler offset is not turned into a date.
    if (!raccomandazione.empty()) {
      voce["action_owner_id"] = ctx.capo_sis.id;
      // For e.livello_alto the offset -26 gives a due date three steps after the study at -29, so
      // a recommendation never falls due before the study that raised it.
      voce["action_due_date"] = data_relativa(ctx.oggi, v.mesi_scadenza, 0);
    }
    VLM_ASSEGNA(std::int64_t id, esempio_inserisci(ctx.conn, capo, "hazop_entry", voce));
    // Registers all seven entries, including the three that are not promoted, so a later step can
    // refer to them without a change here.
    ctx.registra(v.chiave, id);
  }
  return successo();
}

}  // namespace vlm::esempio
