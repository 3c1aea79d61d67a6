#include "calc/valuta.h"
#include "calc/numeri.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vlm {
namespace {

std::string sil_testo(Sil s) { return "SIL " + std::to_string(s); }
std::string arch_testo(Sil s) { return s == 0 ? "not allowed" : sil_testo(s); }

TEST(BandeSil, SilDaPfdavgEPfh) {
  struct Caso {
    double valore;
    bool alta;
    Sil atteso;
  };
  const Caso casi[] = {
      {1e-1, false, 0}, {1e-2, false, 1},   {9.99e-3, false, 2}, {1e-4, false, 3}, {9.99e-5, false, 4},
      {5e-6, false, 4}, {0, false, 4},      {0.5, false, 0},     {1e-5, true, 0},  {1e-6, true, 1},
      {1e-8, true, 3},  {9.99e-9, true, 4}, {1e-7, true, 2},     {0, true, 4},
  };
  for (const Caso& c : casi) EXPECT_EQ(sil_probabilistico(c.valore, c.alta), c.atteso) << c.valore;
  EXPECT_EQ(sil_probabilistico(NAN, false), 0);
  EXPECT_EQ(sil_probabilistico(NAN, true), 0);
}

TEST(BandeSil, MetricMissingABandLimitOnlyByRoundingLiesOnIt) {
  // A metric computed to a band limit may come out a hair below it: it still belongs
  // to the band whose lower limit it is (the less favourable SIL).
  struct Caso {
    double valore;
    bool alta;
    Sil atteso;
  };
  const Caso casi[] = {
      {0.1 * (1 - 1e-12), false, 0},  {1e-2 * (1 - 1e-12), false, 1}, {1e-3 * (1 - 1e-12), false, 2},
      {1e-4 * (1 - 1e-12), false, 3}, {1e-5 * (1 - 1e-12), true, 0},  {1e-8 * (1 - 1e-12), true, 3},
      {1e-2 * (1 - 1e-6), false, 2},  {1e-6 * (1 - 1e-6), true, 2},
  };
  for (const Caso& c : casi) EXPECT_EQ(sil_probabilistico(c.valore, c.alta), c.atteso) << c.valore;
  // Quotients by products of 0.1 in floating point, a hair below 1e-2 and 1e-1.
  EXPECT_LT(1e-5 / (0.1 * 0.1 * 0.1), 1e-2);
  EXPECT_EQ(sil_probabilistico(1e-5 / (0.1 * 0.1 * 0.1), false), 1);
  EXPECT_LT(1e-5 / (0.1 * 0.1 * 0.1 * 0.1), 1e-1);
  EXPECT_EQ(sil_probabilistico(1e-5 / (0.1 * 0.1 * 0.1 * 0.1), false), 0);
}

TEST(BandeSil, MisuraETestiDellaBanda) {
  EXPECT_EQ(misura_target(3, false), 0.001);
  EXPECT_EQ(misura_target(1, true), 1e-5);
  EXPECT_FALSE(misura_target(0, false));
  EXPECT_FALSE(misura_target(5, true));
  EXPECT_EQ(banda_sil_testo(3, false), "1.0e-04 <= PFDavg < 1.0e-03");
  EXPECT_EQ(banda_sil_testo(4, true), "1.0e-09 <= PFH < 1.0e-08");
  EXPECT_EQ(banda_sil_testo(0, false), "");
  EXPECT_EQ(banda_sil_limite_testo(3, false), "< 1.0e-03");
  EXPECT_EQ(banda_sil_limite_testo(1, true), "< 1.0e-05");
  EXPECT_EQ(banda_sil_limite_testo(0, true), "N/A");
}

DispositivoCalcolo architettura(bool tipo_b, std::int64_t hft, std::optional<double> sff, bool route_2h = false) {
  DispositivoCalcolo d;
  d.arch_type = tipo_b;
  d.hft = hft;
  d.sff_hft0 = sff;
  d.route = route_2h;
  return d;
}

TEST(Architettura, Route1HTabelle) {
  struct Caso {
    bool tipo_b;
    std::int64_t hft;
    std::optional<double> sff;
    const char* atteso;
  };
  const Caso casi[] = {
      {false, 0, 0.599, "SIL 1"},
      {false, 0, 0.6, "SIL 2"},
      {false, 0, 0.9, "SIL 3"},
      {false, 0, 0.99, "SIL 3"},
      {false, 1, 0.599, "SIL 2"},
      {false, 1, 0.6, "SIL 3"},
      {false, 1, 0.9, "SIL 4"},
      {false, 1, 0.99, "SIL 4"},
      {false, 2, 0.599, "SIL 3"},
      {false, 2, 0.6, "SIL 4"},
      {false, 2, 0.9, "SIL 4"},
      {false, 2, 0.99, "SIL 4"},
      {true, 0, 0.599, "not allowed"},
      {true, 0, 0.6, "SIL 1"},
      {true, 0, 0.9, "SIL 2"},
      {true, 0, 0.99, "SIL 3"},
      {true, 1, 0.599, "SIL 1"},
      {true, 1, 0.6, "SIL 2"},
      {true, 1, 0.9, "SIL 3"},
      {true, 1, 0.99, "SIL 4"},
      {true, 2, 0.599, "SIL 2"},
      {true, 2, 0.6, "SIL 3"},
      {true, 2, 0.9, "SIL 4"},
      {true, 2, 0.99, "SIL 4"},
      {false, 0, 0.899, "SIL 2"},
      {true, 1, 0.989, "SIL 3"},
      {true, 2, 0.599, "SIL 2"},
      {false, 0, std::nullopt, "SIL 1"},
      {false, 2, std::nullopt, "SIL 3"},
      {true, 0, std::nullopt, "not allowed"},
      {true, 1, std::nullopt, "SIL 1"},
      // HFT above 2 uses the HFT 2 column; a negative HFT gives SIL 1.
      {true, 5, 0.6, "SIL 3"},
      {true, -1, 0.99, "SIL 1"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(std::to_string(c.tipo_b) + " " + std::to_string(c.hft) + " " + numero_formatta(c.sff.value_or(-1)));
    EXPECT_EQ(arch_testo(dispositivo_sil_architetturale(architettura(c.tipo_b, c.hft, c.sff))), c.atteso);
  }
}

TEST(Architettura, Route2H) {
  EXPECT_EQ(dispositivo_sil_architetturale(architettura(true, 0, std::nullopt, true)), 2);
  EXPECT_EQ(dispositivo_sil_architetturale(architettura(true, 1, 0.1, true)), 3);
  EXPECT_EQ(dispositivo_sil_architetturale(architettura(true, 2, std::nullopt, true)), 4);
  EXPECT_EQ(dispositivo_sil_architetturale(architettura(false, -1, std::nullopt, true)), 2);

  // Within a SIF in high demand, Route 2H with HFT 0 allows at most SIL 1.
  for (std::int64_t hft : {0, 1}) {
    DispositivoCalcolo d = architettura(true, hft, std::nullopt, true);
    d.sil_capable = 4;
    d.sff_sil = dispositivo_sil_architetturale(d);
    EXPECT_EQ(dispositivo_sil_in_sif(d, true), hft == 0 ? 1 : 3);
    EXPECT_EQ(dispositivo_sil_in_sif(d, false), hft == 0 ? 2 : 3);
  }
  DispositivoCalcolo zero = architettura(true, 0, std::nullopt, true);
  zero.sff_sil = 0;
  EXPECT_EQ(dispositivo_sil_in_sif(zero, true), 0);
}

TEST(Architettura, SilDelDispositivoNellaSif) {
  DispositivoCalcolo d;
  d.sil_capable = 3;
  d.sff_sil = 2;
  EXPECT_EQ(dispositivo_sil_in_sif(d, false), 2);
  d.sff_sil = 0;
  EXPECT_EQ(arch_testo(*dispositivo_sil_in_sif(d, false)), "not allowed");
  d.sil_capable = 0;
  d.sff_sil = 3;
  EXPECT_EQ(dispositivo_sil_in_sif(d, false), 3);
  d.sff_sil.reset();
  EXPECT_FALSE(dispositivo_sil_in_sif(d, false));
  d.sil_capable = 2;
  EXPECT_EQ(dispositivo_sil_in_sif(d, false), 2);
  // A composite's high-demand limit applies only in high demand.
  d.silMaxAltaDomanda = 1;
  EXPECT_EQ(dispositivo_sil_in_sif(d, false), 2);
  EXPECT_EQ(dispositivo_sil_in_sif(d, true), 1);
}

DispositivoSif dispositivo(double lambda_du, Sil sil) {
  DispositivoSif d;
  d.manufacturer = "Validation";
  d.model = "D" + numero_formatta(lambda_du);
  d.lambda_sd = d.lambda_su = d.lambda_dd = 0.0;
  d.lambda_du = lambda_du;
  d.test_interval = 12;
  d.sff_sil = sil;
  d.sil_capable = sil;
  d.quantity = 1;
  return d;
}

IngressoSif sif_riferimento(Sil sil_logica) {
  IngressoSif s;
  s.proof_test_interval = 12;
  s.sil_target = 2;
  s.input.voting = "1oo2";
  s.input.beta_factor = 0.1;
  s.input.dispositivi = {dispositivo(300, 3), dispositivo(300, 3)};
  s.logic.beta_factor = 0.1;
  s.logic.dispositivi = {dispositivo(10, sil_logica)};
  s.output.beta_factor = 0.1;
  s.output.dispositivi = {dispositivo(200, 3)};
  return s;
}

TEST(SifValuta, SilDelLoopEVincolo) {
  auto v = sif_valuta(sif_riferimento(3));
  ASSERT_TRUE(v.ok());
  EXPECT_NEAR(v->valoreMetrica, 0.00103861398528, 0.00103861398528 * 1e-9);
  EXPECT_EQ(v->silProbabilistico, 2);
  EXPECT_EQ(v->silArchitetturale, 3);
  EXPECT_EQ(v->silLoop, 2);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::probability);
  EXPECT_EQ(v->etichettaMetrica, "PFDavg");
  EXPECT_EQ(v->unitaMetrica, "");
  EXPECT_EQ(v->modalitaDomanda, ModalitaDomanda::low);
  EXPECT_EQ(v->misuraTarget, 1e-2);
  EXPECT_EQ(v->intervalloRichiesto, "1.0e-03 <= PFDavg < 1.0e-02");
  EXPECT_EQ(v->pfdTotale, v->valoreMetrica);

  v = sif_valuta(sif_riferimento(1));
  EXPECT_EQ(sil_testo(v->silLoop) + " / " + std::string(vincolo_testo(v->vincoloDeterminante)), "SIL 1 / architecture");

  IngressoSif pari;
  pari.proof_test_interval = 12;
  pari.sil_target = 2;
  pari.input.beta_factor = 0.1;
  pari.input.dispositivi = {dispositivo(500, 2)};
  v = sif_valuta(pari);
  EXPECT_EQ(sil_testo(v->silLoop) + " / " + std::string(vincolo_testo(v->vincoloDeterminante)), "SIL 2 / tie");

  // No device SIL: the probability governs alone.
  pari.input.dispositivi[0].sil_capable.reset();
  pari.input.dispositivi[0].sff_sil.reset();
  pari.sil_target = 0;
  v = sif_valuta(pari);
  EXPECT_FALSE(v->silArchitetturale);
  EXPECT_EQ(v->silLoop, v->silProbabilistico);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::probability);
  EXPECT_FALSE(v->misuraTarget);
  EXPECT_EQ(v->intervalloRichiesto, "");
}

TEST(SifValuta, AltaDomanda) {
  IngressoSif s;
  s.demand_mode = true;
  s.proof_test_interval = 12;
  s.sil_target = 2;
  DispositivoSif d;
  d.lambda_sd = d.lambda_su = d.lambda_dd = d.lambda_du = 0.0;
  d.test_interval = 12;
  d.diagnostic_test_interval_hours_hdm = 8;
  d.pfh_value_hdm = 1e-8;
  d.sff_sil = 2;
  d.sil_capable = 3;
  d.route = true;
  d.quantity = 1;
  s.logic.beta_factor = 0;
  s.logic.dispositivi = {d};
  EXPECT_EQ(sif_sil_architetturale(s), 1);
  auto v = sif_valuta(s);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->etichettaMetrica, "PFH");
  EXPECT_EQ(v->unitaMetrica, "1/h");
  EXPECT_EQ(v->modalitaDomanda, ModalitaDomanda::high);
  EXPECT_EQ(v->valoreMetrica, 1e-8);
  EXPECT_EQ(v->silProbabilistico, 3);
  EXPECT_EQ(v->silLoop, 1);
  EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::architecture);
  EXPECT_EQ(v->misuraTarget, 1e-6);
  EXPECT_EQ(v->intervalloRichiesto, "1.0e-07 <= PFH < 1.0e-06");

  // The calculation's error comes back unchanged.
  s.logic.dispositivi[0].pfh_value_hdm.reset();
  v = sif_valuta(s);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.errore().tipo, TipoErroreCalcolo::PfhMancante);
  EXPECT_EQ(v.errore().sottosistema, Sottosistema::logic);
}

TEST(SifValuta, SifSenzaDispositiviNonRaggiungeAlcunSil) {
  for (bool alta : {false, true}) {
    IngressoSif s;
    s.demand_mode = alta;
    auto v = sif_valuta(s);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->valoreMetrica, 0);
    EXPECT_EQ(v->silProbabilistico, 0);
    EXPECT_EQ(v->silLoop, 0);
    EXPECT_FALSE(v->silArchitetturale);
    EXPECT_EQ(v->vincoloDeterminante, VincoloDeterminante::probability);
  }
  // With only some subsystems empty the bands decide as usual.
  IngressoSif s;
  s.output.dispositivi = {dispositivo(1, 0)};
  s.output.dispositivi[0].sff_sil.reset();
  s.output.dispositivi[0].sil_capable.reset();
  auto v = sif_valuta(s);
  EXPECT_EQ(v->silProbabilistico, 4);
}

TEST(SifValuta, IntervalloNegativoNonDaSil4) {
  IngressoSif s;
  s.proof_test_interval = -12;
  s.input.dispositivi = {dispositivo(5000, 4)};
  s.input.dispositivi[0].test_interval = -1;
  auto v = sif_valuta(s);
  ASSERT_TRUE(v.ok());
  // Both intervals count as absent: 12 months.
  EXPECT_NEAR(v->valoreMetrica, 5e-6 * 8640 / 2, 1e-15);
  EXPECT_EQ(v->silProbabilistico, 1);
}

TEST(TestiNumerici, FormaEsponenziale) {
  EXPECT_EQ(numero_esponenziale(0.00438, 3), "4.380e-03");
  EXPECT_EQ(numero_esponenziale(8640, 1), "8.6e+03");
  EXPECT_EQ(numero_esponenziale(0, 3), "0.000e+00");
  EXPECT_EQ(numero_esponenziale(-0.00438, 2), "-4.38e-03");
  EXPECT_EQ(numero_esponenziale(1e-100, 1), "1.0e-100");
  EXPECT_EQ(numero_esponenziale(1.5e300, 0), "2e+300");
  EXPECT_EQ(numero_esponenziale(NAN, 3), "nan");
  EXPECT_EQ(numero_esponenziale(-NAN, 3), "nan");
  EXPECT_EQ(numero_esponenziale(INFINITY, 3), "inf");
  EXPECT_EQ(numero_esponenziale(-INFINITY, 3), "-inf");
  EXPECT_EQ(numero_fisso(0.1, 3), "0.100");
  EXPECT_EQ(numero_fisso(8640, 1), "8640.0");
  EXPECT_EQ(numero_fisso(-NAN, 1), "nan");
}

TEST(TestiNumerici, FormatoGenerale) {
  EXPECT_EQ(numero_formatta(0.25), "0.25");
  EXPECT_EQ(numero_formatta(12), "12");
  EXPECT_EQ(numero_formatta(0), "0");
  EXPECT_EQ(numero_formatta(1234.5678), "1234.5678");
  EXPECT_EQ(numero_formatta(0.0005), "5.00e-04");
  EXPECT_EQ(numero_formatta(250000), "2.50e+05");
  EXPECT_EQ(numero_formatta(99999.99999), "100000");
  EXPECT_EQ(numero_formatta(0.001), "0.001");
  EXPECT_EQ(numero_formatta(-0.0005), "-5.00e-04");
  EXPECT_EQ(numero_formatta(NAN), "NaN");
  EXPECT_EQ(numero_formatta(INFINITY), "inf");
  EXPECT_EQ(numero_formatta(-INFINITY), "-inf");
}

TEST(ErroreCalcolo, Messaggi) {
  EXPECT_EQ(errore_calcolo_testo(errore_calcolo_semplice(TipoErroreCalcolo::LambdaNegativo)),
            "λ values cannot be negative.");
  EXPECT_EQ(errore_calcolo_testo(errore_calcolo_semplice(TipoErroreCalcolo::LambdaDuHdmNegativo)),
            "The λDU HDM value cannot be negative.");
  EXPECT_EQ(errore_calcolo_testo(errore_calcolo_semplice(TipoErroreCalcolo::IntervalloDiagnosticoNegativo)),
            "The HDM diagnostic test interval cannot be negative.");
  auto e = errore_pfh_mancante(Sottosistema::output, {"b", "a", "b"});
  EXPECT_EQ(errore_calcolo_testo(e),
            "Missing PFH data for High Demand calculation in output subsystem. Configure PFH Value (HDM) for: a, b");
}

// A high-demand output of `canali` devices with the given λDU per channel (per hour),
// β, T1 12 months (8640 h), the MTTR and the diagnostic interval t on each device; input
// and logic one device each of 1 FIT.
IngressoSif sif_esposizione(std::string voting, std::int64_t canali, double t, bool estesa = false,
                            double lambda = 2.5e-6, double beta = 0.02, double mttr = 8) {
  IngressoSif s;
  s.demand_mode = true;
  s.pfd_model = estesa;
  s.proof_test_interval = 12;
  s.mttr_hours = mttr;
  DispositivoSif d;
  d.pfh_value_hdm = 1e-9;
  d.diagnostic_test_interval_hours_hdm = t;
  for (IngressoSottosistema* x : {&s.input, &s.logic}) x->dispositivi = {d};
  d.pfh_value_hdm = lambda;
  s.output.voting = std::move(voting);
  s.output.beta_factor = beta;
  s.output.dispositivi.assign(static_cast<std::size_t>(canali), d);
  return s;
}

// IEC 61508-6 B.3.3.2 with undetected failures only (λDD = 0), computed here from the
// clauses' formulas: 1oo2 2((1−β)λ)²·t_CE + βλ, 2oo3 6((1−β)λ)²·t_CE + βλ, 1oo3
// 6((1−β)λ)³·t_CE·t_GE + βλ, 2oo2 2λ, with t_CE = T1/2 + MRT and t_GE = T1/3 + MRT.
double pfh_norma(const std::string& voting, double lambda, double beta, double t1, double mrt) {
  const double x = (1 - beta) * lambda;
  const double tce = t1 / 2 + mrt;
  const double tge = t1 / 3 + mrt;
  if (voting == "1oo2") return 2 * x * x * tce + beta * lambda;
  if (voting == "2oo3") return 6 * x * x * tce + beta * lambda;
  if (voting == "1oo3") return 6 * x * x * x * tce * tge + beta * lambda;
  // 2oo4, carried over: C(4,3)·3! = 24 ways, the two earlier failures over t_CE and t_GE.
  if (voting == "2oo4") return 24 * x * x * x * tce * tge + beta * lambda;
  if (voting == "2oo2") return 2 * lambda;
  return NAN;
}

TEST(AvvisiModello, AnIncompleteSifStatesNoFigureNorSil) {
  // High demand: a short exposure, stated for the complete SIF; none once the sensors go.
  IngressoSif alta = sif_esposizione("1oo2", 2, 8);
  ASSERT_EQ(sif_valuta(alta)->avvisi.esposizioni.size(), 1U);
  alta.input.dispositivi.clear();
  auto senza_sensori = sif_valuta(alta);
  ASSERT_TRUE(senza_sensori.ok());
  EXPECT_TRUE(valutazione_incompleta(*senza_sensori));
  EXPECT_TRUE(senza_sensori->avvisi.esposizioni.empty());

  // Low demand with detected failures: the comparison's assumption on them, and a figure
  // that reads a better SIL than the standard's; nothing once a λDU is emptied.
  IngressoSif bassa = sif_riferimento(3);
  for (IngressoSottosistema* x : {&bassa.input, &bassa.logic, &bassa.output})
    for (DispositivoSif& d : x->dispositivi) d.lambda_dd = 100000.0;
  bassa.detected_failures_trip = false;
  bassa.mttr_hours = 72;
  auto completa = sif_valuta(bassa);
  ASSERT_TRUE(completa.ok());
  EXPECT_FALSE(valutazione_incompleta(*completa));
  ASSERT_TRUE(completa->avvisi.rilevati);
  ASSERT_TRUE(completa->avvisi.norma);
  for (IngressoSottosistema* x : {&bassa.input, &bassa.logic, &bassa.output}) {
    IngressoSif svuotata = bassa;
    IngressoSottosistema& y = x == &bassa.input ? svuotata.input : x == &bassa.logic ? svuotata.logic : svuotata.output;
    y.dispositivi[0].lambda_du.reset();
    auto v = sif_valuta(svuotata);
    ASSERT_TRUE(v.ok());
    EXPECT_TRUE(valutazione_incompleta(*v));
    EXPECT_TRUE(v->avvisi.esposizioni.empty());
    EXPECT_FALSE(v->avvisi.norma);
    EXPECT_FALSE(v->avvisi.rilevati);
    // The gate itself, over the same evaluation.
    const AvvisiModello a = avvisi_modello(svuotata, *v);
    EXPECT_TRUE(a.esposizioni.empty());
    EXPECT_FALSE(a.norma || a.rilevati);
  }

  // Data outside the simplified model's assumptions stay said, without the extended figure.
  IngressoSif copertura = bassa;
  copertura.output.dispositivi[0].proof_test_coverage = 80.0;
  ASSERT_TRUE(sif_valuta(copertura)->avvisi.esteso);
  ASSERT_TRUE(sif_valuta(copertura)->avvisi.esteso->valoreMetrica);
  copertura.logic.dispositivi[0].lambda_du.reset();
  const auto esteso = sif_valuta(copertura)->avvisi.esteso;
  ASSERT_TRUE(esteso);
  EXPECT_FALSE(esteso->ipotesi.empty());
  EXPECT_FALSE(esteso->valoreMetrica);
  EXPECT_EQ(esteso->silProbabilistico, 0);
}

TEST(EsposizionePfh, ARedundantPfhBelowTheStandardsIsNamedWithBothFiguresAndTheTimeToEnter) {
  // The worked case: 1oo2, 2.5e-6 /h, β 2 %, MTTR 8 h. The figures stay the engine's: with
  // t = 8 h 5.01e-8, with t = T1/2 + MTTR = 4328 h the standard's 1.02e-7.
  auto breve = sif_valuta(sif_esposizione("1oo2", 2, 8));
  ASSERT_TRUE(breve.ok());
  EXPECT_EQ(numero_esponenziale(breve->uscita.pfhSottosistema, 2), "5.01e-08");
  auto standard = sif_valuta(sif_esposizione("1oo2", 2, 4328));
  ASSERT_TRUE(standard.ok());
  EXPECT_EQ(numero_esponenziale(standard->uscita.pfhSottosistema, 2), "1.02e-07");
  EXPECT_TRUE(standard->avvisi.esposizioni.empty());

  const auto& avvisi = breve->avvisi.esposizioni;
  ASSERT_EQ(avvisi.size(), 1U);
  const EsposizionePfhBreve& e = avvisi[0];
  EXPECT_EQ(e.sottosistema, Sottosistema::output);
  EXPECT_EQ(e.voting, "1oo2");
  EXPECT_EQ(e.k, 2U);
  EXPECT_EQ(e.esposizioneOre, 8);
  EXPECT_EQ(e.intervalloTestOre, 8640);
  EXPECT_EQ(e.mttrOre, 8);
  EXPECT_EQ(e.tempiStandardOre, std::vector<double>{4328});
  EXPECT_EQ(e.esposizioneEquivalenteOre, 4328);
  EXPECT_EQ(e.clausola, "B.3.3.2.2");
  EXPECT_EQ(e.pfhProgramma, breve->uscita.pfhSottosistema);
  EXPECT_NEAR(e.pfhStandard, pfh_norma("1oo2", 2.5e-6, 0.02, 8640, 8), 1e-20);
}

TEST(EsposizionePfh, FiresWhereverTheFigureIsBelowTheStandardsAndGivesTheTimeOfEachArchitecture) {
  struct Caso {
    const char* voting;
    std::int64_t canali;
    double t;
    double lambda;
    double beta;
    double mttr;
    bool avviso;
    const char* clausola;
    double equivalente;  // the t to enter, rounded up to whole hours; 0 when no t gives the figure
  };
  const double radice_1oo3 = std::ceil(std::sqrt(4328.0 * 2888.0));  // √(t_CE·t_GE) = 3535.43 → 3536
  for (const Caso& c : {
           // T1 12 months, MTTR 72 h, t = T1/2: 9.92e-8 (SIL 3) against the standard's 1.0004e-7 (SIL 2).
           Caso{"1oo2", 2, 4320, 2.457e-6, 0.02, 72, true, "B.3.3.2.2", 4392},
           Caso{"1oo2", 2, 4392, 2.457e-6, 0.02, 72, false, "", 0},
           Caso{"1oo2", 2, 4327.9, 2.5e-6, 0.02, 8, true, "B.3.3.2.2", 4328},
           Caso{"2oo3", 3, 8, 2.5e-6, 0.02, 8, true, "B.3.3.2.5", 4328},
           // 1oo3 with t = T1/2 + MTTR reads 7.7 % above the standard (conservative): no warning;
           // below √(t_CE·t_GE) it warns and gives that time.
           Caso{"1oo3", 3, 4328, 5e-6, 0.01, 8, false, "", 0},
           Caso{"1oo3", 3, 3535.5, 5e-6, 0.01, 8, false, "", 0},
           Caso{"1oo3", 3, 3535.4, 5e-6, 0.01, 8, true, "B.3.3.2.6", radice_1oo3},
           Caso{"1oo3", 3, 8, 5e-6, 0.01, 8, true, "B.3.3.2.6", radice_1oo3},
           Caso{"2oo4", 4, 8, 5e-6, 0.01, 8, true, "", radice_1oo3},
           // 2oo2: (2 − β)λ against the standard's 2λ, and no t changes it.
           Caso{"2oo2", 2, 8, 2.5e-6, 0.02, 8, true, "B.3.3.2.3", 0},
           // One channel: the standard's figure is λ.
           Caso{"1oo1", 1, 8, 2.5e-6, 0.02, 8, false, "", 0},
           Caso{"1oo2", 1, 8, 2.5e-6, 0.02, 8, false, "", 0},
       }) {
    SCOPED_TRACE(std::string(c.voting) + " t=" + std::to_string(c.t));
    auto v = sif_valuta(sif_esposizione(c.voting, c.canali, c.t, false, c.lambda, c.beta, c.mttr));
    ASSERT_TRUE(v.ok());
    const double norma = pfh_norma(c.voting, c.lambda, c.beta, 8640, c.mttr);
    const auto& avvisi = v->avvisi.esposizioni;
    ASSERT_EQ(avvisi.size(), c.avviso ? 1U : 0U);
    // The warning stands exactly where the figure is below the standard's.
    if (!std::isnan(norma)) {
      EXPECT_EQ(c.avviso, v->uscita.pfhSottosistema < norma * (1 - 1e-9));
    }
    if (!c.avviso) continue;
    EXPECT_EQ(avvisi[0].clausola, c.clausola);
    EXPECT_NEAR(avvisi[0].pfhStandard / norma, 1, 1e-12);
    if (c.equivalente == 0) {
      EXPECT_FALSE(avvisi[0].esposizioneEquivalenteOre);
      EXPECT_EQ(avvisi[0].motivo, MotivoSenzaEsposizione::voting);
      continue;
    }
    ASSERT_TRUE(avvisi[0].esposizioneEquivalenteOre);
    EXPECT_EQ(*avvisi[0].esposizioneEquivalenteOre, c.equivalente);
    // Entered as written, the time given reaches the standard's figure.
    auto dato = sif_valuta(
        sif_esposizione(c.voting, c.canali, *avvisi[0].esposizioneEquivalenteOre, false, c.lambda, c.beta, c.mttr));
    ASSERT_TRUE(dato.ok());
    EXPECT_TRUE(dato->avvisi.esposizioni.empty());
    EXPECT_GE(dato->uscita.pfhSottosistema, norma * (1 - 1e-9));
  }
  // The worked 1oo2 case with MTTR 72 h: one SIL better than the standard's.
  auto v = sif_valuta(sif_esposizione("1oo2", 2, 4320, false, 2.457e-6, 0.02, 72));
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(numero_esponenziale(v->uscita.pfhSottosistema, 2), "9.92e-08");
  EXPECT_EQ(sil_probabilistico(v->uscita.pfhSottosistema, true), 3);
  EXPECT_EQ(sil_probabilistico(pfh_norma("1oo2", 2.457e-6, 0.02, 8640, 72), true), 2);
  // 1oo4: three earlier failures, T1/2, T1/3 and T1/4 + MRT, and their geometric mean.
  auto quattro = sif_valuta(sif_esposizione("1oo4", 4, 8, false, 5e-6, 0.01, 8));
  ASSERT_TRUE(quattro.ok());
  ASSERT_EQ(quattro->avvisi.esposizioni.size(), 1U);
  EXPECT_EQ(quattro->avvisi.esposizioni[0].tempiStandardOre, (std::vector<double>{4328, 2888, 2168}));
  EXPECT_EQ(quattro->avvisi.esposizioni[0].esposizioneEquivalenteOre, std::ceil(std::cbrt(4328.0 * 2888.0 * 2168.0)));
  // The extended model averages the time since the last proof test, T1/2, below t_CE: it
  // warns, and no t helps. Low demand: no exposure warning.
  auto estesa = sif_valuta(sif_esposizione("1oo2", 2, 8, true));
  ASSERT_TRUE(estesa.ok());
  ASSERT_EQ(estesa->avvisi.esposizioni.size(), 1U);
  EXPECT_EQ(estesa->avvisi.esposizioni[0].motivo, MotivoSenzaEsposizione::esteso);
  EXPECT_FALSE(estesa->avvisi.esposizioni[0].esposizioneEquivalenteOre);
  EXPECT_NEAR(estesa->avvisi.esposizioni[0].pfhStandard / pfh_norma("1oo2", 2.5e-6, 0.02, 8640, 8), 1, 1e-12);
  IngressoSif bassa = sif_esposizione("1oo2", 2, 8);
  bassa.demand_mode = false;
  for (IngressoSottosistema* x : {&bassa.input, &bassa.logic, &bassa.output})
    for (auto& d : x->dispositivi) d.lambda_du = 2500;
  auto b = sif_valuta(bassa);
  ASSERT_TRUE(b.ok());
  EXPECT_TRUE(b->avvisi.esposizioni.empty());
}

// A 1oo2 output in high demand whose devices carry detected failures: λDU 5e-7 /h (the
// PFH value) and λDD 4500 FIT (DC 90 %) or 5e-8 /h and 4950 FIT (DC 99 %), β = βD = 2 %,
// t = T1/2 + MTTR = 4328 h.
TEST(ConfrontoEsteso, DetectedFailuresOnRedundantHighDemandChannelsGiveTheExtendedFigure) {
  struct Caso {
    double lambda_du;
    double lambda_dd_fit;
    const char* semplificato;
    Sil sil_semplificato;
    Sil sil_esteso;
  };
  for (const Caso& c : {Caso{5e-7, 4500, "1.21e-08", 3, 2}, Caso{5e-8, 4950, "1.02e-09", 4, 2}}) {
    IngressoSif s = sif_esposizione("1oo2", 2, 4328, false, c.lambda_du, 0.02, 8);
    s.output.beta_d = 0.02;
    for (auto& d : s.output.dispositivi) d.lambda_dd = c.lambda_dd_fit;
    auto v = sif_valuta(s);
    ASSERT_TRUE(v.ok());
    // The stored figure stays the simplified model's.
    EXPECT_EQ(numero_esponenziale(v->uscita.pfhSottosistema, 2), c.semplificato);
    EXPECT_EQ(v->silProbabilistico, c.sil_semplificato);
    ASSERT_TRUE(v->avvisi.esteso);
    const ConfrontoEsteso& e = *v->avvisi.esteso;
    ASSERT_EQ(e.ipotesi.size(), 1U);
    EXPECT_EQ(e.ipotesi[0].sottosistema, Sottosistema::output);
    EXPECT_EQ(e.ipotesi[0].ipotesi, IpotesiSemplificato::guasti_rilevati);
    ASSERT_EQ(e.ipotesi[0].dispositivi.size(), 1U);  // the two channels of one device, named once
    EXPECT_EQ(e.ipotesi[0].dispositivi[0].second, c.lambda_dd_fit);
    // The extended 1oo2 with full coverage and MT = T1, written out:
    // 2(1−β)λDU((1−β)λDU·T1/2 + (1−βD)λDD·MTTR) + βλDU + βD·λDD, plus input and logic.
    const double ldd = c.lambda_dd_fit * 1e-9;
    const double atteso =
        2 * 0.98 * c.lambda_du * (0.98 * c.lambda_du * 4320 + 0.98 * ldd * 8) + 0.02 * c.lambda_du + 0.02 * ldd + 2e-9;
    ASSERT_TRUE(e.valoreMetrica);
    EXPECT_NEAR(*e.valoreMetrica / atteso, 1, 1e-9);
    EXPECT_EQ(e.silProbabilistico, c.sil_esteso);
    EXPECT_EQ(e.silProbabilistico, sil_probabilistico(atteso, true));
  }
  // Detected failures on one channel (no redundancy), or on the extended model: nothing.
  IngressoSif uno = sif_esposizione("1oo1", 1, 4328, false, 5e-7, 0.02, 8);
  uno.output.dispositivi[0].lambda_dd = 4500;
  auto v = sif_valuta(uno);
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v->avvisi.esteso);
  IngressoSif estesa = sif_esposizione("1oo2", 2, 4328, true, 5e-7, 0.02, 8);
  for (auto& d : estesa.output.dispositivi) d.lambda_dd = 4500;
  v = sif_valuta(estesa);
  ASSERT_TRUE(v.ok());
  EXPECT_FALSE(v->avvisi.esteso);
}

// A low-demand 1oo1 of 1000 FIT tested every 12 months (8640 h) whose device's proof test
// covers 60 %: the simplified 4.32e-3 (SIL 2); over a mission of 10 years (87600 h, ten
// whole intervals and 1200 h) the uncovered 40 % is never revealed.
TEST(ConfrontoEsteso, AProofTestCoverageBelowFullGivesTheExtendedFigure) {
  IngressoSif s;
  s.proof_test_interval = 12;
  DispositivoSif d;
  // Sensors and logic solver that never fail dangerously undetected: a complete SIF (an
  // incomplete one states no figure) whose figures are the final element's.
  d.lambda_du = 0.0;
  for (IngressoSottosistema* x : {&s.input, &s.logic}) x->dispositivi = {d};
  d.lambda_du = 1000;
  d.proof_test_coverage = 60;
  s.output.dispositivi = {d};
  s.mission_time_years = 10;
  auto v = sif_valuta(s);
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(numero_esponenziale(v->valoreMetrica, 2), "4.32e-03");
  EXPECT_EQ(v->silProbabilistico, 2);
  ASSERT_TRUE(v->avvisi.esteso);
  const ConfrontoEsteso& e = *v->avvisi.esteso;
  ASSERT_EQ(e.ipotesi.size(), 1U);
  EXPECT_EQ(e.ipotesi[0].ipotesi, IpotesiSemplificato::copertura);
  EXPECT_EQ(e.ipotesi[0].dispositivi[0].second, 60);
  EXPECT_TRUE(e.tempoMissioneDichiarato);
  // 0.4·λ·MT/2 + 0.6·λ·(mean time since the last test) over the mission.
  const double lambda = 1e-6;
  const double atteso = 0.4 * lambda * 87600 / 2 + 0.6 * lambda * (10 * 8640.0 * 8640 / 2 + 1200.0 * 1200 / 2) / 87600;
  ASSERT_TRUE(e.valoreMetrica);
  EXPECT_NEAR(*e.valoreMetrica / atteso, 1, 1e-9);
  EXPECT_EQ(e.silProbabilistico, 1);
  // Without a mission time the extended model takes one test interval: the same figure,
  // and the place is still named.
  s.mission_time_years.reset();
  v = sif_valuta(s);
  ASSERT_TRUE(v.ok());
  ASSERT_TRUE(v->avvisi.esteso);
  EXPECT_FALSE(v->avvisi.esteso->tempoMissioneDichiarato);
  EXPECT_NEAR(*v->avvisi.esteso->valoreMetrica / v->valoreMetrica, 1, 1e-9);
  // Full coverage, or none given: nothing.
  for (std::optional<double> copertura : {std::optional<double>(100), std::optional<double>()}) {
    s.output.dispositivi[0].proof_test_coverage = copertura;
    v = sif_valuta(s);
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(v->avvisi.esteso);
  }
}

}  // namespace
}  // namespace vlm
