// Page layout and document assembly, the content blocks and the tables. The drawing
// operations of every page are recorded (registrazione.h) and written to the PDF at
// the end, so that the footers can carry the page count.
#include "core/risultato.h"
#include "core/testo.h"
#include "disegno.h"
#include "pdf/caratteri.h"
#include "pdf/documento.h"
#include "pdf/immagine.h"
#include "pdf/markdown.h"
#include "pdf/registrazione.h"
#include "pdf/testi_pagina.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vlm {

namespace {

constexpr Colore NAVY{15, 23, 42};
constexpr Colore ARDESIA{30, 41, 59};
constexpr Colore GRIGIO{100, 116, 139};
constexpr Colore BORDO{148, 163, 184};
constexpr Colore CHIAVE{241, 245, 249};
constexpr Colore AMBRA{254, 243, 199};
constexpr Colore BIANCO{255, 255, 255};
constexpr Colore FILIGRANA{226, 232, 240};
constexpr Colore RIGA_ALTERNA{248, 250, 252};
constexpr const char* LINEETTA = "\xE2\x80\x94";  // U+2014

StileTesto stile(double dimensione, Colore colore, bool grassetto = false, bool corsivo = false) {
  return StileTesto{dimensione, colore, grassetto, corsivo};
}

double somma_altezze(const std::vector<RigaTesto>& righe, const StileTesto& vuota) {
  double h = 0.0;
  for (const auto& r : righe) h += altezza_riga(r, vuota);
  return h;
}

// The lines of the page headers: the header lines when one is not blank, else the organisation.
std::vector<std::string> intestazione_righe(const DocumentoPdf& d) {
  for (const auto& r : d.righe_intestazione)
    if (!testo_vuoto(r)) return d.righe_intestazione;
  if (!testo_vuoto(d.organizzazione)) return {d.organizzazione};
  return {};
}

bool ha_riquadri(const SezionePdf& s) {
  return std::any_of(s.blocchi.begin(), s.blocchi.end(),
                     [](const BloccoPdf& b) { return std::holds_alternative<BloccoRiquadri>(b); });
}

constexpr std::size_t RIGHE_PIEDE = 2;
constexpr const char* PUNTINI = "\xE2\x80\xA6";  // U+2026

double riga_larghezza(const RigaTesto& riga) {
  double w = 0.0;
  for (const auto& p : riga) w += testo_larghezza(p.testo, p.stile);
  return w;
}

// At most `massimo` of the lines: when there are more, the last line kept ends with an
// ellipsis, shortened by whole characters until it fits in `larghezza`.
std::vector<RigaTesto> righe_taglia(std::vector<RigaTesto> righe, double larghezza, std::size_t massimo,
                                    const StileTesto& stile_vuota) {
  if (righe.size() <= massimo || massimo == 0) return righe;
  righe.resize(massimo);
  RigaTesto& ultima = righe.back();
  const StileTesto stile = ultima.empty() ? stile_vuota : ultima.back().stile;
  if (!ultima.empty()) {
    std::string& t = ultima.back().testo;
    while (!t.empty() && t.back() == ' ') t.pop_back();
  }
  ultima.push_back({PUNTINI, stile});
  while (riga_larghezza(ultima) > larghezza && ultima.size() > 1) {
    std::string& t = ultima[ultima.size() - 2].testo;
    if (t.empty()) {
      ultima.erase(ultima.end() - 2);
      continue;
    }
    // Drop the last UTF-8 character.
    std::size_t n = t.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(t[n]) & 0xC0) == 0x80) --n;
    t.erase(n);
  }
  return righe;
}

// The pieces wrapped in `larghezza`, at most `massimo` lines (see `righe_taglia`).
std::vector<RigaTesto> righe_entro(const std::vector<TestoStilato>& pezzi, double larghezza, std::size_t massimo) {
  return righe_taglia(righe_spezza(pezzi, larghezza), larghezza, massimo, pezzi.front().stile);
}

// One value in one style wrapped in `larghezza`, breaking also after a hyphen, a slash or
// an underscore, so that a code such as a document number breaks between its parts; a
// part wider than the line is broken by the line breaker.
std::vector<RigaTesto> righe_codice(const std::string& valore, const StileTesto& s, double larghezza) {
  auto righe = righe_spezza({{valore, s}}, larghezza);
  if (righe.size() <= 1) return righe;
  std::vector<std::string> parti;
  std::string parte;
  for (char c : valore) {
    parte += c;
    if (c == ' ' || c == '-' || c == '/' || c == '_') {
      parti.push_back(std::move(parte));
      parte.clear();
    }
  }
  if (!parte.empty()) parti.push_back(std::move(parte));
  righe.clear();
  std::string riga;
  auto chiudi = [&] {
    while (!riga.empty() && riga.back() == ' ') riga.pop_back();
    if (!riga.empty()) righe.push_back({{riga, s}});
    riga.clear();
  };
  for (const auto& p : parti) {
    if (testo_larghezza(riga + p, s) <= larghezza) {
      riga += p;
      continue;
    }
    chiudi();
    if (testo_larghezza(p, s) <= larghezza) {
      riga = p;
    } else {
      for (auto& r : righe_spezza({{p, s}}, larghezza)) righe.push_back(std::move(r));
    }
  }
  chiudi();
  return righe;
}

struct TabellaInCorso {
  std::vector<std::string> titoli;
  std::vector<double> larghezze;
};

// A table cell: its wrapped lines and its background colour, if any.
struct Cella {
  std::vector<RigaTesto> righe;
  std::optional<Colore> sfondo;
};

class StatoPagine {
 public:
  StatoPagine(const DocumentoPdf& documento, Registrazione& reg)
      : doc_(documento),
        reg_(reg),
        W_(documento.orizzontale ? 297.0 : 210.0),
        H_(documento.orizzontale ? 210.0 : 297.0) {
    reg_.larghezza = W_;
    reg_.altezza = H_;
    reg_.titolo = documento.titolo;
    testi_ = testi_pagina_predefiniti(documento);
    if (documento.filigrana && !testo_vuoto(*documento.filigrana)) filigrana_ = *documento.filigrana;
    if (documento.logo) {
      if (auto img = logo_prepara(*documento.logo)) {
        reg_.immagini.push_back(std::move(*img));
        logo_ = static_cast<int>(reg_.immagini.size()) - 1;
      }
    }
    reg_.pagine.emplace_back();
    filigrana_disegna();
  }

  void genera() {
    const auto& sezioni = doc_.sezioni;
    bool intestazione_usata = false;
    if (doc_.copertina) {
      copertina();
    } else {
      const BloccoIntestazione* it = nullptr;
      if (!sezioni.empty() && !sezioni[0].blocchi.empty()) it = std::get_if<BloccoIntestazione>(&sezioni[0].blocchi[0]);
      pagina_nuova(it);
      intestazione_usata = it != nullptr;
      if (std::none_of(sezioni.begin(), sezioni.end(), ha_riquadri)) {
        cursore_ += testo_riquadro(doc_.titolo, stile(16, NAVY, true), 15, cursore_, W_ - 30, 0);
        if (!doc_.sottotitolo.empty())
          cursore_ += testo_riquadro(doc_.sottotitolo, stile(10, GRIGIO), 15, cursore_ + 1, W_ - 30, 0) + 1;
        cursore_ += 4;
      }
    }
    bool indice_disegnato = false;
    if (doc_.indice && sezioni.size() > 1) {
      indice_disegnato = true;
      titolo_disegna(testi_.titolo_indice, stile(13, NAVY, true), 0, 2);
      for (std::size_t i = 0; i < sezioni.size(); ++i) {
        const StileTesto s = stile(9, ARDESIA);
        frammenti_disegna({{std::to_string(i + 1) + ".  " + sezioni[i].titolo, s}}, 2, false, s);
      }
      cursore_ += 4;
      contenuto_ = true;
    }
    // When the first section is the only one that starts on a new page (one SIF and its
    // signatures, say), it follows the contents list rather than leave that page all but
    // empty.
    const bool segue_indice =
        indice_disegnato &&
        std::count_if(sezioni.begin(), sezioni.end(), [](const SezionePdf& s) { return s.nuova_pagina; }) == 1;
    for (std::size_t i = 0; i < sezioni.size(); ++i) {
      const SezionePdf& sez = sezioni[i];
      // A section that starts on a new page breaks only after content: a page holding
      // nothing but the running header (after the cover) or the title is used as it is.
      if (sez.nuova_pagina && contenuto_ && !(i == 0 && segue_indice)) pagina_nuova(nullptr);
      if (!sez.titolo.empty() && !ha_riquadri(sez)) titolo_disegna(sez.titolo, stile(10, NAVY, true), 3, 2.5);
      for (std::size_t b = 0; b < sez.blocchi.size(); ++b) {
        if (i == 0 && b == 0 && intestazione_usata) continue;
        blocco_disegna(sez.blocchi[b], false);
      }
      contenuto_ = true;
    }
    piedi_disegna();
  }

 private:
  // ------------------------------------------------------------ recording

  void emetti(Operazione op) { reg_.pagine[pagina_corrente_].push_back(std::move(op)); }

  void riga_disegna(const RigaTesto& riga, double x, double y, double larghezza, int allineamento) {
    double w = 0.0, asc = 0.0;
    for (const auto& p : riga) {
      w += testo_larghezza(p.testo, p.stile);
      asc = std::max(asc, ascendente_stile(p.stile));
    }
    if (allineamento == 1) x += (larghezza - w) / 2;
    if (allineamento == 2) x = x + larghezza - w;
    const double base = y + asc;
    for (const auto& p : riga) {
      if (p.testo.empty()) continue;
      Operazione op;
      op.tipo = Operazione::Tipo::Testo;
      op.x = x;
      op.y = base;
      op.dimensione = p.stile.dimensione;
      op.faccia = faccia_di(p.stile);
      op.colore = p.stile.colore;
      op.testo = p.testo;
      emetti(std::move(op));
      x += testo_larghezza(p.testo, p.stile);
    }
  }

  void linea_disegna(double x1, double x2, double y, Colore colore, double spessore) {
    Operazione op;
    op.tipo = Operazione::Tipo::Linea;
    op.x = x1;
    op.x2 = x2;
    op.y = y;
    op.colore = colore;
    op.spessore = spessore;
    emetti(std::move(op));
  }

  void rettangolo(Operazione::Tipo tipo, double x, double y, double w, double h, Colore colore, double spessore) {
    Operazione op;
    op.tipo = tipo;
    op.x = x;
    op.y = y;
    op.larghezza = w;
    op.altezza = h;
    op.colore = colore;
    op.spessore = spessore;
    emetti(std::move(op));
  }
  void rettangolo_pieno(double x, double y, double w, double h, Colore colore) {
    rettangolo(Operazione::Tipo::Riempimento, x, y, w, h, colore, 0);
  }
  void rettangolo_bordo(double x, double y, double w, double h, double spessore) {
    rettangolo(Operazione::Tipo::Bordo, x, y, w, h, BORDO, spessore);
  }

  double immagine_disegna(double x, double y, double bw, double bh, bool centrata) {
    if (logo_ < 0) return 0.0;
    const ImmagineRgb& img = reg_.immagini[static_cast<std::size_t>(logo_)];
    if (img.larghezza == 0 || img.altezza == 0) return 0.0;
    const double w = img.larghezza, h = img.altezza;
    double dw, dh;
    if (bh < bw * h / w) {
      dh = bh;
      dw = bh * w / h;
    } else {
      dw = bw;
      dh = bw * h / w;
    }
    if (centrata) x += (bw - dw) / 2;
    Operazione op;
    op.tipo = Operazione::Tipo::Immagine;
    op.x = x;
    op.y = y;
    op.larghezza = dw;
    op.altezza = dh;
    op.immagine = logo_;
    emetti(std::move(op));
    return dh;
  }

  void filigrana_disegna() {
    if (filigrana_.empty()) return;
    Operazione op;
    op.tipo = Operazione::Tipo::Filigrana;
    op.x = W_ / 2;
    op.y = H_ / 2;
    op.dimensione = 72;
    op.faccia = 1;
    op.colore = FILIGRANA;
    op.testo = filigrana_;
    op.larghezza = testo_larghezza(filigrana_, stile(72, FILIGRANA, true));
    emetti(std::move(op));
  }

  // ------------------------------------------------------------ page operations

  void pagina_nuova(const BloccoIntestazione* intestazione) {
    contenuto_ = false;
    if (pagina_avviata_) {
      reg_.pagine.emplace_back();
      pagina_corrente_ = reg_.pagine.size() - 1;
      filigrana_disegna();
    }
    pagina_avviata_ = true;
    const auto righe = intestazione_righe(doc_);
    if (reg_.pagine.size() > 1 || doc_.copertina) {
      // The band above the rule holds one line: a longer text is cut with an ellipsis (it
      // stands whole on the cover or the first page).
      if (!righe.empty()) riga_unica_disegna(righe[0], stile(8, NAVY, true), 15, 10, 110, 0);
      riga_unica_disegna(doc_.titolo, stile(7.5, GRIGIO), 125, 10, W_ - 15 - 125, 2);
      linea_disegna(15, W_ - 15, 15.5, NAVY, 0.8);
      cursore_ = 20;
      return;
    }
    const double hl = immagine_disegna(15, 12, 62, 20, false);
    double c = hl > 0 ? 12 + hl + 4 : 12;
    for (std::size_t i = 0; i < righe.size(); ++i)
      c += testo_riquadro(righe[i], i == 0 ? stile(9, NAVY, true) : stile(8, ARDESIA), 15, c, 105, 0);
    double d = 14;
    if (intestazione) {
      d = 14 + testo_riquadro(intestazione->etichetta, stile(7.5, NAVY, true), 125, 14, W_ - 15 - 125, 2) + 3;
      bool prima = true;
      for (const auto& r : intestazione->righe) {
        if (testo_vuoto(r)) continue;
        d += testo_riquadro(r, prima ? stile(9.5, NAVY, true) : stile(8, ARDESIA), 125, d, W_ - 15 - 125, 2);
        prima = false;
      }
    }
    const double e = std::max(c, d) + 3;
    linea_disegna(15, W_ - 15, e, NAVY, 2.2);
    cursore_ = e + 7;
  }

  void spazio_assicura(double altezza) {
    if (cursore_ + altezza <= H_ - 18) return;
    pagina_nuova(nullptr);
    if (tabella_in_corso_) intestazione_tabella_disegna(tabella_in_corso_->titoli, tabella_in_corso_->larghezze);
  }

  double testo_riquadro(const std::string& testo, const StileTesto& s, double x, double y, double larghezza,
                        int allineamento) {
    const auto righe = righe_spezza({{testo, s}}, larghezza);
    double h = 0.0;
    for (const auto& r : righe) {
      riga_disegna(r, x, y + h, larghezza, allineamento);
      h += altezza_riga(r, s);
    }
    return h;
  }

  void riga_unica_disegna(const std::string& testo, const StileTesto& s, double x, double y, double larghezza,
                          int allineamento) {
    const auto righe = righe_entro({{testo, s}}, larghezza, 1);
    if (!righe.empty()) riga_disegna(righe[0], x, y, larghezza, allineamento);
  }

  void titolo_disegna(const std::string& testo, const StileTesto& s, double prima, double dopo) {
    cursore_ += prima;
    const auto righe = righe_spezza({{testo, s}}, W_ - 30);
    const double h = somma_altezze(righe, s);
    spazio_assicura(h + 20);
    double y = cursore_;
    for (const auto& r : righe) {
      riga_disegna(r, 15, y, W_ - 30, 0);
      y += altezza_riga(r, s);
    }
    cursore_ += h + dopo;
  }

  void frammenti_disegna(const std::vector<TestoStilato>& pezzi, double rientro, bool puntato, const StileTesto& s) {
    const auto righe = righe_spezza(pezzi, W_ - 30 - rientro);
    for (std::size_t i = 0; i < righe.size(); ++i) {
      const double h = altezza_riga(righe[i], s);
      spazio_assicura(h);
      if (i == 0 && puntato) riga_disegna({{"\xE2\x80\xA2", s}}, 15 + rientro - 3.5, cursore_, 3, 0);
      riga_disegna(righe[i], 15 + rientro, cursore_, W_ - 30 - rientro, 0);
      cursore_ += h;
    }
  }

  // ------------------------------------------------------------ opening and footers

  void copertina() {
    pagina_avviata_ = true;
    const double cw = W_ - 30;
    const double hl = immagine_disegna(15 + 0.2 * cw, 70, 0.6 * cw, 40, true);
    double y = 70 + hl + 18;
    y += testo_riquadro(doc_.titolo, stile(24, NAVY, true), 15, y, cw, 1);
    if (!doc_.sottotitolo.empty()) {
      y += 2;
      y += testo_riquadro(doc_.sottotitolo, stile(13, GRIGIO), 15, y, cw, 1);
    }
    y += 14;
    const auto righe = intestazione_righe(doc_);
    for (std::size_t i = 0; i < righe.size(); ++i)
      y += testo_riquadro(righe[i], i == 0 ? stile(12, ARDESIA, true) : stile(9, GRIGIO), 15, y, cw, 1);
    testo_riquadro(doc_.riga_generazione, stile(8, GRIGIO, false, true), 15, y + 10, cw, 1);
    pagina_nuova(nullptr);
  }

  void piedi_disegna() {
    const std::size_t n = reg_.pagine.size();
    std::vector<RigaTesto> righe_piede;
    const StileTesto s7 = stile(7, GRIGIO);
    if (!testo_vuoto(doc_.piede)) {
      std::vector<TestoStilato> pezzi;
      for (auto& f : marcatura_frammenti(testo_rifila(doc_.piede)))
        pezzi.push_back({std::move(f.testo), stile(7, GRIGIO, f.grassetto, f.corsivo)});
      // The band below the rule holds two lines above the page's lower edge; a longer
      // text is cut with an ellipsis rather than run off the page.
      righe_piede = righe_entro(pezzi, W_ - 80, RIGHE_PIEDE);
    }
    for (std::size_t p = 0; p < n; ++p) {
      pagina_corrente_ = p;
      linea_disegna(15, W_ - 15, H_ - 13, BORDO, 0.5);
      double y = H_ - 11;
      for (const auto& r : righe_piede) {
        riga_disegna(r, 40, y, W_ - 80, 1);
        y += altezza_riga(r, s7);
      }
      testo_riquadro(numeri_pagina_sostituisci(testi_.etichetta_pagina, p + 1, n), s7, W_ - 40, H_ - 11, 25, 2);
    }
  }

  // ------------------------------------------------------------ blocks

  void blocco_disegna(const BloccoPdf& blocco, bool in_markdown) {
    std::visit([&](const auto& b) { disegna(b, in_markdown); }, blocco);
  }

  void disegna(const BloccoTitolo& b, bool) {
    if (b.livello == 1)
      titolo_disegna(b.testo, stile(13, NAVY, true), 3.0, 2.0);
    else if (b.livello == 2)
      titolo_disegna(b.testo, stile(11, NAVY, true), 2.5, 1.5);
    else
      titolo_disegna(b.testo, stile(9.5, NAVY, true), 2.0, 1.2);
  }

  void disegna(const BloccoParagrafo& b, bool) {
    std::vector<TestoStilato> pezzi;
    for (const auto& f : b.frammenti) pezzi.push_back({f.testo, stile(9, ARDESIA, f.grassetto, f.corsivo)});
    frammenti_disegna(pezzi, 0, false, stile(9, ARDESIA));
    cursore_ += 1.5;
  }

  void disegna(const BloccoElenco& b, bool) {
    for (const auto& voce : b.voci) {
      std::vector<TestoStilato> pezzi;
      for (auto& f : marcatura_frammenti(voce))
        pezzi.push_back({std::move(f.testo), stile(9, ARDESIA, f.grassetto, f.corsivo)});
      frammenti_disegna(pezzi, 5, true, stile(9, ARDESIA));
      cursore_ += 0.6;
    }
    cursore_ += 1.5;
  }

  void disegna(const BloccoCampi& b, bool) { campi_disegna(b.coppie, 3); }
  void disegna(const BloccoValori& b, bool) { campi_disegna(b.coppie, 3); }
  void disegna(const BloccoTabella& b, bool in_markdown) { tabella_disegna(b, in_markdown); }

  void disegna(const BloccoMarkdown& b, bool) {
    for (const auto& derivato : markdown_blocchi(b.testo)) blocco_disegna(derivato, true);
  }

  void disegna(const BloccoNota& b, bool) {
    const StileTesto s = stile(8, GRIGIO, false, true);
    frammenti_disegna({{b.testo, s}}, 0, false, s);
    cursore_ += 1.5;
  }

  void disegna(const BloccoImmagine& b, bool) {
    if (auto img = logo_prepara(b.dati)) {
      const double w = std::min(W_ - 30, 60.0);
      const double h = img->larghezza == 0 ? 0.0 : w * img->altezza / img->larghezza;
      spazio_assicura(h + 6);
      reg_.immagini.push_back(std::move(*img));
      const int logo = logo_;
      logo_ = static_cast<int>(reg_.immagini.size()) - 1;
      immagine_disegna(15, cursore_, w, std::max(h, 1.0), false);
      logo_ = logo;
      cursore_ += h + 1;
    }
    if (!b.didascalia.empty()) {
      const StileTesto s = stile(8, GRIGIO, false, true);
      frammenti_disegna({{b.didascalia, s}}, 0, false, s);
    }
    cursore_ += 2;
  }

  void disegna(const BloccoIntestazione& b, bool) {
    std::string righe;
    for (std::size_t i = 0; i < b.righe.size(); ++i) {
      if (i) righe.push_back('\n');
      righe += b.righe[i];
    }
    campi_disegna({{b.etichetta, righe}}, 1);
  }

  void disegna(const BloccoRiquadri& b, bool) {
    if (b.voci.empty()) return;
    const double n = static_cast<double>(b.voci.size());
    const double B = (W_ - 30) / n;
    spazio_assicura(25);
    const double y = cursore_;
    for (std::size_t i = 0; i < b.voci.size(); ++i) {
      const double x = 15 + static_cast<double>(i) * B;
      rettangolo_pieno(x, y, B, 10, AMBRA);
      rettangolo_bordo(x, y, B, 10, 0.5);
      rettangolo_bordo(x, y + 10, B, 11, 0.5);
      riga_disegna({{testo_maiuscolo(b.voci[i].etichetta), stile(8, NAVY, true)}}, x + 3, y + 3.27844336, B - 6, 0);
      const std::string valore = testo_vuoto(b.voci[i].valore) ? LINEETTA : b.voci[i].valore;
      // The value is shown whole: in smaller type when it does not fit its line, down to
      // 9 pt; below that on as many lines as the box holds, down to 7 pt; only a value
      // that does not fit even so is cut with an ellipsis.
      StileTesto s = i == 0 ? stile(14, NAVY, true) : stile(11, ARDESIA);
      std::vector<RigaTesto> righe;
      for (;; s.dimensione = std::max(7.0, s.dimensione - 0.5)) {
        righe = righe_codice(valore, s, B - 6);
        const auto posto = s.dimensione >= 9
                               ? std::size_t{1}
                               : static_cast<std::size_t>(std::max(1.0, std::floor(10.5 / altezza_stile(s))));
        if (righe.size() <= posto) break;
        if (s.dimensione <= 7) {
          righe = righe_taglia(std::move(righe), B - 6, posto, s);
          break;
        }
      }
      const double h = somma_altezze(righe, s);
      double yr = y + 10 + (11 - h) / 2;
      for (const auto& r : righe) {
        riga_disegna(r, x + 3, yr, B - 6, 0);
        yr += altezza_riga(r, s);
      }
    }
    cursore_ += 27;
  }

  void disegna(const BloccoRiepilogo& b, bool) {
    const double n = static_cast<double>(b.righe.size());
    const double v = 15 + 0.62 * (W_ - 30);
    const double vw = W_ - 18 - v;
    spazio_assicura(7 * n + 16);
    linea_disegna(15, W_ - 15, cursore_, BORDO, 0.6);
    cursore_ += 1.5;
    for (const auto& r : b.righe) {
      riga_disegna({{r.etichetta, stile(8.5, ARDESIA, true)}}, 18, cursore_ + 1.67084607, v - 18, 0);
      riga_disegna({{r.valore, stile(9, ARDESIA, true)}}, v, cursore_ + 1.67084607, vw, 2);
      cursore_ += 7;
    }
    linea_disegna(15, W_ - 15, cursore_, NAVY, 2.0);
    rettangolo_pieno(15, cursore_ + 0.4, W_ - 30, 10, AMBRA);
    const StileTesto s = stile(13, NAVY, true);
    riga_disegna({{b.totale_etichetta, s}}, 18, cursore_ + 0.4 + 2.20247046, v - 18, 0);
    riga_disegna({{b.totale_valore, s}}, v, cursore_ + 0.4 + 2.20247046, vw, 2);
    cursore_ += 12.5;
    linea_disegna(15, W_ - 15, cursore_, BORDO, 0.6);
    cursore_ += 6;
  }

  void disegna(const BloccoFirme& b, bool) {
    if (b.ruoli.empty()) return;
    spazio_assicura(41);
    cursore_ += 2;
    const double y = cursore_;
    const StileTesto se = stile(7.5, GRIGIO);
    const std::string* etichette[3] = {&testi_.colonna_nome, &testi_.colonna_data, &testi_.colonna_firma};
    double L = 12;
    for (const auto* e : etichette) L = std::max(L, testo_larghezza(*e, se));
    const double n = static_cast<double>(b.ruoli.size());
    const double B = (W_ - 30 - (n - 1) * 4) / n;
    const double lw = std::min(0.4 * B, L) + 2;
    const double linee[3] = {14, 22, 35};
    for (std::size_t i = 0; i < b.ruoli.size(); ++i) {
      const double x = 15 + static_cast<double>(i) * (B + 4);
      rettangolo_pieno(x, y, B, 6, AMBRA);
      rettangolo_bordo(x, y, B, 37, 0.5);
      linea_disegna(x, x + B, y + 6, BORDO, 0.5);
      testo_riquadro(testo_maiuscolo(b.ruoli[i]), stile(8, NAVY, true), x + 2.5, y + 1.27844336, B - 5, 0);
      for (int k = 0; k < 3; ++k) {
        const double yl = y + linee[k];
        testo_riquadro(*etichette[k], se, x + 2.5, yl - 0.6 - altezza_stile(se), lw, 0);
        linea_disegna(x + 2.5 + lw, x + B - 3, yl, GRIGIO, 0.4);
      }
    }
    cursore_ += 41;
  }

  void disegna(const BloccoSpazio& b, bool) { cursore_ += b.unita * 4.0; }
  void disegna(const BloccoNuovaPagina&, bool) { pagina_nuova(nullptr); }

  // ------------------------------------------------------------ key/value grid

  std::vector<TestoStilato> valore_frammenti(std::string_view testo) const {
    std::vector<TestoStilato> pezzi;
    bool prima = true;
    for (;;) {
      const std::size_t lf = testo.find('\n');
      if (!prima) pezzi.push_back({"\n", stile(8, ARDESIA)});
      prima = false;
      for (auto& f : marcatura_frammenti(testo.substr(0, lf)))
        pezzi.push_back({std::move(f.testo), stile(8, ARDESIA, f.grassetto, f.corsivo)});
      if (lf == std::string_view::npos) break;
      testo.remove_prefix(lf + 1);
    }
    return pezzi;
  }

  bool coppia_adatta(const CoppiaCampo& coppia, int k) const {
    if (k == 1) return true;
    const double c = (W_ - 30) / k;
    if (coppia.valore.find('\n') != std::string::npos) return false;
    double parola_max = 0.0;
    for (const auto& parola : parole(coppia.valore))
      parola_max = std::max(parola_max, testo_larghezza(parola, stile(8, ARDESIA)));
    if (parola_max > 0.62 * c - 3.5) return false;
    if (righe_spezza({{coppia.etichetta, stile(7.5, NAVY, true)}}, 0.38 * c - 3).size() >= 3) return false;
    return righe_spezza(valore_frammenti(coppia.valore), 0.62 * c - 3).size() < 3;
  }

  static std::vector<std::string> parole(std::string_view testo) {
    std::vector<std::string> out;
    std::string corrente;
    for (char32_t c : utf8_punti(testo)) {
      if (spazio_unicode(c)) {
        if (!corrente.empty()) out.push_back(std::move(corrente));
        corrente.clear();
      } else {
        utf8_aggiungi(corrente, c);
      }
    }
    if (!corrente.empty()) out.push_back(std::move(corrente));
    return out;
  }

  void campi_disegna(const std::vector<CoppiaCampo>& coppie, int colonne_max) {
    if (coppie.empty()) return;
    const std::size_t n = coppie.size();
    auto quante = [&](int k) {
      return static_cast<std::size_t>(
          std::count_if(coppie.begin(), coppie.end(), [&](const CoppiaCampo& c) { return coppia_adatta(c, k); }));
    };
    int k = 0;
    if (colonne_max == 3 && 3 * quante(3) >= 2 * n) k = 3;
    if (k == 0) k = colonne_max >= 2 && 3 * quante(2) >= 2 * n ? 2 : 1;
    std::vector<CoppiaCampo> in_attesa;
    for (const auto& c : coppie) {
      if (coppia_adatta(c, k)) {
        in_attesa.push_back(c);
        if (static_cast<int>(in_attesa.size()) == k) {
          riga_campi_disegna(in_attesa, k);
          in_attesa.clear();
        }
      } else {
        if (!in_attesa.empty()) riga_campi_disegna(in_attesa, k);
        in_attesa.clear();
        riga_campi_disegna({c}, 1);
      }
    }
    if (!in_attesa.empty()) riga_campi_disegna(in_attesa, k);
    cursore_ += 3;
  }

  void riga_campi_disegna(const std::vector<CoppiaCampo>& coppie, int k) {
    const double c = (W_ - 30) / k;
    const double K = (k == 1 ? 0.22 : 0.38) * c;
    const double V = c - K;
    const StileTesto sk = stile(7.5, NAVY, true), sv = stile(8, ARDESIA);
    std::vector<std::vector<RigaTesto>> chiavi, valori;
    double massimo = 0.0;
    for (const auto& p : coppie) {
      chiavi.push_back(righe_spezza({{p.etichetta, sk}}, K - 3));
      valori.push_back(righe_spezza(valore_frammenti(testo_vuoto(p.valore) ? LINEETTA : p.valore), V - 3));
      massimo = std::max({massimo, somma_altezze(chiavi.back(), sk), somma_altezze(valori.back(), sv)});
    }
    std::vector<Colonna> colonne;
    for (std::size_t j = 0; j < coppie.size(); ++j) {
      colonne.push_back({&chiavi[j], sk});
      colonne.push_back({&valori[j], sv});
    }
    // A row taller than a page continues on the next one: the room of a page below the running header.
    righe_in_fasce(colonne, 1.8 + massimo, (H_ - 18) - 20,
                   [&](const std::vector<std::size_t>& da, const std::vector<std::size_t>& a, double h) {
                     const double y = cursore_;
                     for (int j = 0; j < k; ++j) {
                       const double x = 15 + j * c;
                       const auto i = static_cast<std::size_t>(j);
                       if (i < coppie.size()) {
                         rettangolo_pieno(x, y, K, h, CHIAVE);
                         righe_colonna_disegna(colonne[2 * i], da[2 * i], a[2 * i], x + 1.5, y + 0.9, K - 3, 0);
                         righe_colonna_disegna(colonne[2 * i + 1], da[2 * i + 1], a[2 * i + 1], x + K + 1.5, y + 0.9,
                                               V - 3, 0);
                       }
                       rettangolo_bordo(x, y, K, h, 0.4);
                       rettangolo_bordo(x + K, y, V, h, 0.4);
                     }
                   });
  }

  // ------------------------------------------------------------ rows of wrapped lines

  // The wrapped lines of one column of a row, with the height of an empty line.
  struct Colonna {
    const std::vector<RigaTesto>* righe;
    StileTesto vuota;
  };

  void righe_colonna_disegna(const Colonna& col, std::size_t da, std::size_t a, double x, double y, double larghezza,
                             int allineamento) {
    for (std::size_t i = da; i < a; ++i) {
      riga_disegna((*col.righe)[i], x, y, larghezza, allineamento);
      y += altezza_riga((*col.righe)[i], col.vuota);
    }
  }

  // Draws a row of `altezza` (lines plus 1.8 mm of padding) with `fascia`(from, to, height),
  // which draws the lines [from, to) of each column as a band at the cursor. A row that fits
  // the room of a fresh page (`capienza`) is moved whole to the next page when needed. A taller
  // row would run past the bottom limit: it is drawn line by line in bands that fill each page
  // and continues after a page break (which repeats a table's header band).
  void righe_in_fasce(
      const std::vector<Colonna>& colonne, double altezza, double capienza,
      const std::function<void(const std::vector<std::size_t>&, const std::vector<std::size_t>&, double)>& fascia) {
    const std::size_t n = colonne.size();
    std::vector<std::size_t> da(n, 0), a(n);
    for (std::size_t j = 0; j < n; ++j) a[j] = colonne[j].righe->size();
    if (altezza <= capienza) {
      spazio_assicura(altezza);
      fascia(da, a, altezza);
      cursore_ += altezza;
      return;
    }
    bool pagina_appena_presa = false;
    for (;;) {
      const double posto = (H_ - 18) - cursore_ - 1.8;
      double massimo = 0.0;
      bool preso = false, resta = false;
      for (std::size_t j = 0; j < n; ++j) {
        const auto& righe = *colonne[j].righe;
        double somma = 0.0;
        std::size_t i = da[j];
        while (i < righe.size()) {
          const double lh = altezza_riga(righe[i], colonne[j].vuota);
          if (somma + lh > posto) break;
          somma += lh;
          ++i;
        }
        a[j] = i;
        preso = preso || i > da[j];
        resta = resta || i < righe.size();
        massimo = std::max(massimo, somma);
      }
      if (!preso) {
        // No line fits here: a new page, where one always fits.
        if (pagina_appena_presa) invariante_violata("riga senza posto su una pagina nuova");
        spazio_assicura(H_);
        pagina_appena_presa = true;
        continue;
      }
      pagina_appena_presa = false;
      const double h = 1.8 + massimo;
      fascia(da, a, h);
      cursore_ += h;
      if (!resta) return;
      da = a;
      spazio_assicura(H_);
    }
  }

  // ------------------------------------------------------------ tables

  // The width of the widest word; in Markdown tables without the emphasis markers.
  static double larghezza_minima_cella(std::string_view testo, const StileTesto& s, bool in_markdown) {
    double m = 0.0;
    for (auto& parola : parole(testo)) {
      if (in_markdown) std::erase(parola, '*');
      m = std::max(m, testo_larghezza(parola, s));
    }
    return m;
  }

  // Column widths: natural widths from the widest words (at most 45 mm plus padding), scaled
  // down to the content width when needed; the free width shared by weight, a column whose
  // natural width exceeds its share keeping it. The widths add up to the content width.
  std::vector<double> larghezze_colonne(const std::vector<std::string>& intestazioni,
                                        const std::vector<std::vector<std::string>>& righe,
                                        const std::vector<std::uint64_t>& pesi, bool in_markdown) const {
    const double A = W_ - 30;
    const std::size_t n = intestazioni.size();
    std::vector<double> naturale(n);
    for (std::size_t j = 0; j < n; ++j) {
      double m = larghezza_minima_cella(intestazioni[j], stile(7.5, NAVY, true), in_markdown);
      for (const auto& r : righe) {
        if (j >= r.size()) continue;
        const std::string_view cella = r[j];
        m = std::max(m, larghezza_minima_cella(cella.substr(0, cella.find('\n')), stile(8, ARDESIA), in_markdown));
      }
      naturale[j] = std::min(m, 45.0) + 3 + 0.6;
    }
    double somma = 0.0;
    for (double w : naturale) somma += w;
    if (somma > A)
      for (double& w : naturale) w *= A / somma;
    std::vector<double> peso(n, 1.0);
    if (pesi.size() == n)
      for (std::size_t j = 0; j < n; ++j) peso[j] = pesi[j] == 0 ? 1.0 : static_cast<double>(pesi[j]);
    std::vector<bool> fissa(n, false);
    std::vector<double> larghezze(n);
    for (;;) {
      double F = A, S = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        if (fissa[j])
          F -= naturale[j];
        else
          S += peso[j];
      }
      S = std::max(S, std::numeric_limits<double>::epsilon());
      for (std::size_t j = 0; j < n; ++j) larghezze[j] = fissa[j] ? naturale[j] : peso[j] / S * F;
      bool fissate = false, libere = false;
      for (std::size_t j = 0; j < n; ++j) {
        if (!fissa[j] && naturale[j] > larghezze[j]) {
          fissa[j] = true;
          fissate = true;
        }
        if (!fissa[j]) libere = true;
      }
      if (!fissate || !libere) break;
    }
    return larghezze;
  }

  double banda_altezza(const std::vector<std::vector<RigaTesto>>& titoli) const {
    if (titoli.empty()) return 2.8;
    double m = 0.0;
    for (const auto& t : titoli) m = std::max(m, somma_altezze(t, stile(7.5, BIANCO, true)));
    return 1.8 + m + 1.0;
  }

  std::vector<std::vector<RigaTesto>> titoli_spezza(const std::vector<std::string>& intestazioni,
                                                    const std::vector<double>& larghezze) const {
    const std::size_t k = std::min(intestazioni.size(), larghezze.size());
    std::vector<std::vector<RigaTesto>> out;
    for (std::size_t j = 0; j < k; ++j)
      out.push_back(righe_spezza({{intestazioni[j], stile(7.5, BIANCO, true)}}, larghezze[j] - 3));
    return out;
  }

  void intestazione_tabella_disegna(const std::vector<std::string>& intestazioni,
                                    const std::vector<double>& larghezze) {
    const auto titoli = titoli_spezza(intestazioni, larghezze);
    const double b = banda_altezza(titoli);
    double totale = 0.0;
    for (double w : larghezze) totale += w;
    rettangolo_pieno(15, cursore_, totale, b, NAVY);
    double x = 15;
    for (std::size_t j = 0; j < titoli.size(); ++j) {
      double y = cursore_ + 1.4;
      for (const auto& r : titoli[j]) {
        riga_disegna(r, x + 1.5, y, larghezze[j] - 3, 1);
        y += altezza_riga(r, stile(7.5, BIANCO, true));
      }
      x += larghezze[j];
    }
    cursore_ += b;
  }

  // The two-halves form of a narrow, long table.
  static BloccoTabella due_meta(const BloccoTabella& t) {
    const std::size_t n = t.intestazioni.size();
    const std::size_t m = (t.righe.size() + 1) / 2;
    BloccoTabella c;
    c.intestazioni = t.intestazioni;
    c.intestazioni.insert(c.intestazioni.end(), t.intestazioni.begin(), t.intestazioni.end());
    auto celle = [&](std::size_t r, std::vector<std::string>& out) {
      for (std::size_t j = 0; j < n; ++j)
        out.push_back(r < t.righe.size() && j < t.righe[r].size() ? t.righe[r][j] : std::string());
    };
    auto colori = [&](std::size_t r, std::vector<ColoreCella>& out) {
      for (std::size_t j = 0; j < n; ++j)
        out.push_back(r < t.sfondi.size() && j < t.sfondi[r].size() ? t.sfondi[r][j] : ColoreCella{});
    };
    for (std::size_t i = 0; i < m; ++i) {
      std::vector<std::string> riga;
      celle(i, riga);
      celle(m + i, riga);
      c.righe.push_back(std::move(riga));
      std::vector<ColoreCella> sfondo;
      colori(i, sfondo);
      colori(m + i, sfondo);
      c.sfondi.push_back(std::move(sfondo));
    }
    for (int volta = 0; volta < 2; ++volta) {
      for (std::size_t j = 0; j < n; ++j) {
        c.allinea_destra.push_back(j < t.allinea_destra.size() && t.allinea_destra[j]);
        c.pesi.push_back(j < t.pesi.size() ? t.pesi[j] : 1);
      }
    }
    return c;
  }

  Cella cella_prepara(const BloccoTabella& t, std::size_t r, std::size_t j, double larghezza, bool in_markdown) const {
    std::string_view testo;
    if (j < t.righe[r].size()) testo = t.righe[r][j];
    Cella cella;
    if (r < t.sfondi.size() && j < t.sfondi[r].size() && t.sfondi[r][j].presente) {
      const ColoreCella& cc = t.sfondi[r][j];
      cella.sfondo = Colore{cc.r, cc.g, cc.b};
    }
    std::vector<TestoStilato> pezzi;
    bool prima = true;
    for (;;) {
      const std::size_t lf = testo.find('\n');
      const std::string_view riga = testo.substr(0, lf);
      const StileTesto base = prima ? stile(8, ARDESIA) : stile(7, GRIGIO, false, true);
      if (!prima) pezzi.push_back({"\n", stile(8, ARDESIA)});
      if (in_markdown) {
        for (auto& f : marcatura_frammenti(riga))
          pezzi.push_back({std::move(f.testo), stile(base.dimensione, base.colore, f.grassetto, f.corsivo || !prima)});
      } else {
        pezzi.push_back({std::string(riga), base});
      }
      prima = false;
      if (lf == std::string_view::npos) break;
      testo.remove_prefix(lf + 1);
    }
    if (cella.sfondo) {
      const Colore& s = *cella.sfondo;
      if (0.299 * s.r + 0.587 * s.g + 0.114 * s.b < 140)
        for (auto& p : pezzi) p.stile.colore = BIANCO;
    }
    cella.righe = righe_spezza(pezzi, larghezza - 3);
    return cella;
  }

  // Draws the lines [da, a) of each cell of a row as one band of height h at the cursor.
  void fascia_disegna(const BloccoTabella& t, std::size_t r, const std::vector<Cella>& celle,
                      const std::vector<Colonna>& colonne, const std::vector<std::size_t>& da,
                      const std::vector<std::size_t>& a, const std::vector<double>& larghezze, double totale,
                      double h) {
    if (r % 2 == 1) rettangolo_pieno(15, cursore_, totale, h, RIGA_ALTERNA);
    double x = 15;
    for (std::size_t j = 0; j < celle.size(); ++j) {
      const double w = larghezze[j];
      if (celle[j].sfondo) rettangolo_pieno(x, cursore_, w, h, *celle[j].sfondo);
      const bool destra = j < t.allinea_destra.size() && t.allinea_destra[j];
      righe_colonna_disegna(colonne[j], da[j], a[j], x + 1.5, cursore_ + 0.9, w - 3, destra ? 2 : 0);
      rettangolo_bordo(x, cursore_, w, h, 0.4);
      x += w;
    }
  }

  void tabella_disegna(const BloccoTabella& tabella, bool in_markdown) {
    if (tabella.intestazioni.empty()) return;
    const std::size_t n0 = tabella.intestazioni.size();
    BloccoTabella combinata;
    const BloccoTabella* t = &tabella;
    if (n0 < 3 && tabella.righe.size() >= 8) {
      combinata = due_meta(tabella);
      t = &combinata;
    }
    const std::size_t n = t->intestazioni.size();
    const auto larghezze = larghezze_colonne(t->intestazioni, t->righe, t->pesi, in_markdown);
    double totale = 0.0;
    for (double w : larghezze) totale += w;
    spazio_assicura(16);
    intestazione_tabella_disegna(t->intestazioni, larghezze);
    tabella_in_corso_ = TabellaInCorso{t->intestazioni, larghezze};
    // The room a row has on a page of its own, below the repeated header band.
    const double capienza = (H_ - 18) - 20 - banda_altezza(titoli_spezza(t->intestazioni, larghezze));
    const StileTesto vuota = stile(8, ARDESIA);
    for (std::size_t r = 0; r < t->righe.size(); ++r) {
      std::vector<Cella> celle;
      celle.reserve(n);
      double massimo = 0.0;
      for (std::size_t j = 0; j < n; ++j) {
        celle.push_back(cella_prepara(*t, r, j, larghezze[j], in_markdown));
        massimo = std::max(massimo, somma_altezze(celle.back().righe, vuota));
      }
      std::vector<Colonna> colonne;
      for (const auto& cella : celle) colonne.push_back({&cella.righe, vuota});
      righe_in_fasce(colonne, 1.8 + massimo, capienza,
                     [&](const std::vector<std::size_t>& da, const std::vector<std::size_t>& a, double h) {
                       fascia_disegna(*t, r, celle, colonne, da, a, larghezze, totale, h);
                     });
    }
    tabella_in_corso_.reset();
    cursore_ += 3;
  }

  const DocumentoPdf& doc_;
  Registrazione& reg_;
  bool contenuto_ = false;  // the contents list or a section has drawn on the current page
  double W_, H_;
  double cursore_ = 0.0;
  std::size_t pagina_corrente_ = 0;
  bool pagina_avviata_ = false;
  TestiPagina testi_;
  std::string filigrana_;
  int logo_ = -1;
  std::optional<TabellaInCorso> tabella_in_corso_;
};

}  // namespace

RisultatoRegistrazione documento_pdf_registra(const DocumentoPdf& documento) {
  RisultatoRegistrazione out;
  std::string errore;
  if (!disegno_tavola(&errore)) {
    out.errore = ErroreRender{ErroreRender::Tipo::Scrittura, errore};
    return out;
  }
  if (!metriche_facce(&errore)) {
    out.errore = ErroreRender{ErroreRender::Tipo::Scrittura, "font: " + errore};
    return out;
  }
  StatoPagine stato(documento, out.registrazione);
  stato.genera();
  return out;
}

RisultatoRender documento_pdf_genera(const DocumentoPdf& documento) {
  auto r = documento_pdf_registra(documento);
  if (r.errore) return std::move(*r.errore);
  return registrazione_scrivi(r.registrazione);
}

}  // namespace vlm
