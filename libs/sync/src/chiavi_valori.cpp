// The values of the schema's unique keys as the sync compares them: a key's values in an
// image, the local row holding them, and each side's rows of a record folded.
#include "chiavi_valori.h"

#include "db/identificatori.h"
#include "sync/applica.h"

namespace vlm::sync {

namespace {

using namespace parametri;

}  // namespace

void stato_avanza(std::optional<Json>& stato, const RigaPackage& r) {
  if (r.action == "delete") {
    stato.reset();
    return;
  }
  if (!r.after.is_object()) return;
  if (!stato) {
    stato = r.after;
    return;
  }
  for (auto& [campo, valore] : riga_modifiche_elenca(r)) (*stato)[campo] = std::move(valore);
}

// The local row holding the same key values as an incoming image, or none. References
// are resolved here, through the identities the records found so far will take.
Risultato<std::optional<std::pair<std::int64_t, std::string>>> riga_con_chiave(const Connessione& c,
                                                                               const ChiaveUnica& k, const Json& img,
                                                                               const Rinomine& inverse) {
  using Trovata = std::optional<std::pair<std::int64_t, std::string>>;
  std::vector<ValoreSql> valori;
  std::string condizione;
  for (const auto& col : k.colonne) {
    auto it = img.find(col);
    if (it == img.end() || it->is_null()) return Trovata{};  // NULLs never collide
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.tabella, col));
    ValoreSql v;
    if (chiave) {
      if (!it->is_string()) return Trovata{};
      std::string uid = it->get<std::string>();
      if (auto r = inverse.find({chiave->tabellaRiferita, uid}); r != inverse.end()) uid = r->second;
      VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, uid));
      if (!id) return Trovata{};  // a parent this file lacks: no local row can hold it
      v = I(*id);
    } else {
      auto convertito = valore_colonna_converti(c, k.tabella, col, *it);
      if (!convertito.ok()) return Trovata{};  // a value no row can hold
      v = std::move(*convertito);
    }
    if (v.tipo == ValoreSql::Tipo::Nullo) return Trovata{};
    valori.push_back(std::move(v));
    if (!condizione.empty()) condizione += " AND ";
    condizione += identificatore_sql(col) + " = ?" + std::to_string(valori.size());
  }
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT rowid, global_uid FROM " + k.tabella + " WHERE " +
                                                       condizione + " LIMIT 1"));
  VLM_PROVA(s.lega_tutti(valori));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return Trovata{};
  return Trovata(std::pair{s.intero(0), s.testo(1)});
}

// The records of `righe` in the tables of `tabelle`, each folded.
Lati lati_raccogli(const std::vector<RigaPackage>& righe, const ChiaviPerTabella& tabelle) {
  Lati out;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid || !tabelle.count(r.entity)) continue;
    LatoRecord& l = out[{r.entity, *r.entityGlobalUid}];
    if (!l.letta && r.action != "create" && r.before.is_object()) l.inizio = r.before;
    l.letta = true;
    if (r.action == "delete") {
      l.eliminata = true;
      l.cambi.clear();
      l.finale.reset();
      continue;
    }
    if (!r.after.is_object()) continue;
    l.eliminata = false;
    for (auto& [campo, valore] : riga_modifiche_elenca(r)) l.cambi[campo] = std::move(valore);
    stato_avanza(l.finale, r);
  }
  return out;
}

// The values of a key's columns in an image (package form); none when one is missing or
// NULL: NULLs never collide.
std::optional<std::vector<Json>> chiave_valori(const ChiaveUnica& k, const Json& img) {
  if (!img.is_object()) return std::nullopt;
  std::vector<Json> out;
  for (const auto& col : k.colonne) {
    auto it = img.find(col);
    if (it == img.end() || it->is_null()) return std::nullopt;
    out.push_back(*it);
  }
  return out;
}

bool valori_uguali(const std::vector<Json>& a, const std::vector<Json>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!json_uguali(a[i], b[i])) return false;
  return true;
}

}  // namespace vlm::sync
