// Tables: column widths, header bands repeated after a page break, the two-halves form of a
// narrow long table, and rows of wrapped lines drawn in bands across page breaks.
#include "pagine_stato.h"

namespace vlm::pagine {

// Lays out a table and draws it row by row at the shared cursor. `tabella_disegna` picks the form,
// fixes the column widths, draws the header band and keeps titles and widths in
// `tabella_in_corso_` while rows are being drawn. Each row's cells are then wrapped and passed to
// `righe_in_fasce`, which decides where the row is cut and calls back into `fascia_disegna` for
// each band. The cursor moves only after that callback, so a band is drawn from its own top edge.
void StatoPagine::righe_in_fasce(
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
    // The room for lines above the bottom limit, less the band's padding: on a page 297 mm high
    // with the cursor at 250, 279 - 250 - 1.8 = 27.2 mm.
    const double posto = (H_ - 18) - cursore_ - 1.8;
    double massimo = 0.0;
    bool preso = false, resta = false;
    for (std::size_t j = 0; j < n; ++j) {
      const auto& righe = *colonne[j].righe;
      double somma = 0.0;
      std::size_t i = da[j];
      while (i < righe.size()) {
        const double lh = altezza_riga(righe[i], colonne[j].vuota);
        // Each column stops at its own first line that does not fit, so columns with different
        // line heights can advance by different numbers of lines.
        if (somma + lh > posto) break;
        somma += lh;
        ++i;
      }
      a[j] = i;
      preso = preso || i > da[j];
      resta = resta || i < righe.size();
      massimo = std::max(massimo, somma);
    }
    // One line placed in one column is enough to draw a band. Two failures in a row, the second on
    // a fresh page, break the invariant, since repeating the page break could go on forever.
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
    // Each column resumes at its own first undrawn line. A column already finished has an empty
    // range from here on, but its background and border are still drawn in the following bands.
    da = a;
    spazio_assicura(H_);
  }
}

double StatoPagine::larghezza_minima_cella(std::string_view testo, const StileTesto& s, bool in_markdown) {
  double m = 0.0;
  for (auto& parola : parole(testo)) {
    if (in_markdown) std::erase(parola, '*');
    m = std::max(m, testo_larghezza(parola, s));
  }
  return m;
}

std::vector<double> StatoPagine::larghezze_colonne(const std::vector<std::string>& intestazioni,
                                                   const std::vector<std::vector<std::string>>& righe,
                                                   const std::vector<std::uint64_t>& pesi, bool in_markdown) const {
  const double A = W_ - 30;
  const std::size_t n = intestazioni.size();
  std::vector<double> naturale(n);
  for (std::size_t j = 0; j < n; ++j) {
    double m = larghezza_minima_cella(intestazioni[j], stile(7.5, NAVY, true), in_markdown);
    for (const auto& r : righe) {
      // Rows may be shorter than the header; a missing cell does not widen its column.
      if (j >= r.size()) continue;
      const std::string_view cella = r[j];
      // Only the first line of a cell counts towards the width; the lines after it are wrapped to
      // whatever width results.
      m = std::max(m, larghezza_minima_cella(cella.substr(0, cella.find('\n')), stile(8, ARDESIA), in_markdown));
    }
    // The 3 mm are the 1.5 mm insets on both sides of the text, so a natural width is at most 48.6
    // mm.
    naturale[j] = std::min(m, 45.0) + 3 + 0.6;
  }
  double somma = 0.0;
  for (double w : naturale) somma += w;
  // After this the natural widths add up to at most A, so the columns fixed below cannot use more
  // than the content width.
  if (somma > A)
    for (double& w : naturale) w *= A / somma;
  std::vector<double> peso(n, 1.0);
  // Weights apply only when there is one for each column, and a zero weight counts as 1.
  if (pesi.size() == n)
    for (std::size_t j = 0; j < n; ++j) peso[j] = pesi[j] == 0 ? 1.0 : static_cast<double>(pesi[j]);
  std::vector<bool> fissa(n, false);
  std::vector<double> larghezze(n);
  // Fixing a column shrinks the share of the others, so the shares are computed again until no
  // more columns need fixing. With A = 180, equal weights and natural widths 48.6, 20, 20, 20, 20,
  // the first share is 36: the first column is fixed at 48.6 and the others get 131.4 / 4 = 32.85
  // each. Each repeat fixes at least one column, so the loop ends.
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

// The 2.8 mm around the tallest title leave 1.4 mm above and below it. The row capacity in
// `tabella_disegna` relies on this same height.
double StatoPagine::banda_altezza(const std::vector<std::vector<RigaTesto>>& titoli) const {
  if (titoli.empty()) return 2.8;
  double m = 0.0;
  for (const auto& t : titoli) m = std::max(m, somma_altezze(t, stile(7.5, BIANCO, true)));
  return 1.8 + m + 1.0;
}

std::vector<std::vector<RigaTesto>> StatoPagine::titoli_spezza(const std::vector<std::string>& intestazioni,
                                                               const std::vector<double>& larghezze) const {
  const std::size_t k = std::min(intestazioni.size(), larghezze.size());
  std::vector<std::vector<RigaTesto>> out;
  for (std::size_t j = 0; j < k; ++j)
    out.push_back(righe_spezza({{intestazioni[j], stile(7.5, BIANCO, true)}}, larghezze[j] - 3));
  return out;
}

void StatoPagine::intestazione_tabella_disegna(const std::vector<std::string>& intestazioni,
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

// Row i is joined with row m + i, so the table reads down the left half and then down the right.
// With 9 rows m is 5: row 0 is paired with row 5, and row 4 gets blank cells on its right.
BloccoTabella StatoPagine::due_meta(const BloccoTabella& t) {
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
      // Filling in missing weights gives one for each of the doubled columns, as
      // `larghezze_colonne` requires before it uses them.
      c.pesi.push_back(j < t.pesi.size() ? t.pesi[j] : 1);
    }
  }
  return c;
}

Cella StatoPagine::cella_prepara(const BloccoTabella& t, std::size_t r, std::size_t j, double larghezza,
                                 bool in_markdown) const {
  std::string_view testo;
  if (j < t.righe[r].size()) testo = t.righe[r][j];
  Cella cella;
  if (r < t.sfondi.size() && j < t.sfondi[r].size() && t.sfondi[r][j].presente) {
    const ColoreCella& cc = t.sfondi[r][j];
    cella.sfondo = Colore{cc.r, cc.g, cc.b};
  }
  std::vector<TestoStilato> pezzi;
  bool prima = true;
  // The first line of the text is the main value; the following ones are smaller, grey and italic.
  // Even an empty text passes once and yields one piece.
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
    // Text turns white on a dark background, judged by weighted brightness: NAVY gives about 23
    // and switches, AMBRA about 241 and keeps its colours.
    if (0.299 * s.r + 0.587 * s.g + 0.114 * s.b < 140)
      for (auto& p : pezzi) p.stile.colore = BIANCO;
  }
  cella.righe = righe_spezza(pezzi, larghezza - 3);
  return cella;
}

void StatoPagine::fascia_disegna(const BloccoTabella& t, std::size_t r, const std::vector<Cella>& celle,
                                 const std::vector<Colonna>& colonne, const std::vector<std::size_t>& da,
                                 const std::vector<std::size_t>& a, const std::vector<double>& larghezze, double totale,
                                 double h) {
  // Painting order matters: the stripe, then the cell's own colour over it, then text and border.
  // The stripe follows the row index, so a row split across pages keeps it in every band.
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

void StatoPagine::tabella_disegna(const BloccoTabella& tabella, bool in_markdown) {
  if (tabella.intestazioni.empty()) return;
  const std::size_t n0 = tabella.intestazioni.size();
  BloccoTabella combinata;
  const BloccoTabella* t = &tabella;
  // With two columns and 8 rows, the table becomes four columns and 4 rows.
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
  // Set only after the first band is drawn; set earlier, a page break from the space request above
  // would repeat the header and it would then be drawn twice.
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
    // These columns point into `celle`, which must stay unchanged until the row is drawn.
    for (const auto& cella : celle) colonne.push_back({&cella.righe, vuota});
    righe_in_fasce(colonne, 1.8 + massimo, capienza,
                   [&](const std::vector<std::size_t>& da, const std::vector<std::size_t>& a, double h) {
                     fascia_disegna(*t, r, celle, colonne, da, a, larghezze, totale, h);
                   });
  }
  // From here on a page break no longer belongs to this table and must not repeat its header.
  tabella_in_corso_.reset();
  cursore_ += 3;
}

}  // namespace vlm::pagine
