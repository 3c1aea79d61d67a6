// The look-ups every room of the sync uses: rows by global uid, the tracked foreign keys
// and the walk of a delete's cascade, images in package form, the schema's unique keys,
// the local row of a record, and the parents an image names.
#include "sync/letture.h"

#include "db/cascata.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/versioni.h"

#include <atomic>
#include <memory>
#include <set>

namespace vlm::sync {

namespace {

using namespace parametri;

bool tracciata(std::string_view t) { return tabella_tracciata_verifica(t).ok(); }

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

}  // namespace

Esito entita_sync_verifica(std::string_view entita) {
  if (!tracciata(entita)) return errore_con_testo(Errore("sync.unknown_entity"), "entity", entita);
  return successo();
}

Risultato<std::optional<std::int64_t>> rowid_da_global_uid(const Connessione& c, std::string_view tabella,
                                                           std::string_view global_uid) {
  VLM_PROVA(tabella_tracciata_verifica(tabella));
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT rowid FROM " + std::string(tabella) + " WHERE global_uid = ?1"));
  VLM_PROVA(s.lega(1, T(std::string(global_uid))));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(s.intero(0));
}

namespace {

// Table → column → the key among the tracked tables that the column holds; the last key
// of the schema's list wins. Built once from the process-wide list of keys, which lives
// as long as the process: a lookup per column of every row is then two map searches.
using IndiceChiavi = std::map<std::string, std::map<std::string, const ChiaveEsterna*, std::less<>>, std::less<>>;

Risultato<const IndiceChiavi*> indice_chiavi(const Connessione& c) {
  static std::atomic<const IndiceChiavi*> INDICE{nullptr};
  if (const auto* indice = INDICE.load(std::memory_order_acquire)) return indice;
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  auto nuovo = std::make_unique<IndiceChiavi>();
  for (const auto& k : *chiavi)
    if (tracciata(k.tabellaRiferita)) (*nuovo)[k.tabella][k.colonna] = &k;
  const IndiceChiavi* atteso = nullptr;
  // When another thread finished first, its index stays and this one goes.
  if (!INDICE.compare_exchange_strong(atteso, nuovo.get(), std::memory_order_acq_rel)) return atteso;
  return nuovo.release();
}

}  // namespace

Risultato<const ChiaveEsterna*> chiave_esterna_trova(const Connessione& c, std::string_view tabella,
                                                     std::string_view colonna) {
  const ChiaveEsterna* nessuna = nullptr;
  if (!tracciata(tabella)) return nessuna;
  VLM_ASSEGNA(const IndiceChiavi* indice, indice_chiavi(c));
  const auto t = indice->find(tabella);
  if (t == indice->end()) return nessuna;
  const auto k = t->second.find(colonna);
  return k == t->second.end() ? nessuna : k->second;
}

Risultato<std::optional<std::int64_t>> riferimento_risolvi(const Connessione& c, const ChiaveEsterna& k,
                                                           std::string_view global_uid) {
  // Every key among the tracked tables names the parent's integer key `id`.
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT \"id\" FROM " + k.tabellaRiferita + " WHERE global_uid = ?1"));
  VLM_PROVA(s.lega(1, T(std::string(global_uid))));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::int64_t>{};
  return std::optional<std::int64_t>(s.intero(0));
}

namespace {

Esito figli_percorri(const Connessione& c, const std::string& tabella, std::int64_t rowid,
                     const PercorsoCascata& visita) {
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  for (const auto& k : *chiavi) {
    if (k.tabellaRiferita != tabella || !tracciata(k.tabella)) continue;
    std::vector<std::int64_t> figli;
    {
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(c, "SELECT rowid FROM " + k.tabella + " WHERE " + identificatore_sql(k.colonna) +
                                             " = (SELECT \"id\" FROM " + tabella + " WHERE rowid = ?1)"));
      VLM_PROVA(s.lega(1, I(rowid)));
      VLM_PROVA(s.per_riga([&] { figli.push_back(s.intero(0)); }));
    }
    for (auto f : figli) {
      // A row that holds its parent back (a device's use in a SIF) is never there when its
      // parent is deleted where it was made; met here by a delete made elsewhere, where the
      // row never was, it goes with the parent as a cascade would take it.
      if (k.suCancellazione == "CASCADE" || k.suCancellazione == "RESTRICT") {
        VLM_ASSEGNA(bool sotto, visita(&k, k.tabella, f, true));
        if (sotto) VLM_PROVA(figli_percorri(c, k.tabella, f, visita));
      } else if (k.suCancellazione == "SET NULL") {
        VLM_PROVA(visita(&k, k.tabella, f, false));
      }
    }
  }
  return successo();
}

}  // namespace

Esito cascata_percorri(const Connessione& c, const std::string& tabella, std::int64_t rowid,
                       const PercorsoCascata& visita) {
  VLM_ASSEGNA(bool sotto, visita(nullptr, tabella, rowid, true));
  if (!sotto) return successo();
  return figli_percorri(c, tabella, rowid, visita);
}

Esito cascata_visita(const Connessione& c, const std::string& tabella, std::int64_t rowid,
                     const VisitaCascata& visita) {
  return cascata_percorri(c, tabella, rowid,
                          [&](const ChiaveEsterna*, const std::string& t, std::int64_t r,
                              bool rimossa) -> Risultato<bool> {
                            VLM_PROVA(visita(t, r, rimossa));
                            return true;
                          });
}

Risultato<const std::vector<ChiaveUnica>*> chiavi_uniche(const Connessione& c) {
  if (const auto* k = CHIAVI_UNICHE.load(std::memory_order_acquire)) return k;
  VLM_ASSEGNA(std::vector<ChiaveUnica> lette, chiavi_uniche_leggi(c));
  auto nuove = std::make_unique<const std::vector<ChiaveUnica>>(std::move(lette));
  const std::vector<ChiaveUnica>* atteso = nullptr;
  if (!CHIAVI_UNICHE.compare_exchange_strong(atteso, nuove.get(), std::memory_order_acq_rel)) return atteso;
  return nuove.release();
}

namespace {

// The keys of a table's columns that name tracked records, or none.
Risultato<const std::map<std::string, const ChiaveEsterna*, std::less<>>*> colonne_chiavi(const Connessione& c,
                                                                                          std::string_view entita) {
  const std::map<std::string, const ChiaveEsterna*, std::less<>>* colonne = nullptr;
  if (!tracciata(entita)) return colonne;
  VLM_ASSEGNA(const IndiceChiavi* indice, indice_chiavi(c));
  if (auto t = indice->find(entita); t != indice->end()) colonne = &t->second;
  return colonne;
}

// Whether `valore` is a local id that a reference can hold.
bool id_locale(const Json& valore) {
  return valore.is_number_integer() &&
         !(valore.is_number_unsigned() && valore.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX));
}

// The global uid of the record that local id `id` names through `chiave`, looked up once
// for every image given the same `noti`.
Risultato<const std::optional<std::string>*> globale_di(const Connessione& c, const ChiaveEsterna& chiave,
                                                        std::int64_t id, GlobaliNoti& noti, bool anche_eliminati) {
  auto [it, nuovo] = noti.try_emplace({chiave.tabellaRiferita, id});
  if (!nuovo) return &it->second;
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT global_uid FROM " + chiave.tabellaRiferita + " WHERE \"id\" = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(id)));
  auto riga = s.passo();
  if (!riga.ok()) {
    noti.erase(it);
    return std::move(riga).errore();
  }
  if (*riga) {
    it->second = s.testo(0);
  } else if (anche_eliminati) {
    // A saved commit may name a record that unsaved work has since deleted: its
    // identity is still on record in the log (ids are never reused), and the commit
    // travels with the reference it was saved with, not with an empty one.
    VLM_ASSEGNA(Istruzione r, Istruzione::prepara(c,
                                                  "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 "
                                                  "AND entity_id = ?2 AND entity_global_uid IS NOT NULL "
                                                  "ORDER BY id DESC LIMIT 1"));
    VLM_PROVA(r.lega(1, ValoreSql::di_testo(chiave.tabellaRiferita)));
    VLM_PROVA(r.lega(2, ValoreSql::di_intero(id)));
    VLM_ASSEGNA(bool nel_registro, r.passo());
    if (nel_registro) it->second = r.testo(0);
  }
  return &it->second;
}

}  // namespace

Risultato<Json> immagine_in_global_con(const Connessione& c, std::string_view entita, const Json& immagine,
                                       GlobaliNoti& noti, bool anche_eliminati) {
  if (!immagine.is_object()) return Json(nullptr);
  Json out = Json::object();
  // The keys of the image's table, found once for all its members (as `chiave_esterna_trova`
  // finds them one by one).
  VLM_ASSEGNA(const auto* colonne, colonne_chiavi(c, entita));
  // The members of an object are distinct: each is appended, without looking for it
  // among those before it.
  auto& membri = out.get_ref<Json::object_t&>();
  membri.reserve(immagine.size());
  for (const auto& [nome, valore] : immagine.get_ref<const Json::object_t&>()) {
    if (nome == "id") continue;
    const ChiaveEsterna* chiave = nullptr;
    if (colonne)
      if (auto k = colonne->find(nome); k != colonne->end()) chiave = k->second;
    if (chiave && id_locale(valore)) {
      VLM_ASSEGNA(const std::optional<std::string>* uid,
                  globale_di(c, *chiave, valore.get<std::int64_t>(), noti, anche_eliminati));
      membri.emplace_back(nome, *uid ? Json(**uid) : Json(nullptr));
    } else {
      membri.emplace_back(nome, valore);
    }
  }
  return out;
}

Esito immagine_in_global_sposta(const Connessione& c, std::string_view entita, Json& immagine, GlobaliNoti& noti,
                                bool anche_eliminati, std::vector<std::pair<std::string, std::int64_t>>* ids) {
  if (!immagine.is_object()) {
    immagine = Json(nullptr);
    return successo();
  }
  VLM_ASSEGNA(const auto* colonne, colonne_chiavi(c, entita));
  auto& membri = immagine.get_ref<Json::object_t&>();
  if (auto id = membri.find("id"); id != membri.end()) membri.erase(id);
  if (!colonne) return successo();
  for (auto& [nome, valore] : membri) {
    if (!id_locale(valore)) continue;
    auto k = colonne->find(nome);
    if (k == colonne->end()) continue;
    const std::int64_t id = valore.get<std::int64_t>();
    VLM_ASSEGNA(const std::optional<std::string>* uid, globale_di(c, *k->second, id, noti, anche_eliminati));
    valore = *uid ? Json(**uid) : Json(nullptr);
    if (ids) ids->emplace_back(nome, id);
  }
  return successo();
}

Risultato<Json> immagine_in_global(const Connessione& c, std::string_view entita, const Json& immagine) {
  GlobaliNoti noti;
  return immagine_in_global_con(c, entita, immagine, noti);
}

Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita,
                                        const std::string& global_uid) {
  GlobaliNoti noti;
  IstantaneeRipetute istantanee(c);
  return riga_locale_leggi(c, entita, global_uid, noti, istantanee);
}

Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid,
                                        GlobaliNoti& noti, IstantaneeRipetute& istantanee) {
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, entita, global_uid));
  RigaLocale r;
  if (!rowid) return r;
  r.rowid = rowid;
  VLM_ASSEGNA(std::optional<Json> istantanea, istantanee.leggi(entita, *rowid));
  if (istantanea) {
    VLM_ASSEGNA(Json img, immagine_in_global_con(c, entita, *istantanea, noti));
    r.immagine = std::move(img);
  }
  return r;
}

Risultato<std::optional<std::string>> global_uid_di(const Connessione& c, const std::string& tabella,
                                                    std::int64_t rowid) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT global_uid FROM " + tabella + " WHERE rowid = ?1"));
  VLM_PROVA(s.lega(1, I(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>{};
  return s.testo_opzionale(0);
}

Risultato<std::optional<std::string>> eliminata_qui_uid(const Connessione& c, const std::string& tabella,
                                                        std::int64_t rowid, const std::string* versione) {
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                "entity_id = ?2 AND action = 'delete' AND local_seq IS NOT NULL AND "
                                                "pushed_in_package IS NULL AND entity_global_uid IS NOT NULL AND "
                                                "(?3 IS NULL OR COALESCE(version_uid, '') = ?3) "
                                                "ORDER BY id DESC LIMIT 1"));
  VLM_PROVA(q.lega(1, T(tabella)));
  VLM_PROVA(q.lega(2, I(rowid)));
  if (versione) VLM_PROVA(q.lega(3, T(*versione)));
  VLM_ASSEGNA(bool trovata, q.passo());
  if (!trovata) return std::optional<std::string>{};
  return std::optional<std::string>(q.testo(0));
}

Risultato<std::vector<RiferimentoGenitore>> genitori_di(const Connessione& c, const std::string& entita,
                                                        const Json& img, bool solo_cascata) {
  std::vector<RiferimentoGenitore> out;
  if (!img.is_object()) return out;
  for (const auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave || chiave->suCancellazione == "SET NULL") continue;
    if (solo_cascata && chiave->suCancellazione != "CASCADE") continue;
    out.push_back({campo, {chiave->tabellaRiferita, valore.get<std::string>()}});
  }
  return out;
}

// The newest incoming image of each incoming record: the fields each row changes laid over
// the image before it, as the apply writes them. A row saved on another workstation before
// it pulled an earlier row of the same record holds that record's older values in the
// fields it did not change (a reference moved by the earlier row among them); its whole
// image is not where the record ends. A create, or a row after the record's delete, brings
// the whole record. A record whose last row deletes it keeps its image before the delete.
std::map<ChiaveRecord, Json> immagini_ultime(const std::vector<RigaPackage>& in_arrivo) {
  std::map<ChiaveRecord, Json> ultime;
  std::set<ChiaveRecord> tolte;
  for (const auto& r : in_arrivo) {
    if (!r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (r.action == "delete") tolte.insert(k);
    if (!r.after.is_object()) continue;
    auto [it, nuova] = ultime.try_emplace(k, r.after);
    if (!nuova && (r.action == "create" || tolte.count(k)))
      it->second = r.after;
    else if (!nuova)
      for (auto& [campo, valore] : riga_modifiche_elenca(r)) it->second[campo] = std::move(valore);
    tolte.erase(k);
  }
  return ultime;
}

std::set<ChiaveRecord> righe_chiavi_raccogli(const std::vector<RigaPackage>& righe) {
  std::set<ChiaveRecord> out;
  for (const auto& r : righe)
    if (r.entityGlobalUid) out.insert({r.entity, *r.entityGlobalUid});
  return out;
}

}  // namespace vlm::sync
