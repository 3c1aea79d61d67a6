/*
 * Checks how the change log is read back: the history of one record, the list of saved versions
 * with their commit counts and states, and the labels and changed fields shown for a commit. Most
 * tests open a migrated project in a temporary directory and edit rows with plain SQL, which
 * writes no commit by itself. The edited row must then be marked with segna, and salva turns the
 * pending marks into commits under a new version. Where a test needs states that saving alone does
 * not give, such as pulled, pushed or held commits, it writes audit_log, version and sync_package
 * rows directly. The table-driven tests call the pure functions without a database.
 */
#include "db/storia.h"

#include "db/entita.h"
#include "db/schema_progetto.h"
#include "db/versioni.h"
#include "prova/progetto.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>
#include <set>

using namespace vlm;

namespace {

using prove::errore_testo;

// dir is declared before c because members are built in order and destroyed in reverse: the
// directory exists when the constructor opens the project in it, and the connection is gone before
// the directory object is.
struct Progetto {
  prove::CartellaTemporanea dir;
  Connessione c;
  Attore autore{1, "mrossi", "Mario Rossi", "g-mario", {"safety_engineer"}};

  Progetto() { c = prove::file_progetto_migrato(dir); }
  // ASSERT_TRUE can only be used in a function returning void, and it leaves this helper alone:
  // after a failed statement the calling test still goes on to its next line. The string may hold
  // several statements separated by semicolons.
  void esegui(const std::string& sql) { ASSERT_TRUE(c.esegui(sql).ok()) << sql; }
  void segna(const char* t, std::int64_t id) { ASSERT_TRUE(entita_segna_modificata(c, t, id).ok()); }
  // Returns a string, so it cannot use ASSERT and reports with ADD_FAILURE instead. A success that
  // carries no version identifier counts as a failure too, since each caller expects its marks to
  // have produced a version; the empty string returned then matches no saved one.
  std::string salva(const char* msg) {
    auto r = versione_registra(c, autore, msg);
    if (!r.ok() || !r->versionUid) ADD_FAILURE() << "no version saved";
    return r.ok() && r->versionUid ? *r->versionUid : std::string();
  }
};

// Writes each field as a [name, before, after] triple in JSON text, so that a comparison also sees
// the type of a value: 5 and 5.0 read differently, and so do null and "".
std::string campi_testo(const std::vector<CampoModificato>& campi) {
  Json a = Json::array();
  for (const auto& c : campi) a.push_back(Json::array({c.campo, c.prima, c.dopo}));
  return json_scrivi(a);
}

// Takes no null pointer: the label test picks std::nullopt for a missing side before it would call
// this.
std::optional<Json> j(const char* testo) { return json_leggi(testo).valore(); }

// Gives no id, so the first row in a new project gets id 1, which the tests rely on. The global
// identifier is fixed at 'g-hz', which lets a test delete the record and insert it again as the
// same record under another local id.
const char* INSERISCI_PERICOLO =
    "INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, "
    "updated_at) VALUES ('g-hz', 'HZ001-A', 'T', 3, 2, 'medium', 1, '2024-01-01T00:00:00.000000Z', "
    "'2024-01-01T00:00:00.000000Z')";

}  // namespace

// Puts one hazard through four commits, each from its own save: created, described, touched only
// in its stamps, deleted. The entries must come back in the opposite order.
TEST(Storia, EntityHistoryIsNewestFirstWithLabelsAndChangedFields) {
  Progetto p;
  p.esegui(INSERISCI_PERICOLO);
  p.segna("hazard", 1);
  const std::string v1 = p.salva("creato");

  p.esegui("UPDATE hazard SET description = 'Fuga di gas', updated_at = '2024-02-01T00:00:00.000000Z' WHERE id = 1");
  p.segna("hazard", 1);
  p.salva("descritto");
  // Only the stamps change here. The mark still produces a commit, so the history has four entries
  // and not three, but this one must list no changed field.
  p.esegui("UPDATE hazard SET updated_at = '2024-03-01T00:00:00.000000Z', updated_by = NULL WHERE id = 1");
  p.segna("hazard", 1);
  p.salva("solo la data");
  p.esegui("DELETE FROM hazard WHERE id = 1");
  // A mark names a table and an id, not a live row, so it can follow the DELETE. Without it the
  // removal would leave no commit.
  p.segna("hazard", 1);
  p.salva("eliminato");

  auto voci = audit_voci_leggi(p.c, "hazard", 1);
  VLM_ATTESO_OK(voci);
  ASSERT_EQ(voci->size(), 4u);
  // std::tie makes a tuple of references into voci, which therefore has to outlive these names.
  // The names follow the newest-first order: index 0 is the delete and index 3 the create.
  const auto& [cancella, data, aggiorna, crea] = std::tie((*voci)[0], (*voci)[1], (*voci)[2], (*voci)[3]);
  EXPECT_EQ(crea.azione, "create");
  EXPECT_EQ(crea.etichetta, "HZ001-A \u2014 T");
  EXPECT_EQ(crea.utente, "Mario Rossi");
  EXPECT_EQ(crea.versionUid, v1);
  EXPECT_EQ(crea.entity, "hazard");
  EXPECT_EQ(crea.entityId, 1);
  EXPECT_EQ(crea.entityGlobalUid, "g-hz");
  // A create lists the non-empty members except identity and stamps.
  EXPECT_EQ(campi_testo(crea.campi),
            R"([["hazard_id",null,"HZ001-A"],["likelihood",null,2],["risk_level",null,"medium"],)"
            R"(["severity",null,3],["sil_target",null,1],["status",null,"draft"],["title",null,"T"]])");
  EXPECT_EQ(aggiorna.azione, "update");
  // The value before is the empty text and not null: the column already held "" at creation, which
  // is why description is absent from the create entry above.
  EXPECT_EQ(campi_testo(aggiorna.campi), R"([["description","","Fuga di gas"]])");
  EXPECT_EQ(data.azione, "update");
  EXPECT_TRUE(data.campi.empty());
  EXPECT_EQ(cancella.azione, "delete");
  // A delete has no after side, so the label has to come from the last known content of the row.
  EXPECT_EQ(cancella.etichetta, "HZ001-A \u2014 T");  // from the before side
  EXPECT_GT(cancella.id, data.id);

  // One version in commit order; an unknown identifier gives nothing.
  auto della_versione = audit_voci_leggi(p.c, v1);
  VLM_ATTESO_OK(della_versione);
  // v1 was saved when only the creation was marked, so the three later commits on the same hazard
  // must not appear under it.
  ASSERT_EQ(della_versione->size(), 1u);
  EXPECT_EQ((*della_versione)[0].id, crea.id);
  EXPECT_TRUE(audit_voci_leggi(p.c, std::string_view("nessuna")).valore().empty());
  EXPECT_TRUE(audit_voci_leggi(p.c, "hazard", 2).valore().empty());
}

// A history asked for by local id must follow the global identifier behind that id, and stay
// within the same table. Here 'g-hz' lives first under id 1 and then under id 2, and reading id 2
// has to give the commits of both.
TEST(Storia, ARecordBackUnderANewLocalIdKeepsItsEarlierCommits) {
  Progetto p;
  p.esegui(INSERISCI_PERICOLO);
  p.segna("hazard", 1);
  p.salva("creato");
  // Pushed: the hub holds the record from now on.
  p.esegui(
      "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature) "
      "VALUES ('pk', 'f', 't', 'h', 's'); UPDATE audit_log SET pushed_in_package = 'pk'");
  // Written after the push, so this commit and the delete below stay in no package while the
  // create is in 'pk'. The history of id 2 must join both kinds.
  p.esegui("UPDATE hazard SET description = 'Fuga di gas' WHERE id = 1");
  p.segna("hazard", 1);
  p.salva("descritto");
  p.esegui("DELETE FROM hazard WHERE id = 1");
  p.segna("hazard", 1);
  p.salva("eliminato");
  // Brought back by a pull: the same global identifier under the next local id. Another
  // record's commits stay out, also the unpushed ones of another record under the old id.
  p.esegui(INSERISCI_PERICOLO);
  // Only the first of these rows belongs to the history of hazard 2. The second has another global
  // identifier, and the third has the right one but in table sif.
  p.esegui(
      "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, action) "
      "VALUES ('t', 'x', 'hazard', 2, 'g-hz', 'create'), ('t', 'x', 'hazard', 3, 'g-altro', 'create'),"
      "('t', 'x', 'sif', 2, 'g-hz', 'create')");
  // An unpushed commit of a different record under local id 1. Matching on the old local id alone
  // would pull it into the history of hazard 2. Reading hazard 1 does include it: the three
  // commits of 'g-hz' written under id 1 plus this one make the four expected at the end.
  p.esegui(
      "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, action, local_seq) "
      "VALUES ('t', 'x', 'hazard', 1, 'g-riusato', 'create', 100)");
  auto voci = audit_voci_leggi(p.c, "hazard", 2);
  VLM_ATTESO_OK(voci);
  std::vector<std::pair<std::int64_t, std::string>> viste;
  for (const auto& v : *voci) viste.emplace_back(v.entityId, v.azione);
  EXPECT_EQ(viste, (std::vector<std::pair<std::int64_t, std::string>>{
                       {2, "create"}, {1, "delete"}, {1, "update"}, {1, "create"}}));
  // The old local id still reads the commits written under it.
  EXPECT_EQ(audit_voci_leggi(p.c, "hazard", 1).valore().size(), 4u);
}

// audit_id_di_global_uid gives a piece of SQL that selects commit ids, so the test checks two
// things about it: the rows it finds, and the indexes SQLite picks for it.
TEST(Storia, ARecordsCommitsByGlobalIdentifierAreFoundInEveryStateThroughIndexes) {
  Progetto p;
  // Pulled, pushed and not yet pushed commits of 'g-a' (one of them in another table), and
  // two of another record.
  p.esegui(
      "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature) "
      "VALUES ('pk', 'f', 't', 'h', 's');"
      "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, action, local_seq, pushed_in_package) "
      "VALUES ('t', 'x', 'hazard', 1, 'g-a', 'create', NULL, NULL), ('t', 'x', 'hazard', 1, 'g-a', 'update', 1, 'pk'),"
      "('t', 'x', 'hazard', 1, 'g-a', 'update', 2, NULL), ('t', 'x', 'hazard', 2, 'g-b', 'create', 3, NULL),"
      "('t', 'x', 'hazard', 3, 'g-b', 'create', NULL, NULL), ('t', 'x', 'sif', 4, 'g-a', 'create', 4, NULL)");
  // Collects the last column of every row. That serves both uses: the id list has a single column,
  // and in EXPLAIN QUERY PLAN the readable detail is the last one. EXPECT with an early return
  // replaces ASSERT, which a lambda returning a value cannot use.
  auto leggi = [&](const std::string& sql) {
    std::vector<std::string> out;
    auto s = Istruzione::prepara(p.c, sql);
    EXPECT_TRUE(s.ok()) << sql;
    if (!s.ok()) return out;
    EXPECT_TRUE(s->lega(1, ValoreSql::di_testo("g-a")).ok());
    while (s->passo().valore()) out.push_back(s->testo(s->colonne() - 1));
    return out;
  };
  const std::string ids = "SELECT id FROM audit_log WHERE id IN (" + audit_id_di_global_uid(1) + ") ORDER BY id";
  // The rows were inserted in one statement and got ids 1 to 6 in order. Rows 4 and 5 belong to
  // 'g-b'; row 6 counts although it is in table sif, because this look-up filters on the
  // identifier only and leaves the table to its caller.
  EXPECT_EQ(leggi(ids), (std::vector<std::string>{"1", "2", "3", "6"}));
  // Neither look-up reads the whole log: the travelled commits by the identifier's index,
  // the unpushed ones by theirs.
  const auto piano = leggi("EXPLAIN QUERY PLAN " + ids);
  std::string testo;
  for (const auto& r : piano) testo += r + "\n";
  EXPECT_NE(testo.find("idx_audit_log_global_uid (entity_global_uid=?)"), std::string::npos) << testo;
  EXPECT_NE(testo.find("idx_audit_log_in_attesa"), std::string::npos) << testo;
  // SQLite writes SEARCH for a keyed look-up and SCAN for a walk over a table or an index, so a
  // single SCAN anywhere in the plan fails the test, even one that goes through an index.
  EXPECT_EQ(testo.find("SCAN"), std::string::npos) << testo;
}

// A snapshot that does not parse is treated as a missing side, and the entry is still returned.
// The first row has a readable before and a broken after; the second has an unreadable before, no
// after and no version.
TEST(Storia, ADamagedSnapshotStillGivesAnEntry) {
  Progetto p;
  p.esegui(
      "INSERT INTO version (version_uid, created_at, author) VALUES ('v', 't', 'x');"
      "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, before_json, after_json) "
      "VALUES ('t', 'x', 'v', 'setting', 7, 'update', "
      "'{\"config_type\":\"report\",\"key\":\"logo\",\"value\":\"\"}', '{\"key\": rotto'),"
      "('t', 'x', NULL, 'setting', 7, 'update', 'non json', NULL)");
  auto voci = audit_voci_leggi(p.c, "setting", 7);
  VLM_ATTESO_OK(voci);
  ASSERT_EQ(voci->size(), 2u);
  // Newest first, so index 0 is the second row inserted. Neither of its sides can be read, which
  // leaves the label and the field list empty.
  EXPECT_EQ((*voci)[0].etichetta, "");
  EXPECT_FALSE((*voci)[0].versionUid);
  EXPECT_TRUE((*voci)[0].campi.empty());
  EXPECT_EQ((*voci)[1].etichetta, "logo");
  // With the after side unreadable, each member goes from its old value to null. "value" is left
  // out because it was already empty: from "" to nothing is no change.
  EXPECT_EQ(campi_testo((*voci)[1].campi), R"([["config_type","report",null],["key","logo",null]])");
}

// Follows the sent flag through a partial push. A version counts as sent once none of its own
// commits waits for a package, so one pushed commit out of two is not enough.
TEST(Storia, VersionListCountsCommitsAndTellsWhatWasShipped) {
  Progetto p;
  // A limit of -1 means no limit; a new project has no versions to list.
  EXPECT_TRUE(versioni_elenca(p.c, -1).valore().empty());
  p.esegui("INSERT INTO hazard_category (global_uid, name) VALUES ('g1', 'a'), ('g2', 'b')");
  p.segna("hazard_category", 1);
  p.segna("hazard_category", 2);
  // Two marks are pending here; saving turns them into two commits and brings the count back to 0.
  EXPECT_EQ(modifiche_non_salvate_conta(p.c).valore(), 2);
  const std::string v1 = p.salva("uno");
  EXPECT_EQ(modifiche_non_salvate_conta(p.c).valore(), 0);
  p.esegui("UPDATE hazard_category SET name = 'c' WHERE id = 1");
  p.segna("hazard_category", 1);
  const std::string v2 = p.salva("due");
  // A version without commits, and one received by a pull whose commits carry no package.
  p.esegui(
      "INSERT INTO version (version_uid, created_at, author, origin) VALUES ('v-vuota', 't', 'x', 'locale'),"
      "('v-pull', 't', 'Luca', 'pull');"
      "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action) "
      "VALUES ('t', 'Luca', 'v-pull', 'hazard_category', 9, 'create');"
      "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature) "
      "VALUES ('pk', 'f', 't', 'h', 's')");
  // The first commit of v1 only is shipped.
  VLM_ATTESO_OK(audit_segna_inviati(p.c, "pk", 1));

  auto elenco = versioni_elenca(p.c, -1);
  VLM_ATTESO_OK(elenco);
  std::vector<std::tuple<std::string, std::string, std::int64_t, bool>> visto;
  for (const auto& v : *elenco) visto.emplace_back(v.versionUid, v.origine, v.modifiche, v.inviata);
  // v-pull holds one commit without a local sequence and v-vuota holds none, so nothing of theirs
  // waits. The commits of v1 and v2 have sequences 1, 2 and 3; with a push up to 1, sequence 2
  // still holds back v1 and sequence 3 holds back v2.
  EXPECT_EQ(visto,
            (std::vector<std::tuple<std::string, std::string, std::int64_t, bool>>{{"v-pull", "pull", 1, true},
                                                                                   {"v-vuota", "locale", 0, true},
                                                                                   {v2, "locale", 1, false},
                                                                                   {v1, "locale", 2, false}}));
  std::vector<std::string> stati;
  for (const auto& v : *elenco) stati.push_back(v.stato);
  EXPECT_EQ(stati, (std::vector<std::string>{"pull", "inviata", "locale", "locale"}));
  EXPECT_EQ((*elenco)[3].messaggio, "uno");
  EXPECT_EQ((*elenco)[3].autore, "Mario Rossi");
  EXPECT_FALSE((*elenco)[3].creataIl.empty());

  // The last argument is the highest local sequence included. 3 covers every commit saved so far,
  // so v1, at index 3 of the full list, must now read as sent.
  VLM_ATTESO_OK(audit_segna_inviati(p.c, "pk", 3));
  elenco = versioni_elenca(p.c, 2);
  VLM_ATTESO_OK(elenco);
  ASSERT_EQ(elenco->size(), 2u);
  EXPECT_EQ((*elenco)[0].versionUid, "v-pull");
  EXPECT_TRUE(versioni_elenca(p.c, -1).valore()[3].inviata);
  // A limit of 0 is a real limit and gives no rows, unlike -1.
  EXPECT_TRUE(versioni_elenca(p.c, 0).valore().empty());
}

// Fixes the order in which the rules apply. Origin "pull" wins over any count; then an undecided
// held commit, then one in no package, then a dropped one, then a redone one, and "inviata" is
// what remains. For example {3, 2, 1, 0, 0} is "accantonata" although two commits wait, and {3, 0,
// 0, 1, 1} is "scartata" although one was redone.
TEST(Storia, StateOfAVersionFollowsWhereItsCommitsAre) {
  struct Caso {
    const char* origine;
    CommitVersione commit;  // total, in no package, held, held and redone, held and dropped
    const char* stato;
  } casi[] = {
      {"locale", {0, 0, 0, 0, 0}, "inviata"},     {"locale", {3, 0, 0, 0, 0}, "inviata"},
      {"locale", {3, 1, 0, 0, 0}, "locale"},      {"locale", {3, 3, 0, 0, 0}, "locale"},
      {"locale", {3, 0, 1, 0, 0}, "accantonata"}, {"locale", {3, 2, 1, 0, 0}, "accantonata"},
      {"locale", {3, 0, 1, 1, 1}, "accantonata"}, {"locale", {3, 1, 0, 1, 0}, "locale"},
      {"locale", {3, 0, 0, 1, 0}, "rifatta"},     {"locale", {3, 0, 0, 0, 2}, "scartata"},
      {"locale", {3, 0, 0, 1, 1}, "scartata"},    {"pull", {2, 2, 0, 0, 0}, "pull"},
      {"pull", {2, 0, 1, 0, 0}, "pull"},          {"pull", {0, 0, 0, 0, 0}, "pull"},
  };
  for (const auto& x : casi) {
    SCOPED_TRACE(testing::Message() << x.origine << " " << x.commit.totale << x.commit.nonInviati << x.commit.inAttesa
                                    << x.commit.rifatti << x.commit.scartati);
    EXPECT_EQ(versione_stato(x.origine, x.commit), x.stato);
  }
}

TEST(Storia, VersionListTellsWhatBecameOfCommitsHeldForAnAdministrator) {
  Progetto p;
  p.esegui("INSERT INTO hazard_category (global_uid, name) VALUES ('g1', 'a'), ('g2', 'b'), ('g3', 'c'), ('g4', 'd')");
  std::vector<std::string> v;
  for (std::int64_t id = 1; id <= 4; ++id) {
    // Pairs each record with the next and wraps at the end: 1 with 2, 2 with 3, 3 with 4, 4 with
    // 1. Each save thus has two marked records, and appending 'x' to both names gives each mark a
    // real change to commit.
    const std::int64_t altra = id % 4 + 1;
    p.esegui("UPDATE hazard_category SET name = name || 'x' WHERE id IN (" + std::to_string(id) + ", " +
             std::to_string(altra) + ")");
    p.segna("hazard_category", id);
    p.segna("hazard_category", altra);
    v.push_back(p.salva("v"));
  }
  // Every version has two commits; of each, the first travels in a package and the second
  // is held: undecided, redone, dropped, and, for the last, still in no package.
  p.esegui(
      "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature, applied_at) "
      "VALUES ('pk', 'f', 't', 'h', 's', 't'), ('accantonata/non_amministratore/a', 'f', 't', '', '', NULL),"
      "('accantonata/non_amministratore/b', 'f', 't', '', 'rifatta', 't'),"
      "('accantonata/disattivato/c', 'f', 't', '', 'scartata', 't')");
  // Matched by index with the first three versions. The package rows above decide the meaning: a
  // has no applied_at and is undecided, b is applied with signature 'rifatta', c is applied with
  // 'scartata'.
  const char* segni[] = {"accantonata/non_amministratore/a", "accantonata/non_amministratore/b",
                         "accantonata/disattivato/c"};
  for (std::size_t i = 0; i < v.size(); ++i) {
    p.esegui(
        "UPDATE audit_log SET pushed_in_package = 'pk' WHERE id = (SELECT MIN(id) FROM audit_log WHERE "
        "version_uid = '" +
        v[i] + "')");
    // The fourth version is skipped, so its second commit keeps a NULL package and the version
    // stays "locale".
    if (i < 3)
      p.esegui("UPDATE audit_log SET pushed_in_package = '" + std::string(segni[i]) +
               "' WHERE id = (SELECT MAX(id) FROM audit_log WHERE version_uid = '" + v[i] + "')");
  }
  auto elenco = versioni_elenca(p.c, -1);
  VLM_ATTESO_OK(elenco);
  std::vector<std::tuple<std::string, std::int64_t, std::string, bool>> visto;
  // Both the state and the flag are compared because a package alone does not make a version sent:
  // the commits of v[1] and v[2] are all in some package, yet inviata must be false for them.
  for (const auto& x : *elenco) visto.emplace_back(x.versionUid, x.modifiche, x.stato, x.inviata);
  EXPECT_EQ(visto,
            (std::vector<std::tuple<std::string, std::int64_t, std::string, bool>>{{v[3], 2, "locale", false},
                                                                                   {v[2], 2, "scartata", false},
                                                                                   {v[1], 2, "rifatta", false},
                                                                                   {v[0], 2, "accantonata", false}}));
  // Once the last one's second commit travels too, it reads as pushed.
  p.esegui("UPDATE audit_log SET pushed_in_package = 'pk' WHERE pushed_in_package IS NULL");
  // A limit of 1 gives the newest version, v[3]. Its second commit was the only one left without a
  // package.
  EXPECT_EQ(versioni_elenca(p.c, 1).valore()[0].stato, "inviata");
  EXPECT_TRUE(versioni_elenca(p.c, 1).valore()[0].inviata);
  // A pull files a record it brings under the version that made it, one of this file's: a
  // commit without a local sequence, which came from the hub and has nothing left to travel.
  p.esegui("INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action) VALUES ('t', 'Luca', '" + v[3] +
           "', 'hazard_category', 9, 'create')");
  auto ultima = versioni_elenca(p.c, 1);
  VLM_ATTESO_OK(ultima);
  // The added commit raises the total from 2 to 3 and has a NULL package as well, but the version
  // stays "inviata": a commit waits only if it also has a local sequence.
  EXPECT_EQ(std::make_tuple((*ultima)[0].modifiche, (*ultima)[0].stato), std::make_tuple(std::int64_t{3}, "inviata"));
}

// Only non-empty texts can form a label, at most two of them: in the first case "name" is dropped
// as the third, and the numeric sif_id 4 is passed over while "SIF001" is used. The after side is
// preferred. The before side steps in only when after is missing; an after that is present but not
// an object, like [1], gives an empty label and no fallback.
TEST(Storia, LabelsTakeTheFirstTwoIdentifyingTexts) {
  struct Caso {
    const char* prima;
    const char* dopo;
    const char* etichetta;
  } casi[] = {
      {nullptr, R"({"hazard_id":"HZ001-A","title":"T","name":"N"})", "HZ001-A \u2014 T"},
      {nullptr, R"({"role":"amministratore","user_profile_id":3})", "amministratore"},
      {nullptr, R"({"sif_id":4,"title":"Alta pressione"})", "Alta pressione"},
      {nullptr, R"({"sif_id":"SIF001","hazard_id":"","title":null,"deviation":"More flow"})",
       "SIF001 \u2014 More flow"},
      {nullptr, R"({"description":"x","id":1})", ""},
      {R"({"document_number":"DOC-1","title":"Manuale"})", nullptr, "DOC-1 \u2014 Manuale"},
      {R"({"name":"prima"})", R"({"name":"dopo"})", "dopo"},
      {R"({"name":"prima"})", "[1]", ""},
      {nullptr, nullptr, ""},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.prima ? k.prima : "-") + " / " + (k.dopo ? k.dopo : "-"));
    EXPECT_EQ(entita_etichetta(k.prima ? j(k.prima) : std::nullopt, k.dopo ? j(k.dopo) : std::nullopt), k.etichetta);
  }
}

// Null, "" and an absent member all count as empty, so moving between them is no change, while 5
// and 5.0 differ. Identity and stamp members are left out. A nested value is reported whole, not
// by its inner difference. A side that is not an object counts as having no members, and the
// result is sorted by name, as in a, b, c for {"b":1,"a":1} against {"c":true,"a":2}.
TEST(Storia, ChangedFieldsUseExactEqualityAndSkipEmptyToEmpty) {
  struct Caso {
    const char* prima;
    const char* dopo;
    const char* campi;
  } casi[] = {
      {R"({"a":5})", R"({"a":5.0})", R"([["a",5,5.0]])"},
      {R"({"a":null,"b":""})", R"({"a":"","b":null})", "[]"},
      {R"({"a":null})", R"({})", "[]"},
      {R"({"a":"x"})", R"({})", R"([["a","x",null]])"},
      {R"({"id":1,"global_uid":"g","created_at":"1","created_by":1,"updated_at":"1","updated_by":1})",
       R"({"id":2,"global_uid":"h","created_at":"2","created_by":2,"updated_at":"2","updated_by":2})", "[]"},
      {R"({"password_hash":"<redacted>","z":[1,{"b":1}]})", R"({"password_hash":"<redacted>","z":[1,{"b":2}]})",
       R"([["z",[1,{"b":1}],[1,{"b":2}]]])"},
      {R"({"b":1,"a":1})", R"({"c":true,"a":2})", R"([["a",1,2],["b",1,null],["c",null,true]])"},
      {R"("testo")", R"({"a":0})", R"([["a",null,0]])"},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.prima) + " / " + k.dopo);
    // Members in the order written (not sorted), to check the byte order of the result.
    Json a = Json::parse(k.prima);
    Json b = Json::parse(k.dopo);
    EXPECT_EQ(campi_testo(campi_modificati(a, b)), k.campi);
  }
  EXPECT_TRUE(campi_modificati(std::nullopt, std::nullopt).empty());
}

// The list chooses the versions it shows before it counts their commits. Over a history drawn
// from a fixed seed (versions with no commit, commits made here, pushed, held for an
// administrator and decided either way, pulled, and commits of no version), every limit gives
// what counting every version's commits and then keeping the newest gives, and the counting
// goes through the index on a commit's version, never through the whole log.
TEST(Storia, VersionListCountsOnlyTheVersionsShownAndAnswersAsCountingAll) {
  Progetto p;
  p.esegui(
      "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, signature, applied_at) "
      "VALUES ('pk', 'f', 't', 'h', 's', 't'), ('accantonata/non_amministratore/a', 'f', 't', '', '', NULL),"
      "('accantonata/non_amministratore/b', 'f', 't', '', 'rifatta', 't'),"
      "('accantonata/disattivato/c', 'f', 't', '', 'scartata', 't')");
  const char* pacchetti[] = {"NULL", "'pk'", "'accantonata/non_amministratore/a'", "'accantonata/non_amministratore/b'",
                             "'accantonata/disattivato/c'"};
  // std::mt19937_64 gives the same sequence on every platform, and the draws use % instead of the
  // standard distributions, whose results may vary between libraries. Adding, removing or
  // reordering a draw changes all the history after it, and the check further down that all six
  // states occur may then fail.
  std::mt19937_64 caso(20261218);
  // One counter for the whole log, so local sequences are unique and rise across versions,
  // including the commits that belong to none.
  std::int64_t seq = 0;
  std::string sql;
  for (int v = 0; v < 120; ++v) {
    const std::string uid = "v" + std::to_string(v);
    const bool pull = caso() % 5 == 0;
    sql += "INSERT INTO version (version_uid, created_at, author, origin) VALUES ('" + uid + "', 't', 'x', '" +
           (pull ? "pull" : "locale") + "');";
    const int commit = static_cast<int>(caso() % 5);
    for (int k = 0; k < commit; ++k) {
      // About one commit in four gets no local sequence, like those received from the hub. Such a
      // commit counts in the total but must never count as waiting, even when its package is NULL.
      const bool qui = caso() % 4 != 0;
      sql +=
          "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, local_seq, pushed_in_package) "
          "VALUES ('t', 'x', '" +
          uid + "', 'hazard', 1, 'update', " + (qui ? std::to_string(++seq) : std::string("NULL")) + ", " +
          pacchetti[caso() % 5] + ");";
    }
    // A commit with no version must not be counted under any version in the list.
    if (caso() % 7 == 0)
      sql +=
          "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, local_seq) VALUES ('t', 'x', "
          "NULL, 'hazard', 1, 'update', " +
          std::to_string(++seq) + ");";
  }
  // A single transaction for the whole history; otherwise each INSERT would commit to disk on its
  // own.
  p.esegui("BEGIN;" + sql + "COMMIT;");
  // Every version's commits counted, then the newest kept: the list as it was first written.
  auto contando_tutte = [&](std::int64_t limite) {
    std::vector<std::string> out;
    // LEFT JOIN keeps versions without commits, and COUNT(a.id) gives 0 for them because it skips
    // nulls. sync_package is joined only for names starting with the 12 characters 'accantonata/',
    // so a commit in 'pk' finds no package row and adds to the total alone. IS and IS NOT also
    // give an answer for a null signature, where = would give null.
    auto s = Istruzione::prepara(
        p.c,
        "SELECT v.version_uid, v.origin, COUNT(a.id), "
        "COUNT(CASE WHEN a.local_seq IS NOT NULL AND a.pushed_in_package IS NULL THEN 1 END), "
        "COUNT(CASE WHEN s.id IS NOT NULL AND s.applied_at IS NULL THEN 1 END), "
        "COUNT(CASE WHEN s.applied_at IS NOT NULL AND s.signature IS NOT 'scartata' THEN 1 END), "
        "COUNT(CASE WHEN s.applied_at IS NOT NULL AND s.signature IS 'scartata' THEN 1 END) "
        "FROM version v LEFT JOIN audit_log a ON a.version_uid = v.version_uid LEFT JOIN sync_package s ON "
        "s.package_uid = a.pushed_in_package AND substr(s.package_uid, 1, 12) = 'accantonata/' "
        "GROUP BY v.id ORDER BY v.id DESC LIMIT ?1");
    EXPECT_TRUE(s.ok());
    if (!s.ok()) return out;
    EXPECT_TRUE(s->lega(1, ValoreSql::di_intero(limite)).ok());
    while (s->passo().valore()) {
      // Columns 2 to 6 must keep the member order of CommitVersione: total, in no package, held,
      // redone, dropped. The state is derived with versione_stato, whose rules the table test
      // above fixes, so what this comparison checks is the counting.
      const CommitVersione commit{s->intero(2), s->intero(3), s->intero(4), s->intero(5), s->intero(6)};
      out.push_back(s->testo(0) + " " + std::to_string(commit.totale) + " " +
                    std::string(versione_stato(s->testo(1), commit)));
    }
    return out;
  };
  // 119, 120 and 500 lie just below, at and beyond the 120 versions drawn. -1 works in the
  // reference query too, because SQLite reads a negative LIMIT as none.
  for (std::int64_t limite : {-1, 0, 1, 7, 60, 119, 120, 500}) {
    SCOPED_TRACE(limite);
    auto elenco = versioni_elenca(p.c, limite);
    VLM_ATTESO_OK(elenco);
    std::vector<std::string> visto;
    for (const auto& v : *elenco) {
      visto.push_back(v.versionUid + " " + std::to_string(v.modifiche) + " " + v.stato);
      EXPECT_EQ(v.inviata, v.stato == "pull" || v.stato == "inviata");
    }
    EXPECT_EQ(visto, contando_tutte(limite));
  }
  // The states drawn are all there, so the comparison covers each rule.
  std::set<std::string> stati;
  auto tutte = versioni_elenca(p.c, -1);
  VLM_ATTESO_OK(tutte);
  for (const auto& v : *tutte) stati.insert(v.stato);
  EXPECT_EQ(stati, (std::set<std::string>{"accantonata", "inviata", "locale", "pull", "rifatta", "scartata"}));

  // Steps through whole tables while the list of the newest 7 runs: the versions shown, read
  // newest first, and no other; the commits are found through the index on their version.
  struct Passi {
    // Filled by the trace callback below. If it never ran, sql would stay empty and preparing the
    // plan for it would fail the test.
    std::string sql;
    int scansioni = -1;
  } passi;
  // The profile event comes when a statement finishes, with its step counters still readable. The
  // lambda captures nothing, as a C callback requires, so passi travels as the context pointer.
  // sqlite3_sql returns the text with its placeholders, which can be prepared again for the plan.
  sqlite3_trace_v2(
      p.c.handle(), SQLITE_TRACE_PROFILE,
      [](unsigned, void* contesto, void* istruzione, void*) {
        auto* x = static_cast<Passi*>(contesto);
        auto* s = static_cast<sqlite3_stmt*>(istruzione);
        x->sql = sqlite3_sql(s);
        x->scansioni = sqlite3_stmt_status(s, SQLITE_STMTSTATUS_FULLSCAN_STEP, 0);
        return 0;
      },
      &passi);
  VLM_ATTESO_OK(versioni_elenca(p.c, 7));
  // Tracing must end here: the plan query below would overwrite passi, and the connection outlives
  // passi, which would leave it with a dangling pointer.
  sqlite3_trace_v2(p.c.handle(), 0, nullptr, nullptr);
  // Seven versions shown allow at most seven full-scan steps; walking all the versions would take
  // about 120, and walking the log more still.
  EXPECT_LE(passi.scansioni, 7) << passi.sql;
  std::string piano;
  auto s = Istruzione::prepara(p.c, "EXPLAIN QUERY PLAN " + passi.sql);
  ASSERT_TRUE(s.ok());
  while (s->passo().valore()) piano += s->testo(3) + "\n";
  // COVERING means the index alone answers the counting, without reading the log rows. A count
  // that needs a column outside the index would change this text and fail here.
  EXPECT_NE(piano.find("USING COVERING INDEX idx_audit_log_version (version_uid=?)"), std::string::npos) << piano;
}
