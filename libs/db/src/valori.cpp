/*
 * Converts values between JSON and SQLite, and reads numbers out of loosely typed JSON. On the way
 * in, the declared column type decides how a value is stored or refused; on the way out, a row
 * becomes either a JSON object or JSON text appended to a string, both following the member order
 * from colonne_in_ordine. The remaining helpers check required fields and compare values, treating
 * null and empty text alike.
 */
#include "db/valori.h"

#include "core/testo.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vlm {

namespace {

Errore non_numero(const Colonna& c) { return errore_con_testo(Errore("db.not_a_number"), "field", c.nome); }

// Text read as a decimal real after trimming and turning every comma into a point.
std::optional<double> reale_da_testo(std::string_view t) {
  std::string s = testo_rifilato(t);
  std::replace(s.begin(), s.end(), ',', '.');
  return testo_in_reale(s);
}

}  // namespace

// Only null and empty text count as empty: 0, false, [] and {} are values.
bool json_vuoto(const Json& v) {
  if (v.is_null()) return true;
  if (v.is_string()) return testo_vuoto(v.get_ref<const std::string&>());
  return false;
}

// Column types are matched exactly: anything but "REAL" or "INTEGER" is handled as text.
Risultato<ValoreSql> valore_in_sql(const Colonna& c, const Json& v) {
  const bool reale = c.tipo == "REAL";
  const bool intero = c.tipo == "INTEGER";
  if (v.is_null()) {
    // A NOT NULL text column takes an empty text instead of null. Numeric columns get NULL even
    // when declared NOT NULL, which leaves the refusal to the database.
    if (!reale && !intero && c.nonNullo) return ValoreSql::di_testo("");
    return ValoreSql::nullo();
  }
  if (v.is_boolean()) {
    if (reale) return non_numero(c);
    if (intero) return ValoreSql::di_intero(v.get<bool>() ? 1 : 0);
    return ValoreSql::di_testo(v.get<bool>() ? "true" : "false");
  }
  if (v.is_number()) {
    if (reale) return ValoreSql::di_reale(v.get<double>());
    if (intero) {
      if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        // A number above the signed 64-bit range cannot be stored as given: refused
        // rather than silently replaced by a different number.
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return non_numero(c);
        return ValoreSql::di_intero(static_cast<std::int64_t>(u));
      }
      if (v.is_number_integer()) return ValoreSql::di_intero(v.get<std::int64_t>());
      double d = v.get<double>();
      // A float is accepted for an integer column only when whole: 3.0 is stored as 3, while 3.5
      // is refused.
      if (!std::isfinite(d) || d != std::trunc(d)) return non_numero(c);
      // Whole floats beyond the range: refused for the same reason.
      if (d >= 9223372036854775808.0 || d < -9223372036854775808.0) return non_numero(c);
      // The range check has to come first, because casting a double outside the 64-bit range is
      // undefined. The lower limit itself, -2^63, fits and is accepted.
      return ValoreSql::di_intero(static_cast<std::int64_t>(d));
    }
    return ValoreSql::di_testo(json_scrivi(v));
  }
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (reale || intero) {
      // An emptied numeric field is stored as NULL, not as 0 and not as an error.
      if (testo_vuoto(s)) return ValoreSql::nullo();
      if (reale) {
        auto d = reale_da_testo(s);
        if (!d) return non_numero(c);
        return ValoreSql::di_reale(*d);
      }
      auto n = testo_in_intero(testo_rifila(s));
      if (!n) return non_numero(c);
      return ValoreSql::di_intero(*n);
    }
    return ValoreSql::di_testo(s);
  }
  // Arrays and objects.
  if (reale || intero) return non_numero(c);
  return ValoreSql::di_testo(json_scrivi(v));
}

Json valore_in_json(const ValoreSql& v) {
  switch (v.tipo) {
    case ValoreSql::Tipo::Nullo: return nullptr;
    case ValoreSql::Tipo::Intero: return v.intero;
    // JSON has no form for infinity or NaN, so these become null.
    case ValoreSql::Tipo::Reale: return std::isfinite(v.reale) ? Json(v.reale) : Json(nullptr);
    case ValoreSql::Tipo::Testo: return utf8_ripara(v.testo);
    case ValoreSql::Tipo::Blob: return "<blob>";
  }
  return nullptr;
}

// Returns column positions sorted by name, one per distinct name. For columns b, a, b the sorted
// pairs are a(1), b(0), b(2); the first b is skipped because another follows, which gives 1, 2.
std::vector<int> colonne_in_ordine(const Istruzione& s, bool senza_segreto) {
  const int n = s.colonne();
  std::vector<std::pair<std::string, int>> nomi;
  nomi.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    std::string nome = s.nome_colonna(i);
    if (senza_segreto && nome == "sync_secret") continue;
    nomi.emplace_back(std::move(nome), i);
  }
  // Stable: of two columns with one name the later stays last, and is the one kept.
  std::stable_sort(nomi.begin(), nomi.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> ordine;
  ordine.reserve(nomi.size());
  for (std::size_t k = 0; k < nomi.size(); ++k) {
    if (k + 1 < nomi.size() && nomi[k + 1].first == nomi[k].first) continue;
    ordine.push_back(nomi[k].second);
  }
  return ordine;
}

// Text counterpart of valore_in_json, reading straight from the statement without building a Json.
// Snapshots are compared as texts, so a change in how one writes a value must be matched in the
// other.
void valore_json_aggiungi(std::string& out, const Istruzione& s, int i) {
  sqlite3_stmt* st = s.handle();
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER: out += std::to_string(sqlite3_column_int64(st, i)); break;
    case SQLITE_FLOAT: out += json_numero_testo(sqlite3_column_double(st, i)); break;  // "null" when not finite
    case SQLITE_TEXT: {
      // The text is fetched before its length, so that sqlite3_column_bytes counts the bytes of
      // the UTF-8 form. The explicit length also keeps any text after an embedded zero byte.
      const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      json_aggiungi_stringa(out, std::string_view(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(st, i))));
      break;
    }
    case SQLITE_BLOB: out += "\"<blob>\""; break;
    default: out += "null"; break;
  }
}

void riga_json_aggiungi(std::string& out, const Istruzione& s, const std::vector<int>& ordine) {
  sqlite3_stmt* st = s.handle();
  out += '{';
  bool primo = true;
  for (int i : ordine) {
    if (!primo) out += ',';
    primo = false;
    json_aggiungi_stringa(out, sqlite3_column_name(st, i));
    out += ':';
    valore_json_aggiungi(out, s, i);
  }
  out += '}';
}

namespace {
Json riga(const Istruzione& s, bool senza_segreto) {
  return riga_in_json_in_ordine(s, colonne_in_ordine(s, senza_segreto));
}
}  // namespace

// Taking the order as an argument lets a caller work it out once for many rows of a statement;
// riga works it out again for each row.
Json riga_in_json_in_ordine(const Istruzione& s, const std::vector<int>& ordine) {
  Json o = json_oggetto();
  auto& membri = o.get_ref<Json::object_t&>();
  membri.reserve(ordine.size());
  // The names of `ordine` are distinct and already in order: each member goes at the end,
  // without looking for one of the same name first.
  for (int i : ordine) membri.emplace_back(s.nome_colonna(i), valore_in_json(s.valore(i)));
  return o;
}

Json riga_in_json(const Istruzione& s) { return riga(s, false); }
Json riga_in_json_senza_segreto(const Istruzione& s) { return riga(s, true); }

Risultato<std::vector<Json>> righe_leggi(const Connessione& c, std::string_view sql,
                                         const std::vector<ValoreSql>& valori) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  VLM_PROVA(s.lega_tutti(valori));
  std::vector<Json> out;
  VLM_PROVA(s.per_riga([&] { out.push_back(riga_in_json(s)); }));
  return out;
}

// Reads a member as an integer, or gives nothing when it is missing or not a whole number. Numbers
// out of range are clamped to the nearest limit here, whereas valore_in_sql refuses them.
std::optional<std::int64_t> dati_campo_intero(const Json& o, std::string_view nome) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(std::string(nome));
  if (it == o.end()) return std::nullopt;
  const Json& v = *it;
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_unsigned()) {
    auto u = v.get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    // Infinity equals its own truncation, so it passes this test and is clamped below.
    if (std::isnan(d) || d != std::trunc(d)) return std::nullopt;
    // As a double this constant rounds to 2^63, the first value that no longer fits, so the cast
    // below stays in range.
    if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
  }
  if (v.is_string()) {
    auto t = testo_rifila(v.get_ref<const std::string&>());
    if (t.empty()) return std::nullopt;
    auto n = testo_in_intero(t);
    if (!n) return std::nullopt;
    return *n;
  }
  return std::nullopt;
}

// A non-object, a missing member, null and empty text all fail alike, while 0 and false satisfy
// the requirement.
Esito campo_obbligatorio_verifica(const Json& o, std::string_view nome) {
  const Json* v = nullptr;
  if (o.is_object()) {
    auto it = o.find(std::string(nome));
    if (it != o.end()) v = &*it;
  }
  if (!v || json_vuoto(*v)) return errore_con_testo(Errore("validation.required"), "field", nome);
  return successo();
}

std::optional<double> valore_numerico(const Json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (testo_vuoto(s)) return std::nullopt;
    return reale_da_testo(s);
  }
  return std::nullopt;
}

// A null pointer stands for a missing value and equals null or empty text. If either side is a
// number or boolean, both are compared as numbers, so true equals 1 and "12,5" equals 12.5. Two
// texts are compared as they stand, without reading them as numbers.
bool valori_equivalenti(const Json* a, const Json* b) {
  static const Json nullo = nullptr;
  const Json& x = a ? *a : nullo;
  const Json& y = b ? *b : nullo;
  if (json_vuoto(x)) return json_vuoto(y);
  if (json_vuoto(y)) return false;
  if (x.is_boolean() || x.is_number() || y.is_boolean() || y.is_number()) {
    auto p = valore_numerico(x), q = valore_numerico(y);
    if (!p || !q) return false;
    if (*p == *q) return true;
    // The tolerance is relative: near 1000 a difference of about 1e-9 is accepted, but a nonzero
    // finite number never matches 0.
    return std::fabs(*p - *q) <= std::max(std::fabs(*p), std::fabs(*q)) * 1e-12;
  }
  return json_uguali(x, y);
}

bool valori_equivalenti(const Json& a, const Json& b) { return valori_equivalenti(&a, &b); }

// Unlike valore_numerico, this gives nothing for a boolean.
std::optional<double> json_campo_numero(const Json& o, std::string_view nome) {
  if (!o.is_object()) return std::nullopt;
  auto it = o.find(std::string(nome));
  if (it == o.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (it->is_string()) {
    const auto& s = it->get_ref<const std::string&>();
    if (testo_vuoto(s)) return std::nullopt;
    return reale_da_testo(s);
  }
  return std::nullopt;
}

}  // namespace vlm
