// The sample PDF files of the example: literal-string escapes, word wrapping, the exact
// layout of objects and cross-reference table, and poppler reading the file without repair.
#include "esempio/esempio.h"
#include "prova/cartella.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace vlm;
using namespace vlm::esempio;

namespace {

std::string esegui(const std::string& comando) {
  std::string out;
  FILE* f = ::popen(comando.c_str(), "r");
  if (!f) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

// The text with every run of spaces reduced to one.
std::string spazi_ridotti(const std::string& testo) {
  std::string out;
  for (char c : testo) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The content stream of a file made by pdf_campione_crea.
std::string flusso(const std::string& pdf) {
  const auto inizio = pdf.find("stream\n") + 7;
  const auto fine = pdf.find("\nendstream");
  return pdf.substr(inizio, fine - inizio);
}

// The shown lines of the content stream: the bodies of "(…) '".
std::vector<std::string> righe_mostrate(const std::string& pdf) {
  std::vector<std::string> righe;
  std::string f = flusso(pdf);
  std::size_t p = 0;
  while ((p = f.find('\n', p)) != std::string::npos) {
    ++p;
    auto fine = f.find(") '\n", p);
    if (fine == std::string::npos) break;
    righe.push_back(f.substr(p + 1, fine - p - 1));
  }
  return righe;
}

}  // namespace

TEST(PdfCampione, LiteralStringsEscapeInWinAnsiTerms) {
  struct Caso {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {"P&ID U100-PID-001 rev. C (placeholder sheet)", "P&ID U100-PID-001 rev. C \\(placeholder sheet\\)"},
      {"a\\b", "a\\\\b"},
      {"città è 20 °C", "citt\\340 \\350 20 \\260C"},
      {"\xC2\xA0\xC3\xBF", "\\240\\377"},
      {"a\xE2\x80\x93"
       "b\xE2\x80\x94"
       "c\xE2\x80\x99"
       "d",
       "a\\226b\\227c\\222d"},
      {"\xE2\x80\x98x", "?x"},
      {"A\xE2\x86\x94"
       "B",
       "A<->B"},
      {"tab\there\nline", "tab?here?line"},
      {"\x7F\xC2\x80\xC2\x9F", "???"},
      {"\xE2\x82\xAC \xCE\xBB", "? ?"},
      {"~ }", "~ }"},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(testo_pdf_letterale(c.testo), c.atteso) << c.testo;
}

TEST(PdfCampione, ParagraphsWrapAtNinetyFiveCharactersWithLongWordsAlone) {
  std::string paragrafo;
  for (int i = 0; i < 200; ++i) paragrafo += (i % 3 == 0 ? "valve " : "sif ");
  const std::string lunga(120, 'x');
  const std::string pdf = pdf_campione_crea("T", {paragrafo, "  \t ", "breve " + lunga + " fine", "à"});
  auto righe = righe_mostrate(pdf);
  ASSERT_GE(righe.size(), 6u);
  // The blank paragraph leaves no line; the long word stands alone, unbroken.
  EXPECT_EQ(righe[righe.size() - 4], "breve");
  EXPECT_EQ(righe[righe.size() - 3], lunga);
  EXPECT_EQ(righe[righe.size() - 2], "fine");
  EXPECT_EQ(righe.back(), "\\340");
  std::string ricomposto;
  for (std::size_t i = 0; i + 4 < righe.size(); ++i) {
    EXPECT_LE(righe[i].size(), 95u) << righe[i];
    // A line is full: the next word would not have fitted.
    if (i + 5 < righe.size()) {
      EXPECT_GT(righe[i].size() + 1 + std::min(righe[i + 1].find(' '), righe[i + 1].size()), 95u);
    }
    ricomposto += (i ? " " : "") + righe[i];
  }
  EXPECT_EQ(ricomposto + " ", paragrafo);
  // Characters, not bytes, count: 95 "è" fit on one line (285 bytes once escaped).
  std::string e95;
  for (int i = 0; i < 95; ++i) e95 += "è";
  EXPECT_EQ(righe_mostrate(pdf_campione_crea("T", {e95 + " è"})).size(), 2u);
}

TEST(PdfCampione, TheFileHasExactOffsetsAndPopplerOpensItWithoutRepair) {
  prove::CartellaTemporanea dir;
  struct Caso {
    const char* titolo;
    std::vector<std::string> paragrafi;
  } casi[] = {
      {"P&ID U100-PID-001 rev. C (placeholder sheet)",
       {"Placeholder drawing of the example project.", "Temperatura 20 °C — città, perché."}},
      {"Empty", {}},
  };
  int n = 0;
  for (const auto& caso : casi) {
    const std::string pdf = pdf_campione_crea(caso.titolo, caso.paragrafi);
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n1 0 obj\n", 0), 0u);
    EXPECT_EQ(pdf.find("\r"), std::string::npos);
    // Every cross-reference entry points at the first digit of its object's number.
    const auto xref = pdf.rfind("xref\n0 6\n0000000000 65535 f \n");
    ASSERT_NE(xref, std::string::npos);
    for (int obj = 1; obj <= 5; ++obj) {
      const std::string voce = pdf.substr(xref + 29 + 20 * (obj - 1), 20);
      EXPECT_EQ(voce.substr(10), " 00000 n \n");
      const std::size_t posizione = std::stoul(voce.substr(0, 10));
      EXPECT_EQ(pdf.compare(posizione, std::to_string(obj).size() + 6, std::to_string(obj) + " 0 obj"), 0) << obj;
    }
    EXPECT_EQ(pdf.substr(xref + 129),
              "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
    const std::string f = flusso(pdf);
    EXPECT_NE(pdf.find("<< /Length " + std::to_string(f.size()) + " >>\nstream\n"), std::string::npos);
    EXPECT_EQ(f.rfind("BT /F1 15 Tf 56 780 Td (", 0), 0u);
    EXPECT_EQ(f.substr(f.size() - 2), "ET");
    if (caso.paragrafi.empty()) {
      EXPECT_EQ(f, "BT /F1 15 Tf 56 780 Td (Empty) Tj /F1 10 Tf 14 TL 0 -12 Td\nET");
    }

    const auto file = dir / ("campione" + std::to_string(++n) + ".pdf");
    std::ofstream(file, std::ios::binary) << pdf;
    // pdfinfo reports any repair of a damaged file on its error output.
    // Padding collapsed to one space.
    const std::string info = spazi_ridotti(esegui("pdfinfo " + file.string() + " 2>&1"));
    EXPECT_EQ(info.find("Error"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages: 1"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size: 595 x 842 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("PDF version: 1.4"), std::string::npos) << info;
    const std::string testo = esegui("pdftotext " + file.string() + " - 2>&1");
    EXPECT_NE(testo.find(caso.titolo), std::string::npos) << testo;
    for (const auto& p : caso.paragrafi) EXPECT_NE(testo.find(p), std::string::npos) << testo;
  }
}
