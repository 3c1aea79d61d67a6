/*
 * Checks role lookup and the permission guard against a test project database. The guard looks up
 * the user's active state and roles at each call, so the tests change those rows with plain SQL
 * and expect the next check to follow. Refusals are compared as whole JSON texts, which tells a
 * missing role, an inactive user and a database failure apart.
 */
#include "db/permessi.h"

#include <gtest/gtest.h>

#include "prova/entita.h"

using namespace vlm;
using prove::errore_di;

namespace {

// The roles must be written in the guard's own order, separated by a comma and a space, because
// the result is compared as exact text.
std::string vietato(const char* ruoli) {
  return std::string(R"({"key":"auth.forbidden","params":{"roles":")") + ruoli + "\"}}";
}

}  // namespace

TEST(Permessi, RolesAreReadInByteOrder) {
  prove::ProgettoProva p;
  auto a = p.utente("multi", {"team_member", "amministratore", "safety_engineer"});
  auto r = utente_ruoli(p.c(), a.id);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (std::vector<std::string>{"amministratore", "safety_engineer", "team_member"}));
  // An unknown user id gives an empty list, not an error.
  auto nessuno = utente_ruoli(p.c(), 9999);
  ASSERT_TRUE(nessuno.ok());
  EXPECT_TRUE(nessuno->empty());
}

TEST(Permessi, GuardAcceptsAnyHeldRoleOfTheSetAndNamesTheSetWhenRefusing) {
  prove::ProgettoProva p;
  // One matching role is enough: this user passes RUOLI_INGEGNERIA through safety_engineer
  // although team_member is not in that set. In the last case an empty set refuses even the
  // administrator.
  auto se_tm = p.utente("se_tm", {"team_member", "safety_engineer"});
  auto senza = p.utente("senza", {});
  struct Caso {
    std::int64_t utente;
    std::span<const std::string_view> ruoli;
    std::string atteso;  // "" means success
  } casi[] = {
      {p.amministratore.id, RUOLI_AMMINISTRATORE, ""},
      {p.amministratore.id, RUOLI_TUTTI, ""},
      {p.project_manager.id, RUOLI_GESTIONE, ""},
      {p.project_manager.id, RUOLI_INGEGNERIA, vietato("amministratore, safety_engineer")},
      {p.membro.id, RUOLI_GESTIONE, vietato("amministratore, project_manager, safety_engineer")},
      {p.membro.id, RUOLI_TUTTI, ""},
      {p.safety_engineer.id, RUOLI_AMMINISTRATORE_PM, vietato("amministratore, project_manager")},
      {se_tm.id, RUOLI_INGEGNERIA, ""},
      {senza.id, RUOLI_TUTTI, vietato("amministratore, project_manager, safety_engineer, team_member")},
      {p.amministratore.id, {}, vietato("")},
  };
  for (const auto& caso : casi) {
    auto e = permesso_verifica(p.c(), caso.utente, caso.ruoli);
    if (caso.atteso.empty()) {
      EXPECT_TRUE(e.ok()) << "user " << caso.utente << ": " << errore_di(e);
    } else {
      EXPECT_EQ(errore_di(e), caso.atteso) << "user " << caso.utente;
    }
  }
}

TEST(Permessi, GuardReadsTheFileNotTheSession) {
  prove::ProgettoProva p;
  // Missing and inactive users are refused whatever roles the caller believes they have.
  EXPECT_EQ(errore_di(permesso_verifica(p.c(), 4242, RUOLI_TUTTI)), R"({"key":"auth.user_not_active"})");
  // This user holds the administrator role, so only the inactive flag can cause the refusal.
  auto spento = p.utente("spento", {"amministratore"}, false);
  EXPECT_EQ(errore_di(permesso_verifica(p.c(), spento.id, RUOLI_TUTTI)), R"({"key":"auth.user_not_active"})");

  // Deactivation and role removal take effect at the very next check.
  ASSERT_TRUE(permesso_verifica(p.c(), p.amministratore.id, RUOLI_AMMINISTRATORE).ok());
  p.esegui("DELETE FROM user_role WHERE user_profile_id = " + std::to_string(p.amministratore.id));
  EXPECT_EQ(errore_di(permesso_verifica(p.c(), p.amministratore.id, RUOLI_AMMINISTRATORE)), vietato("amministratore"));
  // The role rows stay in place here, so the expected key shows that inactivity is reported ahead
  // of roles.
  p.esegui("UPDATE user_profile SET active = 0 WHERE id = " + std::to_string(p.safety_engineer.id));
  EXPECT_EQ(errore_di(permesso_verifica(p.c(), p.safety_engineer.id, RUOLI_INGEGNERIA)),
            R"({"key":"auth.user_not_active"})");
}

TEST(Permessi, DatabaseFailureIsReportedNotTreatedAsRefusal) {
  prove::ProgettoProva p;
  // Without the table the role query itself fails. The caller must see db.error, since
  // auth.forbidden would present a broken file as a missing role.
  p.esegui("DROP TABLE user_role");
  auto e = permesso_verifica(p.c(), p.amministratore.id, RUOLI_TUTTI);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.errore().key(), "db.error");
}
