#pragma once
// The text engine: the four Liberation Sans faces compiled into the program, text
// widths from the glyph advances (no kerning, no shaping), the inline emphasis markup,
// wrapping of styled text into lines and the height of a line.
// Lengths in millimetres, font sizes in points.
#include "pdf/documento.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vlm {

inline constexpr double MM_PER_PUNTO = 0.352778;
inline constexpr double PUNTI_PER_MM = 2.834646;

struct Colore {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Colore&) const = default;
};

struct StileTesto {
  double dimensione = 9.0;  // points
  Colore colore;
  bool grassetto = false;
  bool corsivo = false;
  bool operator==(const StileTesto&) const = default;
};

// The face of a style: 0 regular, 1 bold, 2 italic, 3 bold italic.
inline int faccia_di(const StileTesto& s) { return (s.grassetto ? 1 : 0) + (s.corsivo ? 2 : 0); }

struct TestoStilato {
  std::string testo;
  StileTesto stile;
  bool operator==(const TestoStilato&) const = default;
};

using RigaTesto = std::vector<TestoStilato>;

// The bytes of a face (index 0 to 3) as compiled into the program.
std::string_view faccia_dati(int indice);

// The glyph metrics of one face: the glyph of each character and the advance of each glyph.
struct MetricheFaccia {
  std::vector<std::uint16_t> glifi_bmp;                     // by code point below U+10000
  std::unordered_map<char32_t, std::uint16_t> glifi_altri;  // the other code points of the map
  std::vector<std::uint16_t> avanzamenti;                   // font units, by glyph

  // The glyph of a character (0 when the face lacks it) and its advance in font units.
  std::uint16_t glifo(char32_t c) const {
    if (c < glifi_bmp.size()) return glifi_bmp[c];
    const auto it = glifi_altri.find(c);
    return it == glifi_altri.end() ? 0 : it->second;
  }
  std::uint16_t avanzamento(std::uint16_t glifo) const { return glifo < avanzamenti.size() ? avanzamenti[glifo] : 0; }
};

// The four faces, read once with FreeType (in the drawing module). All of them have 2048 units per em.
struct MetricheFacce {
  MetricheFaccia facce[4];
};

// The metrics of the faces, read on the first call; nullptr and the failure text when
// the embedded data cannot be read.
const MetricheFacce* metriche_facce(std::string* errore = nullptr);

// Width of a text in a style, in mm (a character without a glyph measures as glyph 0).
double testo_larghezza(std::string_view testo, const StileTesto& stile);
// Height of one piece's line: size x 1.22 x 0.352778 mm.
double altezza_stile(const StileTesto& stile);
// Height of a wrapped line: its tallest piece; an empty line takes `stile`.
double altezza_riga(const RigaTesto& riga, const StileTesto& stile);
// Ascent of a style in mm: size x 1854 / 2048 x 0.352778.
double ascendente_stile(const StileTesto& stile);

// "**" toggles bold, a single "*" or "_" toggles italic; the markers are dropped.
std::vector<FrammentoTesto> marcatura_frammenti(std::string_view testo);

// Wraps the pieces within `larghezza` mm: line feeds break lines, white space becomes
// one space each, words wider than a line are broken between characters, and lines
// hold maximal runs of one style. Always at least one line.
std::vector<RigaTesto> righe_spezza(const std::vector<TestoStilato>& pezzi, double larghezza);

// Decodes UTF-8 into code points; an invalid sequence gives U+FFFD.
std::u32string utf8_punti(std::string_view testo);
void utf8_aggiungi(std::string& out, char32_t c);

}  // namespace vlm
