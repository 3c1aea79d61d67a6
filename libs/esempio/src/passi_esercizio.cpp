// The operation records of the SIFs in service: four demands and trips, two bypasses (one
// active, one closed three days late) and three failures (two closed, one open), telling
// the same story as the proof tests and the audits.
#include "passi.h"
#include "registri/chiusure.h"

namespace vlm::esempio {

namespace {

// Creates the operation records of the example from two constant tables and two bypasses written
// out in the code. Every date is an offset from ctx.oggi, so the history keeps its distance from
// the day the example is created. Short keys such as "sif1" are turned into ids through ctx, which
// must know these functions and devices before this step runs. Failures and the late bypass are
// inserted open first and closed by a second call that uses the new id.
struct Testo {
  const char* en;
  const char* it;
};

// One row of sif_demand. The sif field is a key for esempio_id, not a name to show, while tipo is
// stored as it stands.
struct Domanda {
  const char* sif;
  const char* tipo;
  // Months from today, negative for the past; the day offset is fixed at 0 when the row is
  // inserted.
  int mesi;
  Testo descrizione;
  Testo causa;
  Testo azioni;
};

// Rows run from oldest to newest. The spurious trip at -6 months and the LT-1001 failure in GUASTI
// describe one event and get the same date, so they must be moved together. Empty texts are stored
// as empty strings.
const Domanda DOMANDE[] = {
    {"sif2",
     "real_demand",
     -15,
     {"Liquid slug from the inlet line; K-100 tripped at 80 %.",
      "Tappo di liquido dalla linea di ingresso; K-100 in blocco all'80 %."},
     {"Inlet separator upset upstream of the unit.", "Disturbo del separatore di ingresso a monte dell'unità."},
     {"Upstream operator informed; no action on the SIS.", "Informato l'operatore a monte; nessuna azione sul SIS."}},
    {"sif1",
     "real_demand",
     -8,
     {"Discharge block valve closed during line-up; trip at 50 barg.",
      "Valvola di intercettazione di mandata chiusa durante l'allineamento; blocco a 50 barg."},
     {"Line-up error.", "Errore di allineamento."},
     {"Line-up checklist revised.", "Lista di controllo dell'allineamento rivista."}},
    {"sif2",
     "spurious_trip",
     -6,
     {"Trip without high level.", "Blocco senza alto livello."},
     {"LT-1001 electronics fault, detected as out of range.",
      "Guasto dell'elettronica di LT-1001, rilevato come fuori "
      "scala."},
     {"Transmitter replaced.", "Trasmettitore sostituito."}},
    {"sif1",
     "manual_trip",
     -3,
     {"Planned shutdown from the emergency stop.", "Fermata programmata dal pulsante di emergenza."},
     {"", ""},
     {"", ""}},
};

struct Guasto {
  const char* sif;
  // Key of the device record, which several instruments can share: "dev.lt" serves both LT-1001
  // and LT-1101C, and only the tag tells them apart.
  const char* dispositivo;
  const char* tag;
  const char* modo;
  const char* rilevato_da;
  int mesi;  // 0: ten days ago
  Testo descrizione;
  Testo causa;
  Testo azioni;
  // Days from detection to closure: -11 months with 5 gives a closing date five days after the
  // failure was found. A value of 0 would close it on the same day.
  int giorni_chiusura;  // -1: stays open
};

// In the last row the failed channel is held in trip, so one more vote out of the remaining two is
// enough: 2oo3 becomes 1oo2 and the function still protects.
const Guasto GUASTI[] = {
    {"sif1",
     "dev.pt",
     "PT-1012A",
     "dangerous_undetected",
     "proof_test",
     -11,
     {"Sensing line plugged by hydrates.", "Linea di presa ostruita da idrati."},
     {"Missing heat tracing on the sensing line.", "Mancanza di tracciamento elettrico sulla linea di presa."},
     {"Heat tracing installed.", "Tracciamento elettrico installato."},
     5},
    {"sif2",
     "dev.lt",
     "LT-1001",
     "safe_detected",
     "diagnostics",
     -6,
     {"Electronics fault, output below 3.6 mA.", "Guasto dell'elettronica, uscita sotto 3,6 mA."},
     {"Moisture in the housing.", "Umidità nella custodia."},
     {"Transmitter replaced, housing seal improved.", "Trasmettitore sostituito, tenuta della custodia migliorata."},
     2},
    {"sif3",
     "dev.lt",
     "LT-1101C",
     "dangerous_detected",
     "diagnostics",
     0,
     {"Diagnostic alarm on LT-1101C during commissioning.",
      "Allarme diagnostico su LT-1101C durante la messa in servizio."},
     {"", ""},
     {"Channel in trip (2oo3 degraded to 1oo2) until repair.",
      "Canale in blocco (2oo3 degradato a 1oo2) fino alla riparazione."},
     -1},
};

}  // namespace

// The SIS lead is the acting user for every insert and closure; the people who reported or
// authorised are stored as separate ids.
Esito esempio_esercizio_crea(ContestoEsempio& ctx) {
  const Connessione& c = ctx.conn;
  const Attore& capo = ctx.capo_sis;
  const auto t = [&](const Testo& x) { return std::string(ctx.t(x.en, x.it)); };
  const auto data = [&](int mesi, int giorni) { return data_relativa(ctx.oggi, mesi, giorni); };

  // The outcome is "success" for all four rows, the spurious and manual trips included, so it is
  // not a column of the table.
  for (const Domanda& d : DOMANDE)
    VLM_PROVA(esempio_inserisci(c, capo, "sif_demand",
                                Json{{"sif_id", esempio_id(ctx, d.sif)},
                                     {"event_date", data(d.mesi, 0)},
                                     {"event_type", d.tipo},
                                     {"outcome", "success"},
                                     {"description", t(d.descrizione)},
                                     {"root_cause", t(d.causa)},
                                     {"corrective_actions", t(d.azioni)},
                                     {"reported_by", ctx.membro_team.id}}));

  // Stays active because no closure follows: it began two days ago and is planned to end in three,
  // so today falls inside the period.
  VLM_PROVA(esempio_inserisci(c, capo, "sif_bypass",
                              Json{{"sif_id", esempio_id(ctx, "sif2")},
                                   {"bypassed_items", "LT-1001"},
                                   {"reason", ctx.t("Replacement of the transmitter flange gasket.",
                                                    "Sostituzione della guarnizione della flangia del trasmettitore.")},
                                   {"compensating_measures",
                                    ctx.t("Local level gauge watched by an operator; high level alarm LAH-1002 active.",
                                          "Indicatore di livello locale sorvegliato da un operatore; allarme di alto "
                                          "livello LAH-1002 attivo.")},
                                   {"start_date", data(0, -2)},
                                   {"planned_end_date", data(0, 3)},
                                   {"authorized_by", ctx.project_manager.id}}));
  // The id is kept because the closure below needs it. With PT-1012B bypassed, only PT-1012A is
  // left to vote, hence the 1oo1 in the text.
  VLM_ASSEGNA(
      std::int64_t bypass,
      esempio_inserisci(c, capo, "sif_bypass",
                        Json{{"sif_id", esempio_id(ctx, "sif1")},
                             {"bypassed_items", "PT-1012B"},
                             {"reason", ctx.t("Calibration of PT-1012B.", "Taratura di PT-1012B.")},
                             {"compensating_measures", ctx.t("PT-1012A in service (1oo1); shift supervisor informed.",
                                                             "PT-1012A in servizio (1oo1); capoturno informato.")},
                             {"start_date", data(-5, 0)},
                             {"planned_end_date", data(-5, 1)},
                             {"authorized_by", ctx.project_manager.id}}));
  // Planned to end on day 1 and closed on day 4, three days late. The audit finding on a late
  // bypass in passi_gestione.cpp rests on this gap.
  VLM_PROVA(registri::bypass_chiusura_registra(c, capo, bypass, data(-5, 4)));

  for (const Guasto& g : GUASTI) {
    // A row with mesi 0 is dated ten days back, since the table has no column for days.
    VLM_ASSEGNA(std::int64_t id, esempio_inserisci(c, capo, "sif_failure",
                                                   Json{{"sif_id", esempio_id(ctx, g.sif)},
                                                        {"device_id", esempio_id(ctx, g.dispositivo)},
                                                        {"tag_number", g.tag},
                                                        {"detected_date", g.mesi != 0 ? data(g.mesi, 0) : data(0, -10)},
                                                        {"failure_mode", g.modo},
                                                        {"detected_by", g.rilevato_da},
                                                        {"description", t(g.descrizione)},
                                                        {"root_cause", t(g.causa)},
                                                        {"corrective_actions", t(g.azioni)}}));
    // The closing date starts from mesi and not from the detection date. For a row with mesi 0 the
    // days would count from today, so such a row fits only with -1.
    if (g.giorni_chiusura >= 0)
      VLM_PROVA(registri::guasto_chiusura_registra(c, capo, id, data(g.mesi, g.giorni_chiusura)));
  }
  return successo();
}

}  // namespace vlm::esempio
