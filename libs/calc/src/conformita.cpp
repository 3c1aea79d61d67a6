/*
 * Judges a calculated SIF against rules of IEC 61508 and IEC 61511 and returns a list of findings
 * with one overall outcome. The checks cover hardware fault tolerance per subsystem, systematic
 * capability per device, agreement with the SRS, and the spurious trip rate. Each one picks an
 * outcome, a message code and text parameters, and adds them through one shared routine; nothing
 * is thrown away or recalculated here, since the figures come from the SIF result. The worst
 * finding gives the overall outcome. The tables at the end hold the English and Italian texts,
 * looked up by the same codes.
 */
#include "calc/conformita.h"

#include "calc/moon.h"
#include "calc/numeri.h"
#include "calc/valuta.h"
#include "core/testo.h"

#include <algorithm>
#include <limits>

namespace vlm {

namespace {

// Written for a value that is not there.
constexpr std::string_view kNessunValore = "\u2014";

// Clauses cited by the findings. They are copied into each finding as its reference, except the
// last, which is only a parameter of the message on the alternative route.
constexpr std::string_view kRifHft = "IEC 61511-1 §11.4";
constexpr std::string_view kRifSc = "IEC 61508-2 §7.4.2.2 / IEC 61511-1 §11.5";
constexpr std::string_view kRifScCombinazione = "IEC 61508-2 §7.4.3";
constexpr std::string_view kRifSrs = "IEC 61511-1 §10.3";
constexpr std::string_view kRifSrsRequisiti = "IEC 61511-1 §10.3.2";
constexpr std::string_view kRifMisuraTarget = "IEC 61511-1 §9.2";
constexpr std::string_view kRifModoDomanda = "IEC 61511-1 §3.2";
constexpr std::string_view kAlternativa61508 = "IEC 61508-2 §7.4.4";

using Parametri = std::vector<std::pair<std::string, std::string>>;

std::string intero(std::int64_t v) { return std::to_string(v); }
std::string intero_u(std::uint64_t v) { return std::to_string(v); }
std::string reale(double v) { return numero_formatta(v); }
// An absent number is shown as a dash, so a message never prints a made-up 0.
std::string reale_o_niente(const std::optional<double>& v) { return v ? reale(*v) : std::string(kNessunValore); }

// A value counted only when present and above 0.
std::optional<double> positivo(const std::optional<double>& v) {
  // NaN fails the comparison as well, so it is treated like a missing value.
  if (v.has_value() && *v > 0.0) return v;
  return std::nullopt;
}

// The loops number the subsystems 0 for input, 1 for logic and 2 for output. This helper and the
// three after it must keep the same mapping, or a finding would pair the devices of one subsystem
// with the result of another.
const IngressoSottosistema& ingresso_di(const IngressoSif& s, int i) {
  return i == 0 ? s.input : i == 1 ? s.logic : s.output;
}
const RisultatoSottosistema& risultato_di(const RisultatoSif& r, int i) {
  return i == 0 ? r.ingresso : i == 1 ? r.logica : r.uscita;
}
const CapacitaSistematiche& capacita_di(const CapacitaSistematicheSif& c, int i) {
  return i == 0 ? c.input : i == 1 ? c.logic : c.output;
}
Sottosistema sottosistema_di(int i) {
  return i == 0 ? Sottosistema::input : i == 1 ? Sottosistema::logic : Sottosistema::output;
}

// Lowest device SIL of a subsystem; none when no device has a SIL.
std::optional<Sil> sil_architetturale_sottosistema(const IngressoSottosistema& s, bool alta_domanda) {
  // Devices without a SIL are skipped rather than counted as 0: SIL 3, none and SIL 2 give 2. The
  // demand mode is handed on because a device's SIL can depend on it.
  std::optional<Sil> minimo;
  for (const DispositivoSif& d : s.dispositivi) {
    const std::optional<Sil> sil = dispositivo_sil_in_sif(d, alta_domanda);
    if (sil.has_value() && (!minimo.has_value() || *sil < *minimo)) minimo = sil;
  }
  return minimo;
}

// The test runs before the addition, since an unsigned sum would wrap round to a small number and
// make a huge tolerance look tiny.
std::uint64_t somma_satura(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Adds exactly one finding per subsystem. The order of preference is the tolerance table of IEC
// 61511-1, then the architectural constraint of IEC 61508-2 as an alternative.
void controllo_hft(std::vector<Controllo>& controlli, const IngressoSif& ingresso, const RisultatoSif& risultato,
                   int i) {
  const RisultatoSottosistema& r = risultato_di(risultato, i);
  // An empty subsystem can't be judged, so it is left to be verified instead of being reported as
  // failing. The finding carries no parameters, and its message has no placeholders.
  if (!r.disponibile) {
    controllo_aggiungi(controlli, "hft_minima", std::string(kRifHft), EsitoControllo::da_verificare,
                       "sottosistema_vuoto", {})
        .sottosistema = sottosistema_di(i);
    return;
  }
  const bool alta = ingresso.demand_mode;
  const std::uint64_t h = sottosistema_hft(r);
  // The guard matters because these are unsigned: M above N would otherwise wrap to an enormous
  // tolerance.
  const std::uint64_t v = r.n > r.m ? r.n - r.m : 0;
  const std::uint32_t richiesta = hft_richiesta(ingresso.sil_target, alta);
  const std::optional<Sil> a = sil_architetturale_sottosistema(ingresso_di(ingresso, i), alta);
  // The internal share is the total minus what the voting gives: 1oo2 with two devices of HFT 1
  // has total 3, voting 1, internal 2. It is formed in signed numbers because it can be negative,
  // as when 1oo3 has a single channel behind it: total 0, voting 2, internal −2.
  Parametri p{
      {"voting", intero_u(r.m) + "oo" + intero_u(r.n)},
      {"m", intero_u(r.m)},
      {"n", intero_u(r.n)},
      {"hft", intero_u(h)},
      {"hftVoting", intero_u(v)},
      {"hftInterno", intero(static_cast<std::int64_t>(h) - static_cast<std::int64_t>(v))},
      {"richiesta", intero_u(richiesta)},
      {"silTarget", intero_u(ingresso.sil_target)},
      {"silArchitetturale", a ? intero_u(*a) : std::string(kNessunValore)},
  };
  EsitoControllo esito = EsitoControllo::ok;
  std::string messaggio = "hft_ok";
  if (h < richiesta) {
    // A shortfall against the table is only a warning when the weakest device still reaches the
    // target by the architectural route. For SIL 2 in high demand the table asks for 1; a 1oo1 of
    // a SIL 2 device has 0 and gets the warning, while a SIL 1 device makes it not compliant. With
    // no device SIL there is no alternative either.
    if (a.has_value() && ingresso.sil_target <= *a) {
      esito = EsitoControllo::avviso;
      messaggio = "hft_via_61508";
      // Added only in this branch, because this message is the one that names the alternative
      // clause.
      p.emplace_back("alternativa", std::string(kAlternativa61508));
    } else {
      esito = EsitoControllo::non_conforme;
      messaggio = "hft_insufficiente";
    }
  }
  controllo_aggiungi(controlli, "hft_minima", std::string(kRifHft), esito, std::move(messaggio), std::move(p))
      .sottosistema = sottosistema_di(i);
}

// Adds one finding per device, in device order, including devices that pass, so the index stored
// in each finding matches the position in the subsystem.
void controlli_sc(std::vector<Controllo>& controlli, const IngressoSif& ingresso, const RisultatoSif& risultato,
                  const CapacitaSistematicheSif& capacita, int i) {
  const IngressoSottosistema& s = ingresso_di(ingresso, i);
  const RisultatoSottosistema& r = risultato_di(risultato, i);
  const CapacitaSistematiche& sc = capacita_di(capacita, i);
  const std::uint64_t h = sottosistema_hft(r);
  const int t = ingresso.sil_target;
  // The written justification belongs to the SIF as a whole. It changes only which message the
  // one-level-lower case gets, not its outcome.
  const bool giustificata = ingresso.sc_justification.has_value() && !testo_vuoto(*ingresso.sc_justification);
  for (std::size_t k = 0; k < s.dispositivi.size(); ++k) {
    const DispositivoSif& d = s.dispositivi[k];
    std::optional<std::uint8_t> valore;
    // Capabilities are matched to devices by position. A list shorter than the devices leaves the
    // rest without a value, and they are reported as missing.
    if (k < sc.size()) valore = sc[k];
    Parametri p{
        {"dispositivo", dispositivo_etichetta(d)},
        {"tag", d.tag_numbers},
        {"sc", valore ? intero_u(*valore) : std::string(kNessunValore)},
        {"silTarget", intero(t)},
        {"combinazione", std::string(kRifScCombinazione)},
        {"hft", intero_u(h)},
    };
    // For a SIL 3 target, SC 3 passes and a missing SC is left to be verified. SC 2 gets a warning
    // when the subsystem tolerates at least one fault and its independence is declared. SC 1, or
    // SC 2 without those conditions, is not compliant, because the combination rule bridges one
    // level and no more.
    EsitoControllo esito;
    std::string messaggio;
    std::string_view riferimento = kRifSc;
    if (!valore.has_value()) {
      esito = EsitoControllo::da_verificare;
      messaggio = "sc_mancante";
    } else if (*valore >= t) {
      esito = EsitoControllo::ok;
      messaggio = "sc_ok";
    } else if (h != 0 && *valore == t - 1 && r.disponibile && s.sc_independence) {
      // One SC level lower is accepted for redundant, independent elements.
      esito = EsitoControllo::avviso;
      messaggio = giustificata ? "sc_n_piu_1" : "sc_n_piu_1_senza_giustificazione";
      // The accepted combination rests on another clause than the plain comparison, so the finding
      // cites that one.
      riferimento = kRifScCombinazione;
    } else {
      esito = EsitoControllo::non_conforme;
      messaggio = "sc_non_conforme";
    }
    // The returned reference points at the last element of the list, so the subsystem and the
    // index are filled in at once, before another finding is added.
    Controllo& c = controllo_aggiungi(controlli, "capacita_sistematica", std::string(riferimento), esito,
                                      std::move(messaggio), std::move(p));
    c.sottosistema = sottosistema_di(i);
    c.indiceDispositivo = static_cast<std::int64_t>(k);
  }
}

// Compares the SRS with the SIF point by point. Each block stands alone and adds its finding
// whatever the others gave; only the target measure can be left out, when the target SIL has no
// band.
void controlli_srs(std::vector<Controllo>& controlli, const IngressoSif& ingresso, const RequisitiSrs& srs) {
  const bool alta = ingresso.demand_mode;
  const std::string sil_target = intero_u(ingresso.sil_target);

  // Required SIL.
  {
    // Equality is required in both directions: an SRS asking for less than the SIF target is
    // reported as a mismatch too.
    const bool uguale = srs.sil_requirement == ingresso.sil_target;
    controllo_aggiungi(controlli, "srs_sil", std::string(kRifSrsRequisiti),
                       uguale ? EsitoControllo::ok : EsitoControllo::non_conforme,
                       uguale ? "srs_sil_ok" : "srs_sil_diverso",
                       {{"silSrs", intero_u(srs.sil_requirement)}, {"silTarget", sil_target}});
  }

  // Proof-test interval.
  {
    const std::int64_t s = srs.proof_test_interval;
    std::optional<std::int64_t> p;
    // A SIF interval of 0 or below is treated as absent. This gives a warning and not a failure,
    // because the calculation then uses each device's own interval.
    if (ingresso.proof_test_interval.has_value() && *ingresso.proof_test_interval > 0) p = ingresso.proof_test_interval;
    EsitoControllo esito;
    std::string messaggio;
    if (!p.has_value()) {
      esito = EsitoControllo::avviso;
      messaggio = "srs_pt_sif_assente";
    } else if (*p == s) {
      esito = EsitoControllo::ok;
      messaggio = "srs_pt_ok";
    } else if (*p > s) {
      esito = EsitoControllo::avviso;
      // A longer interval raises the calculated probability, so it errs on the cautious side. With
      // 12 months in the SRS, 24 in the SIF is a warning.
      messaggio = "srs_pt_conservativo";
    } else {
      // A shorter interval than the SRS asks for understates the probability: 6 months in the SIF
      // against 12 in the SRS is not compliant.
      esito = EsitoControllo::non_conforme;
      messaggio = "srs_pt_diverso";
    }
    controllo_aggiungi(controlli, "srs_proof_test", std::string(kRifSrsRequisiti), esito, std::move(messaggio),
                       {{"mesiSrs", intero(s)}, {"mesiSif", p ? intero(*p) : std::string(kNessunValore)}});
  }

  // Response time against the process safety time.
  {
    const double rt = srs.response_time_requirement;
    const std::optional<double> pst = positivo(srs.process_safety_time);
    // The limit exists exactly when the safety time does, so the branches below may read it once
    // the missing case is ruled out. A safety time of 10 s gives a limit of 5 s: a response of 5 s
    // passes, 7 s is over half, and 10 s is already reported as not shorter than the safety time.
    const std::optional<double> limite = pst ? std::optional<double>(*pst * 0.5) : std::nullopt;
    EsitoControllo esito;
    std::string messaggio;
    // Written as a negated comparison so that NaN, like 0 and negative times, counts as a missing
    // response time.
    if (!(rt > 0.0)) {
      esito = EsitoControllo::da_verificare;
      messaggio = "tempo_risposta_mancante";
    } else if (!pst.has_value()) {
      esito = EsitoControllo::da_verificare;
      messaggio = "pst_mancante";
    } else if (rt <= *limite) {
      esito = EsitoControllo::ok;
      messaggio = "tempo_risposta_ok";
    } else if (rt < *pst) {
      esito = EsitoControllo::avviso;
      messaggio = "tempo_risposta_oltre_meta";
    } else {
      // The outcome is the same warning as for exceeding half; only the message tells the two
      // apart.
      esito = EsitoControllo::avviso;
      messaggio = "tempo_risposta_oltre_pst";
    }
    controllo_aggiungi(
        controlli, "srs_tempo_risposta", std::string(kRifSrsRequisiti), esito, std::move(messaggio),
        {{"tempoRisposta", reale(rt)}, {"pst", reale_o_niente(pst)}, {"limite", reale_o_niente(limite)}});
  }

  // Target failure measure within the band of the target SIL.
  if (const std::optional<BandaSil> banda = banda_di_sil(ingresso.sil_target, alta)) {
    // One SRS field holds the target for both modes: it is read as PFH in high demand and as
    // PFDavg in low demand, and the band was chosen to match. A target SIL without a band skips
    // the whole block.
    const double x = srs.pfd_target;
    EsitoControllo esito;
    std::string messaggio;
    // A target exactly at the band's upper limit belongs to the band.
    if (x > banda->massimo * (1.0 + 1e-9)) {
      // The relative margin of 1e-9 absorbs rounding at the edge: with an upper limit of 0.01, a
      // target of 0.01 stays inside and 0.011 falls out.
      esito = EsitoControllo::non_conforme;
      messaggio = "misura_target_fuori_banda";
    } else if (x < banda->minimo) {
      // A target below the band asks for more than the SIL does, so it is flagged without counting
      // as a failure.
      esito = EsitoControllo::avviso;
      messaggio = "misura_target_piu_severa";
    } else {
      esito = EsitoControllo::ok;
      messaggio = "misura_target_ok";
    }
    controllo_aggiungi(controlli, "srs_misura_target", std::string(kRifMisuraTarget), esito, std::move(messaggio),
                       {{"valore", reale(x)},
                        {"metrica", alta ? "PFH" : "PFDavg"},
                        {"minimo", reale(banda->minimo)},
                        {"massimo", reale(banda->massimo)},
                        {"silTarget", sil_target}});
  }

  // Demand mode against the demand rate (more than once a year is high demand).
  {
    // Demands per year. Exactly 1 still counts as low demand, which is why one branch below tests
    // with at most and the other with more than.
    constexpr double soglia = 1.0;
    EsitoControllo esito;
    std::string messaggio;
    if (!srs.demand_rate.has_value()) {
      esito = EsitoControllo::da_verificare;
      messaggio = "frequenza_domanda_mancante";
    } else if (!alta) {
      // A SIF set to low demand with 2 demands a year gets a warning, since the low-demand measure
      // doesn't suit that rate.
      const bool ok = *srs.demand_rate <= soglia;
      esito = ok ? EsitoControllo::ok : EsitoControllo::avviso;
      messaggio = ok ? "modo_domanda_ok" : "domanda_alta_in_bassa";
    } else {
      const bool ok = *srs.demand_rate > soglia;
      // The opposite mismatch is milder: high demand chosen for a rate of 0.5 a year is a cautious
      // choice, so it is reported as information only.
      esito = ok ? EsitoControllo::ok : EsitoControllo::info;
      messaggio = ok ? "modo_domanda_ok" : "domanda_bassa_in_alta";
    }
    controllo_aggiungi(
        controlli, "modo_domanda", std::string(kRifModoDomanda), esito, std::move(messaggio),
        {{"frequenza", reale_o_niente(srs.demand_rate)}, {"soglia", reale(soglia)}, {"modo", alta ? "high" : "low"}});
  }
}

// Adds one finding or none. The order of the tests matters: a rate that can't be estimated is
// reported even without an SRS, while a usable rate without an SRS adds nothing, as there is no
// maximum to hold it against.
void controllo_spurio(std::vector<Controllo>& controlli, const RisultatoSif& risultato,
                      const std::optional<RequisitiSrs>& srs) {
  const SpurioSif& s = risultato.spurio;
  // A maximum of 0 or below counts as not specified. Taken literally, a 0 would turn any estimated
  // rate above it into a warning.
  const std::optional<double> massimo = srs ? positivo(srs->max_spurious_trip_rate) : std::nullopt;
  EsitoControllo esito;
  std::string messaggio;
  if (!s.calcolabile) {
    esito = EsitoControllo::da_verificare;
    messaggio = "str_non_calcolabile";
  } else if (!srs.has_value()) {
    return;
  } else if (!massimo.has_value()) {
    esito = EsitoControllo::da_verificare;
    messaggio = "str_massimo_mancante";
  } else if (*massimo < s.totaleAnno) {
    // Reached only when the estimate is strictly above the maximum; a rate equal to it passes.
    esito = EsitoControllo::avviso;
    messaggio = "str_oltre_massimo";
  } else {
    esito = EsitoControllo::ok;
    messaggio = "str_ok";
  }
  controllo_aggiungi(controlli, "intervento_spurio", std::string(kRifSrsRequisiti), esito, std::move(messaggio),
                     {{"str", reale(s.totaleAnno)}, {"massimo", reale_o_niente(massimo)}});
}

}  // namespace

// These words go into the JSON and are the keys of the outcome table further down, so a change
// here must be made there as well. A value outside the enumeration is treated as a broken
// invariant.
std::string_view esito_controllo_testo(EsitoControllo e) {
  switch (e) {
    case EsitoControllo::ok: return "ok";
    case EsitoControllo::info: return "info";
    case EsitoControllo::da_verificare: return "da_verificare";
    case EsitoControllo::avviso: return "avviso";
    case EsitoControllo::non_conforme: return "non_conforme";
  }
  invariante_violata("esito di controllo sconosciuto");
}

// Minimum tolerance by target: SIL 0 and 1 need 0, SIL 2 needs 0 in low demand and 1 in high
// demand, SIL 3 needs 1, and anything above needs 2. The demand mode matters for SIL 2 alone.
std::uint32_t hft_richiesta(Sil t, bool alta_domanda) {
  if (t < 2) return 0;
  if (t == 2) return alta_domanda ? 1 : 0;
  if (t == 3) return 1;
  return 2;
}

// Counts the fewest faults that defeat the subsystem and subtracts one. For 1oo2 with channels of
// own tolerance 0 and 1, both must fail, which takes 1 + 2 = 3 faults, so the result is 2. For
// 2oo3 with tolerances 0, 0 and 1, the two cheapest take 1 + 1 = 2 faults, so the result is 1.
std::uint64_t sottosistema_hft(const RisultatoSottosistema& r) {
  const std::uint64_t ridondanza = r.n > r.m ? r.n - r.m : 0;
  // Channels grouped by their own fault tolerance: (hft, number of channels).
  // Quantities are counted, not expanded, so a huge quantity costs nothing.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> canali;
  for (const RigaDispositivo& d : r.dispositivi) {
    // A row without a positive quantity provides no channels; converted to unsigned, a negative
    // one would become a huge count.
    if (d.quantita <= 0) continue;
    // A negative tolerance, or one beyond the 32-bit range, counts as 0, the cautious reading that
    // never credits tolerance from an implausible number.
    const std::uint64_t hft = d.hft < 0 || d.hft > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())
                                  ? 0
                                  : static_cast<std::uint64_t>(d.hft);
    canali.emplace_back(hft, static_cast<std::uint64_t>(d.quantita));
  }
  // With no channels to inspect, the voting alone decides.
  if (canali.empty()) return ridondanza;
  // Pairs sort by tolerance first, so the weakest channels come to the front. Both the series
  // case, which reads the first entry, and the loop, which takes the cheapest channels first,
  // depend on this order.
  std::sort(canali.begin(), canali.end());
  // Devices in series are as tolerant as the weakest.
  if (r.n <= 1) return canali.front().first;
  // To defeat the voting N − M + 1 channels must fail, and a channel with its
  // own tolerance h needs h + 1 faults: the cheapest channels count.
  std::uint64_t da_prendere = ridondanza + 1;
  // Faults needed so far. The loop takes channels group by group until enough have failed; if the
  // subsystem has fewer channels than that, it counts those it has.
  std::uint64_t somma = 0;
  bool preso = false;
  for (const auto& [hft, numero] : canali) {
    if (da_prendere == 0) break;
    const std::uint64_t n = std::min(numero, da_prendere);
    da_prendere -= n;
    const std::uint64_t costo = hft + 1;
    // The product is checked by division before it is formed and sticks at the maximum, as the
    // running sum does, so large inputs can't wrap to a small tolerance.
    const std::uint64_t parte = costo != 0 && n > std::numeric_limits<std::uint64_t>::max() / costo
                                    ? std::numeric_limits<std::uint64_t>::max()
                                    : n * costo;
    somma = somma_satura(somma, parte);
    preso = true;
  }
  // One fault fewer than it takes to defeat the voting is what can be tolerated. A channel that
  // was taken costs at least one fault, so the subtraction can't go below zero.
  return preso ? somma - 1 : ridondanza;
}

// Builds a finding, appends it and returns a reference to it, so the caller can add the subsystem
// or device index. The reference is good only until the next append, which may move the list's
// storage.
Controllo& controllo_aggiungi(std::vector<Controllo>& controlli, std::string codice, std::string riferimento,
                              EsitoControllo esito, std::string messaggio,
                              std::vector<std::pair<std::string, std::string>> parametri) {
  Controllo c;
  c.codice = std::move(codice);
  c.riferimento = std::move(riferimento);
  c.esito = esito;
  c.messaggio = std::move(messaggio);
  // Parameters end up keyed by name, so if a name appears twice in the list the later value wins.
  for (auto& [chiave, valore] : parametri) c.parametri[std::move(chiave)] = std::move(valore);
  controlli.push_back(std::move(c));
  return controlli.back();
}

// Runs the checks in a fixed order, which is also the order of the findings: tolerance for the
// three subsystems, capability for the three, the SRS, then the spurious rate. The result must
// come from the same SIF as the inputs, because the two are read side by side.
Conformita conformita_valuta(const IngressoSif& ingresso, const RisultatoSif& risultato,
                             const CapacitaSistematicheSif& capacita, const std::optional<RequisitiSrs>& srs) {
  Conformita c;
  for (int i = 0; i < 3; ++i) controllo_hft(c.controlli, ingresso, risultato, i);
  for (int i = 0; i < 3; ++i) controlli_sc(c.controlli, ingresso, risultato, capacita, i);
  if (srs.has_value())
    controlli_srs(c.controlli, ingresso, *srs);
  else
    controllo_aggiungi(c.controlli, "srs_presente", std::string(kRifSrs), EsitoControllo::da_verificare, "srs_assente",
                       {});
  controllo_spurio(c.controlli, risultato, srs);
  // The overall outcome is the largest one by the order of the enumeration, which therefore
  // doubles as the order of severity: moving an enumerator would change the verdict.
  for (const Controllo& k : c.controlli) c.esito = std::max(c.esito, k.esito);
  return c;
}

// Writes codes and parameters rather than finished sentences, so the reader of the JSON can
// compose the text in either language from the tables below.
Json conformita_json(const Conformita& c) {
  Json controlli = Json::array();
  for (const Controllo& k : c.controlli) {
    Json o = Json::object();
    o["codice"] = k.codice;
    o["riferimento"] = k.riferimento;
    o["esito"] = std::string(esito_controllo_testo(k.esito));
    // Null for the findings on the SRS and on the spurious rate, which concern the SIF as a whole.
    o["sottosistema"] = k.sottosistema ? Json(std::string(sottosistema_testo(*k.sottosistema))) : Json(nullptr);
    // Filled only by the systematic-capability findings; it is a position counted from 0 within
    // the subsystem.
    o["indiceDispositivo"] = k.indiceDispositivo ? Json(*k.indiceDispositivo) : Json(nullptr);
    o["messaggio"] = k.messaggio;
    Json parametri = Json::object();
    for (const auto& [chiave, valore] : k.parametri) parametri[chiave] = valore;
    o["parametri"] = std::move(parametri);
    controlli.push_back(std::move(o));
  }
  Json r = Json::object();
  r["esito"] = std::string(esito_controllo_testo(c.esito));
  r["controlli"] = std::move(controlli);
  return r;
}

// Titles of the checks by code, in English and then Italian. The codes must match those passed to
// the routine that adds findings. The array size is fixed, so a new check needs the count raised
// along with its entry.
const std::array<TestoConformita, 9> CONTROLLI_CONFORMITA = {{
    {"hft_minima", "Minimum hardware fault tolerance", "Tolleranza minima ai guasti hardware"},
    {"capacita_sistematica", "Systematic capability", "Capacità sistematica"},
    {"srs_presente", "Safety requirements (SRS)", "Specifica dei requisiti di sicurezza"},
    {"srs_sil", "SRS and SIF: required SIL", "SRS e SIF: SIL richiesto"},
    {"srs_proof_test", "SRS and SIF: proof test interval", "SRS e SIF: intervallo di proof test"},
    {"srs_tempo_risposta", "Response time and process safety time",
     "Tempo di risposta e tempo di sicurezza del processo"},
    {"srs_misura_target", "SRS target failure measure", "Misura di guasto target della SRS"},
    {"modo_domanda", "Demand mode and demand rate", "Modo di domanda e frequenza di domanda"},
    {"intervento_spurio", "Spurious trip rate", "Frequenza di intervento spurio"},
}};

// Labels for the outcome words; the first column must stay equal to what the function that names
// an outcome returns.
const std::array<TestoConformita, 5> ESITI_CONTROLLO = {{
    {"ok", "Compliant", "Conforme"},
    {"info", "Information", "Informazione"},
    {"da_verificare", "To be verified", "Da verificare"},
    {"avviso", "Warning", "Avviso"},
    {"non_conforme", "Not compliant", "Non conforme"},
}};

// Message templates by message code, in English and then Italian. The names in braces are keys of
// a finding's parameters, so renaming a parameter in a check means changing both languages here,
// and a new placeholder needs a parameter supplied by that check. For instance, {limite} in the
// response-time messages is half the safety time worked out above.
const std::array<TestoConformita, 33> MESSAGGI_CONFORMITA = {{
    {"sottosistema_vuoto", "No devices assigned: the subsystem cannot be assessed.",
     "Nessun dispositivo assegnato: il sottosistema non è valutabile."},
    {"hft_ok", "{voting} (M={m}, N={n}): HFT {hft}, at least the {richiesta} required for SIL {silTarget}.",
     "{voting} (M={m}, N={n}): HFT {hft}, almeno il {richiesta} richiesto per SIL {silTarget}."},
    {"hft_via_61508",
     "{voting}: HFT {hft} is below the {richiesta} of the IEC 61511-1 table for SIL {silTarget}, but the IEC 61508-2 "
     "architectural constraint (Route 1H/2H, {alternativa}) gives SIL {silArchitetturale}: acceptable alternative, "
     "record the justification.",
     "{voting}: HFT {hft} è inferiore al {richiesta} della tabella IEC 61511-1 per SIL {silTarget}, ma il vincolo "
     "architetturale IEC 61508-2 (Route 1H/2H, {alternativa}) dà SIL {silArchitetturale}: alternativa ammessa, "
     "registrare la motivazione."},
    {"hft_insufficiente",
     "{voting}: HFT {hft} is below the {richiesta} required for SIL {silTarget}, and the IEC 61508-2 architectural "
     "constraint gives only SIL {silArchitetturale}.",
     "{voting}: HFT {hft} è inferiore al {richiesta} richiesto per SIL {silTarget} e il vincolo architetturale "
     "IEC 61508-2 dà solo SIL {silArchitetturale}."},
    {"sc_ok", "SC {sc}, at least SIL {silTarget}.", "SC {sc}, almeno SIL {silTarget}."},
    {"sc_mancante",
     "Systematic capability not recorded: check the certificate or justify the device by prior use (IEC 61511-1 "
     "§11.5.3).",
     "Capacità sistematica non registrata: verificare il certificato o giustificare il dispositivo con il prior use "
     "(IEC 61511-1 §11.5.3)."},
    {"sc_insufficiente", "SC {sc} is below SIL {silTarget}.", "SC {sc} è inferiore a SIL {silTarget}."},
    {"sc_non_conforme",
     "SC {sc} is below SIL {silTarget}. An SC one level lower is accepted ({combinazione}) only in a subsystem with "
     "HFT ≥ 1 (here {hft}) and with independence between the redundant elements declared.",
     "SC {sc} è inferiore a SIL {silTarget}. Una SC inferiore di un livello è ammessa ({combinazione}) solo in un "
     "sottosistema con HFT ≥ 1 (qui {hft}) e con l'indipendenza tra gli elementi ridondanti dichiarata."},
    {"sc_n_piu_1",
     "SC {sc} for SIL {silTarget}: accepted as the combination of independent elements ({combinazione}), subsystem "
     "HFT {hft}, independence declared and justified. Check the justification.",
     "SC {sc} per SIL {silTarget}: ammessa come combinazione di elementi indipendenti ({combinazione}), HFT del "
     "sottosistema {hft}, indipendenza dichiarata e giustificata. Verificare la giustificazione."},
    {"sc_n_piu_1_senza_giustificazione",
     "SC {sc} for SIL {silTarget}: the combination of independent elements ({combinazione}) applies (HFT {hft}, "
     "independence declared), but the SIF has no written justification.",
     "SC {sc} per SIL {silTarget}: si applica la combinazione di elementi indipendenti ({combinazione}) (HFT {hft}, "
     "indipendenza dichiarata), ma la SIF non ha una giustificazione scritta."},
    {"srs_assente", "The SIF has no SRS: requirements cannot be cross-checked.",
     "La SIF non ha una SRS: i requisiti non si possono confrontare."},
    {"srs_sil_ok", "The SRS requires SIL {silSrs}, equal to the SIF target.",
     "La SRS richiede SIL {silSrs}, uguale al target della SIF."},
    {"srs_sil_diverso", "The SRS requires SIL {silSrs}, the SIF target is SIL {silTarget}.",
     "La SRS richiede SIL {silSrs}, il target della SIF è SIL {silTarget}."},
    {"srs_pt_ok", "Proof test interval of {mesiSrs} months in both SRS and SIF.",
     "Intervallo di proof test di {mesiSrs} mesi sia nella SRS sia nella SIF."},
    {"srs_pt_sif_assente",
     "The SIF has no proof test interval (each device's interval is used); the SRS requires {mesiSrs} months.",
     "La SIF non ha un intervallo di proof test (si usa quello di ogni dispositivo); la SRS richiede {mesiSrs} mesi."},
    {"srs_pt_conservativo",
     "The calculation uses {mesiSif} months, longer than the {mesiSrs} months of the SRS: conservative, but the "
     "values differ.",
     "Il calcolo usa {mesiSif} mesi, più dei {mesiSrs} mesi della SRS: conservativo, ma i valori sono diversi."},
    {"srs_pt_diverso",
     "The calculation uses {mesiSif} months, shorter than the {mesiSrs} months of the SRS: the verification does not "
     "cover the specified interval.",
     "Il calcolo usa {mesiSif} mesi, meno dei {mesiSrs} mesi della SRS: la verifica non copre l'intervallo "
     "specificato."},
    {"tempo_risposta_ok",
     "Response time {tempoRisposta} s, within half the process safety time ({pst} s / 2 = {limite} s).",
     "Tempo di risposta {tempoRisposta} s, entro metà del tempo di sicurezza del processo ({pst} s / 2 = {limite} s)."},
    {"tempo_risposta_oltre_meta",
     "Response time {tempoRisposta} s exceeds half the process safety time ({limite} s): common practice keeps it "
     "within half, justify the margin.",
     "Tempo di risposta {tempoRisposta} s oltre metà del tempo di sicurezza del processo ({limite} s): la pratica "
     "comune lo tiene entro la metà, motivare il margine."},
    {"tempo_risposta_oltre_pst",
     "Response time {tempoRisposta} s is not shorter than the process safety time ({pst} s).",
     "Il tempo di risposta {tempoRisposta} s non è inferiore al tempo di sicurezza del processo ({pst} s)."},
    {"tempo_risposta_mancante", "The SRS has no response time.", "La SRS non ha un tempo di risposta."},
    {"pst_mancante",
     "Process safety time not recorded in the SRS: the response time ({tempoRisposta} s) cannot be checked.",
     "Tempo di sicurezza del processo non registrato nella SRS: il tempo di risposta ({tempoRisposta} s) non si può "
     "controllare."},
    {"misura_target_ok", "{metrica} target {valore}, within the SIL {silTarget} band ({minimo} – {massimo}).",
     "{metrica} target {valore}, nella banda di SIL {silTarget} ({minimo} – {massimo})."},
    {"misura_target_piu_severa",
     "{metrica} target {valore} is below the SIL {silTarget} band ({minimo} – {massimo}): stricter than the SIL.",
     "{metrica} target {valore} è sotto la banda di SIL {silTarget} ({minimo} – {massimo}): più severo del SIL."},
    {"misura_target_fuori_banda", "{metrica} target {valore} is above the SIL {silTarget} band ({minimo} – {massimo}).",
     "{metrica} target {valore} è sopra la banda di SIL {silTarget} ({minimo} – {massimo})."},
    {"modo_domanda_ok", "Demand rate {frequenza} /yr, consistent with the SIF demand mode ({modo}).",
     "Frequenza di domanda {frequenza} /anno, coerente con il modo di domanda della SIF ({modo})."},
    {"domanda_alta_in_bassa",
     "Demand rate {frequenza} /yr is above {soglia} /yr, which IEC 61511 treats as high demand, but the SIF is set to "
     "low demand.",
     "Frequenza di domanda {frequenza} /anno oltre {soglia} /anno, che IEC 61511 tratta come alta domanda, ma la SIF "
     "è impostata in bassa domanda."},
    {"domanda_bassa_in_alta",
     "Demand rate {frequenza} /yr, not above {soglia} /yr, with the SIF set to high demand: a conservative choice.",
     "Frequenza di domanda {frequenza} /anno, non oltre {soglia} /anno, con la SIF impostata in alta domanda: scelta "
     "conservativa."},
    {"frequenza_domanda_mancante", "Demand rate not recorded in the SRS: the demand mode cannot be checked.",
     "Frequenza di domanda non registrata nella SRS: il modo di domanda non si può controllare."},
    {"str_ok", "Estimated spurious trip rate {str} /yr, within the {massimo} /yr allowed by the SRS.",
     "Frequenza di intervento spurio stimata {str} /anno, entro i {massimo} /anno ammessi dalla SRS."},
    {"str_oltre_massimo", "Estimated spurious trip rate {str} /yr exceeds the {massimo} /yr allowed by the SRS.",
     "Frequenza di intervento spurio stimata {str} /anno, oltre i {massimo} /anno ammessi dalla SRS."},
    {"str_massimo_mancante", "Estimated spurious trip rate {str} /yr; the SRS has no maximum to compare it with.",
     "Frequenza di intervento spurio stimata {str} /anno; la SRS non indica un massimo con cui confrontarla."},
    {"str_non_calcolabile",
     "The spurious trip rate cannot be estimated: no device has safe failure rates (λSD, λSU) or, when they lead to "
     "a trip, detected dangerous ones.",
     "La frequenza di intervento spurio non si può stimare: nessun dispositivo ha tassi di guasto sicuri (λSD, λSU) "
     "né, se portano all'intervento, pericolosi rilevati."},
}};

}  // namespace vlm
