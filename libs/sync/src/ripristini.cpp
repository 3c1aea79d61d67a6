// The rows a delete made here removed that an answer brings back: as the hub holds them,
// or as this file's delete found them, placed where the hub holds them, with the records
// they name that this file lacks; split around the incoming records they need made first.
#include "ripristini.h"

#include "etichette.h"

#include "db/registro.h"
#include "db/storia.h"
#include "sync/letture.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vlm::sync {

namespace {

// A record taken back comes back as this file's delete found it, beneath the records it
// named then. One of those may stay gone (the hub deleted it too, in a revision this file
// pulled already) while the incoming rows put the record beneath another record (a
// workstation moved it there and kept it against that delete): it comes back where the hub
// holds it. Left naming the record that stays gone, it could not be written, and the pull
// would be refused under this answer for ever.
Esito ripristini_ricolloca(const Connessione& c, const std::vector<RigaPackage>& in_arrivo,
                           std::vector<RigaPackage>& riportate) {
  if (riportate.empty()) return successo();
  const std::map<ChiaveRecord, Json> ultime = immagini_ultime(in_arrivo);
  std::map<ChiaveRecord, bool> vivi_in_arrivo;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) vivi_in_arrivo[{r.entity, *r.entityGlobalUid}] = r.action != "delete";
  const std::set<ChiaveRecord> riportati = righe_chiavi_raccogli(riportate);
  for (auto& p : riportate) {
    auto u = ultime.find({p.entity, *p.entityGlobalUid});
    if (u == ultime.end() || !p.after.is_object()) continue;
    VLM_ASSEGNA(auto genitori, genitori_di(c, p.entity, p.after, false));
    for (const auto& g : genitori) {
      if (riportati.count(g.genitore)) continue;
      if (auto v = vivi_in_arrivo.find(g.genitore); v != vivi_in_arrivo.end() && v->second) continue;
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, g.genitore.first, g.genitore.second));
      if (qui) continue;
      auto dove = u->second.find(g.colonna);
      if (dove != u->second.end() && dove->is_string()) p.after[g.colonna] = *dove;
    }
  }
  return successo();
}

// An exclusion that the answer to the delete of `r` here cannot keep: `r` itself, when its
// delete orphans incoming records, or a record beneath it.
Esito esclusione_sotto_eliminata_verifica(const Connessione& c, ConflittiPull& rilevati, const PreparazionePull& prep,
                                          const std::set<ChiaveRecord>& esclusi, const ChiaveRecord& r,
                                          const std::vector<ChiaveRecord>& membri) {
  const bool con_figli = std::any_of(membri.begin(), membri.end(), [&](const ChiaveRecord& k) { return k != r; }) ||
                         rilevati.spostatiLoro.count(r) > 0;
  if (esclusi.count(r) && con_figli) {
    Errore e("sync.exclusion_orphans");
    e.imposta("entity", r.first);
    e.imposta("entityGlobalUid", r.second);
    e.imposta("label", rilevati.etichette[r]);
    return e;
  }
  std::map<ChiaveRecord, std::optional<Json>> sotto;
  for (const auto& k : membri) sotto.emplace(k, std::nullopt);
  for (const auto& x : rilevati.ripristini[r]) sotto[x.chiave] = x.immagine;
  for (const auto& [k, immagine] : sotto) {
    if (k == r || !esclusi.count(k)) continue;
    std::optional<Json> ultima = immagine;
    for (const auto& riga : prep.righeIn)
      if (riga.entityGlobalUid && riga.entity == k.first && *riga.entityGlobalUid == k.second && riga.after.is_object())
        ultima = riga.after;
    Etichette etichette;
    for (const auto& riga : prep.righeIn)
      if (riga.entityGlobalUid && riga.after.is_object()) etichette[*riga.entityGlobalUid] = etichetta_di(riga.after);
    for (const auto& x : rilevati.ripristini[r]) etichette.emplace(x.chiave.second, etichetta_di(x.immagine));
    LettureEtichette letture(c);
    VLM_ASSEGNA(std::string etichetta, etichetta_record(c, letture, etichette, k.first, ultima ? &*ultima : nullptr));
    Errore e("sync.exclusion_beneath_deleted");
    e.imposta("entity", k.first);
    e.imposta("entityGlobalUid", k.second);
    e.imposta("label", etichetta);
    e.imposta("parent", rilevati.etichette[r]);
    return e;
  }
  return successo();
}

// The records of the incoming rows, read once on first need.
struct RecordInArrivo {
  std::set<ChiaveRecord> tutti;
  // Those the rows end by deleting.
  std::set<ChiaveRecord> eliminati;
  // Each record -> whether its last row leaves it.
  std::map<ChiaveRecord, bool> vivi;

  explicit RecordInArrivo(const std::vector<RigaPackage>& righe) : tutti(righe_chiavi_raccogli(righe)) {
    for (const auto& riga : righe)
      if (riga.entityGlobalUid) {
        const ChiaveRecord k{riga.entity, *riga.entityGlobalUid};
        if (riga.action == "delete")
          eliminati.insert(k);
        else
          eliminati.erase(k);
        vivi[k] = riga.action != "delete";
      }
  }
};

// A record the hub holds, brought back: as the hub holds it, with the changes this file
// saved on it before its delete but for its unique values and its references. The values
// of a unique key stay the hub's: another record taken back with this answer may hold there
// the value this file gave it before its delete (an SRS moved here to the SIF of another
// SRS deleted here). So do its references, but for one to a record this file will not hold
// (one it deleted in work still unpushed, the record's place there): it keeps the place
// this file's image gives it, and the resolution version carries that place to the hub.
Esito ripristino_dal_hub_componi(const Connessione& c, const PreparazionePull& prep, const RigaRipristino& x,
                                 const std::set<ChiaveRecord>& riportabili, const RecordInArrivo& in_arrivo,
                                 Json& dopo) {
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::set<std::string> colonne_chiave;
  for (const auto& k : *chiavi)
    if (k.tabella == x.chiave.first) colonne_chiave.insert(k.colonne.begin(), k.colonne.end());
  for (const auto& riga : prep.righeLocali)
    if (riga.entityGlobalUid && riga.entity == x.chiave.first && *riga.entityGlobalUid == x.chiave.second &&
        riga.action == "update" && riga.before.is_object())
      for (auto& [nome, valore] : riga_modifiche_elenca(riga)) {
        if (colonne_chiave.count(nome)) continue;
        VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.chiave.first, nome));
        if (!chiave) dopo[nome] = std::move(valore);
      }
  if (!x.immagine.is_object()) return successo();
  for (auto& [nome, valore] : dopo.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.chiave.first, nome));
    if (!chiave) continue;
    const ChiaveRecord riferito{chiave->tabellaRiferita, valore.get<std::string>()};
    if (riportabili.count(riferito) || in_arrivo.tutti.count(riferito)) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, riferito.first, riferito.second));
    if (qui) continue;
    if (auto mio = x.immagine.find(nome); mio != x.immagine.end()) valore = *mio;
  }
  return successo();
}

// A record the hub lacks that the incoming rows bring, brought back: as they leave it. A
// place they gave it that nothing here will hold (a record deleted there with it, by the
// workstation that moved it there) gives way to the place this file's image gives it: it
// only comes back to go again with the incoming delete.
Esito ripristino_in_arrivo_componi(const Connessione& c, const PreparazionePull& prep, const RigaRipristino& x,
                                   const std::set<ChiaveRecord>& riportabili, const RecordInArrivo& in_arrivo,
                                   Json& dopo) {
  for (const auto& riga : prep.righeIn)
    if (riga.entityGlobalUid && riga.entity == x.chiave.first && *riga.entityGlobalUid == x.chiave.second &&
        riga.action != "delete")
      for (auto& [nome, valore] : riga_modifiche_elenca(riga)) dopo[nome] = std::move(valore);
  for (auto& [nome, valore] : dopo.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.chiave.first, nome));
    if (!chiave) continue;
    const ChiaveRecord riferito{chiave->tabellaRiferita, valore.get<std::string>()};
    if (riportabili.count(riferito)) continue;
    if (auto v = in_arrivo.vivi.find(riferito); v != in_arrivo.vivi.end() && v->second) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, riferito.first, riferito.second));
    if (qui) continue;
    if (auto mio = x.immagine.find(nome); mio != x.immagine.end()) valore = *mio;
  }
  return successo();
}

}  // namespace

Risultato<Ripristino> ripristini_decidi(const Connessione& c, LettoreHub& hub, ConflittiPull& rilevati,
                                        const PreparazionePull& prep, const std::set<ChiaveRecord>& esclusi,
                                        SceltePull& scelte) {
  Ripristino out;
  std::optional<RecordInArrivo> in_arrivo;
  // The records an answer may bring back here.
  std::set<ChiaveRecord> riportabili;
  for (const auto& [_, righe] : rilevati.ripristini)
    for (const auto& x : righe) riportabili.insert(x.chiave);
  for (const auto& [r, membri] : rilevati.orfani) {
    VLM_PROVA(esclusione_sotto_eliminata_verifica(c, rilevati, prep, esclusi, r, membri));
    if (scelte.entitaEscluse.count(r)) {
      for (const auto& k : membri) {
        scelte.entitaEscluse.insert(k);
        out.risolti.insert(k);
      }
      continue;
    }
    // What the hub no longer holds stays gone: a record that the hub database lacks and
    // the incoming rows leave alone or end by deleting was deleted there, in a revision
    // this file pulled already or in one it pulls now (the other side deleted it too).
    // Brought back, it would hold its unique values against the records made in its place
    // (the C&E matrix of a SIF deleted on both sides, given here to a new SIF); the rows
    // beneath it that the hub holds come back where the incoming rows put them.
    //
    // A record the hub holds comes back as the hub holds it: the other side may have
    // changed it since this file's image (a link moved to another pair in a revision whose
    // conflict this file answered by keeping its delete, or among the incoming rows), and
    // its old values could meet a record made with them since, though the pull ends with
    // the two apart; and a place this file gave it (a node made here and deleted with the
    // rest) may not come back with it.
    for (const auto& x : rilevati.ripristini[r]) {
      if (!in_arrivo) in_arrivo.emplace(prep.righeIn);
      VLM_ASSEGNA(auto la, hub.rowid(x.chiave.first, x.chiave.second));
      if (!la && (!in_arrivo->tutti.count(x.chiave) || in_arrivo->eliminati.count(x.chiave))) continue;
      RigaPackage p;
      p.entity = x.chiave.first;
      p.entityGlobalUid = x.chiave.second;
      p.action = "create";
      p.after = x.immagine;
      std::optional<Json> sul_hub;
      if (la) {
        VLM_ASSEGNA(sul_hub, hub.immagine(x.chiave.first, *la));
      }
      if (sul_hub && sul_hub->is_object()) {
        p.after = std::move(*sul_hub);
        VLM_PROVA(ripristino_dal_hub_componi(c, prep, x, riportabili, *in_arrivo, p.after));
      } else if (p.after.is_object()) {
        VLM_PROVA(ripristino_in_arrivo_componi(c, prep, x, riportabili, *in_arrivo, p.after));
      }
      out.righe.push_back(std::move(p));
      out.risolti.insert(x.chiave);
    }
  }
  VLM_PROVA(ripristini_ricolloca(c, prep.righeIn, out.righe));
  return out;
}

Esito ripresi_riferiti_aggiungi(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep,
                                const SceltePull& scelte, Ripristino& ripristino) {
  if (scelte.righeLoro.empty()) return successo();
  std::set<ChiaveRecord> eliminate_qui;
  for (const auto& r : prep.righeLocali)
    if (r.entityGlobalUid) {
      if (r.action == "delete")
        eliminate_qui.insert({r.entity, *r.entityGlobalUid});
      else
        eliminate_qui.erase({r.entity, *r.entityGlobalUid});
    }
  if (eliminate_qui.empty()) return successo();
  const std::map<ChiaveRecord, Json> ultime = immagini_ultime(prep.righeIn);

  std::set<ChiaveRecord> presenti = righe_chiavi_raccogli(ripristino.righe);
  // The images to look through: the records taken whole, then the records brought back.
  std::vector<std::pair<std::string, Json>> da_guardare;
  for (const auto& k : scelte.righeLoro)
    if (auto u = ultime.find(k); u != ultime.end() && u->second.is_object())
      da_guardare.emplace_back(k.first, u->second);
  for (std::size_t i = 0; i < da_guardare.size(); ++i) {
    const std::string entita = da_guardare[i].first;
    const Json img = da_guardare[i].second;
    for (const auto& [nome, valore] : img.items()) {
      if (!valore.is_string() || nome == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, nome));
      if (!chiave) continue;
      const ChiaveRecord k{chiave->tabellaRiferita, valore.get<std::string>()};
      if (!eliminate_qui.count(k) || scelte.entitaEscluse.count(k) || !presenti.insert(k).second) continue;
      if (auto u = ultime.find(k); u != ultime.end()) continue;  // the incoming rows decide it
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
      if (qui) continue;
      VLM_ASSEGNA(std::optional<RigaPackage> p, hub.riga_creazione(k.first, k.second, ""));
      if (!p) continue;
      da_guardare.emplace_back(k.first, p->after);
      ripristino.righe.push_back(std::move(*p));
      ripristino.risolti.insert(k);
    }
  }
  return successo();
}

Risultato<RipristinoDiviso> ripristino_dividi(const Connessione& c, const std::vector<RigaPackage>& ripristino,
                                              const std::vector<RigaPackage>& genitori) {
  RipristinoDiviso out;
  if (genitori.empty()) {
    out.prima = ripristino;
    return out;
  }
  std::set<ChiaveRecord> attesi = righe_chiavi_raccogli(genitori);
  std::vector<std::vector<ChiaveRecord>> nomina(ripristino.size());
  for (std::size_t i = 0; i < ripristino.size(); ++i) {
    const RigaPackage& r = ripristino[i];
    if (!r.after.is_object()) continue;
    for (const auto& [campo, valore] : r.after.items()) {
      if (!valore.is_string() || campo == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, campo));
      if (chiave) nomina[i].push_back({chiave->tabellaRiferita, valore.get<std::string>()});
    }
  }
  std::vector<bool> dopo(ripristino.size(), false);
  for (bool cambiato = true; cambiato;) {
    cambiato = false;
    for (std::size_t i = 0; i < ripristino.size(); ++i) {
      if (dopo[i] || !ripristino[i].entityGlobalUid) continue;
      for (const auto& k : nomina[i])
        if (attesi.count(k)) {
          dopo[i] = true;
          attesi.insert({ripristino[i].entity, *ripristino[i].entityGlobalUid});
          cambiato = true;
          break;
        }
    }
  }
  for (std::size_t i = 0; i < ripristino.size(); ++i) (dopo[i] ? out.dopo : out.prima).push_back(ripristino[i]);
  return out;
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

}  // namespace vlm::sync
