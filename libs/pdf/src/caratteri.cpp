/*
 * Measures text and wraps it into lines from glyph advances loaded once per process through the
 * drawing module's table. Widths are summed as integer font units and then converted to
 * millimetres, both for whole texts and for the tokens of the wrapper. The wrapper takes styled
 * pieces in order and carries the current line and its width from one to the next. Measuring needs
 * a successful load, which metriche_facce reports without stopping the program. The emphasis
 * parser is independent of the metrics.
 */
#include "pdf/caratteri.h"

#include "core/risultato.h"
#include "core/testo.h"

#include "disegno.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <mutex>

namespace vlm {

namespace {

struct Caricamento {
  MetricheFacce metriche;
  std::string errore;
  bool ok = false;
};

// The metrics are read by the drawing module, once per process.
const Caricamento& caricamento() {
  static Caricamento c;
  static std::once_flag una_volta;
  // A failed load is kept like a successful one: later calls do not retry and see the same
  // message.
  std::call_once(una_volta, [] {
    const TavolaDisegno* t = disegno_tavola(&c.errore);
    if (!t) return;
    const FacceDati dati = facce_dati();
    c.ok = t->metriche_leggi(dati.facce, &c.metriche, &c.errore);
  });
  return c;
}

// For the measuring functions, which have no way to return an error; a failed load counts here as
// a broken invariant.
const MetricheFacce& metriche() {
  const Caricamento& c = caricamento();
  if (!c.ok) invariante_violata("metriche dei caratteri non lette");
  return c.metriche;
}

}  // namespace

const MetricheFacce* metriche_facce(std::string* errore) {
  const Caricamento& c = caricamento();
  if (!c.ok) {
    if (errore) *errore = c.errore;
    return nullptr;
  }
  return &c.metriche;
}

namespace {

// Sum of the advances in font units.
std::uint64_t unita_testo(const MetricheFaccia& f, std::string_view testo) {
  std::uint64_t somma = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(testo.data());
  const auto n = static_cast<std::int32_t>(testo.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    // ASCII bytes skip the decoder. For the others the ICU macro advances the index itself and
    // yields U+FFFD on a malformed sequence.
    if (s[i] < 0x80) {
      c = s[i++];
    } else {
      U8_NEXT_OR_FFFD(s, i, n, c);
    }
    somma += f.avanzamento(f.glifo(static_cast<char32_t>(c)));
  }
  return somma;
}

// An advance of 2048 units is one em: at 9 points it gives 9 x 0.352778 = 3.175 mm.
double unita_in_mm(std::uint64_t unita, double dimensione) {
  return static_cast<double>(unita) * dimensione / 2048.0 * MM_PER_PUNTO;
}

}  // namespace

double testo_larghezza(std::string_view testo, const StileTesto& stile) {
  if (testo.empty()) return 0.0;
  return unita_in_mm(unita_testo(metriche().facce[faccia_di(stile)], testo), stile.dimensione);
}

double altezza_stile(const StileTesto& stile) { return stile.dimensione * 1.22 * MM_PER_PUNTO; }

double altezza_riga(const RigaTesto& riga, const StileTesto& stile) {
  if (riga.empty()) return altezza_stile(stile);
  double h = 0.0;
  for (const auto& p : riga) h = std::max(h, altezza_stile(p.stile));
  return h;
}

double ascendente_stile(const StileTesto& stile) { return stile.dimensione * 1854.0 / 2048.0 * MM_PER_PUNTO; }

std::vector<FrammentoTesto> marcatura_frammenti(std::string_view testo) {
  std::vector<FrammentoTesto> out;
  bool grassetto = false, corsivo = false;
  std::string corrente;
  // Must run before a flag is toggled, so that the collected text keeps the emphasis it was read
  // under. Empty runs produce no fragment.
  auto emetti = [&] {
    if (!corrente.empty()) out.push_back({std::move(corrente), grassetto, corsivo});
    corrente.clear();
  };
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const char c = testo[i];
    // The double marker is tested first, or it would count as two italic toggles. "a**b*c*" gives
    // a plain, b bold, c bold italic; an unclosed marker holds to the end of the text.
    if (c == '*' && i + 1 < testo.size() && testo[i + 1] == '*') {
      emetti();
      grassetto = !grassetto;
      ++i;
    } else if (c == '*' || c == '_') {
      emetti();
      corsivo = !corsivo;
    } else {
      corrente.push_back(c);
    }
  }
  emetti();
  return out;
}

namespace {

class Spezzatore {
 public:
  // Starts with one empty line, so that the last line can be accessed from the start and empty
  // input still yields a line.
  explicit Spezzatore(double larghezza) : larghezza_(larghezza), righe_(1) {}

  void pezzo(const TestoStilato& p) {
    const MetricheFaccia& f = metriche().facce[faccia_di(p.stile)];
    std::string_view t = p.testo;
    bool prima = true;
    for (;;) {
      const std::size_t lf = t.find('\n');
      // Breaks only between the parts of a piece, so the first part continues the line left open
      // by the previous piece.
      if (!prima) nuova_riga();
      prima = false;
      parte(f, p.stile, t.substr(0, lf));
      if (lf == std::string_view::npos) break;
      t.remove_prefix(lf + 1);
    }
  }

  std::vector<RigaTesto> fine() && {
    for (auto& r : righe_) {
      if (r.empty()) continue;
      std::string& t = r.back().testo;
      while (!t.empty() && t.back() == ' ') t.pop_back();
    }
    return std::move(righe_);
  }

 private:
  void nuova_riga() {
    righe_.emplace_back();
    somma_ = 0.0;
  }

  void metti(const StileTesto& stile, std::string_view testo) {
    RigaTesto& r = righe_.back();
    // Joins neighbouring text of equal style, even across pieces, so a line holds one entry per
    // run.
    if (!r.empty() && r.back().stile == stile)
      r.back().testo.append(testo);
    else
      r.push_back({std::string(testo), stile});
  }

  // One line's part of a piece: cut into tokens (a word with the white space behind it,
  // or leading white space alone), each white-space character made one space.
  void parte(const MetricheFaccia& f, const StileTesto& stile, std::string_view testo) {
    const std::u32string punti = utf8_punti(testo);
    std::size_t i = 0;
    const std::size_t n = punti.size();
    std::string token;
    while (i < n) {
      token.clear();
      std::uint64_t unita = 0;
      bool vuoto = true;
      const std::size_t inizio = i;
      while (i < n && !spazio_unicode(punti[i])) {
        utf8_aggiungi(token, punti[i]);
        unita += f.avanzamento(f.glifo(punti[i]));
        vuoto = false;
        ++i;
      }
      const std::uint64_t spazio = f.avanzamento(f.glifo(U' '));
      while (i < n && spazio_unicode(punti[i])) {
        token.push_back(' ');
        unita += spazio;
        ++i;
      }
      const double w = unita_in_mm(unita, stile.dimensione);
      const bool riga_vuota = righe_.back().empty();
      // White space at the start of a line is dropped and adds nothing to its width.
      if (riga_vuota && vuoto) continue;
      // The width includes the white space behind the word: at 15 of 20 mm, a 4 mm word with a 2
      // mm space moves to the next line.
      if (!riga_vuota && somma_ + w > larghezza_) {
        nuova_riga();
        if (vuoto) continue;
      }
      // Such a token has already forced a new line if the current one held text, so the split
      // starts at width 0.
      if (w > larghezza_) {
        std::string raccolti;
        for (std::size_t k = inizio; k < i; ++k) {
          const char32_t c = spazio_unicode(punti[k]) ? U' ' : punti[k];
          const double cw = unita_in_mm(f.avanzamento(f.glifo(c)), stile.dimensione);
          // At 10 mm, characters of 4 mm go two to a line, since 8 + 4 exceeds 10. Requiring
          // collected text puts at least one character on a line, however narrow.
          if (somma_ + cw > larghezza_ && !raccolti.empty()) {
            metti(stile, raccolti);
            nuova_riga();
            raccolti.clear();
          }
          utf8_aggiungi(raccolti, c);
          somma_ += cw;
        }
        // The remainder stays on the open line with its width counted, so the next token can
        // follow it.
        if (!raccolti.empty()) metti(stile, raccolti);
      } else {
        metti(stile, token);
        somma_ += w;
      }
    }
  }

  double larghezza_;
  double somma_ = 0.0;
  std::vector<RigaTesto> righe_;
};

}  // namespace

std::vector<RigaTesto> righe_spezza(const std::vector<TestoStilato>& pezzi, double larghezza) {
  Spezzatore s(larghezza);
  for (const auto& p : pezzi) s.pezzo(p);
  return std::move(s).fine();
}

}  // namespace vlm
