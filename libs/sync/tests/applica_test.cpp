#include "sync/applica.h"
#include "flusso_prova.h"
#include "sync/raccolta.h"
#include "sync/unici.h"

namespace vlm::sync {
namespace {

using namespace prove_sync;

struct Applica : ::testing::Test {
  prove::CartellaTemporanea dir;
  File f{dir / "p.velmaro"};

  Risultato<std::int64_t> applica(std::vector<RigaPackage> righe, const SceltePull& scelte = {}) {
    auto t = Transazione::inizia(f.c);
    auto r = righe_applica(f.c, {{"v9", "2025-01-01T00:00:00.000000Z", "Altro", "g-altro", "da fuori"}}, righe, scelte);
    if (r.ok()) {
      EXPECT_TRUE(t->conferma().ok());
    }
    return r;
  }
};

TEST_F(Applica, ChiaviEsterneDaIdentificatoriGlobali) {
  // The hazard's category is absent here: written as NULL (ON DELETE SET NULL).
  auto r = applica({{1,
                     "v9",
                     "hazard",
                     "hz-1",
                     "create",
                     nullptr,
                     {{"hazard_id", "HZ001"},
                      {"title", "T"},
                      {"category_id", "non-c-e"},
                      {"id", 77},
                      {"severity", 2},
                      {"likelihood", 2},
                      {"risk_level", "low"},
                      {"sil_target", 0},
                      {"created_at", "t"},
                      {"updated_at", "t"}}}});
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  EXPECT_EQ(*r, 1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazard WHERE global_uid = 'hz-1' AND category_id IS NULL AND id <> 77"), 1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM version WHERE version_uid = 'v9' AND origin = 'pull'"), 1);
  EXPECT_EQ(f.conta(
                "SELECT COUNT(*) FROM audit_log WHERE version_uid = 'v9' AND local_seq IS NULL AND action = 'create'"),
            1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  // A device of an absent SIF: the key is not SET NULL. The error names the record, by its
  // label: with no label member and no parent here, by its own text (the subsystem of the
  // device; a cross-reference of an SRS by its reference number, never by its author), and
  // with no text either, by the first characters of its uid.
  const std::string autore = f.intero_testo("SELECT global_uid FROM user_profile WHERE user_uid = 'admin'");
  const std::pair<RigaPackage, std::string> mancanti[] = {
      {{2, "v9", "sif_device", "sd-1", "create", nullptr, {{"sif_id", "manca"}, {"subsystem", "input"}}},
       R"({"key":"sync.missing_reference","params":{"column":"sif_id","entity":"sif_device","entityGlobalUid":"sd-1","label":"input","table":"sif_device"}})"},
      {{2, "v9", "sif_device", "sd-2", "create", nullptr, {{"sif_id", "manca"}, {"quantity", 1}}},
       R"({"key":"sync.missing_reference","params":{"column":"sif_id","entity":"sif_device","entityGlobalUid":"sd-2","label":"sd-2","table":"sif_device"}})"},
      {{2,
        "v9",
        "srs_cross_reference",
        "xr-1",
        "create",
        nullptr,
        {{"srs_id", "manca"}, {"reference_type", "pid"}, {"reference_number", "P&ID-104"}, {"created_by", autore}}},
       R"({"key":"sync.missing_reference","params":{"column":"srs_id","entity":"srs_cross_reference","entityGlobalUid":"xr-1","label":"P&ID-104","table":"srs_cross_reference"}})"},
  };
  for (const auto& [riga, atteso] : mancanti) EXPECT_EQ(testo_errore(applica({riga}).errore()), atteso);
  const std::pair<RigaPackage, std::string> errati[] = {
      {{1, "v9", "Hazard", "x", "create", nullptr, Json::object()},
       R"({"key":"sync.unknown_entity","params":{"entity":"Hazard","entityGlobalUid":"x"}})"},
      {{1, "v9", "hazard", "x", "create", nullptr, {{"boh", 1}}},
       R"({"key":"sync.unknown_column","params":{"column":"boh","entity":"hazard","entityGlobalUid":"x","table":"hazard"}})"},
      {{1, "v9", "hazard", "x", "create", nullptr, {{"title", Json::array()}}},
       R"({"key":"sync.invalid_value","params":{"column":"title","entity":"hazard","entityGlobalUid":"x","table":"hazard"}})"},
  };
  for (const auto& [riga, atteso] : errati) EXPECT_EQ(testo_errore(applica({riga}).errore()), atteso);
}

// An incoming delete of a category that this file excludes keeps the category here; the
// hazards that refer to it lose the reference as the delete cleared it on the hub (their
// stamps untouched, the change filed under the delete's version), unless an answer keeps the
// category on the hub too, or the hazard is excluded itself.
TEST_F(Applica, EsclusaLaCancellazioneIRiferimentiSetNullCadonoComeSulHub) {
  const auto cat = f.crea("hazard_category", {{"name", "C"}});
  const auto h1 =
      f.crea("hazard",
             {{"hazard_id", "HZ001"}, {"title", "T1"}, {"category_id", cat}, {"severity", 2}, {"likelihood", 2}});
  f.crea("hazard", {{"hazard_id", "HZ002"}, {"title", "T2"}, {"category_id", cat}, {"severity", 2}, {"likelihood", 2}});
  f.salva("base");
  const std::string uc = f.intero_testo("SELECT global_uid FROM hazard_category WHERE id = " + std::to_string(cat));
  const std::string uh1 = f.intero_testo("SELECT global_uid FROM hazard WHERE id = " + std::to_string(h1));
  const std::string stampa = f.intero_testo("SELECT group_concat(updated_at) FROM hazard ORDER BY id");
  const std::vector<RigaPackage> righe = {{1, "v9", "hazard_category", uc, "delete", {{"name", "C"}}, nullptr}};
  SceltePull tenuta_sul_hub;
  tenuta_sul_hub.entitaEscluse = {{"hazard_category", uc}};
  ASSERT_TRUE(applica(righe, tenuta_sul_hub).ok());
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazard WHERE category_id IS NULL"), 0);
  SceltePull solo_qui = tenuta_sul_hub;
  solo_qui.tenuteSoloQui = solo_qui.entitaEscluse;
  solo_qui.entitaEscluse.insert({"hazard", uh1});
  ASSERT_TRUE(applica(righe, solo_qui).ok());
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazard_category WHERE global_uid = '" + uc + "'"), 1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazard WHERE category_id IS NULL"), 1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazard WHERE id = " + std::to_string(h1) + " AND category_id IS NULL"), 0);
  EXPECT_EQ(f.intero_testo("SELECT group_concat(updated_at) FROM hazard ORDER BY id"), stampa);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM audit_log WHERE version_uid = 'v9' AND local_seq IS NULL AND "
                    "entity = 'hazard' AND action = 'update'"),
            1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM dirty_entity"), 0);
}

// A pull refused because an incoming link would take the pair a link of this file holds
// names, besides the incoming link, the link here that holds the pair, by its label here:
// the record the way out asks to remove. Also when the incoming link was written whole and
// gave up its pair for the moment.
TEST_F(Applica, LaCollisioneNominaIlRecordCheTieneIlPosto) {
  const auto [doc, sif] = f.documento_e_sif(3);
  const auto l1 = f.crea("document_sif", {{"document_id", doc}, {"sif_id", sif[0]}});
  const auto l2 = f.crea("document_sif", {{"document_id", doc}, {"sif_id", sif[1]}});
  f.salva("base");
  auto uid = [&](const char* t, std::int64_t id) {
    return f.intero_testo(std::string("SELECT global_uid FROM ") + t + " WHERE id = " + std::to_string(id));
  };
  const Json prima = {{"document_id", uid("document", doc)}, {"sif_id", uid("sif", sif[0])}};
  Json dopo = prima;
  dopo["sif_id"] = uid("sif", sif[1]);
  const std::vector<RigaPackage> righe = {{1, "v9", "document_sif", uid("document_sif", l1), "update", prima, dopo}};
  SceltePull intera;
  intera.righeLoro = {{"document_sif", uid("document_sif", l1)}};
  for (const SceltePull& scelte : {SceltePull{}, intera}) {
    auto t = Transazione::inizia(f.c);
    auto r = righe_applica(f.c, {{"v9", "2025-01-01T00:00:00.000000Z", "Altro", "g-altro", "da fuori"}}, righe, scelte);
    ASSERT_FALSE(r.ok());
    const Errore e = collisione_nominata(f.c, std::move(r).errore(), righe, "sync.pull_collides");
    EXPECT_EQ(testo_errore(e), R"({"key":"sync.pull_collides","params":{"entity":"document_sif","entityGlobalUid":")" +
                                   uid("document_sif", l1) + R"(","holderGlobalUid":")" + uid("document_sif", l2) +
                                   R"(","holderLabel":"SIF002 — Funzione 2","label":"SIF002 — Funzione 2"}})");
  }
}

TEST_F(Applica, NonScriveMaiIdentitaSegreteEImpronta) {
  const std::string prima = f.intero_testo("SELECT sync_secret || sync_fingerprint FROM project");
  const std::string guid = f.intero_testo("SELECT global_uid FROM project");
  auto r = applica({{1,
                     "v9",
                     "project",
                     guid,
                     "update",
                     nullptr,
                     {{"name", "Nuovo"}, {"sync_secret", "s"}, {"sync_fingerprint", "f"}, {"global_uid", "g"}}}});
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  EXPECT_EQ(f.intero_testo("SELECT sync_secret || sync_fingerprint FROM project"), prima);
  EXPECT_EQ(f.intero_testo("SELECT name || global_uid FROM project"), "Nuovo" + guid);
}

TEST_F(Applica, RaccoltaInFormaDiPacchetto) {
  const auto cat = f.crea("hazard_category", {{"name", "C"}});
  f.crea("hazard", {{"hazard_id", "HZ001"}, {"title", "T"}, {"category_id", cat}, {"severity", 2}, {"likelihood", 2}});
  f.salva("v");
  auto r = righe_locali_raccogli(f.c);
  ASSERT_TRUE(r.ok());
  const auto& riga = r->second.back();
  EXPECT_EQ(riga.entity, "hazard");
  EXPECT_FALSE(riga.after.contains("id"));
  EXPECT_EQ(riga.after.at("category_id"),
            f.intero_testo("SELECT global_uid FROM hazard_category WHERE id = " + std::to_string(cat)));
  std::vector<RigaPackage> righe{
      {1,
       "v",
       "document",
       "d",
       "create",
       nullptr,
       {{"file_sha256", std::string(64, 'a')}, {"file_name", "report.pdf"}, {"sha256x", std::string(64, 'b')}}}};
  EXPECT_EQ(allegati_riferiti_raccogli(righe),
            (std::map<std::string, std::string>{{std::string(64, 'a'), "report.pdf"}}));
}

// Each record's net change is applied, in the order the schema needs, whatever the order of
// the rows: a record created after the row that refers to it, a record moved out of one
// deleted before the move, a key swapped between two records over three rows, and a record
// deleted and made again (its rows beneath stay). One audit commit per record changed.
TEST_F(Applica, EffettoNettoNellOrdineDelloSchema) {
  const auto s1 = f.crea("hazop_study", {{"study_id", "HS-001"}, {"title", "S1"}});
  const auto s2 = f.crea("hazop_study", {{"study_id", "HS-002"}, {"title", "S2"}});
  const auto n1 = f.crea("hazop_node", {{"study_id", s1}, {"node_number", "1"}, {"name", "N1"}});
  f.crea("hazop_node", {{"study_id", s2}, {"node_number", "2"}, {"name", "N2"}});
  f.crea("hazop_entry", {{"node_id", n1}, {"parameter", "flow"}, {"guide_word", "no"}, {"deviation", "D"}});
  f.crea("setting", {{"config_type", "general"}, {"key", "k1"}, {"value", "a"}});
  f.crea("setting", {{"config_type", "general"}, {"key", "k2"}, {"value", "b"}});
  f.salva("base");
  auto uid = [&](const std::string& tabella, const std::string& dove) {
    return f.intero_testo("SELECT global_uid FROM " + tabella + " WHERE " + dove);
  };
  const std::string u1 = uid("hazop_study", "study_id = 'HS-001'"), u2 = uid("hazop_study", "study_id = 'HS-002'");
  const std::string un1 = uid("hazop_node", "name = 'N1'"), un2 = uid("hazop_node", "name = 'N2'");
  const std::string k1 = uid("setting", "key = 'k1'"), k2 = uid("setting", "key = 'k2'");
  const Json chiave_k1{{"config_type", "general"}, {"key", "k1"}, {"value", "a"}};
  const Json chiave_k2{{"config_type", "general"}, {"key", "k2"}, {"value", "b"}};
  auto con = [](Json j, const char* k, Json v) {
    j[k] = std::move(v);
    return j;
  };
  auto r = applica({
      {1,
       "v9",
       "hazop_node",
       "n-nuovo",
       "create",
       nullptr,
       {{"study_id", "s-nuovo"}, {"node_number", "3"}, {"name", "N3"}, {"created_at", "t"}, {"updated_at", "t"}}},
      {2, "v9", "hazop_study", u2, "delete", {{"study_id", "HS-002"}, {"title", "S2"}}, nullptr},
      {3, "v9", "hazop_node", un2, "update", {{"study_id", u2}, {"name", "N2"}}, {{"study_id", u1}, {"name", "N2"}}},
      {4,
       "v9",
       "hazop_study",
       "s-nuovo",
       "create",
       nullptr,
       {{"study_id", "HS-009"}, {"title", "S9"}, {"created_at", "t"}, {"updated_at", "t"}}},
      {5, "v9", "setting", k1, "update", chiave_k1, con(chiave_k1, "key", "scambio")},
      {6, "v9", "setting", k2, "update", chiave_k2, con(chiave_k2, "key", "k1")},
      {7, "v9", "setting", k1, "update", con(chiave_k1, "key", "scambio"), con(chiave_k1, "key", "k2")},
      {8, "v9", "hazop_node", un1, "delete", {{"study_id", u1}, {"name", "N1"}}, nullptr},
      {9, "v9", "hazop_node", un1, "create", nullptr, {{"study_id", u1}, {"node_number", "1"}, {"name", "N1 bis"}}},
  });
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazop_study WHERE global_uid = '" + u2 + "'"), 0);
  EXPECT_EQ(f.intero_testo("SELECT s.study_id FROM hazop_node n JOIN hazop_study s ON s.id = n.study_id WHERE "
                           "n.global_uid = 'n-nuovo'"),
            "HS-009");
  EXPECT_EQ(f.intero_testo("SELECT s.study_id FROM hazop_node n JOIN hazop_study s ON s.id = n.study_id WHERE "
                           "n.global_uid = '" +
                           un2 + "'"),
            "HS-001");
  EXPECT_EQ(f.intero_testo("SELECT group_concat(key, ',') FROM (SELECT key FROM setting WHERE global_uid IN ('" + k1 +
                           "', '" + k2 + "') ORDER BY global_uid = '" + k2 + "')"),
            "k2,k1");
  // Made again with its uid: the row stays the same row, and the entry beneath it stays.
  EXPECT_EQ(f.conta("SELECT id FROM hazop_node WHERE global_uid = '" + un1 + "' AND name = 'N1 bis'"), n1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM hazop_entry WHERE node_id = " + std::to_string(n1)), 1);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM audit_log WHERE version_uid = 'v9' AND entity = 'setting'"), 2);
  EXPECT_EQ(f.conta("SELECT COUNT(*) FROM audit_log WHERE version_uid = 'v9' AND entity_global_uid = '" + un1 + "'"),
            1);
  // A reference left to a record that is not there is refused, naming the record.
  auto e = applica({{1, "v9", "hazop_node", un2, "update", {{"study_id", u1}}, {{"study_id", "assente"}}}});
  EXPECT_EQ(
      testo_errore(e.errore()),
      R"({"key":"sync.missing_reference","params":{"column":"study_id","entity":"hazop_node","entityGlobalUid":")" +
          un2 + R"(","label":")" + un2.substr(0, 8) + R"(","table":"hazop_node"}})");
}

}  // namespace
}  // namespace vlm::sync
