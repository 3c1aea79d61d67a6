/*
 * Reads image bytes into RGBA pixels and turns logos into opaque RGB ready for a page. The first
 * four bytes decide the path: TIFF goes through the drawing module, everything else through stb.
 * Decoding always asks for the dimensions first, and logo preparation then chains decoding,
 * shrinking and flattening on white. Unreadable input comes back as nullopt, while a failed resize
 * counts as a broken invariant.
 */
#include "pdf/immagine.h"

#include "core/risultato.h"
#include "disegno.h"
#include "stb_impl.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

namespace vlm {

namespace {

// The length 4 is given explicitly because the signatures contain a zero byte: built from the bare
// literal, the view would stop there and never equal four bytes of input.
bool tiff_firma(std::string_view d) {
  return d.size() >= 4 &&
         ((d.substr(0, 4) == std::string_view("II*\0", 4)) || (d.substr(0, 4) == std::string_view("MM\0*", 4)) ||
          (d.substr(0, 4) == std::string_view("II+\0", 4)) || (d.substr(0, 4) == std::string_view("MM\0+", 4)));
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> tiff_dimensioni(std::string_view dati) {
  // Without the module a TIFF is merely reported as unreadable; the stb formats do not depend on
  // it.
  const TavolaDisegno* t = disegno_tavola();
  std::uint32_t w = 0, h = 0;
  if (!t || !t->tiff_dimensioni(dati, &w, &h)) return std::nullopt;
  return std::make_pair(w, h);
}

std::optional<ImmagineRgb> tiff_decodifica(std::string_view dati) {
  const TavolaDisegno* t = disegno_tavola();
  ImmagineRgb img;
  if (!t || !t->tiff_decodifica(dati, &img)) return std::nullopt;
  return img;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> immagine_dimensioni(std::string_view dati) {
  // stb takes the length as an int, so a larger buffer is refused before the casts below can
  // truncate it.
  if (dati.empty() || dati.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  if (tiff_firma(dati)) return tiff_dimensioni(dati);
  int w = 0, h = 0;
  if (!stb::info(reinterpret_cast<const unsigned char*>(dati.data()), static_cast<int>(dati.size()), &w, &h))
    return std::nullopt;
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::make_pair(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
}

std::optional<ImmagineRgb> immagine_decodifica_rgba(std::string_view dati, std::uint64_t pixel_massimi) {
  // The size is read from the header first, so that no pixel buffer is allocated for
  // an image above the cap.
  const auto dim = immagine_dimensioni(dati);
  if (!dim || dim->first == 0 || dim->second == 0) return std::nullopt;
  // Widening one factor first keeps the product of two 32-bit sizes from wrapping around and
  // slipping under the cap.
  if (static_cast<std::uint64_t>(dim->first) * dim->second > pixel_massimi) return std::nullopt;
  if (tiff_firma(dati)) return tiff_decodifica(dati);
  int w = 0, h = 0;
  unsigned char* p =
      stb::carica_rgba(reinterpret_cast<const unsigned char*>(dati.data()), static_cast<int>(dati.size()), &w, &h);
  if (!p) return std::nullopt;
  ImmagineRgb img{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 4, {}};
  // The pixels are copied out so that the buffer can go back to stb, which allocated it.
  img.pixel.assign(p, p + static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  stb::libera(p);
  return img;
}

ImmagineRgb immagine_ridimensiona(const ImmagineRgb& rgba, std::uint32_t larghezza, std::uint32_t altezza) {
  ImmagineRgb out{larghezza, altezza, 4, {}};
  out.pixel.resize(static_cast<std::size_t>(larghezza) * altezza * 4);
  if (!stb::ridimensiona_rgba(rgba.pixel.data(), static_cast<int>(rgba.larghezza), static_cast<int>(rgba.altezza),
                              out.pixel.data(), static_cast<int>(larghezza), static_cast<int>(altezza)))
    invariante_violata("ridimensionamento dell'immagine fallito");
  return out;
}

ImmagineRgb logo_scala(ImmagineRgb rgba) {
  if (rgba.larghezza <= 1200) return rgba;
  // Keeps the proportions: 2400 x 600 becomes 1200 x 300. A very flat image such as 5000 x 1 would
  // round to a height of 0, hence the minimum of 1.
  const double h = std::round(static_cast<double>(rgba.altezza) * 1200.0 / rgba.larghezza);
  const auto altezza = static_cast<std::uint32_t>(h < 1 ? 1 : h);
  return immagine_ridimensiona(rgba, 1200, altezza);
}

std::optional<ImmagineRgb> logo_prepara(std::string_view dati) {
  auto img = immagine_decodifica_rgba(dati);
  if (!img) return std::nullopt;
  *img = logo_scala(std::move(*img));
  // Flattened on white: c x a + 255 x (255 - a), divided by 255.
  ImmagineRgb rgb{img->larghezza, img->altezza, 3, {}};
  const std::size_t n = static_cast<std::size_t>(img->larghezza) * img->altezza;
  rgb.pixel.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = img->pixel[4 * i + 3];
    for (int k = 0; k < 3; ++k) {
      const unsigned c = img->pixel[4 * i + k];
      // The sum never exceeds 255 x 255, so the result fits a byte: black at alpha 128 gives 255 x
      // 127 / 255 = 127.
      rgb.pixel[3 * i + k] = static_cast<std::uint8_t>((c * a + 255 * (255 - a)) / 255);
    }
  }
  return rgb;
}

}  // namespace vlm
