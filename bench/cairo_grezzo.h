#pragma once
// The raw cairo floor of a PDF rendering, shared by the benchmarks: every text of a
// recording drawn with cairo's own text call at its place, in the same embedded face
// (through cairo-ft and FreeType) and size, on pages of the recording's size, with no
// layout, no wrapping, no lines, no fills and no images.
#include "pdf/caratteri.h"
#include "pdf/registrazione.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <string_view>

namespace vlm {

inline cairo_status_t cairo_grezzo_scarta(void* chiusura, const unsigned char*, unsigned int n) {
  *static_cast<std::size_t*>(chiusura) += n;
  return CAIRO_STATUS_SUCCESS;
}

// Draws the texts of `reg` into a PDF that is counted and thrown away; its size in bytes.
inline std::size_t cairo_grezzo(const Registrazione& reg, FT_Library lib) {
  std::size_t byte = 0;
  cairo_surface_t* s = cairo_pdf_surface_create_for_stream(cairo_grezzo_scarta, &byte, reg.larghezza * PUNTI_PER_MM,
                                                           reg.altezza * PUNTI_PER_MM);
  cairo_t* cr = cairo_create(s);
  FT_Face facce[4];
  cairo_font_face_t* cf[4];
  for (int i = 0; i < 4; ++i) {
    const std::string_view dati = faccia_dati(i);
    FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(dati.data()), static_cast<FT_Long>(dati.size()), 0,
                       &facce[i]);
    cf[i] = cairo_ft_font_face_create_for_ft_face(facce[i], 0);
  }
  for (const auto& pagina : reg.pagine) {
    for (const auto& op : pagina) {
      if (op.tipo != Operazione::Tipo::Testo) continue;
      cairo_set_font_face(cr, cf[op.faccia]);
      cairo_set_font_size(cr, op.dimensione);
      cairo_set_source_rgb(cr, op.colore.r / 255.0, op.colore.g / 255.0, op.colore.b / 255.0);
      cairo_move_to(cr, op.x * PUNTI_PER_MM, op.y * PUNTI_PER_MM);
      cairo_show_text(cr, op.testo.c_str());
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  for (int i = 0; i < 4; ++i) cairo_font_face_destroy(cf[i]);
  for (int i = 0; i < 4; ++i) FT_Done_Face(facce[i]);
  return byte;
}

}  // namespace vlm
