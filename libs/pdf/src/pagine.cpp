// Pagination and document assembly: the sections in order, the contents list, page breaks,
// the cover, the running header and the footers.
#include "pagine_stato.h"

namespace vlm::pagine {

void StatoPagine::genera() {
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
  const bool segue_indice = indice_disegnato && std::count_if(sezioni.begin(), sezioni.end(),
                                                              [](const SezionePdf& s) { return s.nuova_pagina; }) == 1;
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

void StatoPagine::pagina_nuova(const BloccoIntestazione* intestazione) {
  contenuto_ = false;
  if (pagina_avviata_) {
    // Room for as many operations as the page before took, and its footer: pages of one
    // document hold much the same, and the operations are not moved again as the page fills.
    const std::size_t prima = reg_.pagine.back().size();
    reg_.pagine.emplace_back();
    reg_.pagine.back().reserve(prima + 8);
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

void StatoPagine::spazio_assicura(double altezza) {
  if (cursore_ + altezza <= H_ - 18) return;
  pagina_nuova(nullptr);
  if (tabella_in_corso_) intestazione_tabella_disegna(tabella_in_corso_->titoli, tabella_in_corso_->larghezze);
}

double StatoPagine::testo_riquadro(const std::string& testo, const StileTesto& s, double x, double y, double larghezza,
                                   int allineamento) {
  const auto righe = righe_spezza({{testo, s}}, larghezza);
  double h = 0.0;
  for (const auto& r : righe) {
    riga_disegna(r, x, y + h, larghezza, allineamento);
    h += altezza_riga(r, s);
  }
  return h;
}

void StatoPagine::riga_unica_disegna(const std::string& testo, const StileTesto& s, double x, double y,
                                     double larghezza, int allineamento) {
  const auto righe = righe_entro({{testo, s}}, larghezza, 1);
  if (!righe.empty()) riga_disegna(righe[0], x, y, larghezza, allineamento);
}

void StatoPagine::titolo_disegna(const std::string& testo, const StileTesto& s, double prima, double dopo) {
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

void StatoPagine::frammenti_disegna(const std::vector<TestoStilato>& pezzi, double rientro, bool puntato,
                                    const StileTesto& s) {
  const auto righe = righe_spezza(pezzi, W_ - 30 - rientro);
  for (std::size_t i = 0; i < righe.size(); ++i) {
    const double h = altezza_riga(righe[i], s);
    spazio_assicura(h);
    if (i == 0 && puntato) riga_disegna({{"\xE2\x80\xA2", s}}, 15 + rientro - 3.5, cursore_, 3, 0);
    riga_disegna(righe[i], 15 + rientro, cursore_, W_ - 30 - rientro, 0);
    cursore_ += h;
  }
}

void StatoPagine::copertina() {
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

void StatoPagine::piedi_disegna() {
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

}  // namespace vlm::pagine

namespace vlm {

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
  pagine::StatoPagine stato(documento, out.registrazione);
  stato.genera();
  return out;
}

RisultatoRender documento_pdf_genera(const DocumentoPdf& documento) {
  auto r = documento_pdf_registra(documento);
  if (r.errore) return std::move(*r.errore);
  return registrazione_scrivi(r.registrazione);
}

}  // namespace vlm
