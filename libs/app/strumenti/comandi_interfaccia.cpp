// Writes the dispatcher's command table as the interface reads it: every command by name
// with the keys of the arguments it reads. A test of the interface checks that every
// command its client calls is here and sends only these keys, so a misspelt name or key
// fails there instead of at run time.
//
// The file lives in the interface's sources (ui/src/comandi.gen.json); the test
// comandi_interfaccia_aggiornato fails while it is out of date.
#include "app/dispatcher.h"
#include "core/json.h"
#include "file_interfaccia.h"

using namespace vlm;

namespace {

std::string comandi_testo() {
  comandi_registra_tutti();
  Json comandi = json_oggetto();
  for (const auto& c : comandi_contratto()) {
    Json chiavi = Json::array();
    for (const auto& k : c.chiavi) chiavi.push_back(k);
    comandi[c.nome] = std::move(chiavi);
  }
  Json radice = json_oggetto();
  radice["comandi"] = std::move(comandi);
  return json_scrivi_indentato(radice) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  return file_interfaccia_esegui(argc, argv, "vlm_comandi_interfaccia", "the command table", "comandi_interfaccia",
                                 comandi_testo);
}
