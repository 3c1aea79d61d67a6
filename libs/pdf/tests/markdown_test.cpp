/*
 * Runs Markdown strings through the block parser and compares the whole block list, so a missing,
 * extra or reordered block fails the case. Expected blocks are built with two short helpers for
 * paragraphs and plain fragments.
 */
#include "pdf/markdown.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlm {
namespace {

BloccoParagrafo par(std::vector<FrammentoTesto> f) { return BloccoParagrafo{std::move(f)}; }
FrammentoTesto t(std::string s) { return {std::move(s), false, false}; }

TEST(Markdown, CasesGiveTheListedBlocks) {
  struct Caso {
    const char* testo;
    std::vector<BloccoPdf> blocchi;
  };
  // Shared by two cases: a separator row repeated among the body rows must vanish and leave the
  // same table.
  BloccoTabella tre_righe{{"A", "B"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}}, {}, {}, {}};
  // Rows keep their own cell count, neither padded nor cut to the titles. A heading needs one to
  // three hashes and a space, otherwise the line stays paragraph text. Style markers carry across
  // line feeds within a paragraph.
  const std::vector<Caso> casi{
      {"# Title\nline one\nline two\n\n", {BloccoTitolo{"Title", 1}, par({t("line one\nline two")})}},
      {"- one\n- two\ntext", {BloccoElenco{{"one", "two"}}, par({t("text")})}},
      {"| A | B |\n|---|---|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |", {tre_righe}},
      {"| A | B |\n|---|---|\n| 1 | 2 |\n|---|---|\n| 3 | 4 |\n| 5 | 6 |", {tre_righe}},
      {"| A | B | C |\n| 1 |\n| 1 | 2 | 3 | 4 |",
       {BloccoTabella{{"A", "B", "C"}, {{"1"}, {"1", "2", "3", "4"}}, {}, {}, {}}}},
      {"| A |\n| 1 |\ntext\n\n| B |\n| 2 |",
       {BloccoTabella{{"A"}, {{"1"}}, {}, {}, {}}, par({t("text")}), BloccoTabella{{"B"}, {{"2"}}, {}, {}, {}}}},
      {"   - indented item", {BloccoElenco{{"indented item"}}}},
      {"#hash\n#### four", {par({t("#hash\n#### four")})}},
      {"## Two\n### Three", {BloccoTitolo{"Two", 2}, BloccoTitolo{"Three", 3}}},
      {"a\n***\nb", {par({t("a\n"), FrammentoTesto{"\nb", true, true}})}},
      {"before\n|---|\nafter", {par({t("before")}), par({t("after")})}},
      {"\n  \n\n", {}},
      {"**bold** line\r\nnext", {par({FrammentoTesto{"bold", true, false}, t(" line\nnext")})}},
      {"* star item\nplain", {BloccoElenco{{"star item"}}, par({t("plain")})}},
  };
  for (const auto& c : casi) EXPECT_EQ(markdown_blocchi(c.testo), c.blocchi) << c.testo;
}

}  // namespace
}  // namespace vlm
