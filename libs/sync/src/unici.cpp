// Records that two workstations made offline with the same value of a unique key: merged
// under the incoming identity, silently when they say the same, else offered as one
// conflict; and a refusal for a unique key named by the record it meets.
#include "sync/unici.h"

#include "chiavi_valori.h"
#include "etichette.h"
#include "in_sospeso.h"
#include "lettore_hub.h"

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/raccolta.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace {

using namespace parametri;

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

// Only this file holds the record: it was created here and none of its commits has left
// this file or arrived from elsewhere. A commit set aside for an administrator (a user's
// role given by someone the hub would refuse, then redone) never left it.
Risultato<bool> solo_qui(const Connessione& c, const std::string& tabella, const std::string& uid) {
  VLM_ASSEGNA(std::int64_t altrove, intero_seleziona(c,
                                                     "SELECT COUNT(*) FROM audit_log WHERE +entity = ?1 AND "
                                                     "entity_global_uid = ?2 AND (local_seq IS NULL OR "
                                                     "(pushed_in_package IS NOT NULL AND pushed_in_package NOT "
                                                     "LIKE 'accantonata/%'))",
                                                     {T(tabella), T(uid)}));
  if (altrove > 0) return false;
  VLM_ASSEGNA(std::string id, in_sospeso_id(c, tabella, uid));
  if (id == "[]") return false;
  VLM_ASSEGNA(std::int64_t creata, intero_seleziona(c,
                                                    "SELECT COUNT(*) FROM audit_log WHERE " + in_sospeso_condizione(3) +
                                                        " AND +entity = ?1 AND entity_global_uid = ?2 AND action = "
                                                        "'create'",
                                                    {T(tabella), T(uid), T(id)}));
  return creata > 0;
}

// The unique keys of each table, and the records of those tables that this file's rows make.
struct ChiaviCreate {
  ChiaviPerTabella perTabella;
  std::set<ChiaveRecord> createQui;
};

Risultato<ChiaviCreate> chiavi_create_leggi(const Connessione& c, const std::vector<RigaPackage>& locali) {
  ChiaviCreate out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  for (const auto& k : *chiavi) out.perTabella[k.tabella].push_back(&k);
  for (const auto& r : locali)
    if (r.entityGlobalUid && r.action == "create" && out.perTabella.count(r.entity))
      out.createQui.insert({r.entity, *r.entityGlobalUid});
  return out;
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

}  // namespace

Rinomine rinomine_di(const std::vector<Unificazione>& u) {
  Rinomine m;
  for (const auto& x : u) m[{x.tabella, x.uidMio}] = x.uidLoro;
  return m;
}

Risultato<std::vector<Unificazione>> unificazioni_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                                         const std::vector<RigaPackage>& in_arrivo, LettoreHub* hub) {
  std::vector<Unificazione> out;
  if (in_arrivo.empty() || (locali.empty() && !hub)) return out;
  // Only a record created here and still unpushed can take another identity.
  VLM_ASSEGNA(ChiaviCreate chiavi_create, chiavi_create_leggi(c, locali));
  const ChiaviPerTabella& per_tabella = chiavi_create.perTabella;
  const std::set<ChiaveRecord>& create_qui = chiavi_create.createQui;
  if (create_qui.empty() && !hub) return out;
  // Every record the local rows name: one of them has work of this file on it.
  std::set<ChiaveRecord> nominati_qui;
  for (const auto& r : locali)
    if (r.entityGlobalUid) nominati_qui.insert({r.entity, *r.entityGlobalUid});
  // Every record the incoming rows name: one of them is the hub's (its delete among them).
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) nominati_qui.insert({r.entity, *r.entityGlobalUid});
  // A record only this file holds, untouched here and by the incoming rows, that the hub
  // lacks: the hub's delete of it was excluded here.
  std::set<ChiaveRecord> rimasti_qui;
  auto rimasto_qui = [&](const ChiaveRecord& k) -> Risultato<bool> {
    if (!hub || nominati_qui.count(k)) return false;
    VLM_ASSEGNA(auto la, hub->rowid(k.first, k.second));
    return !la;
  };
  auto rifatto_qui = [&](const ChiaveRecord& k) -> Risultato<bool> {
    if (!hub) return false;
    VLM_ASSEGNA(auto la, hub->rowid(k.first, k.second));
    return !la;
  };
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
          if (usati.count(mio)) continue;
          if (create_qui.count(mio)) {
            VLM_ASSEGNA(bool solo, solo_qui(c, mio.first, mio.second));
            // Or a record the hub lacks that this file's unpushed work makes again (an
            // answer here kept it against the hub's delete): the hub never meets it twice.
            if (!solo) {
              VLM_ASSEGNA(bool rifatto, rifatto_qui(mio));
              if (!rifatto) continue;
            }
          } else {
            VLM_ASSEGNA(bool rimasto, rimasto_qui(mio));
            if (!rimasto) continue;
            rimasti_qui.insert(mio);
          }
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
    u.uguali = rimasti_qui.count({u.tabella, u.uidMio}) || (s.finale && contenuto_uguale(u.tabella, mia, *s.finale));
  }
  return out;
}

Risultato<Richiamati> riportabili_omonimi_raccogli(const Connessione& c, LettoreHub& hub,
                                                   const std::vector<RigaPackage>& locali,
                                                   const std::vector<RigaPackage>& in_arrivo,
                                                   const std::vector<Unificazione>& unificate) {
  Richiamati out;
  if (locali.empty() || in_arrivo.empty()) return out;
  VLM_ASSEGNA(ChiaviCreate chiavi_create, chiavi_create_leggi(c, locali));
  const ChiaviPerTabella& per_tabella = chiavi_create.perTabella;
  const std::set<ChiaveRecord>& create_qui = chiavi_create.createQui;
  if (create_qui.empty()) return out;
  // The records this file's work ends by deleting, as its delete found them; a record the
  // incoming rows name is theirs to bring.
  std::map<ChiaveRecord, const Json*> eliminate;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (r.action == "delete" && r.before.is_object())
      eliminate[k] = &r.before;
    else if (r.action != "delete")
      eliminate.erase(k);
  }
  if (eliminate.empty()) return out;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) eliminate.erase({r.entity, *r.entityGlobalUid});
  if (eliminate.empty()) return out;
  // Those above a record the incoming rows leave: an answer on the delete may bring them back.
  std::set<ChiaveRecord> riportabili;
  std::vector<std::pair<std::string, const Json*>> da_guardare;
  const std::map<ChiaveRecord, Json> ultime = immagini_ultime(in_arrivo);
  for (const auto& [k, img] : ultime)
    if (img.is_object()) da_guardare.emplace_back(k.first, &img);
  while (!da_guardare.empty()) {
    const auto [entita, img] = da_guardare.back();
    da_guardare.pop_back();
    VLM_ASSEGNA(auto genitori, genitori_di(c, entita, *img, false));
    for (const auto& g : genitori) {
      auto e = eliminate.find(g.genitore);
      if (e == eliminate.end() || !riportabili.insert(g.genitore).second) continue;
      da_guardare.emplace_back(g.genitore.first, e->second);
    }
  }
  Rinomine inverse;
  for (const auto& u : unificate) inverse[{u.tabella, u.uidLoro}] = u.uidMio;
  for (const auto& k : riportabili) {
    auto chiavi_k = per_tabella.find(k.first);
    if (chiavi_k == per_tabella.end()) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
    if (qui) continue;
    VLM_ASSEGNA(std::optional<Json> sul_hub, hub.immagine_di(k.first, k.second));
    if (!sul_hub || !sul_hub->is_object()) continue;
    bool incontra = false;
    for (const ChiaveUnica* chiave : chiavi_k->second) {
      VLM_ASSEGNA(auto riga, riga_con_chiave(c, *chiave, *sul_hub, inverse));
      if (!riga || riga->second == k.second) continue;
      const ChiaveRecord mio{k.first, riga->second};
      if (!create_qui.count(mio)) continue;
      VLM_ASSEGNA(bool solo, solo_qui(c, mio.first, mio.second));
      if (!solo) {
        VLM_ASSEGNA(auto la, hub.rowid(mio.first, mio.second));
        if (la) continue;
      }
      incontra = true;
      break;
    }
    if (!incontra) continue;
    VLM_ASSEGNA(std::optional<RigaPackage> riga, hub.riga_creazione(k.first, k.second, ""));
    if (!riga) continue;
    VLM_ASSEGNA(VersionePackage versione, hub.versione_ultima(k.first, k.second));
    out.aggiungi(std::move(*riga), std::move(versione));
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
  conflitti_ordina(conflitti);
}

Esito unificazioni_scrivi(const Connessione& c, const std::vector<Unificazione>& u) {
  for (const auto& x : u) {
    VLM_PROVA(entita_sync_verifica(x.tabella));
    VLM_PROVA(comando_esegui(c, "UPDATE " + x.tabella + " SET global_uid = ?1 WHERE rowid = ?2 AND global_uid = ?3",
                             {T(x.uidLoro), I(x.rowid), T(x.uidMio)}));
    // The commits keep their images as typed; they are filed under the identity the
    // record now has, which is the one they travel under.
    VLM_ASSEGNA(std::string id, in_sospeso_id(c, x.tabella, x.uidMio));
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET entity_global_uid = ?1 WHERE id IN (" + commit_di_global_uid(3, 4) +
                                 ") AND +entity = ?2 AND +entity_global_uid = ?3",
                             {T(x.uidLoro), T(x.tabella), T(x.uidMio), T(id)}));
    in_sospeso_rinomina(c, x.tabella, x.uidMio, x.uidLoro);
    if (x.tabella == "user_profile")
      VLM_PROVA(comando_esegui(c, "UPDATE version SET author_global_uid = ?1 WHERE author_global_uid = ?2",
                               {T(x.uidLoro), T(x.uidMio)}));
  }
  return successo();
}

namespace {

// The record of this file, other than `uid`, that holds a unique key's values of `img`
// (package form): its global uid and its label here. None when no record holds them.
Risultato<std::optional<std::pair<std::string, std::string>>> detentore_leggi(const Connessione& c,
                                                                              const std::string& entita,
                                                                              const std::string& uid, const Json& img) {
  using Trovato = std::optional<std::pair<std::string, std::string>>;
  if (!entita_sync_verifica(entita).ok()) return Trovato{};
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  for (const auto& k : *chiavi) {
    if (k.tabella != entita) continue;
    VLM_ASSEGNA(auto riga, riga_con_chiave(c, k, img, {}));
    if (!riga || riga->second == uid) continue;
    VLM_ASSEGNA(std::string etichetta, etichetta_locale(c, {entita, riga->second}));
    return Trovato(std::pair{riga->second, std::move(etichetta)});
  }
  return Trovato{};
}

}  // namespace

Errore collisione_nominata(const Connessione& c, Errore e, const std::vector<RigaPackage>& righe,
                           std::string_view chiave) {
  if (e.key() != "db.unique") return e;
  Errore out{std::string(chiave)};
  std::string entita, uid;
  if (auto it = e.params().find("entity"); it != e.params().end() && it->second.is_string())
    entita = it->second.get<std::string>();
  if (auto it = e.params().find("entityGlobalUid"); it != e.params().end() && it->second.is_string())
    uid = it->second.get<std::string>();
  // The record as the rows leave it: the row this database holds with their changes over
  // it, or the rows' own images for a record it lacks.
  std::optional<Json> img;
  if (entita_sync_verifica(entita).ok())
    if (auto locale = riga_locale_leggi(c, entita, uid); locale.ok()) img = std::move(locale->immagine);
  Etichette etichette;
  const Json* ultima = nullptr;  // the record's last image among the rows
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    if (r.after.is_object()) etichette[*r.entityGlobalUid] = etichetta_di(r.after);
    if (r.entity == entita && *r.entityGlobalUid == uid && r.action != "delete") {
      stato_avanza(img, r);
      if (r.after.is_object()) ultima = &r.after;
    }
  }
  // A unique value the record gave up for the moment, to be written whole, is the one its
  // rows give it.
  if (img && img->is_object())
    for (auto& [nome, valore] : img->items())
      if (valore_ceduto_e(valore)) {
        const Json* dato = nullptr;
        if (ultima)
          if (auto it = ultima->find(nome); it != ultima->end()) dato = &*it;
        valore = dato ? *dato : Json(nullptr);
      }
  std::string etichetta;
  if (img && entita_sync_verifica(entita).ok()) {
    LettureEtichette letture(c);
    if (auto x = etichetta_record(c, letture, etichette, entita, &*img); x.ok()) etichetta = std::move(*x);
  }
  out.imposta("entity", entita);
  out.imposta("entityGlobalUid", uid);
  out.imposta("label", etichetta);
  // On a pull, the record of this file that holds the place, by its label here: the one
  // the way out asks the user to change or remove. Where none is found the text names the
  // incoming record's label in its place.
  if (chiave == "sync.pull_collides") {
    std::optional<std::pair<std::string, std::string>> detentore;
    if (img)
      if (auto x = detentore_leggi(c, entita, uid, *img); x.ok()) detentore = std::move(*x);
    if (detentore) out.imposta("holderGlobalUid", detentore->first);
    out.imposta("holderLabel", detentore ? detentore->second : etichetta);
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
