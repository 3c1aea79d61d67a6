/*
 * Checks how component rows are combined into one composite device. Most tests build rows with
 * riga or elemento, pass them to componenti_aggrega and read its rows, totals and architecture;
 * others pass them to dispositivo_applica_composito, which writes the aggregate into a device made
 * by composito_vuoto. Expected numbers are worked out by hand in FIT, with a month of 720 hours.
 * The last test fixes the member names and their order in the JSON form of the aggregate.
 */
#include "calc/composito.h"

#include "calc/valuta.h"
#include "core/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vlm {
namespace {

// The tolerance is relative, one part in 10^9 of the expected value, because the results run from
// about 1e-10 to millions. With an expected value of 0 the tolerance is 0 too and the match must
// be exact.
void vicino(double ottenuto, double atteso) { EXPECT_NEAR(ottenuto, atteso, std::abs(atteso) * 1e-9) << atteso; }

// A component row of one simple device.
RigaComponente riga(double du, std::string voting = "1oo1", std::optional<std::int64_t> q = 1, double beta = 0.05) {
  RigaComponente r;
  r.dispositivo.manufacturer = "Acme";
  // The cast drops decimals, so 100.0 gives the model "E100".
  r.dispositivo.model = "E" + std::to_string(static_cast<int>(du));
  r.dispositivo.lambda_du = du;
  r.q_componente = q;
  r.v_componente = std::move(voting);
  r.b_componente = beta;
  return r;
}

// An element of the architecture cases: λDU 10 FIT, SIL from SFF 1, capability 4, β 0.1.
RigaComponente elemento(bool tipo_b, std::optional<double> sff, bool route_2h = false) {
  // One channel in 1oo1 leaves the row without tolerance from its voting. A test that needs
  // redundancy changes q_componente and v_componente afterwards.
  RigaComponente r = riga(10.0, "1oo1", 1, 0.1);
  r.dispositivo.arch_type = tipo_b;
  r.dispositivo.route = route_2h;
  r.dispositivo.sff_hft0 = sff;
  r.dispositivo.sff_sil = 1;
  r.dispositivo.sil_capable = 4;
  return r;
}

// The empty composite the architecture cases start from.
DispositivoCalcolo composito_vuoto() {
  DispositivoCalcolo d;
  d.lambda_sd = d.lambda_su = d.lambda_dd = d.lambda_du = d.lambda_du_hdm = d.lambda_d = 0.0;
  d.test_interval = 12;
  d.hft = 0;
  d.sff_sil = 1;
  d.arch_type = true;
  d.route = false;
  d.is_composite = true;
  return d;
}

// Puts the rows into a fresh composite and describes the result in the words of
// caso_composito_testo, so the expected strings can be compared directly with that function's
// output.
std::string testo_composito(const std::vector<RigaComponente>& righe) {
  DispositivoCalcolo d = composito_vuoto();
  // EXPECT is used because the ASSERT macros return without a value and do not compile in a
  // function that returns a string.
  EXPECT_TRUE(dispositivo_applica_composito(d, righe));
  if (!d.sff_sil) return "none";
  const std::string sil = *d.sff_sil == 0 ? "not allowed" : "SIL " + std::to_string(*d.sff_sil);
  return std::string("type ") + (d.arch_type ? "B" : "A") + ", HFT " + std::to_string(d.hft) + ", " + sil;
}

TEST(Composito, SafeFailureFractionFromTheComponentRates) {
  RigaComponente a = riga(40.0);
  a.dispositivo.lambda_sd = 0.0;
  a.dispositivo.lambda_su = 80.0;
  a.dispositivo.lambda_dd = 400.0;
  // The safe and the detected dangerous rates count as safe: 0 + 80 + 400 = 480 FIT out of 520 in
  // total.
  vicino(*componenti_aggrega(std::vector{a})->totali.sffHft0, 480.0 / 520.0);

  // Two rows in series add their rates. The first has 200 + 160 = 360 FIT and the second 10 + 250
  // + 40 + 110 = 410, so the total is 770. The safe or detected part is 200 + 300 = 500, and 500 /
  // 770 = 0.64935.
  RigaComponente e1 = riga(160.0, "1oo1", 1, 0.0);
  e1.dispositivo.lambda_su = 200.0;
  RigaComponente e2 = riga(110.0, "1oo1", 1, 0.0);
  e2.dispositivo.lambda_sd = 10.0;
  e2.dispositivo.lambda_su = 250.0;
  e2.dispositivo.lambda_dd = 40.0;
  const auto agg = componenti_aggrega(std::vector{e1, e2});
  EXPECT_EQ(agg->totali.fitTotale, 770.0);
  vicino(*agg->totali.sffHft0, 0.649350649351);
  // Dangerous rates are detected plus undetected: 40 + 160 + 110 = 310 FIT, which is 3.1e-7 per
  // hour. The MTBF below is the inverse of this rate alone, so the safe failures do not shorten
  // it.
  vicino(agg->totali.lambdaD, 3.1e-7);
  vicino(*agg->totali.mtbfOre, 1.0 / 3.1e-7);

  // Reference value through the composite device itself.
  for (auto* r : {&e1, &e2}) {
    r->dispositivo.sff_sil = 1;
    r->dispositivo.sil_capable = 3;
    r->dispositivo.arch_type = true;
  }
  // The same fraction must reach the device's own sff_hft0, not only the totals of the aggregate.
  DispositivoCalcolo d = composito_vuoto();
  ASSERT_TRUE(dispositivo_applica_composito(d, std::vector{e1, e2}));
  vicino(*d.sff_hft0, 0.649350649351);
}

TEST(Composito, ArchitectureReferenceCases) {
  // Type A rows with SFF 0.86 and 0.95 reach SIL 2 and SIL 3 without fault tolerance. In series
  // the lower one decides.
  EXPECT_EQ(testo_composito({elemento(false, 0.86), elemento(false, 0.95)}), "type A, HFT 0, SIL 2");
  // A single type B row makes the whole composite type B. Its SFF of 0.7 gives only SIL 1 at HFT
  // 0, against SIL 3 for the other row.
  EXPECT_EQ(testo_composito({elemento(false, 0.95), elemento(true, 0.7)}), "type B, HFT 0, SIL 1");
  RigaComponente doppio = elemento(true, 0.7);
  doppio.q_componente = 2;
  doppio.v_componente = "1oo2";
  // Doubling the type B element in 1oo2 raises its row to HFT 1 and SIL 2, which is now the lower
  // of 3 and 2. The composite stays at HFT 0 because the first row has no tolerance.
  EXPECT_EQ(testo_composito({elemento(false, 0.95), doppio}), "type B, HFT 0, SIL 2");
}

TEST(Composito, ArchitectureTableOfTheRows) {
  const auto serie = componenti_aggrega(std::vector{elemento(false, 0.86), elemento(false, 0.95)});
  const auto& c = serie->architettura.componenti;
  EXPECT_EQ(c[0].sffSil, 2);
  EXPECT_EQ(c[1].sffSil, 3);
  // A row is marked as limiting when its SIL equals that of the composite; here that is SIL 2, so
  // the SIL 3 row is not marked.
  EXPECT_TRUE(c[0].limitante);
  EXPECT_FALSE(c[1].limitante);
  EXPECT_EQ(serie->architettura.tipoArchitettura, "A");

  RigaComponente doppio = elemento(true, 0.7);
  doppio.q_componente = 2;
  doppio.v_componente = "1oo2";
  const auto con_doppio = componenti_aggrega(std::vector{elemento(false, 0.95), doppio});
  // The effective HFT of a row adds the tolerance of its voting, 1 for 1oo2, to the HFT of the
  // device, here 0.
  EXPECT_EQ(con_doppio->architettura.componenti[1].hftEffettiva, 1);
  EXPECT_EQ(con_doppio->architettura.componenti[1].sffSil, 2);
  EXPECT_EQ(con_doppio->architettura.sffSil, 2);
  EXPECT_EQ(con_doppio->architettura.hft, 0);

  // A negative HFT counts as 0; the composite HFT is limited to 2.
  RigaComponente tollerante = elemento(false, 0.95);
  tollerante.dispositivo.hft = 2;
  tollerante.q_componente = 3;
  tollerante.v_componente = "1oo3";
  RigaComponente negativo = elemento(false, 0.95);
  negativo.dispositivo.hft = -1;
  const auto a = componenti_aggrega(std::vector{tollerante});
  // Device and voting tolerance are added: 2 of the device plus 2 of 1oo3 gives 4. The row keeps
  // this value; only the composite is cut to 2.
  EXPECT_EQ(a->architettura.componenti[0].hftEffettiva, 4);
  EXPECT_EQ(a->architettura.hft, 2);
  EXPECT_EQ(componenti_aggrega(std::vector{negativo})->architettura.componenti[0].hft, 0);
}

// A route 2H element without fault tolerance reaches SIL 2 in low demand but only SIL 1 in high
// demand. The aggregate therefore carries two limits, sffSil and silMaxAltaDomanda, and the SIF
// picks the one that fits its demand mode.
TEST(Composito, Route2HElementWithoutFaultToleranceLimitsHighDemand) {
  RigaComponente r2h = elemento(true, std::nullopt, true);
  const auto a = componenti_aggrega(std::vector{r2h, elemento(false, 0.95)});
  EXPECT_EQ(a->architettura.componenti[0].sffSil, 2);
  EXPECT_EQ(a->architettura.componenti[1].sffSil, 3);
  EXPECT_TRUE(a->architettura.componenti[0].limiteAltaDomanda);
  EXPECT_EQ(a->architettura.sffSil, 2);
  EXPECT_EQ(a->architettura.silMaxAltaDomanda, Sil{1});
  // One row on route 1H is enough to make the composite 1H; the 2H result needs 2H in the rows
  // throughout, as in the next test.
  EXPECT_EQ(a->architettura.route, "1H");

  // Applied to a composite in a high-demand SIF it counts at SIL 1 at most.
  DispositivoCalcolo d = composito_vuoto();
  d.sil_capable = 3;
  ASSERT_TRUE(dispositivo_applica_composito(d, std::vector{r2h, elemento(false, 0.95)}));
  // Set after the rows are applied, so that the application cannot replace it.
  d.diagnostic_test_interval_hours_hdm = 8.0;
  IngressoSif sif;
  sif.demand_mode = true;
  sif.proof_test_interval = 12;
  sif.sil_target = 2;
  for (auto* s : {&sif.input, &sif.logic, &sif.output}) {
    s->voting = "1oo1";
    s->beta_factor = 0.0;
  }
  DispositivoSif ds;
  // Copies only the DispositivoCalcolo part of the SIF device, so the members that DispositivoSif
  // adds, such as quantity, have to be set separately.
  static_cast<DispositivoCalcolo&>(ds) = d;
  ds.quantity = 1;
  sif.output.dispositivi.push_back(ds);
  // The same composite gives SIL 1 here and SIL 2 below. Only the demand mode differs, which shows
  // that the limit is not written into sff_sil itself.
  EXPECT_EQ(sif_sil_architetturale(sif), Sil{1});
  EXPECT_EQ(dispositivo_sil_in_sif(d, false), Sil{2});
}

// With 1oo2 each 2H row has HFT 1 and reaches SIL 3, and the high-demand limit disappears. Both
// rows have the SIL of the composite, so both are marked as limiting.
TEST(Composito, AllRoute2HWithRedundancy) {
  RigaComponente a = elemento(true, std::nullopt, true);
  a.q_componente = 2;
  a.v_componente = "1oo2";
  RigaComponente b = a;
  const auto agg = componenti_aggrega(std::vector{a, b});
  EXPECT_EQ(agg->architettura.route, "2H");
  EXPECT_EQ(agg->architettura.hft, 1);
  EXPECT_EQ(agg->architettura.sffSil, 3);
  for (const auto& c : agg->architettura.componenti) {
    EXPECT_EQ(c.sffSil, 3);
    EXPECT_TRUE(c.limitante);
    EXPECT_FALSE(c.limiteAltaDomanda);
  }
  EXPECT_FALSE(agg->architettura.silMaxAltaDomanda.has_value());
}

TEST(Composito, RowsFollowTheirVoting) {
  // 100 FIT are 100e-9 failures per hour, and T is 12 months of 720 hours, 8640 hours.
  const double lambda = 100e-9;
  const double t = 8640.0;
  // q 3 with 2oo3: N′ 3, M′ 2, two failures defeat the row.
  const auto a = componenti_aggrega(std::vector{riga(100.0, "2oo3", 3, 0.1)});
  const RigaAggregato& g = a->righe[0];
  EXPECT_EQ(g.m, 2u);
  EXPECT_EQ(g.n, 3u);
  EXPECT_EQ(g.kPfh, 2u);
  EXPECT_EQ(g.betaApplicato, 0.1);
  // Each of the three pairs of channels contributes x²/3 on average over the interval, so the sum
  // is x². With x = 0.9 · 1e-7 · 8640 = 7.776e-4 this is about 6.05e-7.
  vicino(g.termineIndipendente, std::pow(0.9 * lambda * t, 2));
  // The common cause share acts like a single channel: 0.1 · 1e-7 · 8640 / 2 = 4.32e-5, about
  // seventy times the independent term.
  vicino(g.termineCausaComune, 0.1 * lambda * t / 2);
  vicino(g.pfhTermineIndipendente, 6 * std::pow(0.9 * lambda, 2) * t);  // τ falls back to T
  // The row's rate counts the installed devices whatever the voting: 3 · 100 FIT.
  vicino(g.lambdaDuRiga, 300.0);
  // 2oo5 with three channels: N′ capped by the quantity.
  const auto b = componenti_aggrega(std::vector{riga(100.0, "2oo5", 3, 0.1)});
  EXPECT_EQ(b->righe[0].n, 3u);
  EXPECT_EQ(b->righe[0].m, 2u);
  // q 2 in 1oo1: one channel in the probabilities, β not applied, rates doubled.
  const auto c = componenti_aggrega(std::vector{riga(100.0, "1oo1", 2, 0.1)});
  EXPECT_EQ(c->righe[0].n, 1u);
  EXPECT_EQ(c->righe[0].betaApplicato, 0.0);
  // Probability and rate count differently on purpose here: PFD uses one channel, 1e-7 · 8640 / 2
  // = 4.32e-4, while lambdaDuRiga below counts both devices and gives 200 FIT.
  vicino(c->righe[0].pfdRiga, lambda * t / 2);
  vicino(c->righe[0].pfhRiga, lambda);
  EXPECT_EQ(c->righe[0].lambdaDuRiga, 200.0);
  EXPECT_EQ(c->righe[0].quantita, 2);
  // An unreadable voting counts as 1ooN with N the row's channels.
  const auto d = componenti_aggrega(std::vector{riga(100.0, "due su tre", 3), riga(100.0, "boh", std::nullopt)});
  EXPECT_EQ(d->righe[0].m, 1u);
  EXPECT_EQ(d->righe[0].n, 3u);
  EXPECT_EQ(d->righe[1].m, 1u);
  EXPECT_EQ(d->righe[1].n, 1u);
  EXPECT_EQ(d->righe[1].quantita, 1);
  // 1oo1 with one channel: λT/2, k 1, no β.
  const auto e = componenti_aggrega(std::vector{riga(100.0)});
  EXPECT_EQ(e->righe[0].kPfh, 1u);
  EXPECT_EQ(e->righe[0].betaApplicato, 0.0);
  vicino(e->righe[0].pfdRiga, lambda * t / 2);
  // With a single channel qInd and the row's PFD are the same value, since no common cause share
  // is split off.
  vicino(e->righe[0].qInd, lambda * t / 2);
}

// Four rows cover the fallbacks: no interval, interval 0, a diagnostic interval with an HDM rate
// of 0, and an HDM rate of its own.
TEST(Composito, IntervalsAndHighDemandRate) {
  RigaComponente senza = riga(100.0);
  RigaComponente zero = riga(100.0);
  zero.dispositivo.test_interval = 0;
  RigaComponente ventiquattro = riga(100.0);
  ventiquattro.dispositivo.test_interval = 24;
  ventiquattro.dispositivo.diagnostic_test_interval_hours_hdm = 8.0;
  ventiquattro.dispositivo.lambda_du_hdm = 0.0;  // 0: the row's PFH uses λDU
  RigaComponente sei = riga(100.0);
  sei.dispositivo.test_interval = 6;
  sei.dispositivo.lambda_du_hdm = 40.0;
  const auto a = componenti_aggrega(std::vector{senza, zero, ventiquattro, sei});
  EXPECT_EQ(a->righe[0].intervalloTestOre, 8640.0);
  EXPECT_EQ(a->righe[1].intervalloTestOre, 8640.0);
  // 24 months of 720 hours.
  EXPECT_EQ(a->righe[2].intervalloTestOre, 17280.0);
  EXPECT_EQ(a->righe[2].intervalloDiagnosticoOre, 8.0);
  // Without a diagnostic interval the row uses its test interval, here the fallback of 12 months.
  EXPECT_EQ(a->righe[0].intervalloDiagnosticoOre, 8640.0);
  vicino(a->righe[2].pfhRiga, 100e-9);
  vicino(a->righe[3].pfhRiga, 40e-9);
  // The composite takes the shortest interval among those stored, 6 out of 24 and 6.
  EXPECT_EQ(a->totali.intervalloTestMesi, 6);
  EXPECT_EQ(a->totali.intervalloDiagnosticoOreHdm, 8.0);
  const auto b = componenti_aggrega(std::vector{senza, zero});
  // The 12 months used for calculating a row are not reported as a stored interval, so a composite
  // whose components have none gets no value.
  EXPECT_FALSE(b->totali.intervalloTestMesi.has_value());
  EXPECT_FALSE(b->totali.intervalloDiagnosticoOreHdm.has_value());
}

TEST(Composito, NegativeTestIntervalOfAComponentCountsAsTwelveMonths) {
  // A negative interval would make the row's PFD negative.
  RigaComponente r = riga(100.0, "1oo2", 2, 0.1);
  r.dispositivo.test_interval = -6;
  const auto a = componenti_aggrega(std::vector{r});
  EXPECT_EQ(a->righe[0].intervalloTestOre, 8640.0);
  EXPECT_GT(a->righe[0].pfdRiga, 0.0);
  // A negative interval counts as not stored in the totals too, just as 0 does.
  EXPECT_FALSE(a->totali.intervalloTestMesi.has_value());
}

// A capability of 0 does not take part in the minimum, otherwise the result would be 0 and not 2.
// If only zeros remain, there is no capability at all.
TEST(Composito, LowestCapabilityIgnoresZero) {
  RigaComponente a = riga(10.0);
  a.dispositivo.sil_capable = 0;
  RigaComponente b = riga(10.0);
  b.dispositivo.sil_capable = 3;
  RigaComponente c = riga(10.0);
  c.dispositivo.sil_capable = 2;
  EXPECT_EQ(componenti_aggrega(std::vector{a, b, c})->totali.silCapable, Sil{2});
  EXPECT_FALSE(componenti_aggrega(std::vector{a})->totali.silCapable.has_value());
}

// The function returns false and must leave values already in the device unchanged, so they are
// given distinct numbers and read back afterwards.
TEST(Composito, NoComponentsGiveNoAggregateAndLeaveTheDeviceAlone) {
  EXPECT_FALSE(componenti_aggrega(std::vector<RigaComponente>{}).has_value());
  DispositivoCalcolo d = composito_vuoto();
  d.pfd_value = 3e-3;
  d.lambda_du = 500.0;
  d.pfh_value_hdm = 5e-7;
  EXPECT_FALSE(dispositivo_applica_composito(d, std::vector<RigaComponente>{}));
  EXPECT_EQ(d.pfd_value, 3e-3);
  EXPECT_EQ(d.lambda_du, 500.0);
  EXPECT_EQ(d.pfh_value_hdm, 5e-7);
  // A device that is not a composite is left alone too.
  DispositivoCalcolo semplice = composito_vuoto();
  semplice.is_composite = false;
  EXPECT_FALSE(dispositivo_applica_composito(semplice, std::vector{riga(100.0)}));
  EXPECT_EQ(semplice.lambda_du, 0.0);
}

// Row a holds two devices and row b one, so the rates show whether the quantity is counted: λSD 2
// · 50 = 100, λDD 2 · 20 = 40 and λDU 2 · 100 + 50 = 250.
TEST(Composito, ApplicationReplacesTheDeviceValues) {
  RigaComponente a = riga(100.0, "1oo2", 2, 0.1);
  a.dispositivo.lambda_sd = 50.0;
  a.dispositivo.lambda_dd = 20.0;
  a.dispositivo.lambda_du_hdm = 300.0;
  a.dispositivo.test_interval = 24;
  a.dispositivo.sil_capable = 3;
  a.dispositivo.sff_hft0 = 0.95;
  a.dispositivo.arch_type = false;
  RigaComponente b = riga(50.0);
  b.dispositivo.route = true;
  b.dispositivo.hft = 1;
  b.dispositivo.arch_type = false;
  const auto agg = componenti_aggrega(std::vector{a, b});

  DispositivoCalcolo d = composito_vuoto();
  // Old values are put in first, to prove that the application replaces them.
  d.silMaxAltaDomanda = 1;
  d.sil_capable = 4;
  d.mtbf_hours = 1.0;
  ASSERT_TRUE(dispositivo_applica_composito(d, std::vector{a, b}));
  EXPECT_EQ(d.pfd_value, agg->totali.pfd);
  EXPECT_EQ(d.pfh_value_hdm, agg->totali.pfhHdm);
  EXPECT_EQ(d.lambda_sd, 100.0);
  EXPECT_EQ(d.lambda_dd, 40.0);
  EXPECT_EQ(d.lambda_du, 250.0);
  EXPECT_EQ(d.lambda_du_hdm, 250.0);  // the aggregate's λDU, not the components' HDM rates
  EXPECT_EQ(d.lambda_d, agg->totali.lambdaD);
  EXPECT_EQ(d.mtbf_hours, agg->totali.mtbfOre);
  EXPECT_EQ(d.sff_hft0, agg->totali.sffHft0);
  EXPECT_FALSE(d.arch_type);
  // Row a is on route 1H and row b on 2H, so the mix counts as 1H.
  EXPECT_FALSE(d.route);
  // Row a gets its HFT of 1 from 1oo2, row b from the device itself; the lower of the two is 1.
  EXPECT_EQ(d.hft, 1);
  EXPECT_EQ(d.sff_sil, agg->architettura.sffSil);
  // Row b is on route 2H but has HFT 1, so there is no high-demand limit and the old value of 1
  // has to go.
  EXPECT_FALSE(d.silMaxAltaDomanda.has_value());
  EXPECT_EQ(d.sil_capable, Sil{3});
  // Only row a stores an interval, so its 24 months replace the 12 of the empty composite.
  EXPECT_EQ(d.test_interval, 24);
  EXPECT_EQ(d.diagnostic_test_interval_hours_hdm, std::nullopt);

  // Rates all zero: no MTBF and no SFF.
  DispositivoCalcolo z = composito_vuoto();
  // With a rate of 0 neither quotient is defined. The old values must be cleared, or they would
  // look like results of the new rows.
  z.mtbf_hours = 5.0;
  z.sff_hft0 = 0.5;
  ASSERT_TRUE(dispositivo_applica_composito(z, std::vector{riga(0.0)}));
  EXPECT_FALSE(z.mtbf_hours.has_value());
  EXPECT_FALSE(z.sff_hft0.has_value());
}

TEST(Composito, ManualSilFromSff) {
  // The composite's own manual value stays while the rest is replaced.
  DispositivoCalcolo d = composito_vuoto();
  // The rows alone would not give SIL 4; the value stays only because sff_sil_manual is set.
  d.sff_sil = 4;
  d.sff_sil_manual = true;
  ASSERT_TRUE(dispositivo_applica_composito(d, std::vector{elemento(true, 0.5)}));
  EXPECT_EQ(d.sff_sil, Sil{4});
  EXPECT_EQ(d.lambda_du, 10.0);
  // A component's manual value replaces its row SIL.
  RigaComponente m = elemento(true, 0.5);
  m.dispositivo.sff_sil = 3;
  m.dispositivo.sff_sil_manual = true;
  const auto a = componenti_aggrega(std::vector{m});
  EXPECT_EQ(a->architettura.componenti[0].sffSil, 3);
  EXPECT_TRUE(a->architettura.componenti[0].sffSilManuale);
  // Manual flag without a stored value: the rule applies.
  m.dispositivo.sff_sil.reset();
  const auto b = componenti_aggrega(std::vector{m});
  // Type B with SFF 0.5 and no fault tolerance gives SIL 0, which means not allowed.
  EXPECT_EQ(b->architettura.componenti[0].sffSil, 0);
  EXPECT_FALSE(b->architettura.componenti[0].sffSilManuale);
}

// A component may itself be a composite. Its stored SFF and type are used like those of a simple
// device: type A with 0.95 gives SIL 3.
TEST(Composito, NestedCompositeTakesPartWithItsStoredValues) {
  RigaComponente interno = elemento(false, 0.95);
  interno.dispositivo.is_composite = true;
  interno.dispositivo.silMaxAltaDomanda = 1;  // not a stored value: must not reach the parent
  const auto a = componenti_aggrega(std::vector{interno});
  EXPECT_FALSE(a->architettura.silMaxAltaDomanda.has_value());
  EXPECT_EQ(a->architettura.sffSil, 3);
}

TEST(Composito, ProofTestCoverage) {
  RigaComponente a = riga(100.0);
  RigaComponente b = riga(300.0);
  DispositivoCalcolo nessuna = composito_vuoto();
  ASSERT_TRUE(dispositivo_applica_composito(nessuna, std::vector{a, b}));
  EXPECT_FALSE(nessuna.proof_test_coverage.has_value());

  a.dispositivo.proof_test_coverage = 90.0;
  DispositivoCalcolo pesata = composito_vuoto();
  ASSERT_TRUE(dispositivo_applica_composito(pesata, std::vector{a, b}));
  // The mean is weighted by λDU, and a component without a coverage counts as 100 %: (100 · 90 +
  // 300 · 100) / 400 = 97.5.
  vicino(*pesata.proof_test_coverage, 97.5);

  RigaComponente c = riga(0.0);
  c.dispositivo.proof_test_coverage = 90.0;
  RigaComponente e = riga(0.0);
  e.dispositivo.proof_test_coverage = 80.0;
  DispositivoCalcolo minima = composito_vuoto();
  ASSERT_TRUE(dispositivo_applica_composito(minima, std::vector{c, e}));
  // With rates of 0 there are no weights, so the lowest coverage is taken, 80 out of 90 and 80.
  EXPECT_EQ(minima.proof_test_coverage, 80.0);

  // Weighted by the quantity too.
  RigaComponente doppia = riga(100.0, "1oo2", 2);
  doppia.dispositivo.proof_test_coverage = 60.0;
  DispositivoCalcolo q = composito_vuoto();
  ASSERT_TRUE(dispositivo_applica_composito(q, std::vector{doppia, riga(200.0)}));
  // Two devices of 100 FIT weigh 200, as much as the single one of 200 FIT, so the result is 80.
  vicino(*q.proof_test_coverage, (200.0 * 60.0 + 200.0 * 100.0) / 400.0);

  // The composite's own coverage stays.
  DispositivoCalcolo propria = composito_vuoto();
  propria.proof_test_coverage = 50.0;
  ASSERT_TRUE(dispositivo_applica_composito(propria, std::vector{a, b}));
  EXPECT_EQ(propria.proof_test_coverage, 50.0);
}

TEST(Composito, JsonFormHasEveryMemberInOrder) {
  RigaComponente a = riga(100.0, "2oo3", 3, 0.1);
  a.dispositivo.manufacturer = "  Acme ";
  a.dispositivo.model = "PT-1\u00a0";
  a.dispositivo.sff_hft0 = 0.9;
  const Json j = aggregato_composito_in_json(*componenti_aggrega(std::vector{a, riga(0.0)}));

  // Keys are gathered by iteration, so a change in their order fails the test just like a missing
  // name.
  std::vector<std::string> chiavi;
  for (auto it = j.begin(); it != j.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"righe", "totali", "architettura"}));

  auto membri = [](const Json& o) {
    std::vector<std::string> k;
    for (auto it = o.begin(); it != o.end(); ++it) k.push_back(it.key());
    return k;
  };
  EXPECT_EQ(membri(j["righe"][0]), (std::vector<std::string>{"nome",
                                                             "quantita",
                                                             "voting",
                                                             "m",
                                                             "n",
                                                             "betaConfigurato",
                                                             "betaApplicato",
                                                             "lambdaDuFit",
                                                             "lambdaDuOra",
                                                             "intervalloTestOre",
                                                             "qInd",
                                                             "termineIndipendente",
                                                             "termineCausaComune",
                                                             "pfdRiga",
                                                             "intervalloDiagnosticoOre",
                                                             "pfhTermineIndipendente",
                                                             "pfhTermineCausaComune",
                                                             "kPfh",
                                                             "pfhRiga",
                                                             "lambdaSdRiga",
                                                             "lambdaSuRiga",
                                                             "lambdaDdRiga",
                                                             "lambdaDuRiga"}));
  EXPECT_EQ(membri(j["totali"]),
            (std::vector<std::string>{"pfd", "pfhHdm", "lambdaSd", "lambdaSu", "lambdaDd", "lambdaDu", "lambdaD",
                                      "mtbfOre", "fitTotale", "sffHft0", "silCapable", "intervalloTestMesi",
                                      "intervalloDiagnosticoOreHdm"}));
  EXPECT_EQ(membri(j["architettura"]), (std::vector<std::string>{"componenti", "tipoArchitettura", "route", "hft",
                                                                 "sffSil", "silMaxAltaDomanda"}));
  EXPECT_EQ(membri(j["architettura"]["componenti"][0]),
            (std::vector<std::string>{"nome", "tipoArchitettura", "route", "hft", "hftEffettiva", "sffHft0", "sffSil",
                                      "sffSilManuale", "limiteAltaDomanda", "limitante"}));

  const Json& r = j["righe"][0];
  EXPECT_EQ(r["nome"], "Acme  PT-1");  // Unicode white space trimmed from both ends of the whole label
  EXPECT_TRUE(json_uguali(r["quantita"], Json(3)));
  EXPECT_TRUE(json_uguali(r["m"], Json(2)));
  EXPECT_TRUE(json_uguali(r["kPfh"], Json(2)));
  EXPECT_EQ(r["voting"], "2oo3");
  EXPECT_TRUE(r["betaApplicato"].is_number_float());
  // Absent optionals are null, integers stay integers.
  const Json& t = j["totali"];
  EXPECT_TRUE(t["silCapable"].is_null());
  EXPECT_TRUE(t["intervalloTestMesi"].is_null());
  EXPECT_TRUE(t["intervalloDiagnosticoOreHdm"].is_null());
  EXPECT_TRUE(t["mtbfOre"].is_number_float());
  EXPECT_TRUE(j["architettura"]["silMaxAltaDomanda"].is_null());
  // The second row has no SFF, which must not stop the first from showing its own 0.9 below.
  EXPECT_TRUE(j["architettura"]["componenti"][1]["sffHft0"].is_null());
  EXPECT_TRUE(json_uguali(j["architettura"]["componenti"][0]["sffHft0"], Json(0.9)));
  EXPECT_TRUE(json_uguali(j["architettura"]["hft"], Json(0)));
  EXPECT_EQ(j["architettura"]["tipoArchitettura"], "B");
  EXPECT_TRUE(j["architettura"]["componenti"][0]["limitante"].is_boolean());

  // Rates all zero: MTBF and SFF null.
  const Json z = aggregato_composito_in_json(*componenti_aggrega(std::vector{riga(0.0)}));
  EXPECT_TRUE(z["totali"]["mtbfOre"].is_null());
  EXPECT_TRUE(z["totali"]["sffHft0"].is_null());
  // Present values appear as numbers and integers.
  RigaComponente c = riga(100.0);
  c.dispositivo.sil_capable = 2;
  c.dispositivo.test_interval = 6;
  c.dispositivo.diagnostic_test_interval_hours_hdm = 8.0;
  c.dispositivo.route = true;
  const Json p = aggregato_composito_in_json(*componenti_aggrega(std::vector{c}));
  EXPECT_TRUE(json_uguali(p["totali"]["silCapable"], Json(2)));
  EXPECT_TRUE(json_uguali(p["totali"]["intervalloTestMesi"], Json(6)));
  EXPECT_TRUE(json_uguali(p["totali"]["intervalloDiagnosticoOreHdm"], Json(8.0)));
  // Route 2H without fault tolerance brings the high-demand limit of SIL 1 into the JSON form.
  EXPECT_TRUE(json_uguali(p["architettura"]["silMaxAltaDomanda"], Json(1)));
}

}  // namespace
}  // namespace vlm
