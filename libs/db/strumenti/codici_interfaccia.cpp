// Writes the business codes of the registers as the interface reads them: for every table
// whose records carry a code unique by rule, the code's column and, for a code unique only
// within another record (a node's number within its study), the column naming that record.
// The lists mark the rows that share their code, as a pull may leave two records holding
// one, from this file.
//
//   vlm_codici_interfaccia <file>             writes the file when its content differs
//   vlm_codici_interfaccia --verifica <file>  fails when the file is not up to date
//
// The file lives in the interface's sources (ui/src/registri/codici.gen.json) so that the
// interface tests on its own; a test runs the second form.
#include "core/json.h"
#include "db/codici.h"
#include "file_interfaccia.h"

using namespace vlm;

namespace {

std::string codici_testo() {
  Json tabelle = json_oggetto();
  for (const auto& c : codici_registri()) {
    Json codice = json_oggetto();
    codice["colonna"] = std::string(c.colonna);
    if (!c.ambito.empty()) codice["ambito"] = std::string(c.ambito);
    tabelle[std::string(c.tabella)] = std::move(codice);
  }
  Json radice = json_oggetto();
  radice["codici"] = std::move(tabelle);
  return json_scrivi_indentato(radice) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  return file_interfaccia_esegui(argc, argv, "vlm_codici_interfaccia", "the registers' business codes",
                                 "codici_interfaccia", codici_testo);
}
