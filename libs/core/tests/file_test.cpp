#include "core/file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vlm;
namespace fs = std::filesystem;

namespace {

class CartellaProva : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = fs::temp_directory_path() / ("vlm_file_" + std::to_string(::getpid()) + "_" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(d_);
    fs::create_directories(d_);
  }
  void TearDown() override { fs::remove_all(d_); }
  std::vector<std::string> nomi() const {
    std::vector<std::string> v;
    for (const auto& e : fs::directory_iterator(d_)) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
  }
  fs::path d_;
};

TEST_F(CartellaProva, AnAtomicFileAppearsOnlyWhenConfirmed) {
  ASSERT_TRUE(file_scrivi_atomico(d_ / "a.txt", "old").ok());
  {
    auto f = FileAtomico::crea(d_ / "a.txt");
    ASSERT_TRUE(f.ok());
    ASSERT_TRUE(f->scrivi("new, unconfirmed").ok());
    EXPECT_EQ(nomi().size(), 2u);  // the destination and its temporary sibling
  }
  EXPECT_EQ(nomi(), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(*file_leggi(d_ / "a.txt"), "old");
  auto f = FileAtomico::crea(d_ / "a.txt", MODO_FILE_PRIVATO);
  ASSERT_TRUE(f.ok());
  ASSERT_TRUE(f->scrivi("xxxx-tail").ok());
  ASSERT_TRUE(f->scrivi_a(0, "head").ok());
  ASSERT_TRUE(f->conferma().ok());
  EXPECT_EQ(*file_leggi(d_ / "a.txt"), "head-tail");
  struct stat st {};
  ASSERT_EQ(::stat((d_ / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, MODO_FILE_PRIVATO);
  EXPECT_EQ(nomi(), std::vector<std::string>{"a.txt"});
}

TEST_F(CartellaProva, PlacingNeverReplacesAndNewFilesAreExclusive) {
  ASSERT_TRUE(file_scrivi_atomico(d_ / "a", "1").ok());
  ASSERT_TRUE(file_scrivi_atomico(d_ / "b", "2").ok());
  EXPECT_FALSE(*file_colloca_senza_sostituire(d_ / "a", d_ / "b"));
  EXPECT_EQ(*file_leggi(d_ / "a"), "1");
  EXPECT_EQ(*file_leggi(d_ / "b"), "2");
  EXPECT_TRUE(*file_colloca_senza_sostituire(d_ / "a", d_ / "c"));
  EXPECT_EQ(nomi(), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(*file_leggi(d_ / "c"), "1");
  EXPECT_FALSE(file_colloca_senza_sostituire(d_ / "missing", d_ / "d").ok());

  EXPECT_TRUE(*file_nuovo_crea(d_ / "lock", MODO_FILE_GRUPPO, "token\n"));
  EXPECT_FALSE(*file_nuovo_crea(d_ / "lock", MODO_FILE_GRUPPO, "other\n"));
  EXPECT_EQ(*file_leggi(d_ / "lock"), "token\n");
  fs::create_symlink(d_ / "elsewhere", d_ / "link");
  EXPECT_FALSE(*file_nuovo_crea(d_ / "link", MODO_FILE_PRIVATO));
  EXPECT_FALSE(fs::exists(d_ / "elsewhere"));
}

// What the hook below saw: whether a start-up's clean-up, run the moment a copy's note
// was in place, left it there, and the note's text then.
bool nota_vista = false;
bool nota_rimasta = false;
std::string nota_testo;

// A start-up running while a copy is at work (its note just in place under its name) finds
// the note locked and leaves it: were it removed, a kill of the copy would leave the
// partial copy beside its destination until the next copy there.
TEST_F(CartellaProva, AStartUpLeavesTheNoteOfACopyAtWork) {
  const char* prima = std::getenv("XDG_RUNTIME_DIR");
  const std::string salvato = prima ? prima : "";
  fs::create_directories(d_ / "run");
  ::setenv("XDG_RUNTIME_DIR", (d_ / "run").c_str(), 1);
  fs::create_directories(d_ / "out");
  ASSERT_TRUE(file_scrivi_atomico(d_ / "hub.velmaro", "whole file").ok());
  nota_vista = nota_rimasta = false;
  file_copia_dopo_nota([](const fs::path& nota) {
    nota_vista = true;
    file_in_costruzione_abbandonati_rimuovi();
    nota_rimasta = fs::exists(nota);
    if (nota_rimasta) nota_testo = *file_leggi(nota);
  });
  auto copiata = file_copia_colloca_senza_sostituire(d_ / "hub.velmaro", d_ / "out" / "hub.velmaro", ".tmp");
  file_copia_dopo_nota(nullptr);
  if (prima)
    ::setenv("XDG_RUNTIME_DIR", salvato.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(copiata.ok() && *copiata);
  EXPECT_TRUE(nota_vista);
  EXPECT_TRUE(nota_rimasta);
  EXPECT_EQ(nota_testo, (d_ / "out").string() + "\n.tmp\n.velmaro\n");
  EXPECT_EQ(*file_leggi(d_ / "out" / "hub.velmaro"), "whole file");
  // The note goes with the copy.
  const fs::path privata = d_ / "run" / ("velmaro-" + std::to_string(::geteuid()));
  EXPECT_TRUE(fs::is_empty(privata));
}

// What the destination's folder held when a copy was whole, just before it took its name.
std::vector<std::string> accanto_visti;

// A copy put beside its destination is never there under another name: a kill at its
// last moment, the bytes whole and not yet named, leaves nothing in the folder.
TEST_F(CartellaProva, ACopyIsNeverBesideItsDestinationUnderAnotherName) {
  fs::create_directories(d_ / "out");
  ASSERT_TRUE(file_scrivi_atomico(d_ / "out" / "altro.velmaro", "other").ok());
  ASSERT_TRUE(file_scrivi_atomico(d_ / "hub.velmaro", std::string(300000, 'x')).ok());
  accanto_visti.clear();
  file_copia_prima_di_collocare([](const fs::path& cartella) {
    for (const auto& e : fs::directory_iterator(cartella)) accanto_visti.push_back(e.path().filename().string());
  });
  auto copiata = file_copia_colloca_senza_sostituire(d_ / "hub.velmaro", d_ / "out" / "hub.velmaro", ".tmp");
  auto ancora = file_copia_colloca_senza_sostituire(d_ / "hub.velmaro", d_ / "out" / "altro.velmaro", ".tmp");
  file_copia_prima_di_collocare(nullptr);
  ASSERT_TRUE(copiata.ok() && *copiata);
  std::sort(accanto_visti.begin(), accanto_visti.end());
  EXPECT_EQ(accanto_visti, (std::vector<std::string>{"altro.velmaro", "altro.velmaro", "hub.velmaro"}));
  EXPECT_EQ(file_leggi(d_ / "out" / "hub.velmaro")->size(), 300000U);
  EXPECT_EQ(fs::status(d_ / "out" / "hub.velmaro").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A name taken is never replaced, and nothing is left beside it.
  ASSERT_TRUE(ancora.ok());
  EXPECT_FALSE(*ancora);
  EXPECT_EQ(*file_leggi(d_ / "out" / "altro.velmaro"), "other");
  std::vector<std::string> fine;
  for (const auto& e : fs::directory_iterator(d_ / "out")) fine.push_back(e.path().filename().string());
  std::sort(fine.begin(), fine.end());
  EXPECT_EQ(fine, (std::vector<std::string>{"altro.velmaro", "hub.velmaro"}));
}

TEST(FileTemporaneo, NamesAreRecognisedByTheirForm) {
  const fs::path t = file_temporaneo_accanto(fs::path("/x/piano.velmaro"), ".import");
  EXPECT_EQ(t.parent_path(), fs::path("/x"));
  EXPECT_TRUE(file_temporaneo_nome(t.filename().string(), ".import", ".velmaro")) << t;
  EXPECT_FALSE(file_temporaneo_nome(t.filename().string(), ".tmp", ".velmaro"));
  struct Caso {
    const char* nome;
    bool nostro;
  };
  for (const Caso& c : {Caso{".piano.velmaro.0123456789ab.tmp", true}, Caso{".piano.velmaro.0123456789AB.tmp", false},
                        Caso{".piano.velmaro.0123456789a.tmp", false}, Caso{"piano.velmaro.0123456789ab.tmp", false},
                        Caso{".velmaro.0123456789ab.tmp", false}, Caso{".piano.vlmlib.0123456789ab.tmp", false},
                        Caso{".piano.velmaro0123456789ab.tmp", false}}) {
    EXPECT_EQ(file_temporaneo_nome(c.nome, ".tmp", ".velmaro"), c.nostro) << c.nome;
  }
  EXPECT_TRUE(file_temporaneo_nome(".piano.vlmlib.0123456789ab.tmp", ".tmp"));
}

}  // namespace

namespace {

// What another instance's start-up does to a folder: removes the files a killed run left,
// that is those nobody holds locked.
void avvio_altrui(const fs::path& percorso) {
  file_abbandonati_rimuovi(percorso.parent_path(), [](std::string_view nome) { return nome == "in-corso.tmp"; });
}

}  // namespace

TEST_F(CartellaProva, AFileInTheMakingIsLockedBeforeAnyoneSeesItsName) {
  // Where the file system makes files without a name, the file appears at its name
  // already locked: a start-up listing the folder at that very moment leaves it alone.
  const int senza_nome = ::open(d_.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
  if (senza_nome < 0) GTEST_SKIP() << "no files without a name on this file system";
  ::close(senza_nome);
  file_in_corso_dopo_il_nome(avvio_altrui);
  auto f = FileInCorso::crea(d_ / "in-corso.tmp");
  file_in_corso_dopo_il_nome(nullptr);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(nomi(), std::vector<std::string>{"in-corso.tmp"});
}
