// Writes the dispatcher's command table as the interface reads it: every command by name
// with the keys of the arguments it reads, and the members of the record arguments
// ("membri": {command: {key: [members]}}). A test of the interface checks that every
// command its client calls is here and sends only these keys, so a misspelt name or key
// fails there instead of at run time.
//
// Beside it, for the commands whose roles depend on one argument's value (a workflow
// action, a document kind), the roles each value admits, as the back end checks them:
//   "ruoli": {command: {key: {value: [roles]}}}
// The screens offer each action to exactly these roles. (Writes of a table's rows take
// the entity registry's roles, ruoli.gen.json.)
//
// The file lives in the interface's sources (ui/src/comandi.gen.json); the test
// comandi_interfaccia_aggiornato fails while it is out of date.
#include "app/dispatcher.h"
#include "core/json.h"
#include "documenti/documento_sicurezza.h"
#include "file_interfaccia.h"
#include "registri/moc.h"
#include "registri/programmi.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace vlm;

namespace {

Json ruoli_json(std::span<const std::string_view> ruoli) {
  Json r = Json::array();
  for (auto x : ruoli) r.push_back(std::string(x));
  return r;
}

std::string comandi_testo() {
  comandi_registra_tutti();
  const auto contratto = comandi_contratto();
  Json comandi = json_oggetto();
  Json membri = json_oggetto();
  for (const auto& c : contratto) {
    Json chiavi = Json::array();
    for (const auto& k : c.chiavi) chiavi.push_back(k);
    comandi[c.nome] = std::move(chiavi);
    for (const auto& [chiave, elenco] : c.membri) {
      Json m = Json::array();
      for (const auto& x : elenco) m.push_back(x);
      membri[c.nome][chiave] = std::move(m);
    }
  }

  Json ruoli = json_oggetto();
  // The argument must be one the command declares.
  auto per_valore = [&](const std::string& comando, const std::string& chiave, const std::string& valore,
                        std::span<const std::string_view> r) {
    auto c = std::find_if(contratto.begin(), contratto.end(), [&](const auto& x) { return x.nome == comando; });
    if (c == contratto.end() || std::find(c->chiavi.begin(), c->chiavi.end(), chiave) == c->chiavi.end()) {
      std::fprintf(stderr, "vlm_comandi_interfaccia: %s does not read %s\n", comando.c_str(), chiave.c_str());
      std::exit(2);
    }
    if (!ruoli.contains(comando)) ruoli[comando] = json_oggetto();
    if (!ruoli[comando].contains(chiave)) ruoli[comando][chiave] = json_oggetto();
    ruoli[comando][chiave][valore] = ruoli_json(r);
  };
  for (auto a : registri::AZIONI_MOC_TUTTE)
    per_valore("moc_transizione", "azione", std::string(registri::azione_moc_testo(a)), registri::azione_moc_ruoli(a));
  for (auto a : registri::AZIONI_PROGRAMMA_TUTTE) {
    per_valore("programma_transizione", "azione", std::string(registri::azione_programma_testo(a)),
               registri::azione_programma_ruoli(a));
  }
  for (auto tipo : TIPI_DOCUMENTO_SICUREZZA) {
    auto r = ruoli_documento_sicurezza(tipo);
    if (!r.ok()) std::exit(2);
    for (const char* comando : {"docmd_salva", "docmd_transizione"}) per_valore(comando, "tipo", std::string(tipo), *r);
  }

  Json radice = json_oggetto();
  radice["comandi"] = std::move(comandi);
  radice["membri"] = std::move(membri);
  radice["ruoli"] = std::move(ruoli);
  return json_scrivi_indentato(radice) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  return file_interfaccia_esegui(argc, argv, "vlm_comandi_interfaccia", "the command table", "comandi_interfaccia",
                                 comandi_testo);
}
