#include "sync/unici.h"

#include "pull_interno.h"

#include "db/identificatori.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/raccolta.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace {

using namespace parametri;

std::atomic<const std::vector<ChiaveUnica>*> CHIAVI_UNICHE{nullptr};

Risultato<std::vector<ChiaveUnica>> chiavi_uniche_leggi(const Connessione& c) {
  std::vector<ChiaveUnica> out;
  for (auto t : TABELLE_TRACCIATE) {
    const std::string tabella(t);
    std::vector<std::pair<std::string, std::string>> indici;  // name, origin
    {
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(c, "SELECT name, origin FROM pragma_index_list(?1) WHERE \"unique\" = 1"));
      VLM_PROVA(s.lega(1, T(tabella)));
      VLM_PROVA(s.per_riga([&] { indici.emplace_back(s.testo(0), s.testo(1)); }));
    }
    bool chiave_primaria_indice = false;
    for (const auto& [indice, origine] : indici) {
      if (origine == "pk") chiave_primaria_indice = true;
      ChiaveUnica k{tabella, {}};
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno"));
      VLM_PROVA(s.lega(1, T(indice)));
      VLM_PROVA(s.per_riga([&] { k.colonne.push_back(s.testo(0)); }));
      // The global uid is the identity itself; an index over an expression names no column.
      if (k.colonne.empty() || (k.colonne.size() == 1 && k.colonne[0] == "global_uid")) continue;
      out.push_back(std::move(k));
    }
    if (chiave_primaria_indice) continue;
    // An INTEGER PRIMARY KEY is the rowid and has no index: one that is not the table's
    // own "id" (a subtype row keyed by its document) is a unique key all the same.
    std::vector<std::string> pk;
    {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT name FROM pragma_table_info(?1) WHERE pk > 0"));
      VLM_PROVA(s.lega(1, T(tabella)));
      VLM_PROVA(s.per_riga([&] { pk.push_back(s.testo(0)); }));
    }
    if (pk.size() == 1 && pk[0] != "id") out.push_back({tabella, pk});
  }
  return out;
}

// Members that say nothing about what a record holds: identity, stamps, secrets.
bool contabile(const std::string& tabella, const std::string& campo) {
  static const std::set<std::string> sempre{"id", "global_uid", "created_at", "created_by", "updated_at", "updated_by"};
  if (sempre.count(campo)) return true;
  if (tabella == "user_profile" && campo == "password_hash") return true;
  if (tabella == "project" && (campo == "sync_secret" || campo == "sync_fingerprint")) return true;
  return false;
}

bool contenuto_uguale(const std::string& tabella, const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object()) return false;
  for (const auto* x : {&a, &b}) {
    const Json& altro = x == &a ? b : a;
    for (const auto& [campo, valore] : x->items()) {
      if (contabile(tabella, campo)) continue;
      auto it = altro.find(campo);
      if (it == altro.end() || !json_uguali(*it, valore)) return false;
    }
  }
  return true;
}

// The state an incoming record ends in: the pull writes each record's net change, so only
// that state can meet a local record's key.
struct StatiInArrivo {
  std::optional<Json> finale;
};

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

// Only this file holds the record: it was created here and none of its commits has left
// this file or arrived from elsewhere.
Risultato<bool> solo_qui(const Connessione& c, const std::string& tabella, const std::string& uid) {
  VLM_ASSEGNA(std::int64_t altrove, intero_seleziona(c,
                                                     "SELECT COUNT(*) FROM audit_log WHERE entity = ?1 AND "
                                                     "entity_global_uid = ?2 AND (local_seq IS NULL OR "
                                                     "pushed_in_package IS NOT NULL)",
                                                     {T(tabella), T(uid)}));
  if (altrove > 0) return false;
  VLM_ASSEGNA(std::int64_t creata, intero_seleziona(c,
                                                    "SELECT COUNT(*) FROM audit_log WHERE entity = ?1 AND "
                                                    "entity_global_uid = ?2 AND action = 'create' AND local_seq IS "
                                                    "NOT NULL AND pushed_in_package IS NULL",
                                                    {T(tabella), T(uid)}));
  return creata > 0;
}

// The references of an image (package form) to records that take another identity.
Esito riferimenti_rinomina(const Connessione& c, const std::string& tabella, Json& img, const Rinomine& m) {
  if (!img.is_object() || m.empty()) return successo();
  for (auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, tabella, campo));
    if (!chiave) continue;
    auto it = m.find({chiave->tabellaRiferita, valore.get<std::string>()});
    if (it != m.end()) valore = it->second;
  }
  return successo();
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

}  // namespace

Rinomine rinomine_di(const std::vector<Unificazione>& u) {
  Rinomine m;
  for (const auto& x : u) m[{x.tabella, x.uidMio}] = x.uidLoro;
  return m;
}

Risultato<const std::vector<ChiaveUnica>*> chiavi_uniche(const Connessione& c) {
  if (const auto* k = CHIAVI_UNICHE.load(std::memory_order_acquire)) return k;
  VLM_ASSEGNA(std::vector<ChiaveUnica> lette, chiavi_uniche_leggi(c));
  auto nuove = std::make_unique<const std::vector<ChiaveUnica>>(std::move(lette));
  const std::vector<ChiaveUnica>* atteso = nullptr;
  if (!CHIAVI_UNICHE.compare_exchange_strong(atteso, nuove.get(), std::memory_order_acq_rel)) return atteso;
  return nuove.release();
}

Risultato<std::vector<Unificazione>> unificazioni_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                                         const std::vector<RigaPackage>& in_arrivo) {
  std::vector<Unificazione> out;
  if (locali.empty() || in_arrivo.empty()) return out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::map<std::string, std::vector<const ChiaveUnica*>> per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  // Only a record created here and still unpushed can take another identity.
  std::set<ChiaveRecord> create_qui;
  for (const auto& r : locali)
    if (r.entityGlobalUid && r.action == "create" && per_tabella.count(r.entity))
      create_qui.insert({r.entity, *r.entityGlobalUid});
  if (create_qui.empty()) return out;
  // The incoming records of those tables, in order of first appearance, with their states.
  std::vector<ChiaveRecord> ordine;
  std::map<ChiaveRecord, StatiInArrivo> stati;
  std::map<ChiaveRecord, std::optional<Json>> correnti;
  for (const auto& r : in_arrivo) {
    if (!r.entityGlobalUid || !per_tabella.count(r.entity)) continue;
    ChiaveRecord k{r.entity, *r.entityGlobalUid};
    auto [it, nuovo] = stati.try_emplace(k);
    if (nuovo) ordine.push_back(k);
    auto& stato = correnti[k];
    stato_avanza(stato, r);
    it->second.finale = stato;
  }
  std::set<ChiaveRecord> presi;  // incoming records already unified
  std::set<ChiaveRecord> usati;  // local records already unified
  Rinomine inverse;              // (table, uid there) -> uid here
  for (bool nuove = true; nuove;) {
    nuove = false;
    for (const auto& k : ordine) {
      if (presi.count(k)) continue;
      const auto& s = stati.at(k);
      // A record that ends deleted there holds no key: no collision.
      if (!s.finale) continue;
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
      if (qui) continue;  // this file holds the record itself
      std::optional<Unificazione> trovata;
      {
        const Json& img = *s.finale;
        for (const ChiaveUnica* chiave : per_tabella.at(k.first)) {
          VLM_ASSEGNA(auto riga, riga_con_chiave(c, *chiave, img, inverse));
          if (!riga || riga->second == k.second) continue;
          ChiaveRecord mio{k.first, riga->second};
          if (usati.count(mio) || !create_qui.count(mio)) continue;
          VLM_ASSEGNA(bool solo, solo_qui(c, mio.first, mio.second));
          if (!solo) continue;
          Unificazione u;
          u.tabella = k.first;
          u.uidMio = riga->second;
          u.uidLoro = k.second;
          u.rowid = riga->first;
          u.colonne = chiave->colonne;
          trovata = std::move(u);
          break;
        }
      }
      if (!trovata) continue;
      presi.insert(k);
      usati.insert({trovata->tabella, trovata->uidMio});
      inverse[{trovata->tabella, trovata->uidLoro}] = trovata->uidMio;
      out.push_back(std::move(*trovata));
      nuove = true;
    }
  }
  // What each local record holds against what the incoming one ends with.
  const Rinomine rinomine = rinomine_di(out);
  IstantaneeRipetute istantanee(c);
  for (auto& u : out) {
    const auto& s = stati.at({u.tabella, u.uidLoro});
    VLM_ASSEGNA(std::optional<Json> istantanea, istantanee.leggi(u.tabella, u.rowid));
    if (!istantanea) continue;
    u.etichettaMia = entita_etichetta_di(*istantanea);
    VLM_ASSEGNA(Json mia, immagine_in_global(c, u.tabella, *istantanea));
    VLM_PROVA(riferimenti_rinomina(c, u.tabella, mia, rinomine));
    u.uguali = s.finale && contenuto_uguale(u.tabella, mia, *s.finale);
  }
  return out;
}

Esito righe_rinomina(const Connessione& c, std::vector<RigaPackage>& righe, const std::vector<Unificazione>& u) {
  if (u.empty()) return successo();
  const Rinomine m = rinomine_di(u);
  for (auto& r : righe) {
    if (r.entityGlobalUid)
      if (auto it = m.find({r.entity, *r.entityGlobalUid}); it != m.end()) r.entityGlobalUid = it->second;
    for (Json* img : {&r.before, &r.after}) {
      if (!img->is_object()) continue;
      if (r.entityGlobalUid && img->contains("global_uid")) (*img)["global_uid"] = *r.entityGlobalUid;
      VLM_PROVA(riferimenti_rinomina(c, r.entity, *img, m));
    }
  }
  return successo();
}

Esito immagine_rinomina(const Connessione& c, const std::string& tabella, Json& img, const Rinomine& m) {
  return riferimenti_rinomina(c, tabella, img, m);
}

void conflitti_unificati(std::vector<ConflittoSync>& conflitti, const std::vector<Unificazione>& u) {
  if (u.empty()) return;
  std::set<ChiaveRecord> tolti;
  for (const auto& x : u) tolti.insert({x.tabella, x.uidLoro});
  conflitti.erase(std::remove_if(conflitti.begin(), conflitti.end(),
                                 [&](const ConflittoSync& k) {
                                   return tolti.count({k.entity, k.entityGlobalUid}) > 0;
                                 }),
                  conflitti.end());
  for (const auto& x : u) {
    if (x.uguali) continue;
    ConflittoSync k;
    k.entity = x.tabella;
    k.entityGlobalUid = x.uidLoro;
    k.tipo = TipoConflitto::ChiaveDoppia;
    k.campiChiave = x.colonne;
    k.etichettaMia = x.etichettaMia;
    conflitti.push_back(std::move(k));
  }
  std::stable_sort(conflitti.begin(), conflitti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
}

Esito unificazioni_scrivi(const Connessione& c, const std::vector<Unificazione>& u) {
  for (const auto& x : u) {
    VLM_PROVA(entita_sync_verifica(x.tabella));
    VLM_PROVA(comando_esegui(c, "UPDATE " + x.tabella + " SET global_uid = ?1 WHERE rowid = ?2 AND global_uid = ?3",
                             {T(x.uidLoro), I(x.rowid), T(x.uidMio)}));
    // The commits keep their images as typed; they are filed under the identity the
    // record now has, which is the one they travel under.
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET entity_global_uid = ?1 WHERE entity = ?2 AND entity_global_uid = ?3",
                             {T(x.uidLoro), T(x.tabella), T(x.uidMio)}));
    if (x.tabella == "user_profile")
      VLM_PROVA(comando_esegui(c, "UPDATE version SET author_global_uid = ?1 WHERE author_global_uid = ?2",
                               {T(x.uidLoro), T(x.uidMio)}));
  }
  return successo();
}

Errore collisione_nominata(const Connessione& c, Errore e, const std::vector<RigaPackage>& righe,
                           std::string_view chiave) {
  if (e.key() != "db.unique") return e;
  Errore out{std::string(chiave)};
  std::string entita, uid;
  if (auto it = e.params().find("entity"); it != e.params().end() && it->second.is_string())
    entita = it->second.get<std::string>();
  if (auto it = e.params().find("entityGlobalUid"); it != e.params().end() && it->second.is_string())
    uid = it->second.get<std::string>();
  const Json* immagine = nullptr;
  Etichette etichette;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid || !r.after.is_object()) continue;
    etichette[*r.entityGlobalUid] = entita_etichetta_di(r.after);
    if (r.entity == entita && *r.entityGlobalUid == uid) immagine = &r.after;
  }
  LettureEtichette letture(c);
  // A label that cannot be read through the references (a read failing) is the record's own.
  auto letta = etichetta_rifiuto(c, letture, etichette, entita, immagine);
  const std::string etichetta = letta.ok() ? *letta : (immagine ? entita_etichetta_di(*immagine) : std::string());
  out.imposta("entity", entita);
  out.imposta("entityGlobalUid", uid);
  out.imposta("label", etichetta);
  return out;
}

Risultato<std::vector<RigaPackage>> omonimi_hub_leggi(const Connessione& c, const Connessione& hub,
                                                      const std::vector<RigaPackage>& locali) {
  std::vector<RigaPackage> out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::map<std::string, std::vector<const ChiaveUnica*>> per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  std::set<ChiaveRecord> nominati;
  for (const auto& r : locali)
    if (r.entityGlobalUid) nominati.insert({r.entity, *r.entityGlobalUid});
  std::set<ChiaveRecord> visti;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid || r.action != "create" || !per_tabella.count(r.entity)) continue;
    if (!visti.insert({r.entity, *r.entityGlobalUid}).second) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, r.entity, *r.entityGlobalUid));
    if (!qui) continue;
    VLM_ASSEGNA(auto la, rowid_da_global_uid(hub, r.entity, *r.entityGlobalUid));
    if (la) continue;
    VLM_ASSEGNA(std::optional<Json> istantanea, entita_istantanea(c, r.entity, *qui));
    if (!istantanea) continue;
    VLM_ASSEGNA(Json mia, immagine_in_global(c, r.entity, *istantanea));
    for (const ChiaveUnica* chiave : per_tabella.at(r.entity)) {
      VLM_ASSEGNA(auto riga, riga_con_chiave(hub, *chiave, mia, {}));
      if (!riga || nominati.count({r.entity, riga->second})) continue;
      VLM_ASSEGNA(auto gia, rowid_da_global_uid(c, r.entity, riga->second));
      if (gia) continue;
      VLM_ASSEGNA(std::optional<Json> sua, entita_istantanea(hub, r.entity, riga->first));
      if (!sua) continue;
      RigaPackage x;
      x.entity = r.entity;
      x.entityGlobalUid = riga->second;
      x.action = "create";
      x.before = Json(nullptr);
      VLM_ASSEGNA(x.after, immagine_in_global(hub, r.entity, *sua));
      nominati.insert({r.entity, riga->second});
      out.push_back(std::move(x));
      break;
    }
  }
  return out;
}

const Unificazione* unificazione_di(const std::vector<Unificazione>& u, const std::string& tabella,
                                    const std::string& uid_loro) {
  for (const auto& x : u)
    if (x.tabella == tabella && x.uidLoro == uid_loro) return &x;
  return nullptr;
}

}  // namespace vlm::sync
