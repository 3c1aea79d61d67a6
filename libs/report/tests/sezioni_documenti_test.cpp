/*
 * Tests the sections made from the safety documents, whose Markdown text is cut into one section
 * per level-1 heading. The fixture rewrites the stored content of a document, then the tests check
 * chapter titles, the identification fields put first, the preamble and the filled placeholders.
 * Two tests go on to the composer, one to see a missing document stop the report and one to read
 * the chapters back from the PDF.
 */
#include "report/composizione.h"
#include "report/sezioni.h"
#include "report/testi.h"

#include "prova/entita.h"
#include "prova/pdf.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

class SezioniDocumenti : public ::testing::Test {
 protected:
  // tzset makes the C library read TZ again. The setting belongs to the process, so it stays in
  // force after the test.
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
  }
  // Changes the row of that kind, which has to exist already: an UPDATE that matches nothing
  // leaves the project as it was. Number, revision and status are set as well, so the
  // identification has known values.
  void contenuto(const std::string& kind, const std::string& testo) {
    std::string q;
    // Quotes are doubled so that the text can stand inside an SQL literal.
    for (char c : testo) q += c == '\'' ? std::string("''") : std::string(1, c);
    p.esegui("UPDATE safety_document SET content = '" + q +
             "', document_number = 'FSMP-001', revision = '02', "
             "status = 'approved' WHERE kind = '" +
             kind + "'");
  }
  prove::ProgettoProva p;
};

// One or two digits before a space count as numbering, and so do more digits when a dot follows.
// Three digits without a dot stay, which protects a year as in "2025 review". The space after the
// dot is required, and a heading of digits alone is kept.
TEST(TitoloCapitolo, DigitsDroppedOnlyAsANumbering) {
  struct Caso {
    const char* intestazione;
    const char* titolo;
  } casi[] = {
      {"1. Purpose", "Purpose"},
      {"1 Scope", "Scope"},
      {"12 Scope", "Scope"},
      {"123 Scope", "123 Scope"},
      {"2025 review", "2025 review"},
      {"123. Scope", "Scope"},
      {"  4.   Roles  ", "Roles"},
      {"1.Scope", "1.Scope"},
      {"Scope", "Scope"},
      {"10", "10"},
      {"", ""},
  };
  for (const auto& c : casi) EXPECT_EQ(titolo_capitolo(c.intestazione), c.titolo) << c.intestazione;
}

TEST_F(SezioniDocumenti, ChaptersAndIdentification) {
  // Mixes the edge cases of heading recognition: a CRLF line end, a hash without a space, a
  // level-2 heading, a level-1 heading indented by three spaces, and a last heading without a line
  // end. Only the three level-1 headings may open a chapter.
  contenuto("fsmp",
            "# 1. Purpose\r\nPlan for {{project.name}}.\n"
            "#Not a chapter\n## 1.1 Sub\n   # 123 Scope\nBody\n# 2 Roles");
  const ContestoReport ctx{p.c(), false, false};
  auto s = sezione_doc_fsmp(ctx, Json::object());
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 3u);
  EXPECT_EQ(s->at(0).titolo, "Purpose");
  EXPECT_EQ(s->at(1).titolo, "123 Scope");
  EXPECT_EQ(s->at(2).titolo, "Roles");
  for (const auto& sez : *s) EXPECT_FALSE(sez.nuova_pagina);
  // No preamble: the identification, then the chapter's body with its placeholder filled.
  ASSERT_EQ(s->at(0).blocchi.size(), 2u);
  const auto& campi = std::get<BloccoCampi>(s->at(0).blocchi.at(0));
  // No approver is set here, so only three pairs are expected.
  EXPECT_EQ(campi.coppie,
            (std::vector<CoppiaCampo>{{"Document number", "FSMP-001"}, {"Revision", "02"}, {"Status", "Approved"}}));
  EXPECT_EQ(std::get<BloccoMarkdown>(s->at(0).blocchi.at(1)).testo, "Plan for Impianto.\n#Not a chapter\n## 1.1 Sub\n");
  EXPECT_EQ(std::get<BloccoMarkdown>(s->at(1).blocchi.at(0)).testo, "Body\n");
  // The last chapter has an empty body, kept as it is.
  ASSERT_EQ(s->at(2).blocchi.size(), 1u);
  EXPECT_EQ(std::get<BloccoMarkdown>(s->at(2).blocchi.at(0)).testo, "");
}

// The approver is set once, before the loop; contenuto does not touch that column, so it holds for
// all the cases while the date changes.
TEST_F(SezioniDocumenti, PreambleApprovalAndNoChapter) {
  p.esegui("UPDATE safety_document SET approved_by = " + std::to_string(p.amministratore.id) +
           " WHERE kind = 'srs_overall'");
  struct Caso {
    const char* testo;
    const char* data;  // approval date, or null
    std::size_t coppie;
    std::vector<std::string> titoli;
    bool preambolo;
  } casi[] = {
      // Blank lines before the first heading give no preamble; an approver without date three pairs.
      {"\n  \n# Scope\nx\n", nullptr, 3, {"Scope"}, false},
      {"Intro\n# Scope\nx\n", "2024-03-05", 4, {"Scope"}, true},
      // No level-1 heading: one section under the document's title.
      {"Only text\n## Sub\n", "2024-03-05", 4, {"Documento"}, true},
  };
  for (const auto& c : casi) {
    contenuto("srs_overall", c.testo);
    p.esegui(std::string("UPDATE safety_document SET approval_date = ") +
             (c.data ? "'" + std::string(c.data) + "'" : "NULL") + " WHERE kind = 'srs_overall'");
    for (bool italiano : {false, true}) {
      auto s = sezione_doc_srs_overall(ContestoReport{p.c(), italiano, italiano}, Json::object());
      VLM_ATTESO_OK(s);
      ASSERT_EQ(s->size(), c.titoli.size()) << c.testo;
      for (std::size_t i = 0; i < c.titoli.size(); ++i) EXPECT_EQ(s->at(i).titolo, c.titoli[i]) << c.testo;
      const auto& campi = std::get<BloccoCampi>(s->at(0).blocchi.at(0));
      // Number, revision and status make three pairs. The approval is a fourth, expected only when
      // the date is there as well.
      ASSERT_EQ(campi.coppie.size(), c.coppie) << c.testo;
      if (c.coppie == 4) {
        EXPECT_EQ(campi.coppie.at(3).valore, italiano ? "admin — 05/03/2024" : "admin — 2024-03-05");
      }
      EXPECT_EQ(campi.coppie.at(2).valore, italiano ? "Approvato" : "Approved");
      // The second block may be a preamble or already the body of the first chapter, so its
      // opening words decide. In the first case the body is "x", which starts with neither word,
      // so no preamble is counted.
      const bool ha_preambolo =
          s->at(0).blocchi.size() > 1 && std::holds_alternative<BloccoMarkdown>(s->at(0).blocchi[1]) &&
          std::get<BloccoMarkdown>(s->at(0).blocchi[1]).testo.starts_with(c.testo[0] == 'I' ? "Intro" : "Only");
      EXPECT_EQ(ha_preambolo, c.preambolo) << c.testo;
    }
  }
}

TEST_F(SezioniDocumenti, MissingDocumentStopsTheReport) {
  p.esegui("DELETE FROM safety_document WHERE kind = 'fsmp'");
  auto s = sezione_doc_fsmp(ContestoReport{p.c(), false, false}, Json::object());
  // The error names the kind that was not found, and the composer below has to pass on the same
  // key instead of printing a report without the document.
  EXPECT_EQ(prove::errore_testo(s.errore()), R"({"key":"safety_document.not_found","params":{"kind":"fsmp"}})");
  auto sel = selezione_leggi(prove::J(R"({"sezioni":[{"id":"doc.fsmp"}]})"));
  VLM_ATTESO_OK(sel);
  EXPECT_EQ(prove::chiave(report_componi_pdf(p.c(), p.amministratore, *sel)), "safety_document.not_found");
}

TEST_F(SezioniDocumenti, ChaptersListedInThePrintedContents) {
  contenuto("fsmp", "# 1. Purpose\nPlan for {{project.name}}.\n# 2. Organisation\nRoles and duties.\n");
  auto sel = selezione_leggi(prove::J(R"({"sezioni":[{"id":"doc.fsmp"}],"opzioni":{"copertina":false}})"));
  VLM_ATTESO_OK(sel);
  auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
  VLM_ATTESO_OK(pdf);
  prove::PdfLetto l(*pdf);
  const std::string testo = l.testo();
  for (const char* atteso : {"Purpose", "Organisation", "Plan for Impianto.", "FSMP-001", "Approved"})
    EXPECT_NE(testo.find(atteso), std::string::npos) << atteso << "\n" << testo;
  // No opening braces may remain, or a placeholder was printed without being filled.
  EXPECT_EQ(testo.find("{{"), std::string::npos);
  // The heading's own numbering is dropped: the contents list numbers the sections itself.
  EXPECT_EQ(testo.find("1. 1."), std::string::npos) << testo;
}

}  // namespace
}  // namespace vlm
