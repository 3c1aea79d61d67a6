#pragma once
// Decoding of image files for the report logo: the format is recognised from the
// content (PNG, JPEG, GIF, BMP, PNM through stb_image; TIFF through libtiff). The
// dimensions are read before any pixel is decoded and images above a pixel cap are
// refused, because the bytes may come from another workstation or an import.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Largest image decoded: 40 megapixels.
inline constexpr std::uint64_t IMMAGINE_PIXEL_MASSIMI = 40'000'000;

// 8-bit pixels row by row, `canali` bytes each (4: RGBA, 3: RGB).
struct ImmagineRgb {
  std::uint32_t larghezza = 0, altezza = 0;
  int canali = 0;
  std::vector<std::uint8_t> pixel;
};

// Width and height read from the header; none when the format is not recognised.
std::optional<std::pair<std::uint32_t, std::uint32_t>> immagine_dimensioni(std::string_view dati);

// The image as RGBA; none when it cannot be decoded or exceeds `pixel_massimi`.
std::optional<ImmagineRgb> immagine_decodifica_rgba(std::string_view dati,
                                                    std::uint64_t pixel_massimi = IMMAGINE_PIXEL_MASSIMI);

// Resamples RGBA pixels with a triangle filter to the given size.
ImmagineRgb immagine_ridimensiona(const ImmagineRgb& rgba, std::uint32_t larghezza, std::uint32_t altezza);

// The logo ready to draw: decoded, at most 1200 pixels wide (triangle filter, height
// scaled and rounded, at least 1), flattened on white into RGB. None when the bytes do
// not decode or exceed the pixel cap: the document is then drawn without it.
std::optional<ImmagineRgb> logo_prepara(std::string_view dati);

// The logo's scaling: wider than 1200 pixels, resampled to 1200 wide with the height
// scaled and rounded (at least 1); otherwise unchanged.
ImmagineRgb logo_scala(ImmagineRgb rgba);
// RGBA pixels encoded as a PNG file in memory; transparency is kept (an image without
// any transparent pixel is written without alpha). On failure, the encoder's message.
struct PngCodificato {
  std::string byte;
  std::string errore;  // not empty: the encoding failed
};
PngCodificato immagine_png_codifica(const ImmagineRgb& rgba);

}  // namespace vlm
