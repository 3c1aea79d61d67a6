// The example command through the dispatcher when the build fails in its last step: the
// folder, the session and the recent list stay as they were.
#include "app/comandi.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "esempio/esempio.h"

#include <gtest/gtest.h>

#include <stdlib.h>

using namespace vlm;

namespace {

// Stands in for a build step that fails; its key and parameter are what the command's answer must
// carry unchanged.
Esito ultimo_passo_fallisce(esempio::ContestoEsempio&) {
  return errore_con_testo(Errore("db.not_found"), "entity", "srs");
}

// Names directly inside the folder, without descending. They are sorted because directory
// iteration has no defined order, and two listings must compare equal when nothing changed.
std::vector<std::string> voci(const std::filesystem::path& p) {
  std::vector<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(p)) nomi.push_back(e.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

}  // namespace

TEST(ComandiEsempio, AFailingLastStepLeavesTheFolderSessionAndRecentListAsTheyWere) {
  // mkdtemp replaces the six X characters in place, so the template has to be a writable string,
  // and m holds the real folder name afterwards.
  std::string m = (std::filesystem::temp_directory_path() / "vlm-esempio-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(m.data()));
  const std::filesystem::path cartella = m;
  comandi_registra_tutti();
  auto stato = app_prepara_in(cartella / "config", cartella / "config");
  auto chiama = [&](const char* nome, const Json& args) {
    RispostaComando r = comando_smista(*stato, nome, args);
    return risposta_testo(r);
  };
  const auto primo = cartella / "primo.velmaro";
  ASSERT_EQ(chiama("progetto_crea",
                   Json{{"percorso", primo.string()}, {"dati", {{"name", "P"}, {"projectCode", "C"}}}}),
            R"({"ok":null})");
  // The first administrator's password can be set through the environment. An unset or empty
  // variable falls back to the same default text, so the sign-in works in either setting.
  const std::string password = [] {
    const char* v = std::getenv("VLM_INITIAL_ADMIN_PASSWORD");
    return std::string(v && *v ? v : "tuvel");
  }();
  ASSERT_NE(chiama("accedi", Json{{"uid", "admin"}, {"password", password}}).find("\"ok\""), std::string::npos);
  // Session, preferences and folder listing are taken after the sign-in, so they describe an open
  // project with a signed-in user, the state that the failed command must preserve.
  const std::string sessione = chiama("sessione", Json::object());
  const std::string preferenze = chiama("preferenze", Json::object());
  const auto prima = voci(cartella);

  // The regular steps are copied and the failing one is put last, so the failure comes when the
  // rest of the example has already been built and there is something to undo.
  std::vector<esempio::PassoEsempio> passi(esempio::esempio_passi().begin(), esempio::esempio_passi().end());
  passi.push_back({"ultimo", ultimo_passo_fallisce});
  esempio::esempio_passi_imposta_per_prove(passi);
  EXPECT_EQ(chiama("progetto_crea_esempio", Json{{"percorso", (cartella / "demo").string()}, {"lingua", "it"}}),
            R"({"err":{"key":"db.not_found","params":{"entity":"srs"}}})");
  // An empty list ends the replacement, which is global to the process and would otherwise reach
  // later tests.
  esempio::esempio_passi_imposta_per_prove({});
  EXPECT_EQ(voci(cartella), prima);
  EXPECT_EQ(chiama("sessione", Json::object()), sessione);
  EXPECT_EQ(chiama("preferenze", Json::object()), preferenze);

  // The state goes first, so that whatever it holds open in the folder is released before the
  // files are removed.
  stato.reset();
  std::error_code ec;
  std::filesystem::remove_all(cartella, ec);
}
