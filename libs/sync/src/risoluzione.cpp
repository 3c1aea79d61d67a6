// The pull's resolution version: what the answers kept here, recorded as a version of this
// file so that the push carries it to the hub.
#include "risoluzione.h"

#include "ruoli.h"

#include "sync/autori.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/raccolta.h"
#include "sync/unici.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

namespace vlm::sync {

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

}  // namespace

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

namespace {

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
      FattiRuoli fatti;
      fatti.entita = k.first;
      fatti.amministratore = false;
      fatti.comeSulHub = (!h && !b) || (h && b && json_uguali(*h, *b));
      if (politica_ruoli(fatti).portatoDalPull) {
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

}  // namespace vlm::sync
