#include <gtest/gtest.h>

#include "db/cascata.h"
#include "prova/entita.h"

using namespace vlm;
using prove::errore_di;

// The foreign-key list is kept for the whole process once read; a failed read (here a
// file without the project tables) is not kept, and the next call reads it again. This
// must be the first use of the list in the process: ctest runs each test in a process of its
// own, so run it alone (--gtest_filter) and not with the whole program.
TEST(ChiaviEsterne, AFailedReadIsNotKeptAndTheNextCallReadsAgain) {
  auto vuota = Connessione::apri_memoria();
  ASSERT_TRUE(vuota.ok());
  ASSERT_TRUE(vuota->esegui("CREATE TABLE dirty_entity (entity TEXT, entity_id INTEGER)").ok());
  EXPECT_EQ(errore_di(chiavi_esterne(*vuota)), R"({"key":"db.unknown_table","params":{"table":"user_profile"}})");
  EXPECT_EQ(errore_di(cascata_segna(*vuota, "hazard", 1)),
            R"({"key":"db.unknown_table","params":{"table":"user_profile"}})");

  prove::ProgettoProva p;
  auto prima = chiavi_esterne(p.c());
  ASSERT_TRUE(prima.ok()) << errore_di(prima);
  EXPECT_GT((*prima)->size(), 50u);
  auto seconda = chiavi_esterne(p.c());
  ASSERT_TRUE(seconda.ok());
  EXPECT_EQ(*prima, *seconda);
  // Once kept, the list serves every connection.
  EXPECT_EQ(*chiavi_esterne(*vuota), *prima);
}
