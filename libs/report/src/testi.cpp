#include "report/testi.h"

#include "core/errore.h"
#include "core/json.h"
#include "core/risultato.h"
#include "report/testi_incorporati.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vlm {

namespace {

struct HashTesto {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using Tabella = std::unordered_map<std::string, std::string, HashTesto, std::equal_to<>>;

using Insieme = std::unordered_set<std::string, HashTesto, std::equal_to<>>;

// The catalogues are compiled-in JSON texts of a few thousand keys, read once per process
// and before the first text of every report and workbook: they are walked as events, each
// key and each string with the keys above it, into the tables, without building a
// document of them first.
class CamminoCatalogo {
 public:
  // `chiave` is told of each member's key, `stringa` of each string; an array's elements
  // carry the array's key as the last of the path.
  using Chiave = std::function<void(const std::vector<std::string>&)>;
  using Stringa = std::function<void(const std::vector<std::string>&, const std::string&)>;

  CamminoCatalogo(Chiave chiave, Stringa stringa) : chiave_(std::move(chiave)), stringa_(std::move(stringa)) {}

  void percorri(std::string_view testo) {
    if (!Json::sax_parse(testo, this)) {
      std::fprintf(stderr, "catalogo i18n dei report non valido: %s\n", errore_.c_str());
      std::abort();
    }
  }

  bool null() { return fine_valore(); }
  bool boolean(bool) { return fine_valore(); }
  bool number_integer(Json::number_integer_t) { return fine_valore(); }
  bool number_unsigned(Json::number_unsigned_t) { return fine_valore(); }
  bool number_float(Json::number_float_t, const std::string&) { return fine_valore(); }
  bool binary(Json::binary_t&) { return fine_valore(); }
  bool string(std::string& v) {
    stringa_(percorso_, v);
    return fine_valore();
  }
  bool start_object(std::size_t) {
    in_oggetto_.push_back(true);
    return true;
  }
  bool key(std::string& k) {
    percorso_.push_back(k);
    chiave_(percorso_);
    return true;
  }
  bool end_object() {
    in_oggetto_.pop_back();
    return fine_valore();
  }
  bool start_array(std::size_t) {
    in_oggetto_.push_back(false);
    return true;
  }
  bool end_array() {
    in_oggetto_.pop_back();
    return fine_valore();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    errore_ = e.what();
    return false;
  }

 private:
  // A member's value is over: its key leaves the path (an array's element keeps it).
  bool fine_valore() {
    if (!in_oggetto_.empty() && in_oggetto_.back() && !percorso_.empty()) percorso_.pop_back();
    return true;
  }

  Chiave chiave_;
  Stringa stringa_;
  std::vector<std::string> percorso_;
  std::vector<bool> in_oggetto_;
  std::string errore_;
};

// The base label of a column name or stored word, as the interface makes it:
// underscores to blanks, the first letter in capitals.
std::string etichetta_base(std::string_view nome) {
  std::string t(nome);
  for (char& c : t)
    if (c == '_') c = ' ';
  if (!t.empty() && t[0] >= 'a' && t[0] <= 'z') t[0] = static_cast<char>(t[0] - 'a' + 'A');
  return t;
}

// The string members at the top of a catalogue (a member of `sotto` at the top, when
// given), later ones replacing the same keys.
void strato_inserisci(Tabella& t, std::string_view testo, std::string_view sotto = {}) {
  const std::size_t livello = sotto.empty() ? 1 : 2;
  CamminoCatalogo([](const std::vector<std::string>&) {},
                  [&](const std::vector<std::string>& p, const std::string& v) {
                    if (p.size() == livello && (sotto.empty() || p[0] == sotto)) t.insert_or_assign(p.back(), v);
                  })
      .percorri(testo);
}

// Base labels of every column and of every word a column is limited to, shared by both
// languages; the roles have labels of their own elsewhere.
const Tabella& etichette_base() {
  static const Tabella t = [] {
    Tabella out;
    auto base = [&](const std::string& chiave, std::string_view nome) {
      out.insert_or_assign(chiave, etichetta_base(nome));
    };
    CamminoCatalogo(
        [&](const std::vector<std::string>& p) {
          if (p.size() == 3 && p[0] == "tabelle") base("field." + p[1] + "." + p[2], p[2]);
        },
        [&](const std::vector<std::string>& p, const std::string& v) {
          if (p.size() != 4 || p[0] != "tabelle" || p[3] != "valori") return;
          if (p[1] == "user_role" && p[2] == "role") return;
          base("enum." + p[1] + "." + p[2] + "." + v, v);
        })
        .percorri(testi_report::schema);
    return out;
  }();
  return t;
}

// One language's texts: the base labels, then the curated labels, then the conformity
// texts, then the report's own texts (whose field names replace the labels of the same
// keys). Each language is read the first time one of its texts is asked for, so a report
// in one language does not read the other.
Tabella catalogo_carica(bool italiano) {
  Tabella t = etichette_base();
  strato_inserisci(t, italiano ? testi_report::etichette_it : testi_report::etichette_en);
  strato_inserisci(t, italiano ? testi_report::conformita_it : testi_report::conformita_en);
  strato_inserisci(t, testi_report::testi_report, italiano ? "it" : "en");
  return t;
}

const Tabella& catalogo(bool italiano) {
  if (italiano) {
    static const Tabella it = catalogo_carica(true);
    return it;
  }
  static const Tabella en = catalogo_carica(false);
  return en;
}

// The columns "table.column" that hold a yes/no value.
const Insieme& booleani() {
  static const Insieme b = [] {
    Insieme out;
    CamminoCatalogo([](const std::vector<std::string>&) {},
                    [&](const std::vector<std::string>& p, const std::string& v) {
                      if (p.size() == 1 && p[0] == "booleani") out.insert(v);
                    })
        .percorri(testi_report::testi_report);
    return out;
  }();
  return b;
}

std::atomic<RegistroMancanti> registro_mancanti{nullptr};

}  // namespace

void testi_mancanti_registra(RegistroMancanti f) { registro_mancanti.store(f); }

bool testo_presente(bool italiano, std::string_view chiave) {
  const Tabella& t = catalogo(italiano);
  return t.find(chiave) != t.end();
}

std::string testo_traduci(bool italiano, std::string_view chiave) {
  const Tabella& t = catalogo(italiano);
  if (auto it = t.find(chiave); it != t.end()) return it->second;
  if (auto f = registro_mancanti.load()) f(italiano, chiave);
  const Tabella& en = catalogo(false);
  if (auto it = en.find(chiave); it != en.end()) return it->second;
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
  return booleani().count(nome) > 0;
}

}  // namespace vlm
