// What the hub must supply beside the incoming rows, read from its database: the records
// the rows name that this file passed by, and the records an incoming delete would take
// with it here while the hub keeps them elsewhere.
#include "forniti_hub.h"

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
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace {

using namespace parametri;

// The last row of each incoming record, by its identity: its image names what it ends as.
std::map<ChiaveRecord, const RigaPackage*> ultime_raccogli(const std::vector<RigaPackage>& in_arrivo) {
  std::map<ChiaveRecord, const RigaPackage*> ultime;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) ultime[{r.entity, *r.entityGlobalUid}] = &r;
  return ultime;
}

// The records here that the delete of `radice` would take with it, by table and rowid: none
// when the record is not here.
Risultato<std::vector<std::pair<std::string, std::int64_t>>> rimossi_con(const Connessione& c,
                                                                         const ChiaveRecord& radice) {
  std::vector<std::pair<std::string, std::int64_t>> rimossi;
  VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, radice.first, radice.second));
  if (!qui) return rimossi;
  VLM_PROVA(cascata_visita(c, radice.first, *qui, [&](const std::string& t, std::int64_t rowid, bool rimossa) -> Esito {
    if (rimossa) rimossi.emplace_back(t, rowid);
    return successo();
  }));
  return rimossi;
}

}  // namespace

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
  const auto ultime = ultime_raccogli(in_arrivo);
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
      VLM_ASSEGNA(bool in_sospeso, in_sospeso_esiste(c, k.first, k.second));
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
  const auto ultime = ultime_raccogli(in_arrivo);
  std::set<ChiaveRecord> visti;
  for (const auto& [radice, riga] : ultime) {
    if (riga->action != "delete" || !tabella_tracciata_verifica(radice.first).ok()) continue;
    VLM_ASSEGNA(auto rimossi, rimossi_con(c, radice));
    for (const auto& [tabella, rowid] : rimossi) {
      VLM_ASSEGNA(auto locale, entita_istantanea(c, tabella, rowid));
      if (!locale) continue;
      auto g = locale->find("global_uid");
      if (g == locale->end() || !g->is_string()) continue;
      const ChiaveRecord k{tabella, g->get<std::string>()};
      // One the incoming rows change, too, lives on where they leave it: where the hub holds
      // it. One they delete goes with them.
      if (auto u = ultime.find(k); u != ultime.end() && u->second->action != "update") continue;
      if (esclusi.count(k) || !visti.insert(k).second) continue;
      VLM_ASSEGNA(bool in_sospeso, in_sospeso_esiste(c, k.first, k.second));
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

// An exclusion keeps a record as it is here; one that an incoming delete would take with the
// parent it kept, while the hub holds it elsewhere (another workstation moved it away before
// the delete, and this pull brings both), would instead be gone from this file alone, and the
// references to it cleared here alone. So the exclusion gives way: the record comes from the
// hub, as it does when the exclusion was made in an earlier pull. A record the incoming rows
// delete too goes with them; one with unpushed work here is the conflicts' to decide.
Risultato<std::set<ChiaveRecord>> esclusi_sfrattati_raccogli(const Connessione& c, LettoreHub& hub,
                                                             const std::vector<RigaPackage>& in_arrivo,
                                                             const std::set<ChiaveRecord>& esclusi,
                                                             const SceltePull& scelte) {
  std::set<ChiaveRecord> out;
  if (esclusi.empty()) return out;
  const auto ultime = ultime_raccogli(in_arrivo);
  for (const auto& [radice, riga] : ultime) {
    if (riga->action != "delete" || scelte.entitaEscluse.count(radice) ||
        !tabella_tracciata_verifica(radice.first).ok())
      continue;
    VLM_ASSEGNA(auto rimossi, rimossi_con(c, radice));
    for (const auto& [tabella, rowid] : rimossi) {
      VLM_ASSEGNA(auto uid, global_uid_di(c, tabella, rowid));
      if (!uid) continue;
      const ChiaveRecord k{tabella, *uid};
      if (!esclusi.count(k) || out.count(k)) continue;
      if (auto u = ultime.find(k); u != ultime.end() && u->second->action == "delete") continue;
      VLM_ASSEGNA(bool in_sospeso, in_sospeso_esiste(c, k.first, k.second));
      if (in_sospeso) continue;
      VLM_ASSEGNA(auto sul_hub, hub.rowid(k.first, k.second));
      if (sul_hub) out.insert(k);
    }
  }
  return out;
}

// Gathers what the hub must supply beside the incoming rows: the records that an incoming
// delete would take with it here while the hub keeps them elsewhere, as the hub holds them,
// and the records the rows name that this file passed by. The incoming rows with them, or
// nothing when the hub supplies none.
Risultato<std::optional<std::vector<RigaPackage>>> forniti_dal_hub_raccogli(const Connessione& c, LettoreHub& hub,
                                                                            const std::vector<RigaPackage>& in_arrivo,
                                                                            const SceltePull& scelte) {
  VLM_ASSEGNA(std::vector<RigaPackage> sfrattati, sfrattati_raccogli(c, hub, in_arrivo, scelte.entitaEscluse));
  std::optional<std::vector<RigaPackage>> con_passati;
  if (!sfrattati.empty()) {
    con_passati = in_arrivo;
    std::move(sfrattati.begin(), sfrattati.end(), std::back_inserter(*con_passati));
  }
  const std::vector<RigaPackage>& con_sfrattati = con_passati ? *con_passati : in_arrivo;
  VLM_ASSEGNA(std::vector<RigaPackage> passati, passati_raccogli(c, hub, con_sfrattati, scelte.entitaEscluse));
  if (!passati.empty()) {
    if (!con_passati) con_passati = in_arrivo;
    std::move(passati.begin(), passati.end(), std::back_inserter(*con_passati));
  }
  return con_passati;
}

}  // namespace vlm::sync
