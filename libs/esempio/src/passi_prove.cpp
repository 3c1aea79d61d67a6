// The proof-test history of the two oldest SIFs: two tests of SIF001, the second of which
// found a dangerous undetected failure, and two passed tests of SIF002. The result and
// the next test date come from the entity layer's proof-test rule.
#include "passi.h"

namespace vlm::esempio {

namespace {

struct ProvaPeriodica {
  const char* sif;
  int mesi;
  bool superata;
  const char* note[2];
  const char* guasti[2];
  const char* azioni[2];
};

constexpr const char* PROVA_ANNUALE[2] = {"Annual proof test as per U100-PRO-001.",
                                          "Prova periodica annuale secondo U100-PRO-001."};

constexpr ProvaPeriodica PROVE[] = {
    {"sif1", -23, true, {PROVA_ANNUALE[0], PROVA_ANNUALE[1]}, {"", ""}, {"", ""}},
    {"sif1",
     -11,
     false,
     {"PT-1012A did not reach the trip: sensing line plugged.",
      "PT-1012A non ha raggiunto il blocco: linea di presa ostruita."},
     {"PT-1012A sensing line plugged (dangerous undetected).",
      "Linea di presa di PT-1012A ostruita (pericoloso non rilevato)."},
     {"Line cleaned, transmitter retested; heat tracing added.",
      "Linea pulita, trasmettitore riprovato; aggiunto il tracciamento elettrico."}},
    {"sif2",
     -24,
     true,
     {"Initial proof test at commissioning.", "Prima prova periodica alla messa in servizio."},
     {"", ""},
     {"", ""}},
    {"sif2", -13, true, {PROVA_ANNUALE[0], PROVA_ANNUALE[1]}, {"", ""}, {"", ""}},
};

}  // namespace

Esito esempio_proof_test_crea(ContestoEsempio& ctx) {
  const Json controlli{{"sensor_trigger_test_ok", 1},
                       {"final_element_trigger_test_ok", 1},
                       {"loop_sicurezza_test_ok", 1}};
  for (const ProvaPeriodica& p : PROVE) {
    Json d = controlli;
    if (!p.superata) d["sensor_trigger_test_ok"] = 0;
    d["sif_id"] = esempio_id(ctx, p.sif);
    d["test_date"] = data_relativa(ctx.oggi, p.mesi, 0);
    d["test_notes"] = ctx.t(p.note[0], p.note[1]);
    d["performed_by"] = ctx.membro_team.id;
    d["failures_found"] = ctx.t(p.guasti[0], p.guasti[1]);
    d["corrective_actions"] = ctx.t(p.azioni[0], p.azioni[1]);
    VLM_PROVA(esempio_inserisci(ctx.conn, ctx.capo_sis, "proof_test", d));
  }
  return successo();
}

}  // namespace vlm::esempio
