#include "shell/ponte.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace vlm {
namespace {

TEST(PonteComandi, ReadsMessages) {
  MessaggioPonte m = ponte_leggi_messaggio(R"({"cmd":"entita_leggi","args":{"tabella":"sif","id":3}})");
  EXPECT_TRUE(m.rifiuto.empty());
  EXPECT_EQ(m.nome, "entita_leggi");
  EXPECT_EQ(json_scrivi(m.argomenti), R"({"id":3,"tabella":"sif"})");
  for (const char* senza : {R"({"cmd":"versione"})", R"({"cmd":"versione","args":null})"}) {
    MessaggioPonte v = ponte_leggi_messaggio(senza);
    EXPECT_TRUE(v.rifiuto.empty()) << senza;
    EXPECT_TRUE(v.argomenti.is_object() && v.argomenti.empty()) << senza;
  }
}

TEST(PonteComandi, RefusesUnreadableMessagesWithPlainText) {
  for (const char* cattivo : {"", "nonjson", "[]", R"({"args":{}})", R"({"cmd":3})", R"({"cmd":""})",
                              R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":"a"})"}) {
    MessaggioPonte m = ponte_leggi_messaggio(cattivo);
    EXPECT_FALSE(m.rifiuto.empty()) << cattivo;
  }
}

TEST(PonteComandi, AnswersByKind) {
  RispostaComando v;
  v.tipo = RispostaComando::Tipo::Valore;
  v.valore = "0.1.0";
  EXPECT_EQ(ponte_risposta_testo(v), R"({"ok":"0.1.0"})");
  v.valore = nullptr;
  EXPECT_EQ(ponte_risposta_testo(v), R"({"ok":null})");
  v.valore = 2.0;
  EXPECT_EQ(ponte_risposta_testo(v), R"({"ok":2.0})");

  RispostaComando e;
  e.tipo = RispostaComando::Tipo::Errore;
  e.valore = Json::parse(R"({"key":"project.none_open"})");
  EXPECT_EQ(ponte_risposta_testo(e), R"({"err":{"key":"project.none_open"}})");

  EXPECT_EQ(ponte_risposta_testo(ponte_rifiuto("Command x not found")), R"({"err":"Command x not found"})");

  RispostaComando b;
  b.tipo = RispostaComando::Tipo::Byte;
  b.byte = std::string("%PDF-\0\xFF\xFE", 8);
  EXPECT_EQ(ponte_risposta_testo(b), R"({"byte":"JVBERi0A//4="})");
}

TEST(PonteComandi, Base64) {
  EXPECT_EQ(base64_codifica(""), "");
  EXPECT_EQ(base64_codifica("f"), "Zg==");
  EXPECT_EQ(base64_codifica("fo"), "Zm8=");
  EXPECT_EQ(base64_codifica("foo"), "Zm9v");
  EXPECT_EQ(base64_codifica("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64_codifica(std::string("\0\xFB\xFF", 3)), "APv/");
}

TEST(CodaLavori, RunsJobsOneAtATimeInArrivalOrder) {
  CodaLavori coda;
  std::vector<int> ordine;
  std::atomic<int> in_corso{0};
  std::atomic<bool> sovrapposti{false};
  std::promise<void> fatto;
  for (int i = 0; i < 200; ++i) {
    coda.accoda([&, i] {
      if (in_corso.fetch_add(1) != 0) sovrapposti = true;
      ordine.push_back(i);
      in_corso.fetch_sub(1);
      if (i == 199) fatto.set_value();
    });
  }
  fatto.get_future().wait();
  EXPECT_FALSE(sovrapposti);
  ASSERT_EQ(ordine.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(ordine[i], i);
}

TEST(CodaLavori, JobsRunOffTheCallingThread) {
  CodaLavori coda;
  std::promise<std::thread::id> id;
  coda.accoda([&] { id.set_value(std::this_thread::get_id()); });
  EXPECT_NE(id.get_future().get(), std::this_thread::get_id());
  coda.ferma();
  coda.accoda([] { FAIL() << "a stopped queue runs nothing"; });
}

}  // namespace
}  // namespace vlm
