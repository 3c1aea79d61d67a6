/*
 * Combines the component rows of a composite device into one set of figures and writes them back
 * into the device. Each row is reduced to an effective M out of N, which feeds the group formulas
 * for PFD and PFH, the rate sums and the fault tolerance added by the voting. The aggregation
 * first builds rows and totals, then judges the architecture, treating the rows as elements in
 * series: probabilities add up and the weakest row sets the SIL. Applying the result to a device
 * runs the same aggregation and overwrites most of its fields, while the JSON writer only renders
 * an aggregate already computed.
 */
#include "calc/composito.h"

#include "calc/moon.h"
#include "calc/valuta.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlm {

namespace {

// One FIT is one failure in 1e9 hours, so dividing by this gives a rate per hour: 500 FIT is 5e-7
// per hour.
constexpr double kFit = 1e9;
// A month counts as 720 h, so 12 months are 8640 h and not the 8760 h of a calendar year; the
// default below follows the same convention.
constexpr std::int64_t kOreMese = 720;
constexpr double kOreTestPredefinite = 8640.0;  // 12 months

// An absent, zero or negative quantity counts as one channel, so a row can't vanish from the sums
// or flip their sign.
std::int64_t canali_riga(const RigaComponente& r) {
  return r.q_componente.has_value() && *r.q_componente >= 2 ? *r.q_componente : 1;
}

struct VotingRiga {
  std::uint32_t m = 1;
  std::uint32_t n = 1;
};

// M′ out of N′: N′ capped by the row's channels, M′ capped by N′ and at least 1.
VotingRiga voting_riga(const RigaComponente& r, std::int64_t q) {
  const auto [mv, nv] = voting_interpreta(r.v_componente, q);
  const std::uint64_t q_u = static_cast<std::uint64_t>(q);
  VotingRiga v;
  // The comparison runs in 64 bits, so a quantity beyond the 32-bit range isn't cut before it is
  // compared. A 2oo3 voting on a row with 2 channels becomes N 2 and then M 2, that is 2oo2.
  v.n = static_cast<std::uint32_t>(std::min<std::uint64_t>(nv, q_u));
  v.m = std::min(mv, v.n);
  if (v.m == 0) v.m = 1;
  return v;
}

// Proof-test interval in hours: months × 720, formed in integers. An interval
// that is absent, 0 or negative counts as 12 months: a negative interval would
// turn into a negative probability.
double ore_test(const DispositivoCalcolo& d) {
  if (!d.test_interval.has_value() || *d.test_interval < 1) return kOreTestPredefinite;
  const std::int64_t mesi = *d.test_interval;
  // Signed overflow is undefined in C++, so a month count too large for the integer product is
  // multiplied as a double instead, at the cost of some precision.
  if (mesi > std::numeric_limits<std::int64_t>::max() / kOreMese) return static_cast<double>(mesi) * kOreMese;
  return static_cast<double>(mesi * kOreMese);
}

// SIL a component row allows: its hand-entered SIL from SFF when it has one,
// else the architectural rule with the fault tolerance of the row's voting added.
Sil sil_riga(const DispositivoCalcolo& d, std::int64_t hft_effettiva, bool& manuale) {
  // Both the flag and a value are needed: a row marked manual but without a SIL falls through to
  // the architectural rule and is reported as not manual.
  if (d.sff_sil_manual && d.sff_sil.has_value()) {
    manuale = true;
    return *d.sff_sil;
  }
  manuale = false;
  // The rule reads the tolerance from the device, so a copy carries the effective value and the
  // caller's row keeps its own.
  DispositivoCalcolo c = d;
  c.hft = hft_effettiva;
  return dispositivo_sil_architetturale(c);
}

// An absent minimum means that no value has been seen yet, so the first one is taken as it is.
template <class T>
void tieni_minimo(std::optional<T>& minimo, T valore) {
  if (!minimo.has_value() || valore < *minimo) minimo = valore;
}

// JSON has no infinity or NaN, so such a result is written as null.
Json numero(double x) { return std::isfinite(x) ? Json(x) : Json(nullptr); }

// Integer types are widened to one 64-bit type before writing, and floating-point ones pass
// through the finite check above.
template <class T>
Json opzionale(const std::optional<T>& v) {
  if (!v.has_value()) return nullptr;
  if constexpr (std::is_floating_point_v<T>)
    return numero(*v);
  else
    return static_cast<std::int64_t>(*v);
}

}  // namespace

// Goes through the same two helpers as the aggregation, so the voting returned here matches the m
// and n of the aggregated row.
std::pair<std::uint32_t, std::uint32_t> riga_componente_voting(const RigaComponente& r) {
  const VotingRiga v = voting_riga(r, canali_riga(r));
  return {v.m, v.n};
}

double riga_componente_ore_test(const RigaComponente& r) { return ore_test(r.dispositivo); }

// Works in two passes over the rows, figures first and architecture second. An empty list gives no
// aggregate at all, which callers must tell apart from an aggregate of zeros.
std::optional<AggregatoComposito> componenti_aggrega(std::span<const RigaComponente> righe) {
  if (righe.empty()) return std::nullopt;
  AggregatoComposito a;
  TotaliComposito& t = a.totali;

  for (const RigaComponente& r : righe) {
    const DispositivoCalcolo& d = r.dispositivo;
    const std::int64_t q = canali_riga(r);
    const VotingRiga v = voting_riga(r, q);
    // Common cause needs at least two channels, so β is dropped for a single one; the configured β
    // is still reported beside the applied one.
    const double beta = v.n >= 2 ? r.b_componente : 0.0;

    RigaAggregato g;
    g.nome = dispositivo_etichetta(d);
    g.quantita = q;
    g.voting = r.v_componente;
    g.m = v.m;
    g.n = v.n;
    g.betaConfigurato = r.b_componente;
    g.betaApplicato = beta;
    g.lambdaDuFit = d.lambda_du.value_or(0.0);
    g.lambdaDuOra = g.lambdaDuFit / kFit;
    g.intervalloTestOre = ore_test(d);
    // Average unavailability of one channel from independent failures, (1 − β)·λ·T/2, held within
    // 0 and 1. With 500 FIT, β 0.1 and 8640 h it is 0.9 × 5e-7 × 4320 = 1.944e-3. It is only
    // reported: the group formula below starts from the raw inputs.
    g.qInd = std::clamp((1.0 - beta) * g.lambdaDuOra * g.intervalloTestOre / 2.0, 0.0, 1.0);
    const TerminiGruppo pfd = gruppo_pfd(v.m, v.n, g.lambdaDuOra, g.intervalloTestOre, beta);
    g.termineIndipendente = pfd.indipendente;
    g.termineCausaComune = pfd.causa_comune;
    g.pfdRiga = pfd.indipendente + pfd.causa_comune;

    const auto& diag = d.diagnostic_test_interval_hours_hdm;
    // Without a diagnostic interval, or with 0, the row falls back to its proof-test interval.
    g.intervalloDiagnosticoOre = diag.has_value() && *diag != 0.0 ? *diag : g.intervalloTestOre;
    // The high-demand rate has the same kind of fallback: absent or 0 means the ordinary λDU is
    // used for PFH too.
    const double lambda_h =
        (d.lambda_du_hdm.has_value() && *d.lambda_du_hdm != 0.0 ? *d.lambda_du_hdm : g.lambdaDuFit) / kFit;
    const TerminiGruppo pfh = gruppo_pfh(v.m, v.n, lambda_h, beta, g.intervalloDiagnosticoOre);
    // Number of channel failures that defeat the voting: 2 for 2oo3, 1 for 2oo2.
    g.kPfh = v.n - v.m + 1;
    g.pfhTermineIndipendente = pfh.indipendente;
    g.pfhTermineCausaComune = pfh.causa_comune;
    g.pfhRiga = pfh.indipendente + pfh.causa_comune;

    // The quantity multiplies the rate sums only; the probabilities follow the voting.
    const double qd = static_cast<double>(q);
    // Three channels of 100 FIT add 300 FIT here. Multiplying the probabilities as well would
    // count the channels twice, because N already covers them.
    g.lambdaSdRiga = d.lambda_sd.value_or(0.0) * qd;
    g.lambdaSuRiga = d.lambda_su.value_or(0.0) * qd;
    g.lambdaDdRiga = d.lambda_dd.value_or(0.0) * qd;
    g.lambdaDuRiga = d.lambda_du.value_or(0.0) * qd;

    t.pfd += g.pfdRiga;
    t.pfhHdm += g.pfhRiga;
    t.lambdaSd += g.lambdaSdRiga;
    t.lambdaSu += g.lambdaSuRiga;
    t.lambdaDd += g.lambdaDdRiga;
    t.lambdaDu += g.lambdaDuRiga;
    // A capability of 0 is treated as not recorded; otherwise one such row would pull the minimum
    // of the composite down to 0.
    if (d.sil_capable.has_value() && *d.sil_capable != 0) tieni_minimo(t.silCapable, *d.sil_capable);
    // A row that ran on the default 12 months doesn't take part, so the total stays absent when no
    // row has an interval of its own.
    if (d.test_interval.has_value() && *d.test_interval >= 1) tieni_minimo(t.intervalloTestMesi, *d.test_interval);
    if (diag.has_value() && *diag != 0.0) tieni_minimo(t.intervalloDiagnosticoOreHdm, *diag);

    a.righe.push_back(std::move(g));
  }

  // The sums are in FIT but λD is per hour. The MTBF is its inverse, so it covers dangerous
  // failures only: 1000 FIT give 1e6 h. It stays absent when λD is 0.
  t.lambdaD = (t.lambdaDd + t.lambdaDu) / kFit;
  if (t.lambdaD > 0.0) t.mtbfOre = 1.0 / t.lambdaD;
  t.fitTotale = t.lambdaSd + t.lambdaSu + t.lambdaDd + t.lambdaDu;
  // Share of the total rate that is safe or detected: 200 + 100 + 600 out of 1000 FIT gives 0.9.
  // With no rates there is no fraction, rather than a division by zero.
  if (t.fitTotale > 0.0) t.sffHft0 = (t.lambdaSd + t.lambdaSu + t.lambdaDd) / t.fitTotale;

  // Architecture: the rows are elements in series, so the composite is as good
  // as its weakest element.
  ArchitetturaComposito& arch = a.architettura;
  bool tutte_2h = true;
  bool tipo_b = false;
  std::optional<std::int64_t> hft_minima;
  std::optional<Sil> sil_minimo;
  for (const RigaComponente& r : righe) {
    const DispositivoCalcolo& d = r.dispositivo;
    const VotingRiga v = voting_riga(r, canali_riga(r));
    ComponenteArchitettura c;
    c.nome = dispositivo_etichetta(d);
    c.tipoArchitettura = d.arch_type ? "B" : "A";
    c.route = d.route ? "2H" : "1H";
    c.hft = std::max<std::int64_t>(d.hft, 0);
    // Each channel the voting can spare adds one fault to the device's own tolerance: HFT 1 voted
    // 1oo2 gives 2.
    c.hftEffettiva = c.hft + static_cast<std::int64_t>(v.n - v.m);
    c.sffHft0 = d.sff_hft0;
    c.sffSil = sil_riga(d, c.hftEffettiva, c.sffSilManuale);
    // A Route 2H row with no effective tolerance limits high demand to SIL 1, and a single such
    // row sets that limit for the whole composite.
    c.limiteAltaDomanda = d.route && c.hftEffettiva == 0;
    tutte_2h = tutte_2h && d.route;
    tipo_b = tipo_b || d.arch_type;
    tieni_minimo(hft_minima, c.hftEffettiva);
    tieni_minimo(sil_minimo, c.sffSil);
    if (c.limiteAltaDomanda) arch.silMaxAltaDomanda = Sil{1};
    arch.componenti.push_back(std::move(c));
  }
  arch.sffSil = sil_minimo.value_or(0);
  // Needs its own loop because the minimum is known only after the last row; rows that tie are all
  // marked as limiting.
  for (ComponenteArchitettura& c : arch.componenti) c.limitante = c.sffSil == arch.sffSil;
  arch.tipoArchitettura = tipo_b ? "B" : "A";
  arch.route = tutte_2h ? "2H" : "1H";
  // Only the composite's value is cut to 2; the rows keep their effective tolerance uncut.
  arch.hft = std::min<std::int64_t>(hft_minima.value_or(0), 2);
  return a;
}

// Returns false and leaves the device untouched when it isn't a composite or has no rows. On
// success the computed figures replace the old ones, even where the new value is absent.
bool dispositivo_applica_composito(DispositivoCalcolo& d, std::span<const RigaComponente> righe) {
  if (!d.is_composite) return false;
  const std::optional<AggregatoComposito> aggregato = componenti_aggrega(righe);
  if (!aggregato.has_value()) return false;
  const TotaliComposito& t = aggregato->totali;
  const ArchitetturaComposito& arch = aggregato->architettura;

  d.pfd_value = t.pfd;
  d.pfh_value_hdm = t.pfhHdm;
  d.lambda_sd = t.lambdaSd;
  d.lambda_su = t.lambdaSu;
  d.lambda_dd = t.lambdaDd;
  d.lambda_du = t.lambdaDu;
  // The components' high-demand rates reach the composite only through its PFH.
  d.lambda_du_hdm = t.lambdaDu;
  // Unlike the four rates above, which are in FIT, this one is per hour.
  d.lambda_d = t.lambdaD;
  d.mtbf_hours = t.mtbfOre;
  d.sff_hft0 = t.sffHft0;
  d.arch_type = arch.tipoArchitettura == "B";
  d.route = arch.route == "2H";
  d.hft = arch.hft;
  d.silMaxAltaDomanda = arch.silMaxAltaDomanda;
  // A SIL entered by hand survives. The three values after it are replaced only when some row
  // supplied one, so the composite's own entry otherwise stays.
  if (!d.sff_sil_manual) d.sff_sil = arch.sffSil;
  if (t.silCapable.has_value()) d.sil_capable = t.silCapable;
  if (t.intervalloTestMesi.has_value()) d.test_interval = t.intervalloTestMesi;
  if (t.intervalloDiagnosticoOreHdm.has_value()) d.diagnostic_test_interval_hours_hdm = t.intervalloDiagnosticoOreHdm;

  // Proof-test coverage, only when the composite has none of its own: the
  // components' coverages weighted by their λDU (100 % for a component without).
  if (!d.proof_test_coverage.has_value()) {
    bool qualcuna = false;
    double somma_w = 0.0;
    double somma_wc = 0.0;
    std::optional<double> minima;
    for (const RigaComponente& r : righe) {
      const DispositivoCalcolo& c = r.dispositivo;
      if (c.proof_test_coverage.has_value()) {
        qualcuna = true;
        tieni_minimo(minima, *c.proof_test_coverage);
      }
      // Weighted by channels as well as by rate; a negative rate weighs nothing.
      const double w = std::max(c.lambda_du.value_or(0.0), 0.0) * static_cast<double>(canali_riga(r));
      somma_w += w;
      somma_wc += w * c.proof_test_coverage.value_or(100.0);
    }
    // With 100 FIT at 90 % and 300 FIT without a coverage, the result is (9000 + 30000) / 400 =
    // 97.5 %. When all weights are 0 the lowest recorded coverage is used, and when no row has one
    // the field stays absent.
    if (qualcuna) d.proof_test_coverage = somma_w > 0.0 ? somma_wc / somma_w : *minima;
  }
  return true;
}

Json aggregato_composito_in_json(const AggregatoComposito& a) {
  Json righe = Json::array();
  for (const RigaAggregato& g : a.righe) {
    Json o = Json::object();
    o["nome"] = g.nome;
    o["quantita"] = g.quantita;
    o["voting"] = g.voting;
    o["m"] = g.m;
    o["n"] = g.n;
    o["betaConfigurato"] = numero(g.betaConfigurato);
    o["betaApplicato"] = numero(g.betaApplicato);
    o["lambdaDuFit"] = numero(g.lambdaDuFit);
    o["lambdaDuOra"] = numero(g.lambdaDuOra);
    o["intervalloTestOre"] = numero(g.intervalloTestOre);
    o["qInd"] = numero(g.qInd);
    o["termineIndipendente"] = numero(g.termineIndipendente);
    o["termineCausaComune"] = numero(g.termineCausaComune);
    o["pfdRiga"] = numero(g.pfdRiga);
    o["intervalloDiagnosticoOre"] = numero(g.intervalloDiagnosticoOre);
    o["pfhTermineIndipendente"] = numero(g.pfhTermineIndipendente);
    o["pfhTermineCausaComune"] = numero(g.pfhTermineCausaComune);
    o["kPfh"] = g.kPfh;
    o["pfhRiga"] = numero(g.pfhRiga);
    o["lambdaSdRiga"] = numero(g.lambdaSdRiga);
    o["lambdaSuRiga"] = numero(g.lambdaSuRiga);
    o["lambdaDdRiga"] = numero(g.lambdaDdRiga);
    o["lambdaDuRiga"] = numero(g.lambdaDuRiga);
    righe.push_back(std::move(o));
  }
  const TotaliComposito& t = a.totali;
  Json totali = Json::object();
  totali["pfd"] = numero(t.pfd);
  totali["pfhHdm"] = numero(t.pfhHdm);
  totali["lambdaSd"] = numero(t.lambdaSd);
  totali["lambdaSu"] = numero(t.lambdaSu);
  totali["lambdaDd"] = numero(t.lambdaDd);
  totali["lambdaDu"] = numero(t.lambdaDu);
  totali["lambdaD"] = numero(t.lambdaD);
  totali["mtbfOre"] = opzionale(t.mtbfOre);
  totali["fitTotale"] = numero(t.fitTotale);
  totali["sffHft0"] = opzionale(t.sffHft0);
  totali["silCapable"] = opzionale(t.silCapable);
  totali["intervalloTestMesi"] = opzionale(t.intervalloTestMesi);
  totali["intervalloDiagnosticoOreHdm"] = opzionale(t.intervalloDiagnosticoOreHdm);

  const ArchitetturaComposito& arch = a.architettura;
  Json componenti = Json::array();
  for (const ComponenteArchitettura& c : arch.componenti) {
    Json o = Json::object();
    o["nome"] = c.nome;
    o["tipoArchitettura"] = c.tipoArchitettura;
    o["route"] = c.route;
    o["hft"] = c.hft;
    o["hftEffettiva"] = c.hftEffettiva;
    o["sffHft0"] = opzionale(c.sffHft0);
    o["sffSil"] = static_cast<std::int64_t>(c.sffSil);
    o["sffSilManuale"] = c.sffSilManuale;
    o["limiteAltaDomanda"] = c.limiteAltaDomanda;
    o["limitante"] = c.limitante;
    componenti.push_back(std::move(o));
  }
  Json architettura = Json::object();
  architettura["componenti"] = std::move(componenti);
  architettura["tipoArchitettura"] = arch.tipoArchitettura;
  architettura["route"] = arch.route;
  architettura["hft"] = arch.hft;
  architettura["sffSil"] = static_cast<std::int64_t>(arch.sffSil);
  architettura["silMaxAltaDomanda"] = opzionale(arch.silMaxAltaDomanda);

  Json r = Json::object();
  r["righe"] = std::move(righe);
  r["totali"] = std::move(totali);
  r["architettura"] = std::move(architettura);
  return r;
}

}  // namespace vlm
