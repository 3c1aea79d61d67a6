// Writes a recording as PDF with cairo: the faces become subset TrueType fonts with
// Unicode maps (text can be extracted and searched), glyphs are placed at the advances
// of the layout (no kerning), images are embedded once per document.
#include "disegno.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <mutex>
#include <optional>

namespace vlm {

namespace {

// The four faces as cairo font faces, made once and shared: cairo locks a FreeType face
// while it reads it, so renderings on several threads may use them at once. The bytes
// are the program's own and stay for its life, as the faces do. Null when FreeType or
// cairo refused a face (the reason in `errore`).
struct FacceCairo {
  cairo_font_face_t* facce[4] = {};
  std::string errore;
};

const FacceCairo& facce_cairo(const std::string_view* dati) {
  static FacceCairo f;
  static std::once_flag una_volta;
  std::call_once(una_volta, [dati] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) {
      f.errore = "FreeType cannot start";
      return;
    }
    for (int i = 0; i < 4; ++i) {
      FT_Face face = nullptr;
      if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(dati[i].data()),
                             static_cast<FT_Long>(dati[i].size()), 0, &face)) {
        f.errore = "an embedded face cannot be read";
        return;
      }
      cairo_font_face_t* c = cairo_ft_font_face_create_for_ft_face(face, 0);
      if (cairo_font_face_status(c) != CAIRO_STATUS_SUCCESS) {
        f.errore = "cairo refused an embedded face";
        return;
      }
      f.facce[i] = c;
    }
  });
  return f;
}

// cairo takes the text behind the glyphs (what a reader copies out of the page) only as
// UTF-8 without NUL and without the Unicode noncharacters (U+FDD0..U+FDEF and the last two
// code points of every plane), and refuses the whole drawing otherwise. Such a character
// is still drawn as its glyph (the faces' missing-glyph box); its text becomes U+FFFD.
char32_t testo_per_cairo(char32_t c) {
  const bool noncarattere = (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
  return c == 0 || noncarattere ? 0xFFFD : c;
}

// The document title as cairo takes it (see testo_per_cairo).
std::string titolo_per_cairo(const std::string& titolo) {
  std::string out;
  out.reserve(titolo.size());
  for (char32_t c : utf8_punti(titolo)) utf8_aggiungi(out, testo_per_cairo(c));
  return out;
}

cairo_status_t accoda(void* chiusura, const unsigned char* dati, unsigned int n) {
  static_cast<std::string*>(chiusura)->append(reinterpret_cast<const char*>(dati), n);
  return CAIRO_STATUS_SUCCESS;
}

class Scrittore {
 public:
  Scrittore(cairo_t* cr, const Registrazione& reg, const MetricheFacce& m, const FacceCairo& facce)
      : cr_(cr), reg_(reg), m_(m), facce_(facce) {
    superfici_.resize(reg.immagini.size(), nullptr);
  }
  ~Scrittore() {
    for (auto* s : superfici_)
      if (s) cairo_surface_destroy(s);
  }

  void pagina(const std::vector<Operazione>& ops) {
    for (const auto& op : ops) operazione(op);
  }

 private:
  static double pt(double mm) { return mm * PUNTI_PER_MM; }

  // The state of the context is set only when it changes: most operations of a page share
  // the face, the size, the colour and the line width of the one before. cairo keeps the
  // state across pages; a cairo_restore brings back an older one, so it forgets them all.
  void colore(const Colore& c) {
    if (colore_ && *colore_ == c) return;
    cairo_set_source_rgb(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0);
    colore_ = c;
  }
  void faccia(int indice, double dimensione) {
    if (faccia_ != indice) {
      cairo_set_font_face(cr_, facce_.facce[indice]);
      faccia_ = indice;
    }
    if (dimensione_ != dimensione) {
      cairo_set_font_size(cr_, dimensione);
      dimensione_ = dimensione;
    }
  }
  void spessore(double s) {
    if (spessore_ == s) return;
    cairo_set_line_width(cr_, s);
    spessore_ = s;
  }
  void stato_dimentica() {
    colore_.reset();
    faccia_ = -1;
    dimensione_ = -1.0;
    spessore_ = -1.0;
  }

  // The text as glyphs placed at the layout's advances, from (x, y) in points.
  void testo(const Operazione& op, double x, double y) {
    const MetricheFaccia& f = m_.facce[op.faccia];
    const std::u32string punti = utf8_punti(op.testo);
    glifi_.clear();
    gruppi_.clear();
    utf8_.clear();
    double somma = 0.0;
    for (char32_t c : punti) {
      if (c == 0) c = 0xFFFD;
      const std::uint16_t g = f.glifo(c);
      glifi_.push_back({g, x + somma, y});
      somma += f.avanzamento(g) * op.dimensione / 2048.0 * MM_PER_PUNTO * PUNTI_PER_MM;
      const std::size_t prima = utf8_.size();
      utf8_aggiungi(utf8_, testo_per_cairo(c));
      gruppi_.push_back({static_cast<int>(utf8_.size() - prima), 1});
    }
    faccia(op.faccia, op.dimensione);
    colore(op.colore);
    cairo_show_text_glyphs(cr_, utf8_.data(), static_cast<int>(utf8_.size()), glifi_.data(),
                           static_cast<int>(glifi_.size()), gruppi_.data(), static_cast<int>(gruppi_.size()),
                           static_cast<cairo_text_cluster_flags_t>(0));
  }

  cairo_surface_t* superficie(int indice) {
    cairo_surface_t*& s = superfici_[static_cast<std::size_t>(indice)];
    if (s) return s;
    const ImmagineRgb& img = reg_.immagini[static_cast<std::size_t>(indice)];
    s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(img.larghezza), static_cast<int>(img.altezza));
    cairo_surface_flush(s);
    unsigned char* dati = cairo_image_surface_get_data(s);
    const int passo = cairo_image_surface_get_stride(s);
    if (dati) {
      for (std::uint32_t y = 0; y < img.altezza; ++y) {
        auto* riga = reinterpret_cast<std::uint32_t*>(dati + static_cast<std::ptrdiff_t>(y) * passo);
        const std::uint8_t* p = img.pixel.data() + static_cast<std::size_t>(y) * img.larghezza * 3;
        for (std::uint32_t x = 0; x < img.larghezza; ++x)
          riga[x] = (std::uint32_t{p[3 * x]} << 16) | (std::uint32_t{p[3 * x + 1]} << 8) | p[3 * x + 2];
      }
    }
    cairo_surface_mark_dirty(s);
    return s;
  }

  void operazione(const Operazione& op) {
    switch (op.tipo) {
      case Operazione::Tipo::Testo: testo(op, pt(op.x), pt(op.y)); break;
      case Operazione::Tipo::Linea:
        colore(op.colore);
        spessore(op.spessore);
        cairo_move_to(cr_, pt(op.x), pt(op.y));
        cairo_line_to(cr_, pt(op.x2), pt(op.y));
        cairo_stroke(cr_);
        break;
      case Operazione::Tipo::Riempimento:
      case Operazione::Tipo::Bordo:
        colore(op.colore);
        cairo_move_to(cr_, pt(op.x), pt(op.y));
        cairo_line_to(cr_, pt(op.x + op.larghezza), pt(op.y));
        cairo_line_to(cr_, pt(op.x + op.larghezza), pt(op.y + op.altezza));
        cairo_line_to(cr_, pt(op.x), pt(op.y + op.altezza));
        cairo_close_path(cr_);
        if (op.tipo == Operazione::Tipo::Riempimento) {
          cairo_fill(cr_);
        } else {
          spessore(op.spessore);
          cairo_stroke(cr_);
        }
        break;
      case Operazione::Tipo::Immagine: {
        const ImmagineRgb& img = reg_.immagini[static_cast<std::size_t>(op.immagine)];
        cairo_save(cr_);
        cairo_translate(cr_, pt(op.x), pt(op.y));
        cairo_scale(cr_, pt(op.larghezza) / img.larghezza, pt(op.altezza) / img.altezza);
        cairo_set_source_surface(cr_, superficie(op.immagine), 0, 0);
        cairo_paint(cr_);
        cairo_restore(cr_);
        stato_dimentica();
        break;
      }
      case Operazione::Tipo::Filigrana:
        cairo_save(cr_);
        cairo_translate(cr_, pt(op.x), pt(op.y));
        cairo_rotate(cr_, 35.0 * M_PI / 180.0);  // y grows downwards: the text descends left to right
        testo(op, pt(-op.larghezza / 2), pt(8));
        cairo_restore(cr_);
        stato_dimentica();
        break;
    }
  }

  cairo_t* cr_;
  const Registrazione& reg_;
  const MetricheFacce& m_;
  const FacceCairo& facce_;
  std::vector<cairo_surface_t*> superfici_;
  std::optional<Colore> colore_;
  int faccia_ = -1;
  double dimensione_ = -1.0, spessore_ = -1.0;
  std::vector<cairo_glyph_t> glifi_;
  std::vector<cairo_text_cluster_t> gruppi_;
  std::string utf8_;
};

ErroreRender errore_scrittura(cairo_status_t s) {
  return ErroreRender{ErroreRender::Tipo::Scrittura, cairo_status_to_string(s)};
}

}  // namespace

RisultatoRender disegno_pdf_scrivi(const Registrazione& reg, const MetricheFacce& m, const std::string_view* facce,
                                   const std::string& titolo) {
  const FacceCairo& fc = facce_cairo(facce);
  if (!fc.errore.empty()) return ErroreRender{ErroreRender::Tipo::Scrittura, "font: " + fc.errore};
  // Room for the whole document at once (cairo writes a few KiB a page): the bytes are
  // not copied again as they grow, and the room never written is never touched.
  std::string out;
  out.reserve(8192 + reg.pagine.size() * 4096);
  cairo_surface_t* s =
      cairo_pdf_surface_create_for_stream(accoda, &out, reg.larghezza * PUNTI_PER_MM, reg.altezza * PUNTI_PER_MM);
  if (cairo_status_t st = cairo_surface_status(s); st != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return errore_scrittura(st);
  }
  cairo_pdf_surface_set_metadata(s, CAIRO_PDF_METADATA_TITLE, titolo_per_cairo(titolo).c_str());
  cairo_t* cr = cairo_create(s);
  cairo_font_options_t* opzioni = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opzioni, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(opzioni, CAIRO_HINT_STYLE_NONE);
  cairo_set_font_options(cr, opzioni);
  cairo_font_options_destroy(opzioni);
  {
    Scrittore scrittore(cr, reg, m, fc);
    for (std::size_t p = 0; p < reg.pagine.size(); ++p) {
      scrittore.pagina(reg.pagine[p]);
      cairo_show_page(cr);
    }
  }
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_status(s);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) return errore_scrittura(st);
  return out;
}

}  // namespace vlm
