// The conflicts of a delete: a record the other side deleted while this file holds work on
// it or beneath it, and a record deleted here whose delete would orphan incoming records,
// each decided for its whole subtree by one answer; and the records moved beneath such a
// record, which may have to return to where they were.
#include "eliminazioni.h"

#include "etichette.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/letture.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>
#include <unordered_set>

namespace vlm::sync {

namespace {

using namespace parametri;

}  // namespace
namespace {

using Riepiloghi = std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>;

}  // namespace

namespace {

// The other columns of the unique keys of `tabella` that hold `colonna`.
Risultato<std::set<std::string>> compagne_di_chiave(const Connessione& c, const std::string& tabella,
                                                    const std::string& colonna) {
  VLM_ASSEGNA(const std::vector<ChiaveUnica>* chiavi, chiavi_uniche(c));
  std::set<std::string> out;
  for (const auto& k : *chiavi)
    if (k.tabella == tabella && std::find(k.colonne.begin(), k.colonne.end(), colonna) != k.colonne.end())
      for (const auto& n : k.colonne)
        if (n != colonna) out.insert(n);
  return out;
}

// Whether the place a moved record would return to is gone: the record its reference names,
// or one above that through the keys that delete a row with its parent, is absent here,
// goes with the delete here (`rimossi`) or is deleted by the incoming rows.
Risultato<bool> ritorno_perso(const Connessione& c, const std::set<ChiaveRecord>& rimossi, const Riepiloghi& loro,
                              const std::string& tabella, const Json& valore) {
  if (!valore.is_string()) return false;
  ChiaveRecord x{tabella, valore.get<std::string>()};
  // The keys among the tracked tables form no cycle; the bound only guards a damaged file.
  for (int passi = 0; passi < 64; ++passi) {
    if (rimossi.count(x)) return true;
    if (auto l = loro.find(x); l != loro.end() && l->second.eliminata) return true;
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, x.first, x.second));
    if (!r.rowid || !r.immagine) return true;
    VLM_ASSEGNA(auto genitori, genitori_di(c, x.first, *r.immagine, true));
    if (genitori.empty()) return false;
    x = genitori.front().genitore;
  }
  return false;
}

// The rows that the delete of (tabella, rowid) removes here with it, parents before
// children, following the keys that delete a row with its parent. A row for which `resta`
// answers true stays, and so does everything beneath it.
using Resta = std::function<Risultato<bool>(const ChiaveEsterna&, const ChiaveRecord&)>;
Esito rimossi_visita(const Connessione& c, const std::string& tabella, std::int64_t rowid, const Resta& resta,
                     std::vector<ChiaveRecord>& out) {
  std::set<std::pair<std::string, std::int64_t>> visti;
  return cascata_percorri(c, tabella, rowid,
                          [&](const ChiaveEsterna* via, const std::string& t, std::int64_t r,
                              bool rimossa) -> Risultato<bool> {
                            if (!via) return true;  // the deleted record itself
                            if (!rimossa || !visti.emplace(t, r).second) return false;
                            VLM_ASSEGNA(auto uid, global_uid_di(c, t, r));
                            if (!uid) return false;
                            ChiaveRecord d{t, *uid};
                            VLM_ASSEGNA(bool rimane, resta(*via, d));
                            if (rimane) return false;
                            out.push_back(std::move(d));
                            return true;
                          });
}

// Whether the reference `colonna` of the row before the pending commit `local_seq` named a
// row that is gone from this file: its package form then holds null.
// The stored before image of the pending commit `local_seq`, when it holds a JSON object.
Risultato<std::optional<Json>> immagine_prima_leggi(const Connessione& c, std::int64_t local_seq) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT before_json FROM audit_log WHERE local_seq = ?1"));
  VLM_PROVA(s.lega(1, I(local_seq)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<Json>{};
  auto testo = s.testo_opzionale(0);
  if (!testo) return std::optional<Json>{};
  auto grezza = json_leggi(*testo);
  if (!grezza.ok() || !grezza->is_object()) return std::optional<Json>{};
  return std::optional<Json>(std::move(*grezza));
}

Risultato<bool> riferimento_perso(const Connessione& c, std::int64_t local_seq, const std::string& colonna) {
  VLM_ASSEGNA(std::optional<Json> grezza, immagine_prima_leggi(c, local_seq));
  if (!grezza) return false;
  auto it = grezza->find(colonna);
  return it != grezza->end() && !it->is_null();
}

std::vector<FiglioRimosso> spostati_elenca(const std::vector<Spostamento>& spostati) {
  std::vector<FiglioRimosso> out;
  for (const auto& s : spostati) out.push_back({s.record.first, s.record.second, s.etichetta});
  return out;
}

// The image before a pending local delete, in package form, with the references to rows
// that pending deletes, or pulls since, removed too: those rows are gone, so the package
// form holds null for them; their global uids are on record in the commits that removed them.
Risultato<Json> immagine_eliminata_completa(const Connessione& c, const std::string& entita, std::int64_t local_seq,
                                            Json img) {
  VLM_ASSEGNA(std::optional<Json> grezza, immagine_prima_leggi(c, local_seq));
  if (!grezza) return img;
  for (const auto& [campo, valore] : grezza->items()) {
    if (!valore.is_number_integer()) continue;
    auto it = img.find(campo);
    if (it == img.end() || !it->is_null()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave) continue;
    VLM_ASSEGNA(auto eliminata, eliminata_qui_uid(c, chiave->tabellaRiferita, valore.get<std::int64_t>()));
    if (eliminata) {
      *it = std::move(*eliminata);
      continue;
    }
    // Else a pull removed it since (another workstation deleted the parent): the first
    // pulled delete of that row after this file's delete names the record it was.
    VLM_ASSEGNA(Istruzione p, Istruzione::prepara(c,
                                                  "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                  "entity_id = ?2 AND action = 'delete' AND local_seq IS NULL AND "
                                                  "entity_global_uid IS NOT NULL AND id > (SELECT MAX(id) FROM "
                                                  "audit_log WHERE local_seq = ?3) ORDER BY id LIMIT 1"));
    VLM_PROVA(p.lega(1, T(chiave->tabellaRiferita)));
    VLM_PROVA(p.lega(2, I(valore.get<std::int64_t>())));
    VLM_PROVA(p.lega(3, I(local_seq)));
    VLM_ASSEGNA(bool tirata, p.passo());
    if (tirata) *it = p.testo(0);
  }
  return img;
}

// The conflict already found on record `k`, or a new delete conflict on it, deleted by this
// side (`elimina_mio`) or the other.
ConflittoSync& conflitto_eliminazione(std::vector<ConflittoSync>& conflitti, const ChiaveRecord& k, bool elimina_mio) {
  ConflittoSync* trovato = nullptr;
  for (auto& x : conflitti)
    if (x.entity == k.first && x.entityGlobalUid == k.second) trovato = &x;
  if (trovato) return *trovato;
  ConflittoSync x;
  x.entity = k.first;
  x.entityGlobalUid = k.second;
  x.tipo = TipoConflitto::EliminaVsModifica;
  x.eliminaMio = elimina_mio;
  conflitti.push_back(std::move(x));
  return conflitti.back();
}

// The records deleted here (net, and absent now) -> each row as it was before this file's
// first pending change (none when this file created it).
using EliminateQui = std::map<ChiaveRecord, std::optional<Json>>;
Risultato<EliminateQui> eliminate_qui_leggi(const Connessione& c, const std::vector<RigaPackage>& locali,
                                            const Riepiloghi& mio) {
  EliminateQui eliminate;
  for (const auto& [k, m] : mio) {
    if (!m.eliminata) continue;
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
    if (rowid) continue;
    eliminate.emplace(k, std::nullopt);
  }
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    auto it = eliminate.find({r.entity, *r.entityGlobalUid});
    if (it == eliminate.end() || it->second.has_value()) continue;
    if (r.before.is_object() && r.action != "create") {
      VLM_ASSEGNA(Json img, immagine_eliminata_completa(c, r.entity, r.localSeq, r.before));
      it->second = std::move(img);
    } else {
      it->second = Json();
    }
  }
  return eliminate;
}

// The topmost deleted record above `k`, following `sopra`.
ChiaveRecord radice_sopra(const std::map<ChiaveRecord, ChiaveRecord>& sopra, ChiaveRecord k) {
  for (std::size_t passi = 0; passi <= sopra.size(); ++passi) {
    auto it = sopra.find(k);
    if (it == sopra.end()) break;
    k = it->second;
  }
  return k;
}

// Puts the topmost record above `b` beneath the one above `a`, when they differ: both are
// then decided by one conflict.
void lega_radici(std::map<ChiaveRecord, ChiaveRecord>& sopra, const ChiaveRecord& a, const ChiaveRecord& b) {
  const ChiaveRecord ra = radice_sopra(sopra, a), rb = radice_sopra(sopra, b);
  if (ra != rb) sopra[rb] = ra;
}

// The deleted record each deleted record went with (its parent through a cascading key).
// A record deleted here that the other side moved beneath another record deleted here goes
// with that one: its conflict names it, and it comes back beneath it (`eliminate` gets the
// reference it has there). `ultime`: the newest incoming image of each incoming record.
Risultato<std::map<ChiaveRecord, ChiaveRecord>> sopra_calcola(const Connessione& c, EliminateQui& eliminate,
                                                              const std::map<ChiaveRecord, Json>& ultime) {
  std::map<ChiaveRecord, ChiaveRecord> sopra;
  // A record beneath two records deleted here (a link between a document and a hazard, both
  // deleted) ties them: they are decided together, else the one taken back would bring
  // it back naming the other, still deleted.
  std::vector<std::pair<ChiaveRecord, ChiaveRecord>> legati;
  for (const auto& [k, img] : eliminate) {
    if (!img || !img->is_object()) continue;
    VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, *img, true));
    std::optional<ChiaveRecord> primo;
    for (const auto& g : genitori) {
      if (g.genitore == k || !eliminate.count(g.genitore)) continue;
      if (!primo) {
        primo = g.genitore;
        sopra.emplace(k, g.genitore);
      } else if (g.genitore != *primo) {
        legati.push_back({*primo, g.genitore});
      }
    }
  }
  // Where the other side put the record decides: beneath each record deleted here its
  // newest incoming image names (a link moved onto a SIF deleted here, its program deleted
  // here too), all of them tied into one conflict.
  for (auto& [k, img] : eliminate) {
    auto u = ultime.find(k);
    if (u == ultime.end() || !img || !img->is_object()) continue;
    VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, u->second, true));
    std::optional<ChiaveRecord> primo;
    for (const auto& g : genitori) {
      if (g.genitore == k || !eliminate.count(g.genitore)) continue;
      (*img)[g.colonna] = g.genitore.second;
      if (!primo) {
        primo = g.genitore;
        // The record deleted here beneath one record and moved there beneath another, both
        // deleted here, comes back beneath the second: taking the first back alone would
        // bring it back naming the second, still deleted.
        if (auto prima = sopra.find(k); prima != sopra.end() && prima->second != g.genitore)
          legati.push_back({prima->second, g.genitore});
        sopra[k] = g.genitore;
      } else if (g.genitore != *primo) {
        legati.push_back({*primo, g.genitore});
      }
    }
  }
  for (const auto& [a, b] : legati) lega_radici(sopra, a, b);
  return sopra;
}

// A record deleted here with a record above it: its state before this file's first pending
// change may name another parent than the one it had when it went (a pull moved it, after
// that change, beneath a record deleted here next). Where no incoming row says where it
// ends, it goes with the record deleted here that held it then, and comes back beneath
// it, where the hub holds it: decided apart, either answer could bring it back beneath a
// record that stays away.
Esito sopra_al_momento_lega(const Connessione& c, const std::vector<RigaPackage>& locali,
                            const std::map<ChiaveRecord, Json>& ultime, EliminateQui& eliminate,
                            std::map<ChiaveRecord, ChiaveRecord>& sopra) {
  std::vector<std::pair<ChiaveRecord, ChiaveRecord>> legati;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid || r.action != "delete" || !r.before.is_object()) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    auto e = eliminate.find(k);
    if (e == eliminate.end() || !e->second || !e->second->is_object() || ultime.count(k)) continue;
    VLM_ASSEGNA(Json img, immagine_eliminata_completa(c, r.entity, r.localSeq, r.before));
    VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, img, true));
    for (const auto& g : genitori) {
      if (g.genitore == k || !eliminate.count(g.genitore)) continue;
      auto prima = sopra.find(k);
      if (prima == sopra.end()) {
        (*e->second)[g.colonna] = g.genitore.second;
        sopra.emplace(k, g.genitore);
      } else if (prima->second != g.genitore) {
        legati.push_back({prima->second, g.genitore});
      }
      break;
    }
  }
  for (const auto& [a, b] : legati) lega_radici(sopra, a, b);
  return successo();
}

// Incoming records deleted and then brought back whole (kept elsewhere against the delete):
// they end beneath the records their image names, moved or not.
std::set<ChiaveRecord> rifatte_in_arrivo(const std::vector<RigaPackage>& in_arrivo) {
  std::set<ChiaveRecord> rifatte, via;
  for (const auto& r : in_arrivo) {
    if (!r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (r.action == "delete")
      via.insert(k);
    else if (r.after.is_object() && via.count(k))
      rifatte.insert(k);
  }
  return rifatte;
}

// The incoming records the deletes here concern.
struct Appesi {
  // Orphaned incoming record -> the deleted (or orphaned) record it hangs from.
  std::map<ChiaveRecord, ChiaveRecord> appesi;
  // A record this file holds outside the deleted subtree that the other side moved beneath
  // it -> its column and the record it was moved beneath. It hangs from nothing: when the
  // delete stands it returns to where it is here.
  std::map<ChiaveRecord, RiferimentoGenitore> spostatiIn;
  // Pairs of deleted (or orphaned) records an incoming record hangs beneath both.
  std::vector<std::pair<ChiaveRecord, ChiaveRecord>> legati;
};

Risultato<Appesi> appesi_calcola(const Connessione& c, const std::vector<RigaPackage>& in_arrivo,
                                 const Riepiloghi& loro, const std::map<ChiaveRecord, Json>& ultime,
                                 const EliminateQui& eliminate) {
  const std::set<ChiaveRecord> rifatte = rifatte_in_arrivo(in_arrivo);
  Appesi out;
  auto& appesi = out.appesi;
  auto sotto_eliminata = [&](const ChiaveRecord& g) { return eliminate.count(g) || appesi.count(g); };
  for (bool cambiato = true; cambiato;) {
    cambiato = false;
    for (const auto& [k, l] : loro) {
      if (l.eliminata || appesi.count(k) || out.spostatiIn.count(k)) continue;
      if (eliminate.count(k)) {
        appesi.emplace(k, k);
        cambiato = true;
        continue;
      }
      auto u = ultime.find(k);
      if (u == ultime.end()) continue;
      VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, u->second, false));
      for (const auto& g : genitori)
        if (sotto_eliminata(g.genitore))
          for (const auto& g2 : genitori)
            if (g2.genitore != g.genitore && sotto_eliminata(g2.genitore))
              out.legati.push_back({g.genitore, g2.genitore});
      for (const auto& g : genitori)
        if (sotto_eliminata(g.genitore)) {
          VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
          if (qui) {
            // Moved out of it here (the move reaches the hub before the delete), or moved
            // beneath it there.
            if (l.campiCambiati.count(g.colonna) || rifatte.count(k)) {
              out.spostatiIn.emplace(k, g);
              cambiato = true;
            }
            break;
          }
          appesi.emplace(k, g.genitore);
          cambiato = true;
          break;
        }
    }
  }
  // A record deleted here that the other side moved beneath a record it brings beneath
  // another record deleted here (an entry moved onto a node made again in a study deleted
  // here) is decided with that one: answered apart, the record could come back beneath a
  // record that stays away, and no answer to its own conflict would then be taken.
  for (const auto& [k, _] : eliminate) {
    auto u = ultime.find(k);
    if (u == ultime.end() || !appesi.count(k)) continue;
    VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, u->second, false));
    for (const auto& g : genitori)
      if (g.genitore != k && appesi.count(g.genitore) && !eliminate.count(g.genitore))
        out.legati.push_back({k, g.genitore});
  }
  return out;
}

// A record this file holds that the other side moved beneath a record deleted here, through
// column `g`: where it returns when the delete stands, and with which values of its key.
Risultato<Spostamento> spostamento_in_descrivi(const Connessione& c, const Riepiloghi& loro, const ChiaveRecord& k,
                                               const RiferimentoGenitore& g) {
  Spostamento x;
  x.record = k;
  x.colonna = g.colonna;
  VLM_ASSEGNA(RigaLocale qui, riga_locale_leggi(c, k.first, k.second));
  if (qui.immagine) {
    auto v = qui.immagine->find(g.colonna);
    if (v != qui.immagine->end()) x.ritorno = *v;
    VLM_ASSEGNA(auto compagne, compagne_di_chiave(c, k.first, g.colonna));
    const auto l = loro.find(k);
    for (const auto& n : compagne) {
      if (l == loro.end() || !l->second.campiCambiati.count(n)) continue;
      auto w = qui.immagine->find(n);
      if (w != qui.immagine->end()) x.ritorniChiave[n] = *w;
    }
  }
  VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, g.colonna));
  if (chiave) {
    VLM_ASSEGNA(x.senzaRitorno, ritorno_perso(c, {}, loro, chiave->tabellaRiferita, x.ritorno));
  }
  VLM_ASSEGNA(x.etichetta, etichetta_locale(c, k));
  return x;
}

// How many deleted records lie above `k`, following `sopra`.
std::size_t profondita_sopra(const std::map<ChiaveRecord, ChiaveRecord>& sopra, ChiaveRecord k) {
  std::size_t livello = 0;
  for (; sopra.count(k) && livello <= sopra.size(); k = sopra.at(k)) ++livello;
  return livello;
}

// The records deleted here are named with their references read as the labels of the
// records they name (an SRS by its SIF, deleted here too): each after the records above it.
Esito etichette_eliminate_aggiungi(const Connessione& c, LettureEtichette& letture, Etichette& etichette,
                                   const EliminateQui& eliminate, const std::map<ChiaveRecord, ChiaveRecord>& sopra) {
  std::vector<std::pair<std::size_t, const ChiaveRecord*>> per_livello;
  for (const auto& [k, img] : eliminate)
    if (img && img->is_object()) per_livello.push_back({profondita_sopra(sopra, k), &k});
  std::stable_sort(per_livello.begin(), per_livello.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [_, k] : per_livello) {
    if (etichette.count(k->second)) continue;
    VLM_ASSEGNA(std::string etichetta, etichetta_record(c, letture, etichette, k->first, &*eliminate.at(*k)));
    etichette.emplace(k->second, std::move(etichetta));
  }
  return successo();
}

// The conflict on the topmost record `r` deleted here: the incoming records its delete
// orphans (`membri`), every row the delete removed beneath it, and the records the other
// side moved beneath it. The records folded into it go to `piegati`.
Esito conflitto_eliminato_qui_scrivi(const Connessione& c, LettureEtichette& letture, Etichette& etichette,
                                     const EliminateQui& eliminate, const std::map<ChiaveRecord, ChiaveRecord>& sopra,
                                     const std::map<ChiaveRecord, Json>& ultime, const ChiaveRecord& r,
                                     std::vector<ChiaveRecord> membri, std::set<ChiaveRecord>& piegati,
                                     ConflittiPull& out) {
  const auto& base = eliminate.at(r);
  VLM_ASSEGNA(const std::string etichetta,
              etichetta_record(c, letture, etichette, r.first, base && base->is_object() ? &*base : nullptr));
  std::vector<FiglioRimosso> figli;
  for (const auto& k : membri) {
    if (k == r) continue;
    piegati.insert(k);
    auto u = ultime.find(k);
    VLM_ASSEGNA(std::string figlio,
                etichetta_record(c, letture, etichette, k.first, u != ultime.end() ? &u->second : nullptr));
    figli.push_back({k.first, k.second, std::move(figlio)});
  }
  // Every row the local delete removed beneath the record, each before the rows beneath it.
  std::vector<std::pair<std::size_t, RigaRipristino>> sotto;
  for (const auto& [k, img] : eliminate) {
    if (!img || !img->is_object() || radice_sopra(sopra, k) != r) continue;
    if (k != r) piegati.insert(k);
    sotto.push_back({profondita_sopra(sopra, k), {k, *img}});
  }
  std::stable_sort(sotto.begin(), sotto.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  ConflittoSync* conflitto = &conflitto_eliminazione(out.conflitti, r, true);
  conflitto->tipo = TipoConflitto::EliminaVsModifica;
  conflitto->eliminaMio = true;
  conflitto->righeRimosse = static_cast<std::int64_t>(figli.size());
  conflitto->figli = std::move(figli);
  if (auto sp = out.spostatiLoro.find(r); sp != out.spostatiLoro.end())
    conflitto->spostati = spostati_elenca(sp->second);
  auto& ripristino = out.ripristini[r];
  for (auto& [_, x] : sotto) ripristino.push_back(std::move(x));
  out.orfani.emplace(r, std::move(membri));
  out.etichette.emplace(r, etichetta);
  return successo();
}

// Records deleted here (net, and absent now) whose delete would orphan incoming records:
// one "eliminaVsModifica" conflict (deleted by "mio") on the topmost deleted record, naming
// the incoming records beneath it; the conflicts of those records are folded into it.
Esito eliminazioni_locali_rileva(const Connessione& c, const std::vector<RigaPackage>& locali, const Riepiloghi& mio,
                                 const std::vector<RigaPackage>& in_arrivo, ConflittiPull& out) {
  VLM_ASSEGNA(EliminateQui eliminate, eliminate_qui_leggi(c, locali, mio));
  if (eliminate.empty()) return successo();
  const auto loro = righe_riassumi(in_arrivo);
  const std::map<ChiaveRecord, Json> ultime = immagini_ultime(in_arrivo);
  // A record this file made in its pending work and deleted since has no state before that
  // work: a record kept here against a delete elsewhere, made again by the resolution
  // version. When the incoming rows bring it too (another workstation kept it as well), the
  // hub holds it: it comes back as the hub holds it, first, and the records its delete
  // removed beneath it here come back beneath it.
  for (auto& [k, img] : eliminate) {
    if (img && img->is_object()) continue;
    auto l = loro.find(k);
    auto u = ultime.find(k);
    if (l != loro.end() && !l->second.eliminata && u != ultime.end()) img = u->second;
  }
  VLM_ASSEGNA(auto sopra, sopra_calcola(c, eliminate, ultime));
  VLM_PROVA(sopra_al_momento_lega(c, locali, ultime, eliminate, sopra));
  VLM_ASSEGNA(const Appesi ap, appesi_calcola(c, in_arrivo, loro, ultime, eliminate));
  if (ap.appesi.empty() && ap.spostatiIn.empty()) return successo();
  // The topmost record deleted here above a deleted or orphaned record.
  auto radice_di = [&](ChiaveRecord k) {
    for (std::size_t passi = 0; passi <= ap.appesi.size(); ++passi) {
      if (eliminate.count(k)) return radice_sopra(sopra, k);
      k = ap.appesi.at(k);
    }
    return radice_sopra(sopra, k);
  };
  for (const auto& [x, y] : ap.legati)
    if ((eliminate.count(x) || ap.appesi.count(x)) && (eliminate.count(y) || ap.appesi.count(y)))
      lega_radici(sopra, radice_di(x), radice_di(y));
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> gruppi;
  for (const auto& [k, _] : ap.appesi) gruppi[radice_di(k)].push_back(k);
  for (const auto& [k, g] : ap.spostatiIn) {
    const ChiaveRecord r = radice_di(g.genitore);
    gruppi[r];
    VLM_ASSEGNA(Spostamento x, spostamento_in_descrivi(c, loro, k, g));
    out.spostatiLoro[r].push_back(std::move(x));
  }
  // The record deleted here and the incoming records beneath it are named as the preview
  // names its rows: by their own label, else by the record they belong to (one deleted here
  // too, or one arriving), never left empty.
  Etichette etichette;
  for (const auto& [k, img] : ultime) etichette[k.second] = etichetta_di(img);
  LettureEtichette letture(c);
  VLM_PROVA(etichette_eliminate_aggiungi(c, letture, etichette, eliminate, sopra));
  std::set<ChiaveRecord> piegati;
  for (auto& [r, membri] : gruppi)
    VLM_PROVA(conflitto_eliminato_qui_scrivi(c, letture, etichette, eliminate, sopra, ultime, r, std::move(membri),
                                             piegati, out));
  std::vector<ConflittoSync> restanti;
  for (auto& x : out.conflitti)
    if (!piegati.count({x.entity, x.entityGlobalUid}) || out.orfani.count({x.entity, x.entityGlobalUid}))
      restanti.push_back(std::move(x));
  conflitti_ordina(restanti);
  out.conflitti = std::move(restanti);
  return successo();
}

// A record moved beneath a record the other side deletes, by this file's unpushed work
// through the reference `chiave` (`m` its summary here, `prima` its first pending row):
// where it returns if the delete stands, with the other columns of a key that hold the
// reference, or that it has nowhere to return (the place it left was deleted here since).
Risultato<Spostamento> spostamento_qui_descrivi(const Connessione& c, const ChiaveEsterna& chiave,
                                                const ChiaveRecord& d, const RiepilogoEntita& m,
                                                const RigaPackage* prima) {
  Spostamento x;
  x.record = d;
  x.colonna = chiave.colonna;
  if (prima && prima->before.is_object()) {
    auto v = prima->before.find(chiave.colonna);
    if (v != prima->before.end()) x.ritorno = *v;
    VLM_ASSEGNA(auto compagne, compagne_di_chiave(c, d.first, chiave.colonna));
    for (const auto& n : compagne) {
      if (!m.campiCambiati.count(n)) continue;
      auto w = prima->before.find(n);
      if (w != prima->before.end()) x.ritorniChiave[n] = *w;
    }
    if (x.ritorno.is_null()) {
      VLM_ASSEGNA(x.senzaRitorno, riferimento_perso(c, prima->localSeq, chiave.colonna));
    }
  }
  VLM_ASSEGNA(x.etichetta, etichetta_locale(c, d));
  return x;
}

// What each incoming delete removes here: every local row beneath its record, and the
// records moved beneath it here, which stay.
struct Sottoalberi {
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> sotto;
  std::map<ChiaveRecord, std::vector<Spostamento>> spostati;
  std::set<ChiaveRecord> sottoAltri;  // the rows beneath some deleted record
};

// A row that the other side still holds elsewhere (moved beneath the record here, or moved
// out of it there) is no part of what its delete removes: the delete leaves it, and what
// lies beneath it, in place.
Risultato<Sottoalberi> sottoalberi_raccogli(const Connessione& c, const std::vector<RigaPackage>& locali,
                                            const Riepiloghi& mio, const Riepiloghi& loro,
                                            const std::vector<ChiaveRecord>& eliminate) {
  Sottoalberi out;
  // The first pending row of each record here: a creation makes the record new here.
  std::map<ChiaveRecord, const RigaPackage*> prime_locali;
  for (const auto& r : locali)
    if (r.entityGlobalUid) prime_locali.emplace(ChiaveRecord{r.entity, *r.entityGlobalUid}, &r);
  for (const auto& k : eliminate) {
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
    if (!rowid) continue;
    std::vector<ChiaveRecord> discendenti;
    std::vector<std::pair<Spostamento, std::string>> spostati;  // with the table it returns to
    auto resta = [&](const ChiaveEsterna& chiave, const ChiaveRecord& d) -> Risultato<bool> {
      auto l = loro.find(d);
      if (l != loro.end() && l->second.eliminata) return false;  // deleted there too
      auto prima = prime_locali.find(d);
      if (prima != prime_locali.end() && prima->second->action == "create") return false;  // new here
      if (auto m = mio.find(d); m != mio.end() && m->second.campiCambiati.count(chiave.colonna)) {
        // Moved beneath the record here: the other side holds it where it was.
        VLM_ASSEGNA(Spostamento x, spostamento_qui_descrivi(c, chiave, d, m->second,
                                                            prima != prime_locali.end() ? prima->second : nullptr));
        spostati.emplace_back(std::move(x), chiave.tabellaRiferita);
        return true;
      }
      // Moved out of it by the other side, whose move is applied before its delete.
      return l != loro.end() && l->second.campiCambiati.count(chiave.colonna) > 0;
    };
    VLM_PROVA(rimossi_visita(c, k.first, *rowid, resta, discendenti));
    std::set<ChiaveRecord> rimossi(discendenti.begin(), discendenti.end());
    rimossi.insert(k);
    for (auto& [x, tabella] : spostati) {
      if (!x.senzaRitorno) {
        VLM_ASSEGNA(x.senzaRitorno, ritorno_perso(c, rimossi, loro, tabella, x.ritorno));
      }
      out.spostati[k].push_back(std::move(x));
    }
    for (const auto& d : discendenti) out.sottoAltri.insert(d);
    out.sotto.emplace(k, std::move(discendenti));
  }
  return out;
}

// The conflict of a record the other side deletes, topmost of its subtree, when unpushed
// work here would go with it (on it, beneath it, or moved beneath it), or when an earlier
// exclusion kept it here: it names every local row the delete removes beneath it, labelled
// from the row as this file holds it (through the records it refers to when its own
// members name nothing), as its registers and history show it; the conflicts of those rows
// are folded into it (`piegati`).
Esito conflitto_eliminato_la_scrivi(const Connessione& c, const std::set<ChiaveRecord>& pendenti,
                                    const std::set<ChiaveRecord>& tenuti_qui, const ChiaveRecord& k,
                                    std::vector<ChiaveRecord> discendenti,
                                    std::map<ChiaveRecord, std::vector<Spostamento>>& spostati_sotto,
                                    std::set<ChiaveRecord>& piegati, ConflittiPull& out) {
  std::vector<FiglioRimosso> figli;
  bool lavoro_sotto = false;
  for (const auto& d : discendenti) {
    lavoro_sotto = lavoro_sotto || pendenti.count(d) > 0;
    VLM_ASSEGNA(std::string etichetta, etichetta_locale(c, d));
    figli.push_back({d.first, d.second, std::move(etichetta)});
  }
  auto spostati = spostati_sotto.find(k);
  const bool con_spostati = spostati != spostati_sotto.end() && !spostati->second.empty();
  // A record kept here by an earlier exclusion is named by unpushed work here.
  if (!lavoro_sotto && !pendenti.count(k) && !con_spostati && !tenuti_qui.count(k))
    return successo();  // no unpushed work would go
  for (const auto& d : discendenti) piegati.insert(d);
  ConflittoSync* conflitto = &conflitto_eliminazione(out.conflitti, k, false);
  conflitto->figli = std::move(figli);
  conflitto->righeRimosse = static_cast<std::int64_t>(discendenti.size());
  if (con_spostati) {
    conflitto->spostati = spostati_elenca(spostati->second);
    VLM_ASSEGNA(std::string etichetta, etichetta_locale(c, k));
    out.etichetteLoro.emplace(k, std::move(etichetta));
    out.spostatiQui.emplace(k, std::move(spostati->second));
  }
  out.sottoalberi.emplace(k, std::move(discendenti));
  return successo();
}

Risultato<ConflittiPull> eliminazioni_remote_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                                    const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo,
                                                    const std::set<ChiaveRecord>& tenuti_qui) {
  ConflittiPull out;
  out.conflitti = conflitti_rileva(mio, in_arrivo);
  std::set<ChiaveRecord> pendenti;
  for (const auto& [k, m] : mio)
    if (!m.eliminata) pendenti.insert(k);
  if (pendenti.empty()) return out;
  const auto loro = righe_riassumi(in_arrivo);
  std::vector<ChiaveRecord> eliminate;
  for (const auto& [k, l] : loro)
    if (l.eliminata) eliminate.push_back(k);
  std::sort(eliminate.begin(), eliminate.end());
  VLM_ASSEGNA(Sottoalberi sa, sottoalberi_raccogli(c, locali, mio, loro, eliminate));
  std::set<ChiaveRecord> piegati;
  for (auto& [k, discendenti] : sa.sotto) {
    if (sa.sottoAltri.count(k)) continue;  // beneath another deleted record: decided with it
    VLM_PROVA(
        conflitto_eliminato_la_scrivi(c, pendenti, tenuti_qui, k, std::move(discendenti), sa.spostati, piegati, out));
  }
  if (out.sottoalberi.empty()) return out;
  // The conflicts of the records beneath are answered with their parent's.
  std::vector<ConflittoSync> restanti;
  for (auto& x : out.conflitti)
    if (!piegati.count({x.entity, x.entityGlobalUid})) restanti.push_back(std::move(x));
  conflitti_ordina(restanti);
  out.conflitti = std::move(restanti);
  return out;
}

}  // namespace

Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo,
                                               const std::set<ChiaveRecord>& tenuti_qui) {
  return conflitti_pull_rileva(c, locali, righe_riassumi(locali), in_arrivo, tenuti_qui);
}

Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo,
                                               const std::set<ChiaveRecord>& tenuti_qui) {
  VLM_ASSEGNA(ConflittiPull out, eliminazioni_remote_rileva(c, locali, mio, in_arrivo, tenuti_qui));
  VLM_PROVA(eliminazioni_locali_rileva(c, locali, mio, in_arrivo, out));
  return out;
}

}  // namespace vlm::sync
