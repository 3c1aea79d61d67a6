/*
 * Chooses library files through the dispatcher and checks the resulting name, the file created on
 * disk and the preference that later lookups use. One application state serves all cases, so each
 * choice replaces the one before.
 */
#include "app/comandi.h"
#include "app/dispatcher.h"
#include "app/stato.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vlm;

namespace {

// Owns a fresh temporary folder for one test. Removal takes an error code, so a failed clean-up
// does not throw from the destructor.
struct CartellaLibreria {
  std::filesystem::path percorso;
  CartellaLibreria() {
    std::string m = (std::filesystem::temp_directory_path() / "vlm-libreria-XXXXXX").string();
    if (!mkdtemp(m.data())) std::abort();
    percorso = m;
  }
  ~CartellaLibreria() {
    std::error_code ec;
    std::filesystem::remove_all(percorso, ec);
  }
};

}  // namespace

TEST(ComandiLibreria, TheChosenFileGetsTheLibraryExtensionOnlyWithoutOne) {
  CartellaLibreria dir;
  comandi_registra_tutti();
  auto stato = app_prepara_in(dir.percorso / "config", dir.percorso / "dati");
  struct Caso {
    const char* dato;
    const char* atteso;
  } casi[] = {
      {"mia", "mia.vlmlib"},
      {"mia.db", "mia.db"},
      {"mia.", "mia."},
      {".nascosta", ".nascosta.vlmlib"},
      {"cartella.x/mia", "cartella.x/mia.vlmlib"},
  };
  // Only a dot inside the last component counts, and not a leading one: "mia." already has an
  // extension, though an empty one, while the dot in "cartella.x" belongs to the folder.
  for (const Caso& k : casi) {
    const std::string percorso = (dir.percorso / k.dato).string();
    RispostaComando r = comando_smista(*stato, "libreria_scegli", Json{{"percorso", percorso}});
    ASSERT_EQ(r.tipo, RispostaComando::Tipo::Valore) << k.dato << " " << json_scrivi(r.valore);
    EXPECT_EQ(r.valore["percorso"], (dir.percorso / k.atteso).string()) << k.dato;
    EXPECT_EQ(r.valore["dispositivi"], 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.percorso / k.atteso)) << k.dato;
    EXPECT_EQ(libreria_percorso(*stato), dir.percorso / k.atteso);
  }
}
