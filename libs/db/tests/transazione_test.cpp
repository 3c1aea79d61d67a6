// Transactions on a real file: nesting through savepoints, what a rollback at each
// level undoes, and the write lock of an immediate transaction.
#include "db/connessione.h"

#include "prova/cartella.h"

#include <gtest/gtest.h>

using namespace vlm;

namespace {

class Transazioni : public ::testing::Test {
 protected:
  void SetUp() override {
    c = apri();
    ASSERT_TRUE(c.esegui("CREATE TABLE t (n INTEGER)").ok());
  }
  Connessione apri() {
    return Connessione::apri((dir / "t.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).valore();
  }
  void inserisci(int n) { ASSERT_TRUE(c.esegui("INSERT INTO t VALUES (" + std::to_string(n) + ")").ok()); }
  // The rows as another connection reads them from the file.
  std::string righe_nel_file() {
    Connessione altra = apri();
    auto s = Istruzione::prepara(altra, "SELECT coalesce(group_concat(n, ','), '') FROM (SELECT n FROM t ORDER BY n)");
    EXPECT_TRUE(s->passo().valore());
    return s->testo(0);
  }

  prove::CartellaTemporanea dir;
  Connessione c;
};

TEST_F(Transazioni, AnInnerFailureIsUndoneAloneAndTheOuterWorkIsKept) {
  {
    auto esterna = Transazione::inizia(c);
    ASSERT_TRUE(esterna.ok());
    EXPECT_FALSE(esterna->annidata());
    inserisci(1);
    {
      auto interna = Transazione::inizia(c);
      ASSERT_TRUE(interna.ok());
      EXPECT_TRUE(interna->annidata());
      inserisci(2);
      {
        auto terza = Transazione::inizia(c, "BEGIN IMMEDIATE");
        ASSERT_TRUE(terza.ok());
        inserisci(3);
        ASSERT_TRUE(terza->conferma().ok());
      }
      // Not confirmed: the second level goes, with the third released into it.
    }
    EXPECT_TRUE(c.in_transazione());
    inserisci(4);
    {
      auto quarta = Transazione::inizia(c);
      ASSERT_TRUE(quarta.ok());
      inserisci(5);
      ASSERT_TRUE(quarta->conferma().ok());
    }
    EXPECT_EQ(righe_nel_file(), "");  // nothing reaches the file before the outer commit
    ASSERT_TRUE(esterna->conferma().ok());
  }
  EXPECT_FALSE(c.in_transazione());
  EXPECT_EQ(righe_nel_file(), "1,4,5");
}

TEST_F(Transazioni, AnOuterRollbackUndoesAReleasedInnerLevel) {
  {
    auto esterna = Transazione::inizia(c);
    ASSERT_TRUE(esterna.ok());
    inserisci(1);
    auto interna = Transazione::inizia(c);
    ASSERT_TRUE(interna.ok());
    inserisci(2);
    ASSERT_TRUE(interna->conferma().ok());
  }
  EXPECT_FALSE(c.in_transazione());
  EXPECT_EQ(righe_nel_file(), "");
}

TEST_F(Transazioni, RunningABodyNestsAndUndoesOnlyTheFailedBody) {
  Esito e = transazione_esegui(c, [&]() -> Esito {
    inserisci(1);
    Esito dentro = transazione_esegui(c, [&]() -> Esito {
      inserisci(2);
      return Errore("validation.x");
    });
    EXPECT_EQ(dentro.errore().key(), "validation.x");
    EXPECT_TRUE(c.in_transazione());
    return transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
      inserisci(3);
      return successo();
    });
  });
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(righe_nel_file(), "1,3");

  // A failing body at top level leaves nothing and no open transaction.
  e = transazione_esegui(c, [&]() -> Esito {
    inserisci(9);
    return Errore("validation.x");
  });
  EXPECT_FALSE(e.ok());
  EXPECT_FALSE(c.in_transazione());
  EXPECT_EQ(righe_nel_file(), "1,3");
}

TEST_F(Transazioni, AnImmediateTransactionTakesTheWriteLockAtOnce) {
  struct Caso {
    const char* inizio;
    bool scrive_prima;   // whether the first connection writes before the second tries
    const char* atteso;  // the outcome of the second connection's write
  } casi[] = {
      {"BEGIN DEFERRED", false, "ok"},
      {"BEGIN DEFERRED", true, "db.busy"},
      {"BEGIN IMMEDIATE", false, "db.busy"},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(std::string(k.inizio) + (k.scrive_prima ? " after a write" : ""));
    Connessione altra = apri();
    Esito e = transazione_esegui(c, k.inizio, [&]() -> Esito {
      if (k.scrive_prima) inserisci(1);
      Esito scrittura = altra.esegui("INSERT INTO t VALUES (2)");
      EXPECT_EQ(scrittura.ok() ? "ok" : scrittura.errore().key(), k.atteso);
      return Errore("validation.x");  // undo the first connection's write
    });
    EXPECT_FALSE(e.ok());
    ASSERT_TRUE(altra.esegui("DELETE FROM t").ok());
  }
  // Inside a transaction that already writes, an immediate one is a savepoint: no
  // second BEGIN, no error.
  ASSERT_TRUE(transazione_esegui(c, [&]() -> Esito {
                inserisci(1);
                return transazione_esegui(c, "BEGIN IMMEDIATE", [] { return successo(); });
              }).ok());
  EXPECT_EQ(righe_nel_file(), "1");
}

}  // namespace
