#include "calc/lopa.h"

#include <gtest/gtest.h>

#include <vector>

namespace vlm {
namespace {

TEST(Lopa, MitigatedFrequencyAndRiskReductionFollowTheLayersInOrder) {
  const std::vector<double> pfd{0.1, 0.01};
  const EsitoLopa e = lopa_calcola(0.1, 0.0, pfd);
  // Multiplied from the initiating frequency through the layers in list order.
  EXPECT_EQ(e.frequenzaMitigata, 1.0000000000000002e-4);
  ASSERT_TRUE(e.rrfOttenuta.has_value());
  EXPECT_EQ(*e.rrfOttenuta, 999.9999999999999);
  // No target: no verdict, no required PFD, SIL 0.
  EXPECT_FALSE(e.rischioAccettabile.has_value());
  EXPECT_FALSE(e.pfdAggiuntivaRichiesta.has_value());
  EXPECT_EQ(e.silRichiesto, 0);
}

TEST(Lopa, MitigatedFrequencyEqualToTargetUpToRoundingIsAcceptable) {
  const std::vector<double> pfd{0.1, 0.01};
  const EsitoLopa e = lopa_calcola(0.1, 1e-4, pfd);
  ASSERT_TRUE(e.rischioAccettabile.has_value());
  EXPECT_TRUE(*e.rischioAccettabile);
  EXPECT_FALSE(e.pfdAggiuntivaRichiesta.has_value());
  EXPECT_EQ(e.silRichiesto, 0);
}

TEST(Lopa, LayerOrderIsKeptBecauseRoundingDiffersAtBandEdges) {
  // The same PFDs in another order round differently; the result must be the
  // plain left-to-right product from f0.
  const std::vector<double> pfd{0.3, 0.1, 0.7};
  double atteso = 0.9;
  for (double p : pfd) atteso *= p;
  EXPECT_EQ(lopa_calcola(0.9, 0.0, pfd).frequenzaMitigata, atteso);
  const std::vector<double> altro{0.7, 0.3, 0.1};
  double atteso2 = 0.9;
  for (double p : altro) atteso2 *= p;
  EXPECT_EQ(lopa_calcola(0.9, 0.0, altro).frequenzaMitigata, atteso2);
}

TEST(Lopa, UnacceptableScenarioGivesRequiredPfdAndSil) {
  struct Caso {
    double f0, ft;
    std::vector<double> pfd;
    double mitigata, richiesta;
    int sil;
  };
  const std::vector<Caso> casi{
      {1.0, 1e-5, {0.1}, 0.1, 1e-4, 3},  // 1e-4 is the lower limit of the SIL 3 band
      {0.5, 1e-3, {0.1}, 0.05, 0.02, 1},
  };
  for (const auto& c : casi) {
    const EsitoLopa e = lopa_calcola(c.f0, c.ft, c.pfd);
    EXPECT_DOUBLE_EQ(e.frequenzaMitigata, c.mitigata);
    ASSERT_TRUE(e.rischioAccettabile.has_value());
    EXPECT_FALSE(*e.rischioAccettabile);
    ASSERT_TRUE(e.pfdAggiuntivaRichiesta.has_value());
    EXPECT_NEAR(*e.pfdAggiuntivaRichiesta, c.richiesta, c.richiesta * 1e-12);
    EXPECT_EQ(e.silRichiesto, c.sil);
  }
}

TEST(Lopa, RequiredSilBandEdges) {
  struct Caso {
    double pfd;
    int sil;
  };
  for (const auto& c :
       std::vector<Caso>{{0.1, 0}, {0.0999, 1}, {0.01, 1}, {0.00999, 2}, {0.001, 2}, {1e-4, 3}, {9.9e-5, 4}, {1e-7, 4}})
    EXPECT_EQ(lopa_sil_richiesto(c.pfd), c.sil) << c.pfd;
  // The same through the whole calculation: a required PFD of exactly 0.1.
  const std::vector<double> una{1.0};
  const EsitoLopa f = lopa_calcola(10.0, 1.0, una);
  EXPECT_EQ(f.rischioAccettabile, false);
  ASSERT_TRUE(f.pfdAggiuntivaRichiesta.has_value());
  EXPECT_EQ(*f.pfdAggiuntivaRichiesta, 0.1);
  EXPECT_EQ(f.silRichiesto, 0);
}

TEST(Lopa, WholeDecadesGiveTheSilOfTheirDecadeDespiteRounding) {
  // Initiating event 0.1 /yr against 1e-5 /yr: two layers of 0.1 leave a required PFD
  // of 1e-2 (SIL 1), three leave 1e-1 (SIL 0), although the products round a hair above
  // the decade and the quotients a hair below it.
  struct Caso {
    std::vector<double> pfd;
    double richiesta;
    int sil;
  };
  for (const auto& c : std::vector<Caso>{{{0.1}, 1e-3, 2}, {{0.1, 0.1}, 1e-2, 1}, {{0.1, 0.1, 0.1}, 1e-1, 0}}) {
    const EsitoLopa e = lopa_calcola(0.1, 1e-5, c.pfd);
    EXPECT_EQ(e.rischioAccettabile, false) << c.pfd.size();
    ASSERT_TRUE(e.pfdAggiuntivaRichiesta.has_value());
    EXPECT_NEAR(*e.pfdAggiuntivaRichiesta, c.richiesta, c.richiesta * 1e-12);
    EXPECT_EQ(e.silRichiesto, c.sil) << c.pfd.size();
  }
  // The margin is the rounding's, not a tolerance a real shortfall could hide in.
  EXPECT_EQ(lopa_sil_richiesto(0.01 * (1 - 1e-12)), 1);
  EXPECT_EQ(lopa_sil_richiesto(0.01 * (1 - 1e-6)), 2);
  EXPECT_EQ(lopa_sil_richiesto(0.1 * (1 - 1e-12)), 0);
  EXPECT_EQ(lopa_sil_richiesto(1e-4 * (1 - 1e-12)), 3);
}

TEST(Lopa, NoLayersAndZeroFrequencies) {
  const EsitoLopa e = lopa_calcola(0.2, 0.0, {});
  EXPECT_EQ(e.frequenzaMitigata, 0.2);
  EXPECT_EQ(e.rrfOttenuta, 1.0);
  const EsitoLopa z = lopa_calcola(0.0, 1e-4, {});
  EXPECT_EQ(z.frequenzaMitigata, 0.0);
  EXPECT_FALSE(z.rrfOttenuta.has_value());
  EXPECT_EQ(z.rischioAccettabile, true);
  // A zero PFD in a layer: nothing gets through, acceptable whenever there is a target.
  const std::vector<double> zero{0.1, 0.0};
  const EsitoLopa p = lopa_calcola(1.0, 1e-6, zero);
  EXPECT_FALSE(p.rrfOttenuta.has_value());
  EXPECT_EQ(p.rischioAccettabile, true);
  // Target 0: no verdict whatever the frequencies.
  EXPECT_FALSE(lopa_calcola(5.0, 0.0, zero).rischioAccettabile.has_value());
  EXPECT_FALSE(lopa_calcola(5.0, 0.0, {}).rischioAccettabile.has_value());
}

TEST(Lopa, ReferenceValues) {
  const std::vector<double> due{0.1, 0.01};
  EXPECT_NEAR(lopa_calcola(0.1, 0.0, due).frequenzaMitigata, 1e-4, 1e-4 * 1e-9);  // mitigated frequency
  EXPECT_NEAR(*lopa_calcola(0.1, 0.0, due).rrfOttenuta, 1000.0, 1000.0 * 1e-9);   // risk reduction
  const EsitoLopa accettabile = lopa_calcola(0.1, 1e-4, due);                     // acceptable / SIL 0
  EXPECT_EQ(accettabile.rischioAccettabile, true);
  EXPECT_EQ(accettabile.silRichiesto, 0);
  const std::vector<double> una{0.1};
  const EsitoLopa aggiuntiva = lopa_calcola(1.0, 1e-5, una);  // additional PFD 1e-4
  EXPECT_NEAR(*aggiuntiva.pfdAggiuntivaRichiesta, 1e-4, 1e-4 * 1e-9);
  EXPECT_EQ(lopa_sil_richiesto(1e-4), 3);                   // SIL 3
  EXPECT_EQ(lopa_calcola(0.5, 1e-3, una).silRichiesto, 1);  // SIL 1
  EXPECT_EQ(lopa_sil_richiesto(0.1), 0);                    // SIL 0
  EXPECT_EQ(frequenza_tollerabile_predefinita(4), 1e-4);    // severity 4
}

TEST(Lopa, DefaultTolerableFrequencies) {
  EXPECT_EQ(frequenza_tollerabile_predefinita(1), 1e-1);
  EXPECT_EQ(frequenza_tollerabile_predefinita(2), 1e-2);
  EXPECT_EQ(frequenza_tollerabile_predefinita(3), 1e-3);
  EXPECT_EQ(frequenza_tollerabile_predefinita(5), 1e-5);
  EXPECT_FALSE(frequenza_tollerabile_predefinita(0).has_value());
  EXPECT_FALSE(frequenza_tollerabile_predefinita(6).has_value());
  // The table lists severities 1 to 5 in order, each with a description.
  for (std::size_t i = 0; i < FREQUENZE_TOLLERABILI_PREDEFINITE.size(); ++i) {
    EXPECT_EQ(FREQUENZE_TOLLERABILI_PREDEFINITE[i].severity, i + 1);
    EXPECT_FALSE(FREQUENZE_TOLLERABILI_PREDEFINITE[i].description.empty());
  }
}

}  // namespace
}  // namespace vlm
