// The application of package rows to an open database (the hub's at consolidation, a
// project file's at a pull): each record's net change, in the order the schema needs, with
// what really changed recorded as audit commits.
#include "sync/applica.h"

#include "etichette.h"
#include "in_sospeso.h"

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/versioni.h"
#include "sync/conflitti.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>

namespace vlm::sync {

namespace {
using namespace parametri;

bool tracciata(std::string_view t) { return tabella_tracciata_verifica(t).ok(); }

// Members of an after image that synchronisation never writes.
bool mai_scritto(std::string_view tabella, std::string_view nome) {
  if (nome == "id" || nome == "global_uid") return true;
  if (tabella == "user_profile" && nome == "password_hash") return true;
  if (tabella == "project" && (nome == "sync_secret" || nome == "sync_fingerprint")) return true;
  return false;
}
}  // namespace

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

namespace {

// A row this call changed, with its state before the first change and the version whose
// record's change touched it first (its audit commit is filed there).
struct Toccata {
  std::string tabella;
  std::int64_t rowid;
  std::optional<Json> prima;
  const std::string* versione;
};

// A reference that named a record this database did not hold yet, through a key whose
// delete sets it to NULL: written as NULL, and put back once the record arrives.
struct RiferimentoAtteso {
  std::string tabella, uid, colonna;
  const ChiaveEsterna* chiave;
  std::string riferito;
  const std::string* versione;
};

// The net change of one record over the rows applied: its state before the first row
// (the local row) and after the last.
struct Netto {
  std::string entita;
  std::string uid;
  std::vector<const RigaPackage*> righe;
  bool eliminata = false;                     // the last row deletes it
  const Json* finale = nullptr;               // the state after the last row that has an image
  std::map<std::string, const Json*> cambi;   // members the rows changed, newest value
  bool intero = false;                        // written whole: made again, or without a before image
  const std::string* eliminazione = nullptr;  // the version of the last row that deleted it
  const std::string* rifatta = nullptr;       // made again by a later package: the delete's version
  // Over more than one row, the image they leave: the first image, then each later row's
  // changes on it, as the hub applied them one package after another (a later row's members
  // that it did not change leave the earlier values standing).
  std::unique_ptr<Json> composta;
  enum class Stato { Attesa, InCorso, Fatto, Rinviato } stato = Stato::Attesa;
};

Errore colonna_ignota(const std::string& t, const std::string& col) {
  Errore e("sync.unknown_column");
  e.imposta("table", t);
  e.imposta("column", col);
  return e;
}

// A row that cannot be applied is named in the error beside the reason, so that the user
// learns which record of which package stands in the way.
Errore record_nominato(Errore e, const std::string& entita, const std::string& uid) {
  if (!e.params().count("entity")) e.imposta("entity", entita);
  if (!e.params().count("entityGlobalUid")) e.imposta("entityGlobalUid", uid);
  return e;
}

std::string compatto(const Json& j) {
  std::string s;
  json_canonico_aggiungi(s, j);
  return s;
}

std::vector<const Json::object_t::value_type*> membri_ordinati(const Json& o) {
  std::vector<const Json::object_t::value_type*> m;
  for (const auto& x : o.get_ref<const Json::object_t&>()) m.push_back(&x);
  std::sort(m.begin(), m.end(), [](auto* a, auto* b) { return a->first < b->first; });
  return m;
}

// Folds the rows of one record into its net change, in row order.
void netto_piega(Netto& n, const RigaPackage& r, bool intera) {
  if (r.action == "delete") {
    n.eliminata = true;
    n.eliminazione = &r.versionUid;
    n.finale = nullptr;
    n.cambi.clear();
    n.intero = false;
    n.composta.reset();
    return;
  }
  if (!r.after.is_object()) return;
  if (n.eliminata || !r.before.is_object() || intera) {
    n.intero = true;
    n.cambi.clear();
    n.composta.reset();
    n.eliminata = false;
    n.finale = &r.after;
    return;
  }
  // A change: only the members it changed go over the image the earlier rows left. A later
  // row's image may be older than that (a commit saved before its workstation pulled the
  // earlier rows): a record written whole, also one missing here, takes the image the hub
  // holds after applying the rows one package after another.
  if (n.finale && !n.composta) n.composta = std::make_unique<Json>(*n.finale);
  for (const auto& [nome, valore] : r.after.items()) {
    if (!membro_cambiato(r.before, r.after, nome)) continue;
    if (!n.intero) n.cambi[nome] = &valore;
    if (n.composta) (*n.composta)[nome] = valore;
  }
  n.eliminata = false;
  n.finale = n.composta ? n.composta.get() : &r.after;
}

// The order of the tables for deletes: a table whose rows refer to another's comes first,
// so that a row is deleted before the rows it refers to (a key that forbids the parent's
// delete while a child remains is met that way).
Risultato<std::map<std::string, int, std::less<>>> profondita_tabelle(const Connessione& c) {
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  std::map<std::string, std::vector<std::string>, std::less<>> genitori;
  for (const auto& k : *chiavi)
    if (k.tabella != k.tabellaRiferita && tracciata(k.tabella) && tracciata(k.tabellaRiferita))
      genitori[k.tabella].push_back(k.tabellaRiferita);
  std::map<std::string, int, std::less<>> out;
  std::function<int(const std::string&, int)> misura = [&](const std::string& t, int passi) -> int {
    if (auto it = out.find(t); it != out.end()) return it->second;
    int p = 0;
    // The bound only guards a cycle of keys, which the schema does not have.
    if (passi < 64)
      if (auto g = genitori.find(t); g != genitori.end())
        for (const auto& x : g->second) p = std::max(p, misura(x, passi + 1) + 1);
    out[t] = p;
    return p;
  };
  for (const auto& k : *chiavi) misura(k.tabella, 0);
  return out;
}

class Applicazione {
 public:
  Applicazione(const Connessione& c, const SceltePull& scelte) : c_(c), scelte_(scelte), istantanee_(c) {}

  Risultato<std::int64_t> esegui(const std::vector<VersionePackage>& versioni, const std::vector<RigaPackage>& righe,
                                 bool registra) {
    VLM_PROVA(raggruppa(righe));
    // The foreign keys are checked once every net change is in: a reference may point, in
    // between, at a row that a later change of this call puts back.
    VLM_PROVA(comando_esegui(c_, "PRAGMA defer_foreign_keys = ON", {}));
    // Insertions and updates, each record after the records it refers to; one that would
    // take a unique value another record still holds waits.
    for (std::size_t i = 0; i < netti_.size(); ++i)
      if (!netti_[i].eliminata) VLM_PROVA(scrivi(i));
    VLM_PROVA(elimina_tutti());
    VLM_PROVA(rinviati_scrivi());
    if (!attesi_.empty()) VLM_PROVA(attesi_risolvi());
    VLM_PROVA(riferimenti_eliminate_togli());
    VLM_PROVA(riferimenti_rifatte_togli());
    VLM_PROVA(chiavi_verifica());
    if (registra) VLM_PROVA(registra_tutto(versioni, righe));
    return applicate_;
  }

 private:
  const Connessione& c_;
  const SceltePull& scelte_;
  IstantaneeRipetute istantanee_;
  std::vector<Netto> netti_;
  std::unordered_map<ChiaveRecord, std::size_t, HashChiaveRecord> indice_;
  std::map<std::string, std::set<std::string>> colonne_;
  std::vector<RiferimentoAtteso> attesi_;
  std::vector<Toccata> toccate_;
  std::set<std::pair<std::string, std::int64_t>> toccate_indice_;
  std::vector<std::size_t> rinviati_;
  // Excluded records kept only here -> the version of the incoming delete (none when the
  // last incoming row does not delete them).
  std::map<ChiaveRecord, const std::string*> eliminate_altrove_;
  std::int64_t applicate_ = 0;

  // The place of a version's package in the pull; none outside the pull's packages.
  std::size_t pacchetto_di(const std::string& versione) const {
    auto it = scelte_.pacchetti.find(versione);
    return it == scelte_.pacchetti.end() ? std::numeric_limits<std::size_t>::max() : it->second;
  }

  Esito raggruppa(const std::vector<RigaPackage>& righe) {
    for (const auto& r : righe) {
      if (!r.entityGlobalUid) continue;
      ChiaveRecord k{r.entity, *r.entityGlobalUid};
      if (scelte_.entitaEscluse.count(k)) {
        if (scelte_.tenuteSoloQui.count(k)) eliminate_altrove_[k] = r.action == "delete" ? &r.versionUid : nullptr;
        continue;
      }
      auto verifica = entita_sync_verifica(r.entity);
      if (!verifica.ok()) return record_nominato(std::move(verifica).errore(), r.entity, *r.entityGlobalUid);
      auto [it, nuovo] = indice_.try_emplace(k, netti_.size());
      if (nuovo) {
        Netto n;
        n.entita = r.entity;
        n.uid = *r.entityGlobalUid;
        netti_.push_back(std::move(n));
      }
      Netto& n = netti_[it->second];
      n.righe.push_back(&r);
      if (n.eliminata && r.after.is_object() && pacchetto_di(*n.eliminazione) != pacchetto_di(r.versionUid))
        n.rifatta = n.eliminazione;
      netto_piega(n, r, scelte_.righeLoro.count(k) > 0);
    }
    return successo();
  }

  const std::string& versione_di(const Netto& n) const { return n.righe.back()->versionUid; }

  // A refusal names its record; one whose reference names a row that is not there also
  // gives the record's label, as a pull shows it: its references read as the labels of the
  // records they name, here or among the rows applied.
  Errore nominato(Errore e, const std::string& entita, const std::string& uid) {
    e = record_nominato(std::move(e), entita, uid);
    if (e.key() != "sync.missing_reference" || e.params().count("label")) return e;
    // The reference that names nothing here shows nothing in the label.
    std::string colonna;
    if (auto it = e.params().find("column"); it != e.params().end() && it->second.is_string())
      colonna = it->second.get<std::string>();
    auto etichetta = etichetta_record(entita, uid, colonna);
    std::string testo = etichetta.ok() ? *etichetta : std::string();
    e.imposta("label", testo.empty() ? uid.substr(0, std::min<std::size_t>(8, uid.size())) : testo);
    return e;
  }

  Risultato<std::string> etichetta_record(const std::string& entita, const std::string& uid, const std::string& senza) {
    // The newest image of a record of this call, else its first one.
    auto immagine = [](const Netto& n) -> const Json* {
      if (n.finale) return n.finale;
      for (const auto* r : n.righe)
        if (r->before.is_object()) return &r->before;
      return nullptr;
    };
    Etichette etichette;
    for (const auto& n : netti_)
      if (const Json* img = immagine(n)) etichette.emplace(n.uid, etichetta_di(*img));
    std::optional<Json> img;
    if (auto it = indice_.find(ChiaveRecord{entita, uid}); it != indice_.end())
      if (const Json* x = immagine(netti_[it->second])) img = *x;
    if (!img) {
      VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, entita, uid));
      if (rowid) {
        VLM_ASSEGNA(std::optional<Json> istantanea, istantanee_.leggi(entita, *rowid));
        if (istantanea) {
          VLM_ASSEGNA(img, immagine_in_global(c_, entita, *istantanea));
        }
      }
    }
    if (img && img->is_object()) img->erase(senza);
    LettureEtichette letture(c_);
    return sync::etichetta_record(c_, letture, etichette, entita, img ? &*img : nullptr);
  }

  // Rows that count as applied for a record whose net change ran a statement.
  static std::int64_t righe_contate(const Netto& n) {
    std::int64_t k = 0;
    for (const auto* r : n.righe)
      if (r->action == "delete" || r->after.is_object()) ++k;
    return k;
  }

  Esito tocca(const std::string& tabella, std::int64_t rowid, bool con_immagine, const std::string& versione) {
    if (!toccate_indice_.emplace(tabella, rowid).second) return successo();
    std::optional<Json> prima;
    if (con_immagine) {
      VLM_ASSEGNA(prima, istantanee_.leggi(tabella, rowid));
    }
    toccate_.push_back({tabella, rowid, std::move(prima), &versione});
    return successo();
  }

  Risultato<const std::set<std::string>*> colonne_di(const std::string& tabella) {
    auto it = colonne_.find(tabella);
    if (it != colonne_.end()) return &it->second;
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c_, "SELECT * FROM " + tabella + " LIMIT 0"));
    std::set<std::string> nomi;
    for (int i = 0; i < s.colonne(); ++i) nomi.insert(s.nome_colonna(i));
    return &colonne_.emplace(tabella, std::move(nomi)).first->second;
  }

  // A member as the SQL value of its column; a reference to a record the hub lacks for
  // good, through a key whose delete sets NULL, as NULL.
  Risultato<ValoreSql> converti(const Netto& n, const std::string& nome, const Json& valore) {
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c_, n.entita, nome));
    if (chiave && valore.is_string() && chiave->suCancellazione == "SET NULL" &&
        scelte_.assentiHub.count({chiave->tabellaRiferita, valore.get<std::string>()}))
      return ValoreSql::nullo();
    return valore_colonna_converti(c_, n.entita, nome, valore);
  }

  // Notes a member written as NULL because the record it names is not here yet.
  Esito atteso_nota(const Netto& n, const std::string& nome, const Json& valore, const ValoreSql& v) {
    if (v.tipo != ValoreSql::Tipo::Nullo || !valore.is_string()) return successo();
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c_, n.entita, nome));
    if (chiave && scelte_.assentiHub.count({chiave->tabellaRiferita, valore.get<std::string>()})) return successo();
    if (chiave) attesi_.push_back({n.entita, n.uid, nome, chiave, valore.get<std::string>(), &versione_di(n)});
    return successo();
  }

  // Puts back the awaited references whose record has arrived, where the row still holds
  // NULL there; the others stay NULL.
  Esito attesi_risolvi() {
    for (auto& x : attesi_) {
      VLM_ASSEGNA(auto id, riferimento_risolvi(c_, *x.chiave, x.riferito));
      if (!id) continue;
      VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, x.tabella, x.uid));
      if (!rowid) continue;
      VLM_PROVA(tocca(x.tabella, *rowid, true, *x.versione));
      VLM_PROVA(comando_esegui(c_,
                               "UPDATE " + x.tabella + " SET " + identificatore_sql(x.colonna) +
                                   " = ?1 WHERE rowid = ?2 AND " + identificatore_sql(x.colonna) + " IS NULL",
                               {I(*id), I(*rowid)}));
    }
    attesi_.clear();
    return successo();
  }

  // A record deleted on the other side and kept here by an exclusion stays only here: the
  // rows that still refer to it through a key whose delete sets NULL, and that are not
  // excluded themselves, lose the reference as they lost it on the hub, without a change of
  // their time and author (the delete's doing, filed under its version).
  Esito riferimenti_eliminate_togli() {
    for (const auto& voce : eliminate_altrove_) {
      const ChiaveRecord& k = voce.first;
      const std::string* versione = voce.second;  // a local, for the walk below to capture
      if (!versione) continue;
      VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, k.first, k.second));
      if (!rowid) continue;
      VLM_PROVA(cascata_percorri(
          c_, k.first, *rowid,
          [&](const ChiaveEsterna* chiave, const std::string& t, std::int64_t r, bool) -> Risultato<bool> {
            if (!chiave) return true;                                 // the record itself: its children follow
            if (chiave->suCancellazione != "SET NULL") return false;  // kept here beneath it
            VLM_ASSEGNA(std::optional<Json> img, istantanee_.leggi(t, r));
            if (img)
              if (auto g = img->find("global_uid");
                  g != img->end() && g->is_string() && scelte_.entitaEscluse.count({t, g->get<std::string>()}))
                return false;
            VLM_PROVA(tocca(t, r, true, *versione));
            VLM_PROVA(comando_esegui(
                c_, "UPDATE " + t + " SET " + identificatore_sql(chiave->colonna) + " = NULL WHERE rowid = ?1",
                {I(r)}));
            return false;
          }));
    }
    return successo();
  }

  // A record one package of the pull deletes and a later one makes again (kept by another
  // workstation against the delete) is back on the hub with none of the references its
  // delete cleared there, since the hub applied the packages one after another. So the rows
  // here that refer to it through a key whose delete sets NULL lose the reference, filed
  // under the delete's version. A row whose own net change writes the reference, an
  // excluded one, and one whose unpushed work here changes the reference keep theirs: a
  // later change wrote it on the hub after the delete, or will.
  Esito riferimenti_rifatte_togli() {
    for (const auto& n : netti_) {
      if (!n.rifatta || n.eliminata || !n.finale) continue;
      VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, n.entita, n.uid));
      if (!rowid) continue;
      VLM_PROVA(cascata_percorri(
          c_, n.entita, *rowid,
          [&](const ChiaveEsterna* chiave, const std::string& t, std::int64_t r, bool) -> Risultato<bool> {
            if (!chiave) return true;                                 // the record itself: its children follow
            if (chiave->suCancellazione != "SET NULL") return false;  // made again with it
            VLM_ASSEGNA(std::optional<Json> img, istantanee_.leggi(t, r));
            if (!img) return false;
            auto g = img->find("global_uid");
            if (g == img->end() || !g->is_string()) return false;
            const ChiaveRecord k{t, g->get<std::string>()};
            if (scelte_.entitaEscluse.count(k)) return false;
            if (auto it = indice_.find(k); it != indice_.end())
              for (const auto& [nome, _] : da_scrivere(netti_[it->second]))
                if (nome == chiave->colonna) return false;
            VLM_ASSEGNA(bool mio, colonna_in_sospeso(k, chiave->colonna));
            if (mio) return false;
            VLM_PROVA(tocca(t, r, true, *n.rifatta));
            VLM_PROVA(comando_esegui(
                c_, "UPDATE " + t + " SET " + identificatore_sql(chiave->colonna) + " = NULL WHERE rowid = ?1",
                {I(r)}));
            return false;
          }));
    }
    return successo();
  }

  // Whether unpushed work of this file changes a member of a record.
  Risultato<bool> colonna_in_sospeso(const ChiaveRecord& k, const std::string& colonna) {
    VLM_ASSEGNA(std::string id, in_sospeso_id(c_, k.first, k.second));
    if (id == "[]") return false;
    VLM_ASSEGNA(Istruzione q,
                Istruzione::prepara(c_, "SELECT before_json, after_json FROM audit_log WHERE " +
                                            in_sospeso_condizione(3) + " AND +entity = ?1 AND entity_global_uid = ?2"));
    VLM_PROVA(q.lega(1, T(k.first)));
    VLM_PROVA(q.lega(2, T(k.second)));
    VLM_PROVA(q.lega(3, T(id)));
    bool cambiata = false;
    VLM_PROVA(q.per_riga([&] {
      auto leggi = [&](int i) -> Json {
        auto testo = q.testo_opzionale(i);
        if (!testo) return Json(nullptr);
        auto j = json_leggi(*testo);
        if (!j.ok() || !j->is_object()) return Json(nullptr);
        return j->value(colonna, Json(nullptr));
      };
      if (!json_uguali(leggi(0), leggi(1))) cambiata = true;
    }));
    return cambiata;
  }

  // The records of this call that the final image of `n` refers to and that end present.
  Risultato<std::vector<std::size_t>> dipendenze(const Netto& n) {
    std::vector<std::size_t> out;
    if (!n.finale) return out;
    for (const auto& [nome, valore] : n.finale->items()) {
      if (!valore.is_string() || mai_scritto(n.entita, nome)) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c_, n.entita, nome));
      if (!chiave) continue;
      auto it = indice_.find(ChiaveRecord{chiave->tabellaRiferita, valore.get<std::string>()});
      if (it == indice_.end() || netti_[it->second].eliminata) continue;
      // A record already here can be referred to before its own change is written: that
      // change may wait for a unique value a delete of this call frees, while this record
      // must leave a record that delete removes (a link moved off a SIF deleted next, onto a
      // SIF that takes the deleted one's C&E matrix).
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c_, chiave->tabellaRiferita, valore.get<std::string>()));
      if (!qui) out.push_back(it->second);
    }
    return out;
  }

  // Writes the net change of a record that ends present, after the records it refers to.
  // A unique value that another record still holds makes it wait for the deletes and the
  // other records' changes (`rinviati_`), and so does a record it refers to that waits.
  Esito scrivi(std::size_t i) {
    Netto& n = netti_[i];
    if (n.stato != Netto::Stato::Attesa) return successo();
    n.stato = Netto::Stato::InCorso;
    VLM_ASSEGNA(auto dip, dipendenze(n));
    for (std::size_t d : dip) {
      VLM_PROVA(scrivi(d));
      if (netti_[d].stato == Netto::Stato::Rinviato) {
        n.stato = Netto::Stato::Rinviato;
        rinviati_.push_back(i);
        return successo();
      }
    }
    auto fatto = scrivi_record(n);
    if (!fatto.ok()) {
      Errore e = std::move(fatto).errore();
      if (e.key() != "db.unique") return nominato(std::move(e), n.entita, n.uid);
      n.stato = Netto::Stato::Rinviato;
      rinviati_.push_back(i);
      return successo();
    }
    n.stato = Netto::Stato::Fatto;
    if (*fatto) applicate_ += righe_contate(n);
    return successo();
  }

  // Writes the waiting records again until none moves; then a record that still meets a
  // unique value gives up the values it changes (a swap of keys between two records) and
  // they are tried once more. What still fails is the error, naming the record.
  Esito rinviati_scrivi() {
    for (int giro = 0; giro < 2 && !rinviati_.empty(); ++giro) {
      VLM_PROVA(rinviati_riprova());
      if (giro == 0)
        for (std::size_t i : rinviati_) VLM_PROVA(valori_unici_cedi(netti_[i]));
    }
    if (rinviati_.empty()) return successo();
    Netto& n = netti_[rinviati_.front()];
    n.stato = Netto::Stato::Attesa;
    auto fatto = scrivi_record(n);
    if (!fatto.ok()) return nominato(std::move(fatto).errore(), n.entita, n.uid);
    return record_nominato(Errore("db.unique"), n.entita, n.uid);
  }

  // Tries the waiting records again until none of them moves.
  Esito rinviati_riprova() {
    for (bool mossi = true; mossi && !rinviati_.empty();) {
      std::vector<std::size_t> prima = std::move(rinviati_);
      rinviati_.clear();
      for (std::size_t i : prima) netti_[i].stato = Netto::Stato::Attesa;
      for (std::size_t i : prima) VLM_PROVA(scrivi(i));
      mossi = rinviati_.size() < prima.size();
    }
    return successo();
  }

  // A waiting record may be moving away from a record this call deletes, its unique value
  // freed only by an earlier delete of the call (a link given up, then another link moved
  // onto its pair and away from a program deleted next). The waiting writes are tried
  // again before a delete whose cascade would take one of them with it.
  Esito rinviati_sotto_scrivi(const std::string& tabella, std::int64_t rowid) {
    if (rinviati_.empty()) return successo();
    std::set<std::pair<std::string, std::int64_t>> in_attesa;
    for (std::size_t i : rinviati_) {
      VLM_ASSEGNA(auto r, rowid_da_global_uid(c_, netti_[i].entita, netti_[i].uid));
      if (r) in_attesa.insert({netti_[i].entita, *r});
    }
    bool sotto = false;
    VLM_PROVA(cascata_percorri(c_, tabella, rowid,
                               [&](const ChiaveEsterna* chiave, const std::string& t, std::int64_t r,
                                   bool rimossa) -> Risultato<bool> {
                                 if (chiave && rimossa && in_attesa.count({t, r})) sotto = true;
                                 return !sotto;
                               }));
    if (!sotto) return successo();
    VLM_PROVA(rinviati_riprova());
    return rinviati_stacca(tabella, rowid);
  }

  // A waiting record that its net change moves, through the key its delete's cascade would
  // reach it by, to a record that waits too (an SRS made again for the same SIF, which only
  // the delete of the old one frees): it leaves the deleted record now, so that the cascade
  // does not take it. The reference names nothing until the record it moves to is written
  // and the waiting record with it; the foreign keys are checked at the end.
  Esito rinviati_stacca(const std::string& tabella, std::int64_t rowid) {
    if (rinviati_.empty()) return successo();
    std::map<std::pair<std::string, std::int64_t>, std::size_t> in_attesa;
    for (std::size_t i : rinviati_) {
      VLM_ASSEGNA(auto r, rowid_da_global_uid(c_, netti_[i].entita, netti_[i].uid));
      if (r) in_attesa.emplace(std::pair{netti_[i].entita, *r}, i);
    }
    struct Stacco {
      std::string tabella, colonna;
      std::int64_t rowid;
      std::size_t netto;
    };
    std::vector<Stacco> stacchi;
    VLM_PROVA(cascata_percorri(
        c_, tabella, rowid,
        [&](const ChiaveEsterna* via, const std::string& t, std::int64_t r, bool rimossa) -> Risultato<bool> {
          auto it = in_attesa.find({t, r});
          if (!via || !rimossa || it == in_attesa.end()) return true;
          const Netto& n = netti_[it->second];
          auto cambio = n.cambi.find(via->colonna);
          if (cambio == n.cambi.end() || !cambio->second->is_string()) return true;
          VLM_ASSEGNA(auto dove, riferimento_risolvi(c_, *via, cambio->second->get<std::string>()));
          if (dove) return true;  // its new place is here: it waits for something else
          stacchi.push_back({t, via->colonna, r, it->second});
          return false;
        }));
    for (const auto& x : stacchi) {
      VLM_PROVA(tocca(x.tabella, x.rowid, true, versione_di(netti_[x.netto])));
      // No row has a negative key: the value names nothing, and no two rows share it.
      VLM_PROVA(
          comando_esegui(c_, "UPDATE " + x.tabella + " SET " + identificatore_sql(x.colonna) + " = ?1 WHERE rowid = ?2",
                         {I(-x.rowid), I(x.rowid)}));
    }
    return successo();
  }

  // The members the net change writes into an existing row.
  std::vector<std::pair<std::string, const Json*>> da_scrivere(const Netto& n) const {
    std::vector<std::pair<std::string, const Json*>> out;
    auto aggiungi = [&](const std::string& nome, const Json* v) {
      if (mai_scritto(n.entita, nome) || scelte_.campiMiei.count({n.entita, n.uid, nome})) return;
      out.emplace_back(nome, v);
    };
    if (n.intero) {
      for (const auto* m : membri_ordinati(*n.finale)) aggiungi(m->first, &m->second);
    } else {
      for (const auto& [nome, v] : n.cambi) aggiungi(nome, v);
    }
    return out;
  }

  // A record that would take a unique value still held by another of this call first gives
  // up the values it changes of the table's unique keys: each column takes, for the moment,
  // a text no other row holds; the record's own write puts the new value in.
  Esito valori_unici_cedi(const Netto& n) {
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, n.entita, n.uid));
    if (!rowid || !n.finale) return successo();
    VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c_));
    std::set<std::string> colonne;
    for (const auto& k : *chiavi)
      if (k.tabella == n.entita) colonne.insert(k.colonne.begin(), k.colonne.end());
    VLM_PROVA(tocca(n.entita, *rowid, true, versione_di(n)));
    for (const auto& [nome, _] : da_scrivere(n)) {
      if (!colonne.count(nome)) continue;
      // A column that cannot hold a text (a key that is the rowid) is left as it is.
      (void)comando_esegui(c_, "UPDATE " + n.entita + " SET " + identificatore_sql(nome) + " = ?1 WHERE rowid = ?2",
                           {T(valore_ceduto(n.uid, nome)), I(*rowid)});
    }
    return successo();
  }

  // One INSERT or UPDATE; false when there was nothing to write.
  Risultato<bool> scrivi_record(const Netto& n) {
    if (!n.finale) return false;
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, n.entita, n.uid));
    VLM_ASSEGNA(const std::set<std::string>* colonne, colonne_di(n.entita));
    std::vector<ValoreSql> valori;
    if (rowid) {
      std::string assegnazioni;
      std::vector<std::pair<std::string, const Json*>> attesi;
      for (const auto& [nome, v] : da_scrivere(n)) {
        if (!colonne->count(nome)) return colonna_ignota(n.entita, nome);
        VLM_ASSEGNA(ValoreSql sql, converti(n, nome, *v));
        attesi.emplace_back(nome, v);
        valori.push_back(std::move(sql));
        if (!assegnazioni.empty()) assegnazioni += ", ";
        assegnazioni += identificatore_sql(nome) + " = ?" + std::to_string(valori.size());
      }
      if (valori.empty()) return false;
      VLM_PROVA(tocca(n.entita, *rowid, true, versione_di(n)));
      for (std::size_t k = 0; k < attesi.size(); ++k)
        VLM_PROVA(atteso_nota(n, attesi[k].first, *attesi[k].second, valori[k]));
      valori.push_back(I(*rowid));
      VLM_PROVA(comando_esegui(
          c_, "UPDATE " + n.entita + " SET " + assegnazioni + " WHERE rowid = ?" + std::to_string(valori.size()),
          valori));
      return true;
    }
    std::string colonne_sql = "global_uid";
    std::string segnaposti = "?1";
    valori.push_back(T(n.uid));
    std::vector<std::pair<std::string, const Json*>> scritti;
    for (const auto* m : membri_ordinati(*n.finale)) {
      const std::string& nome = m->first;
      if (mai_scritto(n.entita, nome)) continue;
      if (!colonne->count(nome)) return colonna_ignota(n.entita, nome);
      VLM_ASSEGNA(ValoreSql v, converti(n, nome, m->second));
      scritti.emplace_back(nome, &m->second);
      valori.push_back(std::move(v));
      colonne_sql += ", " + identificatore_sql(nome);
      segnaposti += ", ?" + std::to_string(valori.size());
    }
    VLM_PROVA(
        comando_esegui(c_, "INSERT INTO " + n.entita + " (" + colonne_sql + ") VALUES (" + segnaposti + ")", valori));
    VLM_PROVA(tocca(n.entita, sqlite3_last_insert_rowid(c_.handle()), false, versione_di(n)));
    for (std::size_t k = 0; k < scritti.size(); ++k)
      VLM_PROVA(atteso_nota(n, scritti[k].first, *scritti[k].second, valori[k + 1]));
    return true;
  }

  // The records that end deleted, those whose rows refer to others first; a row already
  // gone with a record deleted before it is skipped.
  Esito elimina_tutti() {
    std::vector<std::size_t> via;
    for (std::size_t i = 0; i < netti_.size(); ++i)
      if (netti_[i].eliminata) via.push_back(i);
    if (via.empty()) return successo();
    VLM_ASSEGNA(auto profondita, profondita_tabelle(c_));
    auto p = [&](std::size_t i) {
      auto it = profondita.find(netti_[i].entita);
      return it == profondita.end() ? 0 : it->second;
    };
    std::stable_sort(via.begin(), via.end(), [&](std::size_t a, std::size_t b) { return p(a) > p(b); });
    for (std::size_t i : via) {
      const Netto& n = netti_[i];
      VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c_, n.entita, n.uid));
      if (!rowid) continue;
      VLM_PROVA(rinviati_sotto_scrivi(n.entita, *rowid));
      const std::string& versione = versione_di(n);
      auto fatto = [&]() -> Esito {
        // The rows that would hold the record back go first, those deepest first: SQLite
        // refuses the delete while they stand.
        std::vector<std::pair<std::string, std::int64_t>> trattenenti;
        VLM_PROVA(cascata_percorri(c_, n.entita, *rowid,
                                   [&](const ChiaveEsterna* chiave, const std::string& t, std::int64_t r,
                                       bool) -> Risultato<bool> {
                                     VLM_PROVA(tocca(t, r, true, versione));
                                     if (chiave && chiave->suCancellazione == "RESTRICT")
                                       trattenenti.emplace_back(t, r);
                                     return true;
                                   }));
        for (auto it = trattenenti.rbegin(); it != trattenenti.rend(); ++it)
          VLM_PROVA(comando_esegui(c_, "DELETE FROM " + it->first + " WHERE rowid = ?1", {I(it->second)}));
        VLM_PROVA(comando_esegui(c_, "DELETE FROM " + n.entita + " WHERE rowid = ?1", {I(*rowid)}));
        return successo();
      }();
      if (!fatto.ok()) return nominato(std::move(fatto).errore(), n.entita, n.uid);
      applicate_ += righe_contate(n);
    }
    return successo();
  }

  // The deferred foreign keys: a reference left to a row that is not there is named.
  Esito chiavi_verifica() {
    int attuali = 0, massimo = 0;
    sqlite3_db_status(c_.handle(), SQLITE_DBSTATUS_DEFERRED_FKS, &attuali, &massimo, 0);
    if (attuali == 0) return successo();
    // Each table this call touched is checked once; a row of this call is named first.
    std::set<std::string> tabelle;
    for (const auto& t : toccate_) tabelle.insert(t.tabella);
    for (const auto& tabella : tabelle) {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c_, "SELECT p.\"from\", x.rowid FROM pragma_foreign_key_check('" +
                                                            tabella + "') x JOIN pragma_foreign_key_list('" + tabella +
                                                            "') p ON p.id = x.fkid"));
      for (;;) {
        VLM_ASSEGNA(bool riga, s.passo());
        if (!riga) break;
        const std::int64_t rowid = s.intero(1);
        if (!toccate_indice_.count({tabella, rowid})) continue;
        Errore e("sync.missing_reference");
        e.imposta("table", tabella);
        e.imposta("column", s.testo(0));
        VLM_ASSEGNA(std::optional<Json> img, istantanee_.leggi(tabella, rowid));
        std::string uid;
        if (img)
          if (auto g = img->find("global_uid"); g != img->end() && g->is_string()) uid = g->get<std::string>();
        return nominato(std::move(e), tabella, uid);
      }
    }
    return Errore("db.foreign_key");
  }

  // What really changed, as audit commits of origin "pull": one per row, filed under the
  // version whose record's change touched it first, the versions in the order the rows
  // name them.
  Esito registra_tutto(const std::vector<VersionePackage>& versioni, const std::vector<RigaPackage>& righe) {
    struct Cambio {
      const Toccata* t;
      std::optional<Json> dopo;
      const char* azione;
    };
    std::map<std::string_view, std::vector<Cambio>> per_versione;
    auto uid_di = [](const Json& img) {
      auto it = img.find("global_uid");
      return it != img.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    for (const auto& t : toccate_) {
      VLM_ASSEGNA(std::optional<Json> dopo, istantanee_.leggi(t.tabella, t.rowid));
      auto& cambi = per_versione[*t.versione];
      if (t.prima && dopo && uid_di(*t.prima) != uid_di(*dopo)) {
        // One record gave up its place (a key that is the row itself, as a user's role) and
        // another took it: the first one's delete is on record, then the other's create.
        cambi.push_back({&t, std::nullopt, "delete"});
        cambi.push_back({&t, std::move(dopo), "create"});
      } else if (!t.prima && dopo) {
        cambi.push_back({&t, std::move(dopo), "create"});
      } else if (t.prima && !dopo) {
        cambi.push_back({&t, std::move(dopo), "delete"});
      } else if (t.prima && dopo && !json_uguali(*t.prima, *dopo)) {
        cambi.push_back({&t, std::move(dopo), "update"});
      }
      if (cambi.empty()) per_versione.erase(*t.versione);
    }
    if (per_versione.empty()) return successo();
    std::map<std::string_view, const VersionePackage*> indice;
    for (const auto& v : versioni) indice[v.versionUid] = &v;
    std::set<std::string_view> fatte;
    for (const auto& r : righe) {
      if (!fatte.insert(r.versionUid).second) continue;
      auto cambi = per_versione.find(r.versionUid);
      if (cambi == per_versione.end()) continue;
      VersionePackage sul_posto;
      const VersionePackage* v = nullptr;
      if (auto it = indice.find(r.versionUid); it != indice.end()) {
        v = it->second;
      } else {
        sul_posto.versionUid = r.versionUid;
        sul_posto.createdAt = adesso_testo();
        v = &sul_posto;
      }
      VLM_PROVA(versione_registra(*v, cambi->second));
    }
    return successo();
  }

  template <class Cambi>
  Esito versione_registra(const VersionePackage& v, const Cambi& cambi) {
    const ValoreSql autore_uid = v.authorGlobalUid ? T(*v.authorGlobalUid) : ValoreSql::nullo();
    VLM_PROVA(
        comando_esegui(c_,
                       "INSERT OR IGNORE INTO version (version_uid, created_at, author, author_global_uid, message, "
                       "origin)\n             VALUES (?1, ?2, ?3, ?4, ?5, 'pull')",
                       {T(v.versionUid), T(v.createdAt), T(v.author), autore_uid, T(v.message)}));
    for (const auto& x : cambi) {
      const Json* immagine = x.dopo ? &*x.dopo : &*x.t->prima;
      ValoreSql guid = ValoreSql::nullo();
      auto it = immagine->find("global_uid");
      if (it != immagine->end() && it->is_string()) guid = T(it->get<std::string>());
      VLM_PROVA(comando_esegui(
          c_,
          "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, entity_id, entity_global_uid,\n"
          "                                        action, before_json, after_json, local_seq)\n"
          "                 VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, NULL)",
          {T(v.createdAt), T(v.author), autore_uid, T(v.versionUid), T(x.t->tabella), I(x.t->rowid), guid, T(x.azione),
           x.t->prima && std::string_view(x.azione) != "create" ? T(compatto(*x.t->prima)) : ValoreSql::nullo(),
           x.dopo ? T(compatto(*x.dopo)) : ValoreSql::nullo()}));
    }
    return successo();
  }
};

}  // namespace

std::string valore_ceduto(const std::string& uid, const std::string& colonna) {
  return "\x1f" + uid + "\x1f" + colonna;
}

bool valore_ceduto_e(const Json& valore) {
  return valore.is_string() && valore.get_ref<const std::string&>().rfind('\x1f', 0) == 0;
}

Risultato<std::int64_t> righe_applica(const Connessione& c, const std::vector<VersionePackage>& versioni,
                                      const std::vector<RigaPackage>& righe, const SceltePull& scelte, bool registra) {
  if (righe.empty()) return std::int64_t{0};
  Applicazione a(c, scelte);
  return a.esegui(versioni, righe, registra);
}

}  // namespace vlm::sync
