// The glyph metrics of the four faces read with FreeType: the character map and the
// advance of every glyph in font units.
#include "disegno.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <vector>

namespace vlm {

namespace {

std::string messaggio_freetype(FT_Error e) {
  const char* t = FT_Error_String(e);
  // FT_Error_String gives null when FreeType was built without its error strings; the number then
  // stands in for the text.
  return t ? std::string(t) : "FreeType error " + std::to_string(e);
}

// Reads the character map and the advances of one face.
bool faccia_leggi(FT_Library lib, std::string_view dati, int indice, MetricheFaccia& m, std::string& errore) {
  FT_Face face = nullptr;
  // FreeType reads from these bytes without copying them, so they have to outlive the face, which
  // is closed before returning.
  FT_Error e = FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(dati.data()), static_cast<FT_Long>(dati.size()),
                                  0, &face);
  if (e) {
    errore = messaggio_freetype(e);
    return false;
  }
  bool ok = true;
  // Text widths are computed by dividing font units by 2048, so a face with another em size would
  // be measured at the wrong scale.
  if (face->units_per_EM != 2048 || !FT_IS_SFNT(face)) {
    errore = "unexpected face " + std::to_string(indice);
    ok = false;
  }
  if (ok) {
    // The table spans the whole range below U+10000, so a character the face lacks reads as glyph
    // 0.
    m.glifi_bmp.assign(0x10000, 0);
    FT_UInt g = 0;
    // FreeType signals the end of the map by setting the glyph to 0, not by a special character
    // code.
    for (FT_ULong c = FT_Get_First_Char(face, &g); g != 0; c = FT_Get_Next_Char(face, c, &g)) {
      if (c < 0x10000)
        m.glifi_bmp[c] = static_cast<std::uint16_t>(g);
      else
        m.glifi_altri.emplace(static_cast<char32_t>(c), static_cast<std::uint16_t>(g));
    }
    const auto n = static_cast<FT_UInt>(face->num_glyphs);
    std::vector<FT_Fixed> adv(n);
    // With FT_LOAD_NO_SCALE the advances come in font units, so no size has to be set on the face
    // first.
    e = FT_Get_Advances(face, 0, n, FT_LOAD_NO_SCALE, adv.data());
    if (e) {
      errore = messaggio_freetype(e);
      ok = false;
    } else {
      m.avanzamenti.resize(n);
      for (FT_UInt i = 0; i < n; ++i) m.avanzamenti[i] = static_cast<std::uint16_t>(adv[i]);
    }
  }
  FT_Done_Face(face);
  return ok;
}

}  // namespace

bool disegno_metriche_leggi(const std::string_view* facce, MetricheFacce* metriche, std::string* errore) {
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) {
    *errore = messaggio_freetype(e);
    return false;
  }
  bool ok = true;
  for (int i = 0; i < 4 && ok; ++i) ok = faccia_leggi(lib, facce[i], i, metriche->facce[i], *errore);
  FT_Done_FreeType(lib);
  return ok;
}

}  // namespace vlm
