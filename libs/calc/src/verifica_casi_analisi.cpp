// Case functions of LOPA, the default risk matrix and the conformity findings
// (minimum HFT and systematic capability).
#include <array>

#include "calc/conformita.h"
#include "calc/lopa.h"
#include "calc/verifica_casi.h"

namespace vlm {

namespace {

UscitaCaso numero(double x) { return ValoreIngresso::numero(x); }

// A scenario without a target frequency (0): only the arithmetic of the layers.
constexpr double SENZA_TARGET = 0;

// Acceptance word of a scenario.
std::string_view accettazione_testo(const std::optional<bool>& accettabile) {
  // An absent verdict means there was no target to judge against, which is kept apart from a
  // negative verdict.
  if (!accettabile) return "no target";
  return *accettabile ? "acceptable" : "not acceptable";
}

// The HFT goes out as text, so giudica compares it exactly and the tolerance plays no part.
UscitaCaso hft_minima(Sil sil, bool alta_domanda) {
  return ValoreIngresso::testo(std::to_string(hft_richiesta(sil, alta_domanda)));
}

// Base SIF, 12 months, low demand, with the given target and input subsystem.
IngressoSif sif_conformita(Sil sil_target, IngressoSottosistema ingresso) {
  // Starts from the base SIF and overwrites what the checks depend on. Logic and output are given
  // empty device lists, so the input subsystem alone supplies the devices under test.
  IngressoSif i = ingresso_sif_base();
  i.proof_test_interval = 12;
  i.demand_mode = false;
  i.sil_target = sil_target;
  i.input = std::move(ingresso);
  i.logic = sottosistema_prova("1oo1", 0, {});
  i.output = sottosistema_prova("1oo1", 0, {});
  return i;
}

// The systematic-capability cases: one 100 FIT SIL 3 device in 1oo1.
UscitaCaso capacita_sistematica(Sil sil_target, std::optional<std::uint8_t> sc) {
  // {sc} holds one entry for the single device, and std::nullopt stands for a capability that is
  // not declared.
  return caso_conformita_esito(sif_conformita(sil_target, sottosistema_prova("1oo1", 0, {dispositivo_prova(100, 3)})),
                               {sc}, "capacita_sistematica");
}

}  // namespace

// ---- LOPA: LOPA arithmetic ---------------------------------------------------

UscitaCaso caso_lopa_01() {
  // In LOPA the layer probabilities multiply the initiating frequency, so 0.1 * 0.1 * 0.01 leaves
  // 1e-4.
  const std::array<double, 2> ipl = {0.1, 0.01};
  return numero(lopa_calcola(0.1, SENZA_TARGET, ipl).frequenzaMitigata);
}

UscitaCaso caso_lopa_02() {
  const std::array<double, 2> ipl = {0.1, 0.01};
  const EsitoLopa e = lopa_calcola(0.1, SENZA_TARGET, ipl);
  // The factor is optional, so an empty one becomes a case error instead of being read. The two
  // layers together reduce the frequency by 1 / (0.1 * 0.01) = 1000.
  if (!e.rrfOttenuta) return ErroreCaso{"none"};
  return numero(*e.rrfOttenuta);
}

UscitaCaso caso_lopa_03() {
  const std::array<double, 2> ipl = {0.1, 0.01};
  // The target equals the mitigated frequency of 1e-4 worked out for caso_lopa_01, so this case
  // sits on the acceptance limit. Verdict and SIL are joined in one text and must both match.
  const EsitoLopa e = lopa_calcola(0.1, 1.0e-4, ipl);
  return ValoreIngresso::testo(std::string(accettazione_testo(e.rischioAccettabile)) + " / " +
                               caso_sil_testo(e.silRichiesto));
}

UscitaCaso caso_lopa_04() {
  const std::array<double, 1> ipl = {0.1};
  // One layer leaves 1 * 0.1 = 0.1 against a target of 1e-5, so a further factor of 1e-4 is still
  // to be covered.
  const EsitoLopa e = lopa_calcola(1, 1.0e-5, ipl);
  if (!e.pfdAggiuntivaRichiesta) return ErroreCaso{"none"};
  return numero(*e.pfdAggiuntivaRichiesta);
}

// 1e-4 is the edge shared by the SIL 3 and SIL 4 bands in low demand.
UscitaCaso caso_lopa_05() { return ValoreIngresso::testo(caso_sil_testo(lopa_sil_richiesto(1.0e-4))); }

UscitaCaso caso_lopa_06() {
  // The layer leaves 0.5 * 0.1 = 0.05, and reaching 1e-3 takes a further factor of 0.02, which
  // lies inside the low-demand SIL 1 band.
  const std::array<double, 1> ipl = {0.1};
  return ValoreIngresso::testo(caso_sil_testo(lopa_calcola(0.5, 1.0e-3, ipl).silRichiesto));
}

// 0.1 is the upper edge of the low-demand SIL 1 band, the limit between SIL 1 and no SIL.
UscitaCaso caso_lopa_07() { return ValoreIngresso::testo(caso_sil_testo(lopa_sil_richiesto(0.1))); }

UscitaCaso caso_lopa_08() {
  const auto f = frequenza_tollerabile_predefinita(4);
  if (!f) return ErroreCaso{"none"};
  return numero(*f);
}

// ---- RISK: default risk matrix -----------------------------------------------

UscitaCaso caso_risk_01() { return caso_matrice_rischio(5, 5); }
// The first cell of the default table, low with SIL 0; caso_risk_01 takes the last one, very_high
// with SIL 4.
UscitaCaso caso_risk_02() { return caso_matrice_rischio(1, 1); }
// The middle cell, medium with SIL 2.
UscitaCaso caso_risk_03() { return caso_matrice_rischio(3, 3); }
// An off-diagonal cell: high, with SIL 2.
UscitaCaso caso_risk_04() { return caso_matrice_rischio(2, 5); }
// Medium with SIL 1, where caso_risk_03 has medium with SIL 2: the level alone does not fix the
// SIL.
UscitaCaso caso_risk_05() { return caso_matrice_rischio(4, 1); }

// ---- HFT: minimum hardware fault tolerance and its check ---------------------

UscitaCaso caso_hft_01() { return hft_minima(1, true); }
UscitaCaso caso_hft_02() { return hft_minima(2, false); }
// Differs from caso_hft_02 only in the demand mode, so the pair shows whether the mode changes the
// requirement.
UscitaCaso caso_hft_03() { return hft_minima(2, true); }
UscitaCaso caso_hft_04() { return hft_minima(3, false); }
UscitaCaso caso_hft_05() { return hft_minima(4, true); }

UscitaCaso caso_hft_06() {
  const DispositivoSif d = dispositivo_prova(100, 3);
  // Three equal devices in 2oo3, which tolerates one fault, with one capability entry per device.
  return caso_conformita_esito(sif_conformita(3, sottosistema_prova("2oo3", 0.1, {d, d, d})), {3, 3, 3}, "hft_minima");
}

UscitaCaso caso_hft_07() {
  // A single channel tolerates no fault. The declared capability of 3 equals the target, so it is
  // the redundancy that is put to the test.
  return caso_conformita_esito(sif_conformita(3, sottosistema_prova("1oo1", 0, {dispositivo_prova(100, 2)})), {3},
                               "hft_minima");
}

// ---- SC: systematic capability check -----------------------------------------

UscitaCaso caso_sc_01() { return capacita_sistematica(3, 3); }
// No capability is declared, which is a different input from one that is too low.
UscitaCaso caso_sc_02() { return capacita_sistematica(2, std::nullopt); }
// One step below the target, where caso_sc_01 has the two equal.
UscitaCaso caso_sc_03() { return capacita_sistematica(3, 2); }

}  // namespace vlm
