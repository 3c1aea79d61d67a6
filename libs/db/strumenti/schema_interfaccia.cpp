// Writes the schema of a project file as the interface reads it: every table of a freshly
// migrated project and, per column in table order, what the field editor and the value
// display need to know about it:
//   tipo          the declared storage type (INTEGER, TEXT, REAL, BLOB)
//   obbligatorio  true when the column is NOT NULL, has no default and is not by itself
//                 the primary key (left out otherwise)
//   valori        the list of a CHECK (col IN (...)) clause without the empty text that
//                 stands for "not set": texts, or integers for INTEGER columns
//   intervallo    [lowest, highest] of a CHECK ([col IS NULL OR] col BETWEEN a AND b),
//                 on INTEGER columns only
//   ref           the table its REFERENCES clause names
//   predefinito   the value a new row gets when none is given: the column's DEFAULT when it
//                 is a number or a non-empty quoted text (an empty text, NULL and
//                 expressions such as CURRENT_TIMESTAMP are left out)
// Everything is read back from SQLite (table_info, foreign_key_list and the CHECK clauses
// of the stored CREATE statements), so nothing is written twice by hand.
//
//   vlm_schema_interfaccia <file>             writes the file when its content differs
//   vlm_schema_interfaccia --verifica <file>  fails when the file is not up to date
//
// The file lives in the interface's sources (ui/src/catalogo/schema.gen.json) so that
// the interface builds and tests on its own; a test runs the second form.
#include "core/json.h"
#include "core/regex.h"
#include "db/migrazioni.h"
#include "db/schema_progetto.h"
#include "file_interfaccia.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>

using namespace vlm;

namespace {

[[noreturn]] void fallisci(const Errore& e) {
  std::fprintf(stderr, "vlm_schema_interfaccia: %s\n", json_scrivi(errore_json(e)).c_str());
  std::exit(2);
}

[[noreturn]] void fallisci(const std::string& testo) {
  std::fprintf(stderr, "vlm_schema_interfaccia: %s\n", testo.c_str());
  std::exit(2);
}

template <class T>
T valore_o_esci(Risultato<T> r) {
  if (!r.ok()) fallisci(r.errore());
  return std::move(r).valore();
}

// The role names have labels of their own ("role." + role) and the users screen offers
// them itself: the interface gets no list for this column.
const std::set<std::string> SENZA_VALORI{"user_role.role"};

// The members of CHECK (col IN (...)) clauses, by column: quoted words as texts, bare
// integers as numbers; the empty word that stands for "not set" is left out.
std::map<std::string, Json> elenchi_ammessi(const std::string& sql) {
  static const Regex clausola(R"(CHECK \((\w+) IN \(([^)]*)\)\))");
  static const Regex membro(R"('((?:[^']|'')*)'|(-?[0-9]+))");
  std::map<std::string, Json> out;
  for (const auto& m : clausola.tutte(sql)) {
    Json valori = Json::array();
    for (const auto& p : membro.tutte(m[2])) {
      if (!p[2].empty()) {
        valori.push_back(std::stoll(p[2]));
        continue;
      }
      std::string w = p[1];
      for (auto i = w.find("''"); i != std::string::npos; i = w.find("''", i + 1)) w.erase(i, 1);
      if (!w.empty()) valori.push_back(w);
    }
    if (!valori.empty()) out[m[1]] = std::move(valori);
  }
  return out;
}

// The bounds of CHECK (col BETWEEN a AND b) and CHECK (col IS NULL OR col BETWEEN a AND b)
// clauses with integer bounds, by column.
std::map<std::string, Json> intervalli(const std::string& sql) {
  static const Regex clausola(R"(CHECK \((?:\w+ IS NULL OR )?(\w+) BETWEEN (-?[0-9]+) AND (-?[0-9]+)\))");
  std::map<std::string, Json> out;
  for (const auto& m : clausola.tutte(sql)) out[m[1]] = Json::array({std::stoll(m[2]), std::stoll(m[3])});
  return out;
}

// The value of a DEFAULT clause as the interface shows it in a new row's form: a number, a
// non-empty text, or nothing (no default, NULL, the empty text, an expression).
std::optional<Json> predefinito(const std::string& sql, const std::string& tipo) {
  static const Regex intero(R"(^-?[0-9]+$)");
  static const Regex decimale(R"(^-?[0-9]*\.[0-9]+$)");
  static const Regex testo(R"(^'((?:[^']|'')*)'$)");
  if (tipo == "INTEGER" || tipo == "REAL") {
    if (intero.trova(sql)) return tipo == "REAL" ? Json(std::stod(sql)) : Json(std::stoll(sql));
    if (decimale.trova(sql)) return Json(std::stod(sql));
  }
  if (tipo == "TEXT")
    if (auto m = testo.cattura(sql)) {
      std::string w = (*m)[1];
      for (auto i = w.find("''"); i != std::string::npos; i = w.find("''", i + 1)) w.erase(i, 1);
      if (!w.empty()) return Json(w);
    }
  return std::nullopt;
}

// The referenced table of each column with a REFERENCES clause.
std::map<std::string, std::string> riferimenti(const Connessione& c, const std::string& tabella) {
  std::map<std::string, std::string> out;
  Istruzione k = valore_o_esci(Istruzione::prepara(c, "SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1)"));
  if (auto e = k.lega(1, ValoreSql::di_testo(tabella)); !e.ok()) fallisci(e.errore());
  while (valore_o_esci(k.passo())) out[k.testo(0)] = k.testo(1);
  return out;
}

Json colonne_tabella(const Connessione& c, const std::string& tabella, const std::string& sql) {
  const auto elenchi = elenchi_ammessi(sql);
  const auto limiti = intervalli(sql);
  const auto rif = riferimenti(c, tabella);
  Json colonne = json_oggetto();
  // The column that alone is the primary key gets its value from SQLite or from the back
  // end; the members of a key of several columns are values a new row must be given.
  Istruzione k =
      valore_o_esci(Istruzione::prepara(c,
                                        "SELECT name, type, \"notnull\", dflt_value IS NULL, "
                                        "pk > 0 AND (SELECT COUNT(*) FROM pragma_table_info(?1) WHERE pk > 0) = 1, "
                                        "IFNULL(dflt_value, '') FROM pragma_table_info(?1) ORDER BY cid"));
  if (auto e = k.lega(1, ValoreSql::di_testo(tabella)); !e.ok()) fallisci(e.errore());
  while (valore_o_esci(k.passo())) {
    const std::string nome = k.testo(0);
    const std::string tipo = k.testo(1);
    if (tipo != "INTEGER" && tipo != "TEXT" && tipo != "REAL" && tipo != "BLOB")
      fallisci(tabella + "." + nome + ": declared type \"" + tipo + "\" is not one of INTEGER, TEXT, REAL, BLOB");
    Json col = json_oggetto();
    col["tipo"] = tipo;
    if (k.intero(2) != 0 && k.intero(3) != 0 && k.intero(4) == 0) col["obbligatorio"] = true;
    if (auto v = elenchi.find(nome); v != elenchi.end() && !SENZA_VALORI.count(tabella + "." + nome)) {
      for (const auto& x : v->second)
        if (x.is_number() != (tipo == "INTEGER"))
          fallisci(tabella + "." + nome + ": the CHECK list does not match the declared type");
      col["valori"] = v->second;
    }
    if (auto v = limiti.find(nome); v != limiti.end() && tipo == "INTEGER") col["intervallo"] = v->second;
    if (auto v = rif.find(nome); v != rif.end()) col["ref"] = v->second;
    if (auto v = predefinito(k.testo(5), tipo)) col["predefinito"] = std::move(*v);
    colonne[nome] = std::move(col);
  }
  return colonne;
}

std::string schema_testo() {
  Connessione c = valore_o_esci(Connessione::apri_memoria());
  if (auto e = chiavi_esterne_imposta(c, true); !e.ok()) fallisci(e.errore());
  if (auto e = migrazioni_applica(c, MIGRAZIONI_PROGETTO()); !e.ok()) fallisci(e.errore());

  Json tabelle = json_oggetto();
  Istruzione t = valore_o_esci(Istruzione::prepara(
      c,
      "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
      "ORDER BY name"));
  while (valore_o_esci(t.passo())) {
    const std::string nome = t.testo(0);
    tabelle[nome] = colonne_tabella(c, nome, t.testo(1));
  }
  Json radice = json_oggetto();
  radice["tabelle"] = std::move(tabelle);
  return json_scrivi_indentato(radice) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  return file_interfaccia_esegui(argc, argv, "vlm_schema_interfaccia", "the project schema", "schema_interfaccia",
                                 schema_testo);
}
