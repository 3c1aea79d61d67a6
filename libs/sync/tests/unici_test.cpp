#include "sync/unici.h"
#include "core/ganci_prova.h"
#include "flusso_prova.h"

#include <set>

namespace vlm::sync {
namespace {

using namespace prove_sync;

// The unique keys come from the schema: every unique index of a tracked table but the
// global uid's own, the composite primary key of the roles, and the subtype rows keyed by
// their document.
TEST(ChiaviUniche, AreReadFromTheSchema) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  auto chiavi = chiavi_uniche(f.c);
  ASSERT_TRUE(chiavi.ok()) << testo_errore(chiavi.errore());
  std::set<std::pair<std::string, std::vector<std::string>>> lette;
  for (const auto& k : **chiavi) {
    EXPECT_NE(k.colonne, std::vector<std::string>{"global_uid"}) << k.tabella;
    lette.insert({k.tabella, k.colonne});
  }
  for (const auto& atteso : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"user_profile", {"user_uid"}},
           {"user_role", {"user_profile_id", "role"}},
           {"setting", {"config_type", "key"}},
           {"risk_matrix", {"severity", "likelihood"}},
           {"lopa_target_frequency", {"severity"}},
           {"hazop_study_member", {"study_id", "user_profile_id"}},
           {"hazop_entry", {"hazard_record_id"}},
           {"sif", {"ce_matrix_id"}},
           {"srs", {"sif_id"}},
           {"document_sif", {"document_id", "sif_id"}},
           {"document_hazard", {"document_id", "hazard_id"}},
           {"application_program_sif", {"application_program_id", "sif_id"}},
           {"document_procedure", {"document_id"}},
           {"document_drawing", {"document_id"}},
       })
    EXPECT_TRUE(lette.count(atteso)) << atteso.first;
  // Codes are unique by rule, not by the schema: two hazards with one code never collide.
  for (const auto& [tabella, _] : lette) EXPECT_NE(tabella, "hazard");
}

// A record made here and on the hub with the same key takes the hub's identity; with the
// same content it needs no answer, with another it is one conflict naming the record.
TEST(ChiaviUniche, ARecordMadeOnBothSidesBecomesOne) {
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "pausa=1", 1);
  prove::CartellaTemporanea dir;
  const std::string cartella = (dir / "hub").string();
  File a(dir / "a.velmaro");
  ASSERT_TRUE(sync_pubblica_esegui(a.c, a.admin.globalUid, cartella).ok());
  ASSERT_TRUE(sync_clona_esegui(cartella, dir / "b.velmaro").ok());
  File b(dir / "b.velmaro", false);
  for (File* f : {&a, &b}) {
    f->crea("setting", {{"config_type", "general"}, {"key", "uguale"}, {"value", "1"}});
    f->crea("setting",
            {{"config_type", "general"}, {"key", "diversa"}, {"value", f == &a ? std::string("A") : std::string("B")}});
    f->salva("impostazioni");
  }
  ASSERT_TRUE(a.push().ok());
  auto anteprima = anteprima_pull_calcola(b.c);
  ASSERT_TRUE(anteprima.ok()) << testo_errore(anteprima.errore());
  const Json& conflitti = (*anteprima)["conflitti"];
  ASSERT_EQ(conflitti.size(), 1u) << conflitti.dump();
  EXPECT_EQ(conflitti[0]["tipo"]["tipo"], "chiaveDoppia");
  EXPECT_EQ(conflitti[0]["tipo"]["campiChiave"], Json::parse(R"(["config_type","key"])"));
  const std::string uid_a = a.intero_testo("SELECT global_uid FROM setting WHERE key = 'diversa'");
  EXPECT_EQ(conflitti[0]["entityGlobalUid"], uid_a);
  // Unanswered, nothing is written, the identities included.
  const std::string uid_b = b.intero_testo("SELECT global_uid FROM setting WHERE key = 'diversa'");
  auto senza = b.pull();
  ASSERT_TRUE(senza.ok()) << testo_errore(senza.errore());
  EXPECT_EQ(senza->conflitti.size(), 1u);
  EXPECT_EQ(b.intero_testo("SELECT global_uid FROM setting WHERE key = 'diversa'"), uid_b);
  auto fatto = b.pull({{"setting", uid_a, std::nullopt, false}});
  ASSERT_TRUE(fatto.ok()) << testo_errore(fatto.errore());
  EXPECT_TRUE(fatto->conflitti.empty());
  EXPECT_EQ(b.intero_testo("SELECT global_uid FROM setting WHERE key = 'diversa'"), uid_a);
  EXPECT_EQ(b.intero_testo("SELECT value FROM setting WHERE key = 'diversa'"), "A");
  EXPECT_EQ(b.intero_testo("SELECT global_uid FROM setting WHERE key = 'uguale'"),
            a.intero_testo("SELECT global_uid FROM setting WHERE key = 'uguale'"));
  // Both settings were taken whole from the hub: nothing of them is left to push.
  EXPECT_EQ(b.conta("SELECT COUNT(*) FROM audit_log WHERE entity = 'setting' AND local_seq IS NOT NULL AND "
                    "pushed_in_package IS NULL"),
            0);
  unsetenv("VLM_PROVA_HUB");
}

}  // namespace
}  // namespace vlm::sync
