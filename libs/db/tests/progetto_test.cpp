/*
 * Creates project files with progetto_crea_db in a temporary folder, reopens them with
 * progetto_apri_db and reads the SQLite tables directly to see what was stored. The tests follow a
 * file from its seed rows, through the checks that refuse creation or opening, to the repairs that
 * opening makes on a file with gaps. Files for the refusal and repair tests are prepared through a
 * plain Connessione, which changes a file without going through the project's own opening. A
 * connection is closed by leaving its scope before the file's bytes are compared, so the
 * comparison sees what is really on disk.
 */
#include "db/progetto.h"

#include "calc/lopa.h"
#include "calc/rischio.h"
#include "core/file.h"
#include "core/regex.h"
#include "core/tempo.h"
#include "db/migrazioni.h"
#include "db/schema_progetto.h"
#include "db/utenti.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vlm;

namespace {

// Googletest builds a new fixture for each test, so each one starts with its own empty folder.
// Connections are locals of the test body and are therefore closed before the fixture's folder is
// removed.
class Progetto : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must run before the first crea(): the seeded safety documents take their title and text from
    // the registered provider, and expectations such as "fsmp title (en)" are the fake provider's
    // words.
    prove::documenti_sicurezza_finti_registra();
    prove::servizi_dispositivi_finti_registra();
  }
  prove::CartellaTemporanea dir;

  NuovoProgetto dati(const char* lingua = "en") { return prove::nuovo_progetto(lingua); }
  // The connection made by creation is a local and closes on return, so a test that opens the path
  // reads the file back from disk. A failed creation is recorded with EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  std::filesystem::path crea(const char* nome = "p.velmaro", const char* lingua = "en") {
    auto p = dir / nome;
    auto c = progetto_crea_db(p, dati(lingua));
    EXPECT_TRUE(c.ok()) << (c.ok() ? "" : c.errore().key());
    return p;
  }
};

using prove::conta;

// Reads the first column of the first row, so the query must yield at least one row and later rows
// are ignored. The step sits inside EXPECT_TRUE but is needed for the read itself: without it the
// statement has no current row.
std::string testo(const Connessione& c, const std::string& sql) {
  auto s = Istruzione::prepara(c, sql).valore();
  EXPECT_TRUE(s.passo().valore()) << sql;
  return s.testo(0);
}

}  // namespace

TEST_F(Progetto, ANewFileHoldsItsSeed) {
  auto p = crea();
  auto c = progetto_apri_db(p).valore();
  EXPECT_EQ(conta(c, "PRAGMA application_id"), 1447841106);
  // Version 9 is accepted here, while the refusal test further down raises the same field to 10
  // and gets file.newer_than_app. Both places move together when a migration is added.
  EXPECT_EQ(conta(c, "PRAGMA user_version"), 9);
  EXPECT_EQ(testo(c, "SELECT name || '|' || project_code FROM project"), "Impianto|P-01");
  // Anchored at both ends, so the secret must be exactly 64 lowercase hexadecimal digits, the text
  // form of 32 bytes.
  static const Regex segreto(R"(^[0-9a-f]{64}$)");
  EXPECT_TRUE(prove::uid_v7(testo(c, "SELECT global_uid FROM project")));
  EXPECT_TRUE(prove::uid_v7(testo(c, "SELECT sync_fingerprint FROM project")));
  EXPECT_TRUE(segreto.trova(testo(c, "SELECT sync_secret FROM project")));
  // One cell for each pair of severity 1 to 5 and likelihood 1 to 5, which makes 5 x 5 = 25.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM risk_matrix"), 25);
  EXPECT_EQ(testo(c,
                  "SELECT risk_level || '/' || sil_target || '/' || color_code FROM risk_matrix "
                  "WHERE severity = 5 AND likelihood = 5"),
            "very_high/4/#dc3545");
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM lopa_target_frequency"), 5);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM hazard_category"), 8);
  EXPECT_EQ(testo(c,
                  "SELECT group_concat(document_number || ':' || language, ',') FROM "
                  "(SELECT * FROM safety_document ORDER BY kind)"),
            "FSMP-P-01:en,SRS-P-01:en");
  // The sum of the groups checked just below: 1 + 1 + 1 + 2 + 25 + 5 + 8 = 43. A new seed row that
  // enters the change list changes both this total and its group.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity"), 43);
  {
    // In the order of the seed, so the first saved version records them in that order.
    auto s = Istruzione::prepara(c, "SELECT entity FROM dirty_entity ORDER BY rowid").valore();
    // Collects runs of equal entity names, not totals per name. If one risk_matrix row were
    // recorded after the hazard categories, the name would open a second run and the comparison
    // would fail, although the totals were still right.
    std::vector<std::pair<std::string, int>> gruppi;
    while (s.passo().valore()) {
      if (gruppi.empty() || gruppi.back().first != s.testo(0)) gruppi.emplace_back(s.testo(0), 0);
      ++gruppi.back().second;
    }
    EXPECT_EQ(gruppi, (std::vector<std::pair<std::string, int>>{{"user_profile", 1},
                                                                {"user_role", 1},
                                                                {"project", 1},
                                                                {"safety_document", 2},
                                                                {"risk_matrix", 25},
                                                                {"lopa_target_frequency", 5},
                                                                {"hazard_category", 8}}));
  }
  // Seed rows in the order and with the values of the default tables.
  EXPECT_EQ(testo(c,
                  "SELECT group_concat(severity || ':' || target_frequency || ':' || description, '|') FROM "
                  "(SELECT * FROM lopa_target_frequency ORDER BY id)"),
            "1:0.1:Negligible consequence \u2014 loose tolerable frequency|2:0.01:Minor consequence|"
            "3:0.001:Moderate consequence|4:0.0001:Major consequence|"
            "5:1.0e-05:Catastrophic consequence \u2014 strict tolerable frequency");
  // The joined text above would read the same if 0.1 had been stored as a string, so the storage
  // class is checked separately.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM lopa_target_frequency WHERE typeof(target_frequency) <> 'real'"), 0);
  // The inner query sorts by id, so this also pins the order of insertion: priority_order runs
  // from 1 to 8 along with the ids.
  EXPECT_EQ(testo(c,
                  "SELECT group_concat(name || ':' || color_code || ':' || priority_order, '|') FROM "
                  "(SELECT * FROM hazard_category ORDER BY id)"),
            "Process Safety:#dc3545:1|Mechanical:#fd7e14:2|Electrical:#ffc107:3|Fire & Explosion:#e74c3c:4|"
            "Toxic Release:#9b59b6:5|Environmental:#17a2b8:6|Occupational Health:#28a745:7|Security:#6c757d:8");
  // Takes the diagonal only; the next test compares the whole matrix. Cells 11 and 22 are both
  // "low" yet differ in SIL target (0 and 1) and in colour, so neither can be worked out from the
  // risk level alone.
  EXPECT_EQ(testo(c,
                  "SELECT group_concat(severity || likelihood || ':' || risk_level || ':' || sil_target || ':' || "
                  "color_code, '|') FROM (SELECT * FROM risk_matrix WHERE severity = likelihood ORDER BY id)"),
            "11:low:0:#28a745|22:low:1:#6f42c1|33:medium:2:#ffc107|44:high:3:#fd7e14|55:very_high:4:#dc3545");
  // The administrator signs in with the initial password.
  auto hash = testo(c, "SELECT password_hash FROM user_profile WHERE user_uid = 'admin'");
  // The prefix of the encoded hash carries the Argon2id cost settings: 19456 KiB of memory, 2
  // passes and 1 lane. A change to any of them shows up here, before the password itself is tried.
  EXPECT_TRUE(hash.starts_with("$argon2id$v=19$m=19456,t=2,p=1$"));
  EXPECT_TRUE(password_verifica("tuvel", hash));
  // The safety documents carry the identifiers derived from the project's.
  auto uid = testo(c, "SELECT global_uid FROM project");
  // Computing the identifier again from the project's uid and the document kind must give the
  // stored value, so it depends on those two inputs and not on chance. Changing the derivation
  // would break the match with documents already stored.
  EXPECT_EQ(testo(c, "SELECT global_uid FROM safety_document WHERE kind = 'fsmp'"),
            global_uid_documento_sicurezza(uid, "fsmp"));
  EXPECT_EQ(testo(c, "SELECT global_uid FROM safety_document WHERE kind = 'srs_overall'"),
            global_uid_documento_sicurezza(uid, "srs_overall"));
  EXPECT_EQ(testo(c, "SELECT substr(content, 1, 2) FROM safety_document WHERE kind = 'fsmp'").size(), 2u);
  // The comparison is exact, including the CRLF that ends the content, so any change of line
  // endings on the way into the table fails here.
  EXPECT_EQ(testo(c,
                  "SELECT title || '|' || content || '|' || revision || '|' || status FROM safety_document "
                  "WHERE kind = 'fsmp'"),
            "fsmp title (en)|fsmp text (en)\r\n|01|draft");
}

// Walks the stored rows and the engine's constant arrays side by side. Rows are read by id, so the
// seed has to be inserted in the same order as the array, not merely hold the same values.
TEST_F(Progetto, TheSeededMatrixAndFrequenciesAreTheCalculationEngineTables) {
  auto c = progetto_apri_db(crea()).valore();
  {
    auto s = Istruzione::prepara(c,
                                 "SELECT severity, likelihood, risk_level, sil_target, color_code FROM risk_matrix "
                                 "ORDER BY id")
                 .valore();
    for (const CellaMatrice& m : MATRICE_RISCHIO_PREDEFINITA) {
      // ASSERT stops at the first missing row, since the column reads below need a current one.
      ASSERT_TRUE(s.passo().valore());
      EXPECT_EQ(s.intero(0), m.severity);
      EXPECT_EQ(s.intero(1), m.likelihood);
      EXPECT_EQ(s.testo(2), livello_rischio_testo(m.risk_level));
      EXPECT_EQ(s.intero(3), m.sil_target);
      EXPECT_EQ(s.testo(4), m.color_code);
    }
    // The loop proves that each array entry has its row; this extra step proves that the table
    // holds no more rows than the array.
    EXPECT_FALSE(s.passo().valore());
  }
  auto s = Istruzione::prepara(c,
                               "SELECT severity, target_frequency, description FROM lopa_target_frequency "
                               "ORDER BY id")
               .valore();
  for (const FrequenzaTollerabile& f : FREQUENZE_TOLLERABILI_PREDEFINITE) {
    ASSERT_TRUE(s.passo().valore());
    EXPECT_EQ(s.intero(0), f.severity);
    EXPECT_EQ(s.tipo_colonna(1), SQLITE_FLOAT);
    // Exact equality of doubles is intended: the seed must keep the full value of the constant,
    // and a frequency that lost digits on its way through text would fail.
    EXPECT_EQ(s.reale(1), f.target_frequency);
    EXPECT_EQ(s.testo(2), f.description);
  }
  EXPECT_FALSE(s.passo().valore());
}

// The language is trimmed but compared with its case: " it " gives Italian documents, while "IT",
// "de" and the empty text fall back to English.
TEST_F(Progetto, DocumentLanguageFollowsTheProjectLanguage) {
  struct Caso {
    const char* lingua;
    const char* atteso;
  } casi[] = {{"it", "it"}, {" it ", "it"}, {"IT", "en"}, {"de", "en"}, {"", "en"}};
  int n = 0;
  for (const auto& k : casi) {
    // Each case gets its own file, l0 to l4, and l0 is read again after the loop. The temporary
    // string behind c_str() lives until the full expression ends, so it is still valid while crea
    // runs.
    auto p = crea(("l" + std::to_string(n++) + ".velmaro").c_str(), k.lingua);
    auto c = progetto_apri_db(p).valore();
    // DISTINCT folds the two documents into one value only if they agree; one Italian and one
    // English document would give two values joined by a comma.
    EXPECT_EQ(testo(c, "SELECT group_concat(DISTINCT language) FROM safety_document"), k.atteso) << k.lingua;
  }
  auto c = progetto_apri_db(dir / "l0.velmaro").valore();
  // Title and text are the registered provider's for the language.
  EXPECT_EQ(testo(c,
                  "SELECT group_concat(title || '|' || content, '|') FROM "
                  "(SELECT * FROM safety_document ORDER BY kind)"),
            "fsmp title (it)|fsmp text (it)\r\n|srs_overall title (it)|srs_overall text (it)\r\n");
}

TEST_F(Progetto, TheInitialPasswordComesFromTheSetting) {
  // The variable is read while the file is being created. It is removed straight after, before the
  // file is opened, so the stored hash cannot owe anything to a setting present at opening, and
  // later tests in the same process do not inherit it.
  setenv("VLM_INITIAL_ADMIN_PASSWORD", "segreta-1", 1);
  auto p = crea();
  unsetenv("VLM_INITIAL_ADMIN_PASSWORD");
  auto c = progetto_apri_db(p).valore();
  auto hash = testo(c, "SELECT password_hash FROM user_profile WHERE user_uid = 'admin'");
  EXPECT_TRUE(password_verifica("segreta-1", hash));
  EXPECT_FALSE(password_verifica("tuvel", hash));
  // A variable that is set but empty counts as not set, so the default password applies instead of
  // an empty one.
  setenv("VLM_INITIAL_ADMIN_PASSWORD", "", 1);
  EXPECT_EQ(password_iniziale_amministratore(), "tuvel");
  unsetenv("VLM_INITIAL_ADMIN_PASSWORD");
}

TEST_F(Progetto, CreationChecksComeBeforeAnyWrite) {
  auto n = dati();
  // Both fields are unusable here, a name of blanks and an empty code, which fixes the order of
  // the checks: the name is reported first, and the code only once the name is good.
  n.name = "   ";
  n.projectCode = "";
  EXPECT_EQ(progetto_crea_db(dir / "a.velmaro", n).errore().key(), "project.name_required");
  n.name = "x";
  EXPECT_EQ(progetto_crea_db(dir / "a.velmaro", n).errore().key(), "project.code_required");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.velmaro"));
  std::filesystem::create_directory(dir / "cartella");
  // An existing folder also counts as a taken path and is refused with project.file_exists.
  auto r = progetto_crea_db(dir / "cartella", dati());
  // The path is pasted into the expected JSON without escaping, which holds as long as the
  // temporary folder's path has no quotes, backslashes or control characters.
  EXPECT_EQ(json_scrivi(errore_json(r.errore())),
            R"({"key":"project.file_exists","params":{"path":")" + (dir / "cartella").string() + "\"}}");
}

TEST_F(Progetto, OpeningTwiceChangesNothingTheSecondTime) {
  auto p = crea();
  { auto c = progetto_apri_db(p).valore(); }
  // The first opening may still write, so the reference bytes are taken after it. Its block has
  // closed the connection by then, and only the second opening has to leave the file identical.
  auto prima = file_leggi(p).valore();
  { auto c = progetto_apri_db(p).valore(); }
  EXPECT_EQ(file_leggi(p).valore(), prima);
}

// Each file fails for one reason, and the expected key shows which check answered. Files that
// exist are compared byte for byte afterwards, because a refusal must not migrate or repair
// anything.
TEST_F(Progetto, FilesThatAreNotProjectsAreRefusedAndLeftUntouched) {
  auto zero = dir / "zero.velmaro";
  // SQLite accepts a file of zero bytes as a valid empty database, so opening has to refuse it by
  // a check of its own.
  ASSERT_TRUE(file_scrivi_atomico(zero, "").ok());
  auto altro = dir / "altro.db";
  {
    auto c = Connessione::apri(altro.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).valore();
    ASSERT_TRUE(c.esegui("CREATE TABLE t (x); INSERT INTO t VALUES (1);").ok());
  }
  auto nuovo = crea("nuovo.velmaro");
  {
    auto c = Connessione::apri(nuovo.string(), SQLITE_OPEN_READWRITE).valore();
    // One above the version 9 that a new file carries, the smallest step that must count as newer.
    ASSERT_TRUE(c.esegui("PRAGMA user_version = 10").ok());
  }
  auto vuoto = dir / "vuoto.velmaro";  // project schema, no project row
  {
    auto c = Connessione::apri(vuoto.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).valore();
    ASSERT_TRUE(migrazioni_applica(c, MIGRAZIONI_PROGETTO()).ok());
  }
  auto futuro = dir / "futuro.velmaro";  // no schema yet, but written by a newer program
  {
    auto c = Connessione::apri(futuro.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).valore();
    // Setting the version makes SQLite write the header page, so this file is not empty. The
    // expected newer_than_app shows that the version decides before the lack of a schema does;
    // otherwise the answer would be the same as for the zero-byte file.
    ASSERT_TRUE(c.esegui("PRAGMA user_version = 11").ok());
  }
  std::filesystem::create_directory(dir / "dir.velmaro");
  struct Caso {
    std::filesystem::path p;
    std::string errore;
  } casi[] = {
      {zero, R"({"key":"project.not_a_project_file"})"},
      {altro, R"({"key":"file.wrong_type"})"},
      {nuovo, R"({"key":"file.newer_than_app","params":{"version":10}})"},
      {vuoto, R"({"key":"project.not_a_project_file"})"},
      {futuro, R"({"key":"file.newer_than_app","params":{"version":11}})"},
      {dir / "dir.velmaro",
       R"({"key":"project.file_not_found","params":{"path":")" + (dir / "dir.velmaro").string() + "\"}}"},
      {dir / "manca.velmaro",
       R"({"key":"project.file_not_found","params":{"path":")" + (dir / "manca.velmaro").string() + "\"}}"},
  };
  for (const auto& k : casi) {
    // A folder and a missing path have no bytes to compare, so they get an empty placeholder and
    // skip the check below.
    std::string prima = std::filesystem::is_regular_file(k.p) ? file_leggi(k.p).valore() : "";
    auto r = progetto_apri_db(k.p);
    ASSERT_FALSE(r.ok()) << k.p;
    EXPECT_EQ(json_scrivi(errore_json(r.errore())), k.errore);
    if (std::filesystem::is_regular_file(k.p)) {
      EXPECT_EQ(file_leggi(k.p).valore(), prima) << k.p;
    }
  }
  // SQLite can create a missing file when it opens one, so the refusal must also leave no new file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "manca.velmaro"));
}

TEST_F(Progetto, RepairsFillWhatAnOlderFileLacks) {
  auto p = crea();
  {
    // Opened as a plain connection so that the rows can be removed without the repairs of
    // progetto_apri_db running first.
    auto c = Connessione::apri(p.string(), SQLITE_OPEN_READWRITE).valore();
    ASSERT_TRUE(c.esegui("DELETE FROM dirty_entity; DELETE FROM user_role; DELETE FROM user_profile;"
                         "DELETE FROM safety_document WHERE kind = 'fsmp';"
                         "UPDATE project SET sync_fingerprint = NULL;")
                    .ok());
  }
  std::string segreto;
  {
    auto c = progetto_apri_db(p).valore();
    EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM user_profile WHERE user_uid = 'admin'"), 1);
    EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM safety_document"), 2);
    EXPECT_EQ(testo(c, "SELECT language FROM safety_document WHERE kind = 'fsmp'"), "en");
    // A UUID in text form has 36 characters. Filling the fingerprint adds no entry to the change
    // list, whose count of 3 is one profile, one role and one document.
    EXPECT_EQ(testo(c, "SELECT length(sync_fingerprint) FROM project"), "36");
    // administrator, role and the new document are in the change list
    EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity"), 3);
    segreto = testo(c, "SELECT sync_secret FROM project");
    EXPECT_EQ(sync_secret_leggi(c).valore(), segreto);
  }
  auto c = progetto_apri_db(p).valore();
  // A second opening finds nothing left to repair: the count stays at 3 and the secret keeps its
  // value.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity"), 3);
  EXPECT_EQ(testo(c, "SELECT sync_secret FROM project"), segreto);
  ASSERT_TRUE(c.esegui("UPDATE project SET sync_secret = NULL").ok());
  // Reading a missing secret is an error of its own and not an empty success.
  EXPECT_EQ(sync_secret_leggi(c).errore().key(), "sync.no_secret");
}

TEST_F(Progetto, StoredPfhOfHighDemandSifsIsFilledFromTheirCurrentVerification) {
  auto p = crea();
  {
    auto c = Connessione::apri(p.string(), SQLITE_OPEN_READWRITE).valore();
    // Clearing dirty_entity first means that whatever it holds later was put there by the opening.
    // SIF 1 has a current verification of 3.5e-7 and an outdated one of 9e-6, so picking the wrong
    // row would show in the result; SIF 2 is low demand and must be passed over.
    Esito e = c.esegui(
        "DELETE FROM dirty_entity;"
        "INSERT INTO sif (id, global_uid, sif_id, title, sil_target, demand_mode, created_at, updated_at) VALUES "
        "(1, 'a', 'SIF001', 'Alta', 2, 'high', 't', 't'), (2, 'b', 'SIF002', 'Bassa', 2, 'low', 't', 't');"
        "INSERT INTO sil_verification (global_uid, sif_id, is_current, pfd_calculated, sil_achieved, "
        "verification_date, demand_mode, probability_metric_value, created_at, updated_at) VALUES "
        "('v1', 1, 1, 0, 2, '2025-01-01', 'high', 3.5e-7, 't', 't'),"
        "('v0', 1, 0, 0, 2, '2024-01-01', 'high', 9e-6, 't', 't'),"
        "('v2', 2, 1, 0.001, 2, '2025-01-01', 'low', 0.001, 't', 't');");
    ASSERT_TRUE(e.ok()) << json_scrivi(errore_json(e.errore()));
  }
  auto c = progetto_apri_db(p).valore();
  auto s = Istruzione::prepara(c, "SELECT pfh_total FROM sif ORDER BY id").valore();
  ASSERT_TRUE(s.passo().valore());
  EXPECT_EQ(s.reale(0), 3.5e-7);
  ASSERT_TRUE(s.passo().valore());
  // The low demand SIF keeps NULL, not 0, although it has a current verification with a metric of
  // its own.
  EXPECT_TRUE(s.nulla(0));
  EXPECT_EQ(testo(c, "SELECT group_concat(entity || entity_id) FROM dirty_entity"), "sif1");
  // Running the fill again right after the opening reports 0, as nothing is left for it to do.
  EXPECT_EQ(pfh_totale_ricalcola(c).valore(), 0);
}

TEST_F(Progetto, RelativeNamesAlwaysNameAFileOnDisk) {
  // Names that SQLite would otherwise take as a URI or as a database kept in memory.
  struct CartellaDiLavoro {
    // Remembers the working directory as the object is built, before the change below. The
    // destructor restores it even when an ASSERT leaves the test early, which matters because the
    // directory belongs to the whole process and the temporary folder is about to be removed.
    std::filesystem::path prima = std::filesystem::current_path();
    ~CartellaDiLavoro() { std::filesystem::current_path(prima); }
  } ripristino;
  std::filesystem::current_path(dir.percorso());
  for (const char* nome : {"file:p.velmaro?mode=memory", ":memory:"}) {
    SCOPED_TRACE(nome);
    {
      // The inner block closes the creating connection, so a database held only in memory would be
      // gone before the reopening below.
      auto c = progetto_crea_db(nome, dati());
      ASSERT_TRUE(c.ok()) << c.errore().key();
    }
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / nome));
    auto c = progetto_apri_db(nome);
    ASSERT_TRUE(c.ok()) << c.errore().key();
    // Finding the project row through a second connection proves that the data reached the file,
    // not just that a file of that name exists.
    EXPECT_EQ(conta(*c, "SELECT COUNT(*) FROM project"), 1);
  }
  // The empty name is no file: nothing is created in a temporary database.
  EXPECT_FALSE(progetto_crea_db("", dati()).ok());
}
