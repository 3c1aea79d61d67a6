// The references a delete cleared, through a key whose delete sets NULL: put back here for a
// record an answer brings back, read for the resolution version where the other side's
// delete cleared them, and left NULL where the hub wrote them so.
#include "riferimenti.h"

#include "in_sospeso.h"

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/letture.h"
#include "sync/raccolta.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace {

using namespace parametri;

// An unpushed commit of a record, its images as saved (references as this file's ids).
struct CommitInSospeso {
  std::string entita, uid, versione, azione;
  std::optional<std::string> prima, dopo;
};

// This file's unpushed commits of records with a global identifier, in the order saved.
Risultato<std::vector<CommitInSospeso>> commit_in_sospeso_leggi(const Connessione& c) {
  std::vector<CommitInSospeso> out;
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT entity, entity_global_uid, COALESCE(version_uid, ''), action, "
                                                "before_json, after_json FROM audit_log WHERE local_seq IS NOT NULL "
                                                "AND pushed_in_package IS NULL AND entity_global_uid IS NOT NULL "
                                                "ORDER BY local_seq"));
  VLM_PROVA(s.per_riga([&] {
    out.push_back({s.testo(0), s.testo(1), s.testo(2), s.testo(3), s.testo_opzionale(4), s.testo_opzionale(5)});
  }));
  return out;
}

}  // namespace

// The references that this file's pending deletes of the records in `riportati` cleared:
// the pending commits, saved with such a delete, that set a column of an ON DELETE SET NULL
// key from the deleted row's id to NULL.
Risultato<std::vector<RiferimentoTolto>> riferimenti_tolti_qui(const Connessione& c,
                                                               const std::set<ChiaveRecord>& riportati) {
  std::vector<RiferimentoTolto> out;
  if (riportati.empty()) return out;
  VLM_ASSEGNA(const std::vector<CommitInSospeso> grezze, commit_in_sospeso_leggi(c));
  for (const auto& g : grezze) {
    if (g.azione != "update" || !g.prima || !g.dopo || !tabella_tracciata_verifica(g.entita).ok()) continue;
    auto prima = json_leggi(*g.prima);
    auto dopo = json_leggi(*g.dopo);
    if (!prima.ok() || !dopo.ok() || !prima->is_object() || !dopo->is_object()) continue;
    for (const auto& [campo, valore] : prima->items()) {
      if (!valore.is_number_integer()) continue;
      auto d = dopo->find(campo);
      if (d == dopo->end() || !d->is_null()) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, g.entita, campo));
      if (!chiave || chiave->suCancellazione != "SET NULL") continue;
      // The delete saved in the same version as the cleared reference removed that row.
      VLM_ASSEGNA(auto eliminata,
                  eliminata_qui_uid(c, chiave->tabellaRiferita, valore.get<std::int64_t>(), &g.versione));
      if (!eliminata) continue;
      ChiaveRecord riferito{chiave->tabellaRiferita, std::move(*eliminata)};
      if (riportati.count(riferito)) out.push_back({{g.entita, g.uid}, campo, std::move(riferito)});
    }
  }
  return out;
}

// Puts back the references that are still NULL here; the time and author of the last
// change stay, as the delete left them.
Esito riferimenti_ripristina(const Connessione& c, const std::vector<RiferimentoTolto>& riferimenti) {
  for (const auto& x : riferimenti) {
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.riga.first, x.colonna));
    if (!chiave) continue;
    VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, x.riferito.second));
    if (!id) continue;
    const std::string colonna = identificatore_sql(x.colonna);
    VLM_PROVA(comando_esegui(
        c, "UPDATE " + x.riga.first + " SET " + colonna + " = ?1 WHERE global_uid = ?2 AND " + colonna + " IS NULL",
        {I(*id), T(x.riga.second)}));
  }
  return successo();
}

// The rows of this file that refer to the records in `tenuti`, through a key whose delete
// sets the reference to NULL: the other side's delete of those records cleared them there.
Risultato<std::vector<RiferimentoTolto>> riferimenti_a(const Connessione& c, const std::set<ChiaveRecord>& tenuti) {
  std::vector<RiferimentoTolto> out;
  if (tenuti.empty()) return out;
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  for (const auto& k : *chiavi) {
    if (k.suCancellazione != "SET NULL" || !tabella_tracciata_verifica(k.tabella).ok()) continue;
    for (const auto& t : tenuti) {
      if (t.first != k.tabellaRiferita) continue;
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(c, "SELECT global_uid FROM " + k.tabella + " WHERE " +
                                             identificatore_sql(k.colonna) + " = (SELECT \"id\" FROM " + t.first +
                                             " WHERE global_uid = ?1) AND global_uid IS NOT NULL"));
      VLM_PROVA(s.lega(1, T(t.second)));
      VLM_PROVA(s.per_riga([&] { out.push_back({{k.tabella, s.testo(0)}, k.colonna, t}); }));
    }
  }
  return out;
}

CampiScritti campi_scritti_raccogli(const std::vector<RigaPackage>& righe) {
  CampiScritti out;
  for (const auto& r : righe)
    if (r.entityGlobalUid)
      for (const auto& [campo, _] : riga_modifiche_elenca(r)) out.insert({r.entity, *r.entityGlobalUid, campo});
  return out;
}

// The references the hub holds to records taken back here where this file holds NULL: an
// earlier pull brought the referring record while its record was deleted here, and wrote the
// reference as NULL (there was nothing to name). They are read from the hub's database and
// put back, where neither the incoming rows write the reference (a row that changes other
// columns of the record leaves it as this file holds it) nor unpushed work here sets it, and
// the record is not excluded: the hub holds them already, so nothing is recorded to travel.
namespace {

// Whether unpushed work here sets the reference `k` of the record `uid`: a commit that gives
// it a value, or clears it while the record it named is still here. A commit that only
// cleared it because the record it named was deleted here sets nothing the hub would take:
// that record is gone there too, or the delete's own commit clears the reference there.
Risultato<bool> riferimento_in_sospeso(const Connessione& c, const ChiaveEsterna& k, const std::string& uid) {
  VLM_ASSEGNA(std::string id, in_sospeso_id(c, k.tabella, uid));
  if (id == "[]") return false;
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                "SELECT json_extract(before_json, '$.' || ?3), "
                                                "json_extract(after_json, '$.' || ?3), before_json IS NULL, "
                                                "after_json IS NULL FROM audit_log WHERE " +
                                                    in_sospeso_condizione(4) +
                                                    " AND +entity = ?1 AND entity_global_uid = ?2 ORDER BY "
                                                    "local_seq"));
  VLM_PROVA(q.lega(1, T(k.tabella)));
  VLM_PROVA(q.lega(2, T(uid)));
  VLM_PROVA(q.lega(4, T(id)));
  VLM_PROVA(q.lega(3, T(k.colonna)));
  std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> cambi;
  bool intera = false;  // a commit that makes or deletes the record
  VLM_PROVA(q.per_riga([&] {
    if (q.intero(2) != 0 || q.intero(3) != 0) intera = true;
    cambi.emplace_back(q.intero_opzionale(0), q.intero_opzionale(1));
  }));
  if (intera) return true;
  for (const auto& [prima, dopo] : cambi) {
    if (prima == dopo) continue;
    if (dopo) return true;
    VLM_ASSEGNA(Istruzione e, Istruzione::prepara(c, "SELECT 1 FROM " + identificatore_sql(k.tabellaRiferita) +
                                                         " WHERE \"id\" = ?1"));
    VLM_PROVA(e.lega(1, I(*prima)));
    VLM_ASSEGNA(bool ancora, e.passo());
    if (ancora) return true;
  }
  return false;
}

}  // namespace

Esito riferimenti_hub_ripristina(const Connessione& c, LettoreHub& hub, const std::set<ChiaveRecord>& riportati,
                                 const CampiScritti& in_arrivo, const std::set<ChiaveRecord>& esclusi) {
  if (riportati.empty()) return successo();
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  for (const auto& k : *chiavi) {
    if (k.suCancellazione != "SET NULL" || !tabella_tracciata_verifica(k.tabella).ok()) continue;
    const std::string colonna = identificatore_sql(k.colonna);
    for (const auto& r : riportati) {
      if (r.first != k.tabellaRiferita) continue;
      VLM_ASSEGNA(const Connessione* h, hub.apri());
      std::vector<std::string> righe;
      {
        auto s =
            Istruzione::prepara(*h, "SELECT x.global_uid FROM " + k.tabella + " x JOIN " + r.first + " p ON x." +
                                        colonna + " = p.\"id\" WHERE p.global_uid = ?1 AND x.global_uid IS NOT NULL");
        if (!s.ok()) return hub.errore(std::move(s).errore());
        VLM_PROVA(s->lega(1, T(r.second)));
        auto lette = s->per_riga([&] { righe.push_back(s->testo(0)); });
        if (!lette.ok()) return hub.errore(std::move(lette).errore());
      }
      for (const auto& uid : righe) {
        if (in_arrivo.count({k.tabella, uid, k.colonna}) || esclusi.count({k.tabella, uid})) continue;
        VLM_ASSEGNA(bool in_sospeso, riferimento_in_sospeso(c, k, uid));
        if (in_sospeso) continue;
        VLM_ASSEGNA(auto id, riferimento_risolvi(c, k, r.second));
        if (!id) continue;
        VLM_PROVA(comando_esegui(
            c, "UPDATE " + k.tabella + " SET " + colonna + " = ?1 WHERE global_uid = ?2 AND " + colonna + " IS NULL",
            {I(*id), T(uid)}));
      }
    }
  }
  return successo();
}

// The references that unpushed work here gave, through a key whose delete sets NULL, to a
// record a pulled delete took away and that is here again under another id (another
// workstation kept it): the delete cleared them, while the push sends them as that work
// saved them and the hub, holding the record, writes them. They are put back where the row
// still holds NULL, so that this file holds what its push makes of the hub; nothing is
// recorded, the unpushed commits carry them already.
Esito riferimenti_in_sospeso_ripristina(const Connessione& c) {
  // Each record's references as its unpushed commits leave them: the first image, then the
  // members each later commit changed. Only the columns of keys that set NULL count: those
  // members alone are read from each commit's images, table by table, in the order saved.
  std::map<ChiaveRecord, std::map<std::string, std::int64_t>> lasciati;
  VLM_ASSEGNA(const std::vector<ChiaveEsterna>* chiavi, chiavi_esterne(c));
  std::map<std::string, std::set<std::string>> colonne;  // table -> its columns of such keys
  for (const auto& k : *chiavi) {
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.tabella, k.colonna));
    if (chiave && chiave->suCancellazione == "SET NULL") colonne[k.tabella].insert(k.colonna);
  }
  for (const auto& [tabella, nomi] : colonne) {
    // Per column: the member's JSON type and value after the commit and before it.
    std::string sql =
        "SELECT entity_global_uid, action, after_json IS NULL, json_type(after_json), "
        "json_type(before_json)";
    for (const auto& nome : nomi) {
      const std::string via = "'$.\"" + nome + "\"'";
      sql += ", json_type(after_json, " + via + "), json_extract(after_json, " + via + "), json_type(before_json, " +
             via + "), json_extract(before_json, " + via + ")";
    }
    sql +=
        " FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL AND "
        "entity_global_uid IS NOT NULL AND entity = ?1 ORDER BY local_seq";
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
    VLM_PROVA(s.lega(1, T(tabella)));
    VLM_PROVA(s.per_riga([&] {
      auto& rif = lasciati[{tabella, s.testo(0)}];
      if (s.testo(1) == "delete" || s.intero(2) != 0) {
        rif.clear();
        return;
      }
      if (s.nulla(3) || s.testo(3) != "object") return;
      const bool con_prima = !s.nulla(4) && s.testo(4) == "object";
      int i = 5;
      for (const auto& nome : nomi) {
        const int tipo = i, valore = i + 1, tipo_prima = i + 2, valore_prima = i + 3;
        i += 4;
        if (s.nulla(tipo)) continue;  // not a member of the image after
        if (con_prima && !s.nulla(tipo_prima) && s.testo(tipo_prima) == s.testo(tipo)) {
          const int a = s.tipo_colonna(valore), b = s.tipo_colonna(valore_prima);
          const bool uguali =
              a == b && (a == SQLITE_NULL || (a == SQLITE_INTEGER && s.intero(valore) == s.intero(valore_prima)) ||
                         (a == SQLITE_FLOAT && s.reale(valore) == s.reale(valore_prima)) ||
                         (a != SQLITE_INTEGER && a != SQLITE_FLOAT && s.testo(valore) == s.testo(valore_prima)));
          if (uguali) continue;
        }
        if (s.testo(tipo) == "integer")
          rif[nome] = s.intero(valore);
        else
          rif.erase(nome);
      }
    }));
  }
  for (const auto& [k, rif] : lasciati)
    for (const auto& [nome, id] : rif) {
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, nome));
      if (!chiave) continue;
      VLM_ASSEGNA(std::int64_t presente,
                  intero_seleziona(c, "SELECT COUNT(*) FROM " + chiave->tabellaRiferita + " WHERE \"id\" = ?1",
                                   {I(id)}));
      if (presente) continue;
      VLM_ASSEGNA(Istruzione r, Istruzione::prepara(c,
                                                    "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                    "entity_id = ?2 AND entity_global_uid IS NOT NULL ORDER BY id "
                                                    "DESC LIMIT 1"));
      VLM_PROVA(r.lega(1, T(chiave->tabellaRiferita)));
      VLM_PROVA(r.lega(2, I(id)));
      VLM_ASSEGNA(bool nel_registro, r.passo());
      if (!nel_registro) continue;
      VLM_ASSEGNA(auto ora, riferimento_risolvi(c, *chiave, r.testo(0)));
      if (!ora) continue;
      const std::string colonna = identificatore_sql(nome);
      VLM_PROVA(comando_esegui(
          c, "UPDATE " + k.first + " SET " + colonna + " = ?1 WHERE global_uid = ?2 AND " + colonna + " IS NULL",
          {I(*ora), T(k.second)}));
    }
  return successo();
}

// Of `candidati`, the records this file holds with unpushed work on them that the hub
// database lacks: kept here against the other side's delete, they are on the hub again only
// once that work is pushed. Into `solo_qui`, the others this file holds that the hub lacks,
// with no unpushed work on them: kept here by an earlier pull's exclusion of their delete,
// they never reach the hub again.
Risultato<std::set<ChiaveRecord>> rifatti_qui_assenti_hub(const Connessione& c, LettoreHub& hub,
                                                          const std::set<ChiaveRecord>& candidati,
                                                          std::set<ChiaveRecord>* solo_qui) {
  std::set<ChiaveRecord> out;
  for (const auto& k : candidati) {
    if (!tabella_tracciata_verifica(k.first).ok()) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
    if (!qui) continue;
    VLM_ASSEGNA(bool in_sospeso, in_sospeso_esiste(c, k.first, k.second));
    if (!in_sospeso && !solo_qui) continue;
    VLM_ASSEGNA(auto la, hub.rowid(k.first, k.second));
    if (la) continue;
    (in_sospeso ? out : *solo_qui).insert(k);
  }
  return out;
}

}  // namespace vlm::sync
