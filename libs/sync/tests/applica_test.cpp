#include "sync/applica.h"
#include "flusso_prova.h"
#include "sync/raccolta.h"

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
  // A device of an absent SIF: the key is not SET NULL. The error names the record.
  auto e = applica({{2, "v9", "sif_device", "sd-1", "create", nullptr, {{"sif_id", "manca"}, {"subsystem", "input"}}}});
  EXPECT_EQ(
      testo_errore(e.errore()),
      R"({"key":"sync.missing_reference","params":{"column":"sif_id","entity":"sif_device","entityGlobalUid":"sd-1","table":"sif_device"}})");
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

// The order of sending: the rows before a record's final delete go, and a creation moves
// ahead of the first row that refers to it (with the creations it needs in turn).
TEST_F(Applica, OrdineDiInvio) {
  auto riga = [](std::int64_t seq, const char* versione, const char* entita, const char* uid, const char* azione,
                 Json dopo) {
    return RigaPackage{seq,
                       versione,
                       entita,
                       std::string(uid),
                       azione,
                       azione == std::string("create") ? Json(nullptr) : Json::object(),
                       std::move(dopo)};
  };
  std::vector<RigaPackage> righe{
      riga(1, "v1", "hazop_node", "n-nuovo", "create", {{"study_id", "s-1"}, {"name", "N"}}),
      riga(2, "v1", "hazop_node", "n-cambiato", "update", {{"study_id", "s-2"}, {"name", "M"}}),
      riga(3, "v1", "hazard_category", "c-1", "update", {{"name", "C"}}),
      riga(4, "v2", "hazop_node", "n-vecchio", "create", {{"study_id", "s-1"}, {"name", "V"}}),
      riga(5, "v2", "hazop_node", "n-cambiato", "delete", nullptr),
      riga(6, "v2", "hazop_study", "s-1", "create", {{"title", "S"}}),
      riga(7, "v3", "hazop_node", "n-via", "update", {{"name", "X"}}),
      riga(8, "v4", "hazop_node", "n-via", "delete", nullptr),
  };
  std::vector<VersionePackage> versioni{{"v1", "t", "a", std::nullopt, "m"},
                                        {"v2", "t", "a", std::nullopt, "m"},
                                        {"v3", "t", "a", std::nullopt, "m"},
                                        {"v4", "t", "a", std::nullopt, "m"}};
  ASSERT_TRUE(righe_ordina_per_invio(f.c, versioni, righe).ok());
  std::vector<std::int64_t> ordine;
  for (const auto& r : righe) ordine.push_back(r.localSeq);
  EXPECT_EQ(ordine, (std::vector<std::int64_t>{6, 1, 3, 4, 5, 8}));
  std::vector<std::string> uid_versioni;
  for (const auto& v : versioni) uid_versioni.push_back(v.versionUid);
  EXPECT_EQ(uid_versioni, (std::vector<std::string>{"v1", "v2", "v4"}));
}

// A record moved back out from beneath one the push deletes goes ahead of the first delete
// that would take it on the hub (the record it leaves, or one above that), with its rows
// before; a reference to a record gone here that a later row sets again is sent unchanged.
TEST_F(Applica, OrdineDiInvioDeiRecordSpostati) {
  auto riga = [](std::int64_t seq, const char* entita, const char* uid, const char* azione, Json prima, Json dopo) {
    return RigaPackage{seq, "v1", entita, std::string(uid), azione, std::move(prima), std::move(dopo)};
  };
  std::vector<RigaPackage> righe{
      riga(1, "hazop_study", "s-2", "delete", {{"title", "S2"}}, nullptr),
      riga(2, "hazop_node", "n-3", "delete", {{"study_id", "s-2"}, {"name", "N3"}}, nullptr),
      riga(3, "hazop_entry", "e-9", "update", {{"node_id", "n-3"}, {"deviation", "a"}},
           {{"node_id", "n-3"}, {"deviation", "b"}}),
      riga(4, "hazop_node", "n-2", "update", {{"study_id", "s-2"}, {"name", "N2"}},
           {{"study_id", "s-2"}, {"name", "N"}}),
      riga(5, "hazop_node", "n-2", "update", {{"study_id", "s-2"}, {"name", "N"}},
           {{"study_id", "s-1"}, {"name", "N"}}),
      riga(6, "hazop_node", "n-4", "update", {{"study_id", "s-1"}, {"name", "N4"}},
           {{"study_id", "s-via"}, {"name", "N4"}}),
      riga(7, "hazop_node", "n-4", "update", {{"study_id", "s-via"}, {"name", "N4"}},
           {{"study_id", nullptr}, {"name", "N4"}}),
      riga(8, "hazop_node", "n-4", "update", {{"study_id", nullptr}, {"name", "N4"}},
           {{"study_id", "s-1"}, {"name", "N5"}}),
      riga(9, "hazop_node", "n-5", "update", {{"study_id", "s-1"}, {"name", "N6"}},
           {{"study_id", "s-via"}, {"name", "N6"}}),
  };
  std::vector<VersionePackage> versioni{{"v1", "t", "a", std::nullopt, "m"}};
  ASSERT_TRUE(righe_ordina_per_invio(f.c, versioni, righe).ok());
  std::vector<std::int64_t> ordine;
  for (const auto& r : righe) ordine.push_back(r.localSeq);
  // n-2 leaves s-2, whose delete comes first: both its rows go ahead of it; an update of a
  // record that stays beneath the deleted one does not move.
  EXPECT_EQ(ordine, (std::vector<std::int64_t>{4, 5, 1, 2, 3, 6, 7, 8, 9}));
  auto dopo = [&](std::int64_t seq) {
    for (const auto& r : righe)
      if (r.localSeq == seq) return r.after.at("study_id");
    return Json();
  };
  // s-via and the null are set again later: sent as they were; the last value of each
  // record, and a reference set once, go as they are.
  EXPECT_EQ(dopo(6), Json("s-1"));
  EXPECT_EQ(dopo(7), Json("s-via"));
  EXPECT_EQ(dopo(8), Json("s-1"));
  EXPECT_EQ(dopo(9), Json("s-via"));
  EXPECT_EQ(dopo(5), Json("s-1"));
}

}  // namespace
}  // namespace vlm::sync
