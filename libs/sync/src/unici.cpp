#include "sync/unici.h"

#include "pull_interno.h"

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/hub.h"
#include "sync/pull.h"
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

// One side's rows of a record, folded: the state they end in and the members they change.
struct LatoRecord {
  std::optional<Json> finale;
  std::map<std::string, Json> cambi;  // member -> the newest value the side gave it
  bool eliminata = false;
  std::optional<Json> inizio;  // the state before the side's first row, when it had one
  bool letta = false;          // a row of the record was folded
};
using Lati = std::map<ChiaveRecord, LatoRecord>;

// The records of `righe` in the tables of `tabelle`, each folded.
Lati lati_raccogli(const std::vector<RigaPackage>& righe,
                   const std::map<std::string, std::vector<const ChiaveUnica*>>& tabelle) {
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
                                                         const std::vector<RigaPackage>& in_arrivo, LettoreHub* hub) {
  std::vector<Unificazione> out;
  if (in_arrivo.empty() || (locali.empty() && !hub)) return out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::map<std::string, std::vector<const ChiaveUnica*>> per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  // Only a record created here and still unpushed can take another identity.
  std::set<ChiaveRecord> create_qui;
  for (const auto& r : locali)
    if (r.entityGlobalUid && r.action == "create" && per_tabella.count(r.entity))
      create_qui.insert({r.entity, *r.entityGlobalUid});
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
            if (!solo) continue;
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

namespace {

// The unique keys of each table that has any.
using ChiaviPerTabella = std::map<std::string, std::vector<const ChiaveUnica*>>;

// The state the other side holds a record in: the state this file last had it in with
// that side's changes over it. The after image of its last row is its author's view,
// which may predate a change that reached the hub before it (a move made elsewhere).
Json immagine_loro(const LatoRecord& m, const LatoRecord& l) {
  Json img = *l.finale;
  if (m.inizio && m.inizio->is_object()) {
    img = *m.inizio;
    for (const auto& [campo, valore] : l.cambi) img[campo] = valore;
  }
  return img;
}

// What the key conflicts of a pull read of this file and of the incoming rows, each read
// once, on first need.
struct LettureChiavi {
  LettureChiavi(const Connessione& conn, const std::vector<RigaPackage>& righe_in, const Lati& lati_loro,
                const std::vector<Unificazione>& unificate, bool unificazioni_scritte,
                const std::vector<ConflittoSync>& conflitti)
      : c(conn), in_arrivo(righe_in), loro(lati_loro) {
    // The records the incoming rows delete that "keep mine" on a delete made there keeps
    // here: the deleted record and every record beneath it. Until that answer is given,
    // such a record still holds its key's values.
    for (const auto& k : conflitti) {
      if (k.tipo != TipoConflitto::EliminaVsModifica || k.eliminaMio) continue;
      tenibili.insert({k.entity, k.entityGlobalUid});
      for (const auto& f : k.figli) tenibili.insert({f.entity, f.entityGlobalUid});
    }
    // Until the unifications are written, this file holds the unified records under its own
    // uids: its rows are read through them, and its images name the incoming ones.
    if (!unificazioni_scritte) {
      rinomine = rinomine_di(unificate);
      for (const auto& u : unificate) inverse[{u.tabella, u.uidLoro}] = u.uidMio;
    }
  }

  Risultato<std::optional<Json>> immagine_locale(const ChiaveRecord& k) {
    auto mia = inverse.find(k);
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, mia != inverse.end() ? mia->second : k.second));
    if (r.immagine && !rinomine.empty()) VLM_PROVA(immagine_rinomina(c, k.first, *r.immagine, rinomine));
    return r.immagine;
  }

  // The labels, read only once a conflict is found: the incoming records' own, and this
  // file's records read once each.
  Risultato<std::string> etichetta(const std::string& tabella, const Json& img) {
    if (!letture) {
      letture.emplace(c);
      for (const auto& r : in_arrivo)
        if (r.entityGlobalUid && r.after.is_object()) etichette[*r.entityGlobalUid] = etichetta_di(r.after);
    }
    return etichetta_record(c, *letture, etichette, tabella, &img);
  }

  // The state each incoming record of a table ends in after the pull (its local row with
  // the incoming changes over it), built on first need.
  Risultato<const std::vector<std::pair<std::string, Json>>*> finali_di(const std::string& tabella) {
    if (auto it = finali.find(tabella); it != finali.end()) return &it->second;
    std::vector<std::pair<std::string, Json>> v;
    for (auto it = loro.lower_bound({tabella, std::string()}); it != loro.end() && it->first.first == tabella; ++it) {
      if (it->second.eliminata || !it->second.finale) continue;
      VLM_ASSEGNA(std::optional<Json> qui, immagine_locale(it->first));
      Json img = qui ? std::move(*qui) : *it->second.finale;
      for (const auto& [campo, valore] : it->second.cambi) img[campo] = valore;
      v.emplace_back(it->first.second, std::move(img));
    }
    return &finali.emplace(tabella, std::move(v)).first->second;
  }

  // The label of the record other than `se` that holds `valori` once the pull is applied.
  Risultato<std::optional<std::string>> titolare(const ChiaveUnica& chiave, const Json& unita,
                                                 const std::vector<Json>& valori, const std::string& se) {
    using Trovato = std::optional<std::string>;
    VLM_ASSEGNA(const auto* arrivano, finali_di(chiave.tabella));
    for (const auto& [uid, img] : *arrivano) {
      if (uid == se) continue;
      auto v = chiave_valori(chiave, img);
      if (!v || !valori_uguali(*v, valori)) continue;
      VLM_ASSEGNA(std::string e, etichetta(chiave.tabella, img));
      return Trovato(std::move(e));
    }
    VLM_ASSEGNA(auto riga, riga_con_chiave(c, chiave, unita, inverse));
    if (!riga) return Trovato{};
    std::string uid = riga->second;
    if (auto r = rinomine.find({chiave.tabella, uid}); r != rinomine.end()) uid = r->second;
    // A record the pull changes holds what its state above holds; one it deletes holds
    // nothing, unless an answer may keep it here.
    if (uid == se) return Trovato{};
    if (auto l = loro.find({chiave.tabella, uid});
        l != loro.end() && !(l->second.eliminata && tenibili.count({chiave.tabella, uid})))
      return Trovato{};
    VLM_ASSEGNA(std::optional<Json> img, immagine_locale({chiave.tabella, uid}));
    if (!img) return Trovato{};
    VLM_ASSEGNA(std::string e, etichetta(chiave.tabella, *img));
    return Trovato(std::move(e));
  }

  const Connessione& c;
  const std::vector<RigaPackage>& in_arrivo;
  const Lati& loro;
  std::set<ChiaveRecord> tenibili;
  Rinomine rinomine, inverse;
  Etichette etichette;
  std::optional<LettureEtichette> letture;
  std::map<std::string, std::vector<std::pair<std::string, Json>>> finali;
};

// The "chiaveDoppia" conflicts found, and the records tied into one of them.
struct ChiaviContese {
  std::vector<ConflittoSync> nuovi;
  std::set<ChiaveRecord> legati;
};

// The representative of the group of `k`, the path to it shortened on the way.
ChiaveRecord capo_di(std::map<ChiaveRecord, ChiaveRecord>& sopra, const ChiaveRecord& k) {
  auto it = sopra.find(k);
  if (it == sopra.end() || it->second == k) return k;
  ChiaveRecord r = capo_di(sopra, it->second);
  sopra[k] = r;
  return r;
}

// Records both sides changed, a key's columns among the changes, that some mix of the
// answers would give the values another such record takes under another mix (two keys
// swapped here and passed on otherwise there): each side holds them apart, so they are
// tied into one conflict whose answer keeps one side's records whole.
Esito scambi_legati_rileva(LettureChiavi& letture, const Lati& mio, const Lati& loro,
                           const ChiaviPerTabella& per_tabella, const std::set<ChiaveRecord>& decisi,
                           ChiaviContese& out) {
  std::map<ChiaveRecord, ChiaveRecord> sopra;
  std::map<ChiaveRecord, const ChiaveUnica*> chiave_legante;
  std::map<ChiaveRecord, Json> immagini_qui;
  {
    std::map<std::pair<const ChiaveUnica*, std::string>, ChiaveRecord> tenuti_da;
    for (const auto& [k, m] : mio) {
      if (m.eliminata || decisi.count(k)) continue;
      auto l = loro.find(k);
      if (l == loro.end() || l->second.eliminata || !l->second.finale) continue;
      std::optional<Json> qui;
      bool letta = false;
      for (const ChiaveUnica* chiave : per_tabella.at(k.first)) {
        bool toccata = false;
        for (const auto& col : chiave->colonne) toccata = toccata || m.cambi.count(col) || l->second.cambi.count(col);
        if (!toccata) continue;
        if (!letta) {
          VLM_ASSEGNA(qui, letture.immagine_locale(k));
          letta = true;
          if (qui) immagini_qui[k] = *qui;
        }
        if (!qui) break;
        const Json loro_img = immagine_loro(m, l->second);
        // The columns where the two sides end apart: each takes either side's value.
        std::vector<std::string> diverse;
        for (const auto& col : chiave->colonne) {
          auto a = qui->find(col);
          auto b = loro_img.find(col);
          if (a == qui->end() || b == loro_img.end() || !json_uguali(*a, *b)) diverse.push_back(col);
        }
        if (diverse.empty() || diverse.size() > 8) continue;
        for (std::size_t scelta = 0; scelta < (std::size_t{1} << diverse.size()); ++scelta) {
          Json unita = *qui;
          for (std::size_t i = 0; i < diverse.size(); ++i)
            if ((scelta >> i) & 1) {
              auto b = loro_img.find(diverse[i]);
              unita[diverse[i]] = b == loro_img.end() ? Json(nullptr) : *b;
            }
          auto valori = chiave_valori(*chiave, unita);
          if (!valori) continue;
          auto [it, nuovo] = tenuti_da.try_emplace({chiave, Json(*valori).dump()}, k);
          if (nuovo) continue;
          const ChiaveRecord a = capo_di(sopra, it->second), b = capo_di(sopra, k);
          if (a == b) continue;
          sopra[std::max(a, b)] = std::min(a, b);
          chiave_legante[std::min(a, b)] = chiave;
        }
      }
    }
  }
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> gruppi;
  for (const auto& [k, _] : sopra) gruppi[capo_di(sopra, k)].push_back(k);
  for (auto& [r, membri] : gruppi) {
    std::sort(membri.begin(), membri.end());
    membri.erase(std::remove(membri.begin(), membri.end(), r), membri.end());
    if (membri.empty()) continue;
    ConflittoSync x;
    x.entity = r.first;
    x.entityGlobalUid = r.second;
    x.tipo = TipoConflitto::ChiaveDoppia;
    x.campiChiave = chiave_legante.at(r)->colonne;
    VLM_ASSEGNA(x.etichettaMia, letture.etichetta(r.first, immagini_qui.at(r)));
    VLM_ASSEGNA(std::string altro, letture.etichetta(membri.front().first, immagini_qui.at(membri.front())));
    x.etichettaAltro = std::move(altro);
    x.legati = membri;
    out.legati.insert(r);
    out.legati.insert(membri.begin(), membri.end());
    out.nuovi.push_back(std::move(x));
  }
  return successo();
}

// Records both sides changed in different fields whose two changes, merged field by field,
// would give them the value of a unique key that another record holds once the pull is
// applied: one "chiaveDoppia" conflict each, naming that other record.
Esito chiavi_unite_rileva(LettureChiavi& letture, const Lati& mio, const Lati& loro,
                          const ChiaviPerTabella& per_tabella, const std::set<ChiaveRecord>& decisi,
                          ChiaviContese& out) {
  for (const auto& [k, m] : mio) {
    if (m.eliminata || decisi.count(k) || out.legati.count(k)) continue;
    auto l = loro.find(k);
    if (l == loro.end() || l->second.eliminata || !l->second.finale) continue;
    std::optional<Json> qui;
    bool letta = false;
    for (const ChiaveUnica* chiave : per_tabella.at(k.first)) {
      // The key's columns the other side changed; of those, the ones this side changed to
      // another value, which the answers to their conflicts decide.
      std::vector<std::string> da_loro, contesi;
      bool anche_qui = false;
      for (const auto& col : chiave->colonne) {
        auto q = m.cambi.find(col);
        auto t = l->second.cambi.find(col);
        anche_qui = anche_qui || q != m.cambi.end();
        if (t == l->second.cambi.end()) continue;
        da_loro.push_back(col);
        if (q != m.cambi.end() && !json_uguali(q->second, t->second)) contesi.push_back(col);
      }
      if (da_loro.empty() || !anche_qui) continue;
      if (!letta) {
        VLM_ASSEGNA(qui, letture.immagine_locale(k));
        letta = true;
      }
      if (!qui) break;
      const auto mie = chiave_valori(*chiave, *qui);
      const auto sue = chiave_valori(*chiave, immagine_loro(m, l->second));
      std::optional<std::string> altro;
      // Every way the answers to the contested columns can merge the two changes.
      for (std::size_t scelta = 0; scelta < (std::size_t{1} << contesi.size()) && !altro; ++scelta) {
        Json unita = *qui;
        for (const auto& col : da_loro) {
          auto p = std::find(contesi.begin(), contesi.end(), col);
          if (p != contesi.end() && !((scelta >> (p - contesi.begin())) & 1)) continue;
          unita[col] = l->second.cambi.at(col);
        }
        auto valori = chiave_valori(*chiave, unita);
        // Either side's own value is no merge: the other side holds the record with it.
        if (!valori || (mie && valori_uguali(*valori, *mie)) || (sue && valori_uguali(*valori, *sue))) continue;
        VLM_ASSEGNA(altro, letture.titolare(*chiave, unita, *valori, k.second));
      }
      if (!altro) continue;
      ConflittoSync x;
      x.entity = k.first;
      x.entityGlobalUid = k.second;
      x.tipo = TipoConflitto::ChiaveDoppia;
      x.campiChiave = chiave->colonne;
      VLM_ASSEGNA(x.etichettaMia, letture.etichetta(k.first, *qui));
      x.etichettaAltro = std::move(altro);
      out.nuovi.push_back(std::move(x));
      break;
    }
  }
  return successo();
}

// One answer decides the record whole: its field conflicts give way to the new ones.
void conflitti_chiave_sostituisci(std::vector<ConflittoSync>& conflitti, ChiaviContese contese) {
  std::set<ChiaveRecord> tolti = std::move(contese.legati);
  for (const auto& x : contese.nuovi) tolti.insert({x.entity, x.entityGlobalUid});
  conflitti.erase(std::remove_if(conflitti.begin(), conflitti.end(),
                                 [&](const ConflittoSync& k) {
                                   return tolti.count({k.entity, k.entityGlobalUid}) > 0;
                                 }),
                  conflitti.end());
  for (auto& x : contese.nuovi) conflitti.push_back(std::move(x));
  std::stable_sort(conflitti.begin(), conflitti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
}

}  // namespace

Esito conflitti_chiavi_unite(const Connessione& c, const std::vector<RigaPackage>& locali,
                             const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                             bool unificazioni_scritte, std::vector<ConflittoSync>& conflitti) {
  if (locali.empty() || in_arrivo.empty()) return successo();
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  ChiaviPerTabella per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  const Lati mio = lati_raccogli(locali, per_tabella);
  if (mio.empty()) return successo();
  const Lati loro = lati_raccogli(in_arrivo, per_tabella);
  // A record that one answer already decides whole (a delete, an approved record, a key
  // made on both sides) is never a field-by-field merge.
  std::set<ChiaveRecord> decisi;
  for (const auto& k : conflitti)
    if (k.tipo != TipoConflitto::CampoDiverso) decisi.insert({k.entity, k.entityGlobalUid});
  for (const auto& u : unificate) decisi.insert({u.tabella, u.uidLoro});
  LettureChiavi letture(c, in_arrivo, loro, unificate, unificazioni_scritte, conflitti);
  ChiaviContese contese;
  VLM_PROVA(scambi_legati_rileva(letture, mio, loro, per_tabella, decisi, contese));
  VLM_PROVA(chiavi_unite_rileva(letture, mio, loro, per_tabella, decisi, contese));
  if (contese.nuovi.empty()) return successo();
  conflitti_chiave_sostituisci(conflitti, std::move(contese));
  return successo();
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
  // The record as the rows leave it: the row this database holds with their changes over
  // it, or the rows' own images for a record it lacks.
  std::optional<Json> img;
  if (entita_sync_verifica(entita).ok())
    if (auto locale = riga_locale_leggi(c, entita, uid); locale.ok()) img = std::move(locale->immagine);
  Etichette etichette;
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    if (r.after.is_object()) etichette[*r.entityGlobalUid] = etichetta_di(r.after);
    if (r.entity == entita && *r.entityGlobalUid == uid && r.action != "delete") stato_avanza(img, r);
  }
  std::string etichetta;
  if (img && entita_sync_verifica(entita).ok()) {
    LettureEtichette letture(c);
    if (auto x = etichetta_record(c, letture, etichette, entita, &*img); x.ok()) etichetta = std::move(*x);
  }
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
    VLM_ASSEGNA(auto la, rowid_da_global_uid(hub, r.entity, *r.entityGlobalUid));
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
        rinomine[*r.entityGlobalUid] = riga->second;
        out.push_back(std::move(x));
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
    const Connessione& hub, const std::vector<const ChiaveUnica*>& chiavi, const LatoRecord& lato,
    const ChiaveRecord& k, const Json& mia,
    const std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>& mio,
    const std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>& loro) {
  using Trovata = std::optional<RigaPackage>;
  if (lato.eliminata || !lato.inizio || !lato.inizio->is_object()) return Trovata{};
  // Only a change of a key's column can take another record's value.
  auto toccata = [&](const ChiaveUnica& chiave) {
    return std::any_of(chiave.colonne.begin(), chiave.colonne.end(),
                       [&](const std::string& col) { return lato.cambi.count(col) > 0; });
  };
  if (std::none_of(chiavi.begin(), chiavi.end(), [&](const ChiaveUnica* x) { return toccata(*x); })) return Trovata{};
  VLM_ASSEGNA(auto la, rowid_da_global_uid(hub, k.first, k.second));
  if (!la) return Trovata{};
  VLM_ASSEGNA(std::optional<Json> sua, entita_istantanea(hub, k.first, *la));
  if (!sua) return Trovata{};
  VLM_ASSEGNA(Json globale, immagine_in_global(hub, k.first, *sua));
  Json unita = globale;
  for (const auto& [campo, valore] : lato.cambi) unita[campo] = valore;
  for (const ChiaveUnica* chiave : chiavi) {
    if (!toccata(*chiave)) continue;
    const auto valori = chiave_valori(*chiave, unita);
    if (!valori) continue;
    if (auto mie = chiave_valori(*chiave, mia); mie && valori_uguali(*mie, *valori)) continue;
    VLM_ASSEGNA(auto riga, riga_con_chiave(hub, *chiave, unita, {}));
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
                                               const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo) {
  Richiamati out;
  if (locali.empty()) return out;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::map<std::string, std::vector<const ChiaveUnica*>> per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  const auto mio = righe_riassumi(locali);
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
  std::set<std::string> versioni;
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
      auto propria = proprio_passato(*hub, per_tabella.at(t), lati.at(k), k, mia, mio, loro);
      if (!propria.ok()) return danneggiato(std::move(propria).errore());
      if (*propria) {
        VLM_ASSEGNA(VersionePackage versione, lettore.versione_ultima(t, uid));
        (*propria)->versionUid = versione.versionUid;
        if (versioni.insert(versione.versionUid).second) out.versioni.push_back(std::move(versione));
        portati.insert(k);
        out.righe.push_back(std::move(**propria));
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
      riga.versionUid = versione.versionUid;
      if (versioni.insert(versione.versionUid).second) out.versioni.push_back(std::move(versione));
      portati.insert(std::move(altro));
      out.righe.push_back(std::move(riga));
    }
  }
  return out;
}

// -- chains of unique values ----------------------------------------------------------------

namespace {

// The members of a conflict: the record it is on and the records tied to it.
std::vector<ChiaveRecord> membri_di(const ConflittoSync& k) {
  std::vector<ChiaveRecord> out{{k.entity, k.entityGlobalUid}};
  out.insert(out.end(), k.legati.begin(), k.legati.end());
  return out;
}

bool chiave_toccata(const RiepilogoEntita& r, const ChiaveUnica& k) {
  for (const auto& col : k.colonne)
    if (r.campiCambiati.count(col)) return true;
  return false;
}

}  // namespace

Esito conflitti_catene_lega(const Connessione& c, const std::vector<RigaPackage>& locali,
                            const std::vector<RigaPackage>& in_arrivo, std::vector<ConflittoSync>& conflitti) {
  if (locali.empty() || in_arrivo.empty()) return successo();
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  const auto mio = righe_riassumi(locali);
  const auto loro = righe_riassumi(in_arrivo);
  // Records another answer already decides whole (a delete, an approved record, a key made
  // on both sides) stay out; records tied by a key conflict may join a chain.
  std::set<ChiaveRecord> decisi;
  for (const auto& k : conflitti)
    if (k.tipo != TipoConflitto::CampoDiverso && k.tipo != TipoConflitto::ChiaveDoppia)
      for (auto& m : membri_di(k)) decisi.insert(std::move(m));
  std::vector<ConflittoSync> nuovi;
  std::set<ChiaveRecord> tolti;
  std::optional<LettureEtichette> letture;
  Etichette etichette;
  for (const auto& chiave : *chiavi) {
    // The records of the table whose key a side changed, as they are here, and the other
    // side's changes of them.
    struct Stato {
      Json qui;
      const RiepilogoEntita* la = nullptr;
      bool entrambi = false;
    };
    std::map<ChiaveRecord, Stato> stati;
    auto aggiungi = [&](const ChiaveRecord& k, const RiepilogoEntita* la, bool entrambi) -> Esito {
      VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
      // One made there meeting one changed here is a plain collision, which the apply names.
      if (r.immagine) stati[k] = {std::move(*r.immagine), la, entrambi};
      return successo();
    };
    for (const auto& [k, m] : mio) {
      if (k.first != chiave.tabella || m.eliminata || decisi.count(k) || tolti.count(k)) continue;
      auto l = loro.find(k);
      const RiepilogoEntita* la = l != loro.end() ? &l->second : nullptr;
      if (la && la->eliminata) continue;
      if (!chiave_toccata(m, chiave) && !(la && chiave_toccata(*la, chiave))) continue;
      VLM_PROVA(aggiungi(k, la, la != nullptr));
    }
    for (const auto& [k, l] : loro) {
      if (k.first != chiave.tabella || l.eliminata || mio.count(k) || decisi.count(k) || tolti.count(k) ||
          !chiave_toccata(l, chiave))
        continue;
      VLM_PROVA(aggiungi(k, &l, false));
    }
    if (std::none_of(stati.begin(), stati.end(), [](const auto& x) { return x.second.entrambi; })) continue;
    // Under each whole answer (every record changed on both sides as here, or as there), a
    // value that a record changed on one side only takes with another: the sides passed the
    // values along a chain (two swaps sharing a record). Each side holds its chain apart; no
    // answer to its records one by one does, so the chain is one conflict, with every record
    // both sides changed, whose answer keeps one side's records whole.
    std::set<ChiaveRecord> gruppo;
    for (const bool come_qui : {true, false}) {
      std::map<std::string, std::vector<std::pair<ChiaveRecord, bool>>> per_valore;
      for (const auto& [k, x] : stati) {
        Json img = x.qui;
        if (x.la && (!x.entrambi || !come_qui))
          for (const auto& [campo, valore] : x.la->campiCambiati) img[campo] = valore;
        if (auto v = chiave_valori(chiave, img)) per_valore[Json(*v).dump()].emplace_back(k, x.entrambi);
      }
      for (const auto& [_, titolari] : per_valore)
        if (titolari.size() > 1 &&
            std::any_of(titolari.begin(), titolari.end(), [](const auto& t) { return !t.second; }))
          for (const auto& t : titolari) gruppo.insert(t.first);
    }
    if (gruppo.empty()) continue;
    for (const auto& [k, x] : stati)
      if (x.entrambi) gruppo.insert(k);
    const std::vector<ChiaveRecord> membri(gruppo.begin(), gruppo.end());
    if (!letture) {
      letture.emplace(c);
      for (const auto& r : in_arrivo)
        if (r.entityGlobalUid && r.after.is_object()) etichette[*r.entityGlobalUid] = etichetta_di(r.after);
    }
    ConflittoSync x;
    x.entity = membri.front().first;
    x.entityGlobalUid = membri.front().second;
    x.tipo = TipoConflitto::ChiaveDoppia;
    x.campiChiave = chiave.colonne;
    VLM_ASSEGNA(x.etichettaMia, etichetta_record(c, *letture, etichette, x.entity, &stati.at(membri[0]).qui));
    VLM_ASSEGNA(std::string altro, etichetta_record(c, *letture, etichette, x.entity, &stati.at(membri[1]).qui));
    x.etichettaAltro = std::move(altro);
    x.legati.assign(membri.begin() + 1, membri.end());
    tolti.insert(membri.begin(), membri.end());
    nuovi.push_back(std::move(x));
  }
  if (nuovi.empty()) return successo();
  // One answer decides the chain: the conflicts of its records go, also a key conflict
  // that tied some of them.
  conflitti.erase(std::remove_if(conflitti.begin(), conflitti.end(),
                                 [&](const ConflittoSync& k) {
                                   for (const auto& m : membri_di(k))
                                     if (tolti.count(m)) return true;
                                   return false;
                                 }),
                  conflitti.end());
  for (auto& x : nuovi) conflitti.push_back(std::move(x));
  std::stable_sort(conflitti.begin(), conflitti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
  return successo();
}

Risultato<std::set<ChiaveRecord>> catene_risposte_applica(const Connessione& c, LettoreHub& hub,
                                                          const std::vector<ConflittoSync>& conflitti,
                                                          const SceltePull& scelte,
                                                          const std::vector<RigaPackage>& locali,
                                                          std::vector<RigaPackage>& in_arrivo) {
  std::set<ChiaveRecord> leggere;
  std::map<ChiaveRecord, const RigaPackage*> primi_qui, ultimi_la;
  for (const auto& r : locali)
    if (r.entityGlobalUid) primi_qui.try_emplace({r.entity, *r.entityGlobalUid}, &r);
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) ultimi_la[{r.entity, *r.entityGlobalUid}] = &r;
  std::vector<RigaPackage> aggiunte;
  // The state the hub holds of a record: the state this side's first change started from,
  // unless the hub took changes of it since that this file met as its own (the same swap
  // made on both sides, pulled in between), which that state would undo.
  auto sul_hub = [&](const ChiaveRecord& m, const Json& inizio) -> Risultato<Json> {
    VLM_ASSEGNA(std::optional<Json> img, hub.immagine_di(m.first, m.second));
    if (!img) return inizio;
    return std::move(*img);
  };
  for (const auto& k : conflitti) {
    if (k.tipo != TipoConflitto::ChiaveDoppia || k.legati.empty()) continue;
    const auto membri = membri_di(k);
    const bool mie = scelte.entitaEscluse.count(membri.front()) > 0;
    const bool loro = scelte.righeLoro.count(membri.front()) > 0;
    // The version of the other side's changes the chain came with.
    const RigaPackage* la = nullptr;
    for (const auto& m : membri)
      if (auto it = ultimi_la.find(m); it != ultimi_la.end()) la = it->second;
    for (const auto& m : membri) {
      const bool qui = primi_qui.count(m) > 0;
      const bool di_la = ultimi_la.count(m) > 0;
      if (qui == di_la) continue;
      // Kept here whole: a record only the other side changed keeps its state here, and
      // the resolution version carries it back to the hub.
      if (mie && di_la) leggere.insert(m);
      // Taken whole from the other side: a record only this side changed goes back to the
      // state the hub holds.
      const RigaPackage* primo = qui ? primi_qui.at(m) : nullptr;
      if (!loro || !qui || !la || primo->action == "create" || !primo->before.is_object()) continue;
      VLM_ASSEGNA(RigaLocale ora, riga_locale_leggi(c, m.first, m.second));
      if (!ora.immagine) continue;
      RigaPackage r;
      r.versionUid = la->versionUid;
      r.entity = m.first;
      r.entityGlobalUid = m.second;
      r.action = "update";
      r.before = std::move(*ora.immagine);
      VLM_ASSEGNA(r.after, sul_hub(m, primo->before));
      aggiunte.push_back(std::move(r));
      leggere.insert(m);
    }
  }
  std::move(aggiunte.begin(), aggiunte.end(), std::back_inserter(in_arrivo));
  return leggere;
}

const Unificazione* unificazione_di(const std::vector<Unificazione>& u, const std::string& tabella,
                                    const std::string& uid_loro) {
  for (const auto& x : u)
    if (x.tabella == tabella && x.uidLoro == uid_loro) return &x;
  return nullptr;
}

}  // namespace vlm::sync
