// Case functions of units and derived device values, SIL bands, architectural
// constraints and composite devices.
#include "calc/composito.h"
#include "calc/derivati.h"
#include "calc/valuta.h"
#include "calc/verifica_casi.h"

namespace vlm {

namespace {

UscitaCaso numero(double x) { return ValoreIngresso::numero(x); }

// ---- Derived device values --------------------------------------------------

enum class Derivato { lambda_d, mtbf, pfh, pfd };

// Derives the device's values as a device write does (no value entered by
// hand) and reads one of them.
UscitaCaso derivato(DispositivoCalcolo d, Derivato quale) {
  // The device is a by-value copy, so the derived values are written into it and read back below
  // without touching the caller's. A refusal becomes the error text of the case.
  if (auto rifiuto = dispositivo_calcola_derivati(d, false, false)) return ErroreCaso{rifiuto_derivati_testo(*rifiuto)};
  std::optional<double> v;
  switch (quale) {
    case Derivato::lambda_d: v = d.lambda_d; break;
    case Derivato::mtbf: v = d.mtbf_hours; break;
    case Derivato::pfh: v = d.pfh_value_hdm; break;
    case Derivato::pfd: v = d.pfd_value; break;
  }
  // The derivation can succeed and still leave the chosen value empty; that is reported as "none"
  // and not as 0, which giudica would compare as a number.
  if (!v) return ErroreCaso{"none"};
  return numero(*v);
}

// Sets just the two dangerous rates; the other fields keep the defaults of DispositivoCalcolo.
DispositivoCalcolo dispositivo_dd_du(double dd, double du) {
  DispositivoCalcolo d;
  d.lambda_dd = dd;
  d.lambda_du = du;
  return d;
}

// An absent interval is passed on as absent, which lets a case try the derivation without one.
DispositivoCalcolo dispositivo_du(double du, std::optional<std::int64_t> mesi) {
  DispositivoCalcolo d;
  d.lambda_du = du;
  d.test_interval = mesi;
  return d;
}

// ---- SIL bands ----------------------------------------------------------------

UscitaCaso banda(double valore, bool alta_domanda) {
  // The SIL is turned into text, so a band case either matches or fails, with no tolerance between
  // neighbouring SILs.
  return ValoreIngresso::testo(caso_sil_testo(sil_probabilistico(valore, alta_domanda)));
}

// ---- Architectural constraints -----------------------------------------------

constexpr bool TIPO_A = false;
// Named so that the route_1h calls read clearly: arch_type true selects TABELLA_TIPO_B.
constexpr bool TIPO_B = true;

// Route 1H device of the given type and HFT, SFF as a fraction or absent.
UscitaCaso route_1h(bool tipo_b, std::int64_t hft, std::optional<double> sff) {
  DispositivoCalcolo d;
  d.arch_type = tipo_b;
  // Must be false, because with route set dispositivo_sil_architetturale ignores type and SFF.
  d.route = false;
  d.hft = hft;
  d.sff_hft0 = sff;
  return caso_sil_architetturale(dispositivo_sil_architetturale(d));
}

// Type and SFF are not set, as this route reads only the HFT.
DispositivoCalcolo dispositivo_2h(std::int64_t hft) {
  DispositivoCalcolo d;
  d.route = true;
  d.hft = hft;
  return d;
}

// A Route 2H device with SIL capability 4 and its SIL from SFF as the device
// write stores it, counted in a high-demand SIF.
UscitaCaso route_2h_alta_domanda(std::int64_t hft) {
  DispositivoCalcolo d = dispositivo_2h(hft);
  d.sil_capable = 4;
  // Computed from the HFT set just before, so the order matters. With capability 4 the minimum is
  // then decided by this value and by the high-demand cap.
  d.sff_sil = dispositivo_sil_architetturale(d);
  return caso_sil_architetturale(dispositivo_sil_in_sif(d, true));
}

// A device with SIL capability 3 and the given SIL from SFF, in a low-demand SIF.
UscitaCaso capacita_e_sff(Sil sff_sil) {
  DispositivoCalcolo d;
  d.sil_capable = 3;
  d.sff_sil = sff_sil;
  // Low demand skips the high-demand caps, so the result is simply the lower of the two SILs.
  return caso_sil_architetturale(dispositivo_sil_in_sif(d, false));
}

DispositivoSif in_sif(const DispositivoCalcolo& d) {
  DispositivoSif s;
  // Assigns the whole device part at once, so whatever was derived or stored on d travels into the
  // SIF; quantity and tags belong to DispositivoSif and are set afterwards.
  static_cast<DispositivoCalcolo&>(s) = d;
  s.quantity = 1;
  s.tag_numbers = "";
  return s;
}

// Base SIF in high demand, 12 months, target SIL 2, all subsystems empty.
IngressoSif sif_alta_domanda_vuota() {
  // With all three subsystems empty, a case that fills one of them gets a minimum that comes from
  // its own device alone.
  IngressoSif i = ingresso_sif_base();
  i.demand_mode = true;
  i.proof_test_interval = 12;
  i.sil_target = 2;
  i.input = sottosistema_prova("1oo1", 0, {});
  i.logic = sottosistema_prova("1oo1", 0, {});
  i.output = sottosistema_prova("1oo1", 0, {});
  return i;
}

// ---- Composite devices -------------------------------------------------------

RigaComponente riga(DispositivoCalcolo d, std::int64_t quantita, std::string voting, double beta) {
  // One row of a composite: the component, how many there are, how they vote and their beta.
  RigaComponente r;
  r.dispositivo = std::move(d);
  r.q_componente = quantita;
  r.v_componente = std::move(voting);
  r.b_componente = beta;
  return r;
}

// A component with the four rates in FIT, SIL from SFF 1 and the given
// capability, type and route.
DispositivoCalcolo componente(double sd, double su, double dd, double du, Sil capacita, bool tipo_b,
                              std::optional<double> sff = std::nullopt, bool route_2h = false) {
  DispositivoCalcolo d;
  d.lambda_sd = sd;
  d.lambda_su = su;
  d.lambda_dd = dd;
  d.lambda_du = du;
  // Kept low on purpose as an input: a composite that took its SIL from the components' sff_sil
  // would show 1.
  d.sff_sil = 1;
  d.sil_capable = capacita;
  d.arch_type = tipo_b;
  d.route = route_2h;
  d.sff_hft0 = sff;
  return d;
}

// The element of the composite architecture cases: λDU 10 FIT, capability 4.
DispositivoCalcolo elemento(bool tipo_b, std::optional<double> sff, bool route_2h = false) {
  // Equal rates and capability for each element leave type, SFF and route as what sets the cases
  // apart.
  return componente(0, 0, 0, 10, 4, tipo_b, sff, route_2h);
}

UscitaCaso sff_composito(const std::vector<RigaComponente>& righe) {
  DispositivoCalcolo d = composito_prova();
  // Must run before sff_hft0 is read, since the composite takes its values from the rows in this
  // call.
  dispositivo_applica_composito(d, righe);
  if (!d.sff_hft0) return ErroreCaso{"none"};
  return numero(*d.sff_hft0);
}

}  // namespace

// ---- UNIT: units and conversions ---------------------------------------------

UscitaCaso caso_unit_01() { return derivato(dispositivo_dd_du(300, 100), Derivato::lambda_d); }
// The same device as caso_unit_01: 400 FIT is 4e-7 per hour, whose reciprocal is 2.5e6 hours.
UscitaCaso caso_unit_02() { return derivato(dispositivo_dd_du(300, 100), Derivato::mtbf); }

UscitaCaso caso_unit_03() {
  DispositivoCalcolo d;
  // 50 FIT is 5e-8 per hour, one FIT being one failure in 1e9 hours.
  d.lambda_du_hdm = 50;
  return derivato(d, Derivato::pfh);
}

UscitaCaso caso_unit_04() { return derivato(dispositivo_du(100, 36), Derivato::pfd); }
// Same rate as caso_unit_04 but no test interval; if no PFD comes out, derivato reports "none".
UscitaCaso caso_unit_05() { return derivato(dispositivo_du(100, std::nullopt), Derivato::pfd); }

// ---- BAND: SIL bands ---------------------------------------------------------

UscitaCaso caso_band_01() { return banda(1.0e-1, false); }
// The lower limit belongs to its band, so 1e-2 is still SIL 1, while 9.99e-3 in the next case
// falls through to SIL 2.
UscitaCaso caso_band_02() { return banda(1.0e-2, false); }
UscitaCaso caso_band_03() { return banda(9.99e-3, false); }
// On the lower limit of SIL 3, which it reaches; 9.99e-5 in the next case slips into SIL 4.
UscitaCaso caso_band_04() { return banda(1.0e-4, false); }
UscitaCaso caso_band_05() { return banda(9.99e-5, false); }
// Below the lower limit of the SIL 4 band, so the loop finds no row and the final return gives 4.
UscitaCaso caso_band_06() { return banda(5.0e-6, false); }
// The same 1e-5 that is the lower limit of SIL 4 in low demand is the upper limit of SIL 1 in high
// demand, so it reaches no SIL here.
UscitaCaso caso_band_07() { return banda(1.0e-5, true); }
UscitaCaso caso_band_08() { return banda(1.0e-6, true); }
// On the lower limit of the high-demand SIL 3 band; 9.99e-9 in the next case gives SIL 4.
UscitaCaso caso_band_09() { return banda(1.0e-8, true); }
UscitaCaso caso_band_10() { return banda(9.99e-9, true); }

UscitaCaso caso_band_11() {
  // The upper limit of the low-demand SIL 3 band, 1e-3.
  const auto limite = misura_target(3, false);
  if (!limite) return ErroreCaso{"none"};
  return numero(*limite);
}

// ---- ARCH: architectural constraints and composite devices -------------------

UscitaCaso caso_arch_01() { return route_1h(TIPO_A, 0, 0.599); }
// 0.6 becomes 60 percent and enters row 1, giving SIL 2, where 0.599 in the case before stays in
// row 0 with SIL 1. The cases up to caso_arch_24 walk both tables in this way, on either side of
// the first limit and on the other two.
UscitaCaso caso_arch_02() { return route_1h(TIPO_A, 0, 0.6); }
UscitaCaso caso_arch_03() { return route_1h(TIPO_A, 0, 0.9); }
// Row 3 gives SIL 3 at HFT 0, the same as row 2: for Type A the last step in SFF brings nothing.
UscitaCaso caso_arch_04() { return route_1h(TIPO_A, 0, 0.99); }
UscitaCaso caso_arch_05() { return route_1h(TIPO_A, 1, 0.599); }
UscitaCaso caso_arch_06() { return route_1h(TIPO_A, 1, 0.6); }
UscitaCaso caso_arch_07() { return route_1h(TIPO_A, 1, 0.9); }
UscitaCaso caso_arch_08() { return route_1h(TIPO_A, 1, 0.99); }
UscitaCaso caso_arch_09() { return route_1h(TIPO_A, 2, 0.599); }
UscitaCaso caso_arch_10() { return route_1h(TIPO_A, 2, 0.6); }
UscitaCaso caso_arch_11() { return route_1h(TIPO_A, 2, 0.9); }
UscitaCaso caso_arch_12() { return route_1h(TIPO_A, 2, 0.99); }
// Type B in the lowest row without fault tolerance is the one entry of the two tables that gives
// SIL 0.
UscitaCaso caso_arch_13() { return route_1h(TIPO_B, 0, 0.599); }
UscitaCaso caso_arch_14() { return route_1h(TIPO_B, 0, 0.6); }
UscitaCaso caso_arch_15() { return route_1h(TIPO_B, 0, 0.9); }
UscitaCaso caso_arch_16() { return route_1h(TIPO_B, 0, 0.99); }
UscitaCaso caso_arch_17() { return route_1h(TIPO_B, 1, 0.599); }
UscitaCaso caso_arch_18() { return route_1h(TIPO_B, 1, 0.6); }
UscitaCaso caso_arch_19() { return route_1h(TIPO_B, 1, 0.9); }
UscitaCaso caso_arch_20() { return route_1h(TIPO_B, 1, 0.99); }
UscitaCaso caso_arch_21() { return route_1h(TIPO_B, 2, 0.599); }
UscitaCaso caso_arch_22() { return route_1h(TIPO_B, 2, 0.6); }
UscitaCaso caso_arch_23() { return route_1h(TIPO_B, 2, 0.9); }
UscitaCaso caso_arch_24() { return route_1h(TIPO_B, 2, 0.99); }
// Just below a limit: 89.9 percent stays in row 1 and gives SIL 2, where 0.9 gives 3.
UscitaCaso caso_arch_25() { return route_1h(TIPO_A, 0, 0.899); }
// 98.9 percent stays in row 2, so Type B at HFT 1 gives SIL 3 and not 4.
UscitaCaso caso_arch_26() { return route_1h(TIPO_B, 1, 0.989); }
UscitaCaso caso_arch_27() { return route_1h(TIPO_B, 2, 0.599); }
// Without an SFF the lowest row applies: SIL 1 here, then 3 at HFT 2, and for Type B 0 at HFT 0
// and 1 at HFT 1.
UscitaCaso caso_arch_28() { return route_1h(TIPO_A, 0, std::nullopt); }
UscitaCaso caso_arch_29() { return route_1h(TIPO_A, 2, std::nullopt); }
UscitaCaso caso_arch_30() { return route_1h(TIPO_B, 0, std::nullopt); }
UscitaCaso caso_arch_31() { return route_1h(TIPO_B, 1, std::nullopt); }

// HFT 0, 1 and 2 give SIL 2, 3 and 4 on this route.
UscitaCaso caso_arch_32() { return caso_sil_architetturale(dispositivo_sil_architetturale(dispositivo_2h(0))); }
UscitaCaso caso_arch_33() { return caso_sil_architetturale(dispositivo_sil_architetturale(dispositivo_2h(1))); }
UscitaCaso caso_arch_34() { return caso_sil_architetturale(dispositivo_sil_architetturale(dispositivo_2h(2))); }

// HFT 0 stores an sff_sil of 2, and the high-demand cap then lowers it to 1.
UscitaCaso caso_arch_35() { return route_2h_alta_domanda(0); }
// With HFT 1 the stored value is 3 and the cap does not apply, so the minimum with capability 4
// stays 3.
UscitaCaso caso_arch_36() { return route_2h_alta_domanda(1); }

UscitaCaso caso_arch_37() {
  DispositivoCalcolo d;
  d.lambda_sd = 0.0;
  d.lambda_su = 0.0;
  d.lambda_dd = 0.0;
  d.lambda_du = 0.0;
  d.lambda_du_hdm = 0.0;
  d.lambda_d = 0.0;
  d.test_interval = 12;
  d.diagnostic_test_interval_hours_hdm = 8;
  d.pfh_value_hdm = 1.0e-8;
  d.hft = 0;
  d.sff_sil = 2;
  d.sil_capable = 3;
  // Route set with HFT 0 in a high-demand SIF: the minimum of capability 3 and sff_sil 2 is 2, and
  // the cap brings it to 1.
  d.route = true;
  d.arch_type = true;
  d.manufacturer = "";
  d.model = "";
  IngressoSif i = sif_alta_domanda_vuota();
  // The only device in the SIF, so its own SIL is the result for the whole loop.
  i.logic = sottosistema_prova("1oo1", 0, {in_sif(d)});
  return caso_sil_architetturale(sif_sil_architetturale(i));
}

UscitaCaso caso_arch_38() { return capacita_e_sff(2); }
// A stored SIL of 0 is a real constraint and not a missing value, so it wins over capability 3.
UscitaCaso caso_arch_39() { return capacita_e_sff(0); }

// SFF is the share of failures that are safe or detected: (0 + 80 + 400) / 520, about 0.923.
UscitaCaso caso_arch_40() { return sff_composito({riga(componente(0, 80, 400, 40, 3, TIPO_B), 1, "1oo1", 0)}); }

UscitaCaso caso_arch_41() {
  // Two components in series pool their rates: safe 460, detected 40 and undetected 270 give 500 /
  // 770, about 0.649.
  return sff_composito({
      riga(componente(0, 200, 0, 160, 3, TIPO_B), 1, "1oo1", 0),
      riga(componente(10, 250, 40, 110, 3, TIPO_B), 1, "1oo1", 0),
  });
}

UscitaCaso caso_arch_42() {
  // At HFT 0 the Type A table gives SIL 2 for an SFF of 0.86 and 3 for 0.95, so the two elements
  // do not reach the same SIL.
  return caso_composito_testo({
      riga(elemento(TIPO_A, 0.86), 1, "1oo1", 0.1),
      riga(elemento(TIPO_A, 0.95), 1, "1oo1", 0.1),
  });
}

UscitaCaso caso_arch_43() {
  // Mixes the types: at HFT 0 the Type A element gives 3 and the Type B element with 0.7 gives 1.
  return caso_composito_testo({
      riga(elemento(TIPO_A, 0.95), 1, "1oo1", 0.1),
      riga(elemento(TIPO_B, 0.7), 1, "1oo1", 0.1),
  });
}

UscitaCaso caso_arch_44() {
  // Same elements as caso_arch_43, but the Type B one is doubled in 1oo2. That tolerates one
  // fault, and at HFT 1 an SFF of 0.7 gives SIL 2 instead of 1.
  return caso_composito_testo({
      riga(elemento(TIPO_A, 0.95), 1, "1oo1", 0.1),
      riga(elemento(TIPO_B, 0.7), 2, "1oo2", 0.1),
  });
}

UscitaCaso caso_arch_45() {
  DispositivoCalcolo composito = composito_prova();
  // Set before the rows are applied, as the composite's own capability; a 0 or an absent value
  // would drop out of the minimum in dispositivo_sil_in_sif.
  composito.sil_capable = 3;
  const std::vector<RigaComponente> righe = {
      riga(elemento(TIPO_B, std::nullopt, true), 1, "1oo1", 0.1),
      riga(elemento(TIPO_A, 0.95), 1, "1oo1", 0.1),
  };
  // Applied before in_sif copies the device, so what the call writes into the composite reaches
  // the SIF check.
  dispositivo_applica_composito(composito, righe);
  composito.diagnostic_test_interval_hours_hdm = 8;
  IngressoSif i = sif_alta_domanda_vuota();
  // High demand matters here, since one element is on Route 2H without redundancy and the
  // high-demand caps are read only in this mode.
  i.output = sottosistema_prova("1oo1", 0, {in_sif(composito)});
  return caso_sil_architetturale(sif_sil_architetturale(i));
}

}  // namespace vlm
