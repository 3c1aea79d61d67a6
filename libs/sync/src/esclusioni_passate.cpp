// What an earlier pull's exclusions left for the hub alone to supply, read from the hub's
// database as incoming rows: the records the hub holds beneath a record this file deletes,
// and the hub's deletes of records this file kept and its unpushed work builds on.
#include "esclusioni_passate.h"

#include "etichette.h"

#include "core/tempo.h"
#include "db/registro.h"
#include "db/versioni.h"
#include "sync/conflitti.h"
#include "sync/letture.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace vlm::sync {

// The records a push of this file's deletes would remove on the hub without deleting them:
// the hub holds them beneath a record deleted here in unpushed work, while this file lacks
// them or holds them elsewhere, since it excluded from an earlier pull their making or their
// move there. No later package brings them again: without them a pull would show nothing and
// every push would be refused ("sync.delete_removes_saved"). So they come as incoming rows
// read from the hub's database, ahead of this pull's own: a record this file lacks as made
// there, with the records beneath it on the hub; one it holds elsewhere as moved, keeping its
// values here but for the references that place it beneath the delete. The delete made here
// meets them as it meets incoming records, in one conflict that names them: kept, the push
// deletes them too, or puts them back where this file holds them; taken back, they stay with
// the records the delete removed. Each row is filed under the version that last changed the
// record on the hub. A record that the incoming rows make or move, or that unpushed work here
// moves, is left to them.
Risultato<Richiamati> richiamati_raccogli(const Connessione& c, LettoreHub& lettore,
                                          const std::vector<RigaPackage>& locali, const Riepiloghi& mio,
                                          const std::vector<RigaPackage>& in_arrivo) {
  Richiamati out;
  std::vector<ChiaveRecord> eliminate;
  for (const auto& [k, m] : mio) {
    if (!m.eliminata || !tabella_tracciata_verifica(k.first).ok()) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
    if (!qui) eliminate.push_back(k);
  }
  if (eliminate.empty()) return out;
  std::sort(eliminate.begin(), eliminate.end());
  const auto loro = righe_riassumi(in_arrivo);
  VLM_ASSEGNA(const Connessione* aperto, lettore.apri());
  const Connessione& hub = *aperto;
  auto danneggiato = [&](Errore e) { return lettore.errore(std::move(e)); };
  // The records found on the hub beneath the deletes, parents before children, each with
  // its row there and here (none when this file lacks it).
  struct Trovato {
    ChiaveRecord chiave;
    std::int64_t rowid;
    std::optional<std::int64_t> qui;
  };
  std::vector<Trovato> trovati;
  std::set<ChiaveRecord> visti;
  std::optional<Errore> guasto_qui;  // a failed read of this file, told apart from the hub's
  // Walks the hub beneath each record deleted here: a record deleted here too is passed
  // through; one this file lacks is taken, and the records beneath it on the hub with it; one
  // it holds elsewhere is taken alone, since what lies beneath it follows it wherever it goes.
  auto visita = [&](const ChiaveEsterna* via, const std::string& t, std::int64_t r, bool rimossa) -> Risultato<bool> {
    if (!via) return true;
    if (!rimossa) return false;
    VLM_ASSEGNA(auto uid, global_uid_di(hub, t, r));
    if (!uid) return false;
    ChiaveRecord d{t, *uid};
    if (!visti.insert(d).second) return false;
    if (auto m = mio.find(d); m != mio.end() && m->second.eliminata) return true;
    auto qui = rowid_da_global_uid(c, t, *uid);
    if (!qui.ok()) {
      guasto_qui = qui.errore();
      return std::move(qui).errore();
    }
    trovati.push_back({std::move(d), r, *qui});
    return !*qui;
  };
  for (const auto& k : eliminate) {
    if (!visti.insert(k).second) continue;
    auto la = rowid_da_global_uid(hub, k.first, k.second);
    if (!la.ok()) return danneggiato(std::move(la).errore());
    if (!*la) continue;
    auto percorso = cascata_percorri(hub, k.first, **la, visita);
    if (guasto_qui) return *guasto_qui;
    if (!percorso.ok()) return danneggiato(std::move(percorso).errore());
  }
  for (const auto& x : trovati) {
    const auto& [t, uid] = x.chiave;
    const auto l = loro.find(x.chiave);
    const auto m = mio.find(x.chiave);
    VLM_ASSEGNA(std::optional<Json> globale, lettore.immagine(t, x.rowid));
    if (!globale) continue;
    RigaPackage riga;
    riga.entity = t;
    riga.entityGlobalUid = uid;
    if (x.qui) {
      VLM_ASSEGNA(RigaLocale qui, riga_locale_leggi(c, t, uid));
      if (!qui.immagine) continue;
      Json dopo = *qui.immagine;
      bool spostato = false;
      VLM_ASSEGNA(auto genitori, genitori_di(c, t, *globale, true));
      for (const auto& g : genitori) {
        if (!visti.count(g.genitore)) continue;  // a reference that does not place it beneath the delete
        auto v = dopo.find(g.colonna);
        if (v != dopo.end() && v->is_string() && v->get_ref<const std::string&>() == g.genitore.second) continue;
        if (m != mio.end() && m->second.campiCambiati.count(g.colonna)) continue;
        if (l != loro.end() && l->second.campiCambiati.count(g.colonna)) continue;
        dopo[g.colonna] = g.genitore.second;
        spostato = true;
      }
      if (!spostato) continue;
      riga.action = "update";
      riga.before = std::move(*qui.immagine);
      riga.after = std::move(dopo);
    } else {
      if (l != loro.end() || m != mio.end()) continue;
      riga.action = "create";
      riga.before = Json(nullptr);
      riga.after = std::move(*globale);
    }
    // The version of the record's last change on the hub, as the hub's history files it.
    VLM_ASSEGNA(VersionePackage v, lettore.versione_ultima(t, uid));
    out.aggiungi(std::move(riga), std::move(v));
  }
  return out;
}

// The records this file holds and the hub lacks because an earlier pull excluded their
// delete, that this file's unpushed work builds on: a record made or changed here refers to
// one of them, or to a record beneath one. Left so, every push of that work is refused
// (the hub lacks the record it names) and no pull shows why, since no package brings the
// delete again. So each comes as the hub's delete of it, read from the hub's history, ahead
// of this pull's own rows: it meets the work built on it as any incoming delete does, in
// one conflict. Kept, the resolution version makes it again on the hub with the records
// beneath it; taken, it goes here with what hangs beneath it. The records it refers to in
// turn that the hub lacks alike come with it. A record that unpushed work here changes,
// deletes or makes, or that the incoming rows touch, is left to them.
Risultato<Richiamati> tenuti_qui_raccogli(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                          const std::vector<RigaPackage>& in_arrivo) {
  Richiamati out;
  // Which records each side's rows touch, and whether this file's rows end deleting the
  // record: all that is asked of them here, read without summing up their fields, since a
  // push or a pull of many records pays for this on every call.
  std::unordered_map<ChiaveRecord, bool, HashChiaveRecord> mio;
  std::unordered_set<ChiaveRecord, HashChiaveRecord> loro;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) loro.insert({r.entity, *r.entityGlobalUid});
  // The newest value of each reference of the records this file's rows change, as
  // `immagini_ultime` lays each row's changed members over the image before it.
  // The members are read in place in `locali`, which outlive this collection.
  std::map<ChiaveRecord, std::vector<std::pair<const std::string*, const Json*>>> riferimenti;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    auto m = mio.try_emplace(k, false).first;
    const bool eliminata_prima = m->second;
    if (r.action == "delete")
      m->second = true;
    else if (r.action == "create" || r.after.is_object())
      m->second = false;
    if (!r.after.is_object()) continue;
    auto [rif, primo] = riferimenti.try_emplace(k);
    const bool intera = primo || r.action == "create" || eliminata_prima;
    if (intera) rif->second.clear();
    const bool con_prima = r.before.is_object();
    for (const auto& [campo, valore] : r.after.items()) {
      if (campo == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, campo));
      if (!chiave) continue;
      if (!intera && con_prima) {
        auto b = r.before.find(campo);
        if (b != r.before.end() && json_uguali(*b, valore)) continue;
      }
      auto gia = std::find_if(rif->second.begin(), rif->second.end(), [&](const auto& x) { return *x.first == campo; });
      if (gia != rif->second.end())
        gia->second = &valore;
      else
        rif->second.emplace_back(&campo, &valore);
    }
  }
  std::vector<ChiaveRecord> da_guardare;
  std::set<ChiaveRecord> visti;
  // The records named by members of a record (an image's items, or the references above),
  // through any key.
  auto nominati = [&](const std::string& entita, const auto& membri) -> Esito {
    for (const auto& [campo, valore] : membri) {
      if (!valore.is_string() || campo == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
      if (!chiave) continue;
      ChiaveRecord k{chiave->tabellaRiferita, valore.template get<std::string>()};
      if (mio.count(k) || loro.count(k) || !visti.insert(k).second) continue;
      da_guardare.push_back(std::move(k));
    }
    return successo();
  };
  for (const auto& [k, campi] : riferimenti) {
    if (!tabella_tracciata_verifica(k.first).ok() || mio.at(k)) continue;
    std::vector<std::pair<std::string_view, const Json&>> membri;
    membri.reserve(campi.size());
    for (const auto& [campo, valore] : campi) membri.emplace_back(*campo, *valore);
    VLM_PROVA(nominati(k.first, membri));
  }
  if (da_guardare.empty()) return out;
  std::vector<RigaPackage> righe;
  while (!da_guardare.empty()) {
    const ChiaveRecord k = std::move(da_guardare.back());
    da_guardare.pop_back();
    if (!tabella_tracciata_verifica(k.first).ok()) continue;
    VLM_ASSEGNA(auto presente, rowid_da_global_uid(c, k.first, k.second));
    if (!presente) continue;
    VLM_ASSEGNA(auto la, hub.rowid(k.first, k.second));
    if (la) continue;
    // The hub's delete of the record, with its version: a record the hub never held is
    // this file's own, not one kept against a delete.
    VLM_ASSEGNA(std::optional<VersionePackage> eliminazione, hub.eliminazione_ultima(k.first, k.second));
    if (!eliminazione) continue;
    VLM_ASSEGNA(RigaLocale qui, riga_locale_leggi(c, k.first, k.second));
    if (!qui.immagine) continue;
    VLM_PROVA(nominati(k.first, qui.immagine->items()));
    RigaPackage riga;
    riga.entity = k.first;
    riga.entityGlobalUid = k.second;
    riga.action = "delete";
    riga.before = std::move(*qui.immagine);
    riga.after = Json(nullptr);
    out.aggiungi(std::move(riga), std::move(*eliminazione));
  }
  return out;
}

// A push whose rows build on a record that the hub deleted and this file kept by an earlier
// pull's exclusion: refused before anything is sent, naming the first such record and a row
// that refers to it, since the hub would refuse the row or clear its reference. A pull shows
// the delete against that work (see `tenuti_qui_raccogli`).
Esito tenuti_qui_verifica(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& righe) {
  VLM_ASSEGNA(Richiamati tenuti, tenuti_qui_raccogli(c, hub, righe, {}));
  if (tenuti.righe.empty()) return successo();
  std::set<ChiaveRecord> eliminate;
  for (const auto& r : tenuti.righe) eliminate.insert({r.entity, *r.entityGlobalUid});
  for (const auto& [k, img] : immagini_ultime(righe)) {
    if (!img.is_object()) continue;
    for (const auto& [campo, valore] : img.items()) {
      if (!valore.is_string() || campo == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, campo));
      if (!chiave) continue;
      const ChiaveRecord genitore{chiave->tabellaRiferita, valore.get<std::string>()};
      if (!eliminate.count(genitore)) continue;
      VLM_ASSEGNA(std::string etichetta, etichetta_locale(c, k));
      VLM_ASSEGNA(std::string sopra, etichetta_locale(c, genitore));
      Errore e("sync.refers_to_deleted");
      e.imposta("entity", k.first);
      e.imposta("entityGlobalUid", k.second);
      e.imposta("label", etichetta);
      e.imposta("parent", sopra);
      e.imposta("table", genitore.first);
      return e;
    }
  }
  return successo();
}

}  // namespace vlm::sync
