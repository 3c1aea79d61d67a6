#pragma once
// The application's fixed configuration, built once before the event loop starts.
#include "shell/risorse.h"

#include <string>

namespace vlm {

// The application's own scheme and the address of its root.
inline constexpr const char* SCHEMA_APP = "velmaro";
inline constexpr const char* ORIGINE_APP = "velmaro://app/";

struct DescrizioneFinestra {
  std::string etichetta;
  std::string indirizzo;  // path of the page inside the application, without leading "/"
  std::string titolo;
  int larghezza = 0;
  int altezza = 0;
  int larghezza_minima = 0;
  int altezza_minima = 0;
  bool ridimensionabile = true;
};

struct ContestoApp {
  std::string nome_prodotto;
  std::string versione;
  std::string identificativo;  // names the per-user configuration and data folders
  std::string descrizione;
  DescrizioneFinestra finestra_principale;
  // Content-security policy sent with every page: no inline or remote scripts.
  std::string politica_contenuti;
  TabellaRisorse risorse;
  std::string icona_png;  // default window icon (PNG bytes), empty when none
};

// Builds the context around the interface files and the window icon table.
ContestoApp contesto_app_crea(TabellaRisorse risorse, TabellaRisorse icone);
// Forwards to `contesto_app_crea`: the body of the thread that builds the context.
ContestoApp contesto_app_inoltra(TabellaRisorse risorse, TabellaRisorse icone);

}  // namespace vlm
