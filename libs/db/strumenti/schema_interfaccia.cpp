// Writes the schema of a project file as the interface reads it to build its base field
// and enumeration labels: every table of a freshly migrated project, its columns in
// table order and, per column that a CHECK limits to a list of words, those words.
//
//   vlm_schema_interfaccia <file>             writes the file when its content differs
//   vlm_schema_interfaccia --verifica <file>  fails when the file is not up to date
//
// The file lives in the interface's sources (ui/src/catalogo/schema.gen.json) so that
// the interface builds and tests on its own; a test runs the second form.
#include "core/file.h"
#include "core/json.h"
#include "core/regex.h"
#include "db/migrazioni.h"
#include "db/schema_progetto.h"

#include <cstdio>
#include <cstring>

using namespace vlm;

namespace {

[[noreturn]] void fallisci(const Errore& e) {
  std::fprintf(stderr, "vlm_schema_interfaccia: %s\n", json_scrivi(errore_json(e)).c_str());
  std::exit(2);
}

template <class T> T valore_o_esci(Risultato<T> r) {
  if (!r.ok()) fallisci(r.errore());
  return std::move(r).valore();
}

// The words of CHECK (col IN ('a', 'b', ...)) clauses, by column; the empty word that
// stands for "not set" is left out.
Json parole_ammesse(const std::string& sql) {
  static const Regex clausola(R"(CHECK \((\w+) IN \(([^)]*)\)\))");
  static const Regex parola(R"('((?:[^']|'')*)')");
  Json out = json_oggetto();
  for (const auto& m : clausola.tutte(sql)) {
    Json parole = Json::array();
    for (const auto& p : parola.tutte(m[2])) {
      std::string w = p[1];
      for (auto i = w.find("''"); i != std::string::npos; i = w.find("''", i + 1)) w.erase(i, 1);
      if (!w.empty()) parole.push_back(w);
    }
    if (!parole.empty()) out[m[1]] = std::move(parole);
  }
  return out;
}

std::string schema_testo() {
  Connessione c = valore_o_esci(Connessione::apri_memoria());
  if (auto e = chiavi_esterne_imposta(c, true); !e.ok()) fallisci(e.errore());
  if (auto e = migrazioni_applica(c, MIGRAZIONI_PROGETTO()); !e.ok()) fallisci(e.errore());

  Json tabelle = json_oggetto();
  Istruzione t = valore_o_esci(Istruzione::prepara(
      c, "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
         "ORDER BY name"));
  while (valore_o_esci(t.passo())) {
    const std::string nome = t.testo(0);
    Json colonne = Json::array();
    Istruzione k = valore_o_esci(Istruzione::prepara(c, "SELECT name FROM pragma_table_info(?1) ORDER BY cid"));
    if (auto e = k.lega(1, ValoreSql::di_testo(nome)); !e.ok()) fallisci(e.errore());
    while (valore_o_esci(k.passo())) colonne.push_back(k.testo(0));
    // Words in the column order of the table.
    Json scelte = parole_ammesse(t.testo(1));
    Json valori = json_oggetto();
    for (const auto& col : colonne)
      if (scelte.contains(col.get<std::string>())) valori[col.get<std::string>()] = scelte[col.get<std::string>()];
    Json tabella = json_oggetto();
    tabella["colonne"] = std::move(colonne);
    tabella["valori"] = std::move(valori);
    tabelle[nome] = std::move(tabella);
  }
  Json radice = json_oggetto();
  radice["tabelle"] = std::move(tabelle);
  return json_scrivi_indentato(radice) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const bool verifica = argc == 3 && std::strcmp(argv[1], "--verifica") == 0;
  if (argc != 2 && !verifica) {
    std::fprintf(stderr, "usage: vlm_schema_interfaccia [--verifica] <file>\n");
    return 2;
  }
  const std::filesystem::path file = argv[argc - 1];
  const std::string atteso = schema_testo();
  auto attuale = file_leggi(file);
  if (attuale.ok() && *attuale == atteso) return 0;
  if (verifica) {
    std::fprintf(stderr,
                 "%s does not match the project schema: run `cmake --build build --target schema_interfaccia` "
                 "and commit the file\n",
                 file.c_str());
    return 1;
  }
  if (auto e = file_scrivi_atomico(file, atteso); !e.ok()) fallisci(e.errore());
  std::printf("written %s\n", file.c_str());
  return 0;
}
