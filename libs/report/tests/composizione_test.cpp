/*
 * Tests the path from a JSON selection to a finished PDF, and the storing of the logo printed in
 * it. Tests parse a selection, compose it against a temporary project, then inspect the PDF's
 * text, fonts, images and page data through PdfLetto. The logo tests reuse the same fixture, write
 * image files to a temporary directory and check the setting and blob tables as well as the PDF.
 * Error cases compare the whole error JSON where its parameters matter and only the key elsewhere.
 */
#include "report/composizione.h"
#include "db/blob.h"
#include "pdf/immagine.h"
#include "report/logo.h"
#include "report/testi.h"

#include "prova/entita.h"
#include "prova/pdf.h"
#include "prova/risultati.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <fstream>

namespace vlm {
namespace {

using prove::errore_di;
using prove::J;

// Parses a selection that is expected to be good. Since it returns a value it cannot use a fatal
// assertion, so a parse error is recorded with ADD_FAILURE and the test goes on with a default
// Selezione.
Selezione selezione(const char* testo) {
  auto s = selezione_leggi(J(testo));
  if (!s.ok()) {
    ADD_FAILURE() << prove::errore_testo(s.errore());
    return {};
  }
  return *s;
}

class Composizione : public ::testing::Test {
 protected:
  // Fixes the zone for the whole process, so that local times do not depend on the machine. tzset
  // makes the C library take up the new value. The project member is constructed before this runs.
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
  }
  prove::ProgettoProva p;
};

// Cover and index are turned off because both are on by default; the section alone must then fill
// exactly one page.
TEST_F(Composizione, SignaturesAloneWithoutCover) {
  auto pdf = report_componi_pdf(
      p.c(), p.amministratore,
      selezione(R"({"sezioni":[{"id":"signatures"}],"opzioni":{"copertina":false,"indice":false}})"));
  VLM_ATTESO_OK(pdf);
  prove::PdfLetto l(*pdf);
  EXPECT_EQ(l.info("Pages"), "1");
  EXPECT_EQ(l.info("Page size"), "595.276 x 841.89 pts (A4)");
  const std::string testo = l.testo();
  for (const char* atteso : {"Signatures", "PREPARED BY", "Page 1 of 1"})
    EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
  const std::string font = l.font();
  EXPECT_EQ(std::count(font.begin(), font.end(), '\n'), 4) << font;  // two header lines, two faces
  EXPECT_EQ(font.find(" no "), std::string::npos) << font;           // embedded, with Unicode maps
  EXPECT_NEAR(prove::parola_riquadro(l.bbox(1), "Signatures").x_min, 42.52, 0.01);
}

// With cover and index left at their defaults, the section that takes one page in the previous
// test gives a document of two. The regional tag "it-IT" must select the Italian texts.
TEST_F(Composizione, ItalianWithDefaultOptions) {
  auto pdf = report_componi_pdf(p.c(), p.amministratore,
                                selezione(R"({"sezioni":[{"id":"signatures"}],"opzioni":{"lingua":"it-IT"}})"));
  VLM_ATTESO_OK(pdf);
  prove::PdfLetto l(*pdf);
  const std::string testo = l.testo();
  EXPECT_NE(testo.find("Pagina 1 di 2"), std::string::npos) << testo;
  EXPECT_NE(testo.find("Firme"), std::string::npos) << testo;
  EXPECT_NE(testo.find("Generato da admin il"), std::string::npos) << testo;
}

// Each selection here parses well, and the refusal comes from composing it. Section ids are
// case-sensitive: "Signatures" is unknown although "signatures" exists.
TEST_F(Composizione, Failures) {
  struct Caso {
    const char* selezione;
    const char* errore;
  } casi[] = {
      {R"({})", R"({"key":"report.empty"})"},
      {R"({"sezioni":[{"id":"nessuna"}]})", R"({"key":"report.unknown_section","params":{"id":"nessuna"}})"},
      {R"({"sezioni":[{"id":"Signatures"}]})", R"({"key":"report.unknown_section","params":{"id":"Signatures"}})"},
  };
  for (const auto& c : casi)
    EXPECT_EQ(errore_di(report_componi_pdf(p.c(), p.amministratore, selezione(c.selezione))), c.errore) << c.selezione;
  // An entry whose builder is not in this program is an error, never an empty section.
  for (const auto& v : catalogo_sezioni()) {
    // The first catalogue entry without a builder is enough, hence the break below. If every entry
    // has one, this loop checks nothing.
    if (v.costruttore) continue;
    const std::string id(v.id);
    EXPECT_EQ(errore_di(report_componi_pdf(p.c(), p.amministratore,
                                           selezione((R"({"sezioni":[{"id":")" + id + R"("}]})").c_str()))),
              R"({"key":"report.render_failed","params":{"detail":"section not available: )" + id + R"("}})");
    break;
  }

  // Holds the administrator role but is not active: the role alone must not be enough. The next
  // user is the reverse case, without any role.
  const Attore inattivo = p.utente("via", {"amministratore"}, false);
  EXPECT_EQ(prove::chiave(report_componi_pdf(p.c(), inattivo, selezione(R"({"sezioni":[{"id":"signatures"}]})"))),
            "auth.user_not_active");
  const Attore senza_ruoli = p.utente("nessuno", {});
  EXPECT_EQ(prove::chiave(report_componi_pdf(p.c(), senza_ruoli, selezione(R"({"sezioni":[{"id":"signatures"}]})"))),
            "auth.forbidden");
}

// Without options the sections decide: the worksheet alone gives landscape, adding the summary
// turns the document to portrait. The explicit option makes landscape even a section that is
// portrait by itself.
TEST_F(Composizione, Orientation) {
  struct Caso {
    const char* selezione;
    const char* pagina;
  } casi[] = {
      {R"({"sezioni":[{"id":"hazop.worksheet"}]})", "841.89 x 595.276 pts (A4)"},
      {R"({"sezioni":[{"id":"hazop.worksheet"},{"id":"project.summary"}]})", "595.276 x 841.89 pts (A4)"},
      {R"({"sezioni":[{"id":"signatures"}],"opzioni":{"orizzontale":true}})", "841.89 x 595.276 pts (A4)"},
  };
  for (const auto& c : casi) {
    auto pdf = report_componi_pdf(p.c(), p.amministratore, selezione(c.selezione));
    VLM_ATTESO_OK(pdf);
    EXPECT_EQ(prove::PdfLetto(*pdf).info("Page size"), c.pagina) << c.selezione;
  }
}

// Covers the shape of the JSON only: an empty object is readable here, though Failures shows that
// composing it is refused. Null is accepted for filigrana but not for titolo, and the number 1
// does not stand for true.
TEST_F(Composizione, SelectionReading) {
  struct Caso {
    const char* testo;
    bool ok;
  } casi[] = {
      {R"({})", true},
      {R"({"opzioni":{"filigrana":null}})", true},
      {R"({"opzioni":{"copertina":1}})", false},
      {R"({"opzioni":{"titolo":null}})", false},
      {R"({"sezioni":{}})", false},
      {R"({"sezioni":[{"params":{}}]})", false},
      {R"({"sezioni":[{"id":"x","params":3}]})", false},
      {R"([])", false},
  };
  for (const auto& c : casi) EXPECT_EQ(selezione_leggi(J(c.testo)).ok(), c.ok) << c.testo;
  const Selezione d = selezione("{}");
  EXPECT_TRUE(d.opzioni.copertina);
  EXPECT_TRUE(d.opzioni.indice);
  EXPECT_EQ(d.opzioni.lingua, "en");
  // Both line endings are accepted, outer spaces are trimmed and blank lines vanish, so four line
  // breaks leave two entries.
  EXPECT_EQ(righe_intestazione("Prima riga\r\n\r\n  Seconda  \n"), (std::vector<std::string>{"Prima riga", "Seconda"}));
  EXPECT_FALSE(filigrana_filtra(std::string(" \t")));
}

// A title made only of spaces counts as not given, and the document then takes one that the
// selection does not contain.
TEST_F(Composizione, TitleSubtitleAndSettings) {
  struct Caso {
    const char* opzioni;
    const char* titolo;
  } casi[] = {
      {R"({"titolo":"  "})", "Impianto"},
      {R"({"titolo":"Dossier"})", "Dossier"},
  };
  for (const auto& c : casi) {
    auto pdf = report_componi_pdf(
        p.c(), p.amministratore,
        selezione((std::string(R"({"sezioni":[{"id":"signatures"}],"opzioni":)") + c.opzioni + "}").c_str()));
    VLM_ATTESO_OK(pdf);
    EXPECT_EQ(prove::PdfLetto(*pdf).info("Title"), c.titolo);
  }
  // A logo setting naming no stored blob: no logo, no error.
  p.esegui(
      "INSERT INTO setting (global_uid, config_type, key, value, is_active) VALUES "
      "(uuid_v7(), 'report', 'logo_sha256', 'abcdef', 1)");
  VLM_ATTESO_OK(report_componi_pdf(p.c(), p.amministratore, selezione(R"({"sezioni":[{"id":"signatures"}]})")));
}

TEST_F(Composizione, ProjectSummary) {
  // The update below names a manager id meant to match no user; with enforcement on, SQLite would
  // reject it.
  p.esegui("PRAGMA foreign_keys = OFF");
  p.esegui("UPDATE project SET description = '  \n ', project_manager_id = 9999, status = 'active'");
  auto pdf = report_componi_pdf(p.c(), p.amministratore,
                                selezione(R"({"sezioni":[{"id":"project.summary"}],"opzioni":{"copertina":false}})"));
  VLM_ATTESO_OK(pdf);
  const std::string testo = prove::PdfLetto(*pdf).testo();
  EXPECT_NE(testo.find("Project summary"), std::string::npos) << testo;
  EXPECT_NE(testo.find("Hazards"), std::string::npos) << testo;
  // The label must disappear along with the value that could not be resolved, not stand beside an
  // empty space.
  EXPECT_EQ(testo.find("Project manager"), std::string::npos) << testo;
  // The expected word comes from the translation table, so rewording the label does not break the
  // test.
  EXPECT_NE(testo.find(testo_traduci(false, "enum.project.status.active")), std::string::npos) << testo;
}

// ---------------------------------------------------------------- logo

void accoda(void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), n); }

// Makes an RGB image of varied bytes: the value is i * 7 modulo 256, so index 40 gives 280 - 256 =
// 24. The encoder may deliver its output in several pieces, which accoda appends to the string.
std::string jpeg(int w, int h) {
  std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7);
  std::string out;
  stbi_write_jpg_to_func(accoda, &out, w, h, 3, px.data(), 80);
  return out;
}

// A PNG whose header declares the given size, with no pixels behind it.
std::string png_solo_intestazione(std::uint32_t w, std::uint32_t h) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  // The explicit length is needed because the literal starts with zero bytes and would otherwise
  // give an empty string. The 0x0d is the length of the header data: 4 + 4 + 5 = 13 bytes.
  s += std::string("\0\0\0\x0dIHDR", 8);
  // PNG stores sizes with the high byte first: 8000 is 0x1F40 and is written as 00 00 1F 40.
  for (std::uint32_t v : {w, h})
    for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xff);
  s += std::string("\x08\x06\0\0\0", 5);
  // The checksum field is filled with zeros, not computed.
  s += std::string("\0\0\0\0", 4);
  return s;
}

// Adds a temporary directory to the project and time zone of the base fixture, since logo_imposta
// takes a path and not bytes.
class Logo : public Composizione {
 protected:
  std::filesystem::path file(const std::string& nome, const std::string& byte) {
    const auto f = dir_ / nome;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(f, std::ios::binary) << byte;
    return f;
  }
  std::string impostazione() { return *impostazione_report_leggi(p.c(), "logo_sha256"); }
  prove::CartellaTemporanea dir_;
};

// Follows one logo from upload to print. The image is reduced by 0.3 on both sides, from 4000 x
// 1000 to 1200 x 300, which keeps the 4:1 shape.
TEST_F(Logo, WideJpegStoredAsPngAndPrinted) {
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, file("logo.jpg", jpeg(4000, 1000))));
  const std::string sha = impostazione();
  auto png = blob_leggi(p.c(), sha);
  VLM_ATTESO_OK(png);
  // The first byte of a PNG is 0x89, so the letters are compared from the second.
  EXPECT_EQ(png->substr(1, 3), "PNG");
  const auto dim = immagine_dimensioni(*png);
  ASSERT_TRUE(dim);
  EXPECT_EQ(*dim, std::make_pair(1200u, 300u));
  auto pdf = report_componi_pdf(p.c(), p.amministratore, selezione(R"({"sezioni":[{"id":"signatures"}]})"));
  VLM_ATTESO_OK(pdf);
  const std::string elenco = prove::PdfLetto(*pdf).immagini();
  // The surrounding spaces keep the sizes from matching inside longer numbers.
  EXPECT_NE(elenco.find(" 1200   300 "), std::string::npos) << elenco;

  // The same image again stores one blob and keeps the value.
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, file("logo.jpg", jpeg(4000, 1000))));
  EXPECT_EQ(impostazione(), sha);
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM blob"), 1);
  // Removed: the value is empty.
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, std::nullopt));
  EXPECT_EQ(impostazione(), "");
}

TEST_F(Logo, RefusedImages) {
  std::string limite = jpeg(64, 64);
  // Brings the file to exactly the largest accepted size. The same bytes serve twice: with one
  // more byte they must be refused, and as they are they must be stored.
  limite.resize(LOGO_BYTE_MASSIMI, '\0');  // trailing bytes after the JPEG's end
  // The content counts, not the extension: small.png holds a JPEG and is refused for its width of
  // 15, not its format. huge.png is only 33 bytes long, so its refusal comes from the declared
  // size.
  struct Caso {
    std::string nome, byte, errore;
  } casi[] = {
      {"small.png", jpeg(15, 400), R"({"key":"report.invalid_logo","params":{"detail":"pdf.logo.too_small"}})"},
      {"text.png", "not an image", R"({"key":"report.invalid_logo","params":{"detail":"pdf.logo.invalid_format"}})"},
      {"big.jpg", limite + "x", R"({"key":"report.invalid_logo","params":{"detail":"pdf.logo.too_large"}})"},
      {"huge.png", png_solo_intestazione(8000, 6000),
       R"({"key":"report.invalid_logo","params":{"detail":"pdf.logo.too_large"}})"},
  };
  for (const auto& c : casi)
    EXPECT_EQ(errore_di(logo_imposta(p.c(), p.amministratore, file(c.nome, c.byte))), c.errore) << c.nome;
  // These counts must run before the accepted uploads below; they show that a refusal leaves
  // neither a blob nor a setting behind.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM blob"), 0);
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM setting WHERE key = 'logo_sha256'"), 0);
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, file("limit.jpg", limite)));
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, file("ok.jpg", jpeg(16, 16))));
  // Not a regular file.
  EXPECT_EQ(prove::chiave(logo_imposta(p.c(), p.amministratore, dir_.percorso())), "io.error");
  // The same image was accepted from the administrator just above, so only the user makes the
  // difference.
  EXPECT_EQ(prove::chiave(logo_imposta(p.c(), p.membro, file("ok.jpg", jpeg(16, 16)))), "auth.forbidden");
}

// Removing a logo that was never set still writes an active row with an empty value. That row is
// then switched off by hand, and the next upload must switch it on again for the logo to be
// printed.
TEST_F(Logo, InactiveRowBecomesActiveAndNullCreatesAnEmptyRow) {
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, std::nullopt));
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM setting WHERE key = 'logo_sha256' AND value = '' AND is_active = 1"), 1);
  p.esegui("UPDATE setting SET is_active = 0 WHERE key = 'logo_sha256'");
  VLM_ATTESO_OK(logo_imposta(p.c(), p.amministratore, file("ok.jpg", jpeg(40, 20))));
  EXPECT_EQ(p.intero("SELECT is_active FROM setting WHERE key = 'logo_sha256'"), 1);
  auto pdf = report_componi_pdf(p.c(), p.amministratore, selezione(R"({"sezioni":[{"id":"signatures"}]})"));
  VLM_ATTESO_OK(pdf);
  // An image this small keeps its own size: 40 x 20 is not enlarged.
  EXPECT_NE(prove::PdfLetto(*pdf).immagini().find(" 40    20 "), std::string::npos);
}

}  // namespace
}  // namespace vlm
