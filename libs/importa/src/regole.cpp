// Value rules of a target table read from the file's own schema, and the repair of
// imported values against them.
#include "core/regex.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/identificatori.h"
#include "importa/stato.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlm {

namespace {

// Learns what a table accepts from the schema stored in the SQLite file and bends imported JSON
// rows to it. The CHECK clauses and the column list are parsed into one rule set per table, which
// the import state keeps for later rows. Before an insert, a value that breaks a rule is replaced,
// where possible, by null, a default or a permitted value; after it, such a field is normally
// dropped, so that the row keeps what it has. Warnings carry the row's code, and blanks are
// handled silently. Fields that survive the later check are written with a direct UPDATE.
const Regex& RE_CHECK_ELENCO() {
  // The spacing must match exactly and the list may hold no closing parenthesis; a clause written
  // otherwise is reported by regole_vincoli_non_letti.
  static const Regex r(R"(CHECK \((\w+) IN \(([^)]*)\)\))");
  return r;
}
const Regex& RE_VOCE_TRA_APICI() {
  static const Regex r(R"('([^']*)')");
  return r;
}
const Regex& RE_CHECK_INTERVALLO() {
  // The optional "IS NULL OR" part is skipped and the name is taken before BETWEEN: "CHECK (p IS
  // NULL OR p BETWEEN 0 AND 100)" gives p, 0 and 100.
  static const Regex r(R"(CHECK \((?:\w+ IS NULL OR )?(\w+) BETWEEN (-?[0-9.]+) AND (-?[0-9.]+)\))");
  return r;
}
const Regex& RE_CHECK_MINIMO() {
  // Only an inclusive minimum is understood; a strict ">" does not match.
  static const Regex r(R"(CHECK \((\w+) >= (-?[0-9.]+)\))");
  return r;
}

// The items of a list without quoted texts, such as "0, 1, 2", when every one is a number.
std::optional<std::vector<double>> elenco_numeri(std::string_view elenco) {
  std::vector<double> numeri;
  std::size_t inizio = 0;
  for (;;) {
    auto virgola = elenco.find(',', inizio);
    auto voce = testo_rifila(elenco.substr(inizio, virgola == std::string_view::npos ? virgola : virgola - inizio));
    auto n = testo_in_reale(voce);
    // One item that is no number rejects the whole list, so a caller never gets half of it.
    if (!n) return std::nullopt;
    numeri.push_back(*n);
    if (virgola == std::string_view::npos) break;
    inizio = virgola + 1;
  }
  return numeri;
}

// SQLite reports a default as SQL text, quotes included: 'open' becomes open, '' becomes an empty
// text and 0 stays as it is.
std::string senza_apici(std::string_view t) {
  while (!t.empty() && t.front() == '\'') t.remove_prefix(1);
  while (!t.empty() && t.back() == '\'') t.remove_suffix(1);
  return std::string(t);
}

// A number read from a value for the numeric rules: a JSON number, or a text trimmed
// with "," as decimal point; nothing otherwise.
std::optional<double> numero_da_valore(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string t = testo_rifilato(v.get_ref<const std::string&>());
  // Every comma becomes a point, so it never separates thousands: "1,000" reads as 1.
  std::replace(t.begin(), t.end(), ',', '.');
  return testo_in_reale(t);
}

// Half away from zero, saturating at the ends of the signed 64-bit range; NaN gives 0.
std::int64_t arrotonda(double x) {
  if (std::isnan(x)) return 0;
  double r = std::round(x);
  // As a double this limit is 2^63, one above the largest signed value, so the comparison must
  // include equality: casting 2^63 itself would be undefined.
  if (r >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A number as JSON: whole values within the exact range of a double as integers.
Json numero_json(double x) {
  if (!std::isfinite(x)) return nullptr;
  // Up to 2^53 every whole number has its own double, so 3.0 can be shown as 3 without loss; 2.5
  // stays a double, and infinities and NaN have already become null.
  if (x == std::trunc(x) && std::fabs(x) <= 9007199254740992.0) return static_cast<std::int64_t>(x);
  return x;
}

// The `value` of a warning of the type and numeric-list rules: the number when it was
// exported as one, else its text form.
Json valore_avviso(const Json& v) { return v.is_number() ? v : Json(valore_export_testo(v)); }

// An empty replacement in the warning can mean that null was written.
void avviso_valore(StatoImport& s, std::string_view tabella, std::string_view code, const std::string& campo,
                   Json valore, std::string sostituto) {
  avviso_aggiungi(s, "invalid_value",
                  {{"code", std::string(code)},
                   {"entity", std::string(tabella)},
                   {"field", campo},
                   {"replacement", std::move(sostituto)},
                   {"value", std::move(valore)}});
}

// Counterpart of avviso_valore for a field dropped after the insert: there is no replacement to
// name, because the row keeps its present value.
void avviso_ignorato(StatoImport& s, std::string_view tabella, std::string_view code, const std::string& campo,
                     Json valore) {
  avviso_aggiungi(
      s, "invalid_value_ignored",
      {{"code", std::string(code)}, {"entity", std::string(tabella)}, {"field", campo}, {"value", std::move(valore)}});
}

// The comparison is exact and relies on regole_tabella_leggi reading the declared type in upper
// case.
bool numerico(const ColonnaRegola& c) { return c.type == "INTEGER" || c.type == "REAL"; }

// Values of a numeric column that the entity layer could not store: a text that reads as
// no number, a fraction in an INTEGER column, a boolean in a REAL one. Fractions are
// rounded; other values become null, or the default, or, after the insert, are dropped.
void tipi_verifica(StatoImport& s, const RegoleTabella& r, std::string_view tabella, Json& riga, std::string_view code,
                   ModoVerifica modo) {
  std::vector<const ColonnaRegola*> colonne;
  for (const auto& c : r.colonne)
    if (numerico(c) && riga.contains(c.name)) colonne.push_back(&c);
  // Sorted by name, so the order of the warnings does not depend on the order of columns in the
  // table.
  std::sort(colonne.begin(), colonne.end(), [](auto* a, auto* b) { return a->name < b->name; });
  for (const ColonnaRegola* c : colonne) {
    Json& v = riga[c->name];
    const bool intero = c->type == "INTEGER";
    // A boolean is accepted in an INTEGER column, where it stands for 1 or 0; in a REAL column it
    // goes on and is treated as no number.
    if (v.is_null() || (v.is_boolean() && intero)) continue;
    std::optional<double> x;
    bool testo_vuoto_o_composto = false;
    if (v.is_number()) {
      x = v.get<double>();
      // What passes this line among JSON numbers is only one held as floating point and bound for
      // an INTEGER column.
      if (!intero || v.is_number_integer() || v.is_number_unsigned()) continue;
    } else if (v.is_string()) {
      const std::string t = testo_rifilato(v.get_ref<const std::string&>());
      if (t.empty()) {
        testo_vuoto_o_composto = true;
      } else if (intero && testo_in_intero(t)) {
        continue;
      } else {
        x = numero_da_valore(v);
        if (x && !intero) continue;  // the entity layer reads it the same way
      }
    } else if (v.is_array() || v.is_object()) {
      testo_vuoto_o_composto = true;
    }
    // Before the insert, 2.6 becomes 3 with a warning, and 1e30 becomes the largest 64-bit
    // integer, also with a warning. Whole values change at most their form and give none.
    if (x && intero) {
      const std::int64_t n = arrotonda(*x);
      if (static_cast<double>(n) == *x && v.is_string()) {
        v = n;  // "2.0" or "2,0": the same whole number, written as one
        continue;
      }
      if (static_cast<double>(n) == *x) continue;
      if (modo == ModoVerifica::dopo_inserimento) continue;  // written rounded after the insert
      avviso_valore(s, tabella, code, c->name, valore_avviso(v), std::to_string(n));
      v = n;
      continue;
    }
    // No number at all.
    if (testo_vuoto_o_composto) {
      // Blank texts, arrays and objects are settled without a warning. A NOT NULL column without a
      // default has no neutral value to offer, so its content stays for the entity layer to judge.
      if (modo == ModoVerifica::dopo_inserimento) {
        riga.erase(c->name);
      } else if (!c->notnull) {
        v = nullptr;
      } else if (c->dflt) {
        riga.erase(c->name);
      }
      continue;
    }
    // Copied now because v refers into the row: erasing the key or assigning null would destroy
    // the value the warning has to show.
    Json mostrato = valore_avviso(v);
    if (modo == ModoVerifica::dopo_inserimento) {
      riga.erase(c->name);
      avviso_ignorato(s, tabella, code, c->name, std::move(mostrato));
    } else if (!c->notnull) {
      v = nullptr;
      avviso_valore(s, tabella, code, c->name, std::move(mostrato), "");
    } else if (c->dflt) {
      std::string d = *c->dflt;
      // Leaving the key out makes the database apply its own default; the copy in d only tells the
      // user which value that is.
      riga.erase(c->name);
      avviso_valore(s, tabella, code, c->name, std::move(mostrato), std::move(d));
    }
    // A NOT NULL column without default keeps the value: the entity layer refuses the row.
  }
}

// Numbers outside a numeric IN list ("CHECK (x IN (0, 1))").
void numeri_ammessi_verifica(StatoImport& s, const RegoleTabella& r, std::string_view tabella, Json& riga,
                             std::string_view code, ModoVerifica modo) {
  for (const auto& [nome, ammessi] : r.ammessi_numeri) {
    auto it = riga.find(nome);
    if (it == riga.end() || it->is_null()) continue;
    // A boolean is compared as 1 or 0, so true satisfies a list such as (0, 1).
    std::optional<double> x = it->is_boolean() ? std::optional<double>(it->get<bool>() ? 1 : 0) : numero_da_valore(*it);
    if (!x) continue;  // no number: left to the type rule and the entity layer
    if (std::find(ammessi.begin(), ammessi.end(), *x) != ammessi.end()) continue;
    Json mostrato = valore_avviso(*it);
    const ColonnaRegola* c = r.colonna(nome);
    if (modo == ModoVerifica::dopo_inserimento) {
      riga.erase(it);
      avviso_ignorato(s, tabella, code, nome, std::move(mostrato));
    } else if (c && !c->notnull) {
      *it = nullptr;
      avviso_valore(s, tabella, code, nome, std::move(mostrato), "");
    } else if (c && c->dflt) {
      std::string d = *c->dflt;
      riga.erase(it);
      avviso_valore(s, tabella, code, nome, std::move(mostrato), std::move(d));
    } else {
      // With neither null nor a default available, the first listed number is used. The list
      // cannot be empty, since elenco_numeri returns at least one number or nothing. Whole numbers
      // are stored as integers.
      Json primo =
          ammessi.front() == std::trunc(ammessi.front()) ? Json(arrotonda(ammessi.front())) : Json(ammessi.front());
      std::string t = valore_export_testo(primo);
      *it = std::move(primo);
      avviso_valore(s, tabella, code, nome, std::move(mostrato), std::move(t));
    }
  }
}

}  // namespace

// Names are compared case by case as written, and an unknown one gives null. The pointer refers
// into the rule set and is valid only while that lives.
const ColonnaRegola* RegoleTabella::colonna(std::string_view nome) const {
  for (const auto& c : colonne)
    if (c.name == nome) return &c;
  return nullptr;
}

// Returns the CHECK clauses that the patterns above do not cover, and which imported values are
// therefore not checked against. "CHECK (x > 0)" is returned, "CHECK (x IN (0, 1))" is not.
std::vector<std::string> regole_vincoli_non_letti(std::string_view sql) {
  std::vector<std::string> non_letti;
  for (std::size_t i = sql.find("CHECK"); i != std::string_view::npos; i = sql.find("CHECK", i + 1)) {
    // The clause up to its balancing parenthesis.
    std::size_t j = sql.find('(', i);
    if (j == std::string_view::npos) break;
    int livello = 0;
    std::size_t fine = j;
    for (; fine < sql.size(); ++fine) {
      if (sql[fine] == '(') ++livello;
      if (sql[fine] == ')' && --livello == 0) break;
    }
    // If the parentheses never balance, fine stops at the end of the text and substr shortens the
    // length to what is there.
    std::string clausola(sql.substr(i, fine + 1 - i));
    bool letta = false;
    // The match has to equal the clause: a pattern found in just a part of it would leave the
    // remaining condition unnoticed.
    if (auto m = RE_CHECK_ELENCO().cattura(clausola); m && (*m)[0] == clausola) {
      letta = !RE_VOCE_TRA_APICI().tutte((*m)[2]).empty() || elenco_numeri((*m)[2]).has_value();
    }
    for (const Regex* re : {&RE_CHECK_INTERVALLO(), &RE_CHECK_MINIMO()}) {
      if (auto m = re->cattura(clausola); m && (*m)[0] == clausola) letta = true;
    }
    if (!letta) non_letti.push_back(std::move(clausola));
  }
  return non_letti;
}

// Builds the rules on the first request for a table and afterwards returns the stored set, so the
// table's schema must not change during the import. A name that is no table in the file is an
// error, not an empty set.
Risultato<std::shared_ptr<const RegoleTabella>> regole_tabella_leggi(StatoImport& s, std::string_view tabella) {
  if (auto it = s.regole.find(std::string(tabella)); it != s.regole.end()) return it->second;
  auto r = std::make_shared<RegoleTabella>();
  std::string sql;
  {
    VLM_ASSEGNA(Istruzione q,
                Istruzione::prepara(s.conn, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1"));
    VLM_PROVA(q.lega(1, ValoreSql::di_testo(std::string(tabella))));
    VLM_ASSEGNA(bool riga, q.passo());
    if (!riga) return errore_accesso("query returned no rows");
    sql = q.testo(0);
  }
  {
    VLM_ASSEGNA(Istruzione q,
                Istruzione::prepara(s.conn,
                                    R"(SELECT name, upper(type), "notnull", dflt_value FROM pragma_table_info(?1))"));
    VLM_PROVA(q.lega(1, ValoreSql::di_testo(std::string(tabella))));
    VLM_PROVA(q.per_riga([&] {
      ColonnaRegola c;
      c.name = q.testo(0);
      c.type = q.testo(1);
      c.notnull = q.intero(2) != 0;
      // Without a default, dflt stays unset, which differs from a default that is an empty text.
      if (!q.nulla(3)) c.dflt = senza_apici(q.testo(3));
      r->colonne.push_back(std::move(c));
    }));
  }
  for (const auto& m : RE_CHECK_ELENCO().tutte(sql)) {
    std::vector<std::string> voci;
    for (const auto& v : RE_VOCE_TRA_APICI().tutte(m[2])) voci.push_back(v[1]);
    // Quoted items make it a list of words; only without them is it tried as numbers. A list that
    // is neither adds no rule.
    if (!voci.empty()) {
      r->ammessi[m[1]] = std::move(voci);
    } else if (auto numeri = elenco_numeri(m[2])) {
      r->ammessi_numeri[m[1]] = std::move(*numeri);
    }
  }
  for (const auto& m : RE_CHECK_INTERVALLO().tutte(sql)) {
    auto minimo = testo_in_reale(m[2]);
    auto massimo = testo_in_reale(m[3]);
    if (minimo && massimo) r->intervalli[m[1]] = IntervalloRegola{*minimo, *massimo};
  }
  for (const auto& m : RE_CHECK_MINIMO().tutte(sql)) {
    // No upper limit is stored: "CHECK (n >= 1)" gives a minimum of 1 and an unset maximum.
    if (auto minimo = testo_in_reale(m[2])) r->intervalli[m[1]] = IntervalloRegola{*minimo, std::nullopt};
  }
  std::shared_ptr<const RegoleTabella> condivise = std::move(r);
  s.regole.emplace(std::string(tabella), condivise);
  return condivise;
}

// Repairs the row in place and succeeds even when values had to change; it fails only if the rules
// cannot be read. Columns the row lacks are not added, and a value that is no JSON object is left
// alone.
Esito import_valore_verifica(StatoImport& s, std::string_view tabella, Json& riga, std::string_view code,
                             ModoVerifica modo) {
  VLM_ASSEGNA(std::shared_ptr<const RegoleTabella> regole, regole_tabella_leggi(s, tabella));
  const RegoleTabella& r = *regole;
  if (!riga.is_object()) return successo();
  json_ordina(riga);

  // Defaults: a null in a NOT NULL column with a default leaves the default to the database.
  if (modo == ModoVerifica::inserimento) {
    for (const auto& c : r.colonne) {
      auto it = riga.find(c.name);
      if (it != riga.end() && it->is_null() && c.notnull && c.dflt) riga.erase(it);
    }
  }

  // Enumerated words.
  for (const auto& [nome, ammessi] : r.ammessi) {
    auto it = riga.find(nome);
    if (it == riga.end()) continue;
    const std::string t = valore_export_testo(*it);
    if (std::find(ammessi.begin(), ammessi.end(), t) != ammessi.end()) {
      // A value of another type whose text form is permitted is rewritten as that text, so that
      // the stored value equals the listed word. Null stays null.
      if (!it->is_null() && !(it->is_string() && it->get_ref<const std::string&>() == t)) *it = t;
      continue;
    }
    const ColonnaRegola* c = r.colonna(nome);
    if (t.empty() && c && !c->notnull) {
      *it = nullptr;
      continue;
    }
    if (modo == ModoVerifica::dopo_inserimento) {
      riga.erase(it);
      if (!t.empty()) avviso_ignorato(s, tabella, code, nome, t);
      continue;
    }
    // Order of choice: the column's default if the list has it, "other", the empty text, then the
    // first word. For ('low', 'high') without a default, "medium" becomes "low"; with default
    // 'high' it becomes "high". Unlike the numeric rules, this also applies to nullable columns.
    std::string sostituto;
    // A structured binding is captured through a named reference (clang before 16 cannot capture it).
    auto ha = [&a = ammessi](std::string_view v) { return std::find(a.begin(), a.end(), v) != a.end(); };
    if (c && c->dflt && ha(*c->dflt)) {
      sostituto = *c->dflt;
    } else if (ha("other")) {
      sostituto = "other";
    } else if (ha("")) {
      sostituto = "";
    } else {
      sostituto = ammessi.front();
    }
    *it = sostituto;
    if (!t.empty()) avviso_valore(s, tabella, code, nome, t, sostituto);
  }

  // Ranges.
  for (const auto& [nome, intervallo] : r.intervalli) {
    auto it = riga.find(nome);
    if (it == riga.end()) continue;
    std::optional<double> x = numero_da_valore(*it);
    if (!x) continue;
    // NaN fails the first comparison and so counts as out of range.
    const bool valido = *x >= intervallo.minimo && (!intervallo.massimo || *x <= *intervallo.massimo);
    if (valido) continue;
    const ColonnaRegola* c = r.colonna(nome);
    if (modo == ModoVerifica::dopo_inserimento) {
      avviso_ignorato(s, tabella, code, nome, numero_json(*x));
      riga.erase(it);
    } else if (c && !c->notnull) {
      *it = nullptr;
      avviso_valore(s, tabella, code, nome, numero_json(*x), "");
    } else {
      const double massimo = intervallo.massimo.value_or(std::numeric_limits<double>::max());
      // Reached when the column cannot be null, whether or not it has a default: 150.5 within 0 to
      // 100 becomes 100. NaN is handled apart because clamp would hand it back unchanged.
      double limitato = std::isnan(*x) ? intervallo.minimo : std::clamp(*x, intervallo.minimo, massimo);
      Json sostituto = c && c->type == "INTEGER" ? Json(arrotonda(limitato)) : numero_json(limitato);
      std::string testo = valore_export_testo(sostituto);
      *it = std::move(sostituto);
      avviso_valore(s, tabella, code, nome, numero_json(*x), std::move(testo));
    }
  }

  // Types are settled before the numeric lists: 0.6 in an INTEGER column limited to (0, 1) is
  // rounded to 1 and then accepted, whereas the list alone would reject it.
  tipi_verifica(s, r, tabella, riga, code, modo);
  numeri_ammessi_verifica(s, r, tabella, riga, code, modo);
  return successo();
}

namespace {

// The SQL value of a column written after the insert, by the column's declared type.
ValoreSql valore_dopo_inserimento(const ColonnaRegola& c, const Json& v) {
  const bool intero = c.type == "INTEGER";
  const bool reale = c.type == "REAL";
  if (v.is_boolean()) return ValoreSql::di_intero(v.get<bool>() ? 1 : 0);
  if (v.is_number()) {
    if (intero) {
      if (v.is_number_integer()) return ValoreSql::di_intero(v.get<std::int64_t>());
      if (v.is_number_unsigned()) return ValoreSql::di_intero(arrotonda(v.get<double>()));
      return ValoreSql::di_intero(arrotonda(v.get<double>()));
    }
    if (reale) return ValoreSql::di_reale(v.get<double>());
    // A number meant for a text column is stored in its text form.
    return ValoreSql::di_testo(valore_export_testo(v));
  }
  if (v.is_string()) {
    const std::string& t = v.get_ref<const std::string&>();
    if (intero) {
      if (auto n = testo_in_intero(testo_rifila(t))) return ValoreSql::di_intero(*n);
    } else if (reale) {
      if (auto d = testo_in_reale(testo_rifila(t))) return ValoreSql::di_reale(*d);
    }
    return ValoreSql::di_testo(t);
  }
  // What is left is null, an array or an object. A NOT NULL text column takes the empty text
  // instead, since NULL would make the UPDATE fail.
  if (!intero && !reale && c.notnull) return ValoreSql::di_testo("");
  return ValoreSql::nullo();
}

}  // namespace

// Sets fields on a row that already exists, past the entity layer. Keys that are no column of the
// table are dropped without a warning; colonne is a copy, so the caller's object is untouched.
Esito import_campi_scrivi(StatoImport& s, std::string_view tabella, std::int64_t id, Json colonne,
                          std::string_view code) {
  VLM_ASSEGNA(std::shared_ptr<const RegoleTabella> regole, regole_tabella_leggi(s, tabella));
  if (!colonne.is_object()) return successo();
  for (auto it = colonne.begin(); it != colonne.end();) {
    if (regole->colonna(it.key())) {
      ++it;
    } else {
      it = colonne.erase(it);
    }
  }
  VLM_PROVA(import_valore_verifica(s, tabella, colonne, code, ModoVerifica::dopo_inserimento));
  // The check may have removed the last field, and an UPDATE with nothing after SET is not valid
  // SQL.
  if (colonne.empty()) return successo();
  json_ordina(colonne);
  std::string sql = "UPDATE " + identificatore_sql(tabella) + " SET ";
  std::vector<ValoreSql> valori;
  bool primo = true;
  for (auto it = colonne.begin(); it != colonne.end(); ++it) {
    if (!primo) sql += ", ";
    primo = false;
    sql += identificatore_sql(it.key()) + " = ?";
    // Values are collected in the order of their placeholders, with the id last. The column is
    // always found, because unknown keys were removed above and the check adds none.
    valori.push_back(valore_dopo_inserimento(*regole->colonna(it.key()), it.value()));
  }
  sql += " WHERE rowid = ?";
  valori.push_back(ValoreSql::di_intero(id));
  VLM_PROVA(comando_esegui(s.conn, sql, valori));
  // The direct UPDATE does not go through entita_modifica, so the change is marked here.
  return entita_segna_modificata(s.conn, tabella, id);
}

}  // namespace vlm
