/*
 * Checks which window label may run which shell operation and which addresses may be opened
 * outside the application. The tests ask `permesso_concesso` about pairs of label and operation,
 * in both directions, so a right granted too widely fails as surely as one that is missing. The
 * last two tests put plain strings to `operazione_shell` and `url_apribile`. No state is shared,
 * so order does not matter.
 */
#include "shell/permessi.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

TEST(PermessiFinestre, HelpWindowsGetEverythingButDialogs) {
  const std::string_view dialoghi[] = {OP_DIALOGO_APRI, OP_DIALOGO_SALVA, OP_DIALOGO_MESSAGGIO, OP_DIALOGO_CONFERMA};
  const std::string_view altre[] = {
      OP_APRI_URL,          OP_RIVELA,          OP_FINESTRA_CREA,       OP_FINESTRA_TITOLO,
      OP_FINESTRA_ELENCO,   OP_FINESTRA_EMETTI, OP_FINESTRA_RIPRISTINA, OP_FINESTRA_FUOCO,
      OP_FINESTRA_MODIFICHE};
  for (auto op : dialoghi) {
    EXPECT_TRUE(permesso_concesso("main", op)) << op;
    EXPECT_FALSE(permesso_concesso("manuale", op)) << op;
    EXPECT_FALSE(permesso_concesso("guida-iec", op)) << op;
  }
  for (auto op : altre) {
    EXPECT_TRUE(permesso_concesso("main", op)) << op;
    EXPECT_TRUE(permesso_concesso("manuale", op)) << op;
    EXPECT_TRUE(permesso_concesso("guida-iec", op)) << op;
  }
}

TEST(PermessiFinestre, OtherLabelsAndUnknownOperationsGetNothing) {
  // Near misses of granted labels: a letter more, another case, a trailing space. A comparison by
  // prefix, without case or after trimming would let one of them through.
  for (auto etichetta : {"mainx", "Main", "main ", "", "aiuto", "manuale2"}) {
    EXPECT_FALSE(permesso_concesso(etichetta, OP_APRI_URL)) << etichetta;
    EXPECT_FALSE(permesso_concesso(etichetta, OP_DIALOGO_APRI)) << etichetta;
    EXPECT_FALSE(permesso_concesso(etichetta, OP_FINESTRA_CREA)) << etichetta;
    EXPECT_FALSE(permesso_concesso(etichetta, OP_FINESTRA_ELENCO)) << etichetta;
    EXPECT_FALSE(permesso_concesso(etichetta, OP_FINESTRA_EMETTI)) << etichetta;
  }
  // The first test grants "main" all it asks for, so these refusals come from the operation name
  // alone: a known prefix such as "dialog:" is not enough.
  EXPECT_FALSE(permesso_concesso("main", "opener:apri_file"));
  EXPECT_FALSE(permesso_concesso("main", "dialog:"));
  EXPECT_FALSE(permesso_concesso("main", "finestra:chiudi"));
}

// Every window may call the application's commands, so each reads the parts of its own
// long answers, whatever its label.
TEST(PermessiFinestre, EveryWindowReadsThePartsOfItsLongAnswers) {
  for (auto etichetta : {"main", "manuale", "guida-iec", "aiuto", ""}) {
    EXPECT_TRUE(permesso_concesso(etichetta, OP_RISPOSTA_PARTE)) << etichetta;
  }
  EXPECT_FALSE(permesso_concesso("aiuto", "risposta:altro"));
}

TEST(PermessiFinestre, ShellOperationsAreTellApartFromCommands) {
  EXPECT_TRUE(operazione_shell("dialog:apri"));
  EXPECT_FALSE(operazione_shell("progetto_apri"));
  EXPECT_FALSE(operazione_shell("versione"));
}

TEST(PermessiFinestre, OpenerScope) {
  for (auto url :
       {"mailto:a@b.it", "tel:+390212345", "http://example.com", "https://example.com/x?y#z", "HTTPS://EXAMPLE.COM"}) {
    EXPECT_TRUE(url_apribile(url)) << url;
  }
  // The scheme alone does not decide: "http:x" and "https:" are refused for lack of "//" and a
  // host, while "mailto:" above needs no slashes.
  for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "velmaro://app/index.html", "ftp://x", "http:x",
                   "https:", "data:text/html,x", "", "mailto"}) {
    EXPECT_FALSE(url_apribile(url)) << url;
  }
}

}  // namespace
}  // namespace vlm
