/*
 * Runs failing statements against an in-memory SQLite database and checks the error key and params
 * that each failure becomes. memoria() builds tables, triggers and seed rows so that the
 * statements of the first test each break one rule. The second test adds its own table to cover
 * the forms a CHECK can take. The last one hands made-up GuastoSqlite values straight to
 * errore_da_sqlite, for faults that are hard to provoke, then returns to a live connection for a
 * missing bound value and an empty result.
 */
#include "db/connessione.h"

#include <gtest/gtest.h>

using namespace vlm;

namespace {
Connessione memoria() {
  auto c = Connessione::apri_memoria();
  if (!c.ok()) std::abort();
  Connessione x = std::move(c).valore();
  if (!x.esegui("PRAGMA foreign_keys = 1;"
                "CREATE TABLE p (id INTEGER PRIMARY KEY, codice TEXT UNIQUE, n INTEGER NOT NULL DEFAULT 0"
                " CHECK (n >= 0));"
                "CREATE TABLE f (id INTEGER PRIMARY KEY, p_id INTEGER REFERENCES p(id));"
                "CREATE TABLE log (id INTEGER PRIMARY KEY);"
                "CREATE TRIGGER log_no_delete BEFORE DELETE ON log BEGIN SELECT RAISE(ABORT, "
                "'audit_log is append-only'); END;"
                "CREATE TRIGGER log_vuoto BEFORE UPDATE ON log BEGIN SELECT RAISE(ABORT, ''); END;"
                "CREATE TRIGGER p_minuscolo BEFORE UPDATE OF codice ON p WHEN NEW.codice = 'x' BEGIN"
                " SELECT RAISE(ABORT, 'check failed in lower case'); END;"
                "INSERT INTO p (id, codice) VALUES (1, 'A'); INSERT INTO f VALUES (1, 1); INSERT INTO log VALUES (1);")
           .ok())
    std::abort();
  return x;
}
}  // namespace

TEST(ErroreSqlite, EngineFailuresMapToTheSevenKeys) {
  Connessione c = memoria();
  struct Caso {
    const char* sql;
    const char* key;
    const char* detail;  // nullptr: no params at all
  } casi[] = {
      {"INSERT INTO p (codice) VALUES ('A')", "db.unique", "UNIQUE constraint failed: p.codice"},
      {"DELETE FROM p WHERE id = 1", "db.foreign_key", "FOREIGN KEY constraint failed"},
      {"INSERT INTO p (codice, n) VALUES ('B', NULL)", "db.required", "NOT NULL constraint failed: p.n"},
      {"INSERT INTO p (codice, n) VALUES ('B', -1)", "validation.minimum", "CHECK constraint failed: n >= 0"},
      {"DELETE FROM log", "db.constraint", "audit_log is append-only"},
      {"UPDATE log SET id = 2", "db.constraint", ""},
      {"UPDATE p SET codice = 'x'", "db.constraint", "check failed in lower case"},
      {"SELEC 1", "db.error", "near \"SELEC\": syntax error"},
  };
  // The cases share one connection. Each statement fails and is undone, so the next one still
  // finds the seed rows.
  for (const auto& k : casi) {
    auto r = comando_esegui(c, k.sql, {});
    ASSERT_FALSE(r.ok()) << k.sql;
    EXPECT_EQ(r.errore().key(), k.key) << k.sql;
    EXPECT_EQ(r.errore().params().at("detail"), k.detail) << k.sql;
  }
}

// A CHECK in one of the schema's range forms names its column and bounds; any other
// CHECK stays the plain refusal of a value.
TEST(ErroreSqlite, RangeChecksNameTheColumnAndTheBounds) {
  Connessione c = memoria();
  // Each INSERT below names only the columns it tests. The others take a valid default or NULL,
  // and a CHECK that evaluates to NULL passes, so exactly one constraint can fail per case.
  ASSERT_TRUE(c.esegui("CREATE TABLE r (beta REAL NOT NULL DEFAULT 0.05 CHECK (beta BETWEEN 0 AND 1),"
                       " sil INTEGER CHECK (sil IS NULL OR sil BETWEEN 1 AND 4),"
                       " quota REAL CHECK (quota IS NULL OR quota BETWEEN -0.5 AND 2.5),"
                       " quantita INTEGER NOT NULL DEFAULT 1 CHECK (quantita >= 1),"
                       " anni REAL CHECK (anni IS NULL OR anni > 0),"
                       " stato TEXT CHECK (stato IN ('a', 'b')),"
                       " x INTEGER, y INTEGER, CHECK (x <> y))")
                  .ok());
  // The stato case uses the raw string delimiter j because its text contains a parenthesis
  // followed by a double quote, which would end a plain raw string early.
  struct Caso {
    const char* sql;
    const char* atteso;
  } casi[] = {
      {"INSERT INTO r (beta) VALUES (5)",
       R"({"key":"validation.range","params":{"detail":"CHECK constraint failed: beta BETWEEN 0 AND 1","field":"beta","max":1,"min":0}})"},
      {"INSERT INTO r (sil) VALUES (0)",
       R"({"key":"validation.range","params":{"detail":"CHECK constraint failed: sil IS NULL OR sil BETWEEN 1 AND 4","field":"sil","max":4,"min":1}})"},
      {"INSERT INTO r (quota) VALUES (3)",
       R"({"key":"validation.range","params":{"detail":"CHECK constraint failed: quota IS NULL OR quota BETWEEN -0.5 AND 2.5","field":"quota","max":2.5,"min":-0.5}})"},
      {"INSERT INTO r (quantita) VALUES (0)",
       R"({"key":"validation.minimum","params":{"detail":"CHECK constraint failed: quantita >= 1","field":"quantita","min":1}})"},
      {"INSERT INTO r (anni) VALUES (0)",
       R"({"key":"validation.above","params":{"detail":"CHECK constraint failed: anni IS NULL OR anni > 0","field":"anni","min":0}})"},
      {"INSERT INTO r (stato) VALUES ('c')",
       R"j({"key":"db.invalid_value","params":{"detail":"CHECK constraint failed: stato IN ('a', 'b')"}})j"},
      {"INSERT INTO r (x, y) VALUES (1, 1)",
       R"({"key":"db.invalid_value","params":{"detail":"CHECK constraint failed: x <> y"}})"},
  };
  for (const auto& k : casi) {
    auto r = comando_esegui(c, k.sql, {});
    ASSERT_FALSE(r.ok()) << k.sql;
    // Comparing the whole JSON text also catches an extra or missing param and a bound written in
    // another form, such as 1.0 instead of 1.
    EXPECT_EQ(json_scrivi(errore_json(r.errore())), k.atteso) << k.sql;
  }
}

TEST(ErroreSqlite, BusyHasNoParamsAndAccessFaultsAreDbError) {
  // The message is given here but must not reach the params of db.busy.
  EXPECT_EQ(json_scrivi(errore_json(errore_da_sqlite(GuastoSqlite{true, SQLITE_BUSY, "database is locked"}))),
            R"({"key":"db.busy"})");
  // This is an extended result code, so the mapping has to recognise the SQLITE_LOCKED family and
  // not just the primary code.
  EXPECT_EQ(errore_da_sqlite(GuastoSqlite{true, SQLITE_LOCKED_SHAREDCACHE, std::nullopt}).key(), "db.busy");
  // With no message, a constraint failure still carries a detail, left empty, while the I/O error
  // below falls back to SQLite's standard text for its code.
  EXPECT_EQ(errore_da_sqlite(GuastoSqlite{true, SQLITE_CONSTRAINT, std::nullopt}).params().at("detail"), "");
  auto e = errore_da_sqlite(GuastoSqlite{true, SQLITE_IOERR, std::nullopt});
  EXPECT_EQ(e.key(), "db.error");
  EXPECT_EQ(e.params().at("detail"), "disk I/O error");

  Connessione c = memoria();
  // Two placeholders get one value. SQLite itself would treat the unbound ?2 as NULL and accept
  // the row, so the refusal has to come from comando_esegui.
  auto r = comando_esegui(c, "INSERT INTO f VALUES (?1, ?2)", {ValoreSql::di_intero(2)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "db.error");
  EXPECT_FALSE(r.errore().params().at("detail").get<std::string>().empty());
  // p holds only row 1. A query that yields no row is an error here, not a zero.
  auto nessuna = intero_seleziona(c, "SELECT id FROM p WHERE id = 99");
  ASSERT_FALSE(nessuna.ok());
  EXPECT_EQ(nessuna.errore().key(), "db.error");
}
