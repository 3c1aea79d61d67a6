#pragma once
// The page state of the PDF renderer, shared by its three parts: pagination and document
// assembly (pagine.cpp), the content blocks and the key/value grid (pagine_blocchi.cpp),
// and the rows of wrapped lines and the tables (pagine_tabelle.cpp). The drawing
// operations of every page are recorded (registrazione.h) and written to the PDF at the
// end, so that the footers can carry the page count.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>
#include "core/risultato.h"
#include "core/testo.h"
#include "disegno.h"
#include "pdf/caratteri.h"
#include "pdf/documento.h"
#include "pdf/immagine.h"
#include "pdf/markdown.h"
#include "pdf/registrazione.h"
#include "pdf/testi_pagina.h"

namespace vlm::pagine {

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

inline StileTesto stile(double dimensione, Colore colore, bool grassetto = false, bool corsivo = false) {
  return StileTesto{dimensione, colore, grassetto, corsivo};
}

inline double somma_altezze(const std::vector<RigaTesto>& righe, const StileTesto& vuota) {
  double h = 0.0;
  for (const auto& r : righe) h += altezza_riga(r, vuota);
  return h;
}

// The lines of the page headers: the header lines when one is not blank, else the organisation.
inline std::vector<std::string> intestazione_righe(const DocumentoPdf& d) {
  for (const auto& r : d.righe_intestazione)
    if (!testo_vuoto(r)) return d.righe_intestazione;
  if (!testo_vuoto(d.organizzazione)) return {d.organizzazione};
  return {};
}

inline bool ha_riquadri(const SezionePdf& s) {
  return std::any_of(s.blocchi.begin(), s.blocchi.end(),
                     [](const BloccoPdf& b) { return std::holds_alternative<BloccoRiquadri>(b); });
}

constexpr std::size_t RIGHE_PIEDE = 2;
constexpr const char* PUNTINI = "\xE2\x80\xA6";  // U+2026

inline double riga_larghezza(const RigaTesto& riga) {
  double w = 0.0;
  for (const auto& p : riga) w += testo_larghezza(p.testo, p.stile);
  return w;
}

// At most `massimo` of the lines: when there are more, the last line kept ends with an
// ellipsis, shortened by whole characters until it fits in `larghezza`.
inline std::vector<RigaTesto> righe_taglia(std::vector<RigaTesto> righe, double larghezza, std::size_t massimo,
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
inline std::vector<RigaTesto> righe_entro(const std::vector<TestoStilato>& pezzi, double larghezza,
                                          std::size_t massimo) {
  return righe_taglia(righe_spezza(pezzi, larghezza), larghezza, massimo, pezzi.front().stile);
}

// One value in one style wrapped in `larghezza`, breaking also after a hyphen, a slash or
// an underscore, so that a code such as a document number breaks between its parts; a
// part wider than the line is broken by the line breaker.
inline std::vector<RigaTesto> righe_codice(const std::string& valore, const StileTesto& s, double larghezza) {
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

  void genera();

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

  void pagina_nuova(const BloccoIntestazione* intestazione);

  void spazio_assicura(double altezza);

  double testo_riquadro(const std::string& testo, const StileTesto& s, double x, double y, double larghezza,
                        int allineamento);

  void riga_unica_disegna(const std::string& testo, const StileTesto& s, double x, double y, double larghezza,
                          int allineamento);

  void titolo_disegna(const std::string& testo, const StileTesto& s, double prima, double dopo);

  void frammenti_disegna(const std::vector<TestoStilato>& pezzi, double rientro, bool puntato, const StileTesto& s);

  // ------------------------------------------------------------ opening and footers

  void copertina();

  void piedi_disegna();

  // ------------------------------------------------------------ blocks

  void blocco_disegna(const BloccoPdf& blocco, bool in_markdown);

  void disegna(const BloccoTitolo& b, bool);

  void disegna(const BloccoParagrafo& b, bool);

  void disegna(const BloccoElenco& b, bool);

  void disegna(const BloccoCampi& b, bool) { campi_disegna(b.coppie, 3); }
  void disegna(const BloccoValori& b, bool) { campi_disegna(b.coppie, 3); }
  void disegna(const BloccoTabella& b, bool in_markdown) { tabella_disegna(b, in_markdown); }

  void disegna(const BloccoMarkdown& b, bool);

  void disegna(const BloccoNota& b, bool);

  void disegna(const BloccoImmagine& b, bool);

  void disegna(const BloccoIntestazione& b, bool);

  void disegna(const BloccoRiquadri& b, bool);

  void disegna(const BloccoRiepilogo& b, bool);

  void disegna(const BloccoFirme& b, bool);

  void disegna(const BloccoSpazio& b, bool) { cursore_ += b.unita * 4.0; }
  void disegna(const BloccoNuovaPagina&, bool) { pagina_nuova(nullptr); }

  // ------------------------------------------------------------ key/value grid

  std::vector<TestoStilato> valore_frammenti(std::string_view testo) const;

  bool coppia_adatta(const CoppiaCampo& coppia, int k) const;

  static std::vector<std::string> parole(std::string_view testo);

  void campi_disegna(const std::vector<CoppiaCampo>& coppie, int colonne_max);

  void riga_campi_disegna(const std::vector<CoppiaCampo>& coppie, int k);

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
      const std::function<void(const std::vector<std::size_t>&, const std::vector<std::size_t>&, double)>& fascia);

  // ------------------------------------------------------------ tables

  // The width of the widest word; in Markdown tables without the emphasis markers.
  static double larghezza_minima_cella(std::string_view testo, const StileTesto& s, bool in_markdown);

  // Column widths: natural widths from the widest words (at most 45 mm plus padding), scaled
  // down to the content width when needed; the free width shared by weight, a column whose
  // natural width exceeds its share keeping it. The widths add up to the content width.
  std::vector<double> larghezze_colonne(const std::vector<std::string>& intestazioni,
                                        const std::vector<std::vector<std::string>>& righe,
                                        const std::vector<std::uint64_t>& pesi, bool in_markdown) const;

  double banda_altezza(const std::vector<std::vector<RigaTesto>>& titoli) const;

  std::vector<std::vector<RigaTesto>> titoli_spezza(const std::vector<std::string>& intestazioni,
                                                    const std::vector<double>& larghezze) const;

  void intestazione_tabella_disegna(const std::vector<std::string>& intestazioni, const std::vector<double>& larghezze);

  // The two-halves form of a narrow, long table.
  static BloccoTabella due_meta(const BloccoTabella& t);

  Cella cella_prepara(const BloccoTabella& t, std::size_t r, std::size_t j, double larghezza, bool in_markdown) const;

  // Draws the lines [da, a) of each cell of a row as one band of height h at the cursor.
  void fascia_disegna(const BloccoTabella& t, std::size_t r, const std::vector<Cella>& celle,
                      const std::vector<Colonna>& colonne, const std::vector<std::size_t>& da,
                      const std::vector<std::size_t>& a, const std::vector<double>& larghezze, double totale, double h);

  void tabella_disegna(const BloccoTabella& tabella, bool in_markdown);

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

}  // namespace vlm::pagine
