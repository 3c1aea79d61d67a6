// The marks of a SIF's standing, as every screen and print states them, in both languages.
#include "sif/stato_sif.h"

#include <gtest/gtest.h>

using namespace vlm;

// Checks how the standing of a SIF becomes the text and JSON that people and screens read, and
// what makes a SIF incomplete. Standings, subsystem results and engine inputs are built by hand
// and passed straight to the functions under test, so no project file is needed. The tests go from
// the finished mark, through the question whether one subsystem result has a figure, to the list
// of data a high-demand SIF lacks.
TEST(StatoSif, MarksInBothLanguages) {
  sif::StatoSif verificata;
  verificata.revisione = 3;
  verificata.calcolata = true;
  // Each standing copies an earlier one and adds one more thing wrong, so the marks add up: the
  // last case carries both, incompleteness first. A change alone already makes verificata() false,
  // although revisione and calcolata are the same as in the verified standing.
  sif::StatoSif modificata = verificata;
  modificata.modificata = true;
  sif::StatoSif incompleta = modificata;
  incompleta.incompleta.datiMancanti.push_back({Sottosistema::output, "MCB-UV", "lambda_du"});
  sif::StatoSif mai;  // never verified, complete
  struct Caso {
    const sif::StatoSif* stato;
    const char* en;
    const char* it;
    bool vale;
  } casi[] = {
      {&verificata, "", "", true},
      {&mai, "", "", false},
      {&modificata, "Changed since verification (revision 3)", "Modificata dopo la verifica (revisione 3)", false},
      {&incompleta, "Incomplete · Changed since verification (revision 3)",
       "Incompleta · Modificata dopo la verifica (revisione 3)", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(sif::stato_sif_segno(*c.stato, false), c.en);
    EXPECT_EQ(sif::stato_sif_segno(*c.stato, true), c.it);
    EXPECT_EQ(c.stato->verificata(), c.vale) << c.en;
    // Beside a stored SIL; a dash or nothing stored leaves the mark alone.
    EXPECT_EQ(sif::stato_sif_con_segno("SIL 2", *c.stato, false), *c.en ? std::string("SIL 2 · ") + c.en : "SIL 2");
    EXPECT_EQ(sif::stato_sif_con_segno("—", *c.stato, false), *c.en ? c.en : "—");
  }
  // The answer the interface reads.
  const Json j = sif::stato_sif_json(incompleta);
  EXPECT_EQ(j["revisione"], 3);
  EXPECT_EQ(j["modificata"], true);
  // The output is listed because one of its devices lacks a datum; nothing here says that it has
  // no devices.
  EXPECT_EQ(j["vuoti"], Json::array({"output"}));
  EXPECT_EQ(j["mancanti"][0]["dispositivo"], "MCB-UV");
  EXPECT_EQ(j["vuotiVerificati"], Json::array());
}

TEST(StatoSif, ASubsystemMissingARateHasNoFigure) {
  RisultatoSottosistema s;
  s.disponibile = true;
  s.dispositivi.push_back(RigaDispositivo{});
  EXPECT_FALSE(sif::sottosistema_senza_figura(s));
  s.dispositivi.push_back(RigaDispositivo{});
  s.dispositivi.back().datoMancante = "lambda_du";
  EXPECT_TRUE(sif::sottosistema_senza_figura(s));
  EXPECT_TRUE(sif::sottosistema_senza_figura(RisultatoSottosistema{}));
}

TEST(StatoSif, AHighDemandSifNamesEveryDatumMissingInEverySubsystem) {
  // The engine stops at the first subsystem lacking PFH data; the standing names them all.
  DispositivoSif completo;
  completo.manufacturer = "Acme";
  completo.model = "PT";
  completo.lambda_du_hdm = 300.0;
  completo.pfh_value_hdm = 3e-7;
  completo.diagnostic_test_interval_hours_hdm = 8.0;
  IngressoSif in;
  in.demand_mode = true;
  in.input.dispositivi = {completo};
  DispositivoSif senza_pfh = completo;
  senza_pfh.model = "PLC";
  // Both figures are removed, yet the list below has a single entry for this device, under
  // lambda_du_hdm.
  senza_pfh.lambda_du_hdm.reset();
  senza_pfh.pfh_value_hdm.reset();
  in.logic.dispositivi = {senza_pfh};
  DispositivoSif senza_intervallo = completo;
  senza_intervallo.model = "XV";
  senza_intervallo.diagnostic_test_interval_hours_hdm.reset();
  DispositivoSif pfh_zero = completo;
  pfh_zero.model = "SOV";
  // A PFH of zero counts as missing, just like an absent one.
  pfh_zero.pfh_value_hdm = 0.0;
  in.output.dispositivi = {senza_intervallo, pfh_zero};

  const sif::Incompletezza i = sif::incompletezza_alta_domanda(in);
  EXPECT_TRUE(i.senzaDispositivi.empty());
  // The input is complete and adds nothing. The entries follow the subsystems, logic before
  // output, and then the order of the devices within each.
  ASSERT_EQ(i.datiMancanti.size(), 3U);
  EXPECT_EQ(i.datiMancanti[0].sottosistema, Sottosistema::logic);
  EXPECT_EQ(i.datiMancanti[0].dispositivo, "Acme PLC");
  EXPECT_EQ(i.datiMancanti[0].campo, "lambda_du_hdm");
  EXPECT_EQ(i.datiMancanti[1].sottosistema, Sottosistema::output);
  EXPECT_EQ(i.datiMancanti[1].campo, "diagnostic_test_interval_hours_hdm");
  EXPECT_EQ(i.datiMancanti[2].dispositivo, "Acme SOV");
  EXPECT_EQ(i.datiMancanti[2].campo, "pfh_value_hdm");

  // A subsystem without devices is named too; a low-demand SIF's evaluation names its own.
  in.logic.dispositivi.clear();
  EXPECT_EQ(sif::incompletezza_alta_domanda(in).senzaDispositivi, std::vector<Sottosistema>{Sottosistema::logic});
  // The logic still has no devices; the switch to low demand alone empties the answer.
  in.demand_mode = false;
  EXPECT_TRUE(sif::incompletezza_alta_domanda(in).vuota());
}
