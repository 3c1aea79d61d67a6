#include "pdf/documento.h"

#include "pdf/registrazione.h"
#include "prova/pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vlm {
namespace {

using prove::operazioni;
using Tipo = Operazione::Tipo;

const double ASC9 = 9 * 1854.0 / 2048 * 0.352778;
const double RIGA9 = 9 * 1.22 * 0.352778;

// The recording of one section of blocks on a default page.
Registrazione registra(std::vector<BloccoPdf> blocchi, std::string titolo_sezione = "") {
  DocumentoPdf d = documento_pdf_predefinito();
  d.sezioni = {SezionePdf{std::move(titolo_sezione), std::move(blocchi), false}};
  auto r = documento_pdf_registra(d);
  EXPECT_FALSE(r.errore.has_value());
  return std::move(r.registrazione);
}

BloccoParagrafo paragrafo(std::string testo) { return BloccoParagrafo{{FrammentoTesto{std::move(testo)}}}; }

const Operazione& unico_testo(const Registrazione& r, const std::string& testo) {
  const auto t = prove::testi(r, 0, testo);
  if (t.size() != 1) ADD_FAILURE() << testo << " drawn " << t.size() << " times";
  static const Operazione vuota;
  return t.empty() ? vuota : *t[0];
}

std::vector<const Operazione*> rettangoli(const Registrazione& r, Tipo tipo, Colore colore) {
  return operazioni(r, 0, [&](const Operazione& o) { return o.tipo == tipo && o.colore == colore; });
}

TEST(Blocchi, SpacingAndSignatureBoxes) {
  // Spazio of 3 units adds 12 mm after the paragraph's line and its 1.5 mm.
  const Registrazione s = registra({paragrafo("p1"), BloccoSpazio{3}, paragrafo("p2")});
  EXPECT_NEAR(unico_testo(s, "p2").y - unico_testo(s, "p1").y, RIGA9 + 1.5 + 12, 1e-9);

  const Registrazione f = registra({BloccoFirme{{"prepared", "checked", "approved"}}, paragrafo("after")});
  const auto bordi = operazioni(f, 0, [](const Operazione& o) { return o.tipo == Tipo::Bordo && o.altezza == 37; });
  ASSERT_EQ(bordi.size(), 3u);
  for (const auto* b : bordi) EXPECT_NEAR(b->larghezza, (180.0 - 8) / 3, 1e-9);
  EXPECT_NEAR(bordi[1]->x - bordi[0]->x, (180.0 - 8) / 3 + 4, 1e-9);
  EXPECT_EQ(unico_testo(f, "PREPARED").faccia, 1);
  EXPECT_EQ(prove::testi(f, 0, "Signature").size(), 3u);
  // The block advances the cursor by 43 mm from where it starts (2 mm above the boxes).
  EXPECT_NEAR(unico_testo(f, "after").y - (bordi[0]->y - 2), 43 + ASC9, 1e-9);
}

TEST(Blocchi, KeyValueGridChoosesCellsPerRow) {
  const Colore chiave{241, 245, 249};
  const Registrazione sei =
      registra({BloccoCampi{{{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}, {"E", "5"}, {"F", "6"}}}});
  const auto celle = rettangoli(sei, Tipo::Riempimento, chiave);
  ASSERT_EQ(celle.size(), 6u);
  std::set<double> righe;
  for (const auto* c : celle) {
    righe.insert(c->y);
    EXPECT_NEAR(c->larghezza, 0.38 * 60, 1e-9);
  }
  EXPECT_EQ(righe.size(), 2u);

  // A value with a line break: the short pairs before it form a partial row, it takes a
  // full-width row with a 22 % key column, the rest go on in a new row.
  const Registrazione misto =
      registra({BloccoValori{{{"A", "1"}, {"B", "2"}, {"C", "x\ny"}, {"D", "4"}, {"E", "5"}, {"F", "   "}}}});
  const auto chiavi = rettangoli(misto, Tipo::Riempimento, chiave);
  ASSERT_EQ(chiavi.size(), 6u);
  EXPECT_NEAR(chiavi[2]->larghezza, 0.22 * 180, 1e-9);
  EXPECT_GT(chiavi[2]->y, chiavi[1]->y);
  EXPECT_GT(chiavi[3]->y, chiavi[2]->y);
  // The partial row outlines its empty third cell too: 3 cells x 2 outlines.
  const auto bordi_prima =
      operazioni(misto, 0, [&](const Operazione& o) { return o.tipo == Tipo::Bordo && o.y == chiavi[0]->y; });
  EXPECT_EQ(bordi_prima.size(), 6u);
  EXPECT_EQ(prove::testi(misto, 0, "\xE2\x80\x94").size(), 1u);  // a blank value prints a dash
  EXPECT_EQ(prove::testi(misto, 0, "y").size(), 1u);

  // Intestazione in the body: one full-width cell with each line on its own line.
  DocumentoPdf d = documento_pdf_predefinito();
  d.copertina = true;
  d.sezioni = {SezionePdf{"", {BloccoIntestazione{"Label", {"a", "b"}}}, false}};
  const Registrazione corpo = documento_pdf_registra(d).registrazione;
  const auto a = prove::testi(corpo, 1, "a");
  const auto b = prove::testi(corpo, 1, "b");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_NEAR(b[0]->y - a[0]->y, 8 * 1.22 * 0.352778, 1e-9);
}

TEST(Blocchi, KeyValueRowTallerThanAPageContinuesOnTheNextPage) {
  std::string lungo;
  for (int i = 0; i < 200; ++i) lungo += (i ? "\n" : "") + std::string("entry ") + std::to_string(i);
  DocumentoPdf d = documento_pdf_predefinito();
  d.sezioni = {SezionePdf{"", {BloccoCampi{{{"Short", "1"}, {"Description", lungo}, {"After", "2"}}}}, false}};
  const Registrazione r = documento_pdf_registra(d).registrazione;
  ASSERT_GE(r.pagine.size(), 3u);
  std::set<std::string> viste;
  for (std::size_t p = 0; p < r.pagine.size(); ++p) {
    for (const auto* op : operazioni(r, p, [](const Operazione& o) { return o.tipo == Tipo::Testo; })) {
      if (!op->testo.starts_with("entry ")) continue;
      EXPECT_TRUE(viste.insert(op->testo).second) << op->testo;
      EXPECT_LT(op->y, 297 - 18) << op->testo;
    }
    for (const auto* op : operazioni(r, p, [](const Operazione& o) { return o.tipo == Tipo::Bordo; }))
      EXPECT_LE(op->y + op->altezza, 297 - 18 + 1e-9);
  }
  EXPECT_EQ(viste.size(), 200u);
  // The key is printed once, on the row's first band.
  std::size_t chiavi = 0;
  for (std::size_t p = 0; p < r.pagine.size(); ++p) chiavi += prove::testi(r, p, "Description").size();
  EXPECT_EQ(chiavi, 1u);
}

TEST(Blocchi, HeaderBlockGoesToTheFirstPageHeaderWithoutCover) {
  const Registrazione r =
      registra({BloccoIntestazione{"SRS-001", {"Rev. 2", " ", "Approved"}}, paragrafo("body")}, "Section");
  const Operazione& etichetta = unico_testo(r, "SRS-001");
  EXPECT_NEAR(etichetta.x + testo_larghezza("SRS-001", {7.5, {}, true, false}), 195, 1e-9);
  EXPECT_EQ(unico_testo(r, "Rev. 2").dimensione, 9.5);
  EXPECT_EQ(unico_testo(r, "Approved").dimensione, 8);
  EXPECT_TRUE(rettangoli(r, Tipo::Riempimento, {241, 245, 249}).empty());  // not drawn again in the body
}

TEST(Blocchi, BoxesSummaryImageAndHeadings) {
  // A section with boxes prints neither its title nor the document title.
  const Registrazione q = registra({BloccoRiquadri{{{"sil", "3"},
                                                    {"pfd", "a long value that will not fit and is shown whole"},
                                                    {"rrf", ""},
                                                    {"doc", "SRS-EX-U100-SIF001-PRESSURE"}}}},
                                   "Boxes");
  EXPECT_TRUE(prove::testi(q, 0, "Boxes").empty());
  EXPECT_TRUE(prove::testi(q, 0, "Document").empty());
  EXPECT_EQ(unico_testo(q, "SIL").faccia, 1);
  EXPECT_EQ(unico_testo(q, "3").dimensione, 14);
  EXPECT_EQ(unico_testo(q, "\xE2\x80\x94").dimensione, 11);
  // A value wider than its box is shown whole, in smaller type, on more lines when one
  // does not hold it (a code breaks after its hyphens), inside the value band of its box.
  auto nel_riquadro = [&](int i) {
    std::string testo;
    for (const auto* o : operazioni(q, 0, [&](const Operazione& o) {
           return o.tipo == Tipo::Testo && o.x >= 15 + 45.0 * i && o.x < 15 + 45.0 * (i + 1) && o.y > 24 + 10 &&
                  o.y < 24 + 21;
         })) {
      EXPECT_GE(o->dimensione, 7) << o->testo;
      EXPECT_LT(o->dimensione, 11) << o->testo;
      EXPECT_LE(o->x + testo_larghezza(o->testo, {o->dimensione, {}, i == 0, false}), 15 + 45.0 * (i + 1) - 3)
          << o->testo;
      if (!testo.empty() && testo.back() != '-') testo += ' ';
      testo += o->testo;
    }
    return testo;
  };
  EXPECT_EQ(nel_riquadro(1), "a long value that will not fit and is shown whole");
  EXPECT_EQ(nel_riquadro(3), "SRS-EX-U100-SIF001-PRESSURE");
  EXPECT_EQ(unico_testo(q, "PRESSURE").dimensione, unico_testo(q, "SRS-EX-U100-SIF001-").dimensione);

  const Registrazione e = registra({BloccoRiepilogo{{}, "Total", "16"}});
  EXPECT_EQ(unico_testo(e, "Total").dimensione, 13);
  EXPECT_EQ(operazioni(e, 0, [](const Operazione& o) { return o.tipo == Tipo::Linea; }).size(), 3u + 2u);

  const std::string png = prove::png_crea(2000, 1000, [](int, int) { return 0xFF336699u; });
  const Registrazione i = registra({BloccoImmagine{png, "caption"}, BloccoImmagine{"garbage", "only caption"}});
  const auto img = operazioni(i, 0, [](const Operazione& o) { return o.tipo == Tipo::Immagine; });
  ASSERT_EQ(img.size(), 1u);
  EXPECT_DOUBLE_EQ(img[0]->x, 15);
  EXPECT_DOUBLE_EQ(img[0]->larghezza, 60);
  EXPECT_DOUBLE_EQ(img[0]->altezza, 30);
  EXPECT_EQ(unico_testo(i, "caption").faccia, 2);
  EXPECT_EQ(unico_testo(i, "only caption").faccia, 2);

  for (std::uint8_t livello : std::initializer_list<std::uint8_t>{0, 3, 7}) {
    const Registrazione t = registra({BloccoTitolo{"Heading", livello}});
    EXPECT_EQ(unico_testo(t, "Heading").dimensione, 9.5) << int(livello);
  }
  EXPECT_EQ(unico_testo(registra({BloccoTitolo{"Heading", 1}}), "Heading").dimensione, 13);
  EXPECT_EQ(unico_testo(registra({BloccoTitolo{"Heading", 2}}), "Heading").dimensione, 11);
}

TEST(Blocchi, FooterTextKeepsItsEmphasis) {
  DocumentoPdf d = documento_pdf_predefinito();
  d.piede = "  Internal **only** use ";
  const Registrazione r = documento_pdf_registra(d).registrazione;
  EXPECT_EQ(unico_testo(r, "only").faccia, 1);
  EXPECT_EQ(unico_testo(r, "only").dimensione, 7);
  EXPECT_EQ(unico_testo(r, "Internal ").faccia, 0);
}

std::vector<double> larghezze_prima_riga(const Registrazione& r) {
  // The outlines of the first body row, left to right.
  const auto bordi = operazioni(r, 0, [](const Operazione& o) { return o.tipo == Tipo::Bordo; });
  std::vector<double> out;
  for (const auto* b : bordi)
    if (b->y == bordi.front()->y) out.push_back(b->larghezza);
  return out;
}

TEST(Tabelle, ColumnWidthsFollowWeightsAndNaturalWidths) {
  const std::vector<std::string> tre{"A", "B", "C"};
  const std::vector<std::vector<std::string>> riga{{"a", "b", "c"}};
  struct Caso {
    std::vector<std::uint64_t> pesi;
    std::vector<double> attese;
  };
  for (const auto& c :
       std::vector<Caso>{{{1, 2, 1}, {45, 90, 45}}, {{1, 2}, {60, 60, 60}}, {{0, 2, 0}, {45, 90, 45}}}) {
    const auto w = larghezze_prima_riga(registra({BloccoTabella{tre, riga, {}, c.pesi, {}}}));
    ASSERT_EQ(w.size(), 3u);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(w[j], c.attese[j], 1e-9);
  }
  // A column whose natural width exceeds its share keeps it; the others share the rest.
  std::string lunga;
  while (testo_larghezza(lunga, {8, {}, false, false}) < 80) lunga += "m";
  const Registrazione r = registra({BloccoTabella{tre, {{lunga, "b", "c"}}, {}, {1, 4, 1}, {}}});
  const auto w = larghezze_prima_riga(r);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_NEAR(w[0], 48.6, 1e-9);  // 45 + 3.6, above its share of 30
  EXPECT_NEAR(w[1], (180 - 48.6) * 4 / 5, 1e-9);
  EXPECT_NEAR(w[2], (180 - 48.6) / 5, 1e-9);
  // The 80 mm word is broken across lines of its 48.6 mm column.
  const auto pezzi = operazioni(r, 0, [](const Operazione& o) { return o.tipo == Tipo::Testo && o.testo[0] == 'm'; });
  EXPECT_EQ(pezzi.size(), 2u);
}

TEST(Tabelle, NarrowLongTablesPrintInTwoHalves) {
  BloccoTabella t{{"Tag", "Val"}, {}, {}, {}, {}};
  for (int i = 0; i < 9; ++i) t.righe.push_back({"t" + std::to_string(i), "v" + std::to_string(i)});
  const Registrazione r = registra({t});
  EXPECT_EQ(prove::testi(r, 0, "Tag").size(), 2u);
  // Five rows of four cells; row 1 holds t0 on the left and t5 on the right; the last right half is empty.
  EXPECT_EQ(operazioni(r, 0, [](const Operazione& o) { return o.tipo == Tipo::Bordo; }).size(), 20u);
  EXPECT_DOUBLE_EQ(unico_testo(r, "t0").y, unico_testo(r, "t5").y);
  EXPECT_DOUBLE_EQ(unico_testo(r, "t4").y, unico_testo(r, "v4").y);
  EXPECT_GT(unico_testo(r, "t5").x, unico_testo(r, "v0").x);
  // Alternate shading starts with the second row.
  const auto alterne = rettangoli(r, Tipo::Riempimento, {248, 250, 252});
  ASSERT_EQ(alterne.size(), 2u);
  EXPECT_LT(alterne[0]->y, unico_testo(r, "t1").y);
  EXPECT_GT(alterne[0]->y + alterne[0]->altezza, unico_testo(r, "t1").y);
  // Three columns and twenty rows print normally.
  BloccoTabella tre{{"A", "B", "C"}, std::vector<std::vector<std::string>>(20, {"x", "y", "z"}), {}, {}, {}};
  EXPECT_EQ(prove::testi(registra({tre}), 0, "A").size(), 1u);
}

TEST(Tabelle, CellTextsColoursAndMarkup) {
  BloccoTabella t{{"Tag", "Remark"},
                  {{"PT-101\nsecondary note", "**bold**"}, {"dark", "light"}},
                  {false, true},
                  {},
                  {{}, {{true, 15, 23, 42}, {true, 248, 215, 218}}}};
  const Registrazione r = registra({t});
  EXPECT_EQ(unico_testo(r, "PT-101").dimensione, 8);
  const Operazione& nota = unico_testo(r, "secondary note");
  EXPECT_EQ(nota.dimensione, 7);
  EXPECT_EQ(nota.faccia, 2);
  EXPECT_EQ(nota.colore, (Colore{100, 116, 139}));
  EXPECT_EQ(unico_testo(r, "**bold**").faccia, 0);  // a section's table prints the markers
  EXPECT_EQ(unico_testo(r, "dark").colore, (Colore{255, 255, 255}));
  EXPECT_EQ(unico_testo(r, "light").colore, (Colore{30, 41, 59}));
  EXPECT_EQ(rettangoli(r, Tipo::Riempimento, {15, 23, 42}).size(), 2u);  // header band and the dark cell
  // Right-aligned column: the text ends 1.5 mm inside the cell.
  const auto bordi = operazioni(r, 0, [](const Operazione& o) { return o.tipo == Tipo::Bordo; });
  const Operazione& light = unico_testo(r, "light");
  EXPECT_NEAR(light.x + testo_larghezza("light", {8, {}, false, false}), 15 + 180 - 1.5, 1e-9);
  EXPECT_EQ(bordi.size(), 4u);

  const Registrazione md = registra({BloccoMarkdown{"| Tag | Remark |\n|---|---|\n| x | **bold** |"}});
  EXPECT_EQ(unico_testo(md, "bold").faccia, 1);
  // A table with titles and no rows prints its header band only.
  const Registrazione vuota = registra({BloccoTabella{{"Only"}, {}, {}, {}, {}}});
  EXPECT_EQ(rettangoli(vuota, Tipo::Riempimento, {15, 23, 42}).size(), 1u);
  EXPECT_TRUE(operazioni(vuota, 0, [](const Operazione& o) { return o.tipo == Tipo::Bordo; }).empty());
}

}  // namespace
}  // namespace vlm
