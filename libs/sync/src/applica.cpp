#include "sync/applica.h"

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/versioni.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace vlm::sync {

namespace {
ValoreSql T(std::string s) { return ValoreSql::di_testo(std::move(s)); }
ValoreSql I(std::int64_t v) { return ValoreSql::di_intero(v); }

bool tracciata(std::string_view t) { return tabella_tracciata_verifica(t).ok(); }

// Members of an after image that synchronisation never writes.
bool mai_scritto(std::string_view tabella, std::string_view nome) {
  if (nome == "id" || nome == "global_uid") return true;
  if (tabella == "user_profile" && nome == "password_hash") return true;
  if (tabella == "project" && (nome == "sync_secret" || nome == "sync_fingerprint")) return true;
  return false;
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

Risultato<ValoreSql> valore_colonna_converti(const Connessione& c, std::string_view tabella, std::string_view colonna,
                                             const Json& valore) {
  VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, tabella, colonna));
  if (chiave) {
    if (!valore.is_string()) return ValoreSql::nullo();
    VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, valore.get_ref<const std::string&>()));
    if (id) return I(*id);
    if (chiave->suCancellazione == "SET NULL") return ValoreSql::nullo();
    Errore e("sync.missing_reference");
    e.imposta("table", std::string(tabella));
    e.imposta("column", std::string(colonna));
    return e;
  }
  switch (valore.type()) {
    case Json::value_t::null: return ValoreSql::nullo();
    case Json::value_t::boolean: return I(valore.get<bool>() ? 1 : 0);
    case Json::value_t::number_integer: return I(valore.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto x = valore.get<std::uint64_t>();
      if (x <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return I(static_cast<std::int64_t>(x));
      return ValoreSql::di_reale(static_cast<double>(x));
    }
    case Json::value_t::number_float: return ValoreSql::di_reale(valore.get<double>());
    case Json::value_t::string: return T(valore.get<std::string>());
    default: {
      Errore e("sync.invalid_value");
      e.imposta("table", std::string(tabella));
      e.imposta("column", std::string(colonna));
      return e;
    }
  }
}

Esito cascata_visita(const Connessione& c, const std::string& tabella, std::int64_t rowid,
                     const VisitaCascata& visita) {
  VLM_PROVA(visita(tabella, rowid, true));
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
      if (k.suCancellazione == "CASCADE") {
        VLM_PROVA(cascata_visita(c, k.tabella, f, visita));
      } else if (k.suCancellazione == "SET NULL") {
        VLM_PROVA(visita(k.tabella, f, false));
      }
    }
  }
  return successo();
}

namespace {

struct Toccata {
  std::string tabella;
  std::int64_t rowid;
  std::optional<Json> prima;
};

// A reference that named a record this database did not hold yet, through a key whose
// delete sets it to NULL: written as NULL, and put back once the record arrives.
struct RiferimentoAtteso {
  std::string tabella, uid, colonna;
  const ChiaveEsterna* chiave;
  std::string riferito;
};

struct Lavoro {
  const Connessione& c;
  std::map<std::string, std::set<std::string>>& colonne;  // for the whole call
  std::vector<RiferimentoAtteso>& attesi;                 // for the whole call
  IstantaneeRipetute& istantanee;                         // for the whole call
  std::vector<Toccata> toccate;
  std::set<std::pair<std::string, std::int64_t>> indice;

  Esito tocca(const std::string& tabella, std::int64_t rowid, bool con_immagine) {
    if (!indice.emplace(tabella, rowid).second) return successo();
    std::optional<Json> prima;
    if (con_immagine) {
      VLM_ASSEGNA(prima, istantanee.leggi(tabella, rowid));
    }
    toccate.push_back({tabella, rowid, std::move(prima)});
    return successo();
  }

  Risultato<const std::set<std::string>*> colonne_di(const std::string& tabella) {
    auto it = colonne.find(tabella);
    if (it != colonne.end()) return &it->second;
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT * FROM " + tabella + " LIMIT 0"));
    std::set<std::string> nomi;
    for (int i = 0; i < s.colonne(); ++i) nomi.insert(s.nome_colonna(i));
    return &colonne.emplace(tabella, std::move(nomi)).first->second;
  }

  // Notes a member written as NULL because the record it names is not here yet.
  Esito atteso_nota(const std::string& tabella, const std::string& uid, const std::string& nome, const Json& valore,
                    const ValoreSql& v) {
    // A later write of the member decides: an earlier awaited reference goes.
    if (!attesi.empty())
      attesi.erase(std::remove_if(attesi.begin(), attesi.end(),
                                  [&](const RiferimentoAtteso& x) {
                                    return x.tabella == tabella && x.uid == uid && x.colonna == nome;
                                  }),
                   attesi.end());
    if (v.tipo != ValoreSql::Tipo::Nullo || !valore.is_string()) return successo();
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, tabella, nome));
    if (chiave) attesi.push_back({tabella, uid, nome, chiave, valore.get<std::string>()});
    return successo();
  }

  // Puts back the awaited references whose record has arrived, where the row still holds
  // NULL there; the others keep waiting.
  Esito attesi_risolvi() {
    std::vector<RiferimentoAtteso> restano;
    for (auto& x : attesi) {
      VLM_ASSEGNA(auto id, riferimento_risolvi(c, *x.chiave, x.riferito));
      if (!id) {
        restano.push_back(std::move(x));
        continue;
      }
      VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, x.tabella, x.uid));
      if (!rowid) continue;
      VLM_PROVA(tocca(x.tabella, *rowid, true));
      VLM_PROVA(comando_esegui(c,
                               "UPDATE " + x.tabella + " SET " + identificatore_sql(x.colonna) +
                                   " = ?1 WHERE rowid = ?2 AND " + identificatore_sql(x.colonna) + " IS NULL",
                               {I(*id), I(*rowid)}));
    }
    attesi = std::move(restano);
    return successo();
  }

  Esito cascata(const std::string& tabella, std::int64_t rowid) {
    return cascata_visita(c, tabella, rowid,
                          [this](const std::string& t, std::int64_t r, bool) { return tocca(t, r, true); });
  }
};

Errore colonna_ignota(const std::string& t, const std::string& col) {
  Errore e("sync.unknown_column");
  e.imposta("table", t);
  e.imposta("column", col);
  return e;
}

std::vector<const Json::object_t::value_type*> membri_ordinati(const Json& o) {
  std::vector<const Json::object_t::value_type*> m;
  for (const auto& x : o.get_ref<const Json::object_t&>()) m.push_back(&x);
  std::sort(m.begin(), m.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return m;
}

Risultato<bool> riga_applica(Lavoro& w, const RigaPackage& r, const SceltePull& scelte) {
  if (!r.entityGlobalUid) return false;
  const std::string& uid = *r.entityGlobalUid;
  if (scelte.entitaEscluse.count({r.entity, uid})) return false;
  VLM_PROVA(entita_sync_verifica(r.entity));
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(w.c, r.entity, uid));
  if (r.action == "delete") {
    if (!rowid) return false;
    VLM_PROVA(w.cascata(r.entity, *rowid));
    VLM_PROVA(comando_esegui(w.c, "DELETE FROM " + r.entity + " WHERE rowid = ?1", {I(*rowid)}));
    return true;
  }
  if (!r.after.is_object()) return false;
  VLM_ASSEGNA(const std::set<std::string>* colonne, w.colonne_di(r.entity));
  std::vector<ValoreSql> valori;
  if (rowid) {
    const bool confronta = r.before.is_object() && !scelte.righeLoro.count({r.entity, uid});
    std::string assegnazioni;
    for (const auto* m : membri_ordinati(r.after)) {
      const std::string& nome = m->first;
      if (mai_scritto(r.entity, nome)) continue;
      if (scelte.campiMiei.count({r.entity, uid, nome})) continue;
      if (confronta) {
        auto it = r.before.find(nome);
        if (it != r.before.end() && json_uguali(*it, m->second)) continue;
      }
      if (!colonne->count(nome)) return colonna_ignota(r.entity, nome);
      VLM_ASSEGNA(ValoreSql v, valore_colonna_converti(w.c, r.entity, nome, m->second));
      VLM_PROVA(w.atteso_nota(r.entity, uid, nome, m->second, v));
      valori.push_back(std::move(v));
      if (!assegnazioni.empty()) assegnazioni += ", ";
      assegnazioni += identificatore_sql(nome) + " = ?" + std::to_string(valori.size());
    }
    if (valori.empty()) return false;
    VLM_PROVA(w.tocca(r.entity, *rowid, true));
    valori.push_back(I(*rowid));
    VLM_PROVA(comando_esegui(
        w.c, "UPDATE " + r.entity + " SET " + assegnazioni + " WHERE rowid = ?" + std::to_string(valori.size()),
        valori));
    return true;
  }
  std::string colonne_sql = "global_uid";
  std::string segnaposti = "?1";
  valori.push_back(T(uid));
  for (const auto* m : membri_ordinati(r.after)) {
    const std::string& nome = m->first;
    if (mai_scritto(r.entity, nome)) continue;
    if (!colonne->count(nome)) return colonna_ignota(r.entity, nome);
    VLM_ASSEGNA(ValoreSql v, valore_colonna_converti(w.c, r.entity, nome, m->second));
    VLM_PROVA(w.atteso_nota(r.entity, uid, nome, m->second, v));
    valori.push_back(std::move(v));
    colonne_sql += ", " + identificatore_sql(nome);
    segnaposti += ", ?" + std::to_string(valori.size());
  }
  VLM_PROVA(
      comando_esegui(w.c, "INSERT INTO " + r.entity + " (" + colonne_sql + ") VALUES (" + segnaposti + ")", valori));
  VLM_PROVA(w.tocca(r.entity, sqlite3_last_insert_rowid(w.c.handle()), false));
  return true;
}

// A row that cannot be applied is named in the error beside the reason, so that the user
// learns which record of which package stands in the way.
Errore record_nominato(Errore e, const RigaPackage& r) {
  if (!e.params().count("entity")) e.imposta("entity", r.entity);
  if (!e.params().count("entityGlobalUid"))
    e.imposta("entityGlobalUid", r.entityGlobalUid ? Json(*r.entityGlobalUid) : Json(nullptr));
  return e;
}

std::string compatto(const Json& j) {
  std::string s;
  json_canonico_aggiungi(s, j);
  return s;
}

Esito corsa_registra(Lavoro& w, const VersionePackage& v) {
  struct Cambio {
    const Toccata* t;
    std::optional<Json> dopo;
    const char* azione;
  };
  std::vector<Cambio> cambi;
  for (const auto& t : w.toccate) {
    VLM_ASSEGNA(std::optional<Json> dopo, w.istantanee.leggi(t.tabella, t.rowid));
    const char* azione = nullptr;
    if (!t.prima && dopo)
      azione = "create";
    else if (t.prima && !dopo)
      azione = "delete";
    else if (t.prima && dopo && !json_uguali(*t.prima, *dopo))
      azione = "update";
    if (azione) cambi.push_back({&t, std::move(dopo), azione});
  }
  if (cambi.empty()) return successo();
  const ValoreSql autore_uid = v.authorGlobalUid ? T(*v.authorGlobalUid) : ValoreSql::nullo();
  VLM_PROVA(
      comando_esegui(w.c,
                     "INSERT OR IGNORE INTO version (version_uid, created_at, author, author_global_uid, message, "
                     "origin)\n             VALUES (?1, ?2, ?3, ?4, ?5, 'pull')",
                     {T(v.versionUid), T(v.createdAt), T(v.author), autore_uid, T(v.message)}));
  for (const auto& c : cambi) {
    const Json* immagine = c.dopo ? &*c.dopo : &*c.t->prima;
    ValoreSql guid = ValoreSql::nullo();
    auto it = immagine->find("global_uid");
    if (it != immagine->end() && it->is_string()) guid = T(it->get<std::string>());
    VLM_PROVA(comando_esegui(
        w.c,
        "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, entity_global_uid,\n"
        "                                        action, before_json, after_json, local_seq)\n"
        "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, NULL)",
        {T(v.createdAt), T(v.author), autore_uid, T(v.versionUid), T(c.t->tabella), I(c.t->rowid), guid, T(c.azione),
         c.t->prima ? T(compatto(*c.t->prima)) : ValoreSql::nullo(),
         c.dopo ? T(compatto(*c.dopo)) : ValoreSql::nullo()}));
  }
  return successo();
}

}  // namespace

Risultato<std::int64_t> righe_applica(const Connessione& c, const std::vector<VersionePackage>& versioni,
                                      const std::vector<RigaPackage>& righe, const SceltePull& scelte, bool registra) {
  if (righe.empty()) return std::int64_t{0};
  std::map<std::string, const VersionePackage*> indice;
  for (const auto& v : versioni) indice[v.versionUid] = &v;
  std::int64_t applicate = 0;
  std::map<std::string, std::set<std::string>> colonne;
  // A row may name a record that a later row of the same call brings (a record and the one
  // it refers to both coming back): the reference is put back once that record is here.
  std::vector<RiferimentoAtteso> attesi;
  // The snapshots before and after each row, with one prepared statement per table.
  IstantaneeRipetute istantanee(c);
  std::size_t i = 0;
  while (i < righe.size()) {
    std::size_t fine = i;
    while (fine < righe.size() && righe[fine].versionUid == righe[i].versionUid) ++fine;
    Lavoro w{c, colonne, attesi, istantanee, {}, {}};
    for (std::size_t k = i; k < fine; ++k) {
      auto fatto = riga_applica(w, righe[k], scelte);
      if (!fatto.ok()) return record_nominato(std::move(fatto).errore(), righe[k]);
      if (*fatto) ++applicate;
    }
    if (!attesi.empty()) VLM_PROVA(w.attesi_risolvi());
    if (!registra) {
      i = fine;
      continue;
    }
    VersionePackage sul_posto;
    const VersionePackage* v = nullptr;
    if (auto it = indice.find(righe[i].versionUid); it != indice.end()) {
      v = it->second;
    } else {
      sul_posto.versionUid = righe[i].versionUid;
      sul_posto.createdAt = adesso_testo();
      v = &sul_posto;
    }
    VLM_PROVA(corsa_registra(w, *v));
    i = fine;
  }
  return applicate;
}

}  // namespace vlm::sync
