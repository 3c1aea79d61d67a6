#include "sync/unici.h"
#include "core/ganci_prova.h"
#include "db/cascata.h"
#include "db/registro.h"
#include "flusso_prova.h"

#include <regex>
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

// The schema's own text, read apart from the reader: every UNIQUE column and table
// constraint, composite primary key, INTEGER PRIMARY KEY other than "id" and unique index
// of a tracked table but the global uid's is a key the reader knows. A unique index the
// reader could not hold as columns (over an expression, or partial) would go unseen by the
// pull and push: the schema has none, and one added later fails here.
TEST(ChiaviUniche, EveryUniqueKeyOfTheSchemaIsKnown) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  auto chiavi = chiavi_uniche(f.c);
  ASSERT_TRUE(chiavi.ok()) << testo_errore(chiavi.errore());
  std::set<std::pair<std::string, std::vector<std::string>>> lette;
  for (const auto& k : **chiavi) lette.insert({k.tabella, k.colonne});
  auto colonne_di = [](std::string elenco) {
    std::vector<std::string> out;
    std::smatch m;
    static const std::regex nome(R"re("?(\w+)"?)re");
    for (; std::regex_search(elenco, m, nome); elenco = m.suffix()) out.push_back(m[1]);
    return out;
  };
  static const std::regex commento(R"(--[^\n]*|/\*[\s\S]*?\*/)");
  static const std::regex vincolo_unico(R"re(^(?:CONSTRAINT\s+\S+\s+)?(UNIQUE|PRIMARY\s+KEY)\s*\(([^)]*)\))re",
                                        std::regex::icase);
  static const std::regex colonna_unica(R"re(^"?(\w+)"?\s[^']*?\b(UNIQUE|PRIMARY\s+KEY)\b)re", std::regex::icase);
  static const std::regex indice_unico(R"re(^CREATE\s+UNIQUE\s+INDEX\s+.*?\bON\s+"?\w+"?\s*\(([^)]*)\))re",
                                       std::regex::icase);
  std::set<std::pair<std::string, std::vector<std::string>>> attese;
  for (auto t : TABELLE_TRACCIATE) {
    const std::string tabella(t);
    std::vector<std::string> testi;
    {
      auto s = Istruzione::prepara(
          f.c,
          "SELECT type, sql FROM sqlite_master WHERE tbl_name = ?1 AND type IN ('table', 'index') AND sql IS NOT NULL");
      ASSERT_TRUE(s.ok());
      ASSERT_TRUE(s->lega(1, ValoreSql::di_testo(tabella)).ok());
      ASSERT_TRUE(s->per_riga([&] {
                     std::string testo = std::regex_replace(s->testo(1), commento, "");
                     if (s->testo(0) == "index") {
                       std::smatch m;
                       if (std::regex_search(testo, m, indice_unico)) attese.insert({tabella, colonne_di(m[1])});
                       return;
                     }
                     testi.push_back(std::move(testo));
                   }).ok());
    }
    ASSERT_EQ(testi.size(), 1u) << tabella;
    // The table's body, split at the commas outside parentheses and quotes.
    const std::string& sql = testi[0];
    const auto inizio = sql.find('(');
    ASSERT_NE(inizio, std::string::npos) << tabella;
    std::vector<std::string> parti(1);
    int livello = 0;
    char virgolette = 0;
    for (std::size_t i = inizio + 1; i < sql.size(); ++i) {
      const char ch = sql[i];
      if (virgolette) {
        if (ch == virgolette) virgolette = 0;
      } else if (ch == '\'' || ch == '"') {
        virgolette = ch;
      } else if (ch == '(') {
        ++livello;
      } else if (ch == ')') {
        if (livello-- == 0) break;
      } else if (ch == ',' && livello == 0) {
        parti.emplace_back();
        continue;
      }
      parti.back() += ch;
    }
    for (auto& p : parti) {
      p.erase(0, p.find_first_not_of(" \t\r\n"));
      std::smatch m;
      if (std::regex_search(p, m, vincolo_unico)) {
        attese.insert({tabella, colonne_di(m[2])});
      } else if (std::regex_search(p, m, colonna_unica)) {
        const bool chiave_primaria = std::toupper(static_cast<unsigned char>(m.str(2)[0])) == 'P';
        if (!chiave_primaria || m[1] != "id") attese.insert({tabella, {m[1]}});
      }
    }
    // Every unique index is plain columns over the whole table.
    auto s = Istruzione::prepara(f.c,
                                 "SELECT l.name, l.partial, (SELECT COUNT(*) FROM pragma_index_xinfo(l.name) x "
                                 "WHERE x.key = 1 AND x.cid = -2) FROM pragma_index_list(?1) l WHERE l.\"unique\" = 1");
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(s->lega(1, ValoreSql::di_testo(tabella)).ok());
    ASSERT_TRUE(s->per_riga([&] {
                   EXPECT_EQ(s->intero(1), 0) << tabella << ": partial unique index " << s->testo(0);
                   EXPECT_EQ(s->intero(2), 0) << tabella << ": unique index over an expression " << s->testo(0);
                 }).ok());
  }
  std::size_t contate = 0;
  for (const auto& atteso : attese) {
    if (atteso.second == std::vector<std::string>{"global_uid"}) continue;
    ++contate;
    EXPECT_TRUE(lette.count(atteso)) << atteso.first << " (" << atteso.second.front() << "...) is not a known key";
  }
  // The schema's keys were found at all (the reading above guards itself).
  EXPECT_GE(contate, 14u);
}

// A record deleted here that the pull takes back from the hub may meet its key held by a
// record of this file since the delete: the pull is refused naming the record taken back,
// nothing is applied, and once the local record gives the key up the same answer goes
// through, the key with the record taken back.
TEST(ChiaviUniche, ARecordTakenBackMeetsItsKeyTakenHere) {
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "pausa=1", 1);
  prove::CartellaTemporanea dir;
  const std::string cartella = (dir / "hub").string();
  File a(dir / "a.velmaro");
  const std::int64_t primo = a.crea("setting", {{"config_type", "general"}, {"key", "soglia"}, {"value", "1"}});
  a.crea("setting", {{"config_type", "general"}, {"key", "limite"}, {"value", "2"}});
  a.salva("impostazioni");
  ASSERT_TRUE(sync_pubblica_esegui(a.c, a.admin.globalUid, cartella).ok());
  ASSERT_TRUE(sync_clona_esegui(cartella, dir / "b.velmaro").ok());
  File b(dir / "b.velmaro", false);
  const std::string uid = a.intero_testo("SELECT global_uid FROM setting WHERE key = 'soglia'");
  ASSERT_TRUE(entita_aggiorna_esegui(a.c, a.admin, "setting", primo, {{"value", "3"}}).ok());
  a.salva("soglia alzata");
  ASSERT_TRUE(a.push().ok());
  // B deletes the setting and gives its key to the other one.
  const std::int64_t qui = b.conta("SELECT id FROM setting WHERE key = 'soglia'");
  const std::int64_t altra = b.conta("SELECT id FROM setting WHERE key = 'limite'");
  ASSERT_TRUE(entita_elimina_esegui(b.c, b.admin, "setting", qui).ok());
  ASSERT_TRUE(entita_aggiorna_esegui(b.c, b.admin, "setting", altra, {{"key", "soglia"}}).ok());
  b.salva("chiave ripresa");
  const std::vector<Risoluzione> loro{{"setting", uid, std::nullopt, false}};
  auto rifiutato = b.pull(loro);
  ASSERT_FALSE(rifiutato.ok());
  const Errore& e = rifiutato.errore();
  EXPECT_EQ(e.key(), "sync.pull_collides") << testo_errore(e);
  EXPECT_EQ(e.params().at("entity"), "setting");
  EXPECT_EQ(e.params().at("entityGlobalUid"), uid);
  EXPECT_NE(e.params().at("label").get<std::string>().find("soglia"), std::string::npos) << testo_errore(e);
  EXPECT_EQ(b.conta("SELECT COUNT(*) FROM setting WHERE global_uid = '" + uid + "'"), 0);
  // The way out the refusal names: the key of ours changed, saved, the same answer.
  ASSERT_TRUE(entita_aggiorna_esegui(b.c, b.admin, "setting", altra, {{"key", "limite"}}).ok());
  b.salva("chiave lasciata");
  auto fatto = b.pull(loro);
  ASSERT_TRUE(fatto.ok()) << testo_errore(fatto.errore());
  EXPECT_TRUE(fatto->conflitti.empty());
  EXPECT_EQ(b.intero_testo("SELECT value FROM setting WHERE global_uid = '" + uid + "'"), "3");
  EXPECT_EQ(b.intero_testo("SELECT key FROM setting WHERE global_uid = '" + uid + "'"), "soglia");
  ASSERT_TRUE(b.push().ok());
  unsetenv("VLM_PROVA_HUB");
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
