// The hazard register of the example: four hazards promoted from HAZOP entries as a
// user promotes them, four entered directly, then their common texts and the review and
// approval marks.
#include "analisi/pericoli.h"
#include "passi.h"

namespace vlm::esempio {

namespace {

// One hazard of the register. Which members are used depends on voce: for a promoted hazard this
// code never reads codice, severita, probabilita or luogo.
struct Pericolo {
  const char* chiave;
  const char* voce;  // HAZOP entry promoted; nullptr for a hazard entered directly
  const char* codice;
  const char* categoria;
  // For hz1 to hz4 this and the likelihood only mirror the HAZOP entry, as 4 and 3 do for hz1 and
  // e.pressione_alta. Editing them here changes nothing in the database; the values to edit are
  // those of the entry.
  int severita;
  int probabilita;
  // Written at different moments: with the insert for a direct hazard, in the second pass for a
  // promoted one.
  const char* stato;
  const char* titolo[2];
  const char* descrizione[2];
  const char* luogo[2];
};

// The order is part of the logic, since the second pass works by position: rows 1 to 4 must be the
// promoted ones, rows 5 and 6 are signed like them, row 7 is unsigned and row 8 only reviewed.
// Adding or moving a row means adjusting those limits too.
constexpr Pericolo PERICOLI[] = {
    {"hz1",
     "e.pressione_alta",
     "HZ001",
     "Fire & Explosion",
     4,
     3,
     "approved",
     {"Overpressure of compressor K-100 discharge piping",
      "Sovrapressione della linea di mandata del compressore "
      "K-100"},
     {"A blocked discharge raises the pressure above the 55 barg design pressure of the discharge piping; a leak "
      "of flammable gas may ignite.",
      "Una mandata ostruita porta la pressione oltre i 55 barg di progetto della linea di mandata; una perdita di "
      "gas infiammabile può innescarsi."},
     {"", ""}},
    {"hz2",
     "e.livello_alto",
     "HZ002",
     "Mechanical",
     3,
     2,
     "approved",
     {"Liquid carry-over into compressor K-100 suction",
      "Trascinamento di liquido in aspirazione al compressore "
      "K-100"},
     {"A high level in V-100 sends liquid to the compressor, damaging valves and rods with a possible loss of "
      "containment.",
      "Un livello alto in V-100 manda liquido al compressore, danneggiando valvole e steli con possibile perdita "
      "di contenimento."},
     {"", ""}},
    {"hz3",
     "e.livello_basso",
     "HZ003",
     "Fire & Explosion",
     4,
     2,
     "approved",
     {"Gas blow-by from separator V-110 to condensate drum V-120",
      "Passaggio di gas dal separatore V-110 al "
      "serbatoio condense V-120"},
     {"The loss of the liquid seal lets 45 barg gas into a drum designed for 10 barg.",
      "La perdita del battente liquido lascia passare gas a 45 barg in un serbatoio progettato per 10 barg."},
     {"", ""}},
    {"hz4",
     "e.temperatura_alta",
     "HZ004",
     "Process Safety",
     2,
     3,
     "approved",
     {"High discharge temperature of compressor K-100", "Alta temperatura di mandata del compressore K-100"},
     {"A discharge temperature above 165 °C degrades valves and seals and may cause a gas leak.",
      "Una temperatura di mandata oltre 165 °C degrada valvole e tenute e può causare una perdita di gas."},
     {"", ""}},
    {"hz5",
     nullptr,
     "HZ005",
     "Fire & Explosion",
     4,
     3,
     "approved",
     {"Fuel gas accumulation in regeneration heater H-200 firebox",
      "Accumulo di gas combustibile nella camera di "
      "combustione del forno di rigenerazione H-200"},
     {"A flame failure with fuel still flowing fills the firebox with gas that may explode on re-ignition.",
      "Uno spegnimento di fiamma con combustibile ancora in arrivo riempie la camera di gas che può esplodere alla "
      "riaccensione."},
     {"Regeneration heater H-200", "Forno di rigenerazione H-200"}},
    {"hz6",
     nullptr,
     "HZ006",
     "Mechanical",
     3,
     2,
     "approved",
     {"Bearing failure of K-100 on loss of lube oil",
      "Rottura dei cuscinetti di K-100 per mancanza di olio di "
      "lubrificazione"},
     {"Low lube oil pressure leads to bearing seizure, shaft damage and possible seal failure.",
      "La bassa pressione dell'olio porta al grippaggio dei cuscinetti, danni all'albero e possibile cedimento "
      "delle tenute."},
     {"Compressor K-100 lube oil console", "Gruppo olio di lubrificazione del compressore K-100"}},
    {"hz7",
     nullptr,
     "HZ007",
     "Toxic Release",
     3,
     1,
     "draft",
     {"H2S exposure during sampling at V-110", "Esposizione a H2S durante il campionamento su V-110"},
     {"Sampling with open connections may release gas with H2S above the occupational limit.",
      "Il campionamento con connessioni aperte può rilasciare gas con H2S oltre il limite di esposizione "
      "professionale."},
     {"Discharge separator V-110", "Separatore in mandata V-110"}},
    {"hz8",
     nullptr,
     "HZ008",
     "Security",
     4,
     1,
     "review",
     {"Unauthorised change of the SIS application program",
      "Modifica non autorizzata del programma applicativo "
      "del SIS"},
     {"A change made from the engineering workstation without MOC could disable one or more SIF.",
      "Una modifica fatta dalla stazione di ingegneria senza MOC potrebbe disattivare una o più SIF."},
     {"SIS engineering workstation", "Stazione di ingegneria del SIS"}},
};

}  // namespace

// Works in two passes over the same table. The first creates the hazards and registers their ids;
// the second adds the shared texts and the signatures. The "e." keys must already be registered,
// so the HAZOP step comes before, and the LOPA and matrix steps come after because they look up
// the "hz" keys.
Esito esempio_pericoli_crea(ContestoEsempio& ctx) {
  const Attore& capo = ctx.capo_sis;
  for (const Pericolo& p : PERICOLI) {
    // The lookup uses the English category name in both project languages, so these names must not
    // be passed through ctx.t.
    VLM_ASSEGNA(Json categoria, categoria_pericolo_id(ctx.conn, p.categoria));
    const std::string titolo = ctx.t(p.titolo[0], p.titolo[1]);
    const std::string descrizione = ctx.t(p.descrizione[0], p.descrizione[1]);
    if (p.voce) {
      // The promotion gives the code, severity, likelihood and location (study and node).
      VLM_ASSEGNA(std::int64_t id, analisi::hazop_voce_promuovi(ctx.conn, capo, esempio_id(ctx, p.voce)));
      // From here on the hazard is found by its table key, whichever of the two branches created
      // it.
      ctx.registra(p.chiave, id);
      // Puts the register's own title, description and category on the promoted hazard. Status and
      // operating conditions are left for the second pass.
      VLM_PROVA(esempio_aggiorna(ctx.conn, capo, "hazard", id,
                                 Json{{"title", titolo}, {"description", descrizione}, {"category_id", categoria}}));
    } else {
      // Nothing can be taken from a worksheet here, so code, severity, likelihood, location and
      // status all come from the table.
      VLM_ASSEGNA(std::int64_t id,
                  esempio_inserisci(ctx.conn, capo, "hazard",
                                    Json{{"hazard_id", p.codice},
                                         {"title", titolo},
                                         {"description", descrizione},
                                         {"category_id", categoria},
                                         {"severity", p.severita},
                                         {"likelihood", p.probabilita},
                                         {"location", ctx.t(p.luogo[0], p.luogo[1])},
                                         {"status", p.stato},
                                         {"operating_conditions", ctx.t("Normal operation", "Marcia normale")}}));
      ctx.registra(p.chiave, id);
    }
  }
  // Counts from 1, because it is raised before its first use: j equals the number in the key, 1
  // for hz1 and 8 for hz8.
  int j = 0;
  for (const Pericolo& p : PERICOLI) {
    ++j;
    // The ids of the first pass were local to its branches, so they are read back through the
    // registered key.
    const std::int64_t id = esempio_id(ctx, p.chiave);
    Json comuni{
        {"existing_safeguards", ctx.t("See HAZOP worksheet and LOPA scenarios.", "Vedi foglio HAZOP e scenari LOPA.")},
        {"administrative_controls",
         ctx.t("Operating procedures, permit to work, MOC.", "Procedure operative, permessi di lavoro, MOC.")},
        {"ppe_requirements",
         ctx.t("Flame-retardant clothing, personal gas monitor.", "Indumenti ignifughi, rilevatore gas personale.")},
        {"environmental_conditions", ctx.t("Outdoor, -10 to +40 °C, Zone 2.", "All'aperto, da -10 a +40 °C, Zona 2.")}};
    // The four promoted hazards did not get these two fields in the first pass. The other four
    // did, with "Normal operation" alone, and this update leaves those values as they are.
    if (j <= 4) {
      comuni["status"] = p.stato;
      comuni["operating_conditions"] = ctx.t("Normal operation, start-up", "Marcia normale, avviamento");
    }
    // Has to come before the direct writes below, so that the signatures are put on a record whose
    // ordinary fields are complete.
    VLM_PROVA(esempio_aggiorna(ctx.conn, capo, "hazard", id, comuni));
    // Review and approval are protected fields: written plainly after the normal update.
    if (j <= 6) {
      // Covers hz1 to hz6, the rows with status "approved". The offset -28 places the approval
      // after the HAZOP study at -29 and before that of the matrices at -27; shift them together
      // to keep the sequence.
      VLM_PROVA(esempio_modifica_diretta(ctx.conn, ctx.project_manager, "hazard", id,
                                         Json{{"reviewed_by", ctx.verificatore.id},
                                              {"approved_by", ctx.project_manager.id},
                                              {"approval_date", data_relativa(ctx.oggi, -28, 0)}}));
    } else if (j == 8) {
      // hz8 has status "review", so it gets a reviewer but no approver and no date. The draft hz7
      // matches neither condition and stays unsigned.
      VLM_PROVA(esempio_modifica_diretta(ctx.conn, ctx.project_manager, "hazard", id,
                                         Json{{"reviewed_by", ctx.verificatore.id}}));
    }
  }
  return successo();
}

}  // namespace vlm::esempio
