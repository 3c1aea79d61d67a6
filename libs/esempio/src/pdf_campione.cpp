// The small placeholder PDF files of the example: one A4 page, a title and wrapped
// paragraphs in the standard Helvetica font, written byte by byte (no renderer), so that
// the example's attachments are the same bytes on every machine.
#include "core/testo.h"
#include "esempio/esempio.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

namespace vlm::esempio {

namespace {

// The longest line, in characters, that wrapping builds from several words.
constexpr std::size_t RIGA_MASSIMA = 95;

// The code points of a UTF-8 text; an invalid sequence gives one U+FFFD per bad byte run.
std::u32string punti_codice(std::string_view testo) {
  std::u32string out;
  const auto* s = reinterpret_cast<const std::uint8_t*>(testo.data());
  const std::int32_t n = static_cast<std::int32_t>(testo.size());
  for (std::int32_t i = 0; i < n;) {
    UChar32 c;
    U8_NEXT(s, i, n, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

// Lines of at most 95 characters made of whole words; a longer word stands alone.
std::vector<std::u32string> righe_a_capo(std::string_view paragrafo) {
  std::vector<std::u32string> righe;
  std::u32string riga;
  std::u32string parola;
  auto chiudi_parola = [&]() {
    if (parola.empty()) return;
    if (riga.empty()) {
      riga = parola;
    } else if (riga.size() + 1 + parola.size() <= RIGA_MASSIMA) {
      riga += U' ';
      riga += parola;
    } else {
      righe.push_back(std::move(riga));
      riga = parola;
    }
    parola.clear();
  };
  for (char32_t c : punti_codice(paragrafo)) {
    if (spazio_unicode(c)) {
      chiudi_parola();
    } else {
      parola.push_back(c);
    }
  }
  chiudi_parola();
  if (!riga.empty()) righe.push_back(std::move(riga));
  return righe;
}

void letterale_aggiungi(std::string& out, char32_t c) {
  if (c == U'(' || c == U')' || c == U'\\') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c >= 0x20 && c <= 0x7E) {
    out += static_cast<char>(c);
  } else if (c == 0x2013) {
    out += "\\226";
  } else if (c == 0x2014) {
    out += "\\227";
  } else if (c == 0x2019) {
    out += "\\222";
  } else if (c == 0x2194) {
    out += "<->";
  } else if (c >= 0xA0 && c <= 0xFF) {
    out += fmt::format("\\{:03o}", static_cast<unsigned>(c));
  } else {
    out += '?';
  }
}

std::string letterale(const std::u32string& testo) {
  std::string out;
  for (char32_t c : testo) letterale_aggiungi(out, c);
  return out;
}

}  // namespace

std::string testo_pdf_letterale(std::string_view testo) { return letterale(punti_codice(testo)); }

std::string pdf_campione_crea(std::string_view titolo, const std::vector<std::string>& paragrafi) {
  std::string contenuto = "BT /F1 15 Tf 56 780 Td (" + testo_pdf_letterale(titolo) + ") Tj /F1 10 Tf 14 TL 0 -12 Td\n";
  for (const std::string& p : paragrafi) {
    for (const std::u32string& riga : righe_a_capo(p)) contenuto += "(" + letterale(riga) + ") '\n";
  }
  contenuto += "ET";

  const std::string corpi[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
      "/Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
      "<< /Length " + std::to_string(contenuto.size()) + " >>\nstream\n" + contenuto + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> posizioni;
  for (std::size_t i = 0; i < std::size(corpi); ++i) {
    posizioni.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + corpi[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 6\n0000000000 65535 f \n";
  for (std::size_t p : posizioni) pdf += fmt::format("{:010} 00000 n \n", p);
  pdf += "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace vlm::esempio
