// Structure of the built-in safety-document templates: the fixed texts, the
// parallel English and Italian versions, placeholders, markers and line ends.
#include "documenti/modelli_sicurezza.h"

#include "core/regex.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {
namespace {

// The asterisks are part of the marker, so a search for it does not find the words without their
// bold marks.
constexpr std::string_view MARCATORE_EN = "**[to be completed]**";
constexpr std::string_view MARCATORE_IT = "**[da completare]**";

std::string_view marcatore(bool italiano) { return italiano ? MARCATORE_IT : MARCATORE_EN; }
// The ending of a line that announces a generated table. The colon belongs to it, so the word
// inside a sentence does not count.
std::string_view fine_generata(bool italiano) { return italiano ? "(generata):" : "(generated):"; }

// One text under test: a kind in one language. Tests that hold for every text loop over the four
// entries of CASI.
struct Caso {
  std::string_view kind;
  bool italiano;
};
const Caso CASI[] = {{"fsmp", false}, {"fsmp", true}, {"srs_overall", false}, {"srs_overall", true}};

std::string nome_caso(const Caso& c) { return std::string(c.kind) + (c.italiano ? " it" : " en"); }

// Looks a template up for tests that need it to exist. An unknown kind marks the test as failed
// and gives an empty template, so the checks that follow run on empty texts instead of an invalid
// result.
ModelloDocumentoSicurezza modello(std::string_view kind) {
  auto m = modello_documento_sicurezza(kind);
  if (!m.ok()) ADD_FAILURE() << "no template for " << kind;
  return m.ok() ? *m : ModelloDocumentoSicurezza{};
}

// The template object is a temporary, but the view stays valid after it is gone because the
// template just points at fixed texts. The lookup test relies on the same thing when it compares
// the data pointers of two calls.
std::string_view testo(const Caso& c) { return modello(c.kind).modello(c.italiano); }

// Lines of a CR LF text, without their line ends.
std::vector<std::string> righe(std::string_view t) {
  // A text that ends in CR LF gives no extra empty line: "a", a blank line and "b" make three
  // entries. An unfinished last line is still returned, and a bare LF stays inside its line, where
  // the line end test finds it.
  std::vector<std::string> r;
  std::size_t inizio = 0;
  while (inizio < t.size()) {
    std::size_t fine = t.find("\r\n", inizio);
    // Without a further CR LF the rest of the text is the last line. Adding 2 then moves past the
    // end and stops the loop.
    if (fine == std::string_view::npos) fine = t.size();
    r.emplace_back(t.substr(inizio, fine - inizio));
    inizio = fine + 2;
  }
  return r;
}

// Taking the substring first makes a text shorter than the prefix compare as unequal instead of
// reading too far.
bool inizia(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool finisce(std::string_view s, std::string_view p) {
  // The length is tested first because the unsigned subtraction would wrap around for a text
  // shorter than its ending.
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Counts occurrences that do not overlap, since each search starts after the previous match. The
// searched text must not be empty, or the position would not advance.
std::size_t conta(std::string_view s, std::string_view cosa) {
  std::size_t n = 0;
  for (std::size_t p = s.find(cosa); p != std::string_view::npos; p = s.find(cosa, p + cosa.size())) ++n;
  return n;
}

// The placeholder syntax of the expansion.
const Regex& re_segnaposto() {
  // A name starts with a lower-case letter and may have parts joined by dots. Blanks inside the
  // braces are accepted here, so the compact form needs its own check. The static object is built
  // once and shared by the calls.
  static const Regex re(R"(\{\{\s*([a-z][a-z0-9_]*(?:\.[a-z0-9_]+)*)\s*\}\})");
  return re;
}

// Returns the names without braces, in the order of the line and with repetitions: a row with
// reviewer and review date gives two entries.
std::vector<std::string> segnaposti(std::string_view riga) {
  std::vector<std::string> r;
  for (const auto& g : re_segnaposto().tutte(riga)) r.push_back(g.at(1));
  return r;
}

// Cells of a table row "| a | b |", trimmed.
std::vector<std::string> celle(std::string_view riga) {
  // Expects a row that begins and ends with a bar. Both are cut off before splitting, otherwise an
  // empty cell would appear at each end: "| a | b |" gives "a" and "b".
  std::vector<std::string> r;
  std::string_view s = riga.substr(1, riga.size() - 2);
  std::size_t inizio = 0;
  while (true) {
    std::size_t fine = s.find('|', inizio);
    std::string_view c = s.substr(inizio, fine == std::string_view::npos ? std::string_view::npos : fine - inizio);
    while (!c.empty() && c.front() == ' ') c.remove_prefix(1);
    while (!c.empty() && c.back() == ' ') c.remove_suffix(1);
    r.emplace_back(c);
    // The last cell has no bar after it. It is stored first and the loop ends afterwards, so n
    // inner bars give n + 1 cells.
    if (fine == std::string_view::npos) break;
    inizio = fine + 1;
  }
  return r;
}

// What must be equal between the two languages of a line: its kind, the heading
// number, the table cells that are placeholders or markers, the placeholders, the
// markers and whether it introduces a generated table.
std::string forma(std::string_view riga, bool italiano) {
  // Reduces a line to a text that can be compared across languages. For example "| Project |
  // {{project.name}} |" gives "T [t] [{{project.name}}] {project.name} markers=0", and the Italian
  // row gives the same. Translated words disappear, while everything that must not differ stays.
  std::string f;
  if (riga.empty()) return "blank";
  if (inizia(riga, "# ")) {
    // Takes the text between the hash sign and the next blank. "# 1. Purpose and scope" gives "H1
    // 1.", so a heading numbered differently in one language shows up while its wording may
    // differ.
    f = "H1 " + std::string(riga.substr(2, riga.find(' ', 2) - 2));
  } else if (inizia(riga, "## ")) {
    f = "H2 " + std::string(riga.substr(3, riga.find(' ', 3) - 3));
  } else if (inizia(riga, "|")) {
    f = "T";
    for (const auto& c : celle(riga)) {
      // The marker is worded differently in each language, so a cell that consists of it becomes
      // the neutral [M].
      if (c == marcatore(italiano))
        f += " [M]";
      else if (inizia(c, "---"))
        f += " [---]";
      else if (inizia(c, "{{") && segnaposti(c).size() == 1)
        f += " [" + c + "]";
      else
        f += " [t]";
    }
  } else if (inizia(riga, "- ")) {
    f = "L";
  } else {
    f = "P";
  }
  // Added for every kind of line except blank ones, so placeholders inside paragraphs and list
  // items are compared too, including their order.
  for (const auto& s : segnaposti(riga)) f += " {" + s + "}";
  // Counts markers anywhere in the line. A table cell with a marker inside other text is [t] above
  // and would otherwise go unnoticed.
  f += " markers=" + std::to_string(conta(riga, marcatore(italiano)));
  if (finisce(riga, fine_generata(italiano))) f += " generated";
  return f;
}

// Collects the headings of both levels in the order of the text, with their hash signs, so a
// changed level fails like a changed title.
std::vector<std::string> intestazioni(std::string_view t) {
  std::vector<std::string> r;
  for (const auto& l : righe(t))
    if (inizia(l, "#")) r.push_back(l);
  return r;
}

// The tail of the text from the line equal to `da` on, until the next heading.
std::vector<std::string> sezione(std::string_view t, std::string_view da) {
  // The heading itself is not returned. The section ends at the next heading of either level, so a
  // chapter with subsections gives just the lines before its first one. A heading that does not
  // occur gives an empty list.
  std::vector<std::string> r;
  bool dentro = false;
  for (const auto& l : righe(t)) {
    if (l == da) {
      dentro = true;
      // Skips the heading line; without this the test below would see its hash sign and end the
      // section at once.
      continue;
    }
    if (dentro && inizia(l, "#")) break;
    if (dentro) r.push_back(l);
  }
  return r;
}

// Keeps the header and the separator row, so the data rows of a section with one table start at
// index 2.
std::vector<std::string> righe_tabella(const std::vector<std::string>& sez) {
  std::vector<std::string> r;
  for (const auto& l : sez)
    if (inizia(l, "|")) r.push_back(l);
  return r;
}

// --- Lookup ----------------------------------------------------------------------

TEST(ModelloDocumentoSicurezza, KindsGiveTheirPrefixAndTitles) {
  ModelloDocumentoSicurezza f = modello("fsmp");
  EXPECT_EQ(f.prefisso, "FSMP");
  EXPECT_EQ(f.titolo_en, "Functional Safety Management Plan");
  EXPECT_EQ(f.titolo_it, "Piano di gestione della sicurezza funzionale");
  ModelloDocumentoSicurezza s = modello("srs_overall");
  EXPECT_EQ(s.prefisso, "SRS");
  EXPECT_EQ(s.titolo_en, "Safety Requirements Specification");
  EXPECT_EQ(s.titolo_it, "Specifica dei requisiti di sicurezza");

  EXPECT_EQ(f.titolo(true), f.titolo_it);
  EXPECT_EQ(f.titolo(false), f.titolo_en);
  EXPECT_EQ(s.modello(true), s.modello_it);
  EXPECT_EQ(s.modello(false), s.modello_en);
  // Different texts for the two kinds and the two languages: a template wired to the wrong text
  // would fail here.
  EXPECT_NE(f.modello_en, s.modello_en);
  EXPECT_NE(f.modello_en, f.modello_it);
  // Each call hands out the same texts.
  EXPECT_EQ(modello("fsmp").modello_it.data(), f.modello_it.data());
}

TEST(ModelloDocumentoSicurezza, AnyOtherKindIsRefusedWithTheTextGiven) {
  // Besides case and outer blanks, the list covers near misses such as srs and srs-overall. The
  // lookup accepts the exact kind and makes no attempt to correct it.
  for (std::string_view k : {"FSMP", "Fsmp", "fsmp ", " fsmp", "srs", "SRS_OVERALL", "srs-overall", "", "document"}) {
    auto m = modello_documento_sicurezza(k);
    ASSERT_FALSE(m.ok()) << k;
    EXPECT_EQ(m.errore().key(), "safety_document.unknown_kind");
    // The number of parameters is asserted before the parameter is read, and it also rules out
    // extra ones.
    ASSERT_EQ(m.errore().params().size(), 1u);
    EXPECT_EQ(m.errore().params().at("kind"), Json(std::string(k)));
  }
}

// --- Form of the texts ----------------------------------------------------------

TEST(ModelloDocumentoSicurezza, EveryLineEndsInCrLfAndTheTextIsTidy) {
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    std::string_view t = testo(c);
    // Checked before the split, because righe would return an unfinished last line like any other.
    ASSERT_TRUE(finisce(t, "\r\n"));
    // Goes through the bytes rather than the lines. A LF needs a CR before it and a CR needs a LF
    // after it, so neither can stand alone. A text edited with other line ends stops here with the
    // byte position.
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] == '\n') {
        ASSERT_TRUE(i > 0 && t[i - 1] == '\r') << "bare LF at byte " << i;
      }
      if (t[i] == '\r') {
        ASSERT_TRUE(i + 1 < t.size() && t[i + 1] == '\n') << "bare CR at byte " << i;
      }
      ASSERT_NE(t[i], '\t');
    }
    auto ls = righe(t);
    ASSERT_FALSE(ls.empty());
    // One CR LF closes the last line; a second one would leave an empty entry at the end.
    EXPECT_FALSE(ls.back().empty()) << "text ends with a blank line";
    for (std::size_t i = 0; i < ls.size(); ++i) {
      const std::string& l = ls[i];
      // The empty test comes first because front and back need at least one character. Blanks at
      // either end of a line are refused, which also rules out indented lists and forced line
      // breaks.
      EXPECT_FALSE(!l.empty() && (l.back() == ' ' || l.front() == ' ')) << "stray blank on line " << i + 1;
      if (i > 0) {
        EXPECT_FALSE(l.empty() && ls[i - 1].empty()) << "double blank line at " << i + 1;
      }
      // Headings, paragraphs and lists stand apart from each other by blank lines;
      // list items and table rows only follow their own kind.
      if (i > 0 && !l.empty() && !ls[i - 1].empty()) {
        // Two lines that touch must both be table rows or both be list items. A paragraph directly
        // under a heading fails, and so does a table directly under its introduction.
        bool tabella = inizia(l, "|") && inizia(ls[i - 1], "|");
        bool lista = inizia(l, "- ") && inizia(ls[i - 1], "- ");
        EXPECT_TRUE(tabella || lista) << "line " << i + 1 << " is not separated from the one before";
      }
    }
    // No title heading: the text opens with the document information table.
    EXPECT_TRUE(inizia(ls.front(), "| "));
  }
}

TEST(ModelloDocumentoSicurezza, TablesHaveAHeaderSeparatorAndRowsOfEqualWidth) {
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    auto ls = righe(testo(c));
    for (std::size_t i = 0; i < ls.size(); ++i) {
      // Goes on with the first row of each table only: other lines and rows that follow a row are
      // skipped, so a table is checked once from its header.
      if (!inizia(ls[i], "|") || (i > 0 && inizia(ls[i - 1], "|"))) continue;
      ASSERT_TRUE(finisce(ls[i], " |")) << "line " << i + 1;
      std::size_t larghezza = celle(ls[i]).size();
      ASSERT_LT(i + 1, ls.size());
      // The separator is built from the width of the header, so two columns require exactly
      // "|---|---|", without blanks or alignment colons.
      EXPECT_EQ(ls[i + 1],
                [&] {
                  std::string s = "|";
                  for (std::size_t k = 0; k < larghezza; ++k) s += "---|";
                  return s;
                }())
          << "line " << i + 2;
      // Starts at the separator, which passes the width test like the other rows. A row with a
      // missing or extra bar gives a different number of cells.
      for (std::size_t j = i + 1; j < ls.size() && inizia(ls[j], "|"); ++j) {
        EXPECT_EQ(celle(ls[j]).size(), larghezza) << "line " << j + 1;
        // A cell without content is not allowed; open values carry the marker instead.
        for (const auto& cella : celle(ls[j])) EXPECT_FALSE(cella.empty()) << "empty cell on line " << j + 1;
      }
    }
  }
}

TEST(ModelloDocumentoSicurezza, EnglishAndItalianAreParallelLineByLine) {
  for (std::string_view kind : {"fsmp", "srs_overall"}) {
    SCOPED_TRACE(std::string(kind));
    auto en = righe(testo({kind, false}));
    auto it = righe(testo({kind, true}));
    // Stops the test when the line counts differ, because the loop uses one index for both
    // languages.
    ASSERT_EQ(en.size(), it.size());
    for (std::size_t i = 0; i < en.size(); ++i) {
      // Both lines are printed on failure, since the reduced forms alone do not show which
      // sentence is meant. When a template changes, the two languages have to be edited together,
      // line by line.
      EXPECT_EQ(forma(en[i], false), forma(it[i], true)) << "line " << i + 1 << "\n" << en[i] << "\n" << it[i];
      // Neither language carries the other's marker.
      EXPECT_EQ(conta(en[i], MARCATORE_IT), 0u);
      EXPECT_EQ(conta(it[i], MARCATORE_EN), 0u);
    }
  }
}

// --- Fixed texts ------------------------------------------------------------------

TEST(ModelloDocumentoSicurezza, DocumentInformationTableAndOpeningParagraph) {
  // Eleven entries: the header, the separator, eight rows and the blank line that ends the table.
  // The labels are translated, but the placeholders are identical in both lists.
  const std::vector<std::string> en = {
      "| Item | Value |",
      "|---|---|",
      "| Project | {{project.name}} |",
      "| Project code | {{project.code}} |",
      "| Client | {{project.client}} |",
      "| Location | {{project.location}} |",
      "| Document number | {{document.number}} |",
      "| Revision | {{document.revision}} |",
      "| Status | {{document.status}} |",
      "| Printed on | {{date}} |",
      "",
  };
  const std::vector<std::string> it = {
      "| Voce | Valore |",
      "|---|---|",
      "| Progetto | {{project.name}} |",
      "| Codice progetto | {{project.code}} |",
      "| Cliente | {{project.client}} |",
      "| Sito | {{project.location}} |",
      "| Numero documento | {{document.number}} |",
      "| Revisione | {{document.revision}} |",
      "| Stato | {{document.status}} |",
      "| Stampato il | {{date}} |",
      "",
  };
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    auto ls = righe(testo(c));
    // Needed for the accesses up to index 13 below.
    ASSERT_GT(ls.size(), 13u);
    std::vector<std::string> inizio(ls.begin(), ls.begin() + 11);
    EXPECT_EQ(inizio, c.italiano ? it : en);
    // One opening paragraph that explains the marker, then the first chapter.
    EXPECT_EQ(conta(ls[11], marcatore(c.italiano)), 1u);
    EXPECT_EQ(ls[12], "");
    EXPECT_TRUE(inizia(ls[13], "# 1. "));
  }
}

TEST(ModelloDocumentoSicurezza, HeadingsOfThePlan) {
  // The full list in order, so an added, removed, renamed or renumbered heading fails. Other tests
  // depend on these titles too: they find the tables of chapters 2, 4, 6 and 8 by the exact
  // heading line.
  const std::vector<std::string> en = {
      "# 1. Purpose and scope",
      "## 1.1 Purpose",
      "## 1.2 Scope",
      "## 1.3 Relationship with other plans",
      "# 2. References and abbreviations",
      "## 2.1 Standards",
      "## 2.2 Project documents",
      "## 2.3 Abbreviations",
      "# 3. Safety policy and strategy",
      "# 4. Organisation and responsibilities",
      "# 5. Competence and training",
      "# 6. Safety lifecycle",
      "# 7. Verification planning",
      "# 8. Functional safety assessment",
      "# 9. Safety validation",
      "# 10. Configuration management and management of change",
      "## 10.1 Configuration management",
      "## 10.2 Management of change",
      "# 11. Documentation and records",
      "# 12. Suppliers and subcontractors",
      "# 13. Operation and maintenance",
      "## 13.1 Proof testing and inspection",
      "## 13.2 Bypass and override management",
      "## 13.3 Recording of demands and failures",
      "## 13.4 Comparison of actual and assumed performance",
      "## 13.5 Procedures and training",
      "# 14. Audits",
      "# 15. Cybersecurity",
      "# 16. Approval and revision history",
      "## 16.1 Approval",
      "## 16.2 Revision history",
  };
  // Same numbers and levels as the English list, entry by entry. The line by line test compares
  // the numbers but not the words, so the Italian titles are fixed here.
  const std::vector<std::string> it = {
      "# 1. Scopo e campo di applicazione",
      "## 1.1 Scopo",
      "## 1.2 Campo di applicazione",
      "## 1.3 Rapporto con altri piani",
      "# 2. Riferimenti e abbreviazioni",
      "## 2.1 Norme",
      "## 2.2 Documenti di progetto",
      "## 2.3 Abbreviazioni",
      "# 3. Politica e strategia di sicurezza",
      "# 4. Organizzazione e responsabilità",
      "# 5. Competenze e formazione",
      "# 6. Ciclo di vita di sicurezza",
      "# 7. Pianificazione della verifica",
      "# 8. Valutazione della sicurezza funzionale",
      "# 9. Validazione di sicurezza",
      "# 10. Gestione della configurazione e delle modifiche",
      "## 10.1 Gestione della configurazione",
      "## 10.2 Gestione delle modifiche",
      "# 11. Documentazione e registrazioni",
      "# 12. Fornitori e subappaltatori",
      "# 13. Esercizio e manutenzione",
      "## 13.1 Proof test e ispezioni",
      "## 13.2 Gestione di bypass e override",
      "## 13.3 Registrazione di domande e guasti",
      "## 13.4 Confronto tra prestazioni reali e assunte",
      "## 13.5 Procedure e formazione",
      "# 14. Audit",
      "# 15. Cybersecurity",
      "# 16. Approvazione e storia delle revisioni",
      "## 16.1 Approvazione",
      "## 16.2 Storia delle revisioni",
  };
  EXPECT_EQ(intestazioni(testo({"fsmp", false})), en);
  EXPECT_EQ(intestazioni(testo({"fsmp", true})), it);
}

TEST(ModelloDocumentoSicurezza, HeadingsOfTheOverallSrs) {
  // The numbers matter beyond this list: the approval test expects chapter 8 to come last, and the
  // project name test looks for chapter 1.
  const std::vector<std::string> en = {
      "# 1. Purpose and scope",
      "# 2. References",
      "# 3. Process and SIS description",
      "## 3.1 Process description",
      "## 3.2 Hazards addressed",
      "## 3.3 SIS overview",
      "# 4. General requirements for all SIF",
      "## 4.1 Operating modes",
      "## 4.2 Safe state and process safety time",
      "## 4.3 Interfaces",
      "## 4.4 Manual shutdown",
      "## 4.5 Reset after a trip",
      "## 4.6 Bypass and override",
      "## 4.7 Diagnostics and response to detected faults",
      "## 4.8 Environmental conditions",
      "## 4.9 Power supplies and utilities",
      "## 4.10 Common cause failures and independence",
      "## 4.11 Spurious trips",
      "## 4.12 Maintenance and proof testing",
      "## 4.13 Security",
      "# 5. Safety instrumented functions",
      "## 5.1 List of SIF",
      "## 5.2 SRS of each SIF",
      "## 5.3 Requirements of each SIF",
      "# 6. Application program requirements",
      "# 7. Verification, validation and acceptance",
      "# 8. Approval and revision history",
      "## 8.1 Approval",
      "## 8.2 Revision history",
  };
  // The Italian titles in the same order as the English ones.
  const std::vector<std::string> it = {
      "# 1. Scopo e campo di applicazione",
      "# 2. Riferimenti",
      "# 3. Descrizione del processo e del SIS",
      "## 3.1 Descrizione del processo",
      "## 3.2 Pericoli considerati",
      "## 3.3 Panoramica del SIS",
      "# 4. Requisiti generali per tutte le SIF",
      "## 4.1 Modi operativi",
      "## 4.2 Stato sicuro e tempo di sicurezza del processo",
      "## 4.3 Interfacce",
      "## 4.4 Arresto manuale",
      "## 4.5 Reset dopo un intervento",
      "## 4.6 Bypass e override",
      "## 4.7 Diagnostica e risposta ai guasti rilevati",
      "## 4.8 Condizioni ambientali",
      "## 4.9 Alimentazioni e servizi",
      "## 4.10 Guasti di causa comune e indipendenza",
      "## 4.11 Interventi spuri",
      "## 4.12 Manutenzione e proof test",
      "## 4.13 Sicurezza informatica",
      "# 5. Funzioni strumentate di sicurezza",
      "## 5.1 Elenco delle SIF",
      "## 5.2 SRS delle singole SIF",
      "## 5.3 Requisiti di ogni SIF",
      "# 6. Requisiti del programma applicativo",
      "# 7. Verifica, validazione e accettazione",
      "# 8. Approvazione e storia delle revisioni",
      "## 8.1 Approvazione",
      "## 8.2 Storia delle revisioni",
  };
  EXPECT_EQ(intestazioni(testo({"srs_overall", false})), en);
  EXPECT_EQ(intestazioni(testo({"srs_overall", true})), it);
}

TEST(ModelloDocumentoSicurezza, ApprovalAndRevisionTablesCloseEveryText) {
  // The expected end of a text in one language: two titles without their chapter number, which
  // depends on the kind, and the two tables under them with header and separator.
  struct Atteso {
    std::string_view approvazione, storia;
    std::vector<std::string> tabella_approvazione, tabella_storia;
  };
  const Atteso en{
      "Approval",
      "Revision history",
      {"| Activity | Name | Date |", "|---|---|---|", "| Prepared by | **[to be completed]** | **[to be completed]** |",
       "| Reviewed by | {{document.reviewed_by}} | {{document.review_date}} |",
       "| Approved by | {{document.approved_by}} | {{document.approval_date}} |"},
      {"| Revision | Date | Description |", "|---|---|---|", "| 01 | **[to be completed]** | First issue |"}};
  const Atteso it{
      "Approvazione",
      "Storia delle revisioni",
      {"| Attività | Nome | Data |", "|---|---|---|", "| Preparato da | **[da completare]** | **[da completare]** |",
       "| Verificato da | {{document.reviewed_by}} | {{document.review_date}} |",
       "| Approvato da | {{document.approved_by}} | {{document.approval_date}} |"},
      {"| Revisione | Data | Descrizione |", "|---|---|---|", "| 01 | **[da completare]** | Prima emissione |"}};
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    const Atteso& a = c.italiano ? it : en;
    // The closing chapter is 16 in the plan and 8 in the SRS. A chapter added before it has to be
    // followed here.
    std::string capitolo = c.kind == "fsmp" ? "16" : "8";
    auto t = testo(c);
    auto h = intestazioni(t);
    // Guards the two index calculations below, which would wrap around on an empty list.
    ASSERT_GE(h.size(), 3u);
    // The last two headings have to be approval and revision history, in this order. Their full
    // lines are then used to cut out the sections.
    EXPECT_EQ(h[h.size() - 2], "## " + capitolo + ".1 " + std::string(a.approvazione));
    EXPECT_EQ(h[h.size() - 1], "## " + capitolo + ".2 " + std::string(a.storia));
    auto sez1 = sezione(t, h[h.size() - 2]);
    // The names and dates of the review and the approval are placeholders, while those of the
    // preparation are markers to be completed by hand.
    EXPECT_EQ(righe_tabella(sez1), a.tabella_approvazione);
    auto sez2 = sezione(t, h[h.size() - 1]);
    EXPECT_EQ(righe_tabella(sez2), a.tabella_storia);
    // The revision table is the very end of the text.
    auto ls = righe(t);
    // Compares the last line of the whole text, because the section check ignores lines that are
    // not table rows and would accept a closing paragraph.
    EXPECT_EQ(ls.back(), a.tabella_storia.back());
  }
}

TEST(ModelloDocumentoSicurezza, AbbreviationTableOfThePlan) {
  // The abbreviations are the same in both languages and stay in the same order; the meanings are
  // translated. The line by line test treats such cells as plain text, so their wording is fixed
  // here.
  const std::vector<std::string> en = {
      "| Abbreviation | Meaning |",
      "|---|---|",
      "| BPCS | Basic process control system |",
      "| FAT | Factory acceptance test |",
      "| FSA | Functional safety assessment |",
      "| FSMP | Functional safety management plan |",
      "| H&RA | Hazard and risk assessment |",
      "| HFT | Hardware fault tolerance |",
      "| LOPA | Layer of protection analysis |",
      "| MOC | Management of change |",
      "| PFDavg | Average probability of dangerous failure on demand |",
      "| PFH | Average frequency of dangerous failure per hour |",
      "| SIF | Safety instrumented function |",
      "| SIL | Safety integrity level |",
      "| SIS | Safety instrumented system |",
      "| SRS | Safety requirements of the SIS and its SIFs |",
  };
  const std::vector<std::string> it = {
      "| Abbreviazione | Significato |",
      "|---|---|",
      "| BPCS | Sistema di controllo di processo di base |",
      "| FAT | Collaudo in fabbrica |",
      "| FSA | Valutazione della sicurezza funzionale |",
      "| FSMP | Piano di gestione della sicurezza funzionale |",
      "| H&RA | Analisi dei pericoli e dei rischi |",
      "| HFT | Tolleranza ai guasti hardware |",
      "| LOPA | Analisi degli strati di protezione |",
      "| MOC | Gestione delle modifiche |",
      "| PFDavg | Probabilità media di guasto pericoloso su domanda |",
      "| PFH | Frequenza media di guasto pericoloso per ora |",
      "| SIF | Funzione strumentata di sicurezza |",
      "| SIL | Livello di integrità della sicurezza |",
      "| SIS | Sistema strumentato di sicurezza |",
      "| SRS | Specifica dei requisiti di sicurezza |",
  };
  // The result includes the header and separator rows, so the lists above contain them as well.
  EXPECT_EQ(righe_tabella(sezione(testo({"fsmp", false}), "## 2.3 Abbreviations")), en);
  EXPECT_EQ(righe_tabella(sezione(testo({"fsmp", true}), "## 2.3 Abbreviazioni")), it);
}

TEST(ModelloDocumentoSicurezza, RoleLifecycleAndStageTablesOfThePlan) {
  // The expected tables of chapters 4, 6 and 8 in one language: the chapter headings to search
  // for, the header row of each table, and the first column of the role and lifecycle tables.
  struct Lingua {
    bool italiano;
    std::string_view cap4, cap6, cap8;
    std::string intest_ruoli, intest_fasi, intest_stadi;
    std::vector<std::string> ruoli, fasi;
    std::string_view indipendente;
  };
  const Lingua lingue[] = {
      {false,
       "# 4. Organisation and responsibilities",
       "# 6. Safety lifecycle",
       "# 8. Functional safety assessment",
       "| Role | Name | Organisation | Main responsibilities |",
       "| Phase | IEC 61511-1 | Activities | Inputs | Outputs | Responsible | Verification |",
       "| Stage | When | Focus | Minimum independence |",
       {"Functional safety manager", "Project manager", "Safety engineer (SIS lead)", "H&RA facilitator",
        "SIS designer / integrator", "Application programmer", "Verifier", "FSA leader (assessor)", "Validation leader",
        "Operations manager", "Maintenance manager", "Cybersecurity responsible"},
       {"Hazard and risk assessment", "Allocation of safety functions", "Safety requirements",
        "SIS design and engineering", "Application program", "Factory acceptance test",
        "Installation and commissioning", "Safety validation", "Operation and maintenance", "Modification",
        "Decommissioning"},
       "Independent person"},
      {true,
       "# 4. Organizzazione e responsabilità",
       "# 6. Ciclo di vita di sicurezza",
       "# 8. Valutazione della sicurezza funzionale",
       "| Ruolo | Nome | Organizzazione | Responsabilità principali |",
       "| Fase | IEC 61511-1 | Attività | Ingressi | Uscite | Responsabile | Verifica |",
       "| Fase | Quando | Oggetto | Indipendenza minima |",
       {"Responsabile della sicurezza funzionale", "Project manager", "Safety engineer (responsabile SIS)",
        "Facilitatore H&RA", "Progettista / integratore SIS", "Programmatore applicativo", "Verificatore",
        "Responsabile FSA (assessor)", "Responsabile della validazione", "Responsabile esercizio",
        "Responsabile manutenzione", "Responsabile cybersecurity"},
       {"Analisi dei pericoli e dei rischi", "Allocazione delle funzioni di sicurezza",
        "Specifica dei requisiti di sicurezza", "Progettazione e ingegneria del SIS", "Programma applicativo",
        "Collaudo in fabbrica", "Installazione e messa in servizio", "Validazione di sicurezza",
        "Esercizio e manutenzione", "Modifica", "Dismissione"},
       "Persona indipendente"},
  };
  // One clause for each lifecycle phase, matched by index with fasi: the first phase has §8 and
  // the eleventh §18. A phase added to the lists needs an entry here, because the loop below reads
  // both at the same index.
  const std::vector<std::string> clausole = {"§8", "§9", "§10", "§11", "§12", "§13", "§14", "§15", "§16", "§17", "§18"};
  for (const Lingua& l : lingue) {
    SCOPED_TRACE(l.italiano ? "it" : "en");
    auto t = testo({"fsmp", l.italiano});

    auto ruoli = righe_tabella(sezione(t, l.cap4));
    // Header, separator and the twelve roles make 14 rows. The assertion protects the reads at i +
    // 2.
    ASSERT_EQ(ruoli.size(), 2 + l.ruoli.size());
    EXPECT_EQ(ruoli[0], l.intest_ruoli);
    for (std::size_t i = 0; i < l.ruoli.size(); ++i) {
      auto c = celle(ruoli[i + 2]);
      ASSERT_EQ(c.size(), 4u);
      EXPECT_EQ(c[0], l.ruoli[i]);
      // Name and organisation are the two open values of a role, which is why the item list below
      // gives these rows two values.
      EXPECT_EQ(c[1], marcatore(l.italiano));
      EXPECT_EQ(c[2], marcatore(l.italiano));
      // The duties are fixed text: neither a marker nor other bold text may appear in them.
      EXPECT_EQ(conta(c[3], "**"), 0u);
    }

    auto fasi = righe_tabella(sezione(t, l.cap6));
    ASSERT_EQ(fasi.size(), 2 + l.fasi.size());
    EXPECT_EQ(fasi[0], l.intest_fasi);
    for (std::size_t i = 0; i < l.fasi.size(); ++i) {
      auto c = celle(fasi[i + 2]);
      // Seven columns are asserted before the first two are read. The other five may change their
      // wording without failing this test.
      ASSERT_EQ(c.size(), 7u);
      EXPECT_EQ(c[0], l.fasi[i]);
      EXPECT_EQ(c[1], clausole[i]);
    }

    auto stadi = righe_tabella(sezione(t, l.cap8));
    // Header, separator and five stages. The stages are numbered from 1, and each asks for the
    // same minimum independence.
    ASSERT_EQ(stadi.size(), 7u);
    EXPECT_EQ(stadi[0], l.intest_stadi);
    for (std::size_t i = 0; i < 5; ++i) {
      auto c = celle(stadi[i + 2]);
      ASSERT_EQ(c.size(), 4u);
      EXPECT_EQ(c[0], std::to_string(i + 1));
      EXPECT_EQ(c[3], l.indipendente);
    }
  }
}

// --- Placeholders ----------------------------------------------------------------

const std::vector<std::string> CATALOGO = {
    "project.name",
    "project.code",
    "project.client",
    "project.location",
    "project.description",
    "project.manager",
    "project.safety_engineer",
    "document.title",
    "document.number",
    "document.revision",
    "document.status",
    "document.reviewed_by",
    "document.review_date",
    "document.approved_by",
    "document.approval_date",
    "date",
    "users.roles",
    "hazards.summary",
    "sif.summary",
    "srs.register",
    "sif.requirements",
    "fsa.register",
    "competence.register",
    "modifications.register",
    "documents.register",
};
// The part of the catalogue that stands for a generated table. Such a placeholder needs a line to
// itself, while the others stand inside text or table cells.
const std::set<std::string> BLOCCHI = {"users.roles",         "hazards.summary",        "sif.summary",
                                       "srs.register",        "sif.requirements",       "fsa.register",
                                       "competence.register", "modifications.register", "documents.register"};

TEST(ModelloDocumentoSicurezza, EveryPlaceholderIsKnownAndWrittenInItsSyntax) {
  std::set<std::string> catalogo(CATALOGO.begin(), CATALOGO.end());
  // The placeholders that both kinds must use: those of the information table and of the approval
  // table.
  const std::vector<std::string> comuni = {
      "project.name",         "project.code",         "project.client",       "project.location",
      "document.number",      "document.revision",    "document.status",      "date",
      "document.reviewed_by", "document.review_date", "document.approved_by", "document.approval_date"};
  // The block placeholders in the order in which the text contains them. The order is compared, so
  // moving a chapter with a generated table means changing this list.
  const std::map<std::string_view, std::vector<std::string>> blocchi = {
      {"fsmp",
       {"sif.summary", "users.roles", "competence.register", "fsa.register", "modifications.register",
        "documents.register"}},
      {"srs_overall", {"hazards.summary", "sif.summary", "srs.register", "sif.requirements"}},
  };
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    std::string_view t = testo(c);
    std::set<std::string> usati;
    std::vector<std::string> blocchi_in_ordine;
    for (const auto& l : righe(t)) {
      // The parser returns well-formed names only. A miswritten one such as "{{Project.name}}"
      // still has its braces but no entry here, so the counts differ, 1 against 0.
      auto s = segnaposti(l);
      // Every pair of braces belongs to a placeholder, in its compact form.
      EXPECT_EQ(conta(l, "{{"), s.size()) << l;
      EXPECT_EQ(conta(l, "}}"), s.size()) << l;
      for (const auto& n : s) {
        EXPECT_TRUE(catalogo.count(n)) << "unknown placeholder " << n;
        // The parser also accepts blanks inside the braces, so the exact text with no blanks is
        // searched for separately.
        EXPECT_NE(l.find("{{" + n + "}}"), std::string::npos) << l;
        usati.insert(n);
        if (BLOCCHI.count(n)) blocchi_in_ordine.push_back(n);
      }
    }
    // The expected set is exact in both directions: a placeholder that is missing fails like one
    // too many. Catalogue entries such as project.description are known but may not appear in
    // these templates without a change here.
    std::set<std::string> attesi(comuni.begin(), comuni.end());
    for (const auto& b : blocchi.at(c.kind)) attesi.insert(b);
    EXPECT_EQ(usati, attesi);
    // Unlike the set above, this list keeps repetitions, so a generated table that appears twice
    // is noticed.
    EXPECT_EQ(blocchi_in_ordine, blocchi.at(c.kind));
  }
}

TEST(ModelloDocumentoSicurezza, GeneratedTablesAreIntroducedAndStandAlone) {
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    auto ls = righe(testo(c));
    std::size_t introduzioni = 0, blocchi = 0;
    for (std::size_t i = 0; i < ls.size(); ++i) {
      auto s = segnaposti(ls[i]);
      // A line with one block placeholder counts as a block here even if it has other text; the
      // comparison below then requires that nothing else stands on it.
      bool blocco = s.size() == 1 && BLOCCHI.count(s[0]);
      if (blocco) {
        ++blocchi;
        EXPECT_EQ(ls[i], "{{" + s[0] + "}}");
        // Needed for the two lines looked back at: a blank line directly above, and above that the
        // introduction.
        ASSERT_GE(i, 2u);
        EXPECT_EQ(ls[i - 1], "");
        EXPECT_TRUE(finisce(ls[i - 2], fine_generata(c.italiano))) << ls[i - 2];
      }
      // The same rule from the other side. An introduction must be followed by a blank line and a
      // block, so one left behind after its table was removed is found as well.
      if (finisce(ls[i], fine_generata(c.italiano))) {
        ++introduzioni;
        ASSERT_LT(i + 2, ls.size());
        EXPECT_EQ(ls[i + 1], "");
        // The parser is run on the line after the blank one, which has to contain exactly one
        // placeholder, and that one from the block list.
        auto b = segnaposti(ls[i + 2]);
        EXPECT_TRUE(b.size() == 1 && BLOCCHI.count(b[0])) << ls[i + 2];
      }
      // A block placeholder never stands inside other text.
      for (const auto& n : s) {
        if (BLOCCHI.count(n)) {
          EXPECT_EQ(ls[i], "{{" + n + "}}");
        }
      }
    }
    // With both directions checked, the two totals have to agree. The fixed numbers below catch
    // the removal of an introduction together with its table, which the pair rule alone would
    // accept.
    EXPECT_EQ(introduzioni, blocchi);
    EXPECT_EQ(blocchi, c.kind == "fsmp" ? 6u : 4u);
  }
}

TEST(ModelloDocumentoSicurezza, ProjectNameStandsInTheOpeningSentenceOfTheBody) {
  // Besides the information table, the project name appears once: in the first
  // paragraph of section 1.1 of the plan and of chapter 1 of the SRS.
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    auto ls = righe(testo(c));
    // The trailing blank keeps the search precise: "# 1. " does not match chapter 10 or a section
    // of the second level.
    std::string_view intestazione = c.kind == "fsmp" ? "## 1.1 " : "# 1. ";
    std::vector<std::size_t> con_nome;
    std::size_t dopo_intestazione = 0;
    for (std::size_t i = 0; i < ls.size(); ++i) {
      // The paragraph starts two lines below its heading, after the blank line between them.
      if (inizia(ls[i], intestazione)) dopo_intestazione = i + 2;
      // Index 2 is the project row of the information table, after the header and the separator,
      // so the search starts behind it.
      if (i > 2 && ls[i].find("{{project.name}}") != std::string::npos) con_nome.push_back(i);
    }
    // Comparing lists checks the place and the number at once. If the heading is not found, the
    // expected index stays 0, which the search above cannot deliver, so the test fails.
    EXPECT_EQ(con_nome, std::vector<std::size_t>{dopo_intestazione});
  }
}

// --- Markers and the items the example project fills in ---------------------------

TEST(ModelloDocumentoSicurezza, MarkerCounts) {
  // Lines that hold a marker: the opening paragraph, the items, the preparation
  // and revision rows (and, in the plan, the twelve organisation rows).
  struct Atteso {
    // The expected number of lines with a marker and of markers in all. They differ because some
    // table rows hold two.
    std::string_view kind;
    std::size_t righe, marcatori;
  };
  // The plan has 1 opening line, 12 role rows, 18 single items, 1 preparation row and 1 revision
  // row: 33 lines, with 1 + 24 + 18 + 2 + 1 = 46 markers. The SRS has 1 + 19 + 1 + 1 = 22 lines
  // and 1 + 19 + 2 + 1 = 23 markers.
  for (const Atteso& a : {Atteso{"fsmp", 33, 46}, Atteso{"srs_overall", 22, 23}}) {
    for (bool italiano : {false, true}) {
      SCOPED_TRACE(std::string(a.kind) + (italiano ? " it" : " en"));
      std::string_view t = testo({a.kind, italiano});
      std::size_t righe_marcate = 0;
      for (const auto& l : righe(t))
        if (conta(l, marcatore(italiano)) > 0) ++righe_marcate;
      EXPECT_EQ(righe_marcate, a.righe);
      // Counted over the whole text, so a row with two markers counts twice here and once in the
      // number of lines.
      EXPECT_EQ(conta(t, marcatore(italiano)), a.marcatori);
      // A marker is always the full bold text.
      EXPECT_EQ(conta(t, italiano ? "[da completare]" : "[to be completed]"), a.marcatori);
    }
  }
}

TEST(ModelloDocumentoSicurezza, ItemsOfThePlanEndTheirLeadIn) {
  // The full lead-in of an item in both languages. With lista set, the item is a list entry and
  // its line starts with a dash.
  struct Voce {
    std::string_view en, it;
    bool lista = false;
  };
  // Sixteen of the plan's eighteen single items. The other two, validation and proof test
  // comparison, do not have the form of a lead-in followed by the marker, and are checked
  // separately below.
  const Voce voci[] = {
      {"Process units and equipment covered:", "Unità di processo e apparecchiature comprese:"},
      {"Lifecycle phases excluded from the scope and reason:", "Fasi del ciclo di vita escluse e motivo:"},
      {"Related plans and procedures:", "Piani e procedure collegati:"},
      {"National regulations and company standards applicable to the site:",
       "Leggi nazionali e standard aziendali applicabili al sito:", true},
      {"risk targets and tolerability criteria defined by the operating company:",
       "obiettivi di rischio e criteri di tollerabilità definiti dal gestore:", true},
      {"Company functional safety policy reference:", "Riferimento alla politica aziendale di sicurezza funzionale:"},
      {"Competence criteria for each role, minimum training and refresh period:",
       "Criteri di competenza per ruolo, formazione minima e periodicità di aggiornamento:"},
      {"Phase-specific planning notes and deviations:", "Note di pianificazione per fase e scostamenti:"},
      {"Verification schedule and responsible verifiers:", "Calendario delle verifiche e verificatori responsabili:"},
      {"Independence chosen for each stage and planned dates:", "Indipendenza scelta per ogni fase e date previste:"},
      {"Configuration items and baselines:", "Elementi di configurazione e baseline:"},
      {"Retention period and archive location:", "Periodo di conservazione e archivio:"},
      {"Suppliers in scope and evidence required:", "Fornitori interessati ed evidenze richieste:"},
      {"Operating and maintenance procedures, and the training of the people who use them:",
       "Procedure di esercizio e manutenzione e formazione delle persone che le applicano:"},
      {"Audit frequency and responsible auditor:", "Frequenza degli audit e auditor responsabile:"},
      {"Security risk assessment reference and responsible:",
       "Riferimento alla valutazione del rischio informatico e responsabile:"},
  };
  for (bool italiano : {false, true}) {
    SCOPED_TRACE(italiano ? "it" : "en");
    auto ls = righe(testo({"fsmp", italiano}));
    // Counts lines equal to the whole text, adding each comparison as 0 or 1. An item with more
    // words before or after its marker is therefore not found.
    auto trovate = [&](const std::string& riga) {
      std::size_t n = 0;
      for (const auto& l : ls) n += l == riga;
      return n;
    };
    for (const Voce& v : voci) {
      // Puts the line together from the optional dash, the lead-in, one blank and the marker of
      // the language.
      std::string riga = std::string(v.lista ? "- " : "") + std::string(italiano ? v.it : v.en) + " " +
                         std::string(marcatore(italiano));
      EXPECT_EQ(trovate(riga), 1u) << riga;
    }
    // The validation item follows a first sentence on its line; the proof test
    // comparison holds its marker inside the sentence.
    std::size_t validazione = 0, mesi = 0;
    std::string fine_validazione =
        std::string(italiano ? "Riferimento al piano di validazione:" : "Validation plan reference:") + " " +
        std::string(marcatore(italiano));
    std::string inizio_mesi = std::string(italiano ? "Almeno ogni " : "At least every ") +
                              std::string(marcatore(italiano)) + (italiano ? " mesi" : " months");
    for (const auto& l : ls) {
      // The line must be longer than the ending, which means that something stands before the
      // reference. A line with the reference alone would not count.
      if (finisce(l, fine_validazione) && l.size() > fine_validazione.size()) ++validazione;
      // Here the marker stands for a number of months in the middle of the sentence, so the
      // beginning of the line is compared and the rest is left open.
      if (inizia(l, inizio_mesi)) ++mesi;
    }
    EXPECT_EQ(validazione, 1u);
    EXPECT_EQ(mesi, 1u);
  }
}

// An item to fill in: a piece of text that picks out its line, and the number of markers on that
// line. The label may be a part of the line, but it must occur on one line only.
struct VoceDaCompletare {
  std::string etichetta;
  std::size_t valori;
};

// Lists the items of the plan in one language: the role rows, the single items, then the
// preparation and revision rows. Each label is searched for as plain text, so a reworded template
// line needs the same change here.
std::vector<VoceDaCompletare> voci_fsmp(bool italiano) {
  std::vector<VoceDaCompletare> r;
  // The bars on both sides tie a label to a complete table cell, so the same role named inside a
  // sentence does not match.
  const std::vector<std::pair<std::string, std::string>> organizzazione = {
      {"| Functional safety manager |", "| Responsabile della sicurezza funzionale |"},
      {"| Project manager |", "| Project manager |"},
      {"| Safety engineer (SIS lead) |", "| Safety engineer (responsabile SIS) |"},
      {"| H&RA facilitator |", "| Facilitatore H&RA |"},
      {"| SIS designer / integrator |", "| Progettista / integratore SIS |"},
      {"| Application programmer |", "| Programmatore applicativo |"},
      {"| Verifier |", "| Verificatore |"},
      {"| FSA leader (assessor) |", "| Responsabile FSA (assessor) |"},
      {"| Validation leader |", "| Responsabile della validazione |"},
      {"| Operations manager |", "| Responsabile esercizio |"},
      {"| Maintenance manager |", "| Responsabile manutenzione |"},
      {"| Cybersecurity responsible |", "| Responsabile cybersecurity |"},
  };
  // Many labels are just the beginning of a lead-in, long enough to be found on one line. The full
  // wording is the subject of the previous test.
  const std::vector<std::pair<std::string, std::string>> voci = {
      {"Process units and equipment covered:", "Unità di processo e apparecchiature comprese:"},
      {"Lifecycle phases excluded", "Fasi del ciclo di vita escluse"},
      {"Related plans and procedures:", "Piani e procedure collegati:"},
      {"National regulations and company standards", "Leggi nazionali e standard aziendali"},
      {"risk targets and tolerability criteria", "obiettivi di rischio e criteri di tollerabilità"},
      {"Company functional safety policy reference:", "Riferimento alla politica aziendale di sicurezza funzionale:"},
      {"Competence criteria for each role", "Criteri di competenza per ruolo"},
      {"Phase-specific planning notes", "Note di pianificazione per fase"},
      {"Verification schedule and responsible verifiers:", "Calendario delle verifiche e verificatori responsabili:"},
      {"Independence chosen for each stage", "Indipendenza scelta per ogni fase"},
      {"Validation plan reference:", "Riferimento al piano di validazione:"},
      {"Configuration items and baselines:", "Elementi di configurazione e baseline:"},
      {"Retention period and archive location:", "Periodo di conservazione e archivio:"},
      {"Suppliers in scope and evidence required:", "Fornitori interessati ed evidenze richieste:"},
      {"At least every", "Almeno ogni"},
      {"Operating and maintenance procedures, and the training", "Procedure di esercizio e manutenzione e formazione"},
      {"Audit frequency and responsible auditor:", "Frequenza degli audit e auditor responsabile:"},
      {"Security risk assessment reference", "Riferimento alla valutazione del rischio informatico"},
  };
  // Two values for each role, its name and its organisation.
  for (const auto& [en, it] : organizzazione) r.push_back({italiano ? it : en, 2});
  for (const auto& [en, it] : voci) r.push_back({italiano ? it : en, 1});
  r.push_back({italiano ? "| Preparato da |" : "| Prepared by |", 2});
  // The revision row has the same label in both languages. Its date is open, while its description
  // is fixed text.
  r.push_back({"| 01 |", 1});
  return r;
}

// Lists the items of the SRS in the same way. It has no role rows, so the 19 single items are
// followed directly by the preparation and revision rows.
std::vector<VoceDaCompletare> voci_srs(bool italiano) {
  const std::vector<std::pair<std::string, std::string>> voci = {
      {"SIS and process units covered:", "SIS e unità di processo interessati:"},
      {"P&IDs, cause and effect diagrams", "P&ID, matrici causa-effetto"},
      {"Company standards and specifications:", "Standard e specifiche aziendali:"},
      {"Short description of the process", "Breve descrizione del processo"},
      {"Architecture of the SIS", "Architettura del SIS"},
      {"Process operating modes considered", "Modi operativi del processo considerati"},
      {"- With other systems:", "- Con altri sistemi:"},
      {"A manual shutdown means", "Un comando di arresto manuale"},
      {"Specific reset requirements:", "Requisiti specifici di reset:"},
      {"Maintenance and start-up bypasses", "I bypass di manutenzione e di avviamento"},
      {"Diagnostic functions of sensors", "Funzioni diagnostiche di sensori"},
      {"Ambient temperature, humidity", "Temperatura ambiente, umidità"},
      {"Power supplies, uninterruptible power", "Alimentazioni elettriche, continuità"},
      {"Measures to limit common cause failures", "Misure per limitare i guasti di causa comune"},
      {"Maximum tolerable spurious trip rate", "Frequenza massima tollerabile di interventi spuri"},
      {"Test facilities, test procedures", "Predisposizioni di prova, procedure di prova"},
      {"Countermeasures resulting from the SIS security", "Contromisure derivanti dalla valutazione"},
      {"Specific application program requirements:", "Requisiti specifici del programma applicativo:"},
      {"Acceptance criteria and responsible persons:", "Criteri di accettazione e responsabili:"},
  };
  // Each label is chosen by language and stands for one value.
  std::vector<VoceDaCompletare> r;
  for (const auto& [en, it] : voci) r.push_back({italiano ? it : en, 1});
  r.push_back({italiano ? "| Preparato da |" : "| Prepared by |", 2});
  r.push_back({"| 01 |", 1});
  return r;
}

TEST(ModelloDocumentoSicurezza, EachItemLabelNamesExactlyOneMarkerLine) {
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    auto voci = c.kind == "fsmp" ? voci_fsmp(c.italiano) : voci_srs(c.italiano);
    // 12 roles, 18 single items and 2 closing rows make 32 for the plan; 19 and 2 make 21 for the
    // SRS. Adding an item to a template also changes the marker counts above.
    EXPECT_EQ(voci.size(), c.kind == "fsmp" ? 32u : 21u);
    auto ls = righe(testo(c));
    for (const auto& v : voci) {
      std::size_t righe_con_etichetta = 0;
      for (const auto& l : ls) {
        // Lines with the label are counted whether or not they hold a marker. A label that also
        // occurs in ordinary text fails on the marker count and again on the number of lines.
        if (l.find(v.etichetta) == std::string::npos) continue;
        ++righe_con_etichetta;
        // The line holds as many markers as the item has values.
        EXPECT_EQ(conta(l, marcatore(c.italiano)), v.valori) << l;
      }
      EXPECT_EQ(righe_con_etichetta, 1u) << v.etichetta;
    }
  }
}

TEST(ModelloDocumentoSicurezza, FillingEveryItemLeavesOnlyTheExplanatoryMarker) {
  for (const Caso& c : CASI) {
    SCOPED_TRACE(nome_caso(c));
    auto voci = c.kind == "fsmp" ? voci_fsmp(c.italiano) : voci_srs(c.italiano);
    // Remembers which items found their line, so that a label hidden behind an earlier one in the
    // list is reported by name.
    std::vector<bool> usata(voci.size(), false);
    auto ls = righe(testo(c));
    const std::string m(marcatore(c.italiano));
    // Line by line, the first label in list order that the line contains fills
    // its markers from left to right.
    for (auto& l : ls) {
      // Goes through a local copy of the lines and skips those without a marker, so a label in
      // ordinary text cannot use up an item.
      if (l.find(m) == std::string::npos) continue;
      for (std::size_t i = 0; i < voci.size(); ++i) {
        if (l.find(voci[i].etichetta) == std::string::npos) continue;
        usata[i] = true;
        // Each round replaces the leftmost marker that is left. The inserted word contains no
        // marker, so the next search moves on to the second cell of a row with two values.
        for (std::size_t k = 0; k < voci[i].valori; ++k) {
          auto p = l.find(m);
          // Prevents a replace at an invalid position if the line has fewer markers than the item
          // has values.
          if (p == std::string::npos) break;
          l.replace(p, m.size(), "VALUE");
        }
        // One item per line: later labels are not tried once a label has matched.
        break;
      }
    }
    for (std::size_t i = 0; i < voci.size(); ++i) EXPECT_TRUE(usata[i]) << voci[i].etichetta;
    std::vector<std::size_t> restanti;
    for (std::size_t i = 0; i < ls.size(); ++i)
      if (ls[i].find(m) != std::string::npos) restanti.push_back(i);
    // Index 11 follows the ten table rows and the blank line. No item label matches that
    // paragraph, so its marker stays; a second index here means a marker that no item covers, or
    // an item with too few values.
    EXPECT_EQ(restanti, std::vector<std::size_t>{11}) << "only the opening paragraph keeps its marker";
  }
}

}  // namespace
}  // namespace vlm
