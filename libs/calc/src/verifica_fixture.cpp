// Fixtures and shared routines of the verification suite's case functions.
#include <charconv>

#include "calc/moon.h"
#include "calc/rischio.h"
#include "calc/verifica_casi.h"

namespace vlm {

namespace {

// A number as plain text, shortest form that reads back: 500, 10, 0.5.
std::string numero_semplice(double x) {
  // std::to_chars adds no terminating zero, so the string is built from the start of the buffer
  // and the returned end. The shortest form of a double needs at most 24 characters, so 64 leave
  // room.
  char buf[64];
  auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, x);
  if (ec != std::errc()) invariante_violata("numero del dispositivo di prova non scrivibile");
  return std::string(buf, fine);
}

}  // namespace

// Gives the same SIL to sff_sil and sil_capable, so that neither is stricter than the other.
// Fields are set one by one, so a case does not hang on the defaults of the struct. The model name
// comes from the rate: 300 gives "D300", 0.5 gives "D0.5".
DispositivoSif dispositivo_prova(double lambda_du_fit, Sil sil) {
  DispositivoSif d;
  d.lambda_sd = 0.0;
  d.lambda_su = 0.0;
  d.lambda_dd = 0.0;
  d.lambda_du = lambda_du_fit;
  d.lambda_du_hdm = 0.0;
  d.lambda_d = 0.0;
  d.sff_hft0.reset();
  d.test_interval = 12;
  d.mtbf_hours.reset();
  d.diagnostic_test_interval_hours_hdm.reset();
  d.pfh_value_hdm.reset();
  d.proof_test_coverage.reset();
  d.manufacturer = "Validation";
  d.model = "D" + numero_semplice(lambda_du_fit);
  d.hft = 0;
  d.pfd_value = 0;
  d.sff_sil = sil;
  d.sil_capable = sil;
  d.silMaxAltaDomanda.reset();
  d.arch_type = true;
  d.route = false;
  d.sff_sil_manual = false;
  d.is_composite = false;
  d.quantity = 1;
  d.tag_numbers = "";
  return d;
}

IngressoSottosistema sottosistema_prova(std::string voting, double beta, std::vector<DispositivoSif> dispositivi) {
  IngressoSottosistema s;
  s.voting = std::move(voting);
  s.beta_factor = beta;
  s.beta_d.reset();
  s.sc_independence = false;
  s.dispositivi = std::move(dispositivi);
  return s;
}

// The three subsystems start without devices; a case replaces those it needs, as
// sif_prova_riferimento does.
IngressoSif ingresso_sif_base() {
  IngressoSif i;
  i.proof_test_interval.reset();
  i.input = sottosistema_prova("1oo1", 0.05, {});
  i.logic = sottosistema_prova("1oo1", 0.05, {});
  i.output = sottosistema_prova("1oo1", 0.05, {});
  i.mission_time_years.reset();
  i.mttr_hours.reset();
  i.sc_justification = "";
  i.demand_mode = false;
  i.pfd_model = false;
  i.detected_failures_trip = true;
  i.sil_target = 1;
  return i;
}

// Only the SIL of the logic device varies between cases. The rates stay at two 300 FIT sensors in
// 1oo2, 10 FIT for the logic and 200 FIT for the output.
IngressoSif sif_prova_riferimento(Sil sil_logica) {
  IngressoSif i = ingresso_sif_base();
  i.input = sottosistema_prova("1oo2", 0.1, {dispositivo_prova(300, 3), dispositivo_prova(300, 3)});
  i.logic = sottosistema_prova("1oo1", 0.1, {dispositivo_prova(10, sil_logica)});
  i.output = sottosistema_prova("1oo1", 0.1, {dispositivo_prova(200, 3)});
  i.proof_test_interval = 12;
  i.sil_target = 2;
  i.demand_mode = false;
  return i;
}

// is_composite must be true, because dispositivo_applica_composito leaves other devices unchanged.
DispositivoCalcolo composito_prova() {
  DispositivoCalcolo d;
  d.lambda_sd = 0.0;
  d.lambda_su = 0.0;
  d.lambda_dd = 0.0;
  d.lambda_du = 0.0;
  d.lambda_du_hdm = 0.0;
  d.lambda_d = 0.0;
  d.sff_hft0.reset();
  d.test_interval = 12;
  d.manufacturer = "";
  d.model = "";
  d.hft = 0;
  d.sff_sil = 1;
  d.sil_capable.reset();
  d.arch_type = true;
  d.route = false;
  d.is_composite = true;
  return d;
}

std::string caso_sil_testo(Sil sil) { return "SIL " + std::to_string(static_cast<unsigned>(sil)); }

// Keeps two results apart: no SIL at all is an error outcome "none", while a SIL of 0 is a valid
// value shown as "not allowed".
UscitaCaso caso_sil_architetturale(std::optional<Sil> sil) {
  if (!sil) return ErroreCaso{"none"};
  if (*sil == 0) return ValoreIngresso::testo("not allowed");
  return ValoreIngresso::testo(caso_sil_testo(*sil));
}

// A failed calculation is returned as the text of its error, so a case can also expect a failure.
UscitaCaso caso_pfd_totale(const IngressoSif& ingresso) {
  auto r = sif_calcola(ingresso);
  if (!r.ok()) return ErroreCaso{errore_calcolo_testo(r.errore())};
  return ValoreIngresso::numero(r->pfdTotale);
}

UscitaCaso caso_spurio_annuo(const IngressoSif& ingresso) {
  auto r = sif_calcola(ingresso);
  if (!r.ok()) return ErroreCaso{errore_calcolo_testo(r.errore())};
  return ValoreIngresso::numero(r->spurio.totaleAnno);
}

UscitaCaso caso_conformita_esito(const IngressoSif& ingresso, const CapacitaSistematiche& sc_ingresso,
                                 std::string_view codice) {
  auto r = sif_calcola(ingresso);
  if (!r.ok()) return ErroreCaso{errore_calcolo_testo(r.errore())};
  CapacitaSistematicheSif capacita;
  capacita.input = sc_ingresso;
  // Logic and output get one capability of 4 per device. The lists must follow the device counts,
  // since a device without an entry counts as not recorded.
  capacita.logic.assign(ingresso.logic.dispositivi.size(), std::uint8_t{4});
  capacita.output.assign(ingresso.output.dispositivi.size(), std::uint8_t{4});
  const Conformita c = conformita_valuta(ingresso, *r, capacita, std::nullopt);
  for (const Controllo& k : c.controlli) {
    if (k.codice != codice || k.sottosistema != Sottosistema::input) continue;
    // A finding on the whole subsystem has no device index and is accepted; among device findings
    // only the first device's counts.
    if (k.indiceDispositivo && *k.indiceDispositivo != 0) continue;
    return ValoreIngresso::testo(std::string(esito_controllo_testo(k.esito)));
  }
  return ErroreCaso{"control " + std::string(codice) + " not found"};
}

UscitaCaso caso_matrice_rischio(std::int64_t severita, std::int64_t probabilita) {
  const auto cella = matrice_rischio_cella(severita, probabilita);
  if (!cella) return ErroreCaso{"cell not found"};
  return ValoreIngresso::testo(std::string(livello_rischio_testo(cella->risk_level)) + " / " +
                               caso_sil_testo(cella->sil_target));
}

// Without rows the device keeps its starting values, so the text is "type B, HFT 0, SIL 1".
UscitaCaso caso_composito_testo(const std::vector<RigaComponente>& righe) {
  DispositivoCalcolo d = composito_prova();
  dispositivo_applica_composito(d, righe);
  if (!d.sff_sil) return ErroreCaso{"none"};
  std::string t = "type ";
  t += d.arch_type ? "B" : "A";
  t += ", HFT " + std::to_string(d.hft) + ", ";
  t += *d.sff_sil == 0 ? std::string("not allowed") : caso_sil_testo(*d.sff_sil);
  return ValoreIngresso::testo(std::move(t));
}

}  // namespace vlm
