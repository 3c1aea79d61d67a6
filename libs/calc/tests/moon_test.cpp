/*
 * Checks the group formulas for PFDavg, PFH and spurious trip rate on bare numbers, then the whole
 * SIF calculation that feeds them with device data, and finally the reading of voting texts and
 * device labels. The helpers build a device, put devices into a subsystem and start a SIF with β
 * of 0.05 in its three subsystems; each test then changes what it needs and runs sif_calcola.
 * Several tests keep changing the same SIF from one case to the next, so a setting made early
 * still holds later and the order of the steps matters. Expected figures rest on months of 720
 * hours for proof tests and years of 8760 hours for yearly trip rates.
 */
#include "calc/moon.h"
#include "calc/numeri.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vlm {
namespace {

// The tolerance scales with the expected value because the figures here run from about 1e-8 to
// 1e58, where no fixed margin would suit both ends. An expected value of 0 leaves no tolerance at
// all and asks for an exact match.
void atteso_relativo(double ottenuto, double atteso) {
  EXPECT_NEAR(ottenuto, atteso, std::fabs(atteso) * 1e-9) << "atteso " << atteso;
}

// A device with only λDU in FIT and both SILs, twelve-month proof test.
DispositivoSif dispositivo(double lambda_du, Sil sil = 3) {
  DispositivoSif d;
  d.manufacturer = "Validation";
  // The model name carries the rate, so dispositivo(100) is labelled "Validation D100", the text
  // the missing-interval message is compared with further down.
  d.model = "D" + numero_formatta(lambda_du);
  d.lambda_sd = d.lambda_su = d.lambda_dd = 0.0;
  d.lambda_du = lambda_du;
  d.lambda_du_hdm = 0.0;
  d.lambda_d = 0.0;
  d.test_interval = 12;
  d.sff_sil = sil;
  d.sil_capable = sil;
  d.quantity = 1;
  return d;
}

// The voting is given apart from the devices and may disagree with their number; some tests rely
// on that.
IngressoSottosistema gruppo(std::string voting, double beta, std::vector<DispositivoSif> d) {
  IngressoSottosistema s;
  s.voting = std::move(voting);
  s.beta_factor = beta;
  s.dispositivi = std::move(d);
  return s;
}

// No SIF proof-test interval is set here, so a test that doesn't add one gets the interval of the
// devices.
IngressoSif sif_base() {
  IngressoSif s;
  s.input.beta_factor = s.logic.beta_factor = s.output.beta_factor = 0.05;
  s.sc_justification = "";
  return s;
}

// One row serves three formulas. Rates are per hour and t is in hours, but t is the proof-test
// interval for PFDavg, the time that multiplies the independent failures for PFH, and the repair
// time for spurious trips.
struct CasoGruppo {
  const char* voting;
  double lambda;
  double t;
  double beta;
  double atteso;
};

// The group fails when k = n − m + 1 channels have failed: C(n,k)·((1−β)λT)^k/(k+1) + βλT/2. For
// 1oo2 with β 0.1, k is 2 and (0.9 · 2e-6 · 8760)²/3 = 8.2876608e-5; the common cause adds 0.1 ·
// 2e-6 · 8760/2 = 8.76e-4, which gives 9.58876608e-4.
TEST(FormulaGruppi, PfdavgDeiGruppiMooN) {
  const CasoGruppo casi[] = {
      {"1oo1", 1e-6, 8760, 0, 0.00438},
      {"1oo2", 2e-6, 8760, 0, 1.023168E-4},
      {"1oo2", 2e-6, 8760, 0.1, 9.58876608E-4},
      {"2oo2", 2e-6, 8760, 0, 0.01752},
      {"2oo2", 2e-6, 8760, 0.05, 0.017082},
      {"2oo3", 2e-6, 8760, 0, 3.069504E-4},
      {"2oo3", 2e-6, 8760, 0.1, 0.001124629824},
      {"1oo3", 2e-6, 8760, 0, 1.344442752E-6},
      {"1oo3", 2e-6, 8760, 0.05, 4.39152691604E-4},
      {"2oo4", 2e-6, 8760, 0, 5.377771008E-6},
      {"2oo4", 2e-6, 8760, 0.1, 8.79920395065E-4},
      {"1oo2", 5e-7, 17520, 0.05, 2.42085228E-4},
      {"2oo3", 5e-7, 17520, 0.1, 5.00157456E-4},
      {"2oo2", 1e-6, 8760, 0, 0.00876},
      {"1oo3", 1e-6, 8760, 0.05, 2.19144086451E-4},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.voting);
    // The second argument is only the channel count used for an unreadable text; the votings in
    // the table are all readable, so it has no effect on them.
    auto [m, n] = voting_interpreta(c.voting, 1);
    atteso_relativo(gruppo_pfd(m, n, c.lambda, c.t, c.beta).totale(), c.atteso);
  }
}

// The independent part is n!/(n−k)!·((1−β)λ)^k·t^(k−1), with βλ added. For 2oo3 at 5e-7 and 24 h,
// 6 · (4.5e-7)² · 24 = 2.916e-11 and 5e-8 make 5.002916e-8. With k = 1, as in 1oo1 and 2oo2, the
// power of t is 0, so a t of 0 is harmless.
TEST(FormulaGruppi, PfhDeiGruppiMooN) {
  const CasoGruppo casi[] = {
      {"1oo1", 1e-7, 0, 0, 1e-7}, {"1oo2", 1e-6, 8, 0.05, 5.001444E-8},     {"2oo3", 5e-7, 24, 0.1, 5.002916E-8},
      {"2oo2", 1e-7, 0, 0, 2e-7}, {"1oo2", 1e-7, 4388, 0.1, 1.00710856E-8}, {"2oo3", 1e-7, 4388, 0.1, 1.02132568E-8},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.voting);
    auto [m, n] = voting_interpreta(c.voting, 1);
    // β comes before the time here, while gruppo_pfd takes the time before β. Both are doubles, so
    // the compiler wouldn't notice a swap.
    atteso_relativo(gruppo_pfh(m, n, c.lambda, c.beta, c.t).totale(), c.atteso);
  }
}

// A spurious trip needs m channels to fail, not n − m + 1, hence m·C(n,m)·((1−β)λ)^m·t^(m−1) + βλ.
// For 3oo3 the first part is 3 · (1.8e-6)³ · 8² ≈ 1.12e-15 beside a common cause of 2e-7; that
// share of about 5.6e-9 is still above the 1e-9 tolerance, so a wrong factor would show.
TEST(FormulaGruppi, FrequenzaDiInterventoSpurio) {
  const CasoGruppo casi[] = {
      {"1oo1", 2e-6, 8, 0, 2e-6},
      {"1oo2", 2e-6, 8, 0.1, 3.8E-6},
      {"2oo2", 2e-6, 8, 0.1, 2.0005184E-7},
      {"2oo3", 2e-6, 8, 0.1, 2.0015552E-7},
      {"3oo3", 2e-6, 8, 0.1, 2.0000000112E-7},
  };
  for (const auto& c : casi) {
    SCOPED_TRACE(c.voting);
    auto [m, n] = voting_interpreta(c.voting, 1);
    atteso_relativo(gruppo_spurio(m, n, c.lambda, c.beta, c.t), c.atteso);
  }
  // From 171 channels on the factorials overflow; the rate stays a number:
  // 1oo200 trips when any of the 200 channels trips.
  atteso_relativo(gruppo_spurio(1, 200, 2e-6, 0.1, 8), 0.1 * 2e-6 + 200 * 0.9 * 2e-6);
  // 200 channels form 19900 pairs, and either one of a pair may fail first, which gives the factor
  // 2. The pairs contribute about 1.03e-6 and the common cause 2e-7.
  atteso_relativo(gruppo_spurio(2, 200, 2e-6, 0.1, 8), 0.1 * 2e-6 + 2 * 19900 * std::pow(0.9 * 2e-6, 2) * 8);
}

TEST(FormulaGruppi, BinomialeEsattoEOltreI128Bit) {
  EXPECT_EQ(binomiale(3, 2), 3);
  EXPECT_EQ(binomiale(2, 2), 1);
  EXPECT_EQ(binomiale(2, 3), 0);
  EXPECT_EQ(binomiale(5, 0), 1);
  // This integer is above 2^53 but is a multiple of 16, the spacing of doubles at that size, so it
  // has an exact double and can be compared without tolerance.
  EXPECT_EQ(binomiale(60, 30), 118264581564861424.0);
  // C(200, 100) overflows 128 bits on the way and goes on in floating point.
  atteso_relativo(binomiale(200, 100), 9.054851465610328e58);
  // A result beyond the range of a double must come out as infinity, not as NaN or a wrapped
  // integer.
  EXPECT_TRUE(std::isinf(binomiale(4000000000u, 2000000000u)));
}

// Uses EXPECT_TRUE because the ASSERT macros return without a value and can't stand in a function
// that returns a double. The message, and with it errore(), is evaluated only when the check
// fails.
double pfd_totale(const IngressoSif& s) {
  auto r = sif_calcola(s);
  EXPECT_TRUE(r.ok()) << errore_calcolo_testo(r.errore());
  return r->pfdTotale;
}

TEST(SifCalcola, TotaliDaDatiDeiDispositivi) {
  IngressoSif s = sif_base();
  s.proof_test_interval = 12;
  s.sil_target = 2;
  s.input = gruppo("1oo1", 0.1, {dispositivo(500)});
  // 500 FIT are 5e-7 per hour and 12 months are 8640 h, so 5e-7 · 8640/2 = 0.00216. The β of 0.1
  // plays no part with a single channel.
  atteso_relativo(pfd_totale(s), 0.00216);

  s.input = gruppo("1oo2", 0.1, {dispositivo(300), dispositivo(300)});
  atteso_relativo(pfd_totale(s), 1.3141398528E-4);

  // Two devices in one channel are in series: rates add, β is not applied.
  s.input = gruppo("1oo1", 0.1, {dispositivo(300), dispositivo(100)});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  atteso_relativo(r->pfdTotale, 0.001728);
  atteso_relativo(r->ingresso.lambdaDuOra, 4.0e-7);
  EXPECT_EQ(r->ingresso.beta, 0);
  // beta is the factor actually applied, betaConfigurato the one entered; the two differ for a
  // single channel, so both are checked.
  EXPECT_EQ(r->ingresso.betaConfigurato, 0.1);
  EXPECT_TRUE(r->ingresso.inSerie);

  s.input = gruppo("1oo2", 0.1, {dispositivo(300), dispositivo(300)});
  s.logic = gruppo("1oo1", 0.1, {dispositivo(10)});
  s.output = gruppo("1oo1", 0.1, {dispositivo(200)});
  // The subsystems add up: 1.3141398528e-4 for the input, 4.32e-5 for the 10 FIT logic and 8.64e-4
  // for the 200 FIT output.
  atteso_relativo(pfd_totale(s), 0.00103861398528);
}

TEST(SifCalcola, IntervalloDiProofTest) {
  IngressoSif s = sif_base();
  DispositivoSif d = dispositivo(100);
  d.test_interval = 24;
  s.input = gruppo("1oo1", 0, {d});
  // Without a SIF interval the device's own applies; 0 and negative values count as absent.
  for (std::optional<std::int64_t> sif :
       {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}, std::optional<std::int64_t>{-6}}) {
    s.proof_test_interval = sif;
    auto r = sif_calcola(s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->ingresso.intervalloTestOre, 17280);
    atteso_relativo(r->pfdTotale, 8.64E-4);
  }
  // The device still says 24 months; a positive SIF interval takes precedence over it.
  s.proof_test_interval = 12;
  EXPECT_EQ(sif_calcola(s)->ingresso.intervalloTestOre, 8640);

  // A device interval at or below 0 falls back to 12 months, never a negative PFDavg.
  s.proof_test_interval.reset();
  for (std::int64_t mesi : {0, -24}) {
    s.input.dispositivi[0].test_interval = mesi;
    auto r = sif_calcola(s);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->ingresso.intervalloTestOre, 8640);
    EXPECT_GT(r->pfdTotale, 0);
  }

  // λDU absent: the rate comes from the device PFD and its interval.
  DispositivoSif senza = dispositivo(0);
  senza.lambda_du.reset();
  // The rate is found by turning PFD = λT/2 around: 2 · 4.32e-4 / 8640 h = 1e-7 per hour, or 100
  // FIT. Since the PFD stands in for the rate, nothing is reported missing.
  senza.pfd_value = 4.32e-4;
  s.input = gruppo("1oo1", 0, {senza});
  atteso_relativo(sif_calcola(s)->ingresso.dispositivi[0].lambdaDuFit, 100);
  EXPECT_FALSE(sif_calcola(s)->ingresso.dispositivi[0].datoMancante);

  // No interval anywhere: 12 months.
  DispositivoSif libero = dispositivo(500);
  libero.test_interval.reset();
  s.input = gruppo("1oo1", 0, {libero});
  atteso_relativo(pfd_totale(s), 2.160e-3);
}

// An empty λDU with no PFD to stand for it is data missing, named on the device's row; a
// λDU of 0 typed as such is a value. The figures stay those of the rate as read.
TEST(SifCalcola, UnLambdaDuVuotoEUnDatoMancante) {
  IngressoSif s = sif_base();
  DispositivoSif vuoto = dispositivo(0);
  vuoto.lambda_du.reset();
  DispositivoSif zero = dispositivo(0);
  s.input = gruppo("1oo2", 0.1, {vuoto, zero});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ingresso.dispositivi[0].datoMancante, std::optional<std::string>("lambda_du"));
  EXPECT_FALSE(r->ingresso.dispositivi[1].datoMancante);
  EXPECT_EQ(r->ingresso.dispositivi[0].lambdaDuFit, 0);
  // High demand reads the PFH value, not λDU: nothing is missing there.
  s.demand_mode = true;
  // Both devices need the two high-demand values, or the calculation would be refused. The loop
  // goes through pointers so that the devices inside s are changed and not copies of them.
  for (DispositivoSif* d : {&s.input.dispositivi[0], &s.input.dispositivi[1]}) {
    d->pfh_value_hdm = 1e-7;
    d->diagnostic_test_interval_hours_hdm = 8;
  }
  r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->ingresso.dispositivi[0].datoMancante);
}

TEST(SifCalcola, AltaDomandaSommaLePfh) {
  IngressoSif s = sif_base();
  s.demand_mode = true;
  s.proof_test_interval = 12;
  DispositivoSif a = dispositivo(100);
  a.pfh_value_hdm = 1e-7;
  a.diagnostic_test_interval_hours_hdm = 8;
  DispositivoSif l = dispositivo(20);
  l.pfh_value_hdm = 2e-8;
  l.diagnostic_test_interval_hours_hdm = 8;
  s.input = gruppo("1oo2", 0.05, {a, a});
  s.logic = gruppo("1oo1", 0.05, {l});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  // The 1oo2 input gives 2 · (0.95e-7)² · 8 + 0.05 · 1e-7 = 5.000144e-9 and the logic adds its
  // 2e-8 unchanged. The time in the formula is the diagnostic interval of 8 h, not the proof-test
  // interval.
  atteso_relativo(r->pfhTotale, 2.50001444E-8);
  EXPECT_EQ(r->ingresso.mttrOreHdm, 8);
  EXPECT_EQ(r->ingresso.kPfh, 2u);
}

TEST(SifCalcola, DatiDiAltaDomandaMancanti) {
  IngressoSif s = sif_base();
  s.demand_mode = true;
  DispositivoSif buono = dispositivo(100);
  buono.pfh_value_hdm = 1e-7;
  buono.diagnostic_test_interval_hours_hdm = 8;
  // The copies cover three ways of lacking a PFH: absent, zero and negative. Two of them differ
  // only in outer spaces, so they must end up as one label, "Alfa A", while the complete device
  // must not be listed.
  DispositivoSif b = buono, a = buono, a2 = buono;
  b.manufacturer = "Zeta";
  b.model = "B";
  b.pfh_value_hdm.reset();
  a.manufacturer = "  Alfa";
  a.model = "A  ";
  a.pfh_value_hdm = 0.0;
  a2.manufacturer = "Alfa";
  a2.model = "A";
  a2.pfh_value_hdm = -1e-7;

  // Labels sorted and once each, whatever the device order.
  s.logic = gruppo("1oo3", 0.1, {b, a, a2, buono});
  auto r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().tipo, TipoErroreCalcolo::PfhMancante);
  EXPECT_EQ(r.errore().sottosistema, Sottosistema::logic);
  EXPECT_EQ(r.errore().dispositivi, (std::vector<std::string>{"Alfa A", "Zeta B"}));
  EXPECT_EQ(errore_calcolo_testo(r.errore()),
            "Missing PFH data for High Demand calculation in logic subsystem. Configure PFH Value (HDM) for: Alfa A, "
            "Zeta B");

  // With faults in input and logic only the input is reported.
  DispositivoSif c = buono;
  c.diagnostic_test_interval_hours_hdm.reset();
  s.input = gruppo("1oo1", 0.1, {c});
  r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().tipo, TipoErroreCalcolo::IntervalloDiagnosticoMancante);
  EXPECT_EQ(r.errore().sottosistema, Sottosistema::input);
  EXPECT_EQ(errore_calcolo_testo(r.errore()),
            "Missing diagnostic interval (HDM) for High Demand calculation in input subsystem. Configure Diagnostic "
            "Test Interval (h) for: Validation D100");

  // Missing PFH wins over a missing diagnostic interval in the same subsystem.
  s.input = gruppo("1oo2", 0.1, {c, b});
  r = sif_calcola(s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().tipo, TipoErroreCalcolo::PfhMancante);
  EXPECT_EQ(r.errore().dispositivi, std::vector<std::string>{"Zeta B"});

  // Low demand never fails on the same devices.
  s.demand_mode = false;
  EXPECT_TRUE(sif_calcola(s).ok());
}

// A subsystem without devices contributes 0 and doesn't make the SIF fail. It still reports the β
// entered and the model requested, but no formulas, extended data or spurious rate, so readers of
// those optional parts must check for them first.
TEST(SifCalcola, SottosistemaVuoto) {
  IngressoSif s = sif_base();
  s.logic.beta_factor = 0.2;
  s.pfd_model = true;
  s.input = gruppo("1oo1", 0, {dispositivo(100)});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  const RisultatoSottosistema& l = r->logica;
  EXPECT_FALSE(l.disponibile);
  EXPECT_EQ(l.sottosistema, Sottosistema::logic);
  EXPECT_EQ(l.m, 0u);
  EXPECT_EQ(l.n, 0u);
  EXPECT_EQ(l.kPfh, 0u);
  EXPECT_EQ(l.pfdSottosistema, 0);
  EXPECT_EQ(l.pfhSottosistema, 0);
  EXPECT_EQ(l.beta, 0.2);
  EXPECT_EQ(l.betaConfigurato, 0.2);
  EXPECT_TRUE(l.dispositivi.empty());
  EXPECT_FALSE(l.espansionePfd || l.espansionePfh || l.esteso || l.spurio);
  EXPECT_EQ(l.modello, ModelloCalcolo::extended);
  EXPECT_EQ(r->modello, ModelloCalcolo::extended);
}

TEST(SifCalcola, VotingCheSuperaICanali) {
  IngressoSif s = sif_base();
  s.input = gruppo("2oo3", 0.1, {dispositivo(100), dispositivo(100)});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  // n is first cut to the two channels present and m then has to fit n, so 2oo3 becomes 2oo2 and a
  // single failure is enough (k = 1).
  EXPECT_EQ(r->ingresso.m, 2u);
  EXPECT_EQ(r->ingresso.n, 2u);
  EXPECT_EQ(r->ingresso.kPfh, 1u);
  // Quantity counts channels.
  DispositivoSif tre = dispositivo(100);
  tre.quantity = 3;
  // The trailing x makes the voting unreadable, so one out of the channels present applies: 1oo3,
  // with the 3 coming from the quantity of the one device.
  s.input = gruppo("1oo2x", 0.1, {tre});
  r = sif_calcola(s);
  EXPECT_EQ(r->ingresso.m, 1u);
  EXPECT_EQ(r->ingresso.n, 3u);
  EXPECT_EQ(r->ingresso.dispositivi[0].quantita, 3);

  // Quantities whose sum exceeds a 64-bit integer: the subsystem still reads
  // its voting and gives numbers.
  DispositivoSif enorme = dispositivo(100);
  enorme.quantity = std::numeric_limits<std::int64_t>::max();
  s.input = gruppo("1oo2", 0.1, {enorme, enorme});
  r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ingresso.m, 1u);
  EXPECT_EQ(r->ingresso.n, 2u);
  // With redundant channels the rate is a mean per channel, so two devices of 100 FIT give 1e-7
  // however large their quantities are.
  atteso_relativo(r->ingresso.lambdaDuOra, 1e-7);
  EXPECT_TRUE(std::isfinite(r->spurio.totaleAnno));
}

// The texts are compared character by character, so a change of spacing, decimals or exponent
// format breaks this test even when the figures stay right.
TEST(SifCalcola, TestiDelleFormule) {
  IngressoSif s = sif_base();
  s.proof_test_interval = 12;
  s.input = gruppo("1oo2", 0.1, {dispositivo(300), dispositivo(300)});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  const EspansioneFormula& pfd = *r->ingresso.espansionePfd;
  EXPECT_EQ(pfd.indipendenteSimbolica, "C(2,2) * [(1-β)*λDU*T]^2 / (2+1)");
  EXPECT_EQ(pfd.indipendenteNumerica, "1 * ((1-0.100)*3.000e-07*8640.0)^2 / 3");
  EXPECT_EQ(pfd.comuneSimbolica, "β*λDU*T/2");
  EXPECT_EQ(pfd.comuneNumerica, "0.100*3.000e-07*8640.0/2");
  EXPECT_EQ(pfd.totaleSimbolica, "C(2,2) * [(1-β)*λDU*T]^2 / (2+1) + β*λDU*T/2");
  EXPECT_EQ(pfd.totaleNumerica, "1 * ((1-0.100)*3.000e-07*8640.0)^2 / 3 + 0.100*3.000e-07*8640.0/2");
  EXPECT_EQ(pfd.qIndNumerica, "qind = (1-0.100)*8640.0*3.000e-07/2");
  EXPECT_FALSE(pfd.mttrNumerica);
  const EspansioneFormula& pfh = *r->ingresso.espansionePfh;
  EXPECT_EQ(pfh.indipendenteSimbolica, "[2!/0!]*((1-β)*λDU)^2*MTTR^1");
  // Here the MTTR symbol stands for the 8640 h of the proof-test interval, as the numeric text
  // shows, since this SIF works in low demand.
  EXPECT_EQ(pfh.indipendenteNumerica, "2*((1-0.100)*3.000e-07)^2*8.640e+03^1");
  EXPECT_EQ(pfh.comuneSimbolica, "β*λDU");
  EXPECT_EQ(pfh.comuneNumerica, "0.100*3.000e-07");
  EXPECT_EQ(pfh.totaleNumerica, "2*((1-0.100)*3.000e-07)^2*8.640e+03^1 + 0.100*3.000e-07");
  EXPECT_EQ(pfh.mttrNumerica, "8.640e+03");
  EXPECT_FALSE(pfh.qIndNumerica);

  s.input = gruppo("2oo3", 0.1, {dispositivo(300), dispositivo(300), dispositivo(300)});
  r = sif_calcola(s);
  EXPECT_EQ(r->ingresso.espansionePfd->indipendenteSimbolica, "C(3,2) * [(1-β)*λDU*T]^2 / (2+1)");
  EXPECT_EQ(r->ingresso.espansionePfh->indipendenteSimbolica, "[3!/1!]*((1-β)*λDU)^2*MTTR^1");
  EXPECT_EQ(r->ingresso.espansionePfh->indipendenteNumerica.substr(0, 2), "6*");

  s.input = gruppo("1oo1", 0.05, {dispositivo(500)});
  r = sif_calcola(s);
  // With k = 1 the text shrinks to the bare rate, without factorials, β or a power of MTTR.
  EXPECT_EQ(r->ingresso.espansionePfh->indipendenteSimbolica, "λDU");
  EXPECT_EQ(r->ingresso.espansionePfh->indipendenteNumerica, "5.000e-07");
  // β prints as 0.000 although 0.05 is configured, because the text shows the factor applied to a
  // single channel.
  EXPECT_EQ(r->ingresso.espansionePfd->indipendenteNumerica, "1 * ((1-0.000)*5.000e-07*8640.0)^1 / 2");
}

TEST(SifCalcola, InterventiSpuri) {
  IngressoSif s = sif_base();
  s.proof_test_interval = 12;
  DispositivoSif d = dispositivo(100);
  d.lambda_sd = 200;
  d.lambda_su = 100;
  d.lambda_dd = 300;
  s.input = gruppo("1oo1", 0, {d});
  auto r = sif_calcola(s);
  ASSERT_TRUE(r.ok());
  // λSD, λSU and λDD add up to 200 + 100 + 300 = 600 FIT; λDU is left out. λDD counts because
  // detected failures lead to a trip unless the SIF says otherwise.
  atteso_relativo(r->spurio.totaleOra, 6.0e-7);
  atteso_relativo(r->spurio.totaleAnno, 0.005256);
  EXPECT_EQ(r->spurio.totaleAnno, r->spurio.totaleOra * 8760);
  EXPECT_TRUE(r->spurio.calcolabile);
  EXPECT_TRUE(r->spurio.guastiRilevatiIntervento);
  EXPECT_EQ(r->spurio.mttrOre, 8);

  DispositivoSif e = dispositivo(100);
  e.lambda_sd = 300;
  e.lambda_su = 200;
  e.lambda_dd = 500;
  s.input = gruppo("2oo3", 0.1, {e, e, e});
  s.mttr_hours = 24;
  s.detected_failures_trip = false;
  r = sif_calcola(s);
  // Without the detected failures λS is 300 + 200 = 500 FIT. Then 6 · (4.5e-7)² · 24 + 0.1 · 5e-7
  // = 5.002916e-8 per hour, times 8760 hours.
  atteso_relativo(r->spurio.totaleAnno, 4.382554416E-4);
  EXPECT_FALSE(r->spurio.guastiRilevatiIntervento);
  atteso_relativo(r->ingresso.spurio->lambdaSOra, 5e-7);

  // MTTR 0 is used as 0; negative, infinite or absent become 8 hours.
  s.mttr_hours = 0.0;
  r = sif_calcola(s);
  EXPECT_EQ(r->spurio.mttrOre, 0);
  // With no repair time two independent failures never overlap, so the 2oo3 group keeps only its
  // common cause.
  atteso_relativo(r->spurio.totaleOra, 0.1 * 5e-7);
  for (double mttr : {-5.0, double(INFINITY), double(NAN)}) {
    s.mttr_hours = mttr;
    EXPECT_EQ(sif_calcola(s)->spurio.mttrOre, 8);
  }

  // Negative and non-finite safe rates count as 0: nothing to calculate.
  DispositivoSif z = dispositivo(100);
  z.lambda_sd = -5.0;
  z.lambda_su = NAN;
  z.lambda_dd = INFINITY;
  s.input = gruppo("1oo1", 0, {z});
  r = sif_calcola(s);
  EXPECT_FALSE(r->spurio.calcolabile);
  EXPECT_EQ(r->spurio.totaleOra, 0);
}

// The second argument is the number of channels, used only when the text can't be read: the result
// is then 1 out of that number, kept between 1 and the largest 32-bit value.
TEST(Voting, LetturaDeiTesti) {
  using C = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(voting_interpreta("2oo3", 3), C(2, 3));
  EXPECT_EQ(voting_interpreta("2OO3", 3), C(2, 3));
  EXPECT_EQ(voting_interpreta(" 1 oo 2 ", 1), C(1, 2));
  // Unicode spaces around the numbers are skipped like plain ones, but a space inside "oo" makes
  // the text unreadable, as "1o o2" shows below.
  EXPECT_EQ(voting_interpreta("\u00a01\u2003oo\u30002\u2028", 1), C(1, 2));
  // An m out of range is brought back between 1 and n, whereas an n of 0 makes the whole text
  // unreadable.
  EXPECT_EQ(voting_interpreta("3oo2", 1), C(2, 2));
  EXPECT_EQ(voting_interpreta("0oo2", 1), C(1, 2));
  EXPECT_EQ(voting_interpreta("4294967295oo4294967295", 1), C(4294967295u, 4294967295u));
  // Unreadable: any one of the channels is enough.
  EXPECT_EQ(voting_interpreta("", 3), C(1, 3));
  EXPECT_EQ(voting_interpreta("abc", 2), C(1, 2));
  EXPECT_EQ(voting_interpreta("1oo0", 2), C(1, 2));
  EXPECT_EQ(voting_interpreta("1oo2x", 3), C(1, 3));
  EXPECT_EQ(voting_interpreta("oo2", 0), C(1, 1));
  EXPECT_EQ(voting_interpreta("1o o2", -4), C(1, 1));
  // One more than a 32-bit number can hold is rejected as unreadable; wrapping round would have
  // turned it into 0.
  EXPECT_EQ(voting_interpreta("4294967296oo2", 2), C(1, 2));
  EXPECT_EQ(voting_interpreta("1oo4294967296", 5), C(1, 5));
  EXPECT_EQ(voting_interpreta("1oo+2", 5), C(1, 5));
  EXPECT_EQ(voting_interpreta("x", 9000000000LL), C(1, 4294967295u));
}

TEST(Etichetta, ProduttoreEModelloRifilati) {
  DispositivoCalcolo d;
  d.manufacturer = "\u00a0ACME ";
  d.model = "PT-100\t";
  // The two names are joined with a space and only the ends of the result are trimmed. The space
  // after ACME therefore survives beside the joining one, which explains the double space.
  EXPECT_EQ(dispositivo_etichetta(d), "ACME  PT-100");
  d.manufacturer = "";
  EXPECT_EQ(dispositivo_etichetta(d), "PT-100");
  d.model = "";
  EXPECT_EQ(dispositivo_etichetta(d), "");
}

}  // namespace
}  // namespace vlm
