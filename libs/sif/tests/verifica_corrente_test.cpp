// The current-revision rule on a real project file, and the reading of SIF codes.
#include "ingresso_prova.h"

#include "sif/codici.h"
#include "sif/verifica_corrente.h"

using namespace vlm;
using namespace vlm::prove;

namespace {

class VerificaCorrente : public IngressoProva {
 protected:
  // A revision row as another workstation may bring it.
  void revisione(std::int64_t id, std::int64_t sif_id, const std::string& data, int numero, int corrente,
                 std::string uid = "") {
    if (uid.empty()) uid = "v-" + std::to_string(id);
    esegui(
        "INSERT INTO sil_verification (id, global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, "
        "revision_number, is_current, created_at, updated_at) VALUES (" +
        std::to_string(id) + ", '" + uid + "', " + std::to_string(sif_id) + ", 0.01, 1, '" + data + "', " +
        std::to_string(numero) + ", " + std::to_string(corrente) + ", 'c', 'u')");
  }
  Json aggiornamento(std::int64_t id) {
    auto r = righe_leggi(c, "SELECT updated_at FROM sil_verification WHERE id = " + std::to_string(id));
    EXPECT_TRUE(r.ok());
    return r.ok() && !r->empty() ? (*r)[0]["updated_at"] : Json();
  }
  std::string correnti() {
    auto r = righe_leggi(c,
                         "SELECT group_concat(id, ',') AS ids FROM "
                         "(SELECT id FROM sil_verification WHERE is_current = 1 ORDER BY id)");
    EXPECT_TRUE(r.ok());
    return r.ok() && !r->empty() && (*r)[0]["ids"].is_string() ? (*r)[0]["ids"].get<std::string>() : "";
  }
};

TEST_F(VerificaCorrente, OneCurrentRevisionPerSifByDateThenNumberThenGlobalUid) {
  const std::int64_t a = sif(), b = sif(), d = sif(), e = sif();
  // SIF a: two workstations each made revision 2 on the same date; the higher global uid
  // wins, whatever the local ids (which differ between workstations).
  revisione(1, a, "2026-01-01T10:00:00.000000Z", 1, 0);
  revisione(2, a, "2026-02-01T10:00:00.000000Z", 2, 1);
  revisione(3, a, "2026-02-01T10:00:00.000000Z", 2, 1);
  // SIF b: the later date wins over the higher number.
  revisione(4, b, "2026-03-01T10:00:00.000000Z", 1, 0);
  revisione(5, b, "2026-02-01T10:00:00.000000Z", 7, 1);
  // SIF d: same date, the higher number wins over the higher id.
  revisione(6, d, "2026-01-01T10:00:00.000000Z", 3, 0);
  revisione(7, d, "2026-01-01T10:00:00.000000Z", 2, 1);
  // SIF e: the same tie with the ids the other way round: the uid decides, not the id.
  revisione(8, e, "2026-04-01T10:00:00.000000Z", 4, 1, "v-z");
  revisione(9, e, "2026-04-01T10:00:00.000000Z", 4, 1, "v-a");
  esegui("DELETE FROM dirty_entity");
  const Json aggiornato = aggiornamento(2);

  auto t = Transazione::inizia(c);
  ASSERT_TRUE(t.ok());
  auto n = sif::verifiche_sil_ricalcola_corrente(c);
  ASSERT_TRUE(n.ok()) << errore_di(n);
  EXPECT_EQ(*n, 6);
  ASSERT_TRUE(t->conferma().ok());
  EXPECT_EQ(correnti(), "3,4,6,8");
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'sil_verification' AND entity_id IN (2,4,5,6,7,9)"),
            6);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 6);
  EXPECT_EQ(aggiornamento(2), aggiornato);

  // A consistent project changes nothing.
  auto di_nuovo = sif::verifiche_sil_ricalcola_corrente(c);
  ASSERT_TRUE(di_nuovo.ok());
  EXPECT_EQ(*di_nuovo, 0);
}

TEST(CodiciSif, PrefixAndNumberOfACode) {
  struct Caso {
    const char* codice;
    bool valido;
    const char* prefisso;
    int numero;
  } casi[] = {
      {"SIF001", true, "", 1},
      {"sif012", true, "", 12},
      {"AB-01-SIF009", true, "AB-01-", 9},
      {"ab1-u100-sif003", true, "AB1-U100-", 3},
      {"SIF12", false, "", 0},
      {"X-SIF001", false, "", 0},
      {"SIF1000", false, "", 0},
      {" SIF001", false, "", 0},
      {"ABCDEFGHIJK-1-SIF001", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& k : casi) {
    auto r = sif::sif_codice_scomponi(k.codice);
    ASSERT_EQ(r.has_value(), k.valido) << k.codice;
    if (!r) continue;
    EXPECT_EQ(r->prefisso, k.prefisso) << k.codice;
    EXPECT_EQ(r->numero, k.numero) << k.codice;
  }
  Json riga = {{"a", nullptr}, {"b", "  "}, {"c", 0}, {"d", false}, {"e", Json::array()}, {"f", "x"}};
  for (auto [chiave, vuoto] :
       {std::pair{"a", true}, {"b", true}, {"c", false}, {"d", false}, {"e", false}, {"f", false}, {"z", true}})
    EXPECT_EQ(sif::campo_vuoto(riga, chiave), vuoto) << chiave;
}

}  // namespace
