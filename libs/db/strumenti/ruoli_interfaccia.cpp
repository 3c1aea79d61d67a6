// Writes the write roles of the entity registry as the interface reads them: for every
// registered table, the roles that may create, change and delete its rows. The views of
// the interface offer their New, Save and Delete actions to exactly these roles, and a
// test of the interface compares each view with this file.
//
//   vlm_ruoli_interfaccia <file>             writes the file when its content differs
//   vlm_ruoli_interfaccia --verifica <file>  fails when the file is not up to date
//
// The file lives in the interface's sources (ui/src/registri/ruoli.gen.json) so that the
// interface tests on its own; a test runs the second form.
#include "core/file.h"
#include "core/json.h"
#include "db/registro.h"

#include <cstdio>
#include <cstring>

using namespace vlm;

namespace {

std::string ruoli_testo() {
  Json tabelle = json_oggetto();
  for (const auto& d : REGISTRO_ENTITA) {
    Json ruoli = Json::array();
    for (auto r : d.ruoli) ruoli.push_back(std::string(r));
    tabelle[std::string(d.tabella)] = std::move(ruoli);
  }
  Json radice = json_oggetto();
  radice["ruoli"] = std::move(tabelle);
  return json_scrivi_indentato(radice) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool verifica = argc == 3 && std::strcmp(argv[1], "--verifica") == 0;
  if (argc != 2 && !verifica) {
    std::fprintf(stderr, "usage: vlm_ruoli_interfaccia [--verifica] <file>\n");
    return 2;
  }
  const std::filesystem::path file = argv[argc - 1];
  const std::string atteso = ruoli_testo();
  auto attuale = file_leggi(file);
  if (attuale.ok() && *attuale == atteso) return 0;
  if (verifica) {
    std::fprintf(stderr,
                 "%s does not match the entity registry: run `cmake --build build --target ruoli_interfaccia` "
                 "and commit the file\n",
                 file.c_str());
    return 1;
  }
  if (auto e = file_scrivi_atomico(file, atteso); !e.ok()) {
    std::fprintf(stderr, "vlm_ruoli_interfaccia: %s\n", json_scrivi(errore_json(e.errore())).c_str());
    return 2;
  }
  std::printf("written %s\n", file.c_str());
  return 0;
}
