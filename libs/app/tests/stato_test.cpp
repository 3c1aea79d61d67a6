/*
 * Checks the stored preferences from text to disk: lenient parsing, the exact saved form, the
 * recent-projects list and the behaviour of a save that fails. Most disk tests load a state from a
 * fresh temporary folder with app_prepara_in, change it through recenti_aggiungi, which also
 * saves, and then compare the file or a copy of the preferences. Each of them removes its folder
 * at the end.
 */
#include "app/stato.h"

#include "core/file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vlm;

namespace {
std::filesystem::path cartella_nuova() {
  std::string m = (std::filesystem::temp_directory_path() / "vlm-stato-XXXXXX").string();
  // A folder of its own per call keeps the tests independent; the caller has to remove it.
  if (!mkdtemp(m.data())) std::abort();
  return m;
}
}  // namespace

// Two kinds of fallback must stay distinct. A member that is merely absent becomes empty, so "{}"
// gives an empty lingua and tema, while a fault anywhere discards the whole text and gives "en"
// and "system". An array is read by position, in the order lingua, libreria, recenti, tema, and
// may be shorter but not longer than four.
TEST(Preferenze, LenientReadingOfTheAcceptedForms) {
  struct Caso {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {R"({"lingua":"it","libreria":"/l.vlmlib","recenti":["/a","/b"],"tema":"dark"})",
       R"({"lingua":"it","libreria":"/l.vlmlib","recenti":["/a","/b"],"tema":"dark"})"},
      {"{}", R"({"lingua":"","libreria":null,"recenti":[],"tema":""})"},
      {"[]", R"({"lingua":"","libreria":null,"recenti":[],"tema":""})"},
      {R"(["it",null,["/x"]])", R"({"lingua":"it","libreria":null,"recenti":["/x"],"tema":""})"},
      {R"( {"tema":"light","altro":{"x":[1]}} )", R"({"lingua":"","libreria":null,"recenti":[],"tema":"light"})"},
      // Members of other names are skipped unread, even when named twice.
      {R"({"altro":1,"tema":"light","altro":{"a":1,"a":2}})",
       R"({"lingua":"","libreria":null,"recenti":[],"tema":"light"})"},
      // Faults give the full defaults.
      {R"({"lingua":null})", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {R"({"tema":"a","tema":"b"})", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {R"({"recenti":[],"x":{},"recenti":["/a"]})", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {R"({"tema":"a"} x)", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {"\xEF\xBB\xBF{}", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {R"(["a",null,[],"b","c"])", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {R"({"recenti":["/a",3]})", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
      {"42", R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})"},
  };
  for (const auto& c : casi) {
    // Comparing the JSON form checks all four members at once and shows a null libreria apart from
    // an empty one.
    EXPECT_EQ(json_scrivi(preferenze_json(preferenze_leggi_testo(c.testo))), c.atteso) << c.testo;
  }
}

TEST(Preferenze, SavedFileHasTheExactIndentedForm) {
  Preferenze p;
  EXPECT_EQ(*preferenze_testo(p),
            "{\n  \"lingua\": \"en\",\n  \"libreria\": null,\n  \"recenti\": [],\n  \"tema\": \"system\"\n}");
  p.recenti = {"/p/a.velmaro", "C:\\x.velmaro"};
  p.libreria = "/l.vlmlib";
  EXPECT_EQ(*preferenze_testo(p),
            "{\n  \"lingua\": \"en\",\n  \"libreria\": \"/l.vlmlib\",\n  \"recenti\": [\n    \"/p/a.velmaro\",\n"
            "    \"C:\\\\x.velmaro\"\n  ],\n  \"tema\": \"system\"\n}");
  // The byte 0xFF cannot occur in UTF-8, so one bad path makes the whole text fail instead of
  // being dropped or altered.
  p.recenti.push_back(std::string("/bad\xFF"));
  auto r = preferenze_testo(p);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().params().at("detail"), "path contains invalid UTF-8 characters");
}

TEST(Preferenze, MissingFolderGivesDefaultsAndTheFirstSaveCreatesIt) {
  auto base = cartella_nuova();
  // Two missing levels, so the first save has to create the parent folder as well.
  auto cfg = base / "non" / "esiste";
  auto stato = app_prepara_in(cfg, cfg);
  EXPECT_EQ(json_scrivi(preferenze_json(stato->preferenze_copia())),
            R"({"lingua":"en","libreria":null,"recenti":[],"tema":"system"})");
  EXPECT_FALSE(std::filesystem::exists(cfg));
  // With libreria null, the library path falls back to a file in the configuration folder.
  EXPECT_EQ(libreria_percorso(*stato), cfg / "libreria.vlmlib");
  ASSERT_TRUE(recenti_aggiungi(*stato, "/p/uno.velmaro").ok());
  EXPECT_TRUE(std::filesystem::exists(cfg / "preferenze.json"));
  // A second state built from the same folder proves that the entry came from disk, not from
  // memory.
  auto riletto = app_prepara_in(cfg, cfg);
  EXPECT_EQ(riletto->preferenze_copia().recenti.size(), 1u);
  std::filesystem::remove_all(base);
}

TEST(Preferenze, RecentListKeepsTenWithoutDuplicates) {
  auto base = cartella_nuova();
  ASSERT_TRUE(
      file_scrivi_atomico(base / "preferenze.json",
                          R"({"lingua":"it","libreria":null,"recenti":["/1","/2","/3","/4","/5","/6","/7","/8",)"
                          R"("/9","/10","/11","/12","/13","/14","/15"],"tema":"system"})")
          .ok());
  auto stato = app_prepara_in(base, base);
  EXPECT_EQ(stato->preferenze_copia().recenti.size(), 15u);  // a list read is taken unchanged
  // The first addition cuts the list from 16 to 10. "/P/a.velmaro" is a new entry, the next two
  // are respellings of the first path and only move it to the front, and the relative path is new
  // again. That leaves three added paths followed by "/1" to "/7".
  ASSERT_TRUE(recenti_aggiungi(*stato, "/p//a.velmaro").ok());
  ASSERT_TRUE(recenti_aggiungi(*stato, "/P/a.velmaro").ok());
  ASSERT_TRUE(recenti_aggiungi(*stato, "/p/./a.velmaro/").ok());
  ASSERT_TRUE(recenti_aggiungi(*stato, "/p/a.velmaro").ok());
  ASSERT_TRUE(recenti_aggiungi(*stato, "p/a.velmaro").ok());
  auto r = stato->preferenze_copia().recenti;
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[0], "p/a.velmaro");   // a relative path is another path
  EXPECT_EQ(r[1], "/p/a.velmaro");  // redundant separators and "." make no difference
  EXPECT_EQ(r[2], "/P/a.velmaro");  // letter case does
  EXPECT_EQ(r[3], "/1");
  std::filesystem::remove_all(base);
}

// Opening the project that already heads the list writes nothing; a file whose text is
// not the one the program holds (changed by hand, cut short) is written again.
TEST(Preferenze, AnUnchangedListLeavesTheFileAsItIsAndADifferentFileIsWrittenAgain) {
  auto base = cartella_nuova();
  auto stato = app_prepara_in(base, base);
  ASSERT_TRUE(recenti_aggiungi(*stato, "/a.velmaro").ok());
  const auto file = base / "preferenze.json";
  const auto testo = file_leggi(file).valore();
  struct stat prima {};
  ASSERT_EQ(::stat(file.c_str(), &prima), 0);
  ASSERT_TRUE(recenti_aggiungi(*stato, "/a.velmaro").ok());
  struct stat dopo {};
  ASSERT_EQ(::stat(file.c_str(), &dopo), 0);
  // Equal text alone would not show a rewrite with the same content; a file put in its place would
  // have another inode number.
  EXPECT_EQ(dopo.st_ino, prima.st_ino);  // not replaced
  EXPECT_EQ(file_leggi(file).valore(), testo);
  // One byte too few, one too many, and valid JSON with other content. The list in memory is
  // unchanged each time, so the save must notice the difference from the file itself.
  for (const std::string& alterato : {testo.substr(0, testo.size() - 1), testo + " ", std::string("{}")}) {
    ASSERT_TRUE(file_scrivi_atomico(file, alterato).ok());
    ASSERT_TRUE(recenti_aggiungi(*stato, "/a.velmaro").ok());
    EXPECT_EQ(file_leggi(file).valore(), testo);
  }
  std::filesystem::remove_all(base);
}

TEST(Preferenze, AFailedSaveLeavesTheOldFileWhole) {
  auto base = cartella_nuova();
  auto stato = app_prepara_in(base, base);
  ASSERT_TRUE(recenti_aggiungi(*stato, "/a.velmaro").ok());
  auto prima = file_leggi(base / "preferenze.json").valore();
  // The disk fills up under the save: a file size limit binds root too (permissions
  // would not), and a write beyond it fails (EFBIG) as on a full disk.
  struct rlimit limite {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limite), 0);
  // By default SIGXFSZ ends the process when a write passes the limit; ignored, it lets the write
  // return an error instead.
  const auto segnale = signal(SIGXFSZ, SIG_IGN);
  struct rlimit stretto = limite;
  // The old text would still fit with 64 bytes to spare, but the path of over 4096 characters
  // cannot. Only the soft limit is lowered, since an unprivileged process could not raise the hard
  // one again.
  stretto.rlim_cur = prima.size() + 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &stretto), 0);
  // The result is kept and checked later, because the limit and the signal handling apply to the
  // whole process and must be restored before anything else writes a file.
  const auto salvato = recenti_aggiungi(*stato, "/" + std::string(4096, 'b') + ".velmaro");
  setrlimit(RLIMIT_FSIZE, &limite);
  signal(SIGXFSZ, segnale);
  EXPECT_FALSE(salvato.ok());
  EXPECT_EQ(file_leggi(base / "preferenze.json").valore(), prima);
  // Nothing is left beside it either.
  std::vector<std::string> nomi;
  // A temporary file left by the failed save would appear here as a second name.
  for (const auto& e : std::filesystem::directory_iterator(base)) nomi.push_back(e.path().filename().string());
  EXPECT_EQ(nomi, std::vector<std::string>{"preferenze.json"});
  std::filesystem::remove_all(base);
}
