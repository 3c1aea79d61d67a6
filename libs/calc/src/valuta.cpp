/*
 * Turns the numeric result of a SIF calculation into a SIL verdict. sif_valuta runs sif_calcola,
 * maps the PFD or PFH total to a probabilistic SIL through the band tables, finds the lowest
 * architectural SIL among the devices, and lets the lower of the two decide the loop. The notices
 * come last because they take the evaluation built so far. One of them evaluates the same SIF
 * again under the extended model, so sif_valuta and confronto_esteso call each other, one level
 * deep.
 */
#include "calc/valuta.h"

#include "calc/moon.h"
#include "calc/norma.h"
#include "calc/numeri.h"

#include <algorithm>
#include <cmath>

namespace vlm {

namespace {

// Each row holds lower limit, upper limit and SIL. The order from SIL 1 to SIL 4 matters, because
// sil_probabilistico returns the first row whose lower limit is reached.
constexpr std::array<BandaSil, 4> BANDE_BASSA{{
    {1e-2, 1e-1, 1},
    {1e-3, 1e-2, 2},
    {1e-4, 1e-3, 3},
    {1e-5, 1e-4, 4},
}};

constexpr std::array<BandaSil, 4> BANDE_ALTA{{
    {1e-6, 1e-5, 1},
    {1e-7, 1e-6, 2},
    {1e-8, 1e-7, 3},
    {1e-9, 1e-8, 4},
}};

// Route 1H: highest SIL by SFF row (< 60 %, < 90 %, < 99 %, >= 99 %) and HFT 0..2.
constexpr Sil TABELLA_TIPO_A[4][3] = {{1, 2, 3}, {2, 3, 4}, {3, 4, 4}, {3, 4, 4}};
constexpr Sil TABELLA_TIPO_B[4][3] = {{0, 1, 2}, {1, 2, 3}, {2, 3, 4}, {3, 4, 4}};

// An absent SIL means no constraint and yields to the other side, whereas a present 0 wins as the
// minimum.
std::optional<Sil> sil_minimo(std::optional<Sil> a, std::optional<Sil> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

const std::array<BandaSil, 4>& bande_sil(bool alta_domanda) { return alta_domanda ? BANDE_ALTA : BANDE_BASSA; }

std::optional<BandaSil> banda_di_sil(Sil sil, bool alta_domanda) {
  for (const BandaSil& b : bande_sil(alta_domanda))
    if (b.sil == sil) return b;
  return std::nullopt;
}

Sil sil_probabilistico(double valore, bool alta_domanda) {
  // A value that is not a number reaches no SIL.
  if (std::isnan(valore)) return 0;
  // Reaching the upper limit of SIL 1 earns no SIL. Past this check, 5e-3 in low demand misses
  // 1e-2, reaches 1e-3 and gives SIL 2.
  if (raggiunge_limite(valore, alta_domanda ? 1e-5 : 0.1)) return 0;
  // The bands from SIL 1 down: the first whose lower limit the value reaches.
  for (const BandaSil& b : bande_sil(alta_domanda))
    if (raggiunge_limite(valore, b.minimo)) return b.sil;
  // Values below the SIL 4 band, 0 included, stay at 4.
  return 4;
}

// The target is the upper limit of the band; a SIL without a band, such as 0, has none.
std::optional<double> misura_target(Sil sil_target, bool alta_domanda) {
  if (auto b = banda_di_sil(sil_target, alta_domanda)) return b->massimo;
  return std::nullopt;
}

Sil dispositivo_sil_architetturale(const DispositivoCalcolo& d) {
  if (d.route) {
    // On this route only HFT counts: type and SFF are not read, and a negative HFT is treated like
    // 0.
    if (d.hft >= 2) return 4;
    if (d.hft == 1) return 3;
    return 2;
  }
  // Returning here also keeps the table column from going negative.
  if (d.hft < 0) return 1;
  int riga = 0;
  if (d.sff_hft0) {
    // The stored SFF is a fraction and the rows are in percent: 0.95 becomes 95, row 2, so at HFT
    // 0 Type A gets 3 and Type B gets 2. Without an SFF the row stays 0, the lowest.
    double s = *d.sff_hft0 * 100;
    riga = s >= 99 ? 3 : s >= 90 ? 2 : s >= 60 ? 1 : 0;
  }
  int colonna = static_cast<int>(std::min<std::int64_t>(d.hft, 2));
  return d.arch_type ? TABELLA_TIPO_B[riga][colonna] : TABELLA_TIPO_A[riga][colonna];
}

std::optional<Sil> dispositivo_sil_in_sif(const DispositivoCalcolo& d, bool alta_domanda) {
  std::optional<Sil> base;
  // A capability of 0 counts as not declared and is ignored, but an sff_sil of 0 is kept:
  // capability 3 with sff_sil 0 gives 0.
  if (d.sil_capable && *d.sil_capable != 0)
    base = sil_minimo(d.sil_capable, d.sff_sil);
  else
    base = d.sff_sil;
  if (!base) return std::nullopt;
  if (alta_domanda) {
    // In high demand a device on this route without fault tolerance is held to SIL 1: capability 4
    // with sff_sil 2 gives 2 above and ends at 1.
    if (d.route && d.hft <= 0) base = std::min<Sil>(*base, 1);
    if (d.silMaxAltaDomanda) base = std::min(*base, *d.silMaxAltaDomanda);
  }
  return base;
}

// Devices without a SIL do not lower the minimum; the result is empty only when no device has one.
std::optional<Sil> sif_sil_architetturale(const IngressoSif& ingresso) {
  std::optional<Sil> minimo;
  for (const IngressoSottosistema* s : {&ingresso.input, &ingresso.logic, &ingresso.output})
    for (const DispositivoSif& d : s->dispositivi)
      minimo = sil_minimo(minimo, dispositivo_sil_in_sif(d, ingresso.demand_mode));
  return minimo;
}

RisultatoCalcolo<Valutazione> sif_valuta(const IngressoSif& ingresso) {
  auto r = sif_calcola(ingresso);
  if (!r.ok()) return std::move(r).errore();
  const bool alta = ingresso.demand_mode;

  Valutazione v;
  // Moves the RisultatoSif part into v; the fields that Valutazione adds are filled below.
  static_cast<RisultatoSif&>(v) = std::move(r).valore();
  v.valoreMetrica = alta ? v.pfhTotale : v.pfdTotale;
  // A SIF with no device in any subsystem has nothing that could reach a SIL:
  // its metric of 0 must not read as the best band.
  bool vuota = !v.ingresso.disponibile && !v.logica.disponibile && !v.uscita.disponibile;
  v.silProbabilistico = vuota ? 0 : sil_probabilistico(v.valoreMetrica, alta);
  v.silArchitetturale = sif_sil_architetturale(ingresso);
  if (!v.silArchitetturale) {
    v.silLoop = v.silProbabilistico;
    v.vincoloDeterminante = VincoloDeterminante::probability;
  } else {
    v.silLoop = std::min(v.silProbabilistico, *v.silArchitetturale);
    // Names the side that holds the loop down; equal SILs are a tie, since raising only one of
    // them would not raise the loop.
    v.vincoloDeterminante = v.silProbabilistico < *v.silArchitetturale   ? VincoloDeterminante::probability
                            : *v.silArchitetturale < v.silProbabilistico ? VincoloDeterminante::architecture
                                                                         : VincoloDeterminante::tie;
  }
  v.modalitaDomanda = alta ? ModalitaDomanda::high : ModalitaDomanda::low;
  v.etichettaMetrica = alta ? "PFH" : "PFDavg";
  v.unitaMetrica = alta ? "1/h" : "";
  v.misuraTarget = misura_target(ingresso.sil_target, alta);
  v.intervalloRichiesto = banda_sil_testo(ingresso.sil_target, alta);
  v.avvisi.esposizioni = esposizioni_pfh_brevi(ingresso, v);
  // Must follow the assignment of modalitaDomanda, because confronto_esteso reads the demand mode
  // from v and not from the input.
  v.avvisi.esteso = confronto_esteso(ingresso, v);
  v.avvisi.norma = confronto_norma(ingresso, v);
  v.avvisi.rilevati = ipotesi_rilevati(ingresso, v);
  v.avvisi.canali = canali_mediati(ingresso, v);
  return v;
}

std::optional<ConfrontoEsteso> confronto_esteso(const IngressoSif& ingresso, const Valutazione& v) {
  // This ends the recursion: the second evaluation below has pfd_model set and returns here.
  if (v.modello != ModelloCalcolo::simplified || ingresso.pfd_model) return std::nullopt;
  const bool alta = v.modalitaDomanda == ModalitaDomanda::high;
  ConfrontoEsteso c;
  for (const RisultatoSottosistema* s : {&v.ingresso, &v.logica, &v.uscita}) {
    if (!s->disponibile) continue;
    IpotesiContraddetta rilevati{s->sottosistema, s->voting, IpotesiSemplificato::guasti_rilevati, {}};
    IpotesiContraddetta copertura{s->sottosistema, s->voting, IpotesiSemplificato::copertura, {}};
    // A device placed in several rows (one per tag) is named once.
    const auto aggiungi = [](IpotesiContraddetta& i, const std::string& nome, double valore) {
      const std::pair<std::string, double> voce{nome, valore};
      // Name and value are compared together, so the same name with another value is listed again.
      if (std::find(i.dispositivi.begin(), i.dispositivi.end(), voce) == i.dispositivi.end())
        i.dispositivi.push_back(voce);
    };
    for (const RigaDispositivo& d : s->dispositivi) {
      if (alta && s->n >= 2 && d.lambdaDdFit > 0) aggiungi(rilevati, d.nome, d.lambdaDdFit);
      // Coverage is in percent; an absent or non-finite one, or one of 100, is not listed.
      if (d.coperturaProofTest && std::isfinite(*d.coperturaProofTest) && *d.coperturaProofTest < 100)
        aggiungi(copertura, d.nome, *d.coperturaProofTest);
    }
    if (!rilevati.dispositivi.empty()) c.ipotesi.push_back(std::move(rilevati));
    if (!copertura.dispositivi.empty()) c.ipotesi.push_back(std::move(copertura));
  }
  if (c.ipotesi.empty()) return std::nullopt;
  // Works on a copy, so the caller's SIF keeps its own model choice.
  IngressoSif estesa = ingresso;
  estesa.pfd_model = true;
  c.tempoMissioneDichiarato =
      ingresso.mission_time_years && *ingresso.mission_time_years > 0 && std::isfinite(*ingresso.mission_time_years);
  // The extended model may refuse a SIF too large to average: the places are still named.
  if (auto r = sif_valuta(estesa); r.ok() && std::isfinite(r->valoreMetrica)) {
    c.valoreMetrica = r->valoreMetrica;
    c.silProbabilistico = r->silProbabilistico;
  }
  return c;
}

// SIL 2 in low demand reads "1.0e-03 <= PFDavg < 1.0e-02". A SIL without a band gives an empty
// string here, but "N/A" in banda_sil_limite_testo.
std::string banda_sil_testo(Sil sil, bool alta_domanda) {
  auto b = banda_di_sil(sil, alta_domanda);
  if (!b) return {};
  return numero_esponenziale(b->minimo, 1) + " <= " + (alta_domanda ? "PFH" : "PFDavg") + " < " +
         numero_esponenziale(b->massimo, 1);
}

std::string banda_sil_limite_testo(Sil sil, bool alta_domanda) {
  auto b = banda_di_sil(sil, alta_domanda);
  if (!b) return "N/A";
  return "< " + numero_esponenziale(b->massimo, 1);
}

}  // namespace vlm
