// Case functions of the probability families: PFDavg and PFH of MooN groups,
// whole SIFs, the extended model and spurious trips.
#include "calc/esteso.h"
#include "calc/moon.h"
#include "calc/valuta.h"
#include "calc/verifica_casi.h"

namespace vlm {

namespace {

UscitaCaso numero(double x) { return ValoreIngresso::numero(x); }

// The voting (M, N) as the subsystem calculation reads it. Every voting text of
// these cases is valid, so the channel count (the fallback of an unreadable
// text) plays no part.
std::pair<std::uint32_t, std::uint32_t> voting_gruppo(std::string_view voting) { return voting_interpreta(voting, 1); }

// PFDavg of a group: the formula the subsystem calculation applies to its
// channel rate (per hour), proof-test interval (hours) and β.
UscitaCaso pfd_gruppo(std::string_view voting, double lambda_ora, double t_ore, double beta) {
  auto [m, n] = voting_gruppo(voting);
  return numero(gruppo_pfd(m, n, lambda_ora, t_ore, beta).totale());
}

// PFH of a group with exposure time t (hours).
UscitaCaso pfh_gruppo(std::string_view voting, double lambda_ora, double beta, double t_ore) {
  auto [m, n] = voting_gruppo(voting);
  return numero(gruppo_pfh(m, n, lambda_ora, beta, t_ore).totale());
}

// Spurious trip rate of a group of channels with safe rate λS (per hour).
UscitaCaso spurio_gruppo(std::string_view voting, double lambda_s_ora, double beta, double mttr) {
  auto [m, n] = voting_gruppo(voting);
  return numero(gruppo_spurio(m, n, lambda_s_ora, beta, mttr));
}

// Extended-model parameters of `canali` identical channels.
ParametriEsteso parametri_esteso(std::string_view voting, CanaleEsteso canale, double beta, double beta_d, double t_ore,
                                 double missione_ore, double mttr) {
  auto [m, n] = voting_gruppo(voting);
  ParametriEsteso p;
  p.canali.assign(n, canale);
  p.beta = beta;
  p.betaD = beta_d;
  p.intervalloTest = t_ore;
  p.tempoMissione = missione_ore;
  p.mttr = mttr;
  p.m = m;
  p.n = n;
  return p;
}

UscitaCaso pfd_esteso(const ParametriEsteso& p) {
  auto [indipendente, comune] = esteso_pfd_medio(p);
  return numero(indipendente + comune);
}

UscitaCaso pfh_esteso(const ParametriEsteso& p) {
  auto [indipendente, comune] = esteso_pfh_medio(p);
  return numero(indipendente + comune);
}

// A subsystem without devices, as the SIF cases leave unused ones.
IngressoSottosistema vuoto() { return sottosistema_prova("1oo1", 0, {}); }

// Base SIF with a 12-month SIF interval, target SIL 2, logic and output empty.
IngressoSif sif_solo_ingresso(IngressoSottosistema ingresso) {
  IngressoSif i = ingresso_sif_base();
  i.proof_test_interval = 12;
  i.sil_target = 2;
  i.input = std::move(ingresso);
  i.logic = vuoto();
  i.output = vuoto();
  return i;
}

// Loop SIL and governing constraint: "SIL 2 / tie".
UscitaCaso sil_loop_e_vincolo(const IngressoSif& ingresso) {
  auto v = sif_valuta(ingresso);
  if (!v.ok()) return ErroreCaso{errore_calcolo_testo(v.errore())};
  return ValoreIngresso::testo(caso_sil_testo(v->silLoop) + " / " + std::string(vincolo_testo(v->vincoloDeterminante)));
}

DispositivoSif con_dati_alta_domanda(DispositivoSif d, double pfh_ora, double diagnostico_ore) {
  d.pfh_value_hdm = pfh_ora;
  d.diagnostic_test_interval_hours_hdm = diagnostico_ore;
  return d;
}

DispositivoSif con_tassi_sicuri(DispositivoSif d, double sd, double su, double dd) {
  d.lambda_sd = sd;
  d.lambda_su = su;
  d.lambda_dd = dd;
  return d;
}

constexpr double ANNO = 8760;  // T1 of one year, hours

}  // namespace

// ---- PFD: PFDavg of MooN groups --------------------------------------------

UscitaCaso caso_pfd_01() { return pfd_gruppo("1oo1", 1.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_02() { return pfd_gruppo("1oo2", 2.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_03() { return pfd_gruppo("1oo2", 2.0e-6, ANNO, 0.1); }
UscitaCaso caso_pfd_04() { return pfd_gruppo("2oo2", 2.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_05() { return pfd_gruppo("2oo2", 2.0e-6, ANNO, 0.05); }
UscitaCaso caso_pfd_06() { return pfd_gruppo("2oo3", 2.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_07() { return pfd_gruppo("2oo3", 2.0e-6, ANNO, 0.1); }
UscitaCaso caso_pfd_08() { return pfd_gruppo("1oo3", 2.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_09() { return pfd_gruppo("1oo3", 2.0e-6, ANNO, 0.05); }
UscitaCaso caso_pfd_10() { return pfd_gruppo("2oo4", 2.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_11() { return pfd_gruppo("2oo4", 2.0e-6, ANNO, 0.1); }
// PFD-12 to PFD-15 set λDD and MTTR to 0 so that the IEC equations reduce to
// their DU terms, which the group formula must reproduce.
UscitaCaso caso_pfd_12() { return pfd_gruppo("1oo2", 5.0e-7, 2 * ANNO, 0.05); }
UscitaCaso caso_pfd_13() { return pfd_gruppo("2oo3", 5.0e-7, 2 * ANNO, 0.1); }
UscitaCaso caso_pfd_14() { return pfd_gruppo("2oo2", 1.0e-6, ANNO, 0); }
UscitaCaso caso_pfd_15() { return pfd_gruppo("1oo3", 1.0e-6, ANNO, 0.05); }

// ---- PFH: PFH of MooN groups -----------------------------------------------
// Where the case gives no exposure time the formula does not use it (one
// failure defeats the group); the default 8 h is passed.

UscitaCaso caso_pfh_01() { return pfh_gruppo("1oo1", 1.0e-7, 0, MTTR_PREDEFINITO); }
UscitaCaso caso_pfh_02() { return pfh_gruppo("1oo2", 1.0e-6, 0.05, 8); }
UscitaCaso caso_pfh_03() { return pfh_gruppo("2oo3", 5.0e-7, 0.1, 24); }
UscitaCaso caso_pfh_04() { return pfh_gruppo("2oo2", 1.0e-7, 0, MTTR_PREDEFINITO); }
// t = T1/2 + MTTR = 4380 + 8 h, the IEC tCE of a group without detected failures.
UscitaCaso caso_pfh_05() { return pfh_gruppo("1oo2", 1.0e-7, 0.1, 4388); }
UscitaCaso caso_pfh_06() { return pfh_gruppo("2oo3", 1.0e-7, 0.1, 4388); }

// ---- SIF: whole SIFs, totals and loop SIL ----------------------------------

UscitaCaso caso_sif_01() {
  return caso_pfd_totale(sif_solo_ingresso(sottosistema_prova("1oo1", 0.1, {dispositivo_prova(500, 3)})));
}

UscitaCaso caso_sif_02() {
  return caso_pfd_totale(
      sif_solo_ingresso(sottosistema_prova("1oo2", 0.1, {dispositivo_prova(300, 3), dispositivo_prova(300, 3)})));
}

UscitaCaso caso_sif_03() {
  return caso_pfd_totale(
      sif_solo_ingresso(sottosistema_prova("1oo1", 0.1, {dispositivo_prova(300, 3), dispositivo_prova(100, 3)})));
}

UscitaCaso caso_sif_04() { return caso_pfd_totale(sif_prova_riferimento(3)); }

UscitaCaso caso_sif_05() {
  DispositivoSif d = dispositivo_prova(100, 3);
  d.test_interval = 24;
  IngressoSif i = sif_solo_ingresso(sottosistema_prova("1oo1", 0, {d}));
  i.proof_test_interval.reset();
  return caso_pfd_totale(i);
}

UscitaCaso caso_sif_06() {
  IngressoSif i = ingresso_sif_base();
  i.demand_mode = true;
  i.proof_test_interval = 12;
  i.sil_target = 2;
  const DispositivoSif campo = con_dati_alta_domanda(dispositivo_prova(100, 3), 1.0e-7, 8);
  i.input = sottosistema_prova("1oo2", 0.05, {campo, campo});
  i.logic = sottosistema_prova("1oo1", 0.05, {con_dati_alta_domanda(dispositivo_prova(20, 3), 2.0e-8, 8)});
  i.output = vuoto();
  auto r = sif_calcola(i);
  if (!r.ok()) return ErroreCaso{errore_calcolo_testo(r.errore())};
  return numero(r->pfhTotale);
}

UscitaCaso caso_sif_07() {
  auto v = sif_valuta(sif_prova_riferimento(3));
  if (!v.ok()) return ErroreCaso{errore_calcolo_testo(v.errore())};
  return ValoreIngresso::testo(caso_sil_testo(v->silLoop));
}

UscitaCaso caso_sif_08() {
  auto v = sif_valuta(sif_prova_riferimento(3));
  if (!v.ok()) return ErroreCaso{errore_calcolo_testo(v.errore())};
  return ValoreIngresso::testo(std::string(vincolo_testo(v->vincoloDeterminante)));
}

UscitaCaso caso_sif_09() { return sil_loop_e_vincolo(sif_prova_riferimento(1)); }

UscitaCaso caso_sif_10() {
  return sil_loop_e_vincolo(sif_solo_ingresso(sottosistema_prova("1oo1", 0.1, {dispositivo_prova(500, 2)})));
}

// ---- EXT: extended model ---------------------------------------------------

UscitaCaso caso_ext_01() { return pfd_esteso(parametri_esteso("1oo1", {1.0e-6, 5.0e-6, 1}, 0, 0, ANNO, ANNO, 8)); }

UscitaCaso caso_ext_02() { return pfd_esteso(parametri_esteso("1oo2", {2.0e-6, 0, 1}, 0.1, 0.1, ANNO, ANNO, 8)); }

UscitaCaso caso_ext_03() { return pfd_esteso(parametri_esteso("1oo3", {2.0e-6, 0, 1}, 0.05, 0.05, ANNO, ANNO, 8)); }

UscitaCaso caso_ext_04() { return pfd_esteso(parametri_esteso("1oo1", {1.0e-6, 0, 0.9}, 0, 0, ANNO, 10 * ANNO, 8)); }

UscitaCaso caso_ext_05() {
  return pfd_esteso(parametri_esteso("1oo1", {2.0e-6, 1.0e-6, 0.6}, 0, 0, ANNO, 3 * ANNO, 24));
}

UscitaCaso caso_ext_06() { return pfh_esteso(parametri_esteso("1oo2", {5.0e-7, 2.0e-6, 1}, 0.1, 0.1, ANNO, ANNO, 8)); }

UscitaCaso caso_ext_07() { return pfh_esteso(parametri_esteso("1oo1", {3.0e-7, 1.0e-6, 1}, 0, 0, ANNO, ANNO, 8)); }

// ---- SPUR: spurious trip rate ----------------------------------------------
// SPUR-01 and SPUR-02 give no MTTR: the rate of one channel tripping does not
// use it; the engine's default is passed.

UscitaCaso caso_spur_01() { return spurio_gruppo("1oo1", 2.0e-6, 0, mttr_effettivo(std::nullopt)); }
UscitaCaso caso_spur_02() { return spurio_gruppo("1oo2", 2.0e-6, 0.1, mttr_effettivo(std::nullopt)); }
UscitaCaso caso_spur_03() { return spurio_gruppo("2oo2", 2.0e-6, 0.1, 8); }
UscitaCaso caso_spur_04() { return spurio_gruppo("2oo3", 2.0e-6, 0.1, 8); }
UscitaCaso caso_spur_05() { return spurio_gruppo("3oo3", 2.0e-6, 0.1, 8); }

UscitaCaso caso_spur_06() {
  IngressoSif i =
      sif_solo_ingresso(sottosistema_prova("1oo1", 0, {con_tassi_sicuri(dispositivo_prova(100, 3), 200, 100, 300)}));
  i.detected_failures_trip = true;
  return caso_spurio_annuo(i);
}

UscitaCaso caso_spur_07() {
  const DispositivoSif d = con_tassi_sicuri(dispositivo_prova(100, 3), 300, 200, 500);
  IngressoSif i = sif_solo_ingresso(sottosistema_prova("2oo3", 0.1, {d, d, d}));
  i.mttr_hours = 24;
  i.detected_failures_trip = false;
  return caso_spurio_annuo(i);
}

}  // namespace vlm
