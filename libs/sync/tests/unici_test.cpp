#include "sync/unici.h"
#include "catene.h"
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

// A link made here that takes the identity of one made on the hub with the same pair is
// still under its own uid here until the pull writes the identities; a chain of pairs
// passed between it and another link is found all the same, read under that uid, so the
// preview, which writes nothing, asks the question the pull asks. Here the new link and L1
// swapped their SIFs; the hub holds the new link on the pair it was made with: taken as
// the hub holds it, the new link and L1 would hold one pair, kept as here they do not. One
// question ties the two.
TEST(ChiaviUniche, ARecordMadeOnBothSidesJoinsAChainUnderItsOwnUid) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  const auto [doc, sif] = f.documento_e_sif(3);
  // As this file holds them after the swap: L1 on SIF003, the new link on SIF001.
  const std::int64_t l1 = f.crea("document_sif", {{"document_id", doc}, {"sif_id", sif[2]}});
  const std::int64_t nuovo = f.crea("document_sif", {{"document_id", doc}, {"sif_id", sif[0]}});
  auto uid = [&](const char* t, std::int64_t id) {
    return f.intero_testo(std::string("SELECT global_uid FROM ") + t + " WHERE id = " + std::to_string(id));
  };
  const std::string d = uid("document", doc), s1 = uid("sif", sif[0]), s3 = uid("sif", sif[2]);
  const std::string u1 = uid("document_sif", l1), mio = uid("document_sif", nuovo);
  const std::string loro = "01a288de-0000-7000-8000-00000000000a";
  auto coppia = [&](const std::string& s, const std::string& g) {
    Json j = {{"document_id", d}, {"sif_id", s}};
    if (!g.empty()) j["global_uid"] = g;
    return j;
  };
  // This file's rows, the new link already under the identity it takes.
  const std::vector<RigaPackage> locali = {
      {1, "v1", "document_sif", loro, "create", nullptr, coppia(s3, loro)},
      {2, "v1", "document_sif", loro, "update", coppia(s3, loro), coppia(s1, loro)},
      {3, "v1", "document_sif", u1, "update", coppia(s1, u1), coppia(s3, u1)},
  };
  const std::vector<RigaPackage> in_arrivo = {{0, "v9", "document_sif", loro, "create", nullptr, coppia(s3, loro)}};
  Unificazione u;
  u.tabella = "document_sif";
  u.uidMio = mio;
  u.uidLoro = loro;
  u.rowid = nuovo;
  u.colonne = {"document_id", "sif_id"};
  u.uguali = true;
  std::vector<ConflittoSync> conflitti;
  ASSERT_TRUE(conflitti_catene_lega(f.c, locali, in_arrivo, {u}, conflitti).ok());
  ASSERT_EQ(conflitti.size(), 1u);
  const ConflittoSync& k = conflitti[0];
  EXPECT_EQ(k.tipo, TipoConflitto::ChiaveDoppia);
  EXPECT_EQ(k.campiChiave, (std::vector<std::string>{"document_id", "sif_id"}));
  std::set<std::string> membri{k.entityGlobalUid};
  for (const auto& x : k.legati) membri.insert(x.second);
  EXPECT_EQ(membri, (std::set<std::string>{loro, u1}));
}

// Links passed around a cycle: here L1 and L2 swapped their SIFs, on the hub L2 and L3.
// Merged field by field, whatever the answer on L2's SIF, L3 would come onto the pair L1
// holds here: the only change of this file's own that would end the apply's refusal is
// removing L1, a link both sides keep. Each side holds the three apart, so it is asked as
// one question tying the three links, whose answer keeps one side's swap whole.
TEST(ChiaviUniche, LinksPassedAroundACycleAreOneQuestion) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  const auto [doc, sif] = f.documento_e_sif(3);
  // As this file holds them after its swap: L1 on SIF002, L2 on SIF001, L3 on SIF003.
  std::vector<std::int64_t> link;
  for (int i : {1, 0, 2}) link.push_back(f.crea("document_sif", {{"document_id", doc}, {"sif_id", sif[i]}}));
  auto uid = [&](const char* t, std::int64_t id) {
    return f.intero_testo(std::string("SELECT global_uid FROM ") + t + " WHERE id = " + std::to_string(id));
  };
  const std::string d = uid("document", doc);
  std::vector<std::string> s, l;
  for (auto x : sif) s.push_back(uid("sif", x));
  for (auto x : link) l.push_back(uid("document_sif", x));
  auto coppia = [&](int i) { return Json{{"document_id", d}, {"sif_id", s[static_cast<std::size_t>(i)]}}; };
  auto sposta = [&](std::int64_t seq, int n, int da, int a) {
    return RigaPackage{seq, "v", "document_sif", l[static_cast<std::size_t>(n)], "update", coppia(da), coppia(a)};
  };
  const std::vector<RigaPackage> locali = {sposta(1, 0, 0, 1), sposta(2, 1, 1, 0)};
  const std::vector<RigaPackage> in_arrivo = {sposta(0, 1, 1, 2), sposta(0, 2, 2, 1)};
  std::vector<ConflittoSync> conflitti = conflitti_rileva(locali, in_arrivo);
  ASSERT_EQ(conflitti.size(), 1u);  // L2's SIF, before the chain is seen
  ASSERT_TRUE(conflitti_catene_lega(f.c, locali, in_arrivo, {}, conflitti).ok());
  ASSERT_EQ(conflitti.size(), 1u);
  const ConflittoSync& k = conflitti[0];
  EXPECT_EQ(k.tipo, TipoConflitto::ChiaveDoppia);
  std::set<std::string> membri{k.entityGlobalUid};
  for (const auto& x : k.legati) membri.insert(x.second);
  EXPECT_EQ(membri, (std::set<std::string>(l.begin(), l.end())));
}

}  // namespace
}  // namespace vlm::sync
