// Records both sides changed in different fields whose changes, merged field by field, would
// meet another record's unique key, and records whose keys the two sides swapped apart:
// each offered as one "chiaveDoppia" question that keeps one side's records whole.
#include "chiavi_unite.h"

#include "chiavi_valori.h"
#include "etichette.h"

#include "sync/letture.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace {

// The state the other side holds a record in: the state this file last had it in with
// that side's changes over it. The after image of its last row is its author's view,
// which may predate a change that reached the hub before it (a move made elsewhere).
Json immagine_loro(const LatoRecord& m, const LatoRecord& l) {
  Json img = *l.finale;
  if (m.inizio && m.inizio->is_object()) {
    img = *m.inizio;
    for (const auto& [campo, valore] : l.cambi) img[campo] = valore;
  }
  return img;
}

// What the key conflicts of a pull read of this file and of the incoming rows, each read
// once, on first need.
struct LettureChiavi {
  LettureChiavi(const Connessione& conn, const std::vector<RigaPackage>& righe_in, const Lati& lati_loro,
                const std::vector<Unificazione>& unificate, const std::vector<ConflittoSync>& conflitti,
                const std::map<ChiaveRecord, std::vector<RigaRipristino>>& ripristinabili)
      : c(conn), in_arrivo(righe_in), loro(lati_loro), ripristini(ripristinabili) {
    // The records the incoming rows delete that "keep mine" on a delete made there keeps
    // here: the deleted record and every record beneath it. Until that answer is given,
    // such a record still holds its key's values.
    for (const auto& k : conflitti) {
      if (k.tipo != TipoConflitto::EliminaVsModifica || k.eliminaMio) continue;
      tenibili.insert({k.entity, k.entityGlobalUid});
      for (const auto& f : k.figli) tenibili.insert({f.entity, f.entityGlobalUid});
    }
    // Until the pull writes the unifications, this file holds the unified records under its
    // own uids: its rows are read through them, and its images name the incoming ones.
    rinomine = rinomine_di(unificate);
    for (const auto& u : unificate) inverse[{u.tabella, u.uidLoro}] = u.uidMio;
  }

  Risultato<std::optional<Json>> immagine_locale(const ChiaveRecord& k) {
    auto mia = inverse.find(k);
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, mia != inverse.end() ? mia->second : k.second));
    if (r.immagine && !rinomine.empty()) VLM_PROVA(immagine_rinomina(c, k.first, *r.immagine, rinomine));
    return r.immagine;
  }

  // The labels, read only once a conflict is found: the incoming records' own, and this
  // file's records read once each.
  Risultato<std::string> etichetta(const std::string& tabella, const Json& img) {
    if (!letture) {
      letture.emplace(c);
      for (const auto& r : in_arrivo)
        if (r.entityGlobalUid && r.after.is_object()) etichette[*r.entityGlobalUid] = etichetta_di(r.after);
    }
    return etichetta_record(c, *letture, etichette, tabella, &img);
  }

  // The state each incoming record of a table ends in after the pull (its local row with
  // the incoming changes over it), built on first need.
  Risultato<const std::vector<std::pair<std::string, Json>>*> finali_di(const std::string& tabella) {
    if (auto it = finali.find(tabella); it != finali.end()) return &it->second;
    std::vector<std::pair<std::string, Json>> v;
    for (auto it = loro.lower_bound({tabella, std::string()}); it != loro.end() && it->first.first == tabella; ++it) {
      if (it->second.eliminata || !it->second.finale) continue;
      VLM_ASSEGNA(std::optional<Json> qui, immagine_locale(it->first));
      Json img = qui ? std::move(*qui) : *it->second.finale;
      for (const auto& [campo, valore] : it->second.cambi) img[campo] = valore;
      v.emplace_back(it->first.second, std::move(img));
    }
    return &finali.emplace(tabella, std::move(v)).first->second;
  }

  // The label of the record other than `se` that holds `valori` once the pull is applied.
  Risultato<std::optional<std::string>> titolare(const ChiaveUnica& chiave, const Json& unita,
                                                 const std::vector<Json>& valori, const std::string& se) {
    using Trovato = std::optional<std::string>;
    VLM_ASSEGNA(const auto* arrivano, finali_di(chiave.tabella));
    for (const auto& [uid, img] : *arrivano) {
      if (uid == se) continue;
      auto v = chiave_valori(chiave, img);
      if (!v || !valori_uguali(*v, valori)) continue;
      VLM_ASSEGNA(std::string e, etichetta(chiave.tabella, img));
      return Trovato(std::move(e));
    }
    // A row this file deleted, that "take theirs" on its delete brings back as the hub
    // holds it (a link beneath a document deleted here), holds its values too.
    for (const auto& [_, righe] : ripristini)
      for (const auto& x : righe) {
        if (x.chiave.first != chiave.tabella || x.chiave.second == se || loro.count(x.chiave)) continue;
        auto v = chiave_valori(chiave, x.immagine);
        if (!v || !valori_uguali(*v, valori)) continue;
        VLM_ASSEGNA(std::string e, etichetta(chiave.tabella, x.immagine));
        return Trovato(std::move(e));
      }
    VLM_ASSEGNA(auto riga, riga_con_chiave(c, chiave, unita, inverse));
    if (!riga) return Trovato{};
    std::string uid = riga->second;
    if (auto r = rinomine.find({chiave.tabella, uid}); r != rinomine.end()) uid = r->second;
    // A record the pull changes holds what its state above holds; one it deletes holds
    // nothing, unless an answer may keep it here.
    if (uid == se) return Trovato{};
    if (auto l = loro.find({chiave.tabella, uid});
        l != loro.end() && !(l->second.eliminata && tenibili.count({chiave.tabella, uid})))
      return Trovato{};
    VLM_ASSEGNA(std::optional<Json> img, immagine_locale({chiave.tabella, uid}));
    if (!img) return Trovato{};
    VLM_ASSEGNA(std::string e, etichetta(chiave.tabella, *img));
    return Trovato(std::move(e));
  }

  const Connessione& c;
  const std::vector<RigaPackage>& in_arrivo;
  const Lati& loro;
  const std::map<ChiaveRecord, std::vector<RigaRipristino>>& ripristini;
  std::set<ChiaveRecord> tenibili;
  Rinomine rinomine, inverse;
  Etichette etichette;
  std::optional<LettureEtichette> letture;
  std::map<std::string, std::vector<std::pair<std::string, Json>>> finali;
};

// The "chiaveDoppia" conflicts found, and the records tied into one of them.
struct ChiaviContese {
  std::vector<ConflittoSync> nuovi;
  std::set<ChiaveRecord> legati;
};

// The representative of the group of `k`, the path to it shortened on the way.
ChiaveRecord capo_di(std::map<ChiaveRecord, ChiaveRecord>& sopra, const ChiaveRecord& k) {
  auto it = sopra.find(k);
  if (it == sopra.end() || it->second == k) return k;
  ChiaveRecord r = capo_di(sopra, it->second);
  sopra[k] = r;
  return r;
}

// Records both sides changed, a key's columns among the changes, that some mix of the
// answers would give the values another such record takes under another mix (two keys
// swapped here and passed on otherwise there): each side holds them apart, so they are
// tied into one conflict whose answer keeps one side's records whole.
Esito scambi_legati_rileva(LettureChiavi& letture, const Lati& mio, const Lati& loro,
                           const ChiaviPerTabella& per_tabella, const std::set<ChiaveRecord>& decisi,
                           ChiaviContese& out) {
  std::map<ChiaveRecord, ChiaveRecord> sopra;
  std::map<ChiaveRecord, const ChiaveUnica*> chiave_legante;
  std::map<ChiaveRecord, Json> immagini_qui;
  {
    std::map<std::pair<const ChiaveUnica*, std::string>, ChiaveRecord> tenuti_da;
    for (const auto& [k, m] : mio) {
      if (m.eliminata || decisi.count(k)) continue;
      auto l = loro.find(k);
      if (l == loro.end() || l->second.eliminata || !l->second.finale) continue;
      std::optional<Json> qui;
      bool letta = false;
      for (const ChiaveUnica* chiave : per_tabella.at(k.first)) {
        bool toccata = false;
        for (const auto& col : chiave->colonne) toccata = toccata || m.cambi.count(col) || l->second.cambi.count(col);
        if (!toccata) continue;
        if (!letta) {
          VLM_ASSEGNA(qui, letture.immagine_locale(k));
          letta = true;
          if (qui) immagini_qui[k] = *qui;
        }
        if (!qui) break;
        const Json loro_img = immagine_loro(m, l->second);
        // The columns where the two sides end apart: each takes either side's value.
        std::vector<std::string> diverse;
        for (const auto& col : chiave->colonne) {
          auto a = qui->find(col);
          auto b = loro_img.find(col);
          if (a == qui->end() || b == loro_img.end() || !json_uguali(*a, *b)) diverse.push_back(col);
        }
        if (diverse.empty() || diverse.size() > 8) continue;
        for (std::size_t scelta = 0; scelta < (std::size_t{1} << diverse.size()); ++scelta) {
          Json unita = *qui;
          for (std::size_t i = 0; i < diverse.size(); ++i)
            if ((scelta >> i) & 1) {
              auto b = loro_img.find(diverse[i]);
              unita[diverse[i]] = b == loro_img.end() ? Json(nullptr) : *b;
            }
          auto valori = chiave_valori(*chiave, unita);
          if (!valori) continue;
          auto [it, nuovo] = tenuti_da.try_emplace({chiave, Json(*valori).dump()}, k);
          if (nuovo) continue;
          const ChiaveRecord a = capo_di(sopra, it->second), b = capo_di(sopra, k);
          if (a == b) continue;
          sopra[std::max(a, b)] = std::min(a, b);
          chiave_legante[std::min(a, b)] = chiave;
        }
      }
    }
  }
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> gruppi;
  for (const auto& [k, _] : sopra) gruppi[capo_di(sopra, k)].push_back(k);
  for (auto& [r, membri] : gruppi) {
    std::sort(membri.begin(), membri.end());
    membri.erase(std::remove(membri.begin(), membri.end(), r), membri.end());
    if (membri.empty()) continue;
    ConflittoSync x;
    x.entity = r.first;
    x.entityGlobalUid = r.second;
    x.tipo = TipoConflitto::ChiaveDoppia;
    x.campiChiave = chiave_legante.at(r)->colonne;
    VLM_ASSEGNA(x.etichettaMia, letture.etichetta(r.first, immagini_qui.at(r)));
    VLM_ASSEGNA(std::string altro, letture.etichetta(membri.front().first, immagini_qui.at(membri.front())));
    x.etichettaAltro = std::move(altro);
    x.legati = membri;
    out.legati.insert(r);
    out.legati.insert(membri.begin(), membri.end());
    out.nuovi.push_back(std::move(x));
  }
  return successo();
}

// Records both sides changed in different fields whose two changes, merged field by field,
// would give them the value of a unique key that another record holds once the pull is
// applied: one "chiaveDoppia" conflict each, naming that other record.
Esito chiavi_unite_rileva(LettureChiavi& letture, const Lati& mio, const Lati& loro,
                          const ChiaviPerTabella& per_tabella, const std::set<ChiaveRecord>& decisi,
                          ChiaviContese& out) {
  for (const auto& [k, m] : mio) {
    if (m.eliminata || decisi.count(k) || out.legati.count(k)) continue;
    auto l = loro.find(k);
    if (l == loro.end() || l->second.eliminata || !l->second.finale) continue;
    std::optional<Json> qui;
    bool letta = false;
    for (const ChiaveUnica* chiave : per_tabella.at(k.first)) {
      // The key's columns the other side changed; of those, the ones this side changed to
      // another value, which the answers to their conflicts decide.
      std::vector<std::string> da_loro, contesi;
      bool anche_qui = false;
      for (const auto& col : chiave->colonne) {
        auto q = m.cambi.find(col);
        auto t = l->second.cambi.find(col);
        anche_qui = anche_qui || q != m.cambi.end();
        if (t == l->second.cambi.end()) continue;
        da_loro.push_back(col);
        if (q != m.cambi.end() && !json_uguali(q->second, t->second)) contesi.push_back(col);
      }
      if (da_loro.empty() || !anche_qui) continue;
      if (!letta) {
        VLM_ASSEGNA(qui, letture.immagine_locale(k));
        letta = true;
      }
      if (!qui) break;
      const auto mie = chiave_valori(*chiave, *qui);
      const auto sue = chiave_valori(*chiave, immagine_loro(m, l->second));
      std::optional<std::string> altro;
      // Every way the answers to the contested columns can merge the two changes.
      for (std::size_t scelta = 0; scelta < (std::size_t{1} << contesi.size()) && !altro; ++scelta) {
        Json unita = *qui;
        for (const auto& col : da_loro) {
          auto p = std::find(contesi.begin(), contesi.end(), col);
          if (p != contesi.end() && !((scelta >> (p - contesi.begin())) & 1)) continue;
          unita[col] = l->second.cambi.at(col);
        }
        auto valori = chiave_valori(*chiave, unita);
        // Either side's own value is no merge: the other side holds the record with it.
        if (!valori || (mie && valori_uguali(*valori, *mie)) || (sue && valori_uguali(*valori, *sue))) continue;
        VLM_ASSEGNA(altro, letture.titolare(*chiave, unita, *valori, k.second));
      }
      if (!altro) continue;
      ConflittoSync x;
      x.entity = k.first;
      x.entityGlobalUid = k.second;
      x.tipo = TipoConflitto::ChiaveDoppia;
      x.campiChiave = chiave->colonne;
      VLM_ASSEGNA(x.etichettaMia, letture.etichetta(k.first, *qui));
      x.etichettaAltro = std::move(altro);
      out.nuovi.push_back(std::move(x));
      break;
    }
  }
  return successo();
}

// One answer decides the record whole: its field conflicts give way to the new ones.
void conflitti_chiave_sostituisci(std::vector<ConflittoSync>& conflitti, ChiaviContese contese) {
  std::set<ChiaveRecord> tolti = std::move(contese.legati);
  for (const auto& x : contese.nuovi) tolti.insert({x.entity, x.entityGlobalUid});
  conflitti.erase(std::remove_if(conflitti.begin(), conflitti.end(),
                                 [&](const ConflittoSync& k) {
                                   return tolti.count({k.entity, k.entityGlobalUid}) > 0;
                                 }),
                  conflitti.end());
  for (auto& x : contese.nuovi) conflitti.push_back(std::move(x));
  conflitti_ordina(conflitti);
}

}  // namespace

Esito conflitti_chiavi_unite(const Connessione& c, const std::vector<RigaPackage>& locali,
                             const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                             ConflittiPull& rilevati) {
  std::vector<ConflittoSync>& conflitti = rilevati.conflitti;
  if (locali.empty() || in_arrivo.empty()) return successo();
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  ChiaviPerTabella per_tabella;
  for (const auto& k : *chiavi) per_tabella[k.tabella].push_back(&k);
  const Lati mio = lati_raccogli(locali, per_tabella);
  if (mio.empty()) return successo();
  const Lati loro = lati_raccogli(in_arrivo, per_tabella);
  // A record that one answer already decides whole (a delete, an approved record, a key
  // made on both sides) is never a field-by-field merge.
  std::set<ChiaveRecord> decisi;
  for (const auto& k : conflitti)
    if (k.tipo != TipoConflitto::CampoDiverso) decisi.insert({k.entity, k.entityGlobalUid});
  for (const auto& u : unificate) decisi.insert({u.tabella, u.uidLoro});
  LettureChiavi letture(c, in_arrivo, loro, unificate, conflitti, rilevati.ripristini);
  ChiaviContese contese;
  VLM_PROVA(scambi_legati_rileva(letture, mio, loro, per_tabella, decisi, contese));
  VLM_PROVA(chiavi_unite_rileva(letture, mio, loro, per_tabella, decisi, contese));
  if (contese.nuovi.empty()) return successo();
  conflitti_chiave_sostituisci(conflitti, std::move(contese));
  return successo();
}
}  // namespace vlm::sync
