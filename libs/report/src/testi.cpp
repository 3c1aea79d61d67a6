#include "report/testi.h"

#include "core/errore.h"
#include "core/json.h"
#include "core/risultato.h"
#include "report/testi_incorporati.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace vlm {

namespace {

struct HashTesto {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Tabella = std::unordered_map<std::string, std::string, HashTesto, std::equal_to<>>;

struct Cataloghi {
  Tabella en, it;
  std::unordered_set<std::string, HashTesto, std::equal_to<>> booleani;
};

Json catalogo_leggi(std::string_view testo) {
  auto letto = json_leggi(testo);
  if (!letto.ok()) {
    std::fprintf(stderr, "catalogo i18n dei report non valido: %s\n", json_scrivi(errore_json(letto.errore())).c_str());
    std::abort();
  }
  return std::move(*letto);
}

// The base label of a column name or stored word, as the interface makes it:
// underscores to blanks, the first letter in capitals.
std::string etichetta_base(std::string_view nome) {
  std::string t(nome);
  for (char& c : t)
    if (c == '_') c = ' ';
  if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

void strato_inserisci(Tabella& t, const Json& oggetto) {
  if (!oggetto.is_object()) return;
  for (auto it = oggetto.begin(); it != oggetto.end(); ++it)
    if (it.value().is_string()) t.insert_or_assign(it.key(), it.value().get<std::string>());
}

Cataloghi cataloghi_carica() {
  Cataloghi c;
  // 1. Base labels of every column and of every word a column is limited to; the roles
  //    have labels of their own elsewhere.
  const Json schema = catalogo_leggi(testi_report::schema);
  for (const auto& [tabella, colonne] : schema.at("tabelle").items()) {
    for (const auto& [colonna, d] : colonne.items()) {
      const std::string campo = "field." + tabella + "." + colonna;
      c.en.insert_or_assign(campo, etichetta_base(colonna));
      c.it.insert_or_assign(campo, etichetta_base(colonna));
      if (tabella == "user_role" && colonna == "role") continue;
      if (!d.contains("valori")) continue;
      for (const auto& v : d.at("valori")) {
        if (!v.is_string()) continue;
        const std::string chiave = "enum." + tabella + "." + colonna + "." + v.get<std::string>();
        c.en.insert_or_assign(chiave, etichetta_base(v.get<std::string>()));
        c.it.insert_or_assign(chiave, etichetta_base(v.get<std::string>()));
      }
    }
  }
  // 2. The curated labels, then the conformity texts, then the report's own texts (whose
  //    field names replace the labels of the same keys).
  strato_inserisci(c.en, catalogo_leggi(testi_report::etichette_en));
  strato_inserisci(c.it, catalogo_leggi(testi_report::etichette_it));
  strato_inserisci(c.en, catalogo_leggi(testi_report::conformita_en));
  strato_inserisci(c.it, catalogo_leggi(testi_report::conformita_it));
  const Json report = catalogo_leggi(testi_report::testi_report);
  if (report.is_object()) {
    if (report.contains("en")) strato_inserisci(c.en, report.at("en"));
    if (report.contains("it")) strato_inserisci(c.it, report.at("it"));
    if (report.contains("booleani") && report.at("booleani").is_array())
      for (const auto& b : report.at("booleani"))
        if (b.is_string()) c.booleani.insert(b.get<std::string>());
  }
  return c;
}

const Cataloghi& cataloghi() {
  static const Cataloghi c = cataloghi_carica();
  return c;
}

std::atomic<RegistroMancanti> registro_mancanti{nullptr};

}  // namespace

void testi_mancanti_registra(RegistroMancanti f) { registro_mancanti.store(f); }

bool testo_presente(bool italiano, std::string_view chiave) {
  const Tabella& t = italiano ? cataloghi().it : cataloghi().en;
  return t.find(chiave) != t.end();
}

std::string testo_traduci(bool italiano, std::string_view chiave) {
  const Cataloghi& c = cataloghi();
  const Tabella& t = italiano ? c.it : c.en;
  if (auto it = t.find(chiave); it != t.end()) return it->second;
  if (auto f = registro_mancanti.load()) f(italiano, chiave);
  if (auto it = c.en.find(chiave); it != c.en.end()) return it->second;
  return std::string(chiave);
}

std::string etichetta_enum(bool italiano, std::string_view tabella, std::string_view colonna, std::string_view valore) {
  if (valore.empty()) return "";
  std::string chiave = "enum.";
  if (colonna != "severity" && colonna != "likelihood") {
    chiave += tabella;
    chiave += '.';
  }
  chiave += colonna;
  chiave += '.';
  chiave += valore;
  // A value without a label prints as itself, and is no missing text.
  if (!testo_presente(italiano, chiave) && !testo_presente(false, chiave)) return std::string(valore);
  std::string testo = testo_traduci(italiano, chiave);
  return testo == chiave ? std::string(valore) : testo;
}

std::string etichetta_campo(bool italiano, std::string_view tabella, std::string_view colonna) {
  std::string chiave = "field.";
  chiave += tabella;
  chiave += '.';
  chiave += colonna;
  return testo_traduci(italiano, chiave);
}

bool colonna_booleana(std::string_view tabella, std::string_view colonna) {
  std::string nome(tabella);
  nome += '.';
  nome += colonna;
  return cataloghi().booleani.count(nome) > 0;
}

}  // namespace vlm
