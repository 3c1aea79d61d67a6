#include "calc/norma.h"

#include "calc/composito.h"
#include "calc/moon.h"
#include "calc/valuta.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace vlm {

// IEC 61508-6 Annex B, with λD = λDU + λDD and x = (1 − βD)·λDD + (1 − β)·λDU:
//   t_CE  = (λDU/λD)·(T1/2 + MRT) + (λDD/λD)·MTTR
//   t_GE  = (λDU/λD)·(T1/3 + MRT) + (λDD/λD)·MTTR
//   t_G2E = (λDU/λD)·(T1/4 + MRT) + (λDD/λD)·MTTR
// Low demand, PFDavg (B.3.2.2):
//   1oo1 (B.3.2.2.1)  (λDU + λDD)·t_CE
//   1oo2 (B.3.2.2.2)  2·x²·t_CE·t_GE + βD·λDD·MTTR + β·λDU·(T1/2 + MRT)
//   2oo2 (B.3.2.2.3)  2·λD·t_CE
//   2oo3 (B.3.2.2.5)  6·x²·t_CE·t_GE + βD·λDD·MTTR + β·λDU·(T1/2 + MRT)
//   1oo3 (B.3.2.2.6)  6·x³·t_CE·t_GE·t_G2E + βD·λDD·MTTR + β·λDU·(T1/2 + MRT)
// High demand, PFH (B.3.3.2):
//   1oo1 (B.3.3.2.1)  λDU
//   1oo2 (B.3.3.2.2)  2·x·(1 − β)·λDU·t_CE + βD·λDD + β·λDU
//   2oo2 (B.3.3.2.3)  2·λDU
//   2oo3 (B.3.3.2.5)  6·x·(1 − β)·λDU·t_CE + βD·λDD + β·λDU
//   1oo3 (B.3.3.2.6)  6·x²·(1 − β)·λDU·t_CE·t_GE + βD·λDD + β·λDU
// The coefficients 2 and 6 are C(N, r)·r! with r = N − M + 1 failures that defeat the
// group; the same pattern gives the votings the standard does not write out (2oo4, 1oo4 …):
//   PFDavg = C(N, r)·r!·x^r·t_1E·…·t_rE + βD·λDD·MTTR + β·λDU·(T1/2 + MRT)
//   PFH    = C(N, r)·r!·x^(r−1)·(1 − β)·λDU·t_1E·…·t_(r−1)E + βD·λDD + β·λDU
// and a group that one failure defeats (1oo1, 2oo2, NooN) N·λD·t_CE and N·λDU.

double tempo_norma(const DatiNorma& d, std::uint32_t j) {
  const double non_rilevati = d.t1 / (static_cast<double>(j) + 1) + d.mrt;
  const double ld = d.lambda_du + d.lambda_dd;
  if (!(ld > 0)) return non_rilevati;
  return d.lambda_du / ld * non_rilevati + d.lambda_dd / ld * d.mttr;
}

namespace {

double x_norma(const DatiNorma& d) { return std::max(0.0, (1 - d.beta_d) * d.lambda_dd + (1 - d.beta) * d.lambda_du); }

std::uint32_t guasti_norma(const DatiNorma& d) { return d.n - std::min(d.m, d.n) + 1; }

double coefficiente_norma(const DatiNorma& d, std::uint32_t r) { return binomiale(d.n, r) * fattoriale(r); }

}  // namespace

double pfd_norma(const DatiNorma& d) {
  const std::uint32_t r = guasti_norma(d);
  const double ld = d.lambda_du + d.lambda_dd;
  if (r < 2) return static_cast<double>(std::max<std::uint32_t>(d.n, 1)) * ld * tempo_norma(d, 1);
  double indipendente = coefficiente_norma(d, r) * std::pow(x_norma(d), r);
  for (std::uint32_t j = 1; j <= r; ++j) indipendente *= tempo_norma(d, j);
  return indipendente + d.beta_d * d.lambda_dd * d.mttr + d.beta * d.lambda_du * (d.t1 / 2 + d.mrt);
}

double pfh_norma(const DatiNorma& d) {
  const std::uint32_t r = guasti_norma(d);
  if (r < 2) return static_cast<double>(std::max<std::uint32_t>(d.n, 1)) * d.lambda_du;
  double indipendente =
      coefficiente_norma(d, r) * std::pow(x_norma(d), r - 1) * std::max(0.0, (1 - d.beta) * d.lambda_du);
  for (std::uint32_t j = 1; j < r; ++j) indipendente *= tempo_norma(d, j);
  return indipendente + d.beta_d * d.lambda_dd + d.beta * d.lambda_du;
}

std::string clausola_norma(std::uint32_t m, std::uint32_t n, bool alta_domanda) {
  const char* numero = nullptr;
  if (n == 1)
    numero = "1";
  else if (m == 1 && n == 2)
    numero = "2";
  else if (m == 2 && n == 2)
    numero = "3";
  else if (m == 2 && n == 3)
    numero = "5";
  else if (m == 1 && n == 3)
    numero = "6";
  if (!numero) return {};
  return std::string(alta_domanda ? "B.3.3.2." : "B.3.2.2.") + numero;
}

DatiNorma dati_norma(const RisultatoSottosistema& s, const IngressoSottosistema& ingresso, double mttr) {
  DatiNorma d;
  d.m = s.m;
  d.n = s.n;
  d.lambda_du = s.lambdaDuOra;
  // λDD of one channel as the channel rate: the quantity-weighted mean, the sum in series.
  double somma = 0;
  double canali = 0;
  for (const RigaDispositivo& r : s.dispositivi) {
    somma += r.lambdaDdFit * static_cast<double>(r.quantita);
    canali += static_cast<double>(r.quantita);
  }
  d.lambda_dd = (s.n >= 2 && canali > 0 ? somma / canali : somma) / 1e9;
  d.beta = s.beta;
  if (s.n >= 2)
    d.beta_d = ingresso.beta_d && *ingresso.beta_d >= 0 && *ingresso.beta_d <= 1 ? *ingresso.beta_d : s.beta;
  d.t1 = s.intervalloTestOre;
  d.mrt = mttr;
  d.mttr = mttr;
  return d;
}

namespace {

// A figure counts as below the standard's only beyond the rounding of the arithmetic.
constexpr double MARGINE_NORMA = 1e-9;

bool sotto_norma(double programma, double norma) {
  return std::isfinite(norma) && programma < norma * (1 - MARGINE_NORMA);
}

// The whole hours of t with which the simplified PFH C(N, r)·r!·((1 − β)λ)^r·t^(r−1) + βλ
// reaches `norma`, checked on the formula itself; none when t has no weight in it
// (`voting`), or when the t needed exceeds the proof-test interval T1 (`oltre_intervallo`):
// an undetected failure is found by the next proof test, so no earlier failure stays
// unrevealed longer than T1, and a longer t is no time the devices could be given.
std::optional<double> esposizione_equivalente(const RisultatoSottosistema& s, double norma,
                                              MotivoSenzaEsposizione& motivo) {
  motivo = MotivoSenzaEsposizione::voting;
  const std::uint32_t r = s.kPfh;
  const double x = (1 - s.beta) * s.lambdaDuOra;
  const double termine = binomiale(s.n, r) * fattoriale(r) * std::pow(std::max(0.0, x), r);
  const double resto = norma - std::max(0.0, s.beta) * s.lambdaDuOra;
  if (r < 2 || !(termine > 0) || !(resto > 0)) return std::nullopt;
  const double t = std::pow(resto / termine, 1 / (static_cast<double>(r) - 1));
  if (!std::isfinite(t)) return std::nullopt;
  double ore = std::max(1.0, std::ceil(t * (1 - 1e-12)));
  if (ore > s.intervalloTestOre) {
    motivo = MotivoSenzaEsposizione::oltre_intervallo;
    return std::nullopt;
  }
  for (int passo = 0; passo < 8 && sotto_norma(gruppo_pfh(s.m, s.n, s.lambdaDuOra, s.beta, ore).totale(), norma);
       ++passo)
    ore += 1;
  if (sotto_norma(gruppo_pfh(s.m, s.n, s.lambdaDuOra, s.beta, ore).totale(), norma)) return std::nullopt;
  // The few hours added to absorb the rounding may cross T1.
  if (ore > s.intervalloTestOre) {
    motivo = MotivoSenzaEsposizione::oltre_intervallo;
    return std::nullopt;
  }
  motivo = MotivoSenzaEsposizione::nessuno;
  return ore;
}

}  // namespace

std::vector<EsposizionePfhBreve> esposizioni_pfh_brevi(const IngressoSif& ingresso, const Valutazione& v) {
  std::vector<EsposizionePfhBreve> out;
  if (v.modalitaDomanda != ModalitaDomanda::high) return out;
  const double mrt = v.spurio.mttrOre;
  if (!(mrt >= 0) || !std::isfinite(mrt)) return out;
  const std::pair<const RisultatoSottosistema*, const IngressoSottosistema*> coppie[] = {{&v.ingresso, &ingresso.input},
                                                                                         {&v.logica, &ingresso.logic},
                                                                                         {&v.uscita, &ingresso.output}};
  for (const auto& [s, in] : coppie) {
    // One channel: the standard's λDU is the program's.
    if (!s->disponibile || s->n < 2) continue;
    const double t1 = s->intervalloTestOre;
    if (!(t1 > 0) || !std::isfinite(t1)) continue;
    const DatiNorma dati = dati_norma(*s, *in, mrt);
    EsposizionePfhBreve e;
    e.pfhStandard = pfh_norma(dati);
    e.pfhProgramma = s->pfhSottosistema;
    if (!sotto_norma(e.pfhProgramma, e.pfhStandard)) continue;
    e.sottosistema = s->sottosistema;
    e.voting = s->voting;
    e.m = s->m;
    e.n = s->n;
    e.k = s->kPfh;
    e.modello = s->esteso ? ModelloCalcolo::extended : ModelloCalcolo::simplified;
    e.esposizioneOre = s->mttrOreHdm;
    e.intervalloTestOre = t1;
    e.mttrOre = mrt;
    e.lambdaDuOra = dati.lambda_du;
    e.lambdaDdOra = dati.lambda_dd;
    e.beta = dati.beta;
    e.betaD = dati.beta_d;
    for (std::uint32_t j = 1; j < s->kPfh; ++j) e.tempiStandardOre.push_back(tempo_norma(dati, j));
    e.silProgramma = sil_probabilistico(e.pfhProgramma, true);
    e.silStandard = sil_probabilistico(e.pfhStandard, true);
    if (s->esteso) {
      e.motivo = MotivoSenzaEsposizione::esteso;
    } else {
      e.esposizioneEquivalenteOre = esposizione_equivalente(*s, e.pfhStandard, e.motivo);
    }
    e.clausola = clausola_norma(s->m, s->n, true);
    out.push_back(std::move(e));
  }
  return out;
}

namespace {

// The proof-test interval of a composite's component row as the standard takes it: the
// SIF's when it sets one (it replaces every device's), else the row's own.
double ore_test_riga(const RigaComponente& r, const IngressoSif& sif) {
  if (sif.proof_test_interval && *sif.proof_test_interval != 0)
    return static_cast<double>(*sif.proof_test_interval) * 720;
  return riga_componente_ore_test(r);
}

// The standard's figure of one component row by its own voting (as the composite's
// aggregate reads it), β (βD the same), rates and interval; in high demand with the row's
// λDU for high demand where it has one, as the aggregate takes it.
double norma_riga(const RigaComponente& r, const IngressoSif& sif, double mttr, bool alta, bool rilevati_contati) {
  const DispositivoCalcolo& d = r.dispositivo;
  DatiNorma dati;
  std::tie(dati.m, dati.n) = riga_componente_voting(r);
  const double du = d.lambda_du.value_or(0);
  const double du_alta = d.lambda_du_hdm && *d.lambda_du_hdm != 0 ? *d.lambda_du_hdm : du;
  dati.lambda_du = std::max(0.0, alta ? du_alta : du) / 1e9;
  dati.lambda_dd = rilevati_contati ? std::max(0.0, d.lambda_dd.value_or(0)) / 1e9 : 0;
  dati.beta = dati.n >= 2 ? r.b_componente : 0;
  dati.beta_d = dati.beta;
  dati.t1 = ore_test_riga(r, sif);
  dati.mrt = mttr;
  dati.mttr = mttr;
  return alta ? pfh_norma(dati) : pfd_norma(dati);
}

// The input device of each result row, where the rows follow the devices one to one (a
// calculated subsystem has a row per device); none otherwise.
const DispositivoSif* dispositivo_di(const RisultatoSottosistema& s, const IngressoSottosistema& in, std::size_t i) {
  return in.dispositivi.size() == s.dispositivi.size() ? &in.dispositivi[i] : nullptr;
}

// The shortest and longest proof-test interval of a subsystem's elements: each device's
// as used, each row of a composite with its own.
std::pair<double, double> intervalli_elementi(const RisultatoSottosistema& s, const IngressoSottosistema& in,
                                              const IngressoSif& sif) {
  double minimo = std::numeric_limits<double>::infinity();
  double massimo = -minimo;
  const auto conta = [&](double t) {
    minimo = std::min(minimo, t);
    massimo = std::max(massimo, t);
  };
  for (std::size_t i = 0; i < s.dispositivi.size(); ++i) {
    const DispositivoSif* d = dispositivo_di(s, in, i);
    if (d && !d->componenti.empty())
      for (const RigaComponente& r : d->componenti) conta(ore_test_riga(r, sif));
    else
      conta(s.dispositivi[i].intervalloTestOre);
  }
  return {minimo, massimo};
}

// The standard's figure of one subsystem.
// - A series (N = 1) and a group that one failure defeats (N − M + 1 = 1: 2oo2, NooN) sum
//   their elements: each device times its quantity, B.3.2.2.1 (B.3.3.2.1) with its own λDU,
//   λDD and proof-test interval; a composite by its component rows, each by its own voting.
// - A group that more than one failure defeats takes the channels' mean rates and interval
//   (Annex B has no formula for unlike channels; `canali_mediati` says so where they differ).
double valore_norma(const RisultatoSottosistema& s, const IngressoSottosistema& in, const IngressoSif& sif, double mttr,
                    bool alta, bool rilevati_contati, SottosistemaNorma& x) {
  if (s.kPfh >= 2) {
    DatiNorma dati = dati_norma(s, in, mttr);
    if (!rilevati_contati) dati.lambda_dd = 0;
    return alta ? pfh_norma(dati) : pfd_norma(dati);
  }
  double somma = 0;
  bool diversi = false;
  for (std::size_t i = 0; i < s.dispositivi.size(); ++i) {
    const RigaDispositivo& r = s.dispositivi[i];
    const DispositivoSif* d = dispositivo_di(s, in, i);
    double canale = 0;
    if (d && !d->componenti.empty()) {
      for (const RigaComponente& c : d->componenti) canale += norma_riga(c, sif, mttr, alta, rilevati_contati);
      if (std::find(x.compositiPerRiga.begin(), x.compositiPerRiga.end(), r.nome) == x.compositiPerRiga.end())
        x.compositiPerRiga.push_back(r.nome);
    } else {
      DatiNorma elemento;
      elemento.lambda_du = r.lambdaDuOra;
      elemento.lambda_dd = rilevati_contati ? r.lambdaDdFit / 1e9 : 0;
      elemento.t1 = r.intervalloTestOre;
      elemento.mrt = mttr;
      elemento.mttr = mttr;
      canale = alta ? pfh_norma(elemento) : pfd_norma(elemento);
    }
    somma += static_cast<double>(r.quantita) * canale;
    const RigaDispositivo& primo = s.dispositivi.front();
    diversi = diversi || r.intervalloTestOre != primo.intervalloTestOre;
    x.gruppoInSerie = x.gruppoInSerie || r.lambdaDuOra != primo.lambdaDuOra || r.lambdaDdFit != primo.lambdaDdFit;
  }
  x.intervalliPropri = !alta && diversi;
  // The mean channel is the sum's only where the channels are alike.
  x.gruppoInSerie = s.n >= 2 && (x.gruppoInSerie || diversi || !x.compositiPerRiga.empty());
  return somma;
}

}  // namespace

std::vector<CanaliMediati> canali_mediati(const IngressoSif& ingresso, const Valutazione& v) {
  std::vector<CanaliMediati> out;
  const std::pair<const RisultatoSottosistema*, const IngressoSottosistema*> coppie[] = {{&v.ingresso, &ingresso.input},
                                                                                         {&v.logica, &ingresso.logic},
                                                                                         {&v.uscita, &ingresso.output}};
  for (const auto& [s, in] : coppie) {
    if (!s->disponibile || s->n < 2) continue;
    CanaliMediati c;
    c.sottosistema = s->sottosistema;
    c.voting = s->voting;
    c.m = s->m;
    c.n = s->n;
    for (const RigaDispositivo& r : s->dispositivi) c.canali += r.quantita;
    c.oltreVoting = c.canali > static_cast<std::int64_t>(s->n);
    // A group that one failure defeats is compared as a series, each element on its own.
    if (s->kPfh >= 2) {
      const auto [minimo, massimo] = intervalli_elementi(*s, *in, ingresso);
      c.intervalliDiversi = minimo != massimo;
      if (c.intervalliDiversi) {
        c.intervalloMinimoOre = minimo;
        c.intervalloMassimoOre = massimo;
        c.intervalloMedioOre = s->intervalloTestOre;
      }
    }
    if (c.oltreVoting || c.intervalliDiversi) out.push_back(std::move(c));
  }
  return out;
}

std::optional<ConfrontoNorma> norma_sif(const IngressoSif& ingresso, const Valutazione& v, bool rilevati_contati) {
  const bool alta = v.modalitaDomanda == ModalitaDomanda::high;
  const double mttr = v.spurio.mttrOre;
  ConfrontoNorma c;
  c.guastiRilevatiContati = alta || rilevati_contati;
  c.mttrOre = mttr;
  const std::pair<const RisultatoSottosistema*, const IngressoSottosistema*> coppie[] = {{&v.ingresso, &ingresso.input},
                                                                                         {&v.logica, &ingresso.logic},
                                                                                         {&v.uscita, &ingresso.output}};
  for (const auto& [s, in] : coppie) {
    // A SIF with an empty subsystem claims no SIL to compare.
    if (!s->disponibile) return std::nullopt;
    SottosistemaNorma x;
    x.sottosistema = s->sottosistema;
    x.voting = s->voting;
    x.clausola = clausola_norma(s->m, s->n, alta);
    x.valoreProgramma = alta ? s->pfhSottosistema : s->pfdSottosistema;
    x.valoreNorma = valore_norma(*s, *in, ingresso, mttr, alta, c.guastiRilevatiContati, x);
    c.valoreNorma += x.valoreNorma;
    c.sottosistemi.push_back(std::move(x));
  }
  if (!std::isfinite(c.valoreNorma)) return std::nullopt;
  c.valoreProgramma = v.valoreMetrica;
  c.silProgramma = v.silProbabilistico;
  c.silNorma = sil_probabilistico(c.valoreNorma, alta);
  return c;
}

std::optional<ConfrontoNorma> confronto_norma(const IngressoSif& ingresso, const Valutazione& v) {
  // Where detected failures trip the process, their repair time does not expose the demand.
  const bool contati = v.modalitaDomanda == ModalitaDomanda::high || !v.spurio.guastiRilevatiIntervento;
  auto c = norma_sif(ingresso, v, contati);
  if (!c || c->silNorma >= c->silProgramma) return std::nullopt;
  return c;
}

std::optional<IpotesiRilevati> ipotesi_rilevati(const IngressoSif& ingresso, const Valutazione& v) {
  if (v.modalitaDomanda == ModalitaDomanda::high) return std::nullopt;
  bool rilevati = false;
  for (const RisultatoSottosistema* s : {&v.ingresso, &v.logica, &v.uscita})
    for (const RigaDispositivo& r : s->dispositivi) rilevati = rilevati || r.lambdaDdFit > 0;
  if (!rilevati) return std::nullopt;
  const auto intervento = norma_sif(ingresso, v, false);
  const auto contati = norma_sif(ingresso, v, true);
  if (!intervento || !contati) return std::nullopt;
  IpotesiRilevati i;
  i.contati = !v.spurio.guastiRilevatiIntervento;
  i.mttrOre = v.spurio.mttrOre;
  i.valoreNormaIntervento = intervento->valoreNorma;
  i.silNormaIntervento = intervento->silNorma;
  i.valoreNormaContati = contati->valoreNorma;
  i.silNormaContati = contati->silNorma;
  return i;
}

}  // namespace vlm
