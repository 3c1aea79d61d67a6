// Placeholder expansion on a real project file: the syntax the matcher accepts, the
// single-line values in both languages, one computation per name, the first error, and
// the built-in templates expanded whole.
#include "documenti/segnaposti.h"

#include "core/tempo.h"
#include "documenti/modelli_sicurezza.h"
#include "progetto_documenti.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace vlm {
namespace {

using prove::errore_di;

// Adds the fsmp document record to the base project. It is read once in SetUp, so a test that
// changes safety_document afterwards has to read the record again, while changes to other tables
// are seen because the expansion queries the connection.
class SegnapostiTest : public prove::ProgettoDocumenti {
 protected:
  void SetUp() override {
    // The base SetUp comes first because it builds the project and opens the connection that the
    // read below uses.
    ProgettoDocumenti::SetUp();
    auto d = documento_sicurezza_leggi(c, "fsmp");
    ASSERT_TRUE(d.ok()) << errore_di(d);
    doc = *d;
  }
  std::string espandi(std::string_view testo) { return espandi(doc, testo); }
  // A failed expansion is recorded as a test failure and returns a marker text, so the missing
  // value is not dereferenced and the caller's comparison fails too.
  std::string espandi(const DocumentoSicurezza& d, std::string_view testo) {
    auto r = segnaposti_espandi(c, d, testo);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : "<error>";
  }
  DocumentoSicurezza doc;
};

TEST(Segnaposti, TheCatalogueHas25EntriesInOrder) {
  const auto cat = segnaposti_catalogo();
  ASSERT_EQ(cat.size(), 25u);
  EXPECT_EQ(cat[0].nome, "project.name");
  EXPECT_FALSE(cat[0].blocco);
  EXPECT_EQ(cat[15].nome, "date");
  EXPECT_FALSE(cat[15].blocco);
  EXPECT_EQ(cat[16].nome, "users.roles");
  EXPECT_EQ(cat[24].nome, "documents.register");
  // Index 16 is the boundary: entries 0 to 15 are single-line values, and entries 16 to 24 are
  // blocks.
  for (std::size_t i = 0; i < cat.size(); ++i) EXPECT_EQ(cat[i].blocco, i >= 16) << cat[i].nome;
}

TEST(Segnaposti, CellsAndDates) {
  // A pipe would split a table cell, so it becomes a slash. Each CR or LF becomes one space, which
  // is why CRLF inside a text leaves two, and the ends are then trimmed.
  const struct {
    const char* testo;
    const char* atteso;
  } celle[] = {
      {"a|b", "a/b"},
      {"  x\r\ny  ", "x  y"},
      {"\n\nz\n", "z"},
      {"", ""},
      {"\xC2\xA0pad\xE2\x80\x83", "pad"},  // no-break space and em space are trimmed
  };
  for (const auto& k : celle) EXPECT_EQ(cella_pulisci(k.testo), k.atteso) << k.testo;

  // Only a real calendar date written as YYYY-MM-DD is reordered for Italian, with any time part
  // cut off. 30 February and the unpadded 2024-3-9 come back unchanged in both languages.
  const struct {
    const char* testo;
    const char* en;
    const char* it;
  } date[] = {
      {"2024-03-09", "2024-03-09", "09/03/2024"},
      {"2024-03-09T10:11:12.000000Z", "2024-03-09", "09/03/2024"},
      {"", "", ""},
      {"2024-02-30", "2024-02-30", "2024-02-30"},
      {"9 March", "9 March", "9 March"},
      {"2024-3-9", "2024-3-9", "2024-3-9"},
  };
  for (const auto& k : date) {
    EXPECT_EQ(data_formatta(k.testo, false), k.en) << k.testo;
    EXPECT_EQ(data_formatta(k.testo, true), k.it) << k.testo;
  }
}

TEST_F(SegnapostiTest, OnlyTheExactSyntaxIsAPlaceholder) {
  // The pipe and the line breaks show that single-line values go through the cell cleaning: the
  // CRLF gives two spaces in the description, the lone LF gives one.
  esegui("UPDATE project SET name = 'Plant | North', description = 'Line one\r\nline two\nthree'");
  // Text that does not match exactly, or names nothing in the catalogue, is copied as it stands
  // without an error. With three braces the inner pair is taken and the outer brace on each side
  // stays. People not yet assigned give an empty text, so only the pipes between them remain.
  const struct {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {"No placeholders { } {x} }} {{", "No placeholders { } {x} }} {{"},
      {"{{project.name}}", "Plant / North"},
      {"[{{  project.name \t}}]", "[Plant / North]"},
      {"{{\nproject.name\r\n}}", "Plant / North"},
      {"{{\xC2\xA0project.name\xE3\x80\x80}}", "Plant / North"},  // Unicode white space
      {"{{\xC0\xA0project.name}}", "{{\xC0\xA0project.name}}"},   // an overlong space is no space
      {"{{Project.Name}}", "{{Project.Name}}"},
      {"{{PROJECT.NAME}}", "{{PROJECT.NAME}}"},
      {"{{project-name}}", "{{project-name}}"},
      {"{{project.name.}}", "{{project.name.}}"},
      {"{{project .name}}", "{{project .name}}"},
      {"{{project.name}", "{{project.name}"},
      {"{{ project.nothing }}", "{{ project.nothing }}"},
      {"{{ 1project }}", "{{ 1project }}"},
      {"{{{project.name}}}", "{Plant / North}"},
      {"{{project.code}}{{project.code}}", "P-01P-01"},
      {"{{project.description}}", "Line one  line two three"},
      {"{{project.manager}}|{{project.safety_engineer}}|{{document.reviewed_by}}|", "|||"},
      {"{{document.number}} {{document.revision}} {{document.status}} {{document.title}}",
       "FSMP-P-01 01 Draft Functional Safety Management Plan"},
      {"{{project.name}} {{\xC3\xA8}}", "Plant / North {{\xC3\xA8}}"},
  };
  for (const auto& k : casi) EXPECT_EQ(espandi(k.testo), k.atteso) << k.testo;
}

TEST_F(SegnapostiTest, ValuesFollowTheDocumentLanguage) {
  esegui("UPDATE project SET project_manager_id = 2, safety_engineer_id = 4");
  esegui(
      "UPDATE safety_document SET reviewed_by = 4, review_date = '2024-06-01T09:00:00.000000Z', "
      "approved_by = 2, approval_date = '2024-06-02T10:00:00.000000Z', status = 'approved' WHERE kind = 'fsmp'");
  const std::string testo =
      "{{project.manager}}; {{project.safety_engineer}}; {{document.status}}; {{document.reviewed_by}} "
      "{{document.review_date}}; {{document.approved_by}} {{document.approval_date}}; {{date}}";
  // Read again because the fixture's copy dates from before the two updates above.
  DocumentoSicurezza d = *documento_sicurezza_leggi(c, "fsmp");
  const std::string oggi = data_oggi();
  EXPECT_EQ(espandi(d, testo),
            "Paola Manager; Sara Engineer; Approved; Sara Engineer 2024-06-01; Paola Manager "
            "2024-06-02; " +
                oggi);
  // Only the copy in memory changes language; the expansion follows the record it is given, not
  // the stored row.
  d.language = "it";
  EXPECT_EQ(espandi(d, testo),
            "Paola Manager; Sara Engineer; Approvato; Sara Engineer 01/06/2024; Paola Manager "
            "02/06/2024; " +
                data_formatta(oggi, true));
  // A language other than Italian falls back to the English wording.
  d.language = "de";
  EXPECT_EQ(espandi(d, "{{document.status}}"), "Approved");
}

// SQLite calls this as each statement starts, passing the statement as the third argument. It
// counts those that read the hazard table in the int given as context; the SQL text can be null,
// hence the check before the search.
int conta_istruzioni(unsigned, void* contesto, void* istruzione, void*) {
  const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(istruzione));
  if (sql && std::string_view(sql).find("FROM hazard") != std::string_view::npos) ++*static_cast<int*>(contesto);
  return 0;
}

TEST_F(SegnapostiTest, EachNameIsComputedOnce) {
  riga("hazard", "hazard_id, title, severity, likelihood, risk_level, sil_target",
       "'HZ001', 'Overpressure', 4, 3, 'high', 2");
  int query = 0;
  // The callback holds the address of the local counter, so tracing is switched off right after
  // the call being measured; otherwise the next expansion would be counted as well.
  sqlite3_trace_v2(c.handle(), SQLITE_TRACE_STMT, conta_istruzioni, &query);
  // The spaces inside the second placeholder do not make it a different name, so all three share
  // one query.
  const std::string r = espandi("A{{hazards.summary}}B{{ hazards.summary }}C{{hazards.summary}}");
  sqlite3_trace_v2(c.handle(), 0, nullptr, nullptr);
  EXPECT_EQ(query, 1);
  const std::string tabella = espandi("{{hazards.summary}}");
  EXPECT_EQ(r, "A" + tabella + "B" + tabella + "C" + tabella);
  // A value holding braces is not expanded again.
  esegui("UPDATE project SET name = '{{project.code}}'");
  EXPECT_EQ(espandi("{{project.name}}"), "{{project.code}}");
}

TEST_F(SegnapostiTest, TheFirstFailureInTextOrderIsTheAnswer) {
  // With foreign keys enforced, SQLite deletes a table's rows before dropping it and can refuse
  // because of rows that refer to them.
  esegui("PRAGMA foreign_keys = OFF");
  esegui("DROP TABLE competence_record");
  esegui("DROP TABLE fs_assessment");
  // Both register tables are gone, but competence.register stands before fsa.register, so the
  // error must name competence_record. The placeholders that could be expanded do not produce a
  // partial text.
  auto r = segnaposti_espandi(c, doc, "{{project.name}} {{competence.register}} {{date}} {{fsa.register}}");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "db.error");
  EXPECT_NE(prove::errore_testo(r.errore()).find("competence_record"), std::string::npos)
      << prove::errore_testo(r.errore());
}

TEST_F(SegnapostiTest, TheLongestTextsExpandInOnePass) {
  // Many unfinished openings and long runs inside them: the matcher stays linear.
  std::string testo;
  // Each round adds an opening and a valid name, then another opening where the closing braces
  // should be, so nothing matches. A matcher that read on to the end from every opening would take
  // quadratic time over these 760,004 bytes.
  for (int i = 0; i < 20000; ++i) testo += "{{ project.name {{";
  testo.append(200000, ' ');
  testo += "{{";
  testo.append(200000, 'a');
  testo += " }";
  EXPECT_EQ(espandi(testo), testo);
}

// Every placeholder of the four built-in texts is in the catalogue, and the two languages
// of a kind give tables with the same rows.
TEST_F(SegnapostiTest, TheTemplatesExpandWholeInBothLanguages) {
  // One row in each of these tables makes the blocks work on data. The srs row refers to SIF 1, so
  // the sif row has to be inserted before it.
  riga("hazard", "hazard_id, title, severity, likelihood, risk_level, sil_target", "'HZ001', 'Fire', 4, 3, 'high', 2");
  riga("sif", "sif_id, title, sil_target", "'SIF001', 'High pressure trip', 2");
  riga("srs",
       "sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement, "
       "proof_test_interval",
       "1, 'SRS-1', 'SRS 1', 2, 0.01, 2, 12");
  riga("fs_assessment", "stage, title", "1, 'Stage 1'");
  riga("competence_record", "person_name", "'Anna'");
  riga("modification_request", "request_number, title", "'MOC-001', 'New trip'");
  riga("document", "document_number, title, document_type, revision_date", "'D-1', 'Manual', 'manual', '2024-01-01'");
  for (const char* kind : {"fsmp", "srs_overall"}) {
    const auto m = *modello_documento_sicurezza(kind);
    // Index 0 holds the English shape and index 1 the Italian one, following the order of the loop
    // below.
    std::vector<std::vector<std::size_t>> forme;
    for (bool it : {false, true}) {
      // The same fsmp record serves both kinds, since the kind only selects the template text
      // here.
      DocumentoSicurezza d = doc;
      d.language = it ? "it" : "en";
      const std::string r = espandi(d, m.modello(it));
      // An unknown placeholder is left in the text as it is, so leftover braces reveal a name that
      // the catalogue lacks.
      EXPECT_EQ(r.find("{{"), std::string::npos) << kind << (it ? " it" : " en");
      EXPECT_EQ(r.find("}}"), std::string::npos) << kind << (it ? " it" : " en");
      // The shape of every table line: its number of cells.
      std::vector<std::size_t> forma;
      std::size_t i = 0;
      while (i < r.size()) {
        std::size_t f = r.find('\n', i);
        // A last line without a newline ends at the end of the text, and the step past it then
        // stops the loop.
        if (f == std::string::npos) f = r.size();
        const std::string_view linea(r.data() + i, f - i);
        // Pipes are counted, not cells: a row of three cells has four. Pipes inside values have
        // become slashes, so the data does not change the count.
        if (linea.starts_with("|"))
          forma.push_back(static_cast<std::size_t>(std::count(linea.begin(), linea.end(), '|')));
        i = f + 1;
      }
      forme.push_back(std::move(forma));
    }
    // Without this check two texts with no tables at all would compare equal and pass.
    EXPECT_FALSE(forme[0].empty());
    EXPECT_EQ(forme[0], forme[1]) << kind;
  }
}

}  // namespace
}  // namespace vlm
