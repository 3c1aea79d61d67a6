/*
 * Checks the entity registry and the list of tracked tables, first against each other and then
 * against a migrated project file. The first two tests need no database and call only the look-up
 * functions. The last one opens a test project and compares the listed names with the real
 * columns, so a table or column renamed on one side alone fails here.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "db/entita.h"
#include "db/permessi.h"
#include "db/registro.h"
#include "prova/entita.h"

using namespace vlm;
using prove::errore_di;

TEST(Registro, TrackedTablesAreUsersThenTheRegistryInOrderWithoutRepeats) {
  ASSERT_EQ(TABELLE_TRACCIATE[0], "user_profile");
  ASSERT_EQ(TABELLE_TRACCIATE[1], "user_role");
  for (std::size_t i = 0; i < REGISTRO_ENTITA.size(); ++i)
    EXPECT_EQ(REGISTRO_ENTITA[i].tabella, TABELLE_TRACCIATE[i + 2]);
  std::set<std::string_view> visti(TABELLE_TRACCIATE.begin(), TABELLE_TRACCIATE.end());
  EXPECT_EQ(visti.size(), TABELLE_TRACCIATE.size());

  // Role sets are told apart by the address of their data, so a row counts only if it refers to
  // the shared set itself; an equal copy would land under another key. The counts add up to 29 +
  // 16 + 3 + 2 = 50 tables, so a new table has to raise one of them.
  std::map<const void*, int> per_insieme;
  std::set<std::string_view> fisse;
  for (const auto& d : REGISTRO_ENTITA) {
    per_insieme[d.ruoli.data()]++;
    if (d.fissa) fisse.insert(d.tabella);
  }
  EXPECT_EQ(per_insieme[RUOLI_GESTIONE.data()], 29);
  EXPECT_EQ(per_insieme[RUOLI_INGEGNERIA.data()], 16);
  EXPECT_EQ(per_insieme[RUOLI_AMMINISTRATORE.data()], 3);
  EXPECT_EQ(per_insieme[RUOLI_TUTTI.data()], 2);
  EXPECT_EQ(fisse, (std::set<std::string_view>{"project", "risk_matrix", "lopa_target_frequency", "safety_document"}));
}

TEST(Registro, LookUpsCompareWholeNamesExactly) {
  struct Caso {
    const char* nome;
    bool registrata;
    bool tracciata;
  } casi[] = {
      {"hazop_entry", true, true}, {"user_profile", false, true},
      {"user_role", false, true},  {"dirty_entity", false, false},
      {"audit_log", false, false}, {"Hazard", false, false},
      {" hazard", false, false},   {"hazar", false, false},
      {"hazards", false, false},   {"", false, false},
  };
  for (const auto& caso : casi) {
    auto r = registro_entita_cerca(caso.nome);
    EXPECT_EQ(r.ok(), caso.registrata) << caso.nome;
    // The name goes into the expected JSON as it stands, which works because no case holds a
    // character that JSON escapes.
    if (!caso.registrata) {
      EXPECT_EQ(errore_di(r), std::string(R"({"key":"db.unknown_entity","params":{"entity":")") + caso.nome + "\"}}");
    }
    auto t = tabella_tracciata_verifica(caso.nome);
    EXPECT_EQ(t.ok(), caso.tracciata) << caso.nome;
    if (!caso.tracciata) {
      EXPECT_EQ(errore_di(t), std::string(R"({"key":"db.unknown_table","params":{"table":")") + caso.nome + "\"}}");
    }
  }
  auto sd = registro_entita_cerca("safety_document");
  ASSERT_TRUE(sd.ok());
  EXPECT_TRUE((*sd)->fissa);
  EXPECT_EQ((*sd)->protetti.size(), 11u);
}

// Every tracked table exists in a migrated file with a global_uid, every protected field
// is one of its columns, and every list order is valid SQL for its table.
TEST(Registro, MatchesTheSchemaOfAMigratedFile) {
  prove::ProgettoProva p;
  for (auto t : TABELLE_TRACCIATE) {
    EXPECT_EQ(p.intero("SELECT COUNT(*) FROM pragma_table_info('" + std::string(t) + "') WHERE name = 'global_uid'"), 1)
        << t;
  }
  for (const auto& d : REGISTRO_ENTITA) {
    auto colonne = tabella_colonne(p.c(), d.tabella);
    ASSERT_TRUE(colonne.ok()) << d.tabella;
    for (auto protetto : d.protetti) {
      bool trovata = false;
      for (const auto& c : *colonne) trovata |= c.nome == protetto;
      EXPECT_TRUE(trovata) << d.tabella << "." << protetto;
    }
    for (auto flusso : d.flusso) {
      bool trovata = false;
      for (const auto& c : *colonne) trovata |= c.nome == flusso;
      EXPECT_TRUE(trovata) << d.tabella << "." << flusso;
    }
    // Without a filter the query still carries the table's order, so a column missing from that
    // order fails here as an SQL error.
    auto righe = entita_elenca(p.c(), d.tabella, nullptr);
    EXPECT_TRUE(righe.ok()) << d.tabella << ": " << errore_di(righe);
  }
}
