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
      {"INSERT INTO p (codice, n) VALUES ('B', -1)", "db.invalid_value", "CHECK constraint failed: n >= 0"},
      {"DELETE FROM log", "db.constraint", "audit_log is append-only"},
      {"UPDATE log SET id = 2", "db.constraint", ""},
      {"UPDATE p SET codice = 'x'", "db.constraint", "check failed in lower case"},
      {"SELEC 1", "db.error", "near \"SELEC\": syntax error"},
  };
  for (const auto& k : casi) {
    auto r = comando_esegui(c, k.sql, {});
    ASSERT_FALSE(r.ok()) << k.sql;
    EXPECT_EQ(r.errore().key(), k.key) << k.sql;
    EXPECT_EQ(r.errore().params().at("detail"), k.detail) << k.sql;
  }
}

TEST(ErroreSqlite, BusyHasNoParamsAndAccessFaultsAreDbError) {
  EXPECT_EQ(json_scrivi(errore_json(errore_da_sqlite(GuastoSqlite{true, SQLITE_BUSY, "database is locked"}))),
            R"({"key":"db.busy"})");
  EXPECT_EQ(errore_da_sqlite(GuastoSqlite{true, SQLITE_LOCKED_SHAREDCACHE, std::nullopt}).key(), "db.busy");
  EXPECT_EQ(errore_da_sqlite(GuastoSqlite{true, SQLITE_CONSTRAINT, std::nullopt}).params().at("detail"), "");
  auto e = errore_da_sqlite(GuastoSqlite{true, SQLITE_IOERR, std::nullopt});
  EXPECT_EQ(e.key(), "db.error");
  EXPECT_EQ(e.params().at("detail"), "disk I/O error");

  Connessione c = memoria();
  auto r = comando_esegui(c, "INSERT INTO f VALUES (?1, ?2)", {ValoreSql::di_intero(2)});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "db.error");
  EXPECT_FALSE(r.errore().params().at("detail").get<std::string>().empty());
  auto nessuna = intero_seleziona(c, "SELECT id FROM p WHERE id = 99");
  ASSERT_FALSE(nessuna.ok());
  EXPECT_EQ(nessuna.errore().key(), "db.error");
}
