/*
 * Applies a small set of migrations to temporary SQLite databases and checks the version, settings
 * and rows left behind. insieme() is the shared set of three steps; tests that need a shorter or
 * faulty set copy from it, so the shared one stays intact. Several tests first bring a file to an
 * intermediate state, then run the full set to see that work resumes from the recorded version.
 * Failed runs are checked for what they leave in the file as well as for their error.
 */
#include "db/migrazioni.h"

#include "prova/cartella.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

using namespace vlm;

namespace {

constexpr std::int32_t ID = 0x564C4D52;

const InsiemeMigrazioni& insieme() {
  // Step 3 drops a while b still references it. With foreign keys on, DROP TABLE first deletes the
  // rows implicitly, which would break those references. b refers to its parent by name, so after
  // the rename it points at the rebuilt table.
  static const InsiemeMigrazioni s{{
                                       {"CREATE TABLE a (id INTEGER PRIMARY KEY AUTOINCREMENT, n TEXT);", 1, false},
                                       {"CREATE TABLE b (id INTEGER PRIMARY KEY, a_id INTEGER REFERENCES a(id));", 2,
                                        false},
                                       // Rebuilds a with foreign keys off, as a real table rebuild does.
                                       {"CREATE TABLE a2 (id INTEGER PRIMARY KEY AUTOINCREMENT, n TEXT, m INTEGER);"
                                        "INSERT INTO a2 (id, n) SELECT id, n FROM a; DROP TABLE a;"
                                        "ALTER TABLE a2 RENAME TO a;",
                                        3, true},
                                   },
                                   ID};
  return s;
}

Connessione apri(const std::filesystem::path& p) {
  auto c = Connessione::apri(p.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!c.ok()) std::abort();
  return std::move(c).valore();
}

std::int64_t pragma(const Connessione& c, const char* nome) {
  return intero_seleziona(c, std::string("PRAGMA ") + nome).valore();
}

}  // namespace

TEST(Migrazioni, NewFileReachesTheLastVersionAndUpToDateFilesAreNotWritten) {
  prove::CartellaTemporanea dir;
  auto c = apri(dir / "p.velmaro");
  // Turned on before migrating so that step 3, which runs without foreign keys, has a setting to
  // restore.
  ASSERT_TRUE(chiavi_esterne_imposta(c, true).ok());
  ASSERT_TRUE(migrazioni_applica(c, insieme()).ok());
  EXPECT_EQ(pragma(c, "user_version"), 3);
  EXPECT_EQ(pragma(c, "application_id"), ID);
  EXPECT_EQ(pragma(c, "foreign_keys"), 1);  // restored after the step without foreign keys

  // total_changes counts rows written through this connection, while data_version moves when
  // another connection commits to the file. Both must stay the same across the second run.
  auto prima = sqlite3_total_changes64(c.handle());
  auto dati_prima = intero_seleziona(c, "PRAGMA data_version").valore();
  ASSERT_TRUE(migrazioni_applica(c, insieme()).ok());
  EXPECT_EQ(sqlite3_total_changes64(c.handle()), prima);
  EXPECT_EQ(intero_seleziona(c, "PRAGMA data_version").valore(), dati_prima);

  // uuid_v7 is available on the connection and fresh on every call.
  auto s = Istruzione::prepara(c, "SELECT uuid_v7(), uuid_v7()");
  ASSERT_TRUE(s.ok());
  ASSERT_TRUE(s->passo().valore());
  EXPECT_TRUE(prove::uid_v7(s->testo(0)));
  EXPECT_NE(s->testo(0), s->testo(1));
}

// Schemas compiled in by another SQLite are not trusted: the expected schema is then
// worked out in memory, so a file is judged the same either way.
TEST(Migrazioni, ASchemaCompiledInByAnotherSqliteIsWorkedOutAgain) {
  // The two schemas disagree on purpose: proprio creates table a, while altro lists only z. If
  // altro were believed, a would be reported as foreign and z accepted. The test expects the
  // reverse, first no foreign object and then "table z".
  static const InsiemeMigrazioni proprio{{{"CREATE TABLE a (id INTEGER PRIMARY KEY, n TEXT);", 1, false}}, ID};
  static constexpr OggettoSchemaIncorporato oggetti[] = {{"table", "z", "CREATE TABLE z (id INTEGER PRIMARY KEY)"}};
  static constexpr std::uint16_t v1[] = {0};
  static constexpr VersioneSchemaIncorporata versioni[] = {{1, v1, 1}};
  static constexpr SchemaIncorporato altro{"another SQLite", oggetti, 1, versioni, 1};
  auto c = Connessione::apri_memoria();
  ASSERT_TRUE(c.ok());
  ASSERT_TRUE(migrazioni_applica(*c, proprio).ok());
  auto estraneo = schema_estraneo_trova(*c, proprio, 1, &altro);
  ASSERT_TRUE(estraneo.ok());
  EXPECT_FALSE(estraneo->has_value());
  ASSERT_TRUE(c->esegui("CREATE TABLE z (id INTEGER PRIMARY KEY)").ok());
  estraneo = schema_estraneo_trova(*c, proprio, 1, &altro);
  ASSERT_TRUE(estraneo.ok());
  EXPECT_EQ(estraneo->value_or(""), "table z");
}

TEST(Migrazioni, ForeignAndNewerFilesAreRefusedUntouched) {
  prove::CartellaTemporanea dir;
  {
    // This file has a table but no application id, so it is refused, whereas the empty new file of
    // the first test is accepted.
    auto c = apri(dir / "altro.db");
    ASSERT_TRUE(c.esegui("CREATE TABLE t (x)").ok());
    auto r = migrazioni_applica(c, insieme());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(json_scrivi(errore_json(r.errore())), R"({"key":"file.wrong_type"})");
    EXPECT_EQ(pragma(c, "user_version"), 0);
  }
  {
    auto c = apri(dir / "libreria.db");
    // A nonzero id that differs from ID is refused even though the file has no tables.
    ASSERT_TRUE(c.esegui("PRAGMA application_id = 1447841100").ok());
    EXPECT_EQ(migrazioni_applica(c, insieme()).errore().key(), "file.wrong_type");
  }
  {
    auto c = apri(dir / "futuro.velmaro");
    // 1447841106 is ID in decimal, so the file passes the type check and only its version, 6
    // against a last known 3, stops it.
    ASSERT_TRUE(c.esegui("PRAGMA application_id = 1447841106; PRAGMA user_version = 6").ok());
    auto r = migrazioni_applica(c, insieme());
    EXPECT_EQ(json_scrivi(errore_json(r.errore())), R"({"key":"file.newer_than_app","params":{"version":6}})");
  }
}

TEST(Migrazioni, AFailingStepRollsBackOnlyItself) {
  prove::CartellaTemporanea dir;
  auto c = apri(dir / "p.velmaro");
  InsiemeMigrazioni rotto = insieme();
  // The first CREATE succeeds and the second fails on the duplicate name, so the step breaks
  // halfway and its rollback has a table to remove. Step 1 was committed separately, which is why
  // the version stays at 1.
  rotto.migrazioni[1].sql = "CREATE TABLE b (id INTEGER PRIMARY KEY); CREATE TABLE b (x);";
  auto r = migrazioni_applica(c, rotto);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "db.error");
  EXPECT_EQ(pragma(c, "user_version"), 1);
  EXPECT_FALSE(c.in_transazione());
  EXPECT_EQ(intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'b'").valore(), 0);
  // The next run goes on from version 1.
  ASSERT_TRUE(migrazioni_applica(c, insieme()).ok());
  EXPECT_EQ(pragma(c, "user_version"), 3);
}

TEST(Migrazioni, StepWithoutForeignKeysRefusesOnlyViolationsItIntroduces) {
  prove::CartellaTemporanea dir;
  InsiemeMigrazioni due{{insieme().migrazioni[0], insieme().migrazioni[1]}, ID};
  {
    // An old dangling reference does not block the upgrade.
    auto c = apri(dir / "vecchio.velmaro");
    ASSERT_TRUE(migrazioni_applica(c, due).ok());
    // Row (2, 77) has no parent, so it must go in before foreign keys are enabled; with them on,
    // the insert would be refused.
    ASSERT_TRUE(c.esegui("INSERT INTO a (id, n) VALUES (5, 'x'); INSERT INTO b VALUES (1, 5), (2, 77);").ok());
    ASSERT_TRUE(chiavi_esterne_imposta(c, true).ok());
    ASSERT_TRUE(migrazioni_applica(c, insieme()).ok());
    EXPECT_EQ(pragma(c, "user_version"), 3);
    EXPECT_EQ(pragma(c, "foreign_keys"), 1);
    // Ids and the AUTOINCREMENT counter survive the rebuild.
    ASSERT_TRUE(c.esegui("INSERT INTO a (n) VALUES ('y')").ok());
    // Id 5 is copied into the rebuilt table, so the next generated id is 6.
    EXPECT_EQ(intero_seleziona(c, "SELECT MAX(id) FROM a").valore(), 6);
  }
  {
    // A step that leaves a new dangling reference is refused and rolled back.
    auto c = apri(dir / "nuovo.velmaro");
    ASSERT_TRUE(migrazioni_applica(c, due).ok());
    ASSERT_TRUE(c.esegui("INSERT INTO a (id) VALUES (1), (2); INSERT INTO b VALUES (1, 1), (2, 2), (3, 99);").ok());
    ASSERT_TRUE(chiavi_esterne_imposta(c, true).ok());
    InsiemeMigrazioni perde = insieme();
    // Leaving out id 2 orphans b row (2, 2). Row (3, 99) was already dangling and is not counted,
    // so the error reports a count of 1 and not 2.
    perde.migrazioni[2].sql =
        "CREATE TABLE a2 (id INTEGER PRIMARY KEY AUTOINCREMENT, n TEXT, m INTEGER);"
        "INSERT INTO a2 (id, n) SELECT id, n FROM a WHERE id <> 2; DROP TABLE a; ALTER TABLE a2 RENAME TO a;";
    auto r = migrazioni_applica(c, perde);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(json_scrivi(errore_json(r.errore())),
              R"({"key":"file.migration_foreign_keys","params":{"count":1,"version":3}})");
    EXPECT_EQ(pragma(c, "user_version"), 2);
    EXPECT_EQ(pragma(c, "foreign_keys"), 1);
    // Both rows of a are back, which shows that the DROP and the partial copy were undone
    // together.
    EXPECT_EQ(intero_seleziona(c, "SELECT COUNT(*) FROM a").valore(), 2);
  }
}

TEST(Migrazioni, TwoConnectionsUpgradingOneFileRunEachStepOnce) {
  prove::CartellaTemporanea dir;
  auto p = dir / "p.velmaro";
  auto c1 = apri(p);
  auto c2 = apri(p);
  // c1 stops at version 1, so c2 still has steps 2 and 3 to run after the repeated step 1.
  ASSERT_TRUE(migrazioni_applica(c1, InsiemeMigrazioni{{insieme().migrazioni[0]}, ID}).ok());
  // The second connection read version 0 before the first one wrote; a step whose
  // version is already reached inside the transaction is skipped, not run twice.
  ASSERT_TRUE(migrazione_esegui(c2, ID, insieme().migrazioni[0], false).ok());
  ASSERT_TRUE(migrazioni_applica(c2, insieme()).ok());
  EXPECT_EQ(pragma(c1, "user_version"), 3);
}
