/*
 * Checks how content is written under a cleaned-up name into a private folder below the runtime
 * directory, and which names may then go to a launcher. The fixture points XDG_RUNTIME_DIR at one
 * temporary folder, swaps in a launcher that only records the paths it gets, and empties the
 * folder after each test. Tests therefore share the folder and the record of launches, but not
 * their contents.
 */
#include "app/file_esterno.h"

#include "core/file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

using namespace vlm;

namespace {

// Filled by the fake launcher, which always reports success; a plain function has no other place
// to keep its calls. SetUp clears it, so counts start from zero in each test.
std::vector<std::filesystem::path> lanciati;
Esito lanciatore_finto(const std::filesystem::path& f) {
  lanciati.push_back(f);
  return successo();
}

// The system library reads the runtime folder once per process: every test shares one
// folder, set before the first use and emptied after each test.
struct CartellaRuntime {
  std::filesystem::path percorso;
  CartellaRuntime() {
    // mkdtemp replaces the X characters in place, hence a writable string instead of a path.
    std::string m = (std::filesystem::temp_directory_path() / "vlm-esterno-XXXXXX").string();
    if (!mkdtemp(m.data())) std::abort();
    percorso = m;
    setenv("XDG_RUNTIME_DIR", percorso.c_str(), 1);
  }
  ~CartellaRuntime() {
    // The overload with an error code does not report filesystem errors by throwing, which in a
    // destructor would end the process.
    std::error_code ec;
    std::filesystem::remove_all(percorso, ec);
  }
};

const std::filesystem::path& cartella_runtime() {
  static const CartellaRuntime c;
  return c.percorso;
}

class FileEsterno : public ::testing::Test {
 protected:
  void SetUp() override {
    base = cartella_runtime();
    lanciati.clear();
    lanciatore_file_imposta(lanciatore_finto);
  }
  void TearDown() override {
    lanciatore_file_imposta(nullptr);
    // Only the entries go, the base folder stays for the next test. The mode is reset first
    // because a folder without owner permissions could not be emptied.
    for (const auto& e : std::filesystem::directory_iterator(base)) {
      chmod(e.path().c_str(), 0700);
      std::filesystem::remove_all(e.path());
    }
  }
  std::filesystem::path base;
};

}  // namespace

TEST_F(FileEsterno, StoredNamesAreReducedToTheirLastComponentInsideAPrivateFolder) {
  struct Caso {
    const char* nome;
    const char* finale;
  } casi[] = {
      {"relazione.pdf", "relazione.pdf"},
      {"..\\..\\windows\\evil.pdf", "evil.pdf"},
      {"../../etc/passwd.txt", "passwd.txt"},
      {"C:\\dati\\schema.DWG", "schema.DWG"},
      // A drive-relative name, trailing separators and "." components.
      {"D:verbale.pdf", "verbale.pdf"},
      {"cartella/relazione.pdf/", "relazione.pdf"},
      {"cartella\\relazione.pdf\\.\\", "relazione.pdf"},
  };
  for (const auto& c : casi) {
    auto p = file_esterno_scrivi(c.nome, "contenuto");
    ASSERT_TRUE(p.ok()) << c.nome;
    EXPECT_EQ(p->filename(), c.finale);
    // The file stays inside the user's own folder, in the folder named by the content.
    EXPECT_EQ(p->parent_path().parent_path().parent_path(), base);
    EXPECT_EQ(p->parent_path().filename().string().size(), 16u);
    EXPECT_EQ(file_leggi(*p).valore(), "contenuto");
  }
  struct stat st {};
  // Two steps up from the file, past the folder named by the content, is the private folder whose
  // mode must be exactly 0700.
  ASSERT_EQ(stat(file_esterno_scrivi("a.pdf", "x")->parent_path().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FileEsterno, OnlyAttachmentTypesAreHandedToTheSystem) {
  // The last component and its last extension decide: "x.tar.gz" counts as .gz, and "a.pdf/.." is
  // refused although .pdf occurs in it.
  for (const char* nome : {"script.sh", "avvia.desktop", "", "..", "x.tar.gz", "nome", "a.pdf/..", "C:", "./."}) {
    auto r = file_apri_esterno(nome, "#!/bin/sh\n");
    ASSERT_FALSE(r.ok()) << nome;
    EXPECT_EQ(r.errore().key(), "file.extension_not_allowed") << nome;
  }
  EXPECT_TRUE(lanciati.empty());
  ASSERT_TRUE(file_apri_esterno("dati.csv", "a;b\n").ok());
  ASSERT_EQ(lanciati.size(), 1u);
  EXPECT_EQ(lanciati[0].filename(), "dati.csv");
}

TEST_F(FileEsterno, SameContentSharesAFolderAndChangedContentGetsANewOne) {
  auto a = file_esterno_scrivi("a.txt", "uno").valore();
  auto a2 = file_esterno_scrivi("a.txt", "uno").valore();
  auto b = file_esterno_scrivi("b.txt", "uno").valore();
  auto c = file_esterno_scrivi("a.txt", "due").valore();
  EXPECT_EQ(a, a2);
  EXPECT_EQ(a.parent_path(), b.parent_path());
  EXPECT_NE(a.parent_path(), c.parent_path());
}

TEST_F(FileEsterno, ALinkPlantedAtTheNameIsNotFollowed) {
  auto p = file_esterno_scrivi("a.txt", "uno").valore();
  // Name and content stay the same, so the second write resolves to this very path and meets the
  // link.
  std::filesystem::remove(p);
  auto bersaglio = base / "bersaglio.txt";
  ASSERT_TRUE(file_scrivi_atomico(bersaglio, "originale").ok());
  std::filesystem::create_symlink(bersaglio, p);
  EXPECT_FALSE(file_esterno_scrivi("a.txt", "uno").ok());
  EXPECT_EQ(file_leggi(bersaglio).valore(), "originale");
}

TEST_F(FileEsterno, AFolderOpenToOthersIsRefused) {
  auto privata = file_esterno_scrivi("a.txt", "uno").valore().parent_path().parent_path();
  chmod(privata.c_str(), 0777);
  auto r = file_esterno_scrivi("a.txt", "uno");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "io.error");
  chmod(privata.c_str(), 0700);
}
