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

// A high-demand output of two devices with λDU 2.5e-6 /h (2500 FIT) per channel, β 2 %,
// T 12 months (8640 h), MTTR 8 h and the given diagnostic interval t on each device.
IngressoSif sif_esposizione(std::string voting, std::int64_t canali, double t, bool estesa = false) {
  IngressoSif s;
  s.demand_mode = true;
  s.pfd_model = estesa;
  s.proof_test_interval = 12;
  s.mttr_hours = 8;
  DispositivoSif d;
  d.pfh_value_hdm = 2.5e-6;
  d.diagnostic_test_interval_hours_hdm = t;
  for (IngressoSottosistema* x : {&s.input, &s.logic}) x->dispositivi = {d};
  s.output.voting = std::move(voting);
  s.output.beta_factor = 0.02;
  s.output.dispositivi.assign(static_cast<std::size_t>(canali), d);
  return s;
}

TEST(EsposizionePfh, AShortDiagnosticIntervalOfRedundantChannelsIsNamedWithTheStandardsExposure) {
  // The figures stay the engine's: with t = 8 h the 1oo2 output reads 5.01e-8, with
  // t = T/2 + MTTR = 4328 h the 1.02e-7 of the standard.
  auto breve = sif_valuta(sif_esposizione("1oo2", 2, 8));
  ASSERT_TRUE(breve.ok());
  EXPECT_EQ(numero_esponenziale(breve->uscita.pfhSottosistema, 2), "5.01e-08");
  auto standard = sif_valuta(sif_esposizione("1oo2", 2, 4328));
  ASSERT_TRUE(standard.ok());
  EXPECT_EQ(numero_esponenziale(standard->uscita.pfhSottosistema, 2), "1.02e-07");

  const auto avvisi = esposizioni_pfh_brevi(*breve);
  ASSERT_EQ(avvisi.size(), 1U);
  EXPECT_EQ(avvisi[0].sottosistema, Sottosistema::output);
  EXPECT_EQ(avvisi[0].voting, "1oo2");
  EXPECT_EQ(avvisi[0].esposizioneOre, 8);
  EXPECT_EQ(avvisi[0].intervalloTestOre, 8640);
  EXPECT_EQ(avvisi[0].mttrOre, 8);
  EXPECT_EQ(avvisi[0].esposizioneStandardOre, 4328);

  // Where t is not shorter than T/2, where it is not in the formula, and where the model
  // averages over the test interval, nothing is named.
  struct Caso {
    const char* voting;
    std::int64_t canali;
    double t;
    bool estesa;
    std::size_t avvisi;
  };
  for (const Caso& c :
       {Caso{"1oo2", 2, 4328, false, 0}, Caso{"1oo2", 2, 4320, false, 0}, Caso{"1oo2", 2, 4319, false, 1},
        Caso{"2oo3", 3, 8, false, 1}, Caso{"1oo3", 3, 8, false, 1}, Caso{"2oo2", 2, 8, false, 0},
        Caso{"1oo1", 1, 8, false, 0}, Caso{"1oo2", 1, 8, false, 0}, Caso{"1oo2", 2, 8, true, 0}}) {
    auto v = sif_valuta(sif_esposizione(c.voting, c.canali, c.t, c.estesa));
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(esposizioni_pfh_brevi(*v).size(), c.avvisi) << c.voting << " " << c.canali << " t=" << c.t;
  }
  // Low demand: PFH does not count.
  IngressoSif bassa = sif_esposizione("1oo2", 2, 8);
  bassa.demand_mode = false;
  for (IngressoSottosistema* x : {&bassa.input, &bassa.logic, &bassa.output})
    for (auto& d : x->dispositivi) d.lambda_du = 2500;
  auto v = sif_valuta(bassa);
  ASSERT_TRUE(v.ok());
  EXPECT_TRUE(esposizioni_pfh_brevi(*v).empty());
}

}  // namespace
}  // namespace vlm
