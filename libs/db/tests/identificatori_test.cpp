/*
 * Checks how identificatore_sql quotes a name, first by comparing its text and then by using the
 * result in real SQLite statements.
 */
#include "db/identificatori.h"

#include "db/connessione.h"
#include "prova/cartella.h"

#include <gtest/gtest.h>

using namespace vlm;

TEST(Identificatori, NamesAreQuotedWithInnerQuotesDoubled) {
  struct Caso {
    std::string_view nome;
    const char* atteso;
  } casi[] = {
      {"device", R"("device")"},
      {"", R"("")"},
      {R"(a"b)", R"("a""b")"},
      {R"("")", R"("""""")"},
      {"due parole; DROP TABLE x", R"("due parole; DROP TABLE x")"},
      {"perch\xC3\xA9", "\"perch\xC3\xA9\""},
  };
  for (const auto& k : casi) EXPECT_EQ(identificatore_sql(k.nome), k.atteso) << k.nome;
}

TEST(Identificatori, AQuotedNameNamesExactlyThatTableAndColumn) {
  prove::CartellaTemporanea dir;
  auto c = Connessione::apri((dir / "i.db").string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).valore();
  // Unquoted, the quote, semicolon, space and keyword in these names would break or split the
  // statements below.
  const std::string tabella = R"(t"1 ; x)", colonna = R"(select "n")";
  ASSERT_TRUE(
      c.esegui("CREATE TABLE " + identificatore_sql(tabella) + " (" + identificatore_sql(colonna) + " INTEGER)").ok());
  ASSERT_TRUE(
      comando_esegui(c, "INSERT INTO " + identificatore_sql(tabella) + " VALUES (?1)", {ValoreSql::di_intero(7)}).ok());
  EXPECT_EQ(
      intero_seleziona(c, "SELECT " + identificatore_sql(colonna) + " FROM " + identificatore_sql(tabella)).valore(),
      7);
  // Here the raw name is bound as a value, so a count of 1 proves that SQLite stored the original
  // name, with its inner quote single again.
  EXPECT_EQ(intero_seleziona(c, "SELECT COUNT(*) FROM sqlite_schema WHERE name = ?1", {ValoreSql::di_testo(tabella)})
                .valore(),
            1);
}
