// Codes of imported items: hazard and SIF codes decided in one pass, free codes of the
// other tables answered from in-memory sets, and the voting texts.
#include "db/codici.h"
#include "core/regex.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "importa/stato.h"

#include <cstdio>
#include <functional>
#include <unordered_map>
#include <unordered_set>

namespace vlm {

namespace {

// Digits are the ASCII ones only: a code is written back with them.
const Regex& RE_CODICE_HAZARD_IMPORT() {
  // Exactly three digits: "HZ007" and "HZ007-A" both read as 7, while "HZ7" and "HZ1000" do not
  // match.
  static const Regex r(R"(^HZ([0-9]{3})(?:-[A-Z0-9]{1,3})?$)");
  return r;
}
const Regex& RE_CODICE_SIF_IMPORT() {
  // Group 1 keeps the trailing dash and is empty without a prefix: "AB-12-SIF004" gives "AB-12-"
  // and 4, "SIF004" gives "" and 4.
  static const Regex r(R"(^((?:[A-Z0-9]{1,10}-[A-Z0-9]{1,10}-)?)SIF([0-9]{3})$)");
  return r;
}
const Regex& RE_PREFISSO_CODICE() {
  // Anchored at the start only, so the prefix can be recovered from a code whose rest is unusable:
  // "AB-12-SIF4" still yields "AB-12-".
  static const Regex r(R"(^([A-Z0-9]{1,10}-[A-Z0-9]{1,10}-))");
  return r;
}

struct CodiceLetto {
  std::string prefisso;
  int numero = 0;
};

// Expects text already trimmed and in upper case. std::stoi cannot fail here, since the patterns
// let through exactly three ASCII digits.
std::optional<CodiceLetto> codice_leggi(TipoCodice tipo, const std::string& codice) {
  if (tipo == TipoCodice::hazard) {
    auto m = RE_CODICE_HAZARD_IMPORT().cattura(codice);
    if (!m) return std::nullopt;
    return CodiceLetto{"", std::stoi((*m)[1])};
  }
  auto m = RE_CODICE_SIF_IMPORT().cattura(codice);
  if (!m) return std::nullopt;
  return CodiceLetto{(*m)[1], std::stoi((*m)[2])};
}

std::string codice_scrivi(TipoCodice tipo, const std::string& prefisso, int numero) {
  char cifre[16];
  std::snprintf(cifre, sizeof cifre, "%03d", numero);
  return tipo == TipoCodice::hazard ? "HZ" + std::string(cifre) : prefisso + "SIF" + cifre;
}

}  // namespace

// Works in two passes so that a generated number never takes a valid code standing further down
// the list. The first keeps each readable code at its first occurrence, the second numbers the
// rest. For hazards "HZ002", "x", "hz002", "HZ003" the first pass keeps HZ002 and HZ003, then "x"
// becomes HZ004 and the repeated "hz002" becomes HZ005. The result has one slot per input, in the
// same order.
std::vector<std::optional<std::string>> import_codici_assegna(TipoCodice tipo, const std::vector<std::string>& codici) {
  std::vector<std::optional<std::string>> esito(codici.size());
  std::vector<std::string> normalizzati;
  normalizzati.reserve(codici.size());
  for (const auto& c : codici) normalizzati.push_back(testo_maiuscolo(testo_rifilato(c)));

  std::unordered_set<std::string> in_uso;
  // Per prefix: the highest number in use, and where the search from 1 goes on once the
  // highest is 999 (every candidate before it is taken; the set only grows).
  std::unordered_map<std::string, int> massimo;
  std::unordered_map<std::string, int> basso;
  for (std::size_t i = 0; i < normalizzati.size(); ++i) {
    auto letto = codice_leggi(tipo, normalizzati[i]);
    // A failed insert means an earlier item already holds this code; the slot stays empty and the
    // second pass gives it a new number.
    if (!letto || !in_uso.insert(normalizzati[i]).second) continue;
    esito[i] = normalizzati[i];
    // Numbering runs separately for each prefix; hazards all share the empty one. A hazard suffix
    // does not matter here: "HZ005-A" counts as 5.
    int& m = massimo[letto->prefisso];
    m = std::max(m, letto->numero);
  }
  for (std::size_t i = 0; i < normalizzati.size(); ++i) {
    if (esito[i]) continue;
    std::string prefisso;
    if (tipo == TipoCodice::sif) {
      if (auto m = RE_PREFISSO_CODICE().cattura(normalizzati[i])) prefisso = (*m)[1];
    }
    // Starts at 0 for a prefix that no kept code uses, so its first generated number is 001.
    int& m = massimo[prefisso];
    std::optional<std::string> nuovo;
    if (m < 999) {
      // Nothing above the highest is in use, so the next number is free.
      ++m;
      nuovo = codice_scrivi(tipo, prefisso, m);
    } else {
      // A reference, so the position outlives this item. With HZ001 and HZ999 kept, the first item
      // to number stops at 2 and takes HZ002; the next resumes at 2, finds it in use and takes
      // HZ003.
      int& n = basso.try_emplace(prefisso, 1).first->second;
      for (; n <= 999; ++n) {
        std::string c = codice_scrivi(tipo, prefisso, n);
        if (!in_uso.count(c)) {
          nuovo = std::move(c);
          break;
        }
      }
    }
    // Numbers 1 to 999 are all taken for this prefix: the item keeps an empty slot, which the
    // caller has to handle.
    if (!nuovo) continue;
    in_uso.insert(*nuovo);
    esito[i] = std::move(nuovo);
  }
  return esito;
}

std::size_t ChiaveCodiciHash::operator()(const ChiaveCodici& k) const {
  std::hash<std::string> h;
  return h(k.tabella) ^ (h(k.colonna) * 31) ^ (h(k.ambito) * 131);
}

namespace {

// Reads the column once and answers later calls from memory. The returned pointer stays valid
// while sets for other columns are added, because std::unordered_map does not move its elements
// when it grows.
Risultato<CodiciTabella*> codici_carica(StatoImport& s, const ChiaveCodici& chiave) {
  if (auto it = s.codici.find(chiave); it != s.codici.end()) return &it->second;
  CodiciTabella t;
  std::string sql = "SELECT " + identificatore_sql(chiave.colonna);
  if (!chiave.ambito.empty()) sql += ", " + identificatore_sql(chiave.ambito);
  sql += " FROM " + identificatore_sql(chiave.tabella);
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(s.conn, sql));
  VLM_PROVA(q.per_riga([&]() -> Esito {
    if (q.nulla(0)) return successo();
    std::int64_t ambito = 0;
    if (!chiave.ambito.empty()) {
      // A row with a null scope belongs to no scope id, so it must not land under 0, the key used
      // for columns without scope.
      if (q.nulla(1)) return successo();
      ambito = q.intero(1);
    }
    t.valori[ambito].insert(q.testo(0));
    return successo();
  }));
  // Stored only after the whole query has succeeded; a failed read leaves no partial set that
  // would report used codes as free.
  return &s.codici.emplace(chiave, std::move(t)).first->second;
}

}  // namespace

// Updates only the sets already loaded: one loaded later reads this row from the file itself. The
// values are read back by rowid, so the sets hold what the table really stores. Each value is also
// logged in codici_aggiunti for undoing the item.
Esito codici_riga_registra(StatoImport& s, std::string_view tabella, std::int64_t id) {
  for (auto& [chiave, t] : s.codici) {
    if (chiave.tabella != tabella) continue;
    std::string sql = "SELECT " + identificatore_sql(chiave.colonna);
    if (!chiave.ambito.empty()) sql += ", " + identificatore_sql(chiave.ambito);
    sql += " FROM " + identificatore_sql(chiave.tabella) + " WHERE rowid = ?1";
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(s.conn, sql));
    VLM_PROVA(q.lega(1, ValoreSql::di_intero(id)));
    VLM_ASSEGNA(bool riga, q.passo());
    if (!riga || q.nulla(0) || (!chiave.ambito.empty() && q.nulla(1))) continue;
    const std::int64_t ambito = chiave.ambito.empty() ? 0 : q.intero(1);
    std::string valore = q.testo(0);
    // Tells a value brought by this row from one that was already present, which an undo must not
    // remove from the set.
    const bool nuovo = t.valori[ambito].insert(valore).second;
    s.codici_aggiunti.push_back(CodiceAggiunto{chiave, ambito, std::move(valore), nuovo});
  }
  return successo();
}

Risultato<std::string> import_codice_libero(StatoImport& s, std::string_view tabella, std::string_view colonna,
                                            std::string_view codice,
                                            std::optional<std::pair<std::string_view, std::int64_t>> ambito) {
  ChiaveCodici chiave{std::string(tabella), std::string(colonna), ambito ? std::string(ambito->first) : ""};
  VLM_ASSEGNA(CodiciTabella * t, codici_carica(s, chiave));
  std::string base = testo_rifilato(codice);
  if (base.empty()) base = "IMPORTED";
  const std::int64_t id_ambito = ambito ? ambito->second : 0;
  const auto& usati = t->valori[id_ambito];
  // Suffix 1 stands for the bare base: with "A" and "A-2" in use the result is "A-3". The counter
  // is not moved past the returned code, so the same call gives the same answer until
  // codici_riga_registra adds the row.
  std::int64_t& n = t->prossimo.try_emplace({id_ambito, base}, 1).first->second;
  for (;; ++n) {
    std::string candidato = n == 1 ? base : base + "-" + std::to_string(n);
    if (!usati.count(candidato)) return candidato;
  }
}

Risultato<std::optional<bool>> CodiciImport::presente(std::string_view tabella, std::string_view colonna,
                                                      std::optional<std::string_view> ambito,
                                                      std::int64_t valore_ambito, const std::string& codice) {
  ChiaveCodici chiave{std::string(tabella), std::string(colonna), ambito ? std::string(*ambito) : ""};
  VLM_ASSEGNA(CodiciTabella * t, codici_carica(s_, chiave));
  // Looked up with find, so that asking about an unknown scope adds no empty set. Without a scope
  // column valore_ambito has to be 0, the key under which codici_carica files such values.
  auto it = t->valori.find(valore_ambito);
  return std::optional<bool>(it != t->valori.end() && it->second.count(codice) > 0);
}

void avviso_codice_cambiato(StatoImport& s, std::string_view entity, std::string_view esportato,
                            std::string_view scritto) {
  // Surrounding blanks alone raise no warning, but a change of letter case does: "hz001" written
  // as "HZ001" is reported.
  if (testo_rifila(esportato) == scritto) return;
  avviso_aggiungi(s, "code_changed",
                  {{"entity", std::string(entity)}, {"from", std::string(esportato)}, {"to", std::string(scritto)}});
}

void import_votazione_verifica(StatoImport& s, std::string_view entity, std::string_view code, Json& riga,
                               std::initializer_list<std::string_view> membri) {
  if (!riga.is_object()) return;
  for (auto m : membri) {
    auto it = riga.find(m);
    if (it == riga.end()) continue;
    // The check gets a copy, so whatever it does to its argument, riga changes only through the
    // assignment below, and the warning built before that still shows the exported value.
    Json copia = riga;
    if (votazione_verifica(copia, m).ok()) continue;
    avviso_aggiungi(s, "invalid_voting",
                    {{"code", std::string(code)},
                     {"entity", std::string(entity)},
                     {"field", std::string(m)},
                     {"value", valore_export_testo(*it)}});
    *it = "1oo1";
  }
}

}  // namespace vlm
