// The drawing module's one exported symbol: the table of its entry points.
#include "disegno.h"

namespace vlm {

// These declarations must keep the parameter lists of the definitions: a differing one would
// declare another overload, and the table would refer to a function nobody defines.
bool disegno_metriche_leggi(const std::string_view* facce, MetricheFacce* metriche, std::string* errore);
RisultatoRender disegno_pdf_scrivi(const Registrazione& reg, const MetricheFacce& m, const std::string_view* facce,
                                   const std::string& titolo);
PngCodificato disegno_png_codifica(const ImmagineRgb& img);
bool disegno_tiff_dimensioni(std::string_view dati, std::uint32_t* larghezza, std::uint32_t* altezza);
bool disegno_tiff_decodifica(std::string_view dati, ImmagineRgb* out);

}  // namespace vlm

// C linkage keeps the symbol name unmangled, so it can be looked up by its plain text.
extern "C" __attribute__((visibility("default"))) const vlm::TavolaDisegno* vlm_disegno_tavola() {
  // Filled on the first call, under the language's thread-safe static initialisation; callers
  // share one table and must not free it.
  static const vlm::TavolaDisegno tavola = [] {
    vlm::TavolaDisegno t;
    t.metriche_leggi = vlm::disegno_metriche_leggi;
    t.pdf_scrivi = vlm::disegno_pdf_scrivi;
    t.png_codifica = vlm::disegno_png_codifica;
    t.tiff_dimensioni = vlm::disegno_tiff_dimensioni;
    t.tiff_decodifica = vlm::disegno_tiff_decodifica;
    return t;
  }();
  return &tavola;
}
