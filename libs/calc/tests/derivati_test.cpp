/*
 * Pins down how dispositivo_calcola_derivati fills in a device's failure figures from its rates:
 * λD, MTBF, PFD and the high-demand λDU and PFH. The function works on the device in place and
 * returns an empty optional on success or a RifiutoDerivati when it refuses the inputs. Its two
 * flags say, in order, that the PFD and the high-demand PFH were entered by hand and must be kept.
 * The tests build a device, set some inputs, call the function and compare the fields afterwards.
 * A refusal code is then turned into a validation key or an English text by the rifiuto_derivati
 * functions, which have their own test.
 */
#include "calc/derivati.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace vlm {
namespace {

// Sets no rate, so each test starts with empty rates, which are not the same as rates of 0, and
// with the default test interval.
DispositivoCalcolo dispositivo() {
  DispositivoCalcolo d;
  d.manufacturer = "Acme";
  d.model = "PT-1";
  return d;
}

// The tolerance is relative, because the values range from about 1e-8 to 1e6 and one absolute
// tolerance could not suit both ends. For an expected 0 it shrinks to nothing, so zeros are
// compared with EXPECT_EQ instead.
void vicino(double ottenuto, double atteso) { EXPECT_NEAR(ottenuto, atteso, std::abs(atteso) * 1e-12) << atteso; }

TEST(DerivatiDispositivo, UnitConversionsAndDerivedValues) {
  DispositivoCalcolo d = dispositivo();
  d.lambda_dd = 300.0;
  d.lambda_du = 100.0;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  // (300 + 100) FIT × 1e-9 = 4e-7 per hour, whose inverse is the 2.5e6 hours below.
  vicino(*d.lambda_d, 4e-7);          // FIT to 1/h: λD = λDD + λDU
  vicino(*d.mtbf_hours, 2.5e6);       // MTBF = 1 / λD
  // λDU × T / 2 with months of 720 h: 1e-7 × (12 × 720) / 2 = 4.32e-4.
  vicino(d.pfd_value, 4.32e-4);       // 12 months by default
  EXPECT_EQ(d.lambda_du_hdm, 100.0);  // absent: set to λDU
  vicino(*d.pfh_value_hdm, 1e-7);

  DispositivoCalcolo h = dispositivo();
  // No λDU is set here, so the PFH can come only from the high-demand rate: 50 FIT gives 5e-8 per
  // hour.
  h.lambda_du_hdm = 50.0;
  ASSERT_FALSE(dispositivo_calcola_derivati(h, false, false).has_value());
  vicino(*h.pfh_value_hdm, 5e-8);

  DispositivoCalcolo m = dispositivo();
  m.lambda_du = 100.0;
  m.test_interval = 36;  // 36 × 720 h
  ASSERT_FALSE(dispositivo_calcola_derivati(m, false, false).has_value());
  vicino(m.pfd_value, 0.001296);
}

TEST(DerivatiDispositivo, IntervalsBelowOneMonthUseTwelve) {
  // An interval of 0 would give a PFD of 0 and a negative one a negative PFD; both fall back to
  // the 12-month result.
  for (std::int64_t mesi : {0, -6, -1}) {
    DispositivoCalcolo d = dispositivo();
    d.lambda_du = 100.0;
    d.test_interval = mesi;
    ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
    vicino(d.pfd_value, 4.32e-4);
  }
}

TEST(DerivatiDispositivo, AllRatesZero) {
  DispositivoCalcolo d = dispositivo();
  d.lambda_sd = d.lambda_su = d.lambda_dd = d.lambda_du = 0.0;
  // With λD = 0 the inverse does not exist, so the MTBF must survive the call. The PFD of 0.5 is
  // there to show that it, in contrast, is overwritten with 0.
  d.mtbf_hours = 1234.0;
  d.pfd_value = 0.5;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  EXPECT_EQ(d.lambda_d, 0.0);
  EXPECT_EQ(d.mtbf_hours, 1234.0);  // kept as it was
  EXPECT_EQ(d.pfd_value, 0.0);
  EXPECT_EQ(d.lambda_du_hdm, 0.0);
  EXPECT_EQ(d.pfh_value_hdm, 0.0);
}

TEST(DerivatiDispositivo, AnEmptyRateStaysEmpty) {
  // No λDU and no λDU for high demand: nothing to derive them from, and a 0 would read as
  // a device that never fails.
  DispositivoCalcolo d = dispositivo();
  d.lambda_dd = 300.0;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  EXPECT_FALSE(d.lambda_du_hdm.has_value());
  EXPECT_FALSE(d.pfh_value_hdm.has_value());
  // A stale PFH computed from a λDU for high demand since emptied goes with it.
  d.pfh_value_hdm = 5e-8;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  EXPECT_FALSE(d.pfh_value_hdm.has_value());
  // With a λDU the emptied high-demand rate takes it again.
  d.lambda_du = 100.0;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  EXPECT_EQ(d.lambda_du_hdm, 100.0);
  vicino(*d.pfh_value_hdm, 1e-7);
}

// Uses inputs whose derived results differ from the stored ones, so a value that was recomputed by
// mistake would show.
TEST(DerivatiDispositivo, ValuesEnteredByHandAreKept) {
  DispositivoCalcolo d = dispositivo();
  d.lambda_du = 100.0;
  d.lambda_du_hdm = 70.0;  // present: not replaced by λDU
  d.pfd_value = 2e-3;
  d.pfh_value_hdm = 3e-8;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, true, true).has_value());
  EXPECT_EQ(d.pfd_value, 2e-3);
  EXPECT_EQ(d.pfh_value_hdm, 3e-8);
  EXPECT_EQ(d.lambda_du_hdm, 70.0);
  // Without the flags both are recomputed.
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  vicino(d.pfd_value, 4.32e-4);
  // Follows the high-demand rate of 70 FIT, not the λDU of 100.
  vicino(*d.pfh_value_hdm, 7e-8);
}

TEST(DerivatiDispositivo, NegativeInputsAreRefusedInOrderAndChangeNothing) {
  struct Caso {
    const char* nome;
    std::function<void(DispositivoCalcolo&)> imposta;
    // Passed as the first flag. A negative PFD on a plain device is refused when this is true;
    // otherwise it is simply overwritten.
    bool pfd_a_mano;
    RifiutoDerivati atteso;
  };
  const std::vector<Caso> casi{
      {"sd", [](auto& d) { d.lambda_sd = -1.0; }, false, RifiutoDerivati::LambdaNegativo},
      {"su", [](auto& d) { d.lambda_su = -1.0; }, false, RifiutoDerivati::LambdaNegativo},
      {"dd", [](auto& d) { d.lambda_dd = -0.5; }, false, RifiutoDerivati::LambdaNegativo},
      {"du before hdm",
       [](auto& d) {
         // Both rates are negative, so the code returned shows which check comes first.
         d.lambda_du = -1.0;
         d.lambda_du_hdm = -1.0;
       },
       false, RifiutoDerivati::LambdaNegativo},
      {"hdm before interval",
       [](auto& d) {
         d.lambda_du_hdm = -2.0;
         d.diagnostic_test_interval_hours_hdm = -8.0;
       },
       false, RifiutoDerivati::LambdaDuHdmNegativo},
      {"interval", [](auto& d) { d.diagnostic_test_interval_hours_hdm = -8.0; }, false,
       RifiutoDerivati::IntervalloDiagnosticoNegativo},
      {"pfd by hand", [](auto& d) { d.pfd_value = -1e-3; }, true, RifiutoDerivati::PfdNegativo},
      {"rates before pfd",
       [](auto& d) {
         d.pfd_value = -1e-3;
         d.lambda_dd = -1.0;
       },
       true, RifiutoDerivati::LambdaNegativo},
      // Rates whose derived values cannot be finite numbers.
      {"du too large for the pfd", [](auto& d) { d.lambda_du = 1e308; }, false, RifiutoDerivati::LambdaDuFuoriScala},
      {"dd and du too large for their sum",
       [](auto& d) {
         // 1.7e308 + 1e308 is beyond the largest double, about 1.8e308, though each rate alone is
         // finite. The PFD counts as entered by hand, so the case does not depend on deriving it
         // from λDU.
         d.lambda_dd = 1.7e308;
         d.lambda_du = 1e308;
       },
       true, RifiutoDerivati::LambdaDdFuoriScala},
  };
  for (const auto& c : casi) {
    DispositivoCalcolo d = dispositivo();
    // Set before imposta so that a case can override it. It also gives the function something to
    // derive, so a write made before the refusal would change the fields compared below.
    d.lambda_du = 100.0;
    c.imposta(d);
    // Copied after imposta, so the comparison is with the inputs of the case and not with the bare
    // device.
    const DispositivoCalcolo prima = d;
    const auto r = dispositivo_calcola_derivati(d, c.pfd_a_mano, false);
    ASSERT_TRUE(r.has_value()) << c.nome;
    EXPECT_EQ(*r, c.atteso) << c.nome;
    EXPECT_EQ(d.lambda_d, prima.lambda_d) << c.nome;
    EXPECT_EQ(d.pfd_value, prima.pfd_value) << c.nome;
    EXPECT_EQ(d.lambda_du_hdm, prima.lambda_du_hdm) << c.nome;
    EXPECT_EQ(d.pfh_value_hdm, prima.pfh_value_hdm) << c.nome;
  }
}

TEST(DerivatiDispositivo, ZeroAndNotANumberAreNotNegative) {
  DispositivoCalcolo d = dispositivo();
  d.lambda_sd = 0.0;
  d.lambda_du = 0.0;
  // NaN compares false with everything, so a "less than zero" check lets it through.
  d.lambda_du_hdm = std::numeric_limits<double>::quiet_NaN();
  d.diagnostic_test_interval_hours_hdm = 0.0;
  EXPECT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  DispositivoCalcolo p = dispositivo();
  p.pfd_value = 0.0;
  EXPECT_FALSE(dispositivo_calcola_derivati(p, true, false).has_value());
}

TEST(DerivatiDispositivo, NegativePfdNotEnteredByHandIsRecomputed) {
  DispositivoCalcolo d = dispositivo();
  d.lambda_du = 100.0;
  d.pfd_value = -5.0;
  ASSERT_FALSE(dispositivo_calcola_derivati(d, false, false).has_value());
  vicino(d.pfd_value, 4.32e-4);
}

TEST(DerivatiDispositivo, RefusalsGiveValidationKeysAndTexts) {
  EXPECT_EQ(rifiuto_derivati_errore(RifiutoDerivati::LambdaNegativo).key(), "validation.lambda_negative");
  EXPECT_EQ(rifiuto_derivati_errore(RifiutoDerivati::LambdaDuHdmNegativo).key(), "validation.lambda_du_hdm_negative");
  EXPECT_EQ(rifiuto_derivati_errore(RifiutoDerivati::IntervalloDiagnosticoNegativo).key(),
            "validation.diagnostic_interval_negative");
  EXPECT_EQ(rifiuto_derivati_errore(RifiutoDerivati::PfdNegativo).key(), "validation.pfd_negative");
  EXPECT_TRUE(rifiuto_derivati_errore(RifiutoDerivati::PfdNegativo).params().empty());
  // Overflow refusals carry the offending field as a parameter, unlike the negative PFD above. The
  // JSON is compared as exact text, so member order and spacing count too.
  EXPECT_EQ(json_scrivi(errore_json(rifiuto_derivati_errore(RifiutoDerivati::LambdaDuFuoriScala))),
            R"({"key":"validation.number_overflow","params":{"field":"lambda_du"}})");
  EXPECT_EQ(rifiuto_derivati_testo(RifiutoDerivati::LambdaNegativo), "λ values cannot be negative.");
  EXPECT_EQ(rifiuto_derivati_testo(RifiutoDerivati::LambdaDuHdmNegativo), "The λDU HDM value cannot be negative.");
  EXPECT_EQ(rifiuto_derivati_testo(RifiutoDerivati::IntervalloDiagnosticoNegativo),
            "The HDM diagnostic test interval cannot be negative.");
  EXPECT_EQ(rifiuto_derivati_testo(RifiutoDerivati::PfdNegativo), "The PFD value cannot be negative.");
}

TEST(DerivatiDispositivo, CompositeKeepsItsValuesInsteadOfBecomingPerfect) {
  // A composite gets these values from its components; without components it
  // must not turn into a device with λ = 0 and PFD = 0.
  DispositivoCalcolo vuoto = dispositivo();
  vuoto.is_composite = true;
  vuoto.pfd_value = 0.0;
  const DispositivoCalcolo prima = vuoto;
  // Accepted without a refusal, yet nothing is derived.
  ASSERT_FALSE(dispositivo_calcola_derivati(vuoto, false, false).has_value());
  EXPECT_FALSE(vuoto.lambda_d.has_value());
  EXPECT_FALSE(vuoto.pfh_value_hdm.has_value());  // the high-demand calculation reports it as missing
  EXPECT_FALSE(vuoto.lambda_du_hdm.has_value());
  EXPECT_EQ(vuoto.pfd_value, prima.pfd_value);

  // A composite holding the values of its last aggregation keeps them.
  DispositivoCalcolo c = dispositivo();
  c.is_composite = true;
  // Deriving from these rates would give a PFD of 2.7e-7 × 4320 = 1.1664e-3 and a PFH of 2.7e-7,
  // so the different stored values prove that they were kept.
  c.lambda_du = 270.0;
  c.lambda_dd = 40.0;
  c.lambda_du_hdm = 270.0;
  c.pfd_value = 1.5e-3;
  c.pfh_value_hdm = 2.9e-7;
  c.lambda_d = 3.1e-7;
  ASSERT_FALSE(dispositivo_calcola_derivati(c, false, false).has_value());
  EXPECT_EQ(c.pfd_value, 1.5e-3);
  EXPECT_EQ(c.pfh_value_hdm, 2.9e-7);
  EXPECT_EQ(c.lambda_d, 3.1e-7);

  // Refusals still apply to a composite, a negative stored PFD included.
  DispositivoCalcolo n = dispositivo();
  n.is_composite = true;
  n.lambda_du = -3.0;
  EXPECT_EQ(dispositivo_calcola_derivati(n, false, false), RifiutoDerivati::LambdaNegativo);
  DispositivoCalcolo p = dispositivo();
  p.is_composite = true;
  // Refused even with the flag false: a composite's stored PFD is not recomputed, so a negative
  // one would remain.
  p.pfd_value = -1e-4;
  EXPECT_EQ(dispositivo_calcola_derivati(p, false, false), RifiutoDerivati::PfdNegativo);
}

}  // namespace
}  // namespace vlm
