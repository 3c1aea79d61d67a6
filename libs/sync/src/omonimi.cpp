// The hub's records that hold the unique key of a record of this file's pending work, which
// this file passed by: read from the hub's database as incoming rows before a pull, or as
// the rows the push merges its records with.
#include "omonimi.h"

#include "chiavi_valori.h"

#include "db/versioni.h"
#include "sync/letture.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vlm::sync {

Risultato<std::vector<RigaPackage>> omonimi_hub_leggi(const Connessione& c, LettoreHub& hub,
                                                      const std::vector<RigaPackage>& locali) {
  std::vector<RigaPackage> out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::map<std::string, std::vector<const ChiaveUnica*>> per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  std::set<ChiaveRecord> nominati;
  for (const auto& r : locali)
    if (r.entityGlobalUid) nominati.insert({r.entity, *r.entityGlobalUid});
  // The records made here, still here and unknown to the hub, with their images.
  struct Candidato {
    const RigaPackage* riga;
    Json mia;
  };
  std::vector<Candidato> candidati;
  std::set<ChiaveRecord> visti;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid || r.action != "create" || !per_tabella.count(r.entity)) continue;
    if (!visti.insert({r.entity, *r.entityGlobalUid}).second) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, r.entity, *r.entityGlobalUid));
    if (!qui) continue;
    VLM_ASSEGNA(auto la, hub.rowid(r.entity, *r.entityGlobalUid));
    if (la) continue;
    VLM_ASSEGNA(std::optional<Json> istantanea, entita_istantanea(c, r.entity, *qui));
    if (!istantanea) continue;
    VLM_ASSEGNA(Json mia, immagine_in_global(c, r.entity, *istantanea));
    candidati.push_back({&r, std::move(mia)});
  }
  // A key that names a parent (a user's role) matches once the parent has taken the hub
  // record's identity: the records found rename the references of the others, until no
  // more is found.
  std::map<std::string, std::string> rinomine;  // uid here -> uid of the hub record it takes
  std::vector<bool> trovati(candidati.size(), false);
  for (bool nuove = true; nuove;) {
    nuove = false;
    for (std::size_t i = 0; i < candidati.size(); ++i) {
      if (trovati[i]) continue;
      const RigaPackage& r = *candidati[i].riga;
      Json mia = candidati[i].mia;
      if (!rinomine.empty())
        for (auto& [campo, valore] : mia.items()) {
          if (!valore.is_string()) continue;
          auto it = rinomine.find(valore.get<std::string>());
          if (it == rinomine.end()) continue;
          VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, campo));
          if (chiave) valore = it->second;
        }
      for (const ChiaveUnica* chiave : per_tabella.at(r.entity)) {
        VLM_ASSEGNA(const Connessione* h, hub.apri());
        VLM_ASSEGNA(auto riga, hub.nomina(riga_con_chiave(*h, *chiave, mia, {})));
        if (!riga || nominati.count({r.entity, riga->second})) continue;
        VLM_ASSEGNA(auto gia, rowid_da_global_uid(c, r.entity, riga->second));
        if (gia) continue;
        VLM_ASSEGNA(std::optional<RigaPackage> x, hub.riga_creazione(r.entity, riga->first, riga->second, ""));
        if (!x) continue;
        nominati.insert({r.entity, riga->second});
        rinomine[*r.entityGlobalUid] = riga->second;
        out.push_back(std::move(*x));
        trovati[i] = nuove = true;
        break;
      }
    }
  }
  return out;
}

namespace {

// A record of this file's pending work that the hub holds otherwise than this file (a
// change of it that this file excluded from an earlier pull): the push lays this file's
// changes over the hub's state of it. When that mix gives it the value of a unique key
// that another record holds on the hub, and that this file does not give it here, every
// push would be refused, and no package brings the hub's state again. The record then
// comes as the hub's change of it, from the state this file's work started from to the
// state the hub holds, so that the pull shows the two changes meeting on that key and one
// answer keeps one side's record whole.
Risultato<std::optional<RigaPackage>> proprio_passato(
    LettoreHub& hub, const std::vector<const ChiaveUnica*>& chiavi, const LatoRecord& lato, const ChiaveRecord& k,
    const Json& mia, const std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>& mio,
    const std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>& loro) {
  using Trovata = std::optional<RigaPackage>;
  if (lato.eliminata || !lato.inizio || !lato.inizio->is_object()) return Trovata{};
  // Only a change of a key's column can take another record's value.
  auto toccata = [&](const ChiaveUnica& chiave) {
    return std::any_of(chiave.colonne.begin(), chiave.colonne.end(),
                       [&](const std::string& col) { return lato.cambi.count(col) > 0; });
  };
  if (std::none_of(chiavi.begin(), chiavi.end(), [&](const ChiaveUnica* x) { return toccata(*x); })) return Trovata{};
  VLM_ASSEGNA(std::optional<Json> sua, hub.immagine_di(k.first, k.second));
  if (!sua) return Trovata{};
  Json globale = std::move(*sua);
  Json unita = globale;
  for (const auto& [campo, valore] : lato.cambi) unita[campo] = valore;
  for (const ChiaveUnica* chiave : chiavi) {
    if (!toccata(*chiave)) continue;
    const auto valori = chiave_valori(*chiave, unita);
    if (!valori) continue;
    if (auto mie = chiave_valori(*chiave, mia); mie && valori_uguali(*mie, *valori)) continue;
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(auto riga, hub.nomina(riga_con_chiave(*h, *chiave, unita, {})));
    if (!riga || riga->second == k.second) continue;
    // A record that pending work here or the incoming rows delete or give other values of
    // the key leaves them free.
    const ChiaveRecord altro{k.first, riga->second};
    auto libera = [&](const auto& lati) {
      auto it = lati.find(altro);
      if (it == lati.end()) return false;
      if (it->second.eliminata) return true;
      return std::any_of(chiave->colonne.begin(), chiave->colonne.end(),
                         [&](const std::string& col) { return it->second.campiCambiati.count(col) > 0; });
    };
    if (libera(mio) || libera(loro)) continue;
    RigaPackage r;
    r.entity = k.first;
    r.entityGlobalUid = k.second;
    r.action = "update";
    r.before = *lato.inizio;
    r.after = std::move(globale);
    return Trovata(std::move(r));
  }
  return Trovata{};
}

}  // namespace

Risultato<Richiamati> omonimi_passati_raccogli(const Connessione& c, LettoreHub& lettore,
                                               const std::vector<RigaPackage>& locali, const Riepiloghi& mio,
                                               const std::vector<RigaPackage>& in_arrivo) {
  Richiamati out;
  if (locali.empty()) return out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::map<std::string, std::vector<const ChiaveUnica*>> per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  const auto loro = righe_riassumi(in_arrivo);
  const Lati lati = lati_raccogli(locali, per_tabella);
  // The records of this file's pending work that hold a unique key, in the order of their
  // first row; those made here in it.
  std::vector<ChiaveRecord> candidati;
  std::set<ChiaveRecord> creati;
  {
    std::set<ChiaveRecord> visti;
    for (const auto& r : locali) {
      if (!r.entityGlobalUid || !per_tabella.count(r.entity)) continue;
      ChiaveRecord k{r.entity, *r.entityGlobalUid};
      if (r.action == "create") creati.insert(k);
      if (visti.insert(k).second) candidati.push_back(std::move(k));
    }
  }
  if (candidati.empty()) return out;
  const Connessione* hub = nullptr;
  auto danneggiato = [&](Errore e) { return lettore.errore(std::move(e)); };
  std::set<ChiaveRecord> portati;
  for (const auto& k : candidati) {
    const auto& [t, uid] = k;
    if (mio.at(k).eliminata) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, t, uid));
    if (!qui) continue;
    VLM_ASSEGNA(std::optional<Json> istantanea, entita_istantanea(c, t, *qui));
    if (!istantanea) continue;
    VLM_ASSEGNA(Json mia, immagine_in_global(c, t, *istantanea));
    if (!hub) {
      VLM_ASSEGNA(hub, lettore.apri());
    }
    if (!creati.count(k) && !loro.count(k)) {
      auto propria = proprio_passato(lettore, per_tabella.at(t), lati.at(k), k, mia, mio, loro);
      if (!propria.ok()) return danneggiato(std::move(propria).errore());
      if (*propria) {
        VLM_ASSEGNA(VersionePackage versione, lettore.versione_ultima(t, uid));
        portati.insert(k);
        out.aggiungi(std::move(**propria), std::move(versione));
      }
    }
    for (const ChiaveUnica* chiave : per_tabella.at(t)) {
      auto trovata = riga_con_chiave(*hub, *chiave, mia, {});
      if (!trovata.ok()) return danneggiato(std::move(trovata).errore());
      if (!*trovata || (*trovata)->second == uid) continue;
      const auto [rowid_la, uid_la] = **trovata;
      ChiaveRecord altro{t, uid_la};
      // A record that pending work here or the incoming rows change meets this one there.
      if (mio.count(altro) || loro.count(altro) || portati.count(altro)) continue;
      VLM_ASSEGNA(auto gia, rowid_da_global_uid(c, t, uid_la));
      // A record made here takes the identity of one this file lacks when it is pushed.
      if (!gia && creati.count(k)) continue;
      VLM_ASSEGNA(std::optional<Json> globale, lettore.immagine(t, rowid_la));
      if (!globale) continue;
      RigaPackage riga;
      riga.entity = t;
      riga.entityGlobalUid = uid_la;
      if (gia) {
        // Held here with other values of the key: only the key's values come from the hub,
        // the rest of what the exclusion kept stays.
        VLM_ASSEGNA(RigaLocale locale, riga_locale_leggi(c, t, uid_la));
        if (!locale.immagine) continue;
        Json dopo = *locale.immagine;
        for (const auto& col : chiave->colonne)
          if (auto v = globale->find(col); v != globale->end()) dopo[col] = *v;
        if (json_uguali(dopo, *locale.immagine)) continue;
        riga.action = "update";
        riga.before = std::move(*locale.immagine);
        riga.after = std::move(dopo);
      } else {
        riga.action = "create";
        riga.before = Json(nullptr);
        riga.after = std::move(*globale);
      }
      VLM_ASSEGNA(VersionePackage versione, lettore.versione_ultima(t, uid_la));
      portati.insert(std::move(altro));
      out.aggiungi(std::move(riga), std::move(versione));
    }
  }
  return out;
}
}  // namespace vlm::sync
