#pragma once
// The code that draws with cairo, reads the faces with FreeType and decodes TIFF lives in
// a module of its own (vlm_disegno.so), opened on the first rendering: a process that
// never draws (most runs of the command driver) does not load cairo, FreeType, libtiff
// and the two dozen libraries behind them when it starts.
#include "pdf/caratteri.h"
#include "pdf/documento.h"
#include "pdf/immagine.h"
#include "pdf/registrazione.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

// Raised whenever an entry point changes, so that a module of another build is refused.
inline constexpr std::uint32_t DISEGNO_VERSIONE = 1;

// The module's entry points. The module is built with the program by the same compiler,
// so the program's own types cross the boundary as they are.
struct TavolaDisegno {
  std::uint32_t versione = DISEGNO_VERSIONE;
  std::size_t dimensione = sizeof(TavolaDisegno);
  // The character maps and glyph advances of the four faces (`facce`: their bytes).
  bool (*metriche_leggi)(const std::string_view* facce, MetricheFacce* metriche, std::string* errore) = nullptr;
  // A recording written as PDF bytes; `titolo` is the document title, already valid UTF-8.
  RisultatoRender (*pdf_scrivi)(const Registrazione& registrazione, const MetricheFacce& metriche,
                                const std::string_view* facce, const std::string& titolo) = nullptr;
  PngCodificato (*png_codifica)(const ImmagineRgb& rgba) = nullptr;
  // The size of a TIFF image, and its pixels as RGBA; false when libtiff cannot read it.
  bool (*tiff_dimensioni)(std::string_view dati, std::uint32_t* larghezza, std::uint32_t* altezza) = nullptr;
  bool (*tiff_decodifica)(std::string_view dati, ImmagineRgb* rgba) = nullptr;
};

// The module's table, opened on the first call; nullptr and the reason when the module
// is missing or belongs to another build.
const TavolaDisegno* disegno_tavola(std::string* errore = nullptr);

// The bytes of the four faces, in face order.
struct FacceDati {
  std::string_view facce[4];
};
FacceDati facce_dati();

}  // namespace vlm

// The one symbol the module exports.
extern "C" const vlm::TavolaDisegno* vlm_disegno_tavola();
