#include "calc/esteso.h"

#include "calc/moon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace vlm {

namespace {

struct Medie {
  double lambdaDu = 0;
  double lambdaDd = 0;
  double ptc = 1;  // λDU-weighted mean coverage
};

// Means of a channel list: plain means of the rates, λDU-weighted mean coverage
// (plain mean when the λDU sum is 0 or less, 1 for an empty list).
Medie medie_canali(const std::vector<CanaleEsteso>& canali) {
  Medie m;
  if (canali.empty()) return m;
  double somma_du = 0, somma_dd = 0, somma_du_ptc = 0, somma_ptc = 0;
  for (const CanaleEsteso& c : canali) {
    somma_du += c.lambdaDu;
    somma_dd += c.lambdaDd;
    somma_du_ptc += c.lambdaDu * c.ptc;
    somma_ptc += c.ptc;
  }
  double n = static_cast<double>(canali.size());
  m.lambdaDu = somma_du / n;
  m.lambdaDd = somma_dd / n;
  m.ptc = somma_du > 0 ? somma_du_ptc / somma_du : somma_ptc / n;
  return m;
}

// Probability that at least `r` of the channels are failed, each independently
// with its own unavailability; channel `escluso` is left out.
double almeno_r_guasti(const std::vector<double>& q, std::uint64_t r, std::size_t escluso = SIZE_MAX) {
  if (r == 0) return 1;
  std::size_t disponibili = q.size() - (escluso < q.size() ? 1 : 0);
  if (r > disponibili) return 0;
  std::vector<double> p(r + 1, 0.0);
  p[0] = 1;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (i == escluso) continue;
    double qi = q[i];
    p[r] += p[r - 1] * qi;
    for (std::uint64_t k = r - 1; k >= 1; --k) p[k] = p[k - 1] * qi + p[k] * (1 - qi);
    p[0] = p[0] * (1 - qi);
  }
  return p[r];
}

void normalizza(std::uint32_t& m, std::uint32_t& n) {
  if (n == 0) n = 1;
  m = std::clamp<std::uint32_t>(m, 1, n);
}

// Step of the time grid: T when it is a positive finite number, else MT.
double passo_griglia(double intervallo_test, double tempo_missione) {
  return intervallo_test > 0 && std::isfinite(intervallo_test) ? intervallo_test : tempo_missione;
}

// Number of segments of the grid, at least 1.
double segmenti_griglia(double tempo_missione, double passo) {
  return std::max(1.0, std::ceil(tempo_missione / passo));
}

// Gauss–Legendre order for c channels: 4 nodes up to 5 channels, at most 32.
int ordine_griglia(double canali) {
  const int c = static_cast<int>(std::min(canali, 1000.0));
  return std::min(std::max(c / 2, 2), 30) + 2;
}

// Time average over the mission of an integrand f(t, τ) giving the two terms:
// one segment per proof-test interval, Gauss–Legendre within each segment.
template <class F>
std::pair<double, double> media_su_missione(const ParametriEsteso& p, F f) {
  double mt = p.tempoMissione;
  if (!(mt > 0 && std::isfinite(mt))) return {0, 0};
  if (esteso_passi_stimati(static_cast<double>(p.canali.size()), p.m, p.n, p.intervalloTest, mt) >
      ESTESO_PASSI_MASSIMI) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
  }
  double passo = passo_griglia(p.intervalloTest, mt);
  double segmenti = segmenti_griglia(mt, passo);
  auto nodi = gauss_legendre_nodi(ordine_griglia(static_cast<double>(p.canali.size())));
  double somma_ind = 0, somma_cc = 0;
  for (double j = 0; j < segmenti; ++j) {
    double da = j * passo;
    double a = std::min(da + passo, mt);
    if (da >= a) continue;
    for (auto [x, w] : nodi) {
      double t = x * (a - da) / 2 + (da + a) / 2;
      double tau = t - da;
      auto [ind, cc] = f(t, tau);
      somma_ind += w * (a - da) / 2 * ind;
      somma_cc += w * (a - da) / 2 * cc;
    }
  }
  return {somma_ind / mt, somma_cc / mt};
}

// Unavailability of each channel at time t, τ after the last proof test.
void indisponibilita(const ParametriEsteso& p, bool ridondante, double t, double tau, std::vector<double>& q) {
  q.resize(p.canali.size());
  for (std::size_t i = 0; i < p.canali.size(); ++i) {
    const CanaleEsteso& c = p.canali[i];
    double v;
    if (ridondante)
      v = (1 - c.ptc) * (1 - p.beta) * c.lambdaDu * t + c.ptc * (1 - p.beta) * c.lambdaDu * tau +
          (1 - p.betaD) * c.lambdaDd * p.mttr;
    else
      v = (1 - c.ptc) * c.lambdaDu * t + c.ptc * c.lambdaDu * tau + c.lambdaDd * p.mttr;
    q[i] = std::clamp(v, 0.0, 1.0);
  }
}

CanaleEsteso canale_da_riga(const RigaDispositivo& riga) {
  CanaleEsteso c;
  c.lambdaDu = std::max(0.0, riga.lambdaDuOra);
  c.lambdaDd = std::max(0.0, riga.lambdaDdFit / FIT_PER_ORA);
  if (riga.coperturaProofTest && std::isfinite(*riga.coperturaProofTest))
    c.ptc = std::clamp(*riga.coperturaProofTest / 100, 0.0, 1.0);
  else
    c.ptc = 1;
  return c;
}

}  // namespace

double esteso_passi_stimati(double canali, std::uint32_t m, std::uint32_t n, double intervallo_test,
                            double tempo_missione) {
  if (!(tempo_missione > 0 && std::isfinite(tempo_missione))) return canali;
  normalizza(m, n);
  const double segmenti = segmenti_griglia(tempo_missione, passo_griglia(intervallo_test, tempo_missione));
  const double nodi = ordine_griglia(canali);
  // Per node: a fixed cost of its own, the unavailability of every channel, the
  // table of failed channels (PFDavg) and, for every channel, the same table
  // without it (PFH).
  constexpr double COSTO_NODO = 16;
  double per_nodo = 3 * canali;
  if (n >= 2) {
    const double r = static_cast<double>(n) - m + 1;
    per_nodo = canali * (r + 1) + canali * canali * r;
  }
  return canali + segmenti * nodi * (COSTO_NODO + per_nodo);
}

std::vector<std::pair<double, double>> gauss_legendre_nodi(int n) {
  std::vector<std::pair<double, double>> nodi;
  if (n < 1) return nodi;
  nodi.reserve(static_cast<std::size_t>(n));
  // P_n(x), P_{n-1}(x) and P'_n(x) by the three-term recurrence.
  auto legendre = [n](double x, double& pn, double& dpn) {
    double p_prec = 1, p = x;
    for (int j = 2; j <= n; ++j) {
      double nuovo = ((2.0 * j - 1) * x * p - (j - 1.0) * p_prec) / j;
      p_prec = p;
      p = nuovo;
    }
    pn = p;
    dpn = n * (x * p - p_prec) / (x * x - 1);
  };
  for (int k = 0; k < n; ++k) {
    double x = std::cos(std::numbers::pi * (k + 0.75) / (n + 0.5));
    double pn = 0, dpn = 0;
    for (int passo = 0; passo < 100; ++passo) {
      legendre(x, pn, dpn);
      double dx = pn / dpn;
      x -= dx;
      if (std::fabs(dx) < 1e-16) break;
    }
    legendre(x, pn, dpn);
    nodi.emplace_back(x, 2 / ((1 - x * x) * dpn * dpn));
  }
  return nodi;
}

std::pair<double, double> esteso_pfd_medio(const ParametriEsteso& par) {
  ParametriEsteso p = par;
  normalizza(p.m, p.n);
  bool ridondante = p.n >= 2;
  std::uint64_t r = std::uint64_t{p.n} - p.m + 1;
  Medie medie = medie_canali(p.canali);
  std::vector<double> q;
  return media_su_missione(p, [&](double t, double tau) -> std::pair<double, double> {
    indisponibilita(p, ridondante, t, tau, q);
    if (!ridondante) {
      double somma = 0;
      for (double v : q) somma += v;
      return {std::min(1.0, somma), 0.0};
    }
    double ind = almeno_r_guasti(q, r);
    double cc = std::clamp(p.betaD * medie.lambdaDd * p.mttr + (1 - medie.ptc) * p.beta * medie.lambdaDu * t +
                               medie.ptc * p.beta * medie.lambdaDu * tau,
                           0.0, 1.0);
    return {ind, cc};
  });
}

std::pair<double, double> esteso_pfh_medio(const ParametriEsteso& par) {
  ParametriEsteso p = par;
  normalizza(p.m, p.n);
  bool ridondante = p.n >= 2;
  std::uint64_t r = std::uint64_t{p.n} - p.m + 1;
  Medie medie = medie_canali(p.canali);
  std::vector<double> q;
  return media_su_missione(p, [&](double t, double tau) -> std::pair<double, double> {
    if (!ridondante) {
      double somma = 0;
      for (const CanaleEsteso& c : p.canali) somma += c.lambdaDu;
      return {somma, 0.0};
    }
    if (p.canali.empty()) return {0.0, 0.0};
    double ind = 0;
    if (r == 1) {
      for (const CanaleEsteso& c : p.canali) ind += (1 - p.beta) * c.lambdaDu;
    } else {
      indisponibilita(p, true, t, tau, q);
      for (std::size_t i = 0; i < p.canali.size(); ++i)
        ind += (1 - p.beta) * p.canali[i].lambdaDu * almeno_r_guasti(q, r - 1, i);
    }
    return {ind, p.beta * medie.lambdaDu + p.betaD * medie.lambdaDd};
  });
}

std::optional<ErroreCalcolo> sottosistema_modello_esteso(RisultatoSottosistema& r,
                                                         const IngressoSottosistema& sottosistema,
                                                         const IngressoSif& sif) {
  r.modello = ModelloCalcolo::extended;
  if (!r.disponibile) return std::nullopt;

  // Bound the work before building anything: the channel list holds one entry
  // per channel, and the averages grow with the channels and the segments.
  double totale_canali = 0;
  for (const RigaDispositivo& riga : r.dispositivi)
    if (riga.quantita > 0) totale_canali += static_cast<double>(riga.quantita);
  bool dichiarato = sif.mission_time_years && *sif.mission_time_years > 0 && std::isfinite(*sif.mission_time_years);
  const double tempo_missione = dichiarato ? *sif.mission_time_years * ORE_PER_ANNO : r.intervalloTestOre;
  const double canali_usati =
      r.n < 2 || totale_canali == static_cast<double>(r.n) ? totale_canali : static_cast<double>(r.n);
  // A declared mission time so long that it has no finite number of hours is
  // refused too: the averages would read it as no mission and come out as 0.
  if (totale_canali > static_cast<double>(ESTESO_CANALI_MASSIMI) || !std::isfinite(tempo_missione) ||
      esteso_passi_stimati(canali_usati, r.m, r.n, r.intervalloTestOre, tempo_missione) > ESTESO_PASSI_MASSIMI)
    return errore_esteso_troppo_oneroso(r.sottosistema);

  std::vector<CanaleEsteso> canali;
  for (const RigaDispositivo& riga : r.dispositivi)
    for (std::int64_t k = 0; k < riga.quantita; ++k) canali.push_back(canale_da_riga(riga));
  const std::size_t i = canali.size();
  const Medie medie = medie_canali(canali);

  ParametriEsteso p;
  p.m = r.m;
  p.n = r.n;
  p.beta = r.beta;
  p.intervalloTest = r.intervalloTestOre;
  if (r.n < 2) {
    p.betaD = 0;
    p.canali = canali;
  } else {
    p.betaD = sottosistema.beta_d && *sottosistema.beta_d >= 0 && *sottosistema.beta_d <= 1 ? *sottosistema.beta_d
                                                                                            : sottosistema.beta_factor;
    if (i == r.n)
      p.canali = canali;
    else
      p.canali.assign(r.n, CanaleEsteso{medie.lambdaDu, medie.lambdaDd, medie.ptc});
  }

  p.tempoMissione = tempo_missione;
  p.mttr = mttr_effettivo(sif.mttr_hours);

  auto [pfd_ind, pfd_cc] = esteso_pfd_medio(p);
  auto [pfh_ind, pfh_cc] = esteso_pfh_medio(p);
  r.termineIndipendente = pfd_ind;
  r.termineCausaComune = pfd_cc;
  r.pfdSottosistema = pfd_ind + pfd_cc;
  r.pfhTermineIndipendente = pfh_ind;
  r.pfhTermineCausaComune = pfh_cc;
  r.pfhSottosistema = pfh_ind + pfh_cc;
  r.kPfh = r.n < 2 ? 1 : r.n - r.m + 1;
  r.espansionePfd.reset();
  r.espansionePfh.reset();

  double somma_dd = 0;
  for (const CanaleEsteso& c : canali) somma_dd += c.lambdaDd;
  DatiEsteso e;
  e.tempoMissioneOre = p.tempoMissione;
  e.tempoMissioneDichiarato = dichiarato;
  e.mttrOre = p.mttr;
  e.betaD = p.betaD;
  e.coperturaProofTestMedia = medie.ptc * 100;
  e.lambdaDdOra = r.n < 2 ? somma_dd : (i > 0 ? somma_dd / static_cast<double>(i) : 0);
  e.canali = static_cast<std::int64_t>(i);
  r.esteso = e;
  return std::nullopt;
}

}  // namespace vlm
