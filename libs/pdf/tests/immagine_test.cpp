/*
 * Builds small pictures in memory, or through a temporary file for TIFF, and feeds their bytes to
 * the image decoder and the logo preparation. The decoder must recognise the format from content
 * and return four channels, while the logo comes back as three channels, limited in width and
 * blended onto white. A handmade PNG header tests the size limit without needing the pixels it
 * claims.
 */
#include "pdf/immagine.h"

#include "prova/pdf.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <tiffio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vlm {
namespace {

// Write callback for stb: c is the string given as context. It appends because the encoder may
// deliver its output in several calls.
void accoda(void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), n); }

// A 4 x 2 RGB picture in each format the logo may come in.
std::string bmp_o_jpeg(bool jpeg) {
  std::vector<unsigned char> px(4 * 2 * 3, 200);
  std::string out;
  if (jpeg)
    stbi_write_jpg_to_func(accoda, &out, 4, 2, 3, px.data(), 90);
  else
    stbi_write_bmp_to_func(accoda, &out, 4, 2, 3, px.data());
  return out;
}

// Libtiff writes to a path here, so the picture passes through the caller's folder, which must
// outlive this call.
std::string tiff_crea(const prove::CartellaTemporanea& c) {
  const auto file = c / "logo.tif";
  TIFF* t = TIFFOpen(file.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Both rows go in one strip; a row is 4 pixels x 3 samples = 12 bytes.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  std::vector<unsigned char> riga(12, 10);
  for (int y = 0; y < 2; ++y) TIFFWriteScanline(t, riga.data(), y, 0);
  // Closing writes out the directory, so it must come before the file is read back.
  TIFFClose(t);
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::uint32_t crc32(const std::string& d) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char b : d) {
    c ^= b;
    // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Only the signature and the header chunk of a PNG claiming w x h pixels.
std::string png_solo_intestazione(std::uint32_t w, std::uint32_t h) {
  // PNG stores its integers with the most significant byte first.
  auto be = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string corpo = "IHDR" + be(w) + be(h) + std::string("\x08\x06\x00\x00\x00", 5);
  // The length 13 counts the data alone (4 + 4 + 5), while the checksum also covers the chunk
  // type. Literals holding zero bytes need explicit lengths, or they would be cut at the first
  // zero.
  return std::string("\x89PNG\r\n\x1a\n", 8) + be(13) + corpo + be(crc32(corpo));
}

TEST(Immagine, EveryFormatIsRecognisedFromTheContent) {
  prove::CartellaTemporanea c;
  const std::string gif(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00\x21\xf9\x04\x01\x00\x00\x00\x00"
      "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
      43);
  struct Caso {
    const char* formato;
    std::string dati;
    std::uint32_t w, h;
  };
  const std::vector<Caso> casi{
      {"png", prove::png_crea(4, 2, [](int, int) { return 0xFF102030u; }), 4, 2},
      {"bmp", bmp_o_jpeg(false), 4, 2},
      {"jpeg", bmp_o_jpeg(true), 4, 2},
      {"pnm", std::string("P6\n4 2\n255\n") + std::string(24, '\x40'), 4, 2},
      {"gif", gif, 1, 1},
      {"tiff", tiff_crea(c), 4, 2},
  };
  for (const auto& k : casi) {
    const auto img = immagine_decodifica_rgba(k.dati);
    ASSERT_TRUE(img.has_value()) << k.formato;
    EXPECT_EQ(img->larghezza, k.w) << k.formato;
    EXPECT_EQ(img->altezza, k.h) << k.formato;
    // Sources without alpha are widened too: 4 x 2 pixels give 32 bytes, not 24.
    EXPECT_EQ(img->canali, 4) << k.formato;
    EXPECT_EQ(img->pixel.size(), std::size_t{k.w} * k.h * 4) << k.formato;
  }
  EXPECT_FALSE(immagine_decodifica_rgba("not an image").has_value());
  EXPECT_FALSE(immagine_decodifica_rgba("").has_value());
  // Starts like a TIFF but holds no picture, so recognising the signature is not enough to
  // succeed.
  EXPECT_FALSE(logo_prepara(std::string("II*\0garbage", 11)).has_value());
}

TEST(Immagine, ImagesAboveThePixelCapAreRefusedBeforeDecoding) {
  // The header alone claims 8000 x 8000 pixels (64 megapixels): the size is read, nothing is decoded.
  const std::string enorme = png_solo_intestazione(8000, 8000);
  // Reading the size has no such cap, so a picture that is refused for decoding still reports its
  // dimensions.
  const auto dim = immagine_dimensioni(enorme);
  ASSERT_TRUE(dim.has_value());
  EXPECT_EQ(dim->first, 8000u);
  EXPECT_EQ(dim->second, 8000u);
  EXPECT_FALSE(immagine_decodifica_rgba(enorme).has_value());
  EXPECT_FALSE(logo_prepara(enorme).has_value());
  // The cap counts pixels: 10 x 10 passes a cap of 100 and not one of 99.
  const std::string piccola = prove::png_crea(10, 10, [](int, int) { return 0xFF000000u; });
  EXPECT_TRUE(immagine_decodifica_rgba(piccola, 100).has_value());
  EXPECT_FALSE(immagine_decodifica_rgba(piccola, 99).has_value());
}

TEST(Immagine, LogoIsScaledToAtMost1200PixelsAndFlattenedOnWhite) {
  // Left half transparent, right half opaque red.
  const std::string png = prove::png_crea(3000, 1000, [](int x, int) { return x < 1500 ? 0u : 0xFFFF0000u; });
  // The factor is 1200 / 3000 = 0.4, which takes the height from 1000 to 400. The two corners
  // sampled below lie far from the colour boundary, where scaling could mix the halves.
  const auto logo = logo_prepara(png);
  ASSERT_TRUE(logo.has_value());
  EXPECT_EQ(logo->larghezza, 1200u);
  EXPECT_EQ(logo->altezza, 400u);
  EXPECT_EQ(logo->canali, 3);
  // Rows are packed without padding, three bytes per pixel; k picks red, green or blue.
  const auto px = [&](std::uint32_t x, std::uint32_t y, int k) { return logo->pixel[(y * 1200 + x) * 3 + k]; };
  EXPECT_EQ(px(0, 0, 0), 255);
  EXPECT_EQ(px(0, 0, 1), 255);
  EXPECT_EQ(px(0, 0, 2), 255);
  EXPECT_EQ(px(1199, 399, 0), 255);
  EXPECT_EQ(px(1199, 399, 1), 0);
  EXPECT_EQ(px(1199, 399, 2), 0);
  // The height is rounded to the nearest pixel; narrow images keep their size.
  EXPECT_EQ(logo_prepara(prove::png_crea(2401, 1000, [](int, int) { return 0xFF000000u; }))->altezza, 500u);
  // 1 x 1200 / 5000 = 0.24 would round to 0, so the height is held at one pixel.
  EXPECT_EQ(logo_prepara(prove::png_crea(5000, 1, [](int, int) { return 0xFF000000u; }))->altezza, 1u);
  const auto stretta = logo_prepara(prove::png_crea(300, 100, [](int, int) { return 0x80000000u; }));
  ASSERT_TRUE(stretta.has_value());
  EXPECT_EQ(stretta->larghezza, 300u);
  // Black at alpha 128: (0 x 128 + 255 x 127) / 255 = 127.
  EXPECT_EQ(stretta->pixel[0], 127);
}

}  // namespace
}  // namespace vlm
