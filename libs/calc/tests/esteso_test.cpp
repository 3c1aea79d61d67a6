#include "calc/esteso.h"
#include "calc/moon.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vlm {
namespace {

void atteso_relativo(double ottenuto, double atteso) {
  EXPECT_NEAR(ottenuto, atteso, std::fabs(atteso) * 1e-9) << "atteso " << atteso;
}

ParametriEsteso parametri(std::uint32_t m, std::uint32_t n, std::vector<CanaleEsteso> canali, double beta, double t,
                          double mt, double mttr) {
  ParametriEsteso p;
  p.canali = std::move(canali);
  p.m = m;
  p.n = n;
  p.beta = beta;
  p.betaD = beta;
  p.intervalloTest = t;
  p.tempoMissione = mt;
  p.mttr = mttr;
  return p;
}

double somma(std::pair<double, double> termini) { return termini.first + termini.second; }

TEST(ModelloEsteso, PfdavgMediato) {
  atteso_relativo(somma(esteso_pfd_medio(parametri(1, 1, {{1e-6, 5e-6, 1}}, 0, 8760, 8760, 8))), 0.00442);
  atteso_relativo(somma(esteso_pfd_medio(parametri(1, 2, {{2e-6, 0, 1}, {2e-6, 0, 1}}, 0.1, 8760, 8760, 8))),
                  9.58876608E-4);
  atteso_relativo(
      somma(esteso_pfd_medio(parametri(1, 3, {{2e-6, 0, 1}, {2e-6, 0, 1}, {2e-6, 0, 1}}, 0.05, 8760, 8760, 8))),
      4.39152691604E-4);
  // Uncovered part grows over the whole mission.
  atteso_relativo(somma(esteso_pfd_medio(parametri(1, 1, {{1e-6, 0, 0.9}}, 0, 8760, 87600, 8))), 0.008322);
  atteso_relativo(somma(esteso_pfd_medio(parametri(1, 1, {{2e-6, 1e-6, 0.6}}, 0, 8760, 26280, 24))), 0.015792);
}

TEST(ModelloEsteso, PfhMediato) {
  atteso_relativo(somma(esteso_pfh_medio(parametri(1, 2, {{5e-7, 2e-6, 1}, {5e-7, 2e-6, 1}}, 0.1, 8760, 8760, 8))),
                  2.5178686E-7);
  atteso_relativo(somma(esteso_pfh_medio(parametri(1, 1, {{3e-7, 1e-6, 1}}, 0, 8760, 8760, 8))), 3e-7);
  // 2oo3: each channel's failure counts while one of the other two is failed,
  // 1 − (1 − λτ)² averaged over the interval.
  auto p = parametri(2, 3, {{1e-6, 0, 1}, {1e-6, 0, 1}, {1e-6, 0, 1}}, 0, 1000, 1000, 8);
  const double lt = 1e-6 * 1000;
  atteso_relativo(esteso_pfh_medio(p).first, 3 * 1e-6 * (lt - lt * lt / 3));
  // Redundant group without channels.
  auto vuoto = parametri(1, 2, {}, 0.1, 8760, 8760, 8);
  EXPECT_EQ(esteso_pfh_medio(vuoto), std::make_pair(0.0, 0.0));
}

TEST(ModelloEsteso, MissioneNonValidaEIntervalloAssente) {
  for (double mt : {0.0, -1.0, double(NAN), double(INFINITY)}) {
    auto p = parametri(1, 1, {{1e-6, 0, 1}}, 0, 8760, mt, 8);
    EXPECT_EQ(esteso_pfd_medio(p), std::make_pair(0.0, 0.0));
    EXPECT_EQ(esteso_pfh_medio(p), std::make_pair(0.0, 0.0));
  }
  // No usable proof-test interval: the whole mission is one segment.
  atteso_relativo(somma(esteso_pfd_medio(parametri(1, 1, {{1e-6, 0, 1}}, 0, 0, 17520, 8))), 1e-6 * 17520 / 2);
  atteso_relativo(somma(esteso_pfd_medio(parametri(1, 1, {{1e-6, 0, 1}}, 0, -8760, 17520, 8))), 1e-6 * 17520 / 2);
}

TEST(ModelloEsteso, NodiDiGaussLegendre) {
  auto nodi = gauss_legendre_nodi(4);
  ASSERT_EQ(nodi.size(), 4u);
  double pesi = 0, x4 = 0;
  for (auto [x, w] : nodi) {
    pesi += w;
    x4 += w * x * x * x * x * x * x;
  }
  EXPECT_NEAR(pesi, 2, 1e-15);
  EXPECT_NEAR(x4, 2.0 / 7, 1e-15);  // exact up to degree 7
  EXPECT_NEAR(nodi[0].first, 0.8611363115940526, 1e-15);
  EXPECT_NEAR(nodi[0].second, 0.3478548451374538, 1e-15);
  EXPECT_EQ(gauss_legendre_nodi(32).size(), 32u);
}

DispositivoSif dispositivo(double lambda_du) {
  DispositivoSif d;
  d.manufacturer = "M";
  d.model = "X";
  d.lambda_du = lambda_du;
  d.test_interval = 12;
  return d;
}

TEST(ModelloEsteso, SottosistemaDellaSif) {
  IngressoSif s;
  s.pfd_model = true;
  s.proof_test_interval = 12;
  s.input.voting = "1oo2";
  s.input.beta_factor = 0.1;
  s.input.dispositivi = {dispositivo(2000), dispositivo(2000)};
  s.logic.dispositivi = {dispositivo(10)};
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  const RisultatoSottosistema& in = r->ingresso;
  EXPECT_EQ(in.modello, ModelloCalcolo::extended);
  EXPECT_FALSE(in.espansionePfd);
  EXPECT_FALSE(in.espansionePfh);
  ASSERT_TRUE(in.esteso);
  EXPECT_FALSE(in.esteso->tempoMissioneDichiarato);
  EXPECT_EQ(in.esteso->tempoMissioneOre, 8640);
  EXPECT_EQ(in.esteso->betaD, 0.1);
  EXPECT_EQ(in.esteso->coperturaProofTestMedia, 100);
  EXPECT_EQ(in.esteso->canali, 2);
  EXPECT_EQ(in.kPfh, 2u);
  // Full coverage, no detected failures, MT = T: the simplified closed form.
  auto semplice = gruppo_pfd(1, 2, 2e-6, 8640, 0.1);
  atteso_relativo(in.pfdSottosistema, semplice.totale());
  atteso_relativo(in.termineCausaComune, semplice.causa_comune);
  ASSERT_TRUE(in.spurio);
  EXPECT_EQ(r->modello, ModelloCalcolo::extended);
  EXPECT_EQ(r->logica.kPfh, 1u);
  EXPECT_EQ(r->logica.esteso->betaD, 0);
  EXPECT_EQ(r->uscita.modello, ModelloCalcolo::extended);
  EXPECT_FALSE(r->uscita.esteso);

  // Declared mission time; 0 and negative fall back to T.
  s.mission_time_years = 10.0;
  r = sif_calcola(s);
  EXPECT_TRUE(r->ingresso.esteso->tempoMissioneDichiarato);
  EXPECT_EQ(r->ingresso.esteso->tempoMissioneOre, 87600);
  for (double anni : {0.0, -3.0}) {
    s.mission_time_years = anni;
    r = sif_calcola(s);
    EXPECT_FALSE(r->ingresso.esteso->tempoMissioneDichiarato);
    EXPECT_EQ(r->ingresso.esteso->tempoMissioneOre, 8640);
  }
}

TEST(ModelloEsteso, CanaliDiversiEBetaD) {
  IngressoSif s;
  s.pfd_model = true;
  s.proof_test_interval = 12;
  s.mttr_hours = 24.0;
  DispositivoSif a = dispositivo(1000);
  a.proof_test_coverage = 50.0;
  a.lambda_dd = 3000;
  a.quantity = 2;
  DispositivoSif b = dispositivo(3000);
  b.proof_test_coverage = 150.0;  // limited to 100 %
  b.lambda_dd = 1000;
  s.input.voting = "1oo2";  // three channels in a 1oo2: averaged to two
  s.input.beta_factor = 0.1;
  s.input.beta_d = 0.02;
  s.input.dispositivi = {a, b};
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  const DatiEsteso& e = *r->ingresso.esteso;
  EXPECT_EQ(e.canali, 3);
  EXPECT_EQ(e.betaD, 0.02);
  EXPECT_EQ(e.mttrOre, 24);
  // (1e-6·0.5·2 + 3e-6·1) / 5e-6 = 0.8
  atteso_relativo(e.coperturaProofTestMedia, 80);
  atteso_relativo(e.lambdaDdOra, 7e-6 / 3);

  ParametriEsteso p;
  p.m = 1;
  p.n = 2;
  p.beta = 0.1;
  p.betaD = 0.02;
  p.intervalloTest = 8640;
  p.tempoMissione = 8640;
  p.mttr = 24;
  CanaleEsteso medio{5e-6 / 3, 7e-6 / 3, 0.8};
  p.canali = {medio, medio};
  auto [ind, cc] = esteso_pfd_medio(p);
  atteso_relativo(r->ingresso.termineIndipendente, ind);
  atteso_relativo(r->ingresso.termineCausaComune, cc);

  // β_D outside 0..1 falls back to β.
  s.input.beta_d = 1.5;
  EXPECT_EQ(sif_calcola(s)->ingresso.esteso->betaD, 0.1);
}

// Inputs whose averages would take hours or exhaust memory are refused at once,
// naming the subsystem; inputs of real plants still compute.
TEST(ModelloEsteso, IngressiAssurdiRifiutatiSenzaBloccarsi) {
  IngressoSif s;
  s.pfd_model = true;
  s.proof_test_interval = 1;
  s.input.voting = "2oo3";
  s.input.dispositivi = {dispositivo(100), dispositivo(100), dispositivo(100)};
  s.logic.dispositivi = {dispositivo(10)};
  s.output.dispositivi = {dispositivo(200)};

  // A century of monthly proof tests on a 2oo3 input is an ordinary input.
  s.mission_time_years = 100.0;
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ingresso.esteso->tempoMissioneOre, 876000);
  EXPECT_TRUE(std::isfinite(r->pfdTotale));

  // A mission of a billion years with monthly tests: about 1.2e10 segments.
  s.mission_time_years = 1e9;
  r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().tipo, TipoErroreCalcolo::EstesoTroppoOneroso);
  EXPECT_EQ(r.errore().sottosistema, Sottosistema::input);
  EXPECT_EQ(errore_calcolo_testo(r.errore()),
            "The extended model cannot be calculated for the input subsystem: too many channels, or too many proof "
            "tests within the mission time.");

  // So many years that the hours are no longer a finite number: refused, not
  // read as "no mission" with probabilities of 0.
  s.mission_time_years = 1e307;
  r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().tipo, TipoErroreCalcolo::EstesoTroppoOneroso);

  // A channel count that would not fit in memory, in the output subsystem.
  s.mission_time_years = 10.0;
  s.output.dispositivi[0].quantity = 1'000'000'000'000;
  r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().sottosistema, Sottosistema::output);

  // Many channels voted so that the table of failures is large on every node.
  s.output.dispositivi[0].quantity = 3000;
  s.output.voting = "1oo3000";
  r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().tipo, TipoErroreCalcolo::EstesoTroppoOneroso);
  EXPECT_EQ(r.errore().sottosistema, Sottosistema::output);

  // The same quantity with the simplified model is no work at all.
  s.pfd_model = false;
  EXPECT_TRUE(sif_calcola(s).ok());
}

TEST(ModelloEsteso, MedieDiretteOltreILimiteNonSonoNumeri) {
  // 1e15 hours with yearly tests: no number that could pass for a result.
  auto pfd = esteso_pfd_medio(parametri(1, 1, {{1e-6, 0, 1}}, 0, 8760, 1e15, 8));
  EXPECT_TRUE(std::isnan(pfd.first));
  EXPECT_TRUE(std::isnan(pfd.second));
  auto pfh = esteso_pfh_medio(parametri(1, 2, {{1e-6, 0, 1}, {1e-6, 0, 1}}, 0.1, 1e-300, 8760, 8));
  EXPECT_TRUE(std::isnan(pfh.first));
  // Within the bound the same call is an ordinary average.
  EXPECT_TRUE(std::isfinite(esteso_pfd_medio(parametri(1, 1, {{1e-6, 0, 1}}, 0, 8760, 876000, 8)).first));
}

}  // namespace
}  // namespace vlm
