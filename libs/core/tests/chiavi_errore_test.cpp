// The registry of error keys against the code that builds the keys and against the
// interface's text catalogue.
#include "core/chiavi_errore.h"

#include "core/file.h"
#include "core/json.h"
#include "core/regex.h"
#include "core/risultato.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

using namespace vlm;

namespace {

std::filesystem::path radice() {
  const char* r = std::getenv("VLM_TEST_SOURCE_DIR");
  return r ? std::filesystem::path(r)
           : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

std::set<std::string> parole(std::string_view elenco) {
  std::set<std::string> out;
  std::size_t i = 0;
  while (i < elenco.size()) {
    std::size_t j = elenco.find(' ', i);
    if (j == std::string_view::npos) j = elenco.size();
    out.emplace(elenco.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The placeholders of a catalogue text: names of letters, digits and underscores in braces.
std::set<std::string> segnaposti(const std::string& testo) {
  static const Regex r(R"(\{([A-Za-z0-9_]+)\})");
  std::set<std::string> out;
  for (const auto& m : r.tutte(testo)) out.insert(m[1]);
  return out;
}

// The texts of one language: every layer file of ui/src/catalogo/<lingua>/, merged.
std::map<std::string, std::string> catalogo(const std::string& lingua) {
  std::map<std::string, std::string> out;
  const auto cartella = radice() / "ui/src/catalogo" / lingua;
  std::vector<std::filesystem::path> file;
  for (const auto& e : std::filesystem::directory_iterator(cartella))
    if (e.path().extension() == ".json") file.push_back(e.path());
  EXPECT_FALSE(file.empty()) << cartella;
  for (const auto& p : file) {
    auto testo = file_leggi(p);
    if (!testo.ok()) {
      ADD_FAILURE() << p;
      continue;
    }
    OpzioniLetturaJson o;
    o.rifiuta_duplicati = true;
    auto j = json_leggi(*testo, o);
    if (!j.ok() || !j->is_object()) {
      ADD_FAILURE() << p << ": " << (j.ok() ? "not an object" : errore_json(j.errore()).dump());
      continue;
    }
    for (const auto& [k, v] : j->items()) {
      if (!v.is_string()) {
        ADD_FAILURE() << p << ": " << k << " is not a text";
      } else {
        out[k] = v.get<std::string>();
      }
    }
  }
  return out;
}

}  // namespace

TEST(ChiaviErrore, InOrdineUnicheEBenFormate) {
  static const Regex chiave(R"(^[a-z_]+(\.[a-z_0-9]+)+$)");
  static const Regex parametri(R"(^([A-Za-z][A-Za-z0-9_]*( [A-Za-z][A-Za-z0-9_]*)*)?$)");
  const auto tutte = chiavi_errore();
  ASSERT_FALSE(tutte.empty());
  for (std::size_t i = 0; i < tutte.size(); ++i) {
    const auto& c = tutte[i];
    EXPECT_TRUE(chiave.trova(c.chiave)) << c.chiave;
    EXPECT_TRUE(parametri.trova(c.parametri)) << c.chiave;
    auto nomi = parole(c.parametri);
    std::string riunite;
    for (const auto& n : nomi) riunite += (riunite.empty() ? "" : " ") + n;
    EXPECT_EQ(riunite, c.parametri) << c.chiave << ": names in byte order, each once";
    if (i > 0) {
      EXPECT_LT(tutte[i - 1].chiave, c.chiave);
    }
    EXPECT_EQ(chiave_errore_cerca(c.chiave), &c);
  }
  EXPECT_EQ(chiave_errore_cerca("db.nothing"), nullptr);
  EXPECT_EQ(chiave_errore_cerca(""), nullptr);
  EXPECT_EQ(chiave_errore_cerca("zzz.zzz"), nullptr);
}

// Every key written in the back end's sources is registered: the key of each `Errore`
// built from a literal, and every literal shaped like a key of a registered area (keys
// chosen in a variable before the error is built).
TEST(ChiaviErrore, OgniChiaveDelCodiceERegistrata) {
  static const Regex costruita(R"re(\bErrore(?:\s+\w+)?\s*[({]\s*"([^"\\]*)")re");
  static const Regex letterale(R"re("([a-z_]+)\.([a-z_0-9]+(?:\.[a-z_0-9]+)*)")re");
  std::set<std::string> aree;
  for (const auto& c : chiavi_errore()) aree.emplace(c.chiave.substr(0, c.chiave.find('.')));

  std::vector<std::filesystem::path> cartelle{radice() / "apps"};
  for (const auto& l : std::filesystem::directory_iterator(radice() / "libs")) {
    if (!l.is_directory()) continue;
    for (const char* sotto : {"src", "include"})
      if (std::filesystem::exists(l.path() / sotto)) cartelle.push_back(l.path() / sotto);
  }
  std::size_t sorgenti = 0, trovate = 0;
  for (const auto& cartella : cartelle) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(cartella)) {
      const auto est = e.path().extension();
      if (!e.is_regular_file() || (est != ".cpp" && est != ".h")) continue;
      ++sorgenti;
      auto testo = file_leggi(e.path());
      ASSERT_TRUE(testo.ok()) << e.path();
      std::size_t inizio = 0;
      int numero = 0;
      while (inizio < testo->size()) {
        std::size_t fine = testo->find('\n', inizio);
        if (fine == std::string::npos) fine = testo->size();
        std::string riga = testo->substr(inizio, fine - inizio);
        inizio = fine + 1;
        ++numero;
        // Comments name keys in prose; only code counts.
        if (auto c = riga.find("//"); c != std::string::npos) riga.resize(c);
        std::set<std::string> chiavi;
        for (const auto& m : costruita.tutte(riga)) chiavi.insert(m[1]);
        for (const auto& m : letterale.tutte(riga))
          if (aree.count(m[1])) chiavi.insert(m[1] + "." + m[2]);
        for (const auto& k : chiavi) {
          ++trovate;
          EXPECT_NE(chiave_errore_cerca(k), nullptr)
              << e.path().string() << ":" << numero << ": the key \"" << k << "\" is not in core/chiavi_errore";
        }
      }
    }
  }
  EXPECT_GT(sorgenti, 50u);
  EXPECT_GT(trovate, 80u);
}

// The catalogue of the interface has an English and an Italian text for every key with a
// text of its own, using only the registered parameters, and none for the generic keys.
TEST(ChiaviErrore, IlCatalogoHaIlTestoDiOgniChiave) {
  const auto en = catalogo("en");
  const auto it = catalogo("it");
  for (const auto& c : chiavi_errore()) {
    const std::string k = "error." + std::string(c.chiave);
    const auto ammessi = parole(c.parametri);
    using Lingua = std::pair<const char*, const std::map<std::string, std::string>*>;
    for (const auto& [lingua, mappa] : {Lingua{"en", &en}, Lingua{"it", &it}}) {
      auto t = mappa->find(k);
      if (c.testo == TestoErrore::generico) {
        EXPECT_EQ(t, mappa->end()) << lingua << ": " << k << " is shown through the generic text and has none";
        continue;
      }
      if (t == mappa->end() || t->second.empty()) {
        ADD_FAILURE() << lingua << ": no text for " << k;
        continue;
      }
      for (const auto& s : segnaposti(t->second))
        EXPECT_TRUE(ammessi.count(s)) << lingua << ": " << k << " uses {" << s << "}, which the back end does not send";
    }
  }
}
