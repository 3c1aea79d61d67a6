// The pull's resolution version, the references a delete cleared, and the records the hub
// supplies beside the incoming rows.
#include "risoluzione.h"

#include "sync/autori.h"

#include "core/file.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/blob.h"
#include "db/identificatori.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sif/verifica_corrente.h"
#include "sync/applica.h"
#include "sync/hub.h"
#include "sync/raccolta.h"
#include "sync/unici.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <limits>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace fs = std::filesystem;

namespace {

using namespace parametri;

}  // namespace
// ---------------------------------------------------------------------------------------
// Resolution version

namespace {

std::optional<Json> righe_riapplica(std::optional<Json> stato, const std::vector<const RigaPackage*>& righe) {
  for (const auto* r : righe) {
    if (r->action == "delete") {
      stato.reset();
      continue;
    }
    if (!r->after.is_object()) continue;
    if (!stato) {
      stato = r->after;
      continue;
    }
    for (auto& [campo, valore] : riga_modifiche_elenca(*r)) (*stato)[campo] = std::move(valore);
  }
  return stato;
}

// The state of a record before the pending commits `mie`, from its state here: each field
// they changed takes its value before the first of them, and what earlier pulls brought
// stays. None when they made the record.
std::optional<Json> righe_disfa(std::optional<Json> stato, const std::vector<const RigaPackage*>& mie) {
  for (auto it = mie.rbegin(); it != mie.rend(); ++it) {
    const RigaPackage& r = **it;
    if (r.action == "create" || !r.before.is_object()) {
      stato.reset();
    } else if (r.action == "delete" || !stato || !r.after.is_object()) {
      stato = r.before;
    } else {
      for (const auto& [campo, _] : riga_modifiche_elenca(r)) {
        auto prima = r.before.find(campo);
        if (prima != r.before.end())
          (*stato)[campo] = *prima;
        else
          stato->erase(campo);
      }
    }
  }
  return stato;
}

std::optional<Json> campi_aggiornamento_togli(std::optional<Json> img) {
  if (img && img->is_object()) {
    img->erase("updated_at");
    img->erase("updated_by");
  }
  return img;
}

std::vector<const RigaPackage*> righe_entita_filtra(const std::vector<RigaPackage>& righe, const ChiaveRecord& k) {
  std::vector<const RigaPackage*> out;
  for (const auto& r : righe)
    if (r.entityGlobalUid && r.entity == k.first && *r.entityGlobalUid == k.second) out.push_back(&r);
  return out;
}

}  // namespace

std::set<ChiaveRecord> righe_chiavi_raccogli(const std::vector<RigaPackage>& righe) {
  std::set<ChiaveRecord> out;
  for (const auto& r : righe)
    if (r.entityGlobalUid) out.insert({r.entity, *r.entityGlobalUid});
  return out;
}

namespace {

// Foreign keys of a package image back to local ids (a uid without a local row stays).
Risultato<Json> immagine_in_locale(const Connessione& c, const std::string& entita, Json img) {
  for (auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave) continue;
    VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, valore.get_ref<const std::string&>()));
    if (id) valore = *id;
  }
  return img;
}

// Writes the time and author of the last change that `img` (package form) holds.
Esito timbri_allinea(const Connessione& c, const std::string& entita, std::int64_t rowid, const Json& img) {
  for (const char* nome : {"updated_at", "updated_by"}) {
    auto it = img.find(nome);
    if (it == img.end()) continue;
    VLM_ASSEGNA(ValoreSql v, valore_colonna_converti(c, entita, nome, *it));
    VLM_PROVA(comando_esegui(c, "UPDATE " + entita + " SET " + identificatore_sql(nome) + " = ?1 WHERE rowid = ?2",
                             {std::move(v), I(rowid)}));
  }
  return successo();
}

}  // namespace

// For each record in `prima` whose state now differs from the incoming changes (none for
// the records in `assenti_loro`, and NULL for the references of `nulli_loro` that the
// other side's delete cleared) with the pending local commits replayed over them, one
// commit from that replayed state to the record as it stands, in one version of origin
// 'locale'. Returns 1 when written.
//
// A pending delete clears, where it is applied, every reference to its record through a
// key whose delete sets NULL, also one that a pending commit made before it set (a record
// made here naming a SIF that a later version deletes); the commit that cleared it here
// shows no change, since the state before it names the deleted record as empty. So in the
// replayed state such a reference is NULL, and a record whose reference a taken-back delete
// put back here is recorded with it. Only a record whose pending rows end deleted counts:
// one deleted and made again (a delete here taken back by an answer) reaches the hub as a
// change of the record, which clears no reference there, so the references the pending
// rows give it stand, and so does one whose delete this pull took back.
Risultato<std::int64_t> versione_risoluzione_scrivi(
    const Connessione& c, const Attore& attore, const std::map<ChiaveRecord, RigaLocale>& prima,
    const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& in_arrivo,
    const std::set<ChiaveRecord>& assenti_loro,
    const std::map<ChiaveRecord, std::map<std::string, std::string>>& nulli_loro,
    std::set<ChiaveRecord>* utenti_dal_hub) {
  std::optional<std::string> versione;
  const std::optional<std::string> autore_uid =
      attore.globalUid.empty() ? std::nullopt : std::optional<std::string>(attore.globalUid);
  // The records the pending commits leave deleted: one deleted and made again since (a
  // HAZOP entry deleted with its study and brought back by an earlier pull's answer) can be
  // named again.
  std::set<ChiaveRecord> eliminati_qui;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    if (r.action == "delete")
      eliminati_qui.insert({r.entity, *r.entityGlobalUid});
    else if (r.after.is_object())
      eliminati_qui.erase({r.entity, *r.entityGlobalUid});
  }
  // A record whose pending delete this pull took back is here again, and this version makes
  // it again on the hub: the push carries its delete and its making together, which clear
  // no reference there.
  for (auto it = eliminati_qui.begin(); it != eliminati_qui.end();) {
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, it->first, it->second));
    it = rowid ? eliminati_qui.erase(it) : std::next(it);
  }
  for (const auto& [k, riga] : prima) {
    // The record as the other side holds it after the incoming rows, from `base`: a record
    // removed there with a deleted parent is absent, and a reference to a record the other
    // side deleted is NULL.
    auto dopo_loro = [&](std::optional<Json> base) {
      std::optional<Json> img =
          assenti_loro.count(k) ? std::nullopt : righe_riapplica(std::move(base), righe_entita_filtra(in_arrivo, k));
      if (auto n = nulli_loro.find(k); img && img->is_object() && n != nulli_loro.end())
        for (const auto& [colonna, uid] : n->second) {
          auto it = img->find(colonna);
          if (it != img->end() && it->is_string() && it->get_ref<const std::string&>() == uid) *it = nullptr;
        }
      return img;
    };
    const auto mie = righe_entita_filtra(locali, k);
    std::optional<Json> loro = dopo_loro(riga.immagine);
    std::optional<Json> atteso = righe_riapplica(loro, mie);
    if (atteso && atteso->is_object() && !eliminati_qui.empty())
      for (auto& [campo, valore] : atteso->items()) {
        if (!valore.is_string()) continue;
        VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, campo));
        if (chiave && chiave->suCancellazione == "SET NULL" &&
            eliminati_qui.count({chiave->tabellaRiferita, valore.get<std::string>()}))
          valore = nullptr;
      }
    VLM_ASSEGNA(RigaLocale ora, riga_locale_leggi(c, k.first, k.second));
    std::optional<Json> attuale;
    if (ora.rowid) {
      VLM_ASSEGNA(attuale, entita_istantanea(c, k.first, *ora.rowid));
    }
    const auto a = campi_aggiornamento_togli(atteso);
    const auto b = campi_aggiornamento_togli(ora.immagine);
    if (utenti_dal_hub && tabella_utenti(k.first)) {
      // The hub lacks a record that the unpushed commits make. Otherwise the hub's record is
      // this file's without the unpushed commits, with the incoming rows over it: a field
      // the unpushed commits changed and no incoming row did is not the hub's, and a record
      // holding one keeps its commits, which the push then sets aside.
      const auto h = !mie.empty() && mie.front()->action == "create"
                         ? std::nullopt
                         : campi_aggiornamento_togli(dopo_loro(righe_disfa(riga.immagine, mie)));
      if ((!h && !b) || (h && b && json_uguali(*h, *b))) {
        utenti_dal_hub->insert(k);
        // A record this file had, made here and gone with the hub's user: its delete goes on
        // record below, carried by the pull with the commits that made it.
        if (b || !riga.immagine) continue;
      }
    }
    if ((!a && !b) || (a && b && json_uguali(*a, *b))) {
      // Equal but for the time and author of the last change: the hub ends with the ones
      // the pending commits carry, and so does this file.
      if (atteso && ora.rowid && ora.immagine && !json_uguali(*atteso, *ora.immagine))
        VLM_PROVA(timbri_allinea(c, k.first, *ora.rowid, *atteso));
      continue;
    }
    std::string azione = attuale ? "update" : "delete";
    std::optional<Json> prima_img;
    if (!atteso) {
      azione = "create";
    } else {
      VLM_ASSEGNA(Json x, immagine_in_locale(c, k.first, *atteso));
      prima_img = std::move(x);
    }
    if (!attuale && !prima_img) continue;  // nothing on either side
    if (!versione) {
      versione = global_uid_nuovo();
      VLM_PROVA(comando_esegui(c,
                               "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, "
                               "origin)\nVALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
                               {T(*versione), T(adesso_testo()), T(attore.nome),
                                autore_uid ? T(*autore_uid) : ValoreSql::nullo(), T("Sync conflict resolution")}));
    }
    const std::int64_t id = ora.rowid.value_or(riga.rowid.value_or(0));
    VLM_PROVA(audit_registra(c, attore.nome, autore_uid, *versione, k.first, id, azione, prima_img, attuale));
  }
  return std::int64_t{versione ? 1 : 0};
}

// ---------------------------------------------------------------------------------------
// References that a delete cleared

// The references that this file's pending deletes of the records in `riportati` cleared:
// the pending commits, saved with such a delete, that set a column of an ON DELETE SET NULL
// key from the deleted row's id to NULL.
Risultato<std::vector<RiferimentoTolto>> riferimenti_tolti_qui(const Connessione& c,
                                                               const std::set<ChiaveRecord>& riportati) {
  std::vector<RiferimentoTolto> out;
  if (riportati.empty()) return out;
  struct Grezza {
    std::string entita, uid, versione;
    std::optional<std::string> prima, dopo;
  };
  std::vector<Grezza> grezze;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT entity, entity_global_uid, COALESCE(version_uid, ''), "
                                                  "before_json, after_json FROM audit_log WHERE local_seq IS NOT NULL "
                                                  "AND pushed_in_package IS NULL AND action = 'update' AND "
                                                  "entity_global_uid IS NOT NULL ORDER BY local_seq"));
    VLM_PROVA(s.per_riga([&] {
      grezze.push_back({s.testo(0), s.testo(1), s.testo(2), s.testo_opzionale(3), s.testo_opzionale(4)});
    }));
  }
  for (const auto& g : grezze) {
    if (!g.prima || !g.dopo || !tabella_tracciata_verifica(g.entita).ok()) continue;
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
      VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                    "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                    "entity_id = ?2 AND action = 'delete' AND local_seq IS NOT NULL "
                                                    "AND pushed_in_package IS NULL AND COALESCE(version_uid, '') = ?3 "
                                                    "AND entity_global_uid IS NOT NULL ORDER BY id DESC LIMIT 1"));
      VLM_PROVA(q.lega(1, T(chiave->tabellaRiferita)));
      VLM_PROVA(q.lega(2, I(valore.get<std::int64_t>())));
      VLM_PROVA(q.lega(3, T(g.versione)));
      VLM_ASSEGNA(bool trovata, q.passo());
      if (!trovata) continue;
      ChiaveRecord riferito{chiave->tabellaRiferita, q.testo(0)};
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
  VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                "SELECT json_extract(before_json, '$.' || ?3), "
                                                "json_extract(after_json, '$.' || ?3), before_json IS NULL, "
                                                "after_json IS NULL FROM audit_log WHERE entity = ?1 AND "
                                                "entity_global_uid = ?2 AND local_seq IS NOT NULL AND "
                                                "pushed_in_package IS NULL ORDER BY local_seq"));
  VLM_PROVA(q.lega(1, T(k.tabella)));
  VLM_PROVA(q.lega(2, T(uid)));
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
  struct Grezza {
    std::string entita, uid, azione;
    std::optional<std::string> prima, dopo;
  };
  std::vector<Grezza> righe;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT entity, entity_global_uid, action, before_json, after_json "
                                                  "FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package "
                                                  "IS NULL AND entity_global_uid IS NOT NULL ORDER BY local_seq"));
    VLM_PROVA(s.per_riga([&] {
      righe.push_back({s.testo(0), s.testo(1), s.testo(2), s.testo_opzionale(3), s.testo_opzionale(4)});
    }));
  }
  if (righe.empty()) return successo();
  // Each record's references as its unpushed commits leave them: the first image, then the
  // members each later commit changed.
  std::map<ChiaveRecord, std::map<std::string, std::int64_t>> lasciati;
  for (const auto& g : righe) {
    auto& rif = lasciati[{g.entita, g.uid}];
    if (g.azione == "delete" || !g.dopo) {
      rif.clear();
      continue;
    }
    VLM_ASSEGNA(Json dopo, json_leggi(*g.dopo));
    Json prima(nullptr);
    if (g.prima) {
      VLM_ASSEGNA(prima, json_leggi(*g.prima));
    }
    if (!dopo.is_object()) continue;
    for (const auto& [nome, valore] : dopo.items()) {
      if (prima.is_object())
        if (auto p = prima.find(nome); p != prima.end() && json_uguali(*p, valore)) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, g.entita, nome));
      if (!chiave || chiave->suCancellazione != "SET NULL") continue;
      if (valore.is_number_integer())
        rif[nome] = valore.get<std::int64_t>();
      else
        rif.erase(nome);
    }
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

// A record taken back from the hub comes back as this file's delete found it, before the
// incoming rows; its required references may name a record that this file lost since (a
// pulled delete of the parent) and that the incoming rows make again (another workstation
// kept it). Those records, with the records they in turn require and lack here, come first
// from their own incoming rows, so that the record taken back finds its parent. An excluded
// record is left to its exclusion.
Risultato<std::vector<RigaPackage>> genitori_in_arrivo_raccogli(const Connessione& c,
                                                                const std::vector<RigaPackage>& riportate,
                                                                const std::vector<RigaPackage>& in_arrivo,
                                                                const std::set<ChiaveRecord>& esclusi) {
  std::map<ChiaveRecord, std::vector<const RigaPackage*>> per_record;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) per_record[{r.entity, *r.entityGlobalUid}].push_back(&r);
  std::set<ChiaveRecord> riportati;
  for (const auto& r : riportate)
    if (r.entityGlobalUid) riportati.insert({r.entity, *r.entityGlobalUid});
  std::set<ChiaveRecord> scelti;
  std::vector<std::pair<std::string, const Json*>> da_guardare;
  for (const auto& r : riportate) da_guardare.emplace_back(r.entity, &r.after);
  while (!da_guardare.empty()) {
    auto [entita, img] = da_guardare.back();
    da_guardare.pop_back();
    VLM_ASSEGNA(auto genitori, genitori_di(c, entita, *img, false));
    for (const auto& g : genitori) {
      const ChiaveRecord& k = g.genitore;
      if (riportati.count(k) || esclusi.count(k) || scelti.count(k)) continue;
      auto righe = per_record.find(k);
      if (righe == per_record.end()) continue;
      const RigaPackage& ultima = *righe->second.back();
      if (ultima.action == "delete" || !ultima.after.is_object()) continue;
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
      if (qui) continue;
      scelti.insert(k);
      da_guardare.emplace_back(k.first, &ultima.after);
    }
  }
  std::vector<RigaPackage> out;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid && scelti.count({r.entity, *r.entityGlobalUid})) out.push_back(r);
  return out;
}

// The records that the incoming records name and this file lacks while the hub holds them:
// this file passed them by (it excluded an incoming new record from an earlier pull), and
// later pulls do not bring them again. A record of the incoming rows that now names one
// could not be written here, and the pull would be refused for ever; so the record comes
// from the hub's database as it stands, with the records it names in turn, as a create
// filed under the version of the row that names it. A record that this file changes or
// deletes in unpushed work, or that the user excludes from this pull, is left to the
// conflicts and exclusions that decide it.
Risultato<std::vector<RigaPackage>> passati_raccogli(const Connessione& c, LettoreHub& hub,
                                                     const std::vector<RigaPackage>& in_arrivo,
                                                     const std::set<ChiaveRecord>& esclusi) {
  std::vector<RigaPackage> out;
  // The last row of each incoming record: its image names what it ends pointing at.
  std::map<ChiaveRecord, const RigaPackage*> ultime;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) ultime[{r.entity, *r.entityGlobalUid}] = &r;
  std::set<ChiaveRecord> visti;
  auto guarda = [&](const std::string& entita, const Json& img, const std::string& versione) -> Esito {
    for (const auto& [nome, valore] : img.items()) {
      if (!valore.is_string() || nome == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, nome));
      if (!chiave) continue;
      ChiaveRecord k{chiave->tabellaRiferita, valore.get<std::string>()};
      if (ultime.count(k) || esclusi.count(k) || !visti.insert(k).second) continue;
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
      if (qui) continue;
      VLM_ASSEGNA(Istruzione q,
                  Istruzione::prepara(c,
                                      "SELECT 1 FROM audit_log WHERE entity = ?1 AND entity_global_uid = "
                                      "?2 AND local_seq IS NOT NULL AND pushed_in_package IS NULL LIMIT 1"));
      VLM_PROVA(q.lega(1, T(k.first)));
      VLM_PROVA(q.lega(2, T(k.second)));
      VLM_ASSEGNA(bool in_sospeso, q.passo());
      if (in_sospeso) continue;
      VLM_ASSEGNA(std::optional<RigaPackage> x, hub.riga_creazione(k.first, k.second, versione));
      if (x) out.push_back(std::move(*x));
    }
    return successo();
  };
  // What a record ends pointing at is what the apply writes: its rows folded one over
  // another. The after image of the last row alone is its author's view, which may predate
  // an earlier row's change of another reference (a link moved to another document there,
  // then to another hazard elsewhere, by a workstation that had not yet pulled the move).
  const std::map<ChiaveRecord, Json> piegate = immagini_ultime(in_arrivo);
  for (const auto& [k, r] : ultime) {
    if (esclusi.count(k) || r->action == "delete" || !r->after.is_object()) continue;
    VLM_PROVA(guarda(k.first, r->after, r->versionUid));
    if (auto p = piegate.find(k); p != piegate.end()) VLM_PROVA(guarda(k.first, p->second, r->versionUid));
  }
  // The records brought name others in turn; `out` grows while it is read.
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::string entita = out[i].entity, versione = out[i].versionUid;
    const Json img = out[i].after;
    VLM_PROVA(guarda(entita, img, versione));
  }
  return out;
}

// The records that an incoming delete would take with it here while the hub keeps them: this
// file holds them beneath the deleted record because it excluded, in an earlier pull, the
// change that took them elsewhere, and later pulls do not bring that change again. Removed
// here, they would be gone from this file alone, and the references to them would be left
// NULL here while the hub keeps them. So each comes from the hub's database as it stands, as
// a change filed under the version of the delete, and the apply puts it where the hub holds
// it before the delete reaches its old parent. A record that this file changes in unpushed
// work, or that the user excludes from this pull, is left to the conflicts and exclusions
// that decide it.
Risultato<std::vector<RigaPackage>> sfrattati_raccogli(const Connessione& c, LettoreHub& hub,
                                                       const std::vector<RigaPackage>& in_arrivo,
                                                       const std::set<ChiaveRecord>& esclusi) {
  std::vector<RigaPackage> out;
  std::map<ChiaveRecord, const RigaPackage*> ultime;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) ultime[{r.entity, *r.entityGlobalUid}] = &r;
  std::set<ChiaveRecord> visti;
  for (const auto& [radice, riga] : ultime) {
    if (riga->action != "delete" || !tabella_tracciata_verifica(radice.first).ok()) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, radice.first, radice.second));
    if (!qui) continue;
    std::vector<std::pair<std::string, std::int64_t>> rimossi;
    VLM_PROVA(
        cascata_visita(c, radice.first, *qui, [&](const std::string& t, std::int64_t rowid, bool rimossa) -> Esito {
          if (rimossa) rimossi.emplace_back(t, rowid);
          return successo();
        }));
    for (const auto& [tabella, rowid] : rimossi) {
      VLM_ASSEGNA(auto locale, entita_istantanea(c, tabella, rowid));
      if (!locale) continue;
      auto g = locale->find("global_uid");
      if (g == locale->end() || !g->is_string()) continue;
      const ChiaveRecord k{tabella, g->get<std::string>()};
      if (ultime.count(k) || esclusi.count(k) || !visti.insert(k).second) continue;
      VLM_ASSEGNA(Istruzione q,
                  Istruzione::prepara(c,
                                      "SELECT 1 FROM audit_log WHERE entity = ?1 AND entity_global_uid = "
                                      "?2 AND local_seq IS NOT NULL AND pushed_in_package IS NULL LIMIT 1"));
      VLM_PROVA(q.lega(1, T(k.first)));
      VLM_PROVA(q.lega(2, T(k.second)));
      VLM_ASSEGNA(bool in_sospeso, q.passo());
      if (in_sospeso) continue;
      VLM_ASSEGNA(std::optional<RigaPackage> x, hub.riga_creazione(k.first, k.second, riga->versionUid));
      if (!x) continue;
      x->action = "update";
      VLM_ASSEGNA(x->before, immagine_in_global(c, k.first, *locale));
      out.push_back(std::move(*x));
    }
  }
  return out;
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
    VLM_ASSEGNA(Istruzione q,
                Istruzione::prepara(c,
                                    "SELECT 1 FROM audit_log WHERE entity = ?1 AND entity_global_uid = "
                                    "?2 AND local_seq IS NOT NULL AND pushed_in_package IS NULL LIMIT 1"));
    VLM_PROVA(q.lega(1, T(k.first)));
    VLM_PROVA(q.lega(2, T(k.second)));
    VLM_ASSEGNA(bool in_sospeso, q.passo());
    if (!in_sospeso && !solo_qui) continue;
    VLM_ASSEGNA(auto la, hub.rowid(k.first, k.second));
    if (la) continue;
    (in_sospeso ? out : *solo_qui).insert(k);
  }
  return out;
}

}  // namespace vlm::sync
