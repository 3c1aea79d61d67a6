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
#include "core/json.h"
#include "db/registro.h"
#include "file_interfaccia.h"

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
  return file_interfaccia_esegui(argc, argv, "vlm_ruoli_interfaccia", "the entity registry", "ruoli_interfaccia",
                                 ruoli_testo);
}
