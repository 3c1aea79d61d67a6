#include "app/comandi.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "db/entita.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vlm;

TEST(ComandiBase, TheProjectExtensionIsForcedOnTheFileName) {
  struct Caso {
    const char* dato;
    const char* atteso;
  } casi[] = {
      {"/d/impianto", "/d/impianto.velmaro"},
      {"/d/impianto.db", "/d/impianto.velmaro"},
      {"/d/impianto.VELMARO", "/d/impianto.velmaro"},
      {"/d/impianto.velmaro", "/d/impianto.velmaro"},
      {"/d/impianto.tar.gz", "/d/impianto.tar.velmaro"},
      {"/d/impianto.", "/d/impianto.velmaro"},
      // A leading dot does not start an extension.
      {"/d/.velmaro", "/d/.velmaro.velmaro"},
      {"/d/..velmaro", "/d/..velmaro"},
      {"/d.x/impianto", "/d.x/impianto.velmaro"},
      {"impianto", "impianto.velmaro"},
      // Trailing separators and "." components are not the file name.
      {"/d/impianto/", "/d/impianto.velmaro"},
      {"/d/impianto/.", "/d/impianto.velmaro"},
      {"/d/impianto.velmaro/", "/d/impianto.velmaro/"},
      // Paths that name no file are left as they are.
      {"/d/..", "/d/.."},
      {"/", "/"},
      {"", ""},
      {".", "."},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(estensione_forza(c.dato).string(), c.atteso) << c.dato;
  }
}

namespace {

// A project created through the dispatcher in a folder of its own, signed in as admin.
struct ProgettoDiProva {
  std::filesystem::path cartella;
  std::unique_ptr<StatoApp> stato;
  std::filesystem::path file;
  ProgettoDiProva() {
    std::string m = (std::filesystem::temp_directory_path() / "vlm-comandi-XXXXXX").string();
    if (!mkdtemp(m.data())) std::abort();
    cartella = m;
    comandi_registra_tutti();
    stato = app_prepara_in(cartella, cartella);
    file = cartella / "p.velmaro";
    chiama("progetto_crea", Json{{"percorso", file.string()}, {"dati", {{"name", "P"}, {"projectCode", "C"}}}});
    chiama("accedi", Json{{"uid", "admin"}, {"password", "tuvel"}});
  }
  ~ProgettoDiProva() {
    stato.reset();
    std::error_code ec;
    std::filesystem::remove_all(cartella, ec);
  }
  std::string chiama(const char* nome, const Json& args) {
    RispostaComando r = comando_smista(*stato, nome, args);
    return risposta_testo(r);
  }
};

}  // namespace

TEST(ComandiEntita, AListWrittenRowByRowIsTheTextOfTheRowsReadWhole) {
  ProgettoDiProva p;
  {
    auto c = Connessione::apri(p.file.string(), SQLITE_OPEN_READWRITE).valore();
    // Values at the edges of the conversion: invalid UTF-8, escapes, a blob, a real in an
    // integer column, an infinite real, NULLs.
    ASSERT_TRUE(c.esegui("INSERT INTO hazard (global_uid, hazard_id, title, description, location, severity, "
                         "likelihood, risk_level, sil_target, approval_date, created_at, updated_at) VALUES "
                         "('u1', 'HZ001', 'a\"b\\c' || char(10) || char(1), CAST(X'C328' AS TEXT), X'00FF', 2.5, 1, "
                         "'low', 0, NULL, 't', 't'), ('u2', 'HZ002', 'è€😀', '', '', 1, 1, 'low', 0, 'd', 't', 't');"
                         "UPDATE lopa_target_frequency SET target_frequency = 9e999 WHERE severity = 3;")
                    .ok());
    for (const char* tabella : {"hazard", "lopa_target_frequency", "project"}) {
      auto righe = entita_elenca(c, tabella, nullptr);
      ASSERT_TRUE(righe.ok()) << tabella;
      Json tutte = Json::array();
      for (auto& r : *righe) tutte.push_back(std::move(r));
      EXPECT_EQ(p.chiama("entita_elenco", Json{{"tabella", tabella}}), "{\"ok\":" + json_scrivi(tutte) + "}")
          << tabella;
    }
  }
  // The project's synchronisation secret never leaves, and filters apply.
  EXPECT_EQ(p.chiama("entita_elenco", Json{{"tabella", "project"}}).find("sync_secret"), std::string::npos);
  EXPECT_EQ(p.chiama("entita_elenco", Json{{"tabella", "hazard"}, {"filtri", {{"hazard_id", "HZ009"}}}}),
            R"({"ok":[]})");
  EXPECT_EQ(p.chiama("entita_elenco", Json{{"tabella", "hazard"}, {"filtri", {{"nessuna", 1}}}}),
            R"({"err":{"key":"db.unknown_field","params":{"field":"nessuna"}}})");
}
