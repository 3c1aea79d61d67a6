// Fuzzing target of the logo reader: any bytes as an image the user picked (PNG, JPEG,
// GIF, BMP, TIFF, ...), measured, decoded within the pixel cap and encoded again as PNG,
// and prepared as a report's logo (scaled, flattened). Every fault must be an empty result.
#include "pdf/immagine.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  const std::string_view byte(reinterpret_cast<const char*>(dati), n);
  (void)vlm::immagine_dimensioni(byte);
  if (auto rgba = vlm::immagine_decodifica_rgba(byte)) (void)vlm::immagine_png_codifica(*rgba);
  (void)vlm::logo_prepara(byte);
  return 0;
}
