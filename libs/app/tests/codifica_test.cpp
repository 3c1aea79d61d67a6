/*
 * Checks both directions of the message encoding: request text becomes a command name, its
 * arguments and possibly a refusal, and an answer becomes JSON text, either as one string or
 * through a sink that receives pieces. Duplicate members follow a longer path: reading the message
 * records them, and the refusal appears only when the argument holding them is read. Base64 is
 * checked alone and inside a byte answer.
 */
#include "app/codifica.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

TEST(Codifica, ReadsMessages) {
  Richiesta m = richiesta_leggi(R"({"cmd":"entita_leggi","args":{"tabella":"sif","id":3}})");
  EXPECT_TRUE(m.rifiuto.empty());
  EXPECT_EQ(m.nome, "entita_leggi");
  // The members come back sorted by name, not in the order they were sent, so the expected text
  // starts with id.
  EXPECT_EQ(json_scrivi(m.argomenti), R"({"id":3,"tabella":"sif"})");
  // Missing and null arguments both become an empty object, so a handler can look up keys without
  // testing for null first.
  for (const char* senza : {R"({"cmd":"versione"})", R"({"cmd":"versione","args":null})"}) {
    Richiesta v = richiesta_leggi(senza);
    EXPECT_TRUE(v.rifiuto.empty()) << senza;
    EXPECT_TRUE(v.argomenti.is_object() && v.argomenti.empty()) << senza;
  }
}

TEST(Codifica, RefusesUnreadableMessagesWithPlainText) {
  // In turn: empty text, text that is not JSON, a root that is not an object, a command that is
  // missing, not a string or empty, and arguments that are neither an object nor null.
  for (const char* cattivo : {"", "nonjson", "[]", R"({"args":{}})", R"({"cmd":3})", R"({"cmd":""})",
                              R"({"cmd":"x","args":[1]})", R"({"cmd":"x","args":"a"})"}) {
    Richiesta m = richiesta_leggi(cattivo);
    EXPECT_FALSE(m.rifiuto.empty()) << cattivo;
  }
}

TEST(Codifica, AnswersByKind) {
  RispostaComando v;
  v.tipo = RispostaComando::Tipo::Valore;
  v.valore = "0.1.0";
  EXPECT_EQ(risposta_testo(v), R"({"ok":"0.1.0"})");
  v.valore = nullptr;
  EXPECT_EQ(risposta_testo(v), R"({"ok":null})");
  // A real with a whole value keeps its decimal point, so the reader can still tell 2.0 from the
  // integer 2.
  v.valore = 2.0;
  EXPECT_EQ(risposta_testo(v), R"({"ok":2.0})");

  RispostaComando e;
  e.tipo = RispostaComando::Tipo::Errore;
  e.valore = Json::parse(R"({"key":"project.none_open"})");
  EXPECT_EQ(risposta_testo(e), R"({"err":{"key":"project.none_open"}})");

  RispostaComando rifiuto = RispostaComando::di_rifiuto("Command x not found");
  EXPECT_EQ(risposta_testo(rifiuto), R"({"err":"Command x not found"})");

  RispostaComando b;
  b.tipo = RispostaComando::Tipo::Byte;
  // The length is given because the text holds a zero byte, where a plain C string would end.
  // Eight bytes make two full groups of three and one of two, hence the single padding sign.
  b.byte = std::string("%PDF-\0\xFF\xFE", 8);
  EXPECT_EQ(risposta_testo(b), R"({"byte":"JVBERi0A//4="})");
}

TEST(Codifica, Base64) {
  EXPECT_EQ(base64_codifica(""), "");
  EXPECT_EQ(base64_codifica("f"), "Zg==");
  EXPECT_EQ(base64_codifica("fo"), "Zm8=");
  EXPECT_EQ(base64_codifica("foo"), "Zm9v");
  EXPECT_EQ(base64_codifica("foobar"), "Zm9vYmFy");
  // The bytes 00 FB FF split into the six-bit values 0, 15, 47 and 63, which are A, P, v and /.
  // This reaches the last character of the standard alphabet, which the letters above do not.
  EXPECT_EQ(base64_codifica(std::string("\0\xFB\xFF", 3)), "APv/");
}

TEST(Codifica, AMemberNamedTwiceMakesItsArgumentUnreadable) {
  Richiesta r = richiesta_leggi(
      R"({"cmd":"utente_crea","args":{"dati":{"uid":"alice","uid":"admin2","ruoli":["x"]},"password":"abcd"}})");
  // The message itself is accepted: the repeated uid is held in duplicati until dati is read, so
  // the refusal can name the argument and the command.
  ASSERT_TRUE(r.rifiuto.empty());
  Argomenti a(r.nome, r.argomenti, &r.duplicati);
  EXPECT_EQ(a.testo("password"), "abcd");  // other arguments read as usual
  a.valore("dati");
  ASSERT_TRUE(a.fallito());
  EXPECT_EQ(a.testo_rifiuto(), "invalid args `dati` for command `utente_crea`: duplicate field `uid`");
  // The closing check reports the kept failure too, which is how a handler stops before working on
  // an ambiguous value.
  EXPECT_FALSE(a.fine().ok());

  struct Caso {
    const char* testo;
    const char* chiave;
    const char* atteso;
  } casi[] = {
      // Twice at the level of the arguments, deep inside one, inside a list.
      {R"({"cmd":"c","args":{"id":1,"id":2}})", "id", "invalid args `id` for command `c`: duplicate field `id`"},
      {R"({"cmd":"c","args":{"d":{"a":{"b":1,"b":2}}}})", "d", "invalid args `d` for command `c`: duplicate field `b`"},
      {R"({"cmd":"c","args":{"d":[{"r":1},{"r":1,"r":2}]}})", "d",
       "invalid args `d` for command `c`: duplicate field `r`"},
  };
  for (const auto& c : casi) {
    Richiesta q = richiesta_leggi(c.testo);
    ASSERT_TRUE(q.rifiuto.empty()) << c.testo;
    Argomenti b(q.nome, q.argomenti, &q.duplicati);
    b.valore(c.chiave);
    // An argument read without failure gives an empty string here, which differs from the expected
    // text and so fails the case.
    EXPECT_EQ(b.fallito() ? b.testo_rifiuto() : "", c.atteso) << c.testo;
  }
  // Outside the arguments only the command name and the arguments themselves count.
  EXPECT_EQ(richiesta_leggi(R"({"cmd":"a","cmd":"b"})").rifiuto, "invalid message: duplicate field `cmd`");
  EXPECT_EQ(richiesta_leggi(R"({"cmd":"a","args":{},"args":{}})").rifiuto, "invalid message: duplicate field `args`");
  EXPECT_TRUE(richiesta_leggi(R"({"cmd":"a","x":1,"x":2})").rifiuto.empty());
}

TEST(Codifica, AValueWrittenPieceByPieceReachesBothOutputs) {
  // Builds an answer whose value is produced in three pieces, with the failure, when asked for,
  // coming after the last piece.
  auto flusso = [](bool guasto) {
    return RispostaComando::di_flusso([guasto](const UscitaTesto& u) -> Esito {
      u("[1,");
      u("2");
      u("]");
      if (guasto) return Errore("db.error");
      return successo();
    });
  };
  RispostaComando buona = flusso(false);
  EXPECT_EQ(risposta_testo(buona), R"({"ok":[1,2]})");
  std::string scritto;
  // Each output gets a newly built answer, so neither check depends on whether a producer can run
  // twice.
  RispostaComando ancora = flusso(false);
  risposta_scrivi(ancora, [&](std::string_view t) { scritto += t; });
  EXPECT_EQ(scritto, R"({"ok":[1,2]})");

  // A failure part-way: the window receives the plain error; a stream already written
  // carries the error beside what it wrote, and is a failure.
  RispostaComando guasta = flusso(true);
  EXPECT_EQ(risposta_testo(guasta), R"({"err":{"key":"db.error"}})");
  scritto.clear();
  RispostaComando guasta2 = flusso(true);
  risposta_scrivi(guasta2, [&](std::string_view t) { scritto += t; });
  EXPECT_EQ(scritto, R"({"ok":[1,2],"err":{"key":"db.error"}})");
}

}  // namespace
}  // namespace vlm
