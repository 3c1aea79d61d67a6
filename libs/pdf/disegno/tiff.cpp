// TIFF images decoded from memory with libtiff.
#include "disegno.h"

#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vlm {

namespace {

// libtiff reading from memory.
struct MemoriaTiff {
  // A view, not a copy: the bytes belong to the caller and must last as long as the TIFF handle.
  std::string_view dati;
  toff_t pos = 0;
};

tsize_t tiff_leggi(thandle_t h, tdata_t buf, tsize_t n) {
  auto* m = static_cast<MemoriaTiff*>(h);
  // Also keeps the subtraction below from wrapping when a seek went past the end. With 100 bytes
  // and the position at 90, a request for 20 returns 10.
  if (m->pos >= m->dati.size()) return 0;
  const auto resto = static_cast<tsize_t>(m->dati.size() - m->pos);
  const tsize_t k = n < resto ? n : resto;
  std::memcpy(buf, m->dati.data() + m->pos, static_cast<std::size_t>(k));
  m->pos += static_cast<toff_t>(k);
  return k;
}
tsize_t tiff_scrivi(thandle_t, tdata_t, tsize_t) { return -1; }
// SEEK_SET leaves the base at 0. A position beyond the end is accepted here; the next read then
// returns 0 bytes.
toff_t tiff_cerca(thandle_t h, toff_t off, int da) {
  auto* m = static_cast<MemoriaTiff*>(h);
  toff_t base = 0;
  if (da == SEEK_CUR) base = m->pos;
  if (da == SEEK_END) base = m->dati.size();
  m->pos = base + off;
  return m->pos;
}
int tiff_chiudi(thandle_t) { return 0; }
toff_t tiff_dimensione(thandle_t h) { return static_cast<MemoriaTiff*>(h)->dati.size(); }
// Returning 0 declines memory mapping, so libtiff goes through the read and seek callbacks.
int tiff_mappa(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_smappa(thandle_t, tdata_t, toff_t) {}

// Warnings and errors of libtiff are not printed: a broken file is simply not decoded.
void tiff_zitto(const char*, const char*, va_list) {}

struct ChiudiTiff {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

std::unique_ptr<TIFF, ChiudiTiff> tiff_apri(MemoriaTiff& m) {
  // The libtiff handlers are global to the process, so they are installed once, before the first
  // open.
  static const bool silenziato = [] {
    TIFFSetErrorHandler(tiff_zitto);
    TIFFSetWarningHandler(tiff_zitto);
    return true;
  }();
  (void)silenziato;
  return std::unique_ptr<TIFF, ChiudiTiff>(TIFFClientOpen("logo", "rm", &m, tiff_leggi, tiff_scrivi, tiff_cerca,
                                                          tiff_chiudi, tiff_dimensione, tiff_mappa, tiff_smappa));
}

}  // namespace

bool disegno_tiff_dimensioni(std::string_view dati, std::uint32_t* larghezza, std::uint32_t* altezza) {
  // Declared before the handle and so destroyed after it: TIFFClose may still use the callbacks,
  // which need this object.
  MemoriaTiff m{dati};
  auto t = tiff_apri(m);
  if (!t) return false;
  uint32_t w = 0, h = 0;
  // The outputs are written when both tags are present, and left untouched otherwise.
  if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h)) return false;
  *larghezza = w;
  *altezza = h;
  return true;
}

bool disegno_tiff_decodifica(std::string_view dati, ImmagineRgb* out) {
  MemoriaTiff m{dati};
  auto t = tiff_apri(m);
  if (!t) return false;
  uint32_t w = 0, h = 0;
  if (!TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h) || w == 0 ||
      h == 0)
    return false;
  std::vector<uint32_t> raster(static_cast<std::size_t>(w) * h);
  // TOPLEFT puts the top row first, the row order of ImmagineRgb. The final 0 asks libtiff not to
  // stop at the first read error.
  if (!TIFFReadRGBAImageOriented(t.get(), w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) return false;
  ImmagineRgb img{w, h, 4, {}};
  img.pixel.resize(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const uint32_t p = raster[i];
    // libtiff packs each pixel into one 32-bit word; its macros extract the channels whatever the
    // machine's byte order.
    img.pixel[4 * i] = static_cast<std::uint8_t>(TIFFGetR(p));
    img.pixel[4 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(p));
    img.pixel[4 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(p));
    img.pixel[4 * i + 3] = static_cast<std::uint8_t>(TIFFGetA(p));
  }
  *out = std::move(img);
  return true;
}

}  // namespace vlm
