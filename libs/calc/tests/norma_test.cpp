// The program's figures beside those of IEC 61508-6 Annex B for the same data. The
// standard's figures are written out here from the clauses, voting by voting, and
// compared with what the evaluation says of them.
#include "calc/norma.h"
#include "calc/numeri.h"
#include "calc/valuta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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
  // The t given, entered, gives the standard's figure: the old advice (4328 h) does not.
  ASSERT_TRUE(e.esposizioneEquivalenteOre);
  auto vecchio = sif_valuta(sif(g, true, false, true, 12, 4328));
  ASSERT_TRUE(vecchio.ok());
  EXPECT_EQ(numero_esponenziale(vecchio->uscita.pfhSottosistema, 2), "1.21e-08");
  EXPECT_EQ(vecchio->avvisi.esposizioni.size(), 1U);
  auto dato = sif_valuta(sif(g, true, false, true, 12, *e.esposizioneEquivalenteOre));
  ASSERT_TRUE(dato.ok());
  EXPECT_GE(dato->uscita.pfhSottosistema, pfh_standard(g) * (1 - 1e-9));
  EXPECT_LT(dato->uscita.pfhSottosistema, pfh_standard(g) * (1 + 1e-4));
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

// Over the architectures, both demand modes and both models, λDD, β, T1, MTTR and λDU
// around the band edges (24 steps a decade): no SIL the program reads is better than the
// standard's without the comparison naming both figures and both SILs, no comparison
// stands where the SIL is not better, every high-demand PFH below the standard's is
// named, and the t it gives, entered, reaches the standard's figure.
TEST(ConfrontoNorma, GridNoSilBetterThanTheStandardsWithoutAWarning) {
  int confronti = 0;
  int esposizioni = 0;
  int tempi_dati = 0;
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
                    Gruppo g{voting, lambda_d * (1 - dc), lambda_d * dc, beta, beta, t1, mttr};
                    const double t = passo % 2 ? 8 : t1 / 2 + mttr;
                    auto v = sif_valuta(sif(g, alta, estesa, intervento, mesi, t));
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
                    if (!e.esposizioneEquivalenteOre) {
                      EXPECT_TRUE(estesa || std::string(voting) == "2oo2");
                      continue;
                    }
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
}
