/*
 * Exercises the path of a command call: lookup by name, typed reading of arguments, the closing
 * check that turns a bad read into a refusal, and the answer. Some tests read arguments directly,
 * others go through the dispatcher with one shared application state. The command table is global
 * to the process, so commands registered by a test stay in it for the tests that follow.
 */
#include "app/dispatcher.h"

#include "app/stato.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vlm;

namespace {
// The state is built on the first call, after the command table is filled, and kept for later
// calls. Its folder is not expected to exist, so no saved preferences are found and the defaults
// apply.
RispostaComando chiama(const char* nome, const char* args) {
  static std::unique_ptr<StatoApp> stato = [] {
    comandi_registra_tutti();
    return app_prepara_in("/nonexistent-vlm", "/nonexistent-vlm");
  }();
  return comando_smista(*stato, nome, json_leggi(args).valore());
}
}  // namespace

TEST(Dispatcher, UnknownNamesAreRejectedWithThePlainText) {
  // Names match exactly: a different letter case, a trailing space, a mere prefix and an empty
  // name are each unknown.
  for (const char* nome : {"Versione", "versione ", "vers", ""}) {
    auto r = chiama(nome, "{}");
    ASSERT_EQ(r.tipo, RispostaComando::Tipo::Rifiuto);
    EXPECT_EQ(r.testo, std::string("Command ") + nome + " not found");
  }
  // An argument the command does not know is ignored, not refused.
  auto r = chiama("versione", R"({"extra": [1, 2]})");
  ASSERT_EQ(r.tipo, RispostaComando::Tipo::Valore);
  EXPECT_EQ(r.valore, "0.1.0");
}

TEST(Dispatcher, ArgumentKindsAreCheckedInOrder) {
  Json o = json_leggi(R"({"id":"5","n":5.5,"big":9223372036854775808,"ok":-3,"t":null,"l":[1,"x"]})").valore();
  {
    // Both reads would fail, since tabella is missing and id is a string. The message is about
    // tabella because it was read first.
    Argomenti a("entita_leggi", o);
    a.testo("tabella");
    a.intero("id");
    ASSERT_TRUE(a.fallito());
    EXPECT_EQ(a.testo_rifiuto(),
              "invalid args `tabella` for command `entita_leggi`: command entita_leggi missing required key tabella");
  }
  // The value 9223372036854775808 is one more than the largest signed 64-bit integer, so it is
  // refused instead of wrapping to a negative number; 5.5 is refused instead of being cut to 5.
  struct Caso {
    const char* chiave;
    const char* testo;
  } casi[] = {
      {"id", "invalid args `id` for command `c`: invalid type: string \"5\", expected i64"},
      {"n", "invalid args `n` for command `c`: invalid type: floating point `5.5`, expected i64"},
      {"big", "invalid args `big` for command `c`: invalid type: integer `9223372036854775808`, expected i64"},
  };
  for (const auto& c : casi) {
    Argomenti a("c", o);
    a.intero(c.chiave);
    ASSERT_TRUE(a.fallito());
    EXPECT_EQ(a.testo_rifiuto(), c.testo);
  }
  Argomenti a("c", o);
  EXPECT_EQ(a.intero("ok"), -3);
  // An optional read treats null and an absent key alike, as no value and no failure. The required
  // read of the same null further down does fail.
  EXPECT_EQ(a.testo_opzionale("t"), std::nullopt);
  EXPECT_EQ(a.intero_opzionale("assente"), std::nullopt);
  EXPECT_FALSE(a.fallito());
  a.testo("t");
  EXPECT_EQ(a.testo_rifiuto(), "invalid args `t` for command `c`: invalid type: null, expected a string");
  a.intero("id");  // the first failure is kept
  EXPECT_NE(a.testo_rifiuto().find("`t`"), std::string::npos);
  Argomenti b("c", o);
  // The first element, 1, is accepted and the second is not. The message names the argument and
  // shows the offending element, but not its position.
  b.interi("l");
  EXPECT_EQ(b.testo_rifiuto(), "invalid args `l` for command `c`: invalid type: string \"x\", expected i64");
}

TEST(Dispatcher, ErrorObjectsLeaveOutEmptyParams) {
  EXPECT_EQ(json_scrivi(RispostaComando::di_errore(Errore("db.busy")).valore), R"({"key":"db.busy"})");
  // The parameters are added as version, then count, and written sorted by name.
  auto e = errore_con_numero(errore_con_numero(Errore("file.migration_foreign_keys"), "version", 4), "count", 2);
  EXPECT_EQ(json_scrivi(RispostaComando::di_errore(e).valore),
            R"({"key":"file.migration_foreign_keys","params":{"count":2,"version":4}})");
}

TEST(Dispatcher, ACommandReadsOnlyTheKeysItDeclares) {
  // A read past the declared keys is refused whatever the request holds, before the
  // command does any work; keys the request holds beyond them stay ignored.
  int eseguito = 0;
  // Reading id succeeds and reading nome records the failure, since only id was declared. The
  // handler goes on until fine() returns that failure, so the counter after it is not reached.
  // Work with effects therefore belongs after fine().
  comando_registra("prova_chiavi", {"id"}, [&eseguito](StatoApp&, Argomenti& a) -> Risultato<Json> {
    const std::int64_t id = a.intero("id");
    static_cast<void>(a.testo_opzionale("nome"));
    VLM_PROVA(a.fine());
    ++eseguito;
    return Json(id);
  });
  auto r = chiama("prova_chiavi", R"({"id": 4, "nome": "x"})");
  ASSERT_EQ(r.tipo, RispostaComando::Tipo::Rifiuto);
  EXPECT_EQ(r.testo, "invalid args `nome` for command `prova_chiavi`: command prova_chiavi does not declare key nome");
  EXPECT_EQ(eseguito, 0);

  comando_registra("prova_chiavi_nome", {"id", "nome"}, [](StatoApp&, Argomenti& a) -> Risultato<Json> {
    const std::int64_t id = a.intero("id");
    const auto nome = a.testo_opzionale("nome");
    VLM_PROVA(a.fine());
    return Json(std::to_string(id) + nome.value_or("-"));
  });
  // The key altro is not declared and is ignored, and nome is absent, so the handler joins 4 with
  // its fallback "-".
  r = chiama("prova_chiavi_nome", R"({"id": 4, "altro": true})");
  ASSERT_EQ(r.tipo, RispostaComando::Tipo::Valore);
  EXPECT_EQ(r.valore, "4-");

  // The table as the interface receives it: by name, each command with its keys in order.
  const auto contratto = comandi_contratto();
  ASSERT_TRUE(
      std::is_sorted(contratto.begin(), contratto.end(), [](const auto& x, const auto& y) { return x.nome < y.nome; }));
  auto trova = [&](std::string_view nome) {
    return std::find_if(contratto.begin(), contratto.end(), [&](const auto& c) { return c.nome == nome; });
  };
  ASSERT_NE(trova("entita_aggiorna"), contratto.end());
  // Keys keep the order of their declaration; sorted by name they would start with dati.
  EXPECT_EQ(trova("entita_aggiorna")->chiavi, (std::vector<std::string>{"tabella", "id", "dati"}));
  EXPECT_EQ(trova("prova_chiavi_nome")->chiavi, (std::vector<std::string>{"id", "nome"}));
}

TEST(DispatcherDeathTest, ACommandRegisteredTwiceStopsTheProgram) {
  // Two modules claiming one name would leave one of them unreachable without a word.
  comandi_registra_tutti();
  // The full table is registered first, so the name accedi is already taken. The death test runs
  // the second registration in a child process, and the test program itself carries on.
  EXPECT_DEATH(comando_registra("accedi", {}, [](StatoApp&, Argomenti&) -> Risultato<Json> { return Json(); }),
               "command registered twice: accedi");
}
