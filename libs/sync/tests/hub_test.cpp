/*
 * Checks the hub folder's file operations on real files, each test in its own temporary directory:
 * the state file, the write that ends in a rename, the lock and the blobs. Results are judged by
 * error key and by what is left on disk. Two controls are shared by the whole process, the hook
 * called before a rename and the VLM_PROVA_HUB variable, so a test that sets one has to clear it
 * before the next test runs.
 */
#include "sync/hub.h"

#include "core/file.h"
#include "core/ganci_prova.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "prova/cartella.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <thread>

namespace vlm::sync {
namespace {

namespace fs = std::filesystem;

void scrivi(const fs::path& p, const std::string& t) { std::ofstream(p, std::ios::binary) << t; }

// Dates the file back by setting both access and modification time to now minus the given seconds,
// so a lock can look old without the test waiting.
void invecchia(const fs::path& p, int secondi) {
  struct timespec ts[2];
  clock_gettime(CLOCK_REALTIME, &ts[0]);
  ts[0].tv_sec -= secondi;
  ts[1] = ts[0];
  utimensat(AT_FDCWD, p.c_str(), ts, 0);
}

TEST(CartellaHub, StatoDelHub) {
  prove::CartellaTemporanea d;
  const std::string c = d.percorso().string();
  EXPECT_EQ(stato_hub_leggi(c).errore().key(), "sync.hub_not_found");
  scrivi(d / "hub.velmaro", "");
  auto s = stato_hub_leggi(c);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->revision, 0);
  EXPECT_EQ(s->updated_at, "");
  ASSERT_TRUE(stato_hub_scrivi(c, 3).ok());
  const std::string t = *file_leggi(d / "hub_state.json");
  // Three line breaks make four lines: the opening brace, two members and the closing brace, with
  // no line break after it.
  EXPECT_EQ(std::count(t.begin(), t.end(), '\n'), 3);
  EXPECT_EQ(t.substr(0, 19), "{\n  \"revision\": 3,\n");
  EXPECT_EQ(t.back(), '}');
  EXPECT_EQ(stato_hub_leggi(c)->revision, 3);
  // Accepted forms: members in another order, an unknown extra member, a plain array read by
  // position, and a negative revision.
  const std::pair<std::string, std::int64_t> validi[] = {{"{\"updated_at\":\"x\",\"revision\":4,\"altro\":1}", 4},
                                                         {"[5, \"t\"]", 5},
                                                         {"{\"revision\":-2,\"updated_at\":\"\"}", -2}};
  for (const auto& [testo, rev] : validi) {
    scrivi(d / "hub_state.json", testo);
    auto r = stato_hub_leggi(c);
    ASSERT_TRUE(r.ok()) << testo;
    EXPECT_EQ(r->revision, rev);
  }
  // Each text breaks one rule: a member is missing, a name is doubled, text follows the object,
  // the number is written as 4.0 or 1e3, or it is 2^63, one more than a signed 64-bit integer
  // holds.
  for (std::string testo :
       {"{\"revision\":4}", "{\"revision\":4,\"revision\":4,\"updated_at\":\"\"}",
        "{\"revision\":4,\"updated_at\":\"\"} x", "{\"revision\":4.0,\"updated_at\":\"\"}",
        "{\"revision\":1e3,\"updated_at\":\"\"}", "{\"revision\":9223372036854775808,\"updated_at\":\"\"}"}) {
    scrivi(d / "hub_state.json", testo);
    auto r = stato_hub_leggi(c);
    ASSERT_FALSE(r.ok()) << testo;
    EXPECT_EQ(errore_json(r.errore()), Json::parse("{\"key\":\"sync.hub_state_invalid\",\"params\":{\"path\":\"" +
                                                   (d / "hub_state.json").string() + "\"}}"));
  }
}

// State file, packages and blobs go through the project's one flushed write: a
// temporary ".<name>.<uid>.tmp" beside the target, complete before the rename; a failed
// rename leaves the old file and no temporary behind.
std::vector<std::string> visti;
TEST(CartellaHub, FileDelHubPerLaScritturaDelProgetto) {
  prove::CartellaTemporanea d;
  const std::string c = d.percorso().string();
  scrivi(d / "hub.velmaro", "");
  ASSERT_TRUE(stato_hub_scrivi(c, 1).ok());
  // The plus sign turns the lambda into a plain function pointer. That only works without
  // captures, which is why the names it sees are collected in a variable outside the test.
  file_atomico_prima_di_rinominare(+[](const fs::path& t) -> Esito {
    visti.push_back(t.filename().string() + "=" + std::to_string(fs::file_size(t)));
    Errore e("io.error");
    e.imposta("detail", "guasto");
    return e;
  });
  auto e = stato_hub_scrivi(c, 2);
  const std::string contenuto(100, 'x');
  auto b = blob_hub_scrivi(c, sha256_esadecimale(contenuto), contenuto);
  // Cleared before the first ASSERT, since a failing ASSERT leaves the test at once and the hook
  // would then break writes in later tests.
  file_atomico_prima_di_rinominare(nullptr);
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(errore_json(e.errore()), Json::parse("{\"key\":\"io.error\",\"params\":{\"detail\":\"" +
                                                 (d / "hub_state.json").string() + ": guasto\"}}"));
  EXPECT_EQ(b.errore().key(), "io.error");
  ASSERT_EQ(visti.size(), 2u);
  EXPECT_EQ(visti[0].rfind(".hub_state.json.", 0), 0u) << visti[0];
  // The expected size comes from a text built now, not at the time of the write, so this relies on
  // the time text having a constant length.
  EXPECT_EQ(visti[0].substr(visti[0].find(".tmp=")),
            ".tmp=" + std::to_string(stato_hub_testo({2, adesso_testo()}).size()));
  EXPECT_EQ(visti[1].substr(visti[1].find(".tmp=")), ".tmp=100");
  EXPECT_EQ(stato_hub_leggi(c)->revision, 1);
  std::vector<std::string> nomi;
  for (const auto& x : fs::recursive_directory_iterator(d.percorso())) nomi.push_back(x.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  EXPECT_EQ(nomi, (std::vector<std::string>{"blobs", "hub.velmaro", "hub_state.json"}));
}

TEST(CartellaHub, BloccoOccupatoVecchioEDelProprietario) {
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "pausa=1", 1);
  prove::CartellaTemporanea d;
  const std::string c = d.percorso().string();
  scrivi(d / "hub.lock", "altro\n");
  EXPECT_EQ(hub_blocca(c).errore().key(), "sync.hub_busy");
  // Fresh, the foreign lock gave "sync.hub_busy"; dated 121 seconds back, the same file is taken
  // over.
  invecchia(d / "hub.lock", 121);
  {
    auto b = hub_blocca(c);
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE(b->verifica().ok());
    // Taken over by someone else: the recheck fails and release leaves the other lock.
    scrivi(d / "hub.lock", "t\naltro\n");
    EXPECT_EQ(b->verifica().errore().key(), "sync.hub_busy");
  }
  EXPECT_TRUE(fs::exists(d / "hub.lock"));
  fs::remove(d / "hub.lock");
  {
    auto b = hub_blocca(c);
    ASSERT_TRUE(b.ok());
  }
  EXPECT_FALSE(fs::exists(d / "hub.lock"));
  EXPECT_EQ(hub_blocca((d / "manca").string()).errore().key(), "io.error");
  unsetenv("VLM_PROVA_HUB");
}

TEST(CartellaHub, IlDetentoreVivoTieneFrescoIlBlocco) {
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "stale=2000,pausa=1", 1);
  prove::CartellaTemporanea d;
  auto b = hub_blocca(d.percorso().string());
  ASSERT_TRUE(b.ok());
  invecchia(d / "hub.lock", 10);
  // Gives the holder time to renew the date that was just set ten seconds back.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // Refreshed meanwhile: another taker waits and gives up.
  EXPECT_EQ(hub_blocca(d.percorso().string()).errore().key(), "sync.hub_busy");
  EXPECT_TRUE(b->verifica().ok());
  unsetenv("VLM_PROVA_HUB");
}

TEST(CartellaHub, FileDegliAllegatiENomi) {
  prove::CartellaTemporanea d;
  const std::string c = d.percorso().string();
  const std::string h = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";  // "hello"
  EXPECT_FALSE(blob_hub_esiste(c, h));
  EXPECT_FALSE(blob_hub_leggi(c, h)->has_value());
  ASSERT_TRUE(blob_hub_scrivi(c, h, "hello").ok());
  EXPECT_TRUE(blob_hub_esiste(c, h));
  EXPECT_EQ(**blob_hub_leggi(c, h), "hello");
  // Same length, one letter changed: only hashing the content again can tell.
  scrivi(d / "blobs" / h, "hellO");
  EXPECT_EQ(blob_hub_leggi(c, h).errore().key(), "file.hash_mismatch");
  // A hash that is not 64 lower-case hexadecimal digits never becomes a path.
  for (std::string cattivo : {std::string("../hub.velmaro"), std::string(64, 'A'), h.substr(1), "../" + h.substr(3)}) {
    // The last value has 3 + 61 = 64 characters, so a check of length alone would let it through.
    // Looking up or reading such a name finds nothing, while writing is an error.
    EXPECT_FALSE(blob_hub_esiste(c, cattivo));
    EXPECT_FALSE(blob_hub_scrivi(c, cattivo, "x").ok());
    EXPECT_FALSE(blob_hub_leggi(c, cattivo)->has_value());
  }
  EXPECT_EQ(nome_applicato(12, "u"), "0000000012_u.json");
  // Ten digits are a minimum width: a number of eleven digits is written whole, not cut.
  EXPECT_EQ(nome_applicato(12345678901, "u"), "12345678901_u.json");
  scrivi(d / "a", "1");
  scrivi(d / "b", "2");
  // False means the target exists. Both files stay as they were, which the later move of "a" to
  // "c" depends on.
  EXPECT_FALSE(*file_sposta_senza_sostituire(d / "a", d / "b"));
  EXPECT_EQ(*file_leggi(d / "b"), "2");
  EXPECT_TRUE(*file_sposta_senza_sostituire(d / "a", d / "c"));
}

}  // namespace
}  // namespace vlm::sync
