#pragma once
// The raw cairo floor of a PDF rendering, shared by the benchmarks: every operation of a
// recording drawn with cairo's own calls onto a PDF surface of the recording's page size —
// texts with cairo's text call at their places, in the same embedded faces (through
// cairo-ft and FreeType), sizes and colours; lines, fills, outlines, images and the
// rotated watermark — with no layout, no wrapping and no tables.
#include "pdf/caratteri.h"
#include "pdf/registrazione.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

class CairoGrezzo {
 public:
  CairoGrezzo() {
    FT_Init_FreeType(&lib_);
    for (int i = 0; i < 4; ++i) {
      const std::string_view dati = faccia_dati(i);
      FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(dati.data()), static_cast<FT_Long>(dati.size()), 0,
                         &facce_[i]);
      cf_[i] = cairo_ft_font_face_create_for_ft_face(facce_[i], 0);
    }
  }
  ~CairoGrezzo() {
    for (auto* f : cf_) cairo_font_face_destroy(f);
    for (auto* f : facce_) FT_Done_Face(f);
    FT_Done_FreeType(lib_);
  }
  CairoGrezzo(const CairoGrezzo&) = delete;
  CairoGrezzo& operator=(const CairoGrezzo&) = delete;

  // Draws the recording into a PDF; its bytes go to `byte` when given (replacing what it
  // held), else they are only counted. The size of the PDF in bytes.
  std::size_t disegna(const Registrazione& reg, std::string* byte = nullptr) {
    auto pt = [](double mm) { return mm * PUNTI_PER_MM; };
    Uscita uscita{byte, 0};
    if (byte) byte->clear();
    cairo_surface_t* s = cairo_pdf_surface_create_for_stream(scrivi, &uscita, pt(reg.larghezza), pt(reg.altezza));
    cairo_t* cr = cairo_create(s);
    std::vector<cairo_surface_t*> immagini(reg.immagini.size(), nullptr);
    auto colore = [&](const Colore& c) { cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0); };
    auto testo = [&](const Operazione& op, double x, double y) {
      cairo_set_font_face(cr, cf_[op.faccia]);
      cairo_set_font_size(cr, op.dimensione);
      colore(op.colore);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, op.testo.c_str());
    };
    for (const auto& pagina : reg.pagine) {
      for (const auto& op : pagina) {
        switch (op.tipo) {
          case Operazione::Tipo::Testo: testo(op, pt(op.x), pt(op.y)); break;
          case Operazione::Tipo::Linea:
            colore(op.colore);
            cairo_set_line_width(cr, op.spessore);
            cairo_move_to(cr, pt(op.x), pt(op.y));
            cairo_line_to(cr, pt(op.x2), pt(op.y));
            cairo_stroke(cr);
            break;
          case Operazione::Tipo::Riempimento:
          case Operazione::Tipo::Bordo:
            colore(op.colore);
            cairo_rectangle(cr, pt(op.x), pt(op.y), pt(op.larghezza), pt(op.altezza));
            if (op.tipo == Operazione::Tipo::Riempimento) {
              cairo_fill(cr);
            } else {
              cairo_set_line_width(cr, op.spessore);
              cairo_stroke(cr);
            }
            break;
          case Operazione::Tipo::Immagine: {
            const ImmagineRgb& img = reg.immagini[static_cast<std::size_t>(op.immagine)];
            cairo_surface_t*& sup = immagini[static_cast<std::size_t>(op.immagine)];
            if (!sup)
              sup = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(img.larghezza),
                                               static_cast<int>(img.altezza));
            cairo_save(cr);
            cairo_translate(cr, pt(op.x), pt(op.y));
            cairo_scale(cr, pt(op.larghezza) / img.larghezza, pt(op.altezza) / img.altezza);
            cairo_set_source_surface(cr, sup, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            break;
          }
          case Operazione::Tipo::Filigrana:
            cairo_save(cr);
            cairo_translate(cr, pt(op.x), pt(op.y));
            cairo_rotate(cr, 35.0 * M_PI / 180.0);
            testo(op, pt(-op.larghezza / 2), pt(8));
            cairo_restore(cr);
            break;
        }
      }
      cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(s);
    cairo_surface_destroy(s);
    for (auto* i : immagini)
      if (i) cairo_surface_destroy(i);
    return uscita.contati;
  }

 private:
  struct Uscita {
    std::string* byte;
    std::size_t contati;
  };
  static cairo_status_t scrivi(void* chiusura, const unsigned char* dati, unsigned int n) {
    auto* u = static_cast<Uscita*>(chiusura);
    u->contati += n;
    if (u->byte) u->byte->append(reinterpret_cast<const char*>(dati), n);
    return CAIRO_STATUS_SUCCESS;
  }

  FT_Library lib_ = nullptr;
  FT_Face facce_[4] = {};
  cairo_font_face_t* cf_[4] = {};
};

}  // namespace vlm
