// Project files that are damaged, carry someone else's schema objects, or cannot be
// written: opening refuses them with their own key and leaves them byte for byte.
#include "core/file.h"
#include "db/progetto.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>

using namespace vlm;

namespace {

class ProgettoOstile : public ::testing::Test {
 protected:
  void SetUp() override {
    prove::documenti_sicurezza_finti_registra();
    prove::servizi_dispositivi_finti_registra();
    modello = dir / "modello.velmaro";
    auto c = progetto_crea_db(modello, prove::nuovo_progetto());
    ASSERT_TRUE(c.ok());
    // Enough rows that the audit log and its index span several pages.
    ASSERT_TRUE(c->esegui("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                          "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, after_json, "
                          "local_seq) SELECT '2026-01-01T00:00:00Z', 'admin', NULL, 'hazard', i, 'create', "
                          "printf('{\"title\":\"%0200d\"}', i), i FROM n;")
                    .ok());
  }

  // A copy of the model changed by `cambia`, under the name given.
  std::filesystem::path copia(const char* nome, const std::function<void(std::string&)>& cambia) {
    std::string byte = file_leggi(modello).valore();
    cambia(byte);
    auto p = dir / nome;
    EXPECT_TRUE(file_scrivi_atomico(p, byte).ok());
    return p;
  }
  // A copy of the model changed through SQL (on a connection of its own).
  std::filesystem::path copia_sql(const char* nome, const char* sql) {
    auto p = dir / nome;
    std::filesystem::copy_file(modello, p);
    sqlite3* h = nullptr;
    EXPECT_EQ(sqlite3_open(p.c_str(), &h), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
    sqlite3_close(h);
    return p;
  }

  prove::CartellaTemporanea dir;
  std::filesystem::path modello;
};

TEST_F(ProgettoOstile, DamagedAndForeignSchemaFilesAreRefusedAndLeftAsTheyWere) {
  const std::size_t pagina = 4096;
  struct Caso {
    std::filesystem::path p;
    const char* chiave;
    const char* oggetto;  // the "object" param, when the key names one
  } casi[] = {
      {copia("corto1.velmaro", [](std::string& b) { b.pop_back(); }), "project.damaged", nullptr},
      {copia("corto1000.velmaro", [](std::string& b) { b.resize(b.size() - 1000); }), "project.damaged", nullptr},
      {copia("pagina.velmaro",
             [&](std::string& b) { std::fill(b.begin() + 7 * pagina, b.begin() + 8 * pagina, '\xA5'); }),
       "project.damaged", nullptr},
      {copia("testata.velmaro", [](std::string& b) { b.replace(0, 16, "SQLite format 9\0", 16); }), "project.damaged",
       nullptr},
      {copia_sql("vista.velmaro",
                 "CREATE VIEW infinita AS WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                 "SELECT x FROM r;"),
       "project.unexpected_schema", "view infinita"},
      {copia_sql("trigger.velmaro",
                 "CREATE TRIGGER accesso AFTER INSERT ON login_attempt BEGIN "
                 "SELECT count(*) FROM (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM r) "
                 "SELECT x FROM r); END;"),
       "project.unexpected_schema", "trigger accesso"},
      // The append-only rule of the audit log replaced by one that lets rows go.
      {copia_sql("audit.velmaro",
                 "DROP TRIGGER audit_log_no_delete; CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log "
                 "BEGIN SELECT 1; END;"),
       "project.unexpected_schema", nullptr},
      {copia_sql("senza_indice.velmaro", "DROP INDEX idx_hazard_code;"), "project.unexpected_schema",
       "index idx_hazard_code"},
      {copia_sql("tabella.velmaro", "CREATE TABLE extra (x);"), "project.unexpected_schema", "table extra"},
      // Written straight into the schema table: a trigger under a statistics table's name,
      // a statistics name given to a view, and a table redefined with a costly column.
      {copia_sql("stat9.velmaro",
                 "PRAGMA writable_schema = ON; INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
                 "VALUES ('trigger', 'sqlite_stat9', 'hazard', 0, 'CREATE TRIGGER sqlite_stat9 AFTER INSERT ON "
                 "hazard BEGIN DELETE FROM hazard_category; END');"),
       "project.unexpected_schema", "trigger sqlite_stat9"},
      {copia_sql("stat1.velmaro",
                 "PRAGMA writable_schema = ON; INSERT INTO sqlite_master (type, name, tbl_name, rootpage, sql) "
                 "VALUES ('view', 'sqlite_stat1', 'sqlite_stat1', 0, 'CREATE VIEW sqlite_stat1 AS SELECT 1 AS x');"),
       "project.unexpected_schema", "view sqlite_stat1"},
      {copia_sql("ridefinita.velmaro",
                 "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = substr(sql, 1, length(sql) - 1) || "
                 "', pesante INTEGER GENERATED ALWAYS AS (length(hex(zeroblob(1000000)))) VIRTUAL)' "
                 "WHERE type = 'table' AND name = 'hazard_category';"),
       "project.unexpected_schema", "table hazard_category"},
      {copia_sql("indice.velmaro",
                 "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = sql || ' WHERE 1' "
                 "WHERE type = 'index' AND name = 'idx_hazard_code';"),
       "project.unexpected_schema", "index idx_hazard_code"},
  };
  for (const auto& k : casi) {
    const std::string prima = file_leggi(k.p).valore();
    auto r = progetto_apri_db(k.p);
    ASSERT_FALSE(r.ok()) << k.p.filename().string();
    EXPECT_EQ(r.errore().key(), k.chiave) << k.p << " " << prove::errore_testo(r.errore());
    if (k.oggetto) {
      EXPECT_EQ(prove::errore_testo(r.errore()),
                std::string("{\"key\":\"") + k.chiave + "\",\"params\":{\"object\":\"" + k.oggetto + "\"}}");
    }
    EXPECT_TRUE(file_leggi(k.p).valore() == prima) << k.p;
  }
  // Statistics gathered by ANALYZE are no one's code: such a file opens.
  EXPECT_TRUE(progetto_apri_db(copia_sql("statistiche.velmaro", "ANALYZE;")).ok());
  EXPECT_TRUE(progetto_apri_db(modello).ok());
}

// Makes a file or folder impossible to write for this process: immutable for root (who
// writes anything a mode forbids), without write permission for anyone else.
class SolaLettura {
 public:
  explicit SolaLettura(std::filesystem::path p) : p_(std::move(p)) {
    if (::geteuid() == 0) {
      radice_ = true;
      ok_ = std::system(("chattr +i '" + p_.string() + "' 2>/dev/null").c_str()) == 0;
    } else {
      struct stat st {};
      ::stat(p_.c_str(), &st);
      modo_ = st.st_mode;
      ok_ = ::chmod(p_.c_str(), st.st_mode & ~mode_t(0222)) == 0;
    }
  }
  ~SolaLettura() {
    if (!ok_) return;
    if (radice_)
      (void)std::system(("chattr -i '" + p_.string() + "'").c_str());
    else
      ::chmod(p_.c_str(), modo_);
  }
  bool ok() const { return ok_; }

 private:
  std::filesystem::path p_;
  bool radice_ = false;
  bool ok_ = false;
  mode_t modo_ = 0;
};

TEST_F(ProgettoOstile, AFileThatCannotBeWrittenIsRefusedAtOpening) {
  const auto atteso = [](const std::filesystem::path& p) {
    return "{\"key\":\"project.read_only\",\"params\":{\"path\":\"" + p.string() + "\"}}";
  };
  auto file = copia("sola.velmaro", [](std::string&) {});
  {
    SolaLettura blocco(file);
    if (!blocco.ok()) GTEST_SKIP() << "this file system cannot make a file read-only";
    const std::string prima = file_leggi(file).valore();
    auto r = progetto_apri_db(file);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(prove::errore_testo(r.errore()), atteso(file));
    EXPECT_TRUE(file_leggi(file).valore() == prima);
  }
  // A writable file in a folder that cannot hold its journal.
  std::filesystem::create_directory(dir / "cartella");
  auto dentro = dir / "cartella" / "p.velmaro";
  std::filesystem::copy_file(modello, dentro);
  {
    SolaLettura blocco(dir / "cartella");
    ASSERT_TRUE(blocco.ok());
    auto r = progetto_apri_db(dentro);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(prove::errore_testo(r.errore()), atteso(dentro));
  }
  EXPECT_TRUE(progetto_apri_db(dentro).ok());
}

}  // namespace
