/*
 * Works out the probability of failure on demand, the hourly dangerous failure rate and the
 * spurious trip rate of M-out-of-N subsystems, and adds them up over the three subsystems of a
 * safety function. Control starts in sif_calcola, which runs sottosistema_calcola on each
 * subsystem, lets the extended model act on that result when it is requested, and derives the
 * spurious rate last. Within a subsystem the devices are reduced to one equivalent channel, the
 * voting is resolved against the channels present, and the gruppo functions and the formula texts
 * receive the same M, N and rates. Nothing is kept between calls, and the first subsystem error
 * ends the whole calculation.
 */
#include "calc/moon.h"

#include "calc/esteso.h"
#include "calc/numeri.h"
#include "core/testo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace vlm {

namespace {

// Just under 2^53 (about 9.007e15), so a whole number inside the limit is exact in a double and
// its cast to long long is defined.
constexpr double LIMITE_COEFFICIENTE_INTERO = 9e15;
constexpr std::uint32_t U32_MAX = std::numeric_limits<std::uint32_t>::max();

// Reads one UTF-8 code point at `i`; returns its length (0 for an invalid sequence).
std::size_t utf8_punto(std::string_view s, std::size_t i, char32_t& cp) {
  // The cast matters where char is signed: a byte of 0x80 or more would be negative and the shifts
  // below would misread it.
  auto b = static_cast<unsigned char>(s[i]);
  // A continuation byte (10xxxxxx) matches no pattern and gives 0. For 0xC2 0xA0 the length is 2,
  // the lead byte leaves 2, and 2 << 6 | 0x20 makes 0xA0, the no-break space.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(s[i + k]);
    if ((c >> 6) != 0x2) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  return len;
}

// Skips Unicode white space from `i` on.
std::size_t salta_spazi(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    char32_t cp = 0;
    std::size_t len = utf8_punto(s, i, cp);
    // An invalid sequence ends the skip without an error; the index stays on it and the caller's
    // next match fails there.
    if (len == 0 || !spazio_unicode(cp)) break;
    i += len;
  }
  return i;
}

// Reads a run of ASCII digits at `i` as an unsigned 32-bit number; none when
// there is no digit or the value overflows.
std::optional<std::uint32_t> leggi_cifre(std::string_view s, std::size_t& i) {
  std::size_t inizio = i;
  std::uint64_t v = 0;
  bool troppo = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
    // Holding v at the limit keeps the next step (at most ten times that plus 9) within 64 bits
    // however long the run is, while the loop still consumes the remaining digits.
    if (v > U32_MAX) troppo = true, v = U32_MAX;
    ++i;
  }
  if (i == inizio || troppo) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Accepts M, "oo", N with optional white space around the "oo" and nothing after N, so "2 oo 3"
// gives {2, 3} while "1oo2d" gives none. A result has N at least 1 and M within 1..N.
std::optional<std::pair<std::uint32_t, std::uint32_t>> voting_valido(std::string_view grezzo) {
  std::string testo = testo_minuscolo(testo_rifila(grezzo));
  std::string_view s = testo;
  std::size_t i = 0;
  auto m = leggi_cifre(s, i);
  if (!m) return std::nullopt;
  i = salta_spazi(s, i);
  // The index never exceeds the size, so substr cannot throw; at the end of the text it yields an
  // empty view, which fails the comparison.
  if (s.substr(i, 2) != "oo") return std::nullopt;
  i = salta_spazi(s, i + 2);
  auto n = leggi_cifre(s, i);
  if (!n || i != s.size() || *n == 0) return std::nullopt;
  // Out-of-range M is corrected, not refused: "0oo2" becomes {1, 2} and "5oo3" becomes {3, 3}.
  std::uint32_t m1 = *m == 0 ? 1 : std::min(*m, *n);
  return std::pair{m1, *n};
}

// Coefficient of a formula text: an integer below 9e15, else fixed with no decimals.
std::string coefficiente_testo(double c) {
  // The range test comes before the cast because converting a NaN, an infinity or a value too
  // large for long long is undefined.
  if (std::isfinite(c) && c < LIMITE_COEFFICIENTE_INTERO && c > -LIMITE_COEFFICIENTE_INTERO)
    return std::to_string(static_cast<long long>(c));
  return numero_fisso(c, 0);
}

std::string u(std::uint64_t v) { return std::to_string(v); }

// Rate counted in the safe and detected sums: present and finite, at least 0.
double tasso_positivo(const std::optional<double>& v) {
  // A NaN or an infinity counts as 0, so one bad entry cannot spoil the sums built from these
  // rates.
  if (!v || !std::isfinite(*v)) return 0;
  return std::max(*v, 0.0);
}

Sottosistema sottosistema_da_indice(int indice) {
  switch (indice) {
    case 0: return Sottosistema::input;
    case 1: return Sottosistema::logic;
    case 2: return Sottosistema::output;
  }
  invariante_violata("indice di sottosistema fuori intervallo");
}

// Spells out as text the terms that gruppo_pfd computes, so the two must change together. For
// 2oo3, r is 2 and the symbolic independent term reads C(3,2) * [(1-β)*λDU*T]^2 / (2+1).
EspansioneFormula espansione_pfd(std::uint32_t n, std::uint32_t r, double coeff, const std::string& b,
                                 const std::string& l, const std::string& tt) {
  EspansioneFormula e;
  e.indipendenteSimbolica = "C(" + u(n) + "," + u(r) + ") * [(1-β)*λDU*T]^" + u(r) + " / (" + u(r) + "+1)";
  // The sum r + 1 is taken in 64 bits because r can be the largest 32-bit value (M = 1 with N at
  // its limit), where it would wrap to 0.
  e.indipendenteNumerica =
      coefficiente_testo(coeff) + " * ((1-" + b + ")*" + l + "*" + tt + ")^" + u(r) + " / " + u(std::uint64_t{r} + 1);
  e.comuneSimbolica = "β*λDU*T/2";
  e.comuneNumerica = b + "*" + l + "*" + tt + "/2";
  e.totaleSimbolica = e.indipendenteSimbolica + " + " + e.comuneSimbolica;
  e.totaleNumerica = e.indipendenteNumerica + " + " + e.comuneNumerica;
  e.qIndNumerica = "qind = (1-" + b + ")*" + tt + "*" + l + "/2";
  return e;
}

EspansioneFormula espansione_pfh(std::uint32_t m, std::uint32_t n, std::uint32_t r, double coeff, const std::string& b,
                                 const std::string& l, const std::string& et) {
  EspansioneFormula e;
  if (n >= 2) {
    // N!/(M-1)! is the same number as the C(N,r)·r! passed in as coeff, since N - r = M - 1: for
    // 2oo3, 3!/1! = 6 and 3·2! = 6. M must be at least 1 here, or M - 1 would wrap.
    e.indipendenteSimbolica = "[" + u(n) + "!/" + u(m - 1) + "!]*((1-β)*λDU)^" + u(r) + "*MTTR^" + u(r - 1);
    e.indipendenteNumerica =
        coefficiente_testo(coeff) + "*((1-" + b + ")*" + l + ")^" + u(r) + "*" + et + "^" + u(r - 1);
  } else {
    e.indipendenteSimbolica = "λDU";
    e.indipendenteNumerica = l;
  }
  e.comuneSimbolica = "β*λDU";
  e.comuneNumerica = b + "*" + l;
  e.totaleSimbolica = e.indipendenteSimbolica + " + " + e.comuneSimbolica;
  e.totaleNumerica = e.indipendenteNumerica + " + " + e.comuneNumerica;
  e.mttrNumerica = et;
  return e;
}

// Keeps a voting usable by the group formulas: N at least 1, M within 1..N.
void normalizza_voting(std::uint32_t& m, std::uint32_t& n) {
  // N is raised first because std::clamp requires its lower bound not to exceed the upper one.
  if (n == 0) n = 1;
  m = std::clamp<std::uint32_t>(m, 1, n);
}

}  // namespace

double binomiale(std::uint64_t n, std::uint64_t k) {
  if (k > n) return 0;
  if (k == n) return 1;
  using u128 = unsigned __int128;
  // C(n, k) equals C(n, n-k), so the shorter side is walked: C(1000, 999) takes one step.
  std::uint64_t passi = std::min(k, n - k);
  u128 c = 1;
  for (std::uint64_t i = 0; i < passi; ++i) {
    u128 fattore = n - i;
    // Tested before multiplying, because an unsigned 128-bit product would wrap silently. The
    // factor is never 0, as i stays below n.
    if (c > std::numeric_limits<u128>::max() / fattore) {
      // The exact product no longer fits: go on in floating point from this step.
      double f = static_cast<double>(c);
      for (std::uint64_t j = i; j < passi && std::isfinite(f); ++j)
        f = f * static_cast<double>(n - j) / static_cast<double>(j + 1);
      return f;
    }
    // The division is exact: before step i, c holds C(n, i), and after it C(n, i+1). For C(5, 2)
    // it goes 1, 5, then 5·4/2 = 10. Dividing before multiplying would lose remainders.
    c = c * fattore / (i + 1);
  }
  return static_cast<double>(c);
}

double fattoriale(std::uint64_t n) {
  double f = 1;
  // Stopping at infinity bounds the loop: 171! already exceeds a double, so even a huge n ends
  // there and returns infinity.
  for (std::uint64_t i = 2; i <= n && std::isfinite(f); ++i) f *= static_cast<double>(i);
  return f;
}

// r is the number of failed channels that defeats the group. The division by r + 1 is the mean of
// t^r over the test interval. For 2oo3 with λ = 1e-6, T = 8760 and β = 0.1, the base is 7.884e-3,
// the independent term 3·base²/3 = 6.2e-5 and the common cause term 4.38e-4.
TerminiGruppo gruppo_pfd(std::uint32_t m, std::uint32_t n, double lambda, double t_prova, double beta) {
  normalizza_voting(m, n);
  std::uint32_t r = n - m + 1;
  TerminiGruppo t;
  // Held at 0 because a negative base raised to an even r would come out as a positive
  // probability.
  double base = std::max(0.0, (1 - beta) * lambda) * t_prova;
  t.indipendente = binomiale(n, r) * std::pow(base, static_cast<double>(r)) / (static_cast<double>(r) + 1);
  t.causa_comune = beta * lambda * t_prova / 2;
  return t;
}

TerminiGruppo gruppo_pfh(std::uint32_t m, std::uint32_t n, double lambda, double beta, double t_esposizione) {
  normalizza_voting(m, n);
  TerminiGruppo t;
  // A single channel has no common cause share: its whole rate is returned as independent,
  // whatever β is passed.
  if (n <= 1) {
    t.indipendente = lambda;
    return t;
  }
  std::uint32_t r = n - m + 1;
  double coeff = binomiale(n, r) * fattoriale(r);
  // With r = 1 the exposure has exponent 0 and drops out, even when it is 0: 2oo2 gives 2·(1-β)·λ
  // plus β·λ.
  t.indipendente = coeff * std::pow(std::max(0.0, (1 - beta) * lambda), static_cast<double>(r)) *
                   std::pow(std::max(0.0, t_esposizione), static_cast<double>(r) - 1);
  t.causa_comune = std::max(0.0, beta) * lambda;
  return t;
}

double gruppo_spurio(std::uint32_t m, std::uint32_t n, double lambda_s, double beta, double mttr) {
  normalizza_voting(m, n);
  if (n <= 1) return lambda_s;
  // A spurious trip takes M safe failures, whereas a dangerous loss takes N - M + 1. So 1oo2 trips
  // on either channel, with coefficient 2!/(0!·1!) = 2, and 2oo3 has 3!/(1!·1!) = 6.
  std::uint32_t p = m;
  double coeff = fattoriale(n) / (fattoriale(p - 1) * fattoriale(n - p));
  // From 171 channels on the factorials are infinite and their ratio is not a
  // number; the same coefficient is p·C(N, p).
  if (!std::isfinite(coeff)) coeff = static_cast<double>(p) * binomiale(n, p);
  return beta * lambda_s + coeff * std::pow((1 - beta) * lambda_s, static_cast<double>(p)) *
                               std::pow(std::max(0.0, mttr), static_cast<double>(p) - 1);
}

double mttr_effettivo(std::optional<double> mttr_ore) {
  // An explicit 0 is kept as a value; an absent, negative, infinite or NaN time falls through to
  // the default.
  if (mttr_ore && (*mttr_ore == 0 || (*mttr_ore > 0 && std::isfinite(*mttr_ore)))) return *mttr_ore;
  return MTTR_PREDEFINITO;
}

std::string dispositivo_etichetta(const DispositivoCalcolo& d) {
  return testo_rifilato(d.manufacturer + " " + d.model);
}

std::pair<std::uint32_t, std::uint32_t> voting_interpreta(std::string_view testo, std::int64_t canali) {
  if (auto v = voting_valido(testo)) return *v;
  // Unreadable voting text is not an error: it becomes one out of all the channels present, with
  // the count held within 1 and the 32-bit limit.
  std::uint32_t c = canali < 2 ? 1 : canali > std::int64_t{U32_MAX} ? U32_MAX : static_cast<std::uint32_t>(canali);
  return {1, c};
}

// One pass over the devices fills a row for each and accumulates quantity-weighted sums; the
// voting, the mean channel and the group formulas follow from those sums. Devices lacking data
// that high demand needs are gathered by name and turned into an error only after the loop, so the
// message can list them together.
RisultatoCalcolo<RisultatoSottosistema> sottosistema_calcola(int indice, const IngressoSottosistema& ingresso,
                                                             bool alta_domanda,
                                                             std::optional<std::int64_t> intervallo_sif_mesi) {
  RisultatoSottosistema r;
  r.sottosistema = sottosistema_da_indice(indice);
  r.voting = ingresso.voting;
  r.betaConfigurato = ingresso.beta_factor;
  r.beta = ingresso.beta_factor;
  // An empty subsystem is a success, not an error: it returns before disponibile is set to true,
  // and sottosistema_spurio relies on that flag.
  if (ingresso.dispositivi.empty()) return r;

  std::vector<std::string> senza_pfh;
  std::vector<std::string> senza_diagnostico;
  double somma_lambda_q = 0;
  double somma_mesi_q = 0;
  double somma_tau_q = 0;
  // Number of channels Q; held at the largest integer rather than overflowing
  // on absurd quantities (the voting cuts N far below it anyway).
  std::int64_t canali = 0;
  double q_tot = 0;

  for (const DispositivoSif& d : ingresso.dispositivi) {
    // A missing quantity or one below 2 counts as 1, so with at least one device q_tot is positive
    // and the divisions after the loop are defined.
    std::int64_t q = d.quantity && *d.quantity >= 2 ? *d.quantity : 1;
    canali =
        canali > std::numeric_limits<std::int64_t>::max() - q ? std::numeric_limits<std::int64_t>::max() : canali + q;
    q_tot += static_cast<double>(q);
    std::string etichetta = dispositivo_etichetta(d);
    // An interval at or below 0 counts as absent, like 0.
    std::int64_t mesi = intervallo_sif_mesi && *intervallo_sif_mesi > 0 ? *intervallo_sif_mesi
                        : d.test_interval && *d.test_interval > 0       ? *d.test_interval
                                                                        : MESI_TEST_PREDEFINITI;
    double t_dev = static_cast<double>(mesi) * ORE_PER_MESE;

    double lambda_fit = 0;
    std::optional<std::string> dato_mancante;
    if (alta_domanda) {
      // The negated comparison also catches a NaN. The continue leaves the device out of the rows
      // and the sums, and means its missing diagnostic interval is not reported in the same run.
      if (!(d.pfh_value_hdm && *d.pfh_value_hdm > 0)) {
        senza_pfh.push_back(std::move(etichetta));
        continue;
      }
      lambda_fit = *d.pfh_value_hdm * FIT_PER_ORA;
    } else if (d.lambda_du && *d.lambda_du > 0) {
      lambda_fit = *d.lambda_du;
    } else {
      lambda_fit = d.lambda_du && *d.lambda_du <= 0 ? *d.lambda_du : 0;
      // Inverts PFD = λ·T/2: a PFD of 1e-3 over 8760 hours gives 2e-3/8760, about 2.28e-7 per
      // hour. It also replaces a λDU typed as 0 or less when a PFD is present.
      if (d.pfd_value != 0 && mesi > 0) lambda_fit = 2 * d.pfd_value / t_dev * FIT_PER_ORA;
      // An empty λDU with no PFD to stand for it is data missing, not a device that never
      // fails; a λDU of 0 typed as such stays a value.
      if (!d.lambda_du && d.pfd_value == 0) dato_mancante = "lambda_du";
    }

    double tau;
    if (d.diagnostic_test_interval_hours_hdm && *d.diagnostic_test_interval_hours_hdm > 0) {
      tau = *d.diagnostic_test_interval_hours_hdm;
    } else {
      tau = t_dev;
      // The label is copied here, not moved, because the row below still needs it. In low demand
      // the fallback to the proof-test interval is accepted without an error.
      if (alta_domanda) senza_diagnostico.push_back(etichetta);
    }

    RigaDispositivo riga;
    riga.nome = std::move(etichetta);
    riga.tag = d.tag_numbers;
    riga.quantita = q;
    riga.lambdaDuFit = lambda_fit;
    riga.lambdaDuOra = lambda_fit / FIT_PER_ORA;
    riga.intervalloTestOre = t_dev;
    riga.intervalloDiagnosticoOreHdm = tau;
    riga.pfhDispositivo = lambda_fit / FIT_PER_ORA * static_cast<double>(q);
    riga.pfdDispositivo = lambda_fit / FIT_PER_ORA * t_dev * 0.5 * static_cast<double>(q);
    riga.lambdaDdFit = tasso_positivo(d.lambda_dd);
    riga.lambdaSafeFit = tasso_positivo(d.lambda_sd) + tasso_positivo(d.lambda_su);
    riga.coperturaProofTest = d.proof_test_coverage;
    riga.hft = d.hft;
    riga.datoMancante = std::move(dato_mancante);
    r.dispositivi.push_back(std::move(riga));

    somma_lambda_q += lambda_fit * static_cast<double>(q);
    somma_mesi_q += static_cast<double>(mesi) * static_cast<double>(q);
    somma_tau_q += tau * static_cast<double>(q);
  }

  if (!senza_pfh.empty()) return errore_pfh_mancante(r.sottosistema, std::move(senza_pfh));
  if (!senza_diagnostico.empty())
    return errore_intervallo_diagnostico_mancante(r.sottosistema, std::move(senza_diagnostico));

  auto [m_v, n_v] = voting_interpreta(ingresso.voting, canali);
  // The voting cannot claim more channels than the devices supply: "3oo4" with two channels
  // becomes 2oo2.
  std::uint32_t n = static_cast<std::uint32_t>(std::min<std::int64_t>(n_v, canali));
  std::uint32_t m = std::min(m_v, n);
  if (m == 0) m = 1;
  std::uint32_t k = n - m + 1;

  double beta = n >= 2 ? ingresso.beta_factor : 0;
  // With N = 1 the devices are in series and their rates add; otherwise λ is the mean channel. Two
  // single devices of 100 and 300 FIT give 400 for 1oo1 but 200 for 1oo2.
  double lambda = n == 1 ? somma_lambda_q / FIT_PER_ORA : (somma_lambda_q / q_tot) / FIT_PER_ORA;
  double t_prova = (somma_mesi_q / q_tot) * 30 * 24;
  double t_esp = somma_tau_q / q_tot;

  TerminiGruppo pfd = gruppo_pfd(m, n, lambda, t_prova, beta);
  TerminiGruppo pfh = gruppo_pfh(m, n, lambda, beta, t_esp);

  r.disponibile = true;
  r.m = m;
  r.n = n;
  // Replaces the entered β with the one applied, which is 0 when N is 1; betaConfigurato keeps the
  // entry.
  r.beta = beta;
  r.lambdaDuOra = lambda;
  r.lambdaDuFit = lambda * FIT_PER_ORA;
  r.intervalloTestOre = t_prova;
  r.mttrOreHdm = t_esp;
  r.qInd = std::clamp((1 - beta) * lambda * t_prova / 2, 0.0, 1.0);
  r.termineIndipendente = pfd.indipendente;
  r.termineCausaComune = pfd.causa_comune;
  r.pfdSottosistema = pfd.totale();
  r.pfhTermineIndipendente = pfh.indipendente;
  r.pfhTermineCausaComune = pfh.causa_comune;
  r.pfhSottosistema = pfh.totale();
  r.kPfh = k;

  std::string b = numero_fisso(beta, 3);
  std::string l = numero_esponenziale(lambda, 3);
  std::string tt = numero_fisso(t_prova, 1);
  std::string et = numero_esponenziale(t_esp, 3);
  r.espansionePfd = espansione_pfd(n, k, binomiale(n, k), b, l, tt);
  r.espansionePfh = espansione_pfh(m, n, k, binomiale(n, k) * fattoriale(k), b, l, et);
  r.inSerie = n == 1;
  r.modello = ModelloCalcolo::simplified;
  return r;
}

std::optional<SpurioSottosistema> sottosistema_spurio(const RisultatoSottosistema& r, bool guasti_rilevati_intervento,
                                                      double mttr) {
  if (!r.disponibile) return std::nullopt;
  double somma = 0;
  double canali = 0;
  for (const RigaDispositivo& riga : r.dispositivi) {
    // Detected dangerous failures add to the trip rate only when they are set to trip the process.
    double ls = (riga.lambdaSafeFit + (guasti_rilevati_intervento ? riga.lambdaDdFit : 0)) / FIT_PER_ORA;
    somma += ls * static_cast<double>(riga.quantita);
    canali += static_cast<double>(riga.quantita);
  }
  // Same rule as for λDU: the mean channel for a voted group, the plain sum for a series.
  double lambda_s = r.n >= 2 && canali > 0 ? somma / canali : somma;
  SpurioSottosistema s;
  s.m = r.m;
  s.n = r.n;
  s.beta = r.beta;
  s.lambdaSOra = lambda_s;
  s.strOra = gruppo_spurio(r.m, r.n, lambda_s, r.beta, mttr);
  return s;
}

RisultatoCalcolo<RisultatoSif> sif_calcola(const IngressoSif& ingresso) {
  double mttr = mttr_effettivo(ingresso.mttr_hours);
  const IngressoSottosistema* parti[3] = {&ingresso.input, &ingresso.logic, &ingresso.output};
  RisultatoSif ris;
  RisultatoSottosistema* uscite[3] = {&ris.ingresso, &ris.logica, &ris.uscita};
  for (int i = 0; i < 3; ++i) {
    auto r = sottosistema_calcola(i, *parti[i], ingresso.demand_mode, ingresso.proof_test_interval);
    if (!r.ok()) return std::move(r).errore();
    RisultatoSottosistema& s = *uscite[i];
    s = std::move(r).valore();
    if (ingresso.pfd_model) {
      // A returned value is an error and ends the calculation. The simplified result must already
      // be in s, and the spurious rate is computed afterwards so that it uses s as this call
      // leaves it.
      if (auto errore = sottosistema_modello_esteso(s, *parti[i], ingresso)) return std::move(*errore);
    }
    s.spurio = sottosistema_spurio(s, ingresso.detected_failures_trip, mttr);
  }
  ris.pfhTotale = ris.ingresso.pfhSottosistema + ris.logica.pfhSottosistema + ris.uscita.pfhSottosistema;
  ris.pfdTotale = ris.ingresso.pfdSottosistema + ris.logica.pfdSottosistema + ris.uscita.pfdSottosistema;
  ris.modello = ingresso.pfd_model ? ModelloCalcolo::extended : ModelloCalcolo::simplified;

  SpurioSif sp;
  for (RisultatoSottosistema* s : uscite) {
    if (!s->spurio) continue;
    sp.totaleOra += s->spurio->strOra;
    // One subsystem with a positive safe rate is enough to mark the total as calculable; a sum of
    // zeros alone does not.
    if (s->spurio->lambdaSOra > 0) sp.calcolabile = true;
  }
  sp.totaleAnno = sp.totaleOra * ORE_PER_ANNO;
  sp.mttrOre = mttr;
  sp.guastiRilevatiIntervento = ingresso.detected_failures_trip;
  ris.spurio = sp;
  return ris;
}

}  // namespace vlm
