/*
 * Fills the fixed description of the application that shell_esegui takes, from two tables: the
 * interface files are handed on still compressed, the icon is decompressed here.
 */
#include "shell/contesto.h"

namespace vlm {

ContestoApp contesto_app_crea(TabellaRisorse risorse, TabellaRisorse icone) {
  ContestoApp c;
  c.nome_prodotto = "Velmaro-Demo";
  c.versione = "0.1.0";
  c.identificativo = "com.zolvariardensi.velmaro.demo";
  c.descrizione = "Velmaro — gestione della sicurezza funzionale IEC 61508/61511, desktop offline";
  // The label is the one to which permesso_concesso grants every listed operation; with another
  // one the page would lose its dialogs. The address is appended to ORIGINE_APP as it stands.
  c.finestra_principale = DescrizioneFinestra{
      .etichetta = "main",
      .indirizzo = "index.html",
      .titolo = "Velmaro Demo",
      .larghezza = 1280,
      .altezza = 800,
      .larghezza_minima = 960,
      .altezza_minima = 600,
  };
  c.politica_contenuti =
      "default-src 'self'; script-src 'self'; object-src 'none'; base-uri 'none'; form-action 'none'; "
      "frame-ancestors 'none'; img-src 'self' data:; font-src 'self' data:";
  c.risorse = risorse;
  // A missing or unreadable icon leaves the windows without one.
  if (auto png = risorsa_leggi(icone, "/velmaro.png")) c.icona_png = std::move(*png);
  return c;
}

ContestoApp contesto_app_inoltra(TabellaRisorse risorse, TabellaRisorse icone) {
  return contesto_app_crea(risorse, icone);
}

}  // namespace vlm
