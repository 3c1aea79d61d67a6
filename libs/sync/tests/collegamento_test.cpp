/*
 * Walks one project file from no link to a linked hub folder and checks what the status, the known
 * hub revision and the push and pull times say at each step. The steps share one file and build on
 * each other, so their order matters.
 */
#include "flusso_prova.h"

namespace vlm::sync {
namespace {

using namespace prove_sync;

TEST(Collegamento, RigaDelCollegamentoEStato) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  auto s = sync_stato_leggi(f.c);
  ASSERT_TRUE(s.ok());
  // The one waiting version is the "inizio" that File's constructor saves. The commit count is
  // read from the same status, so this text pins the other fields and not that number.
  EXPECT_EQ(stato_sync_json(*s).dump(),
            R"({"collegato":false,"cartella":null,"revisioneHub":null,"revisioneNota":0,"versioniInAttesa":1,)"
            R"("commitInAttesa":)" +
                std::to_string(s->commitInAttesa) +
                R"(,"modificheNonSalvate":0,"allegatiMancanti":0,"ultimoPush":null,"ultimoPull":null})");
  EXPECT_EQ(cartella_hub_collegata(f.c).errore().key(), "sync.not_connected");
  // Linked to a folder that is gone: linked, hub revision unknown, no error.
  const std::string via = (dir / "via").string();
  ASSERT_TRUE(collegamento_scrivi(f.c, via, 5).ok());
  s = sync_stato_leggi(f.c);
  EXPECT_TRUE(s->collegato);
  EXPECT_EQ(*s->cartella, via);
  EXPECT_FALSE(s->revisioneHub.has_value());
  // Another folder keeps the known revision; a pull time leaves the push time alone.
  ASSERT_TRUE(collegamento_registra(f.c, "altra").ok());
  EXPECT_EQ(*revisione_nota_leggi(f.c), 5);
  EXPECT_EQ(*cartella_hub_collegata(f.c), "altra");
  ASSERT_TRUE(stato_hub_locale_aggiorna(f.c, 8, "last_pull_at").ok());
  auto riga = *stato_hub_locale_leggi(f.c);
  EXPECT_EQ(riga->last_known_hub_revision, 8);
  EXPECT_TRUE(riga->last_pull_at.has_value());
  EXPECT_FALSE(riga->last_push_at.has_value());
  EXPECT_TRUE(modifiche_assenti_verifica(f.c).ok());
  // The record is made with no salva after it, so it is the one unsaved change counted.
  f.crea("hazard_category", {{"name", "X"}});
  EXPECT_EQ(testo_errore(modifiche_assenti_verifica(f.c).errore()),
            R"({"key":"sync.unsaved_changes","params":{"count":1}})");
}

}  // namespace
}  // namespace vlm::sync
