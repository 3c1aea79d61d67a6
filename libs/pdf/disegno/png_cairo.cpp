// RGBA pixels written as a PNG file in memory by cairo.
#include "disegno.h"

#include <cairo.h>

#include <cstring>

namespace vlm {

namespace {

// cairo hands over the file in successive chunks; the closure is the string that collects them in
// order.
cairo_status_t accoda(void* chiusura, const unsigned char* dati, unsigned int n) {
  static_cast<std::string*>(chiusura)->append(reinterpret_cast<const char*>(dati), n);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

PngCodificato disegno_png_codifica(const ImmagineRgb& img) {
  PngCodificato out;
  // The first factor is widened so that the product is not computed in 32 bits. A 2 x 3 image must
  // hold exactly 24 bytes.
  if (img.canali != 4 || img.larghezza == 0 || img.altezza == 0 ||
      img.pixel.size() != static_cast<std::size_t>(img.larghezza) * img.altezza * 4) {
    out.errore = "invalid pixel buffer";
    return out;
  }
  bool trasparente = false;
  // Visits the alpha bytes at 3, 7, 11 and so on, stopping at the first that is not 255. An opaque
  // image takes the RGB24 format, which cairo writes without an alpha channel.
  for (std::size_t i = 3; i < img.pixel.size() && !trasparente; i += 4) trasparente = img.pixel[i] != 255;
  const cairo_format_t formato = trasparente ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  cairo_surface_t* s =
      cairo_image_surface_create(formato, static_cast<int>(img.larghezza), static_cast<int>(img.altezza));
  // On failure cairo returns a surface in an error state, not null, and it still has to be
  // destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    out.errore = cairo_status_to_string(cairo_surface_status(s));
    cairo_surface_destroy(s);
    return out;
  }
  cairo_surface_flush(s);
  unsigned char* dest = cairo_image_surface_get_data(s);
  const int passo = cairo_image_surface_get_stride(s);
  for (std::uint32_t y = 0; y < img.altezza; ++y) {
    auto* riga = reinterpret_cast<std::uint32_t*>(dest + static_cast<std::size_t>(y) * passo);
    for (std::uint32_t x = 0; x < img.larghezza; ++x) {
      const std::uint8_t* p = &img.pixel[(static_cast<std::size_t>(y) * img.larghezza + x) * 4];
      const std::uint32_t a = p[3];
      // cairo keeps colours premultiplied by alpha, in native-endian ARGB words.
      const std::uint32_t r = (p[0] * a + 127) / 255, g = (p[1] * a + 127) / 255, b = (p[2] * a + 127) / 255;
      // Adding 127 before the division rounds to nearest: red 200 at alpha 128 gives 25727 / 255 =
      // 100. At alpha 255 the colours stay unchanged.
      riga[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(s);
  const cairo_status_t st = cairo_surface_write_to_png_stream(s, accoda, &out.byte);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) {
    // Chunks may have arrived before the failure; a partial file must not accompany the error.
    out.byte.clear();
    out.errore = cairo_status_to_string(st);
  }
  return out;
}

}  // namespace vlm
