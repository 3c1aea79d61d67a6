// The built-in safety-document templates as project files receive them: at creation in
// the project's language, and when opening a file that lacks one.
#include "db/progetto.h"
#include "documenti/modelli_sicurezza.h"
#include "documenti/servizi.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm {
namespace {

// Fixture that registers the document services and the fake device services before a project file
// is created or opened. The files live in a temporary folder, and confronta reads the stored rows
// by SQL.
class ModelliNelProgetto : public ::testing::Test {
 protected:
  void SetUp() override {
    documenti_servizi_registra();
    prove::servizi_dispositivi_finti_registra();
  }

  // The stored document of a kind against the template of a language.
  void confronta(const Connessione& c, const char* kind, bool italiano) {
    SCOPED_TRACE(std::string(kind) + (italiano ? " it" : " en"));
    const ModelloDocumentoSicurezza m = modello_documento_sicurezza(kind).valore();
    auto s = Istruzione::prepara(c,
                                 "SELECT document_number, title, language, content FROM safety_document "
                                 "WHERE kind = ?1")
                 .valore();
    // A failed ASSERT leaves this helper but not the test that called it, so the following kinds
    // are still compared.
    ASSERT_TRUE(s.lega(1, ValoreSql::di_testo(kind)).ok());
    ASSERT_TRUE(s.passo().valore());
    EXPECT_EQ(s.testo(0), std::string(m.prefisso) + "-P-01");
    EXPECT_EQ(s.testo(1), m.titolo(italiano));
    EXPECT_EQ(s.testo(2), italiano ? "it" : "en");
    EXPECT_EQ(s.testo(3), m.modello(italiano));
    // A second step finds nothing, so the kind is stored exactly once.
    EXPECT_FALSE(s.passo().valore());
  }

  prove::CartellaTemporanea dir;
};

TEST_F(ModelliNelProgetto, ANewProjectStoresBothTemplatesInItsLanguage) {
  struct Caso {
    const char* lingua;
    // Says which template is expected. Italian is used for it alone; de falls back to English.
    bool italiano;
  } casi[] = {{"it", true}, {"en", false}, {"de", false}};
  for (const auto& k : casi) {
    auto c = progetto_crea_db(dir / (std::string(k.lingua) + ".velmaro"), prove::nuovo_progetto(k.lingua));
    ASSERT_TRUE(c.ok()) << prove::errore_testo(c.errore());
    for (const char* kind : {"fsmp", "srs_overall"}) confronta(*c, kind, k.italiano);
  }
  // The Italian title as the documents list shows it.
  auto c = progetto_apri_db(dir / "it.velmaro").valore();
  EXPECT_EQ(prove::conta(c,
                         "SELECT COUNT(*) FROM safety_document WHERE kind = 'fsmp' AND "
                         "title = 'Piano di gestione della sicurezza funzionale'"),
            1);
}

TEST_F(ModelliNelProgetto, OpeningAFileWithoutADocumentAddsTheEnglishTemplate) {
  const auto p = dir / "p.velmaro";
  {
    auto c = progetto_crea_db(p, prove::nuovo_progetto("it"));
    ASSERT_TRUE(c.ok()) << prove::errore_testo(c.errore());
    ASSERT_TRUE(c->esegui("DELETE FROM safety_document WHERE kind = 'srs_overall'").ok());
  }
  auto c = progetto_apri_db(p);
  ASSERT_TRUE(c.ok()) << prove::errore_testo(c.errore());
  confronta(*c, "fsmp", true);
  // The project is Italian, yet the added document is English: filling a gap on opening does not
  // use the project's language.
  confronta(*c, "srs_overall", false);
}

}  // namespace
}  // namespace vlm
