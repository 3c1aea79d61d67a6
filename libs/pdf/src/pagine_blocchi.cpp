// The content blocks of a section (titles, paragraphs, lists, notes, images, boxes,
// summaries, signatures) and the key/value grid.
#include "pagine_stato.h"

namespace vlm::pagine {

// The visitor picks the disegna overload for the type the block holds, so a new block type in the
// variant needs an overload of its own.
void StatoPagine::blocco_disegna(const BloccoPdf& blocco, bool in_markdown) {
  std::visit([&](const auto& b) { disegna(b, in_markdown); }, blocco);
}

void StatoPagine::disegna(const BloccoTitolo& b, bool) {
  if (b.livello == 1)
    titolo_disegna(b.testo, stile(13, NAVY, true), 3.0, 2.0);
  else if (b.livello == 2)
    titolo_disegna(b.testo, stile(11, NAVY, true), 2.5, 1.5);
  else
    titolo_disegna(b.testo, stile(9.5, NAVY, true), 2.0, 1.2);
}

void StatoPagine::disegna(const BloccoParagrafo& b, bool) {
  std::vector<TestoStilato> pezzi;
  for (const auto& f : b.frammenti) pezzi.push_back({f.testo, stile(9, ARDESIA, f.grassetto, f.corsivo)});
  frammenti_disegna(pezzi, 0, false, stile(9, ARDESIA));
  cursore_ += 1.5;
}

void StatoPagine::disegna(const BloccoElenco& b, bool) {
  for (const auto& voce : b.voci) {
    std::vector<TestoStilato> pezzi;
    for (auto& f : marcatura_frammenti(voce))
      pezzi.push_back({std::move(f.testo), stile(9, ARDESIA, f.grassetto, f.corsivo)});
    // Drawn 5 in from the margin, with the bullet on the first line only; an item's wrapped lines
    // align with its text.
    frammenti_disegna(pezzi, 5, true, stile(9, ARDESIA));
    cursore_ += 0.6;
  }
  cursore_ += 1.5;
}

void StatoPagine::disegna(const BloccoMarkdown& b, bool) {
  // This re-enters blocco_disegna, but only one level deep: the converter yields titles,
  // paragraphs, lists and tables, never another Markdown block.
  for (const auto& derivato : markdown_blocchi(b.testo)) blocco_disegna(derivato, true);
}

void StatoPagine::disegna(const BloccoNota& b, bool) {
  const StileTesto s = stile(8, GRIGIO, false, true);
  frammenti_disegna({{b.testo, s}}, 0, false, s);
  cursore_ += 1.5;
}

void StatoPagine::disegna(const BloccoImmagine& b, bool) {
  // Bytes that cannot be decoded leave out the picture, but the caption below is still drawn.
  if (auto img = logo_prepara(b.dati)) {
    const double w = std::min(W_ - 30, 60.0);
    // The height follows the proportions: an image of 1200 x 600 drawn 60 wide is 30 high.
    const double h = img->larghezza == 0 ? 0.0 : w * img->altezza / img->larghezza;
    // Room is secured before cursore_ is read for drawing, since this call may open a new page and
    // move it.
    spazio_assicura(h + 6);
    reg_.immagini.push_back(std::move(*img));
    // immagine_disegna takes no image argument, so logo_ is pointed at the picture just added and
    // put back right after the call. Left changed, it would affect later drawings of the logo.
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

void StatoPagine::disegna(const BloccoIntestazione& b, bool) {
  std::string righe;
  for (std::size_t i = 0; i < b.righe.size(); ++i) {
    if (i) righe.push_back('\n');
    righe += b.righe[i];
  }
  // The lines travel as one value joined by line feeds, which valore_frammenti splits again; a
  // single column is requested, so the pair takes the full width.
  campi_disegna({{b.etichetta, righe}}, 1);
}

void StatoPagine::disegna(const BloccoRiquadri& b, bool) {
  if (b.voci.empty()) return;
  const double n = static_cast<double>(b.voci.size());
  const double B = (W_ - 30) / n;
  // The boxes are 21 high, a label band of 10 over a value band of 11, and are drawn at fixed
  // offsets from y. The room is checked once here so that they stay on one page.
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
    // The size drops by half a point per round and is held at 7, where the loop always ends. Below
    // 9 pt the allowed number of lines follows from the line height: a height of 5 gives
    // floor(10.5 / 5) = 2.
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
    // Centres the lines in the value band: two lines of 4 take 8 of the 11, leaving 1.5 above and
    // below.
    double yr = y + 10 + (11 - h) / 2;
    for (const auto& r : righe) {
      riga_disegna(r, x + 3, yr, B - 6, 0);
      yr += altezza_riga(r, s);
    }
  }
  cursore_ += 27;
}

void StatoPagine::disegna(const BloccoRiepilogo& b, bool) {
  const double n = static_cast<double>(b.righe.size());
  // Labels take the first 62% of the width between the margins; values are right-aligned and end 3
  // before the right margin.
  const double v = 15 + 0.62 * (W_ - 30);
  const double vw = W_ - 18 - v;
  // Covers the block down to its closing rule, so rows and total are never split: with 3 rows, 37
  // is reserved and the rule falls at 1.5 + 21 + 12.5 = 35.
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

void StatoPagine::disegna(const BloccoFirme& b, bool) {
  if (b.ruoli.empty()) return;
  spazio_assicura(41);
  cursore_ += 2;
  const double y = cursore_;
  const StileTesto se = stile(7.5, GRIGIO);
  const std::string* etichette[3] = {&testi_.colonna_nome, &testi_.colonna_data, &testi_.colonna_firma};
  double L = 12;
  for (const auto* e : etichette) L = std::max(L, testo_larghezza(*e, se));
  const double n = static_cast<double>(b.ruoli.size());
  // The boxes and the gaps of 4 between them fill the width between the margins exactly.
  const double B = (W_ - 30 - (n - 1) * 4) / n;
  // Labels share one width, that of the widest but no less than 12, so the lines to write on start
  // level. It is capped at 40% of the box to leave them room: in a box 25 wide a label width of 12
  // is cut to 10, plus 2 of gap.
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
      // Raised by its own height and 0.6, so that the label rests just above the line.
      testo_riquadro(*etichette[k], se, x + 2.5, yl - 0.6 - altezza_stile(se), lw, 0);
      linea_disegna(x + 2.5 + lw, x + B - 3, yl, GRIGIO, 0.4);
    }
  }
  cursore_ += 41;
}

// Markup is read line by line, so emphasis cannot run across a line feed; the breaks themselves
// are passed on as separate fragments.
std::vector<TestoStilato> StatoPagine::valore_frammenti(std::string_view testo) const {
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

// Tells whether a pair can sit in one of k columns. With k = 1 the answer is always yes, which
// gives every pair a place. The shares 0.38 and 0.62 must agree with those in riga_campi_disegna,
// or the pair would be measured against widths it is not drawn in.
bool StatoPagine::coppia_adatta(const CoppiaCampo& coppia, int k) const {
  if (k == 1) return true;
  const double c = (W_ - 30) / k;
  if (coppia.valore.find('\n') != std::string::npos) return false;
  double parola_max = 0.0;
  for (const auto& parola : parole(coppia.valore))
    parola_max = std::max(parola_max, testo_larghezza(parola, stile(8, ARDESIA)));
  // A word too wide for the value column would have to be broken. With c = 60 that column is 37.2
  // wide and the longest word may take 33.7.
  if (parola_max > 0.62 * c - 3.5) return false;
  if (righe_spezza({{coppia.etichetta, stile(7.5, NAVY, true)}}, 0.38 * c - 3).size() >= 3) return false;
  return righe_spezza(valore_frammenti(coppia.valore), 0.62 * c - 3).size() < 3;
}

std::vector<std::string> StatoPagine::parole(std::string_view testo) {
  std::vector<std::string> out;
  std::string corrente;
  for (char32_t c : utf8_punti(testo)) {
    if (spazio_unicode(c)) {
      if (!corrente.empty()) out.push_back(std::move(corrente));
      // A moved-from string has no guaranteed content, so it is cleared before the next word; runs
      // of spaces then produce no empty words.
      corrente.clear();
    } else {
      utf8_aggiungi(corrente, c);
    }
  }
  if (!corrente.empty()) out.push_back(std::move(corrente));
  return out;
}

void StatoPagine::campi_disegna(const std::vector<CoppiaCampo>& coppie, int colonne_max) {
  if (coppie.empty()) return;
  const std::size_t n = coppie.size();
  auto quante = [&](int k) {
    return static_cast<std::size_t>(
        std::count_if(coppie.begin(), coppie.end(), [&](const CoppiaCampo& c) { return coppia_adatta(c, k); }));
  };
  // A column count is chosen when at least two thirds of the pairs fit it, compared in whole
  // numbers: of 5 pairs, 4 must fit (12 >= 10), as 3 are too few (9 < 10). Three columns are tried
  // first, then two, then one.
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
      // The waiting pairs are drawn first, even as an incomplete row, so that the fields keep
      // their order; the pair that does not fit then gets a full-width row.
      if (!in_attesa.empty()) riga_campi_disegna(in_attesa, k);
      in_attesa.clear();
      riga_campi_disegna({c}, 1);
    }
  }
  if (!in_attesa.empty()) riga_campi_disegna(in_attesa, k);
  cursore_ += 3;
}

void StatoPagine::riga_campi_disegna(const std::vector<CoppiaCampo>& coppie, int k) {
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
  // Each Colonna points into chiavi or valori, so both must be complete by now: adding to them
  // later could move their elements and leave the pointers dangling.
  std::vector<Colonna> colonne;
  for (std::size_t j = 0; j < coppie.size(); ++j) {
    colonne.push_back({&chiavi[j], sk});
    colonne.push_back({&valori[j], sv});
  }
  // A row taller than a page continues on the next one: the room of a page below the running header.
  righe_in_fasce(colonne, 1.8 + massimo, (H_ - 18) - 20,
                 [&](const std::vector<std::size_t>& da, const std::vector<std::size_t>& a, double h) {
                   // The cursor is read afresh for each band, as a page break may have moved it.
                   // Labels and values alternate in colonne, so the second pair (i = 1) uses
                   // entries 2 and 3 of da and a.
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
                     // Outside the test above, so missing cells are framed too: two pairs in a
                     // three-column row leave an empty third cell and the grid stays complete.
                     rettangolo_bordo(x, y, K, h, 0.4);
                     rettangolo_bordo(x + K, y, V, h, 0.4);
                   }
                 });
}

}  // namespace vlm::pagine
