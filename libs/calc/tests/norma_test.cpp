// The program's figures beside those of IEC 61508-6 Annex B for the same data. The
// standard's figures are written out here from the clauses, voting by voting, and
// compared with what the evaluation says of them.
#include "calc/norma.h"
#include "calc/composito.h"
#include "calc/moon.h"
#include "calc/numeri.h"
#include "calc/valuta.h"
#include "calc/verifica.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace vlm;

namespace {

// The data of one group; rates per hour of one channel, times in hours.
struct Gruppo {
  std::string voting;
  double ldu = 0;
  double ldd = 0;
  double beta = 0;
  double beta_d = 0;
  double t1 = 0;
  double mttr = 0;  // also MRT
};

// Down time of an earlier failure with the undetected share exposed for T1/`parte` + MRT.
double tempo(const Gruppo& g, double parte) {
  const double ld = g.ldu + g.ldd;
  return g.ldu / ld * (g.t1 / parte + g.mttr) + g.ldd / ld * g.mttr;
}

// IEC 61508-6 B.3.2.2: 1oo1 (B.3.2.2.1), 1oo2 (.2), 2oo2 (.3), 2oo3 (.5), 1oo3 (.6), and
// the pattern of .5 and .6 carried over to 2oo4 and 1oo4 (C(4, r)·r! = 24 ways).
double pfd_standard(const Gruppo& g) {
  const double x = (1 - g.beta_d) * g.ldd + (1 - g.beta) * g.ldu;
  const double tce = tempo(g, 2);
  const double tge = tempo(g, 3);
  const double tg2e = tempo(g, 4);
  const double tg3e = tempo(g, 5);
  const double cc = g.beta_d * g.ldd * g.mttr + g.beta * g.ldu * (g.t1 / 2 + g.mttr);
  const double ld = g.ldu + g.ldd;
  if (g.voting == "1oo1") return ld * tce;
  if (g.voting == "1oo2") return 2 * x * x * tce * tge + cc;
  if (g.voting == "2oo2") return 2 * ld * tce;
  if (g.voting == "2oo3") return 6 * x * x * tce * tge + cc;
  if (g.voting == "1oo3") return 6 * x * x * x * tce * tge * tg2e + cc;
  if (g.voting == "2oo4") return 24 * x * x * x * tce * tge * tg2e + cc;
  if (g.voting == "1oo4") return 24 * x * x * x * x * tce * tge * tg2e * tg3e + cc;
  return NAN;
}

// IEC 61508-6 B.3.3.2: 1oo1 (B.3.3.2.1), 1oo2 (.2), 2oo2 (.3), 2oo3 (.5), 1oo3 (.6), and
// the same pattern for 2oo4 and 1oo4.
double pfh_standard(const Gruppo& g) {
  const double x = (1 - g.beta_d) * g.ldd + (1 - g.beta) * g.ldu;
  const double u = (1 - g.beta) * g.ldu;
  const double tce = tempo(g, 2);
  const double tge = tempo(g, 3);
  const double tg2e = tempo(g, 4);
  const double cc = g.beta_d * g.ldd + g.beta * g.ldu;
  if (g.voting == "1oo1") return g.ldu;
  if (g.voting == "1oo2") return 2 * x * u * tce + cc;
  if (g.voting == "2oo2") return 2 * g.ldu;
  if (g.voting == "2oo3") return 6 * x * u * tce + cc;
  if (g.voting == "1oo3") return 6 * x * x * u * tce * tge + cc;
  if (g.voting == "2oo4") return 24 * x * x * u * tce * tge + cc;
  if (g.voting == "1oo4") return 24 * x * x * x * u * tce * tge * tg2e + cc;
  return NAN;
}

std::int64_t canali(const std::string& voting) { return voting.back() - '0'; }

// A SIF whose output is the group (one device per channel: λDU as the high-demand PFH
// value or the low-demand λDU, λDD, t) and whose sensor and logic solver are one device
// of 1e-3 FIT each.
IngressoSif sif(const Gruppo& g, bool alta, bool estesa, bool rilevati_intervento, std::int64_t mesi, double t) {
  IngressoSif s;
  s.demand_mode = alta;
  s.pfd_model = estesa;
  s.proof_test_interval = mesi;
  s.mttr_hours = g.mttr;
  s.detected_failures_trip = rilevati_intervento;
  DispositivoSif d;
  d.manufacturer = "Acme";
  d.model = "PT";
  (alta ? d.pfh_value_hdm : d.lambda_du) = alta ? 1e-12 : 1e-3;
  d.diagnostic_test_interval_hours_hdm = t;
  for (IngressoSottosistema* x : {&s.input, &s.logic}) x->dispositivi = {d};
  d.model = "XV";
  if (alta)
    d.pfh_value_hdm = g.ldu;
  else
    d.lambda_du = g.ldu * 1e9;
  d.lambda_dd = g.ldd * 1e9;
  s.output.voting = g.voting;
  s.output.beta_factor = g.beta;
  s.output.beta_d = g.beta_d;
  s.output.dispositivi.assign(static_cast<std::size_t>(canali(g.voting)), d);
  return s;
}

// The standard's figure of the sensor and the logic solver (1oo1, 1e-3 FIT, no λDD).
double resto_standard(bool alta, double t1, double mttr) {
  Gruppo uno{"1oo1", 1e-12, 0, 0, 0, t1, mttr};
  return 2 * (alta ? pfh_standard(uno) : pfd_standard(uno));
}

}  // namespace

// The case: 1oo2, λDU 500 FIT, λDD 4500 FIT, β = βD = 2 %, T1 12 months, t = 1 h,
// MTTR 8 h. B.3.3.2.2 with the detected failures: t_CE = 0.1·4328 + 0.9·8 = 440 h and
// 2·(0.98·5e-6)·(0.98·5e-7)·440 + 0.02·4.5e-6 + 0.02·5e-7 = 1.02e-7, SIL 2.
TEST(ConfrontoNorma, DetectedFailuresEnterTheStandardsHighDemandFigureAndTheTimeGivenReachesIt) {
  Gruppo g{"1oo2", 5e-7, 4.5e-6, 0.02, 0.02, 8640, 8};
  auto v = sif_valuta(sif(g, true, false, true, 12, 1));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v->avvisi.esposizioni.size(), 1U);
  const EsposizionePfhBreve& e = v->avvisi.esposizioni[0];
  EXPECT_NEAR(e.tempiStandardOre.at(0), 440, 1e-9);
  EXPECT_NEAR(e.pfhStandard / pfh_standard(g), 1, 1e-12);
  EXPECT_EQ(numero_esponenziale(e.pfhStandard, 2), "1.02e-07");
  EXPECT_EQ(e.silStandard, 2);
  EXPECT_EQ(e.silProgramma, 3);
  EXPECT_EQ(e.clausola, "B.3.3.2.2");
  EXPECT_NEAR(e.lambdaDdOra, 4.5e-6, 1e-18);
  EXPECT_EQ(e.betaD, 0.02);
  // The SIF reads SIL 3 where the standard gives SIL 2.
  ASSERT_TRUE(v->avvisi.norma);
  EXPECT_EQ(v->avvisi.norma->silProgramma, 3);
  EXPECT_EQ(v->avvisi.norma->silNorma, 2);
  EXPECT_NEAR(v->avvisi.norma->valoreNorma / (pfh_standard(g) + resto_standard(true, 8640, 8)), 1, 1e-12);
  // The old advice (4328 h) does not reach the standard's figure; the t that would
  // (about 191,000 h) exceeds T1, so none is given, and none up to T1 reaches it.
  EXPECT_FALSE(e.esposizioneEquivalenteOre);
  EXPECT_EQ(e.motivo, MotivoSenzaEsposizione::oltre_intervallo);
  for (double t : {4328.0, 8640.0}) {
    auto dato = sif_valuta(sif(g, true, false, true, 12, t));
    ASSERT_TRUE(dato.ok());
    EXPECT_LT(dato->uscita.pfhSottosistema, pfh_standard(g));
    EXPECT_EQ(dato->avvisi.esposizioni.size(), 1U);
  }
  auto vecchio = sif_valuta(sif(g, true, false, true, 12, 4328));
  ASSERT_TRUE(vecchio.ok());
  EXPECT_EQ(numero_esponenziale(vecchio->uscita.pfhSottosistema, 2), "1.21e-08");
}

// Without detected failures the t of 1oo2 is t_CE = T1/2 + MRT, within T1, and entered it
// reaches the standard's figure.
TEST(ConfrontoNorma, WithoutDetectedFailuresTheTimeGivenIsWithinTheProofTestInterval) {
  Gruppo g{"1oo2", 5e-7, 0, 0.02, 0.02, 8640, 8};
  auto v = sif_valuta(sif(g, true, false, true, 12, 1));
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v->avvisi.esposizioni.size(), 1U);
  const EsposizionePfhBreve& e = v->avvisi.esposizioni[0];
  ASSERT_TRUE(e.esposizioneEquivalenteOre);
  EXPECT_EQ(*e.esposizioneEquivalenteOre, 4328);
  EXPECT_EQ(e.motivo, MotivoSenzaEsposizione::nessuno);
  auto dato = sif_valuta(sif(g, true, false, true, 12, *e.esposizioneEquivalenteOre));
  ASSERT_TRUE(dato.ok());
  EXPECT_GE(dato->uscita.pfhSottosistema, pfh_standard(g) * (1 - 1e-9));
  EXPECT_TRUE(dato->avvisi.esposizioni.empty());
  EXPECT_FALSE(dato->avvisi.norma);
}

// Low demand, 1oo1: the simplified λDU·T1/2 against (λDU + λDD)·t_CE (B.3.2.2.1) when the
// detected failures do not trip the process; with them tripping, λDU·(T1/2 + MRT).
TEST(ConfrontoNorma, LowDemandCountsTheRepairOfDetectedFailuresThatDoNotTripTheProcess) {
  struct Caso {
    double ldu_fit;
    double ldd_fit;
    bool intervento;
    const char* programma;
    Sil sil_programma;
    const char* norma;  // empty: no warning
    Sil sil_norma;
  };
  for (const Caso& c : {
           Caso{200, 19800, false, "8.64e-04", 3, "2.30e-03", 2},  // t_CE = 0.01·4392 + 0.99·72 = 115.2 h
           Caso{10, 990, false, "4.32e-05", 4, "1.15e-04", 3},     // the logic solver
           Caso{200, 19800, true, "8.64e-04", 3, "", 0},           // 200e-9·4392 = 8.78e-4, SIL 3
           Caso{10, 990, true, "4.32e-05", 4, "", 0},              // 4.39e-5, SIL 4
       }) {
    SCOPED_TRACE(std::to_string(c.ldu_fit) + (c.intervento ? " trip" : ""));
    Gruppo g{"1oo1", c.ldu_fit * 1e-9, c.ldd_fit * 1e-9, 0, 0, 8640, 72};
    auto v = sif_valuta(sif(g, false, false, c.intervento, 12, 0));
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(numero_esponenziale(v->uscita.pfdSottosistema, 2), c.programma);
    EXPECT_EQ(v->silProbabilistico, c.sil_programma);
    const double norma = (c.intervento ? pfd_standard({"1oo1", g.ldu, 0, 0, 0, 8640, 72}) : pfd_standard(g)) +
                         resto_standard(false, 8640, 72);
    EXPECT_TRUE(v->avvisi.esposizioni.empty());
    if (*c.norma == 0) {
      EXPECT_FALSE(v->avvisi.norma);
      EXPECT_EQ(sil_probabilistico(norma, false), c.sil_programma);
      continue;
    }
    ASSERT_TRUE(v->avvisi.norma);
    const ConfrontoNorma& n = *v->avvisi.norma;
    EXPECT_NEAR(n.valoreNorma / norma, 1, 1e-12);
    EXPECT_EQ(numero_esponenziale(n.sottosistemi.at(2).valoreNorma, 2), c.norma);
    EXPECT_EQ(n.silNorma, c.sil_norma);
    EXPECT_EQ(n.silProgramma, c.sil_programma);
    EXPECT_EQ(n.valoreProgramma, v->valoreMetrica);
    EXPECT_TRUE(n.guastiRilevatiContati);
    EXPECT_EQ(n.sottosistemi.at(2).clausola, "B.3.2.2.1");
  }
  // The program's own extended model counts λDD·MTTR (not λDU·MRT): 2.29e-3, SIL 2 as the
  // standard's, so no comparison stands.
  Gruppo g{"1oo1", 200e-9, 19800e-9, 0, 0, 8640, 72};
  auto estesa = sif_valuta(sif(g, false, true, false, 12, 0));
  ASSERT_TRUE(estesa.ok());
  EXPECT_EQ(numero_esponenziale(estesa->uscita.pfdSottosistema, 2), "2.29e-03");
  EXPECT_EQ(estesa->silProbabilistico, 2);
  EXPECT_FALSE(estesa->avvisi.norma);
}

// 2oo2 in high demand, (2 − β)·λDU against 2·λDU (the guide's example: 9.75e-7, SIL 2,
// against 1.0e-6, SIL 1), and the extended model running below B.3.3.2.5.
TEST(ConfrontoNorma, TwoOutOfTwoAndTheExtendedModelInHighDemandWarn) {
  Gruppo due{"2oo2", 5e-7, 0, 0.05, 0.05, 8640, 8};
  auto v = sif_valuta(sif(due, true, false, true, 12, 8));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(numero_esponenziale(v->uscita.pfhSottosistema, 2), "9.75e-07");
  ASSERT_EQ(v->avvisi.esposizioni.size(), 1U);
  EXPECT_EQ(v->avvisi.esposizioni[0].pfhStandard, pfh_standard(due));
  EXPECT_EQ(v->avvisi.esposizioni[0].silProgramma, 2);
  EXPECT_EQ(v->avvisi.esposizioni[0].silStandard, 1);
  EXPECT_EQ(v->avvisi.esposizioni[0].motivo, MotivoSenzaEsposizione::voting);
  EXPECT_EQ(v->avvisi.esposizioni[0].clausola, "B.3.3.2.3");
  ASSERT_TRUE(v->avvisi.norma);
  EXPECT_EQ(v->avvisi.norma->silNorma, 1);

  Gruppo tre{"2oo3", 3.48811e-6, 0, 0.02, 0.02, 720, 72};
  auto e = sif_valuta(sif(tre, true, true, true, 1, 8));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(numero_esponenziale(e->uscita.pfhSottosistema, 4), "9.4981e-08");
  EXPECT_EQ(numero_esponenziale(pfh_standard(tre), 4), "1.0005e-07");
  ASSERT_EQ(e->avvisi.esposizioni.size(), 1U);
  EXPECT_EQ(e->avvisi.esposizioni[0].motivo, MotivoSenzaEsposizione::esteso);
  EXPECT_EQ(e->avvisi.esposizioni[0].silProgramma, 3);
  EXPECT_EQ(e->avvisi.esposizioni[0].silStandard, 2);
  ASSERT_TRUE(e->avvisi.norma);
  EXPECT_EQ(e->avvisi.norma->silProgramma, 3);
  EXPECT_EQ(e->avvisi.norma->silNorma, 2);
}

// Over the architectures, both demand modes and both models, λDD, β and βD, T1, MTTR and
// λDU around the band edges (24 steps a decade): the standard's figure is the one written
// out above in every case, warning or not (redundant low-demand groups whose detected
// failures do not trip included); no SIL the program reads is better than the standard's
// without the comparison naming both figures and both SILs, no comparison stands where
// the SIL is not better; in low demand with λDD the assumption on detected failures is
// stated with the standard's figure under each; every high-demand PFH below the
// standard's is named, the t it gives lies within T1 and, entered, reaches the standard's
// figure, and where it gives none beyond T1, not even T1 does.
TEST(ConfrontoNorma, GridNoSilBetterThanTheStandardsWithoutAWarning) {
  int confronti = 0;
  int esposizioni = 0;
  int tempi_dati = 0;
  int oltre = 0;
  int casi = 0;
  for (const char* voting : {"1oo1", "1oo2", "2oo2", "2oo3", "1oo3", "2oo4", "1oo4"})
    for (bool alta : {false, true})
      for (bool estesa : {false, true})
        for (double dc : {0.0, 0.5, 0.9, 0.99})
          for (double beta : {0.02, 0.1})
            for (std::int64_t mesi : {1, 12})
              for (double mttr : {8.0, 72.0})
                for (bool intervento : {true, false})
                  for (int passo = 0; passo <= 72; passo += 1) {
                    const double lambda_d = 1e-9 * std::pow(10.0, passo / 24.0) * (alta ? 10 : 1);
                    const double t1 = static_cast<double>(mesi) * 720;
                    Gruppo g{voting, lambda_d * (1 - dc), lambda_d * dc, beta, beta / 2, t1, mttr};
                    const double t = passo % 2 ? 8 : t1 / 2 + mttr;
                    const IngressoSif ingresso = sif(g, alta, estesa, intervento, mesi, t);
                    auto v = sif_valuta(ingresso);
                    ASSERT_TRUE(v.ok());
                    ++casi;
                    // The standard's figure: in low demand the detected failures count only
                    // where they do not trip the process.
                    Gruppo confrontato = g;
                    if (!alta && intervento) confrontato.ldd = 0;
                    const double uscita = alta ? pfh_standard(confrontato) : pfd_standard(confrontato);
                    const double norma = uscita + resto_standard(alta, t1, mttr);
                    const Sil sil_norma = sil_probabilistico(norma, alta);
                    const auto& n = v->avvisi.norma;
                    SCOPED_TRACE(std::string(voting) + (alta ? " high" : " low") + (estesa ? " ext" : "") +
                                 " dc=" + std::to_string(dc) + " beta=" + std::to_string(beta) +
                                 " T1=" + std::to_string(mesi) + " mttr=" + std::to_string(mttr) +
                                 " trip=" + std::to_string(intervento) + " λD=" + std::to_string(lambda_d));
                    // The standard's figure in every case, whatever the SIL.
                    const auto figura = norma_sif(ingresso, *v, alta || !intervento);
                    ASSERT_TRUE(figura);
                    ASSERT_NEAR(figura->sottosistemi.at(2).valoreNorma / uscita, 1, 1e-9);
                    ASSERT_NEAR(figura->valoreNorma / norma, 1, 1e-9);
                    EXPECT_EQ(figura->silNorma, sil_norma);
                    if (!alta && dc > 0) {
                      ASSERT_TRUE(v->avvisi.rilevati);
                      const IpotesiRilevati& i = *v->avvisi.rilevati;
                      Gruppo senza = g;
                      senza.ldd = 0;
                      EXPECT_EQ(i.contati, !intervento);
                      EXPECT_NEAR(i.valoreNormaContati / (pfd_standard(g) + resto_standard(false, t1, mttr)), 1, 1e-9);
                      EXPECT_NEAR(i.valoreNormaIntervento / (pfd_standard(senza) + resto_standard(false, t1, mttr)), 1,
                                  1e-9);
                      EXPECT_EQ(i.silNormaContati, sil_probabilistico(i.valoreNormaContati, false));
                      EXPECT_EQ(i.mttrOre, mttr);
                    } else {
                      EXPECT_FALSE(v->avvisi.rilevati);
                    }
                    if (sil_norma < v->silProbabilistico) {
                      ASSERT_TRUE(n);
                      EXPECT_NEAR(n->valoreNorma / norma, 1, 1e-9);
                      EXPECT_EQ(n->silNorma, sil_norma);
                      EXPECT_EQ(n->valoreProgramma, v->valoreMetrica);
                      EXPECT_EQ(n->silProgramma, v->silProbabilistico);
                      ++confronti;
                    } else {
                      ASSERT_FALSE(n) << n->valoreNorma << " " << norma;
                    }
                    if (!alta) {
                      EXPECT_TRUE(v->avvisi.esposizioni.empty());
                      continue;
                    }
                    const double programma = v->uscita.pfhSottosistema;
                    const bool sotto = programma < uscita * (1 - 1e-9);
                    if (canali(voting) < 2 || !sotto) {
                      EXPECT_TRUE(v->avvisi.esposizioni.empty());
                      continue;
                    }
                    ASSERT_EQ(v->avvisi.esposizioni.size(), 1U);
                    const EsposizionePfhBreve& e = v->avvisi.esposizioni[0];
                    ++esposizioni;
                    EXPECT_NEAR(e.pfhStandard / uscita, 1, 1e-9);
                    EXPECT_EQ(e.pfhProgramma, programma);
                    EXPECT_EQ(e.silProgramma, sil_probabilistico(programma, true));
                    EXPECT_EQ(e.silStandard, sil_probabilistico(uscita, true));
                    if (e.motivo == MotivoSenzaEsposizione::oltre_intervallo) {
                      // Not even T1 reaches the standard's figure.
                      ASSERT_FALSE(estesa);
                      ++oltre;
                      auto limite = sif_valuta(sif(g, alta, estesa, intervento, mesi, t1));
                      ASSERT_TRUE(limite.ok());
                      EXPECT_LT(limite->uscita.pfhSottosistema, uscita * (1 - 1e-9));
                      EXPECT_FALSE(e.esposizioneEquivalenteOre);
                      continue;
                    }
                    if (!e.esposizioneEquivalenteOre) {
                      EXPECT_TRUE(estesa || std::string(voting) == "2oo2");
                      continue;
                    }
                    EXPECT_LE(*e.esposizioneEquivalenteOre, t1);
                    // Entered, the t given reaches the standard's figure, and no warning is left.
                    ++tempi_dati;
                    auto dato = sif_valuta(sif(g, alta, estesa, intervento, mesi, *e.esposizioneEquivalenteOre));
                    ASSERT_TRUE(dato.ok());
                    EXPECT_GE(dato->uscita.pfhSottosistema, uscita * (1 - 1e-9));
                    EXPECT_TRUE(dato->avvisi.esposizioni.empty());
                    EXPECT_FALSE(dato->avvisi.norma);
                  }
  // The grid crosses the band edges in every way it guards.
  EXPECT_GT(casi, 50000);
  EXPECT_GT(confronti, 1000);
  EXPECT_GT(esposizioni, 1000);
  EXPECT_GT(tempi_dati, 500);
  EXPECT_GT(oltre, 500);
}

namespace {

// One device of a series: rates in FIT, its own proof-test interval in months.
struct Elemento {
  double ldu_fit = 0;
  double ldd_fit = 0;
  std::int64_t mesi = 12;
  std::int64_t quantita = 1;
};

// A low-demand SIF without a SIF interval: the input a series of `serie`, the logic solver
// one device of 1e-3 FIT, the output `voting` of identical devices (λDU, λDD in FIT,
// interval `mesi_uscita`), β = 5 % and βD = 2 %.
IngressoSif sif_serie(const std::vector<Elemento>& serie, bool estesa, bool intervento, double mttr,
                      const std::string& voting, double ldu_uscita, double ldd_uscita, std::int64_t mesi_uscita) {
  IngressoSif s;
  s.demand_mode = false;
  s.pfd_model = estesa;
  s.mttr_hours = mttr;
  s.detected_failures_trip = intervento;
  int numero = 0;
  for (const Elemento& e : serie) {
    DispositivoSif d;
    d.manufacturer = "Acme";
    d.model = "PT" + std::to_string(++numero);
    d.lambda_du = e.ldu_fit;
    d.lambda_dd = e.ldd_fit;
    d.test_interval = e.mesi;
    d.quantity = e.quantita;
    s.input.dispositivi.push_back(d);
  }
  DispositivoSif logica;
  logica.model = "PLC";
  logica.lambda_du = 1e-3;
  s.logic.dispositivi = {logica};
  DispositivoSif valvola;
  valvola.model = "XV";
  valvola.lambda_du = ldu_uscita;
  valvola.lambda_dd = ldd_uscita;
  valvola.test_interval = mesi_uscita;
  s.output.voting = voting;
  s.output.beta_factor = 0.05;
  s.output.beta_d = 0.02;
  s.output.dispositivi.assign(static_cast<std::size_t>(canali(voting)), valvola);
  return s;
}

// The standard's figure of such a SIF, written out: B.3.2.2.1 for each device of the
// series with its own interval, λDU·(T1/2 + MRT) + λDD·MTTR times its quantity, plus the
// logic solver and the output group.
double norma_serie(const std::vector<Elemento>& serie, bool contati, double mttr, const std::string& voting,
                   double ldu_uscita, double ldd_uscita, std::int64_t mesi_uscita) {
  double somma = 0;
  for (const Elemento& e : serie)
    somma += static_cast<double>(e.quantita) * (e.ldu_fit * 1e-9 * (static_cast<double>(e.mesi) * 720 / 2 + mttr) +
                                                (contati ? e.ldd_fit * 1e-9 * mttr : 0));
  somma += 1e-12 * (8640.0 / 2 + mttr);
  const Gruppo uscita{
      voting, ldu_uscita * 1e-9, contati ? ldd_uscita * 1e-9 : 0, 0.05, 0.02, static_cast<double>(mesi_uscita) * 720,
      mttr};
  return somma + pfd_standard(uscita);
}

}  // namespace

// Two devices in series with their own intervals and no SIF interval: A of 1200 FIT every
// 24 months, B of 10 FIT every 3 months, MTTR 8 h. The program takes their mean interval,
// 13.5 months: 1.21e-6·9720/2 = 5.88e-3, SIL 2. The standard, per element:
// 1.2e-6·(8640 + 8) + 1e-8·(1080 + 8) = 1.04e-2, SIL 1: a warning. Swapped, the program's
// figure is the same and the standard's 1.39e-3, SIL 2: none.
TEST(ConfrontoNorma, ASeriesSumsEachDeviceWithItsOwnInterval) {
  const std::vector<Elemento> serie{{1200, 0, 24}, {10, 0, 3}};
  const IngressoSif s = sif_serie(serie, false, true, 8, "1oo1", 1e-3, 0, 12);
  auto v = sif_valuta(s);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(numero_esponenziale(v->ingresso.pfdSottosistema, 2), "5.88e-03");
  EXPECT_EQ(v->silProbabilistico, 2);
  ASSERT_TRUE(v->avvisi.norma);
  const ConfrontoNorma& n = *v->avvisi.norma;
  EXPECT_EQ(numero_esponenziale(n.sottosistemi.at(0).valoreNorma, 2), "1.04e-02");
  EXPECT_NEAR(n.sottosistemi.at(0).valoreNorma, 1.2e-6 * (8640 + 8) + 1e-8 * (1080 + 8), 1e-15);
  EXPECT_TRUE(n.sottosistemi.at(0).intervalliPropri);
  EXPECT_FALSE(n.sottosistemi.at(2).intervalliPropri);
  EXPECT_EQ(n.silNorma, 1);
  EXPECT_EQ(n.silProgramma, 2);
  EXPECT_FALSE(v->avvisi.rilevati);

  const std::vector<Elemento> scambiata{{1200, 0, 3}, {10, 0, 24}};
  auto w = sif_valuta(sif_serie(scambiata, false, true, 8, "1oo1", 1e-3, 0, 12));
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w->ingresso.pfdSottosistema, v->ingresso.pfdSottosistema);
  EXPECT_FALSE(w->avvisi.norma);
  const auto figura = norma_sif(sif_serie(scambiata, false, true, 8, "1oo1", 1e-3, 0, 12), *w, false);
  ASSERT_TRUE(figura);
  EXPECT_EQ(numero_esponenziale(figura->sottosistemi.at(0).valoreNorma, 2), "1.39e-03");
  EXPECT_EQ(figura->silNorma, 2);
}

// Series of two to four devices with unlike intervals (1 to 60 months) and quantities, no
// SIF interval, both models, detected failures tripping or not, with an output group of
// its own interval, drawn from a fixed seed: the standard's figure is the per-element sum
// in every case, and the warning stands exactly where the program reads a better SIL.
TEST(ConfrontoNorma, SeededSeriesOfUnlikeIntervalsWarnWhereverTheSilReadsBetter) {
  std::mt19937_64 caso(20240611);
  const auto tra = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(caso); };
  const auto uno_di = [&](const auto& scelte) {
    return scelte[std::uniform_int_distribution<std::size_t>(0, std::size(scelte) - 1)(caso)];
  };
  const std::int64_t mesi[] = {1, 3, 6, 12, 24, 36, 48, 60};
  const double mttr_scelte[] = {4.0, 8.0, 24.0, 72.0};
  const char* votazioni[] = {"1oo1", "1oo2", "2oo3"};
  int avvisi = 0;
  int propri = 0;
  for (int i = 0; i < 800; ++i) {
    std::vector<Elemento> serie(std::uniform_int_distribution<std::size_t>(2, 4)(caso));
    for (Elemento& e : serie) {
      e.ldu_fit = std::pow(10.0, tra(0, 3.5));
      e.ldd_fit = tra(0, 1) < 0.5 ? 0 : std::pow(10.0, tra(0, 4));
      e.mesi = uno_di(mesi);
      e.quantita = tra(0, 1) < 0.8 ? 1 : 2;
    }
    const bool estesa = tra(0, 1) < 0.3;
    const bool intervento = tra(0, 1) < 0.5;
    const double mttr = uno_di(mttr_scelte);
    const std::string voting = uno_di(votazioni);
    const double ldu_uscita = std::pow(10.0, tra(0, 3));
    const double ldd_uscita = tra(0, 1) < 0.5 ? 0 : std::pow(10.0, tra(0, 3.5));
    const std::int64_t mesi_uscita = uno_di(mesi);
    SCOPED_TRACE("case " + std::to_string(i));
    const IngressoSif s = sif_serie(serie, estesa, intervento, mttr, voting, ldu_uscita, ldd_uscita, mesi_uscita);
    auto v = sif_valuta(s);
    ASSERT_TRUE(v.ok());
    const double norma = norma_serie(serie, !intervento, mttr, voting, ldu_uscita, ldd_uscita, mesi_uscita);
    const auto figura = norma_sif(s, *v, !intervento);
    ASSERT_TRUE(figura);
    ASSERT_NEAR(figura->valoreNorma / norma, 1, 1e-9);
    bool diversi = false;
    for (const Elemento& e : serie) diversi = diversi || e.mesi != serie.front().mesi;
    EXPECT_EQ(figura->sottosistemi.at(0).intervalliPropri, diversi);
    propri += diversi ? 1 : 0;
    const Sil sil_norma = sil_probabilistico(norma, false);
    if (sil_norma < v->silProbabilistico) {
      ASSERT_TRUE(v->avvisi.norma);
      EXPECT_EQ(v->avvisi.norma->silNorma, sil_norma);
      EXPECT_NEAR(v->avvisi.norma->valoreNorma / norma, 1, 1e-9);
      ++avvisi;
    } else {
      EXPECT_FALSE(v->avvisi.norma);
    }
  }
  EXPECT_GT(avvisi, 40);
  EXPECT_GT(propri, 600);
}

// The reference cases cite the annex's clause of each voting as the comparison does:
// 2oo3 is B.3.2.2.5 and B.3.3.2.5, never the 1oo2D clause .4.
TEST(ConfrontoNorma, TheReferenceCasesCiteTheClausesTheComparisonCites) {
  int citati = 0;
  for (const CasoVerifica& c : casi_verifica_catalogo()) {
    const std::string riferimento(c.riferimento);
    for (bool alta : {false, true}) {
      if (!riferimento.starts_with(alta ? "IEC 61508-6 B.3.3.2." : "IEC 61508-6 B.3.2.2.")) continue;
      const std::string titolo(c.descrizione);
      for (const auto& [voting, m, n] : {std::tuple{"1oo1", 1U, 1U}, std::tuple{"1oo2", 1U, 2U},
                                         std::tuple{"2oo2", 2U, 2U}, std::tuple{"2oo3", 2U, 3U}})
        if (titolo.find(voting) != std::string::npos) {
          EXPECT_EQ(riferimento, "IEC 61508-6 " + clausola_norma(m, n, alta)) << c.id;
          ++citati;
        }
    }
  }
  EXPECT_GT(citati, 10);
}

namespace {

// A component row or a channel: rates in FIT, its own interval in months, its voting
// (the row's channels are those of the voting), its β.
struct Canale {
  double ldu_fit = 0;
  double ldd_fit = 0;
  std::int64_t mesi = 12;
  std::string voting = "1oo1";
  double beta = 0.05;
};

DispositivoSif dispositivo_canale(const Canale& c, const std::string& nome) {
  DispositivoSif d;
  d.manufacturer = "Acme";
  d.model = nome;
  d.lambda_du = c.ldu_fit;
  d.lambda_dd = c.ldd_fit;
  d.pfh_value_hdm = c.ldu_fit * 1e-9;
  d.test_interval = c.mesi;
  d.diagnostic_test_interval_hours_hdm = 8;
  return d;
}

// A composite of the rows given, aggregated as the device layer does, keeping its rows.
DispositivoSif composito(const std::vector<Canale>& righe, const std::string& nome) {
  DispositivoSif d;
  d.manufacturer = "Acme";
  d.model = nome;
  d.is_composite = true;
  std::vector<RigaComponente> componenti;
  for (std::size_t i = 0; i < righe.size(); ++i) {
    RigaComponente r;
    r.dispositivo = dispositivo_canale(righe[i], nome + "-" + std::to_string(i + 1));
    r.q_componente = canali(righe[i].voting);
    r.v_componente = righe[i].voting;
    r.b_componente = righe[i].beta;
    componenti.push_back(std::move(r));
  }
  EXPECT_TRUE(dispositivo_applica_composito(d, componenti));
  d.componenti = std::move(componenti);
  return d;
}

// A SIF of the demand mode given with no SIF interval and no MTTR (8 h): the input as
// given, the logic solver and the output one device each of 1e-3 FIT every 12 months.
IngressoSif sif_con_ingresso(IngressoSottosistema ingresso, bool alta, bool intervento) {
  IngressoSif s;
  s.demand_mode = alta;
  s.detected_failures_trip = intervento;
  s.input = std::move(ingresso);
  const DispositivoSif minimo = dispositivo_canale({1e-3, 0, 12}, "PLC");
  s.logic.dispositivi = {minimo};
  s.output.dispositivi = {minimo};
  return s;
}

// The standard's figure of one row or channel, by its own voting and interval (MRT 8 h).
double norma_canale(const Canale& c, bool alta, bool contati) {
  const bool uno = c.voting == "1oo1";
  const Gruppo g{c.voting,
                 c.ldu_fit * 1e-9,
                 contati ? c.ldd_fit * 1e-9 : 0,
                 uno ? 0 : c.beta,
                 uno ? 0 : c.beta,
                 static_cast<double>(c.mesi) * 720,
                 8};
  return alta ? pfh_standard(g) : pfd_standard(g);
}

}  // namespace

// The composite: one composite in 1oo1, a sensor of 100 FIT tested every 3 months
// and a barrier of 500 FIT every 24 months. The program takes the summed 600 FIT with the
// shortest interval: 6e-7·2160/2 = 6.48e-4, SIL 3. The standard, row by row with MRT 8 h:
// 1e-7·(1080 + 8) + 5e-7·(8640 + 8) = 4.43e-3, SIL 2, as the composite's own aggregate.
TEST(ConfrontoNorma, ACompositeIsComparedRowByRowEachWithItsOwnInterval) {
  const std::vector<Canale> righe{{100, 0, 3}, {500, 0, 24}};
  IngressoSottosistema ingresso;
  ingresso.dispositivi = {composito(righe, "BARRIERA")};
  const DispositivoSif& d = ingresso.dispositivi.front();
  EXPECT_EQ(d.test_interval, 3);
  EXPECT_NEAR(d.pfd_value, 1e-7 * 1080 + 5e-7 * 8640, 1e-15);
  auto v = sif_valuta(sif_con_ingresso(ingresso, false, true));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(numero_esponenziale(v->ingresso.pfdSottosistema, 2), "6.48e-04");
  EXPECT_EQ(v->silProbabilistico, 3);
  ASSERT_TRUE(v->avvisi.norma);
  const SottosistemaNorma& s = v->avvisi.norma->sottosistemi.at(0);
  EXPECT_NEAR(s.valoreNorma, 1e-7 * (1080 + 8) + 5e-7 * (8640 + 8), 1e-15);
  EXPECT_EQ(numero_esponenziale(s.valoreNorma, 2), "4.43e-03");
  EXPECT_EQ(s.compositiPerRiga, std::vector<std::string>{"Acme BARRIERA"});
  EXPECT_FALSE(s.gruppoInSerie);
  EXPECT_FALSE(s.intervalliPropri);
  EXPECT_EQ(v->avvisi.norma->silNorma, 2);
  EXPECT_TRUE(v->avvisi.canali.empty());

  // Rows with a voting of their own: a 1oo2 row is compared by B.3.2.2.2 on its interval.
  const std::vector<Canale> ridondante{{100, 0, 3}, {500, 0, 24, "1oo2", 0.1}};
  IngressoSottosistema r;
  r.dispositivi = {composito(ridondante, "COPPIA")};
  auto w = sif_valuta(sif_con_ingresso(r, false, true));
  ASSERT_TRUE(w.ok());
  const auto figura = norma_sif(sif_con_ingresso(r, false, true), *w, false);
  ASSERT_TRUE(figura);
  EXPECT_NEAR(figura->sottosistemi.at(0).valoreNorma /
                  (norma_canale(ridondante[0], false, false) + norma_canale(ridondante[1], false, false)),
              1, 1e-12);
  // Without its rows (a composite the SIF layer did not expand) the composite is one element.
  r.dispositivi.front().componenti.clear();
  auto x = sif_valuta(sif_con_ingresso(r, false, true));
  ASSERT_TRUE(x.ok());
  const auto intero = norma_sif(sif_con_ingresso(r, false, true), *x, false);
  ASSERT_TRUE(intero);
  EXPECT_TRUE(intero->sottosistemi.at(0).compositiPerRiga.empty());
}

// The 2oo2: device A of 1,300 FIT every 24 months and B of 10 FIT every 3 months,
// β 5 %. The program's mean channel (655 FIT, 13.5 months): 1.95·6.55e-7·9720/2 = 6.21e-3,
// SIL 2. A group that one failure defeats is a series: per channel 1.3e-6·(8640 + 8) +
// 1e-8·(1080 + 8) = 1.13e-2, SIL 1.
TEST(ConfrontoNorma, AGroupThatFailsOnOneChannelIsComparedAsASeries) {
  IngressoSottosistema ingresso;
  ingresso.voting = "2oo2";
  ingresso.dispositivi = {dispositivo_canale({1300, 0, 24}, "A"), dispositivo_canale({10, 0, 3}, "B")};
  auto v = sif_valuta(sif_con_ingresso(ingresso, false, true));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(numero_esponenziale(v->ingresso.pfdSottosistema, 2), "6.21e-03");
  EXPECT_EQ(v->silProbabilistico, 2);
  ASSERT_TRUE(v->avvisi.norma);
  const SottosistemaNorma& s = v->avvisi.norma->sottosistemi.at(0);
  EXPECT_NEAR(s.valoreNorma, 1.3e-6 * (8640 + 8) + 1e-8 * (1080 + 8), 1e-15);
  EXPECT_EQ(numero_esponenziale(s.valoreNorma, 2), "1.13e-02");
  EXPECT_TRUE(s.gruppoInSerie);
  EXPECT_TRUE(s.intervalliPropri);
  EXPECT_EQ(v->avvisi.norma->silNorma, 1);
  EXPECT_TRUE(v->avvisi.canali.empty());

  // The same as 1oo2: two failures defeat it, so the mean interval is said to be used.
  ingresso.voting = "1oo2";
  auto w = sif_valuta(sif_con_ingresso(ingresso, false, true));
  ASSERT_TRUE(w.ok());
  ASSERT_EQ(w->avvisi.canali.size(), 1U);
  const CanaliMediati& c = w->avvisi.canali[0];
  EXPECT_TRUE(c.intervalliDiversi);
  EXPECT_FALSE(c.oltreVoting);
  EXPECT_EQ(c.intervalloMinimoOre, 2160);
  EXPECT_EQ(c.intervalloMassimoOre, 17280);
  EXPECT_EQ(c.intervalloMedioOre, 9720);
  // In high demand the standard's PFH beside the program's rests on that mean: said too.
  auto alta = sif_valuta(sif_con_ingresso(ingresso, true, true));
  ASSERT_TRUE(alta.ok());
  ASSERT_EQ(alta->avvisi.canali.size(), 1U);
  EXPECT_TRUE(alta->avvisi.canali[0].intervalliDiversi);
  EXPECT_EQ(alta->avvisi.canali[0].intervalloMedioOre, 9720);
  // Alike channels leave nothing to say.
  ingresso.dispositivi = {dispositivo_canale({1300, 0, 24}, "A"), dispositivo_canale({10, 0, 24}, "B")};
  auto x = sif_valuta(sif_con_ingresso(ingresso, false, true));
  ASSERT_TRUE(x.ok());
  EXPECT_TRUE(x->avvisi.canali.empty());
}

// "1oo2" over two transmitters of 100 FIT and a barrier of 500 FIT, all every 12 months,
// β 5 %: the program's 1oo2 of the mean 233 FIT gives 5.16e-5, SIL 4, while the pair
// plus the barrier in series give 2.19e-3, SIL 2. The result says three channels stand
// for a voting of two, in either demand mode.
TEST(ConfrontoNorma, QuantitiesBeyondTheVotingAreSaid) {
  for (bool alta : {false, true}) {
    IngressoSottosistema ingresso;
    ingresso.voting = "1oo2";
    DispositivoSif pt = dispositivo_canale({100, 0, 12}, "PT");
    pt.quantity = 2;
    ingresso.dispositivi = {pt, dispositivo_canale({500, 0, 12}, "BARRIERA")};
    auto v = sif_valuta(sif_con_ingresso(ingresso, alta, true));
    ASSERT_TRUE(v.ok());
    if (!alta) {
      EXPECT_EQ(numero_esponenziale(v->ingresso.pfdSottosistema, 2), "5.16e-05");
    }
    ASSERT_EQ(v->avvisi.canali.size(), 1U);
    const CanaliMediati& c = v->avvisi.canali[0];
    EXPECT_EQ(c.sottosistema, Sottosistema::input);
    EXPECT_TRUE(c.oltreVoting);
    EXPECT_FALSE(c.intervalliDiversi);
    EXPECT_EQ(c.canali, 3);
    EXPECT_EQ(c.n, 2U);
  }
  // The pair plus the barrier in series, as the standard gives them.
  const double serie = pfd_standard({"1oo2", 1e-7, 0, 0.05, 0.05, 8640, 8}) + 5e-7 * (4320 + 8);
  EXPECT_EQ(numero_esponenziale(serie, 2), "2.19e-03");
}

// Composites of two or three rows (votings of their own, unlike rates and intervals) alone
// or in series with a device, and groups of two device types (one of them a composite at
// times) in every voting up to four channels, sometimes with a channel beyond the voting,
// in both demand modes, drawn from a fixed seed. Wherever the program's SIL by probability
// is better than the one per element, the result warns with the standard's figure per
// element, or says what it used (a mean interval behind a redundant group, channels beyond
// the voting); the standard's figure of every series, composite and one-failure group is
// the per-element sum written out here.
TEST(ConfrontoNorma, SeededCompositesAndUnlikeGroupsWarnOrSayWhatWasUsed) {
  std::mt19937_64 caso(20261218);
  const auto tra = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(caso); };
  const auto uno_di = [&](const auto& scelte) {
    return scelte[std::uniform_int_distribution<std::size_t>(0, std::size(scelte) - 1)(caso)];
  };
  const std::int64_t mesi[] = {1, 3, 6, 12, 24, 36, 48, 60};
  const char* righe_voting[] = {"1oo1", "1oo1", "1oo2", "2oo2", "2oo3"};
  const char* gruppi_voting[] = {"1oo2", "2oo2", "2oo3", "1oo3", "3oo3", "2oo4", "3oo4", "1oo4", "4oo4"};
  const auto canale_a_caso = [&](const char* voting) {
    return Canale{std::pow(10.0, tra(0, 3.5)), tra(0, 1) < 0.5 ? 0 : std::pow(10.0, tra(0, 3.5)), uno_di(mesi), voting,
                  uno_di(std::array{0.02, 0.05, 0.1})};
  };
  int migliori = 0;
  int avvisati = 0;
  int detti = 0;
  int compositi = 0;
  int serie_gruppi = 0;
  for (int i = 0; i < 3000; ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    const bool alta = tra(0, 1) < 0.25;
    const bool intervento = tra(0, 1) < 0.5;
    const bool contati = alta || !intervento;
    IngressoSottosistema ingresso;
    double per_elemento = 0;  // the input's figure per element, where Annex B gives one
    double riferimento = -1;  // a redundant group's SIF figure per channel, where the intervals are alike
    bool atteso_detto = false;
    std::string nome_composito;
    if (i % 3 == 0) {
      // One composite, alone or in series with a device.
      std::vector<Canale> righe(std::uniform_int_distribution<std::size_t>(2, 3)(caso));
      for (Canale& r : righe) r = canale_a_caso(uno_di(righe_voting));
      ingresso.dispositivi = {composito(righe, "C")};
      for (const Canale& r : righe) per_elemento += norma_canale(r, alta, contati);
      if (tra(0, 1) < 0.3) {
        const Canale d = canale_a_caso("1oo1");
        ingresso.dispositivi.push_back(dispositivo_canale(d, "D"));
        per_elemento += norma_canale(d, alta, contati);
      }
      ++compositi;
    } else {
      // A group of two device types; the first a composite at times.
      const std::string voting = uno_di(gruppi_voting);
      const std::int64_t n = canali(voting);
      const std::int64_t m = voting[0] - '0';
      const bool oltre = tra(0, 1) < 0.15;
      const std::int64_t q = n + (oltre ? 1 : 0);
      const std::int64_t primi = std::uniform_int_distribution<std::int64_t>(1, q - 1)(caso);
      ingresso.voting = voting;
      ingresso.beta_factor = uno_di(std::array{0.02, 0.05, 0.1});
      std::vector<Canale> tipo_a;
      if (tra(0, 1) < 0.2) {
        tipo_a = {canale_a_caso("1oo1"), canale_a_caso("1oo1")};
        ingresso.dispositivi.push_back(composito(tipo_a, "C"));
      } else {
        tipo_a = {canale_a_caso("1oo1")};
        ingresso.dispositivi.push_back(dispositivo_canale(tipo_a[0], "A"));
      }
      ingresso.dispositivi.back().quantity = primi;
      const Canale b = canale_a_caso("1oo1");
      ingresso.dispositivi.push_back(dispositivo_canale(b, "B"));
      ingresso.dispositivi.back().quantity = q - primi;
      atteso_detto = oltre;
      if (n - m + 1 == 1) {
        // A series of all channels entered.
        for (const Canale& r : tipo_a) per_elemento += static_cast<double>(primi) * norma_canale(r, alta, contati);
        per_elemento += static_cast<double>(q - primi) * norma_canale(b, alta, contati);
        ++serie_gruppi;
      } else {
        bool diversi = false;
        for (const Canale& r : tipo_a) diversi = diversi || r.mesi != b.mesi;
        atteso_detto = atteso_detto || diversi;
        per_elemento = -1;  // the comparison's figure is the means'; Annex B has none per channel
        if (!alta && !diversi && !oltre && tipo_a.size() == 1) {
          // Like intervals, unlike rates: the ordered ways of r failures among the channels,
          // r!·e_r(x₁…x_N), with the mean down times and common cause.
          std::vector<Canale> gruppo(static_cast<std::size_t>(primi), tipo_a[0]);
          gruppo.insert(gruppo.end(), static_cast<std::size_t>(q - primi), b);
          const double beta = ingresso.beta_factor;
          const auto r = static_cast<std::size_t>(n - m + 1);
          std::vector<double> e(r + 1, 0.0);
          e[0] = 1;
          double du = 0;
          double dd = 0;
          for (const Canale& c : gruppo) {
            const double ldd = contati ? c.ldd_fit * 1e-9 : 0;
            const double x = (1 - beta) * (ldd + c.ldu_fit * 1e-9);
            for (std::size_t k = r; k >= 1; --k) e[k] += e[k - 1] * x;
            du += c.ldu_fit * 1e-9 / static_cast<double>(q);
            dd += ldd / static_cast<double>(q);
          }
          const double t1 = static_cast<double>(b.mesi) * 720;
          double indipendente = fattoriale(r) * e[r];
          for (std::size_t j = 1; j <= r; ++j)
            indipendente *= du / (du + dd) * (t1 / static_cast<double>(j + 1) + 8) + dd / (du + dd) * 8;
          riferimento = indipendente + beta * dd * 8 + beta * du * (t1 / 2 + 8) + 2e-12 * 4328;
        }
      }
    }
    const IngressoSif s = sif_con_ingresso(ingresso, alta, intervento);
    auto v = sif_valuta(s);
    ASSERT_TRUE(v.ok());
    const auto figura = norma_sif(s, *v, contati);
    ASSERT_TRUE(figura);
    const bool detto = !v->avvisi.canali.empty();
    EXPECT_EQ(detto, atteso_detto);
    detti += detto ? 1 : 0;
    if (per_elemento < 0) {
      // A redundant group: compared on its means; only the data alike across channels
      // leave its figure without a statement.
      if (v->silProbabilistico > figura->silNorma) {
        EXPECT_TRUE(v->avvisi.norma);
      }
      if (riferimento >= 0 && v->silProbabilistico > sil_probabilistico(riferimento, false)) {
        ++migliori;
        EXPECT_TRUE(v->avvisi.norma || detto);
        avvisati += v->avvisi.norma || detto ? 1 : 0;
      }
      continue;
    }
    const double resto = 2 * (alta ? 1e-12 : 1e-12 * (4320 + 8) + 0);
    ASSERT_NEAR(figura->sottosistemi.at(0).valoreNorma / per_elemento, 1, 1e-9);
    const double norma = per_elemento + resto;
    ASSERT_NEAR(figura->valoreNorma / norma, 1, 1e-9);
    const Sil sil_norma = sil_probabilistico(norma, alta);
    if (sil_norma < v->silProbabilistico) {
      ++migliori;
      ASSERT_TRUE(v->avvisi.norma);
      EXPECT_EQ(v->avvisi.norma->silNorma, sil_norma);
      ++avvisati;
    } else {
      EXPECT_FALSE(v->avvisi.norma);
    }
  }
  EXPECT_GT(compositi, 900);
  EXPECT_GT(serie_gruppi, 300);
  EXPECT_GT(migliori, 200);
  EXPECT_EQ(avvisati, migliori);
  EXPECT_GT(detti, 500);
}
