// stb_image and stb_image_resize compiled once, private to this library: decoding from
// memory only, no file access.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_NO_PSD
#define STBI_NO_PIC
#define STBI_NO_TGA
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include "stb_impl.h"

namespace vlm::stb {

// Fixes the stb options and reduces its integer results to bool: `info` reads the size without
// decoding, `carica_rgba` returns a buffer the caller must release, and `ridimensiona_rgba` fills
// one the caller provides.
bool info(const unsigned char* dati, int n, int* w, int* h) {
  return stbi_info_from_memory(dati, n, w, h, nullptr) != 0;
}

unsigned char* carica_rgba(const unsigned char* dati, int n, int* w, int* h) {
  int canali = 0;
  // The 4 forces four channels whatever the source has; an image without alpha becomes opaque.
  return stbi_load_from_memory(dati, n, w, h, &canali, 4);
}

void libera(unsigned char* pixel) { stbi_image_free(pixel); }

bool ridimensiona_rgba(const unsigned char* in, int iw, int ih, unsigned char* out, int ow, int oh) {
  // Strides of 0 mean tightly packed rows, so `out` needs ow * oh * 4 bytes.
  return stbir_resize_uint8_generic(in, iw, ih, 0, out, ow, oh, 0, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                                    STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}

}  // namespace vlm::stb
