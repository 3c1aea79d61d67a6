// Chains of unique values passed on along several workstations: tied into one question, and
// the records of a chain changed on one side only brought to the state the answer keeps.
#include "catene.h"

#include "chiavi_valori.h"
#include "etichette.h"

#include "sync/letture.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace vlm::sync {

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
                            const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                            std::vector<ConflittoSync>& conflitti) {
  return conflitti_catene_lega(c, righe_riassumi(locali), in_arrivo, unificate, conflitti);
}

Esito conflitti_catene_lega(const Connessione& c, const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo,
                            const std::vector<Unificazione>& unificate, std::vector<ConflittoSync>& conflitti) {
  if (mio.empty() || in_arrivo.empty()) return successo();
  // A record made here that takes an incoming identity is still under its own uid here,
  // its references naming the records as this file knows them: read through both.
  const Rinomine rinomine = rinomine_di(unificate);
  Rinomine inverse;
  for (const auto& u : unificate) inverse[{u.tabella, u.uidLoro}] = u.uidMio;
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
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
    // A chain needs a record of the table whose key both sides hold changed, or one side
    // changed it on a record the other changed too: found among the incoming records, so
    // that a table no such record touches costs nothing, whatever this file's pending work.
    const bool con_entrambi = std::any_of(loro.begin(), loro.end(), [&](const auto& x) {
      const auto& [k, l] = x;
      if (k.first != chiave.tabella || l.eliminata || decisi.count(k) || tolti.count(k)) return false;
      auto m = mio.find(k);
      return m != mio.end() && !m->second.eliminata && chiave_toccata(m->second, chiave);
    });
    if (!con_entrambi) continue;
    std::map<ChiaveRecord, Stato> stati;
    auto aggiungi = [&](const ChiaveRecord& k, const RiepilogoEntita* la, bool entrambi) -> Esito {
      auto mia = inverse.find(k);
      VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, mia != inverse.end() ? mia->second : k.second));
      if (r.immagine && !rinomine.empty()) VLM_PROVA(immagine_rinomina(c, k.first, *r.immagine, rinomine));
      // One made there meeting one changed here is a plain collision, which the apply names.
      if (r.immagine) stati[k] = {std::move(*r.immagine), la, entrambi};
      return successo();
    };
    for (const auto& [k, m] : mio) {
      if (k.first != chiave.tabella || m.eliminata || decisi.count(k) || tolti.count(k)) continue;
      auto l = loro.find(k);
      const RiepilogoEntita* la = l != loro.end() ? &l->second : nullptr;
      if (la && la->eliminata) continue;
      const bool qui_toccata = chiave_toccata(m, chiave);
      if (!qui_toccata && !(la && chiave_toccata(*la, chiave))) continue;
      // A record whose key only the other side changed takes that key under every answer
      // but one that keeps it here whole; for the key it counts as changed there only, as
      // merging it field by field asks no question of its key.
      VLM_PROVA(aggiungi(k, la, la != nullptr && qui_toccata));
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
  conflitti_ordina(conflitti);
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
  // A row taking a record from its state here to the state the hub holds, filed under
  // `versione`; none when this file lacks it. Where the hub lacks it too, the state
  // `inizio`, where this side's first change started from. The hub's state wins over that
  // one: the hub may have taken changes of the record since that this file met as its own
  // (the same swap made on both sides, pulled in between), which that state would undo.
  auto al_hub = [&](const ChiaveRecord& m, const std::string& versione,
                    const Json* inizio) -> Risultato<std::optional<RigaPackage>> {
    VLM_ASSEGNA(RigaLocale ora, riga_locale_leggi(c, m.first, m.second));
    if (!ora.immagine) return std::optional<RigaPackage>();
    VLM_ASSEGNA(std::optional<Json> sul_hub, hub.immagine_di(m.first, m.second));
    if (!sul_hub && !inizio) return std::optional<RigaPackage>();
    RigaPackage r;
    r.versionUid = versione;
    r.entity = m.first;
    r.entityGlobalUid = m.second;
    r.action = "update";
    r.before = std::move(*ora.immagine);
    r.after = sul_hub ? std::move(*sul_hub) : *inizio;
    return std::optional<RigaPackage>(std::move(r));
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
      if (!loro) continue;
      // Taken whole from the other side: a record only the other side changed takes the
      // state the hub holds. The after image of its last incoming row is its author's view,
      // which may predate another change of it that reached the hub first; written whole, it
      // would put that change back.
      if (di_la) {
        const RigaPackage* ultima = ultimi_la.at(m);
        if (ultima->action != "update") continue;
        VLM_ASSEGNA(auto r, al_hub(m, ultima->versionUid, nullptr));
        if (r) aggiunte.push_back(std::move(*r));
        continue;
      }
      // A record only this side changed goes back to the state the hub holds.
      const RigaPackage* primo = primi_qui.at(m);
      if (!la || primo->action == "create" || !primo->before.is_object()) continue;
      VLM_ASSEGNA(auto r, al_hub(m, la->versionUid, &primo->before));
      if (!r) continue;
      aggiunte.push_back(std::move(*r));
      leggere.insert(m);
    }
  }
  std::move(aggiunte.begin(), aggiunte.end(), std::back_inserter(in_arrivo));
  return leggere;
}
}  // namespace vlm::sync
