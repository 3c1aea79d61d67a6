#include "report/griglia_ce.h"

#include "db/entita.h"
#include "prova/entita.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

using Segni = std::vector<std::optional<std::int64_t>>;

// Matrices, points, SIFs and input devices written straight into a real project file.
class GrigliaCeProva : public ::testing::Test {
 protected:
  void SetUp() override {
    p.esegui(R"SQL(
INSERT INTO hazard (id, global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure', 4, 2, 'high', 2, 'T', 'T');
INSERT INTO device (id, global_uid, device_type, manufacturer, model, sil_capable, created_at, updated_at)
  VALUES (1, 'd-1', 'input', 'Acme', 'PT3', 2, 'T', 'T'), (2, 'd-2', 'output', 'Valvco', 'XV', 2, 'T', 'T');
)SQL");
  }
  Json matrice(std::int64_t id) {
    auto r = entita_carica(p.c(), "ce_matrix", id);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : Json();
  }
  GrigliaCe griglia(const std::vector<std::int64_t>& ids, bool italiano = false) {
    std::vector<Json> m;
    for (auto id : ids) m.push_back(matrice(id));
    auto g = griglia_ce_costruisci(ContestoReport{p.c(), italiano, italiano}, m);
    EXPECT_TRUE(g.ok()) << (g.ok() ? "" : prove::errore_testo(g.errore()));
    return g.ok() ? *g : GrigliaCe{};
  }
  prove::ProgettoProva p;
};

TEST_F(GrigliaCeProva, EmptyListStillHasItsTitles) {
  for (bool italiano : {false, true}) {
    auto g = griglia({}, italiano);
    EXPECT_TRUE(g.effetti.empty());
    EXPECT_TRUE(g.righe.empty());
    ASSERT_EQ(g.intestazioni.size(), COLONNE_GRIGLIA_CE);
  }
  EXPECT_EQ(griglia({}).intestazioni,
            (std::vector<std::string>{"Matrix code", "Hazard", "SIF", "SIL achieved", "Cause description", "Tag",
                                      "Description", "Trip condition", "Trip value", "Units"}));
}

TEST_F(GrigliaCeProva, EffectsInOrderOfFirstAppearanceAndMarksByOwnTarget) {
  p.esegui(R"SQL(
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, sil_target, cause_description, input_description,
  created_at, updated_at) VALUES
  (1, 'm-1', 1, 'CE-01', 2, 'High pressure', 'unused', 'T', 'T'),
  (2, 'm-2', NULL, 'CE-02', 3, 'Low level', 'Level switch on V-2', 'T', 'T'),
  (3, 'm-3', 1, 'CE-03', 0, 'Cold', '', 'T', 'T');
INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, description, action_type, units, created_at, updated_at)
  VALUES
  ('io-1', 1, 'output', 'XV-101', 'Inlet valve', 'close', '', 'T', 'T'),
  ('io-2', 1, 'output', 'PT-2', 'second', '', '', 'T', 'T'),
  ('io-3', 1, 'output', 'PT-10', 'first', 'trip', '', 'T', 'T'),
  ('io-4', 1, 'input', 'PT-9', 'Later input', '', 'psi', 'T', 'T'),
  ('io-5', 1, 'input', 'PT-10', 'Pressure', '', 'barg', 'T', 'T'),
  ('io-6', 1, 'output', 'XV-101', 'Duplicate', 'open', '', 'T', 'T'),
  ('io-7', 2, 'output', 'XV-101', 'Other matrix', 'vent', '', 'T', 'T'),
  ('io-8', 2, 'output', 'pt-1', 'lower', '', '', 'T', 'T'),
  ('io-9', 2, 'output', 'PT-1', 'upper', '', '', 'T', 'T'),
  ('io-10', 3, 'output', 'XV-101', '', '', '', 'T', 'T'),
  ('io-11', 3, 'input', 'TT-1', 'Temperature', '', 'C', 'T', 'T');
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, sil_target, sil_achieved, created_at, updated_at)
  VALUES (1, 's-1', 1, 'SIF001', 'Trip', 2, 2, 'T', 'T'), (2, 's-2', 3, 'SIF002', 'Cold trip', 1, NULL, 'T', 'T'),
  (3, 's-3', NULL, 'SIF003', 'Unlinked', 1, 1, 'T', 'T');
INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, trip_condition, trip_value, sort_order) VALUES
  ('a-1', 1, 1, 'input', '>=', 2.5, 0), ('a-2', 1, 1, 'input', '', 3, 1), ('a-3', 1, 1, 'input', 'HH', NULL, 2),
  ('a-4', 1, 2, 'output', 'never', 9, 3), ('a-5', 3, 1, 'input', 'LL', 1, 0);
)SQL");
  const auto g = griglia({1, 2, 3});
  // The first matrix's new tags in tag order (PT-10 before PT-2, the first XV-101 kept),
  // then the second matrix's new tags (upper case before lower case); none from the third.
  ASSERT_EQ(g.effetti.size(), 5u);
  const std::vector<std::vector<std::string>> effetti = {{"PT-10", "first", "trip"},
                                                         {"PT-2", "second", ""},
                                                         {"XV-101", "Inlet valve", "close"},
                                                         {"PT-1", "upper", ""},
                                                         {"pt-1", "lower", ""}};
  for (std::size_t i = 0; i < effetti.size(); ++i) {
    EXPECT_EQ(g.effetti[i].tag, effetti[i][0]) << i;
    EXPECT_EQ(g.effetti[i].descrizione, effetti[i][1]) << i;
    EXPECT_EQ(g.effetti[i].tipo_azione, effetti[i][2]) << i;
  }
  struct Caso {
    std::vector<std::string> celle;
    Segni segni;
  } casi[] = {
      // The smaller input tag; the linked SIF's three input devices (an empty condition
      // skipped, the output device never read; REAL values as the JSON writer prints them).
      // With no logic solver nor final element the SIF is incomplete, and says so by its SIL.
      {{"CE-01", "HZ001", "SIF001", "2 · Incomplete", "High pressure", "PT-10", "Pressure", ">=; HH", "2.5; 3.0",
        "barg"},
       {2, 2, 2, std::nullopt, std::nullopt}},
      // No hazard, no linked SIF, no input point: the matrix's own input description.
      {{"CE-02", "", "", "", "Low level", "", "Level switch on V-2", "", "", ""},
       {std::nullopt, std::nullopt, 3, 3, 3}},
      // SIL achieved null leaves only the mark of a SIF without devices; target 0 is a mark of 0.
      {{"CE-03", "HZ001", "SIF002", "Incomplete", "Cold", "TT-1", "Temperature", "", "", "C"},
       {std::nullopt, std::nullopt, 0, std::nullopt, std::nullopt}},
  };
  ASSERT_EQ(g.righe.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(g.righe[i].celle, casi[i].celle) << i;
    EXPECT_EQ(g.righe[i].segni, casi[i].segni) << i;
  }
  // The order of the given list is kept; a deleted hazard empties cell 2.
  p.esegui("DELETE FROM hazard");
  const auto inversa = griglia({3, 1});
  EXPECT_EQ(inversa.effetti.at(0).tag, "XV-101");
  EXPECT_EQ(inversa.righe.at(0).celle.at(0), "CE-03");
  EXPECT_EQ(inversa.righe.at(0).celle.at(1), "");
  EXPECT_EQ(inversa.righe.at(1).celle.at(1), "");

  // A SIF whose current verification was calculated with a subsystem without devices
  // claims no SIL: "Incomplete" in place of its stored SIL, and its current data no longer
  // give the figures verified.
  p.esegui(R"SQL(
INSERT INTO sil_verification (global_uid, sif_id, revision_number, is_current, pfd_calculated, sil_achieved,
  verification_date, calculation_breakdown_snapshot, created_at, updated_at)
  VALUES ('v-1', 1, 1, 1, 0.5, 0, '2026-01-01',
          '{"valoreMetrica":0.5,"dettaglio":{"uscita":{"disponibile":false}}}', 'T', 'T');
)SQL");
  EXPECT_EQ(griglia({1}).righe.at(0).celle.at(3), "Incomplete · Changed since verification (revision 1)");
  EXPECT_EQ(griglia({1}, true).righe.at(0).celle.at(3), "Incompleta · Modificata dopo la verifica (revisione 1)");
}

TEST_F(GrigliaCeProva, MatrixWithInputsOnlyStillGetsARow) {
  p.esegui(R"SQL(
INSERT INTO ce_matrix (id, global_uid, matrix_id, sil_target, created_at, updated_at) VALUES (1, 'm-1', 'CE-01', 1, 'T', 'T');
INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, created_at, updated_at)
  VALUES ('io-1', 1, 'input', 'PT-1', 'T', 'T');
)SQL");
  const auto g = griglia({1});
  EXPECT_TRUE(g.effetti.empty());
  ASSERT_EQ(g.righe.size(), 1u);
  EXPECT_TRUE(g.righe[0].segni.empty());
  EXPECT_EQ(g.righe[0].celle.at(5), "PT-1");
}

TEST_F(GrigliaCeProva, RowsOfUnexpectedShapeGiveEmptyTexts) {
  // Rows that are not what the database gives: a matrix without id or target, values of
  // other types. No error, empty texts and no marks.
  const std::vector<Json> matrici = {Json{{"matrix_id", 7}, {"hazard_id", "1"}, {"sil_target", 2.0}}, Json::array()};
  auto g = griglia_ce_costruisci(ContestoReport{p.c(), false, false}, matrici);
  VLM_ATTESO_OK(g);
  ASSERT_EQ(g->righe.size(), 2u);
  EXPECT_EQ(g->righe[0].celle, (std::vector<std::string>{"7", "", "", "", "", "", "", "", "", ""}));
  EXPECT_EQ(g->righe[1].celle, std::vector<std::string>(10, ""));
}

TEST(TagConfronta, PlainBytes) {
  struct Caso {
    const char* a;
    const char* b;
    bool prima;
  } casi[] = {
      {"PT-10", "PT-2", true}, {"PT-2", "PT-10", false}, {"PT-1", "pt-1", true},  {"PT", "PT-1", true},
      {"PT-1", "PT", false},   {"PT-1", "PT-1", false},  {"Z", "\xc3\xa9", true},
  };
  for (const auto& c : casi)
    EXPECT_EQ(tag_confronta(Json{{"tag_number", c.a}}, Json{{"tag_number", c.b}}), c.prima) << c.a << " " << c.b;
  // A missing tag is the empty text.
  EXPECT_TRUE(tag_confronta(Json::object(), Json{{"tag_number", "A"}}));
}

TEST(ValoriColonnaUnisci, NonEmptyTextsJoined) {
  const Json a{{"v", "x"}}, b{{"v", ""}}, c{{"v", nullptr}}, d{{"v", 2.5}}, e = Json::object();
  struct Caso {
    std::vector<const Json*> righe;
    const char* atteso;
  } casi[] = {
      {{}, ""},
      {{&b, &c, &e}, ""},
      {{&a, &b, &d}, "x; 2.5"},
      {{&d}, "2.5"},
  };
  for (const auto& k : casi) EXPECT_EQ(valori_colonna_unisci(k.righe, "v"), k.atteso);
}

}  // namespace
}  // namespace vlm
