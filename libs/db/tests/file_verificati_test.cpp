#include "db/file_verificati.h"

#include "db/controllo_integrita.h"
#include "prova/cartella.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>

using namespace vlm;

namespace {

std::int64_t ns_di(const timespec& t) { return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

std::int64_t orologio_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return ns_di(t);
}

std::int64_t scatto_ns() {
  timespec r{};
  ::clock_getres(CLOCK_REALTIME_COARSE, &r);
  return ns_di(r);
}

std::int64_t ultimo_tempo(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return std::max(ns_di(st.st_mtim), ns_di(st.st_ctim));
}

// Waits until the clock that stamps file times is past the file's times, so that any
// later change of the file moves them.
void attendi_scatto(const std::filesystem::path& p) {
  const std::int64_t t = ultimo_tempo(p);
  while (orologio_ns() <= t) std::this_thread::yield();
}

// Sets the file's modification time `avanti` nanoseconds ahead of the clock.
void tempo_avanti(const std::filesystem::path& p, std::int64_t avanti) {
  const std::int64_t t = orologio_ns() + avanti;
  const timespec tempi[2] = {{0, UTIME_OMIT}, {t / 1000000000, t % 1000000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), tempi, 0), 0);
}

// Overwrites a byte near the end of the file without SQLite, as another program would.
void scrivi_fuori(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  const char b = 'x';
  ASSERT_EQ(::pwrite(fd, &b, 1, st.st_size - 1), 1);
  ::close(fd);
}

// Gives the table's root page an impossible number of cells, in place.
void danneggia_tabella(const std::filesystem::path& p, std::int64_t radice) {
  const int fd = ::open(p.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  const unsigned char b[2] = {0xff, 0xff};
  ASSERT_EQ(::pwrite(fd, b, 2, (radice - 1) * 4096 + 3), 2);
  ::close(fd);
}

class FileVerificati : public ::testing::Test {
 protected:
  prove::CartellaTemporanea dir;
  std::filesystem::path db = dir / "f.db";

  void SetUp() override {
    file_verificati_imposta(dir / "config" / "file-verificati");
    auto c = Connessione::apri(db.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->esegui("PRAGMA page_size = 4096; CREATE TABLE t (x TEXT); INSERT INTO t VALUES ('a');").ok());
  }
  void TearDown() override {
    file_verificati_orologio_sposta(std::chrono::nanoseconds(0));
    file_verificati_imposta({});
  }

  Connessione apri() {
    auto c = Connessione::apri(db.string(), SQLITE_OPEN_READWRITE);
    EXPECT_TRUE(c.ok());
    return std::move(c).valore();
  }
  IdentitaFileDb identita(const Connessione& c) {
    auto id = identita_file_db_leggi(c, db);
    EXPECT_TRUE(id.ok());
    return id.ok() ? *id : IdentitaFileDb{};
  }
  // Opens the file with its check and writes one row, then records it as written.
  IdentitaFileDb scrivi_e_registra() {
    Connessione c = apri();
    auto controllo = integrita_controlla(c, db);
    EXPECT_TRUE(controllo.ok());
    EXPECT_TRUE(c.esegui("INSERT INTO t VALUES ('b')").ok());
    integrita_registra_dopo_scrittura(c, db, *controllo);
    return identita(c);
  }
};

TEST_F(FileVerificati, AFileWrittenAfterItsCheckIsRecordedAndFoundAsRecorded) {
  const IdentitaFileDb id = scrivi_e_registra();
  EXPECT_TRUE(identita_registrata(id));
  Connessione c = apri();
  auto controllo = integrita_controlla(c, db);
  ASSERT_TRUE(controllo.ok());
  ASSERT_TRUE(controllo->registrata.has_value());
  EXPECT_EQ(*controllo->registrata, id);
}

TEST_F(FileVerificati, TheRecordWaitsForTheClockToPassTheFilesTimes) {
  // Stamped within the coming tick: recorded only once the clock is past it, so that a
  // change made after the record always moves the times.
  // A busy machine may hold this thread past the stamp before the record is made, which then
  // rightly waits for nothing: the stamp is made again until one record meets it ahead.
  Connessione c = apri();
  bool atteso = false;
  for (int prova = 0; prova < 50 && !atteso; ++prova) {
    tempo_avanti(db, scatto_ns() / 2);
    const IdentitaFileDb id = identita(c);
    const auto attese = identita_attese_contate();
    identita_registra(id, db);
    ASSERT_TRUE(identita_registrata(id));
    EXPECT_GT(orologio_ns(), std::max(id.modificato_ns, id.cambiato_ns));
    EXPECT_LE(identita_attese_contate() - attese, 3u);
    atteso = identita_attese_contate() > attese;
  }
  EXPECT_TRUE(atteso);
}

TEST_F(FileVerificati, AFileStampedAheadOfItsFileSystemsClockIsNotRecordedAndNothingWaits) {
  Connessione c = apri();
  tempo_avanti(db, 5000000000);
  const IdentitaFileDb id = identita(c);
  const auto attese = identita_attese_contate();
  identita_registra(id, db);
  EXPECT_FALSE(identita_registrata(id));
  EXPECT_EQ(identita_attese_contate(), attese);
}

TEST_F(FileVerificati, WithThisClockBehindTheFileSystemsTheRecordFollowsTheFileSystemsClock) {
  // As with a file server whose clock runs 5 s ahead: the file's times are always ahead of
  // this process's clock, and the file system's own clock decides, without waiting for this one.
  file_verificati_orologio_sposta(std::chrono::seconds(-5));
  const auto attese = identita_attese_contate();
  const IdentitaFileDb id = scrivi_e_registra();
  EXPECT_TRUE(identita_registrata(id));
  EXPECT_EQ(identita_attese_contate(), attese);
  // Nothing is left beside the file.
  std::vector<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(dir.percorso()))
    nomi.push_back(e.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  EXPECT_EQ(nomi, (std::vector<std::string>{"config", "f.db"}));
}

TEST_F(FileVerificati, WhileRecordsAreDeferredNothingWaitsAndTheyAreMadeAtTheEnd) {
  Connessione c = apri();
  tempo_avanti(db, scatto_ns() / 2);
  const IdentitaFileDb id = identita(c);
  const auto attese = identita_attese_contate();
  {
    RegistrazioniDifferite differite;
    identita_registra(id, db);
    EXPECT_EQ(identita_attese_contate(), attese);
    EXPECT_FALSE(identita_registrata(id));
  }
  EXPECT_TRUE(identita_registrata(id));
}

TEST_F(FileVerificati, AnotherConnectionsCommitLeavesNoCleanIdentity) {
  Connessione c = apri();
  auto controllo = integrita_controlla(c, db);
  ASSERT_TRUE(controllo.ok());
  Connessione altra = apri();
  ASSERT_TRUE(altra.esegui("INSERT INTO t VALUES ('c')").ok());
  auto pulita = identita_pulita_leggi(c, db, controllo->versione_dati);
  ASSERT_TRUE(pulita.ok());
  EXPECT_FALSE(pulita->has_value());
  integrita_registra_dopo_scrittura(c, db, *controllo);
  EXPECT_FALSE(identita_registrata(identita(c)));
}

TEST_F(FileVerificati, AFileChangedOutsideWhileTheConnectionWroteNothingIsForgotten) {
  const IdentitaFileDb registrata = scrivi_e_registra();
  ASSERT_TRUE(identita_registrata(registrata));
  Connessione c = apri();
  auto controllo = integrita_controlla(c, db);
  ASSERT_TRUE(controllo.ok());
  ASSERT_TRUE(controllo->registrata.has_value());
  attendi_scatto(db);
  scrivi_fuori(db);
  auto pulita = identita_pulita_leggi(c, db, controllo->versione_dati);
  ASSERT_TRUE(pulita.ok());
  EXPECT_FALSE(pulita->has_value());
  EXPECT_FALSE(identita_registrata(registrata));
  EXPECT_FALSE(identita_registrata(identita(c)));
}

TEST_F(FileVerificati, AFileChangedOutsideBeforeTheConnectionsOwnCommitIsNotRecorded) {
  Connessione c = apri();
  auto controllo = integrita_controlla(c, db);
  ASSERT_TRUE(controllo.ok());
  attendi_scatto(db);
  scrivi_fuori(db);
  ASSERT_TRUE(c.esegui("INSERT INTO t VALUES ('d')").ok());
  EXPECT_TRUE(c.sorveglianza().alterata);
  integrita_registra_dopo_scrittura(c, db, *controllo);
  EXPECT_FALSE(identita_registrata(identita(c)));
}

// A write transaction larger than SQLite's page cache writes pages into the file before its
// commit (as a migration building an index does): those writes are the connection's own, and
// the file is recorded as left clean. A write of another program before the transaction
// began, or after one that was rolled back, is still found.
TEST_F(FileVerificati, PagesAWriteTransactionWritesBeforeItsCommitAreItsOwn) {
  enum class Fuori { Nessuna, PrimaDellaTransazione, DopoUnAnnullamento };
  for (Fuori fuori : {Fuori::Nessuna, Fuori::PrimaDellaTransazione, Fuori::DopoUnAnnullamento}) {
    SCOPED_TRACE(static_cast<int>(fuori));
    Connessione c = apri();
    auto controllo = integrita_controlla(c, db);
    ASSERT_TRUE(controllo.ok());
    ASSERT_TRUE(c.esegui("PRAGMA cache_size = 10").ok());
    const std::int64_t dimensione = static_cast<std::int64_t>(std::filesystem::file_size(db));
    auto grande = [&]() -> Esito {
      return c.esegui(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
          "INSERT INTO t SELECT printf('%.500c', 'r') FROM n");
    };
    if (fuori == Fuori::DopoUnAnnullamento) {
      auto t = Transazione::inizia(c, "BEGIN IMMEDIATE");
      ASSERT_TRUE(t.ok());
      ASSERT_TRUE(grande().ok());
      // The pages spilled into the file before anything was committed.
      EXPECT_GT(static_cast<std::int64_t>(std::filesystem::file_size(db)), dimensione);
    }  // rolled back
    if (fuori != Fuori::Nessuna) {
      attendi_scatto(db);
      scrivi_fuori(db);
    }
    {
      auto t = Transazione::inizia(c, "BEGIN IMMEDIATE");
      ASSERT_TRUE(t.ok());
      ASSERT_TRUE(grande().ok());
      if (fuori == Fuori::Nessuna) {
        EXPECT_GT(static_cast<std::int64_t>(std::filesystem::file_size(db)), dimensione);
      }
      ASSERT_TRUE(t->conferma().ok());
    }
    EXPECT_EQ(c.sorveglianza().alterata, fuori != Fuori::Nessuna);
    integrita_registra_dopo_scrittura(c, db, *controllo);
    EXPECT_EQ(identita_registrata(identita(c)), fuori == Fuori::Nessuna);
  }
}

TEST_F(FileVerificati, APathThatNoLongerNamesTheFileHeldGivesNoIdentity) {
  Connessione c = apri();
  ASSERT_TRUE(identita_file_db_leggi(c, db).ok());
  const auto copia = dir / "copia.db";
  std::filesystem::copy_file(db, copia);
  ASSERT_EQ(std::rename(copia.c_str(), db.c_str()), 0);
  EXPECT_FALSE(identita_file_db_leggi(c, db).ok());
  auto controllo = integrita_controlla(c, db);
  ASSERT_TRUE(controllo.ok());
  EXPECT_FALSE(controllo->registrata.has_value());
}

TEST_F(FileVerificati, DamageMetByACommandIsTheFilesOwnAndForgetsItsRecord) {
  std::int64_t radice = 0;
  {
    Connessione c = apri();
    ASSERT_TRUE(c.esegui("INSERT INTO t SELECT 'riga' FROM t").ok());
    radice = intero_seleziona(c, "SELECT rootpage FROM sqlite_master WHERE name = 't'").valore();
  }
  danneggia_tabella(db, radice);
  // Recorded as if this program had left it so: the opening skips the check.
  Connessione c = apri();
  const IdentitaFileDb id = identita(c);
  identita_registra(id, db);
  ASSERT_TRUE(identita_registrata(id));
  auto controllo = integrita_controlla(c, db);
  ASSERT_TRUE(controllo.ok());
  auto letto = intero_seleziona(c, "SELECT COUNT(*) FROM t WHERE x = 'riga'");
  ASSERT_FALSE(letto.ok());
  EXPECT_EQ(letto.errore().key(), "project.damaged");
  EXPECT_FALSE(identita_registrata(id));
  // Not recorded again in this process before a whole check finds it sound.
  identita_registra(id, db);
  EXPECT_FALSE(identita_registrata(id));
  Connessione altra = apri();
  EXPECT_EQ(integrita_controlla(altra, db).errore().key(), "project.damaged");
}

}  // namespace
