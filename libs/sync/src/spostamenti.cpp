#include "sync/pull.h"

#include "pull_interno.h"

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
#include "sync/collegamento.h"
#include "sync/hub.h"
#include "sync/orchestrazione.h"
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
#include <unordered_set>

namespace vlm::sync {

namespace fs = std::filesystem;

namespace {

using namespace parametri;

}  // namespace
namespace {

// The global uid of a row, or none.
Risultato<std::optional<std::string>> global_uid_di(const Connessione& c, const std::string& tabella,
                                                    std::int64_t rowid) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT global_uid FROM " + tabella + " WHERE rowid = ?1"));
  VLM_PROVA(s.lega(1, I(rowid)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>{};
  return s.testo_opzionale(0);
}

using Riepiloghi = std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>;

}  // namespace

Risultato<std::vector<RiferimentoGenitore>> genitori_di(const Connessione& c, const std::string& entita,
                                                        const Json& img, bool solo_cascata) {
  std::vector<RiferimentoGenitore> out;
  if (!img.is_object()) return out;
  for (const auto& [campo, valore] : img.items()) {
    if (!valore.is_string()) continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, campo));
    if (!chiave || chiave->suCancellazione == "SET NULL") continue;
    if (solo_cascata && chiave->suCancellazione != "CASCADE") continue;
    out.push_back({campo, {chiave->tabellaRiferita, valore.get<std::string>()}});
  }
  return out;
}

// The newest incoming image of each incoming record: the fields each row changes laid over
// the image before it, as the apply writes them. A row saved on another workstation before
// it pulled an earlier row of the same record holds that record's older values in the
// fields it did not change (a reference moved by the earlier row among them); its whole
// image is not where the record ends. A create, or a row after the record's delete, brings
// the whole record. A record whose last row deletes it keeps its image before the delete.
std::map<ChiaveRecord, Json> immagini_ultime(const std::vector<RigaPackage>& in_arrivo) {
  std::map<ChiaveRecord, Json> ultime;
  std::set<ChiaveRecord> tolte;
  for (const auto& r : in_arrivo) {
    if (!r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (r.action == "delete") tolte.insert(k);
    if (!r.after.is_object()) continue;
    auto [it, nuova] = ultime.try_emplace(k, r.after);
    if (!nuova && (r.action == "create" || tolte.count(k)))
      it->second = r.after;
    else if (!nuova)
      for (auto& [campo, valore] : riga_modifiche_elenca(r)) it->second[campo] = std::move(valore);
    tolte.erase(k);
  }
  return ultime;
}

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

// The label of a local record as its registers show it; empty when it is not here.
Risultato<std::string> etichetta_registro(const Connessione& c, const ChiaveRecord& k) {
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
  std::optional<Json> immagine;
  if (rowid) {
    VLM_ASSEGNA(immagine, entita_istantanea(c, k.first, *rowid));
  }
  return entita_etichetta(std::nullopt, immagine);
}

// The label of a local record; a record whose own members name nothing (a protection layer)
// is named through the records its references name, as the preview names it, else by the
// first characters of its uid.
Risultato<std::string> etichetta_locale(const Connessione& c, const ChiaveRecord& k) {
  VLM_ASSEGNA(std::string etichetta, etichetta_registro(c, k));
  if (!etichetta.empty()) return etichetta;
  VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
  if (r.immagine) {
    Json copia = *r.immagine;
    std::string genitore;
    for (auto& [nome, valore] : copia.items()) {
      if (!valore.is_string()) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, nome));
      if (!chiave) continue;
      VLM_ASSEGNA(std::string sopra, etichetta_registro(c, {chiave->tabellaRiferita, valore.get<std::string>()}));
      if (sopra.empty()) continue;
      valore = sopra;
      // A record whose own members name nothing (a comment of an SRS) is named by the record
      // it belongs to.
      if (genitore.empty() && chiave->suCancellazione == "CASCADE") genitore = sopra;
    }
    etichetta = entita_etichetta_di(copia);
    if (etichetta.empty()) etichetta = genitore;
  }
  if (etichetta.empty()) etichetta = k.second.substr(0, std::min<std::size_t>(8, k.second.size()));
  return etichetta;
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
    VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c,
                                                  "SELECT entity_global_uid FROM audit_log WHERE entity = ?1 AND "
                                                  "entity_id = ?2 AND action = 'delete' AND local_seq IS NOT NULL AND "
                                                  "pushed_in_package IS NULL AND entity_global_uid IS NOT NULL "
                                                  "ORDER BY id DESC LIMIT 1"));
    VLM_PROVA(q.lega(1, T(chiave->tabellaRiferita)));
    VLM_PROVA(q.lega(2, I(valore.get<std::int64_t>())));
    VLM_ASSEGNA(bool trovata, q.passo());
    if (trovata) {
      *it = q.testo(0);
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

// Records deleted here (net, and absent now) whose delete would orphan incoming records:
// one "eliminaVsModifica" conflict (deleted by "mio") on the topmost deleted record, naming
// the incoming records beneath it; the conflicts of those records are folded into it.
Esito eliminazioni_locali_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                 const std::vector<RigaPackage>& in_arrivo, ConflittiPull& out) {
  const auto mio = righe_riassumi(locali);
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
  auto radice = [&](ChiaveRecord k) {
    for (std::size_t passi = 0; passi <= sopra.size(); ++passi) {
      auto it = sopra.find(k);
      if (it == sopra.end()) break;
      k = it->second;
    }
    return k;
  };
  // Incoming records deleted and then brought back whole (kept elsewhere against the
  // delete): they end beneath the records their image names, moved or not.
  std::set<ChiaveRecord> rifatte;
  {
    std::set<ChiaveRecord> via;
    for (const auto& r : in_arrivo) {
      if (!r.entityGlobalUid) continue;
      const ChiaveRecord k{r.entity, *r.entityGlobalUid};
      if (r.action == "delete")
        via.insert(k);
      else if (r.after.is_object() && via.count(k))
        rifatte.insert(k);
    }
  }
  // Orphaned incoming record -> the deleted (or orphaned) record it hangs from.
  std::map<ChiaveRecord, ChiaveRecord> appesi;
  // A record this file holds outside the deleted subtree that the other side moved beneath
  // it -> its column and the record it was moved beneath. It hangs from nothing: when the
  // delete stands it returns to where it is here.
  std::map<ChiaveRecord, RiferimentoGenitore> spostati_in;
  // Pairs of deleted (or orphaned) records an incoming record hangs beneath both.
  std::vector<std::pair<ChiaveRecord, ChiaveRecord>> legati_in_arrivo;
  for (bool cambiato = true; cambiato;) {
    cambiato = false;
    for (const auto& [k, l] : loro) {
      if (l.eliminata || appesi.count(k) || spostati_in.count(k)) continue;
      if (eliminate.count(k)) {
        appesi.emplace(k, k);
        cambiato = true;
        continue;
      }
      auto u = ultime.find(k);
      if (u == ultime.end()) continue;
      VLM_ASSEGNA(auto genitori, genitori_di(c, k.first, u->second, false));
      for (const auto& g : genitori)
        if (eliminate.count(g.genitore) || appesi.count(g.genitore))
          for (const auto& g2 : genitori)
            if (g2.genitore != g.genitore && (eliminate.count(g2.genitore) || appesi.count(g2.genitore)))
              legati_in_arrivo.push_back({g.genitore, g2.genitore});
      for (const auto& g : genitori)
        if (eliminate.count(g.genitore) || appesi.count(g.genitore)) {
          VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, k.first, k.second));
          if (qui) {
            // Moved out of it here (the move reaches the hub before the delete), or moved
            // beneath it there.
            if (l.campiCambiati.count(g.colonna) || rifatte.count(k)) {
              spostati_in.emplace(k, g);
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
        legati_in_arrivo.push_back({k, g.genitore});
  }
  if (appesi.empty() && spostati_in.empty()) return successo();
  auto radice_di = [&](ChiaveRecord k) {
    for (std::size_t passi = 0; passi <= appesi.size(); ++passi) {
      if (eliminate.count(k)) return radice(k);
      k = appesi.at(k);
    }
    return radice(k);
  };
  for (const auto& [a, b] : legati_in_arrivo)
    if ((eliminate.count(a) || appesi.count(a)) && (eliminate.count(b) || appesi.count(b)))
      lega_radici(sopra, radice_di(a), radice_di(b));
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> gruppi;
  for (const auto& [k, _] : appesi) gruppi[radice_di(k)].push_back(k);
  for (const auto& [k, g] : spostati_in) {
    const ChiaveRecord r = radice_di(g.genitore);
    gruppi[r];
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
    out.spostatiLoro[r].push_back(std::move(x));
  }
  // The record deleted here and the incoming records beneath it are named as the preview
  // names its rows: by their own label, else by the record they belong to (one deleted here
  // too, or one arriving), never left empty.
  Etichette etichette;
  for (const auto& [k, img] : ultime) etichette[k.second] = etichetta_di(img);
  LettureEtichette letture(c);
  // A record deleted here is named with its references read as the labels of the records
  // they name (an SRS by its SIF, deleted here too): each after the records above it.
  {
    std::vector<std::pair<std::size_t, const ChiaveRecord*>> per_livello;
    for (const auto& [k, img] : eliminate) {
      if (!img || !img->is_object()) continue;
      std::size_t livello = 0;
      for (ChiaveRecord x = k; sopra.count(x) && livello <= sopra.size(); x = sopra.at(x)) ++livello;
      per_livello.push_back({livello, &k});
    }
    std::stable_sort(per_livello.begin(), per_livello.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [_, k] : per_livello) {
      if (etichette.count(k->second)) continue;
      VLM_ASSEGNA(std::string etichetta, etichetta_record(c, letture, etichette, k->first, &*eliminate.at(*k)));
      etichette.emplace(k->second, std::move(etichetta));
    }
  }
  std::set<ChiaveRecord> piegati;
  for (auto& [r, membri] : gruppi) {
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
      if (!img || !img->is_object() || radice(k) != r) continue;
      std::size_t profondita = 0;
      for (ChiaveRecord x = k; sopra.count(x) && profondita <= sopra.size(); x = sopra.at(x)) ++profondita;
      if (k != r) piegati.insert(k);
      sotto.push_back({profondita, {k, *img}});
    }
    std::stable_sort(sotto.begin(), sotto.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ConflittoSync* conflitto = nullptr;
    for (auto& x : out.conflitti)
      if (x.entity == r.first && x.entityGlobalUid == r.second) conflitto = &x;
    if (!conflitto) {
      ConflittoSync x;
      x.entity = r.first;
      x.entityGlobalUid = r.second;
      x.tipo = TipoConflitto::EliminaVsModifica;
      out.conflitti.push_back(std::move(x));
      conflitto = &out.conflitti.back();
    }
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
  }
  std::vector<ConflittoSync> restanti;
  for (auto& x : out.conflitti)
    if (!piegati.count({x.entity, x.entityGlobalUid}) || out.orfani.count({x.entity, x.entityGlobalUid}))
      restanti.push_back(std::move(x));
  std::stable_sort(restanti.begin(), restanti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
  out.conflitti = std::move(restanti);
  return successo();
}

Risultato<ConflittiPull> eliminazioni_remote_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                                    const std::vector<RigaPackage>& in_arrivo,
                                                    const std::set<ChiaveRecord>& tenuti_qui) {
  ConflittiPull out;
  out.conflitti = conflitti_rileva(locali, in_arrivo);
  const auto mio = righe_riassumi(locali);
  std::set<ChiaveRecord> pendenti;
  for (const auto& [k, m] : mio)
    if (!m.eliminata) pendenti.insert(k);
  if (pendenti.empty()) return out;
  const auto loro = righe_riassumi(in_arrivo);
  std::vector<ChiaveRecord> eliminate;
  for (const auto& [k, l] : loro)
    if (l.eliminata) eliminate.push_back(k);
  std::sort(eliminate.begin(), eliminate.end());
  // The first pending row of each record here: a creation makes the record new here.
  std::map<ChiaveRecord, const RigaPackage*> prime_locali;
  for (const auto& r : locali)
    if (r.entityGlobalUid) prime_locali.emplace(ChiaveRecord{r.entity, *r.entityGlobalUid}, &r);
  // Every local row each incoming delete would remove beneath its record. A row that the
  // other side still holds elsewhere (moved beneath the record here, or moved out of it
  // there) is no part of it: the delete leaves it, and what lies beneath it, in place.
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> sotto;
  std::map<ChiaveRecord, std::vector<Spostamento>> spostati_sotto;
  std::set<ChiaveRecord> sotto_altri;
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
        Spostamento x;
        x.record = d;
        x.colonna = chiave.colonna;
        if (prima != prime_locali.end() && prima->second->before.is_object()) {
          auto v = prima->second->before.find(chiave.colonna);
          if (v != prima->second->before.end()) x.ritorno = *v;
          VLM_ASSEGNA(auto compagne, compagne_di_chiave(c, d.first, chiave.colonna));
          for (const auto& n : compagne) {
            if (!m->second.campiCambiati.count(n)) continue;
            auto w = prima->second->before.find(n);
            if (w != prima->second->before.end()) x.ritorniChiave[n] = *w;
          }
          // The place it was moved from was deleted here since.
          if (x.ritorno.is_null()) {
            VLM_ASSEGNA(x.senzaRitorno, riferimento_perso(c, prima->second->localSeq, chiave.colonna));
          }
        }
        VLM_ASSEGNA(x.etichetta, etichetta_locale(c, d));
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
      spostati_sotto[k].push_back(std::move(x));
    }
    for (const auto& d : discendenti) sotto_altri.insert(d);
    sotto.emplace(k, std::move(discendenti));
  }
  std::set<ChiaveRecord> piegati;
  for (auto& [k, discendenti] : sotto) {
    if (sotto_altri.count(k)) continue;  // beneath another deleted record: decided with it
    // Every local row the delete removes beneath the record is named, labelled from the row
    // as this file holds it (through the records it refers to when its own members name
    // nothing), as its registers and history show it.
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
      continue;  // no unpushed work would go
    for (const auto& d : discendenti) piegati.insert(d);
    ConflittoSync* conflitto = nullptr;
    for (auto& x : out.conflitti)
      if (x.entity == k.first && x.entityGlobalUid == k.second) conflitto = &x;
    if (!conflitto) {
      ConflittoSync x;
      x.entity = k.first;
      x.entityGlobalUid = k.second;
      x.tipo = TipoConflitto::EliminaVsModifica;
      x.eliminaMio = false;
      out.conflitti.push_back(std::move(x));
      conflitto = &out.conflitti.back();
    }
    conflitto->figli = std::move(figli);
    conflitto->righeRimosse = static_cast<std::int64_t>(discendenti.size());
    if (con_spostati) {
      conflitto->spostati = spostati_elenca(spostati->second);
      VLM_ASSEGNA(std::string etichetta, etichetta_locale(c, k));
      out.etichetteLoro.emplace(k, std::move(etichetta));
      out.spostatiQui.emplace(k, std::move(spostati->second));
    }
    out.sottoalberi.emplace(k, std::move(discendenti));
  }
  if (out.sottoalberi.empty()) return out;
  // The conflicts of the records beneath are answered with their parent's.
  std::vector<ConflittoSync> restanti;
  for (auto& x : out.conflitti)
    if (!piegati.count({x.entity, x.entityGlobalUid})) restanti.push_back(std::move(x));
  std::stable_sort(restanti.begin(), restanti.end(), [](const ConflittoSync& a, const ConflittoSync& b) {
    return std::tie(a.entity, a.entityGlobalUid) < std::tie(b.entity, b.entityGlobalUid);
  });
  out.conflitti = std::move(restanti);
  return out;
}

}  // namespace

Risultato<ConflittiPull> conflitti_pull_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                               const std::vector<RigaPackage>& in_arrivo,
                                               const std::set<ChiaveRecord>& tenuti_qui) {
  VLM_ASSEGNA(ConflittiPull out, eliminazioni_remote_rileva(c, locali, in_arrivo, tenuti_qui));
  VLM_PROVA(eliminazioni_locali_rileva(c, locali, in_arrivo, out));
  return out;
}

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
                                          const std::vector<RigaPackage>& locali,
                                          const std::vector<RigaPackage>& in_arrivo) {
  Richiamati out;
  const auto mio = righe_riassumi(locali);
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
  std::set<std::string> versioni;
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
    riga.versionUid = v.versionUid;
    if (versioni.insert(v.versionUid).second) out.versioni.push_back(std::move(v));
    out.righe.push_back(std::move(riga));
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
  std::map<ChiaveRecord, std::vector<std::pair<std::string, Json>>> riferimenti;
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
      auto gia = std::find_if(rif->second.begin(), rif->second.end(), [&](const auto& x) { return x.first == campo; });
      if (gia != rif->second.end())
        gia->second = valore;
      else
        rif->second.emplace_back(campo, valore);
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
    VLM_PROVA(nominati(k.first, campi));
  }
  if (da_guardare.empty()) return out;
  std::set<std::string> versioni;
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
    VersionePackage v = std::move(*eliminazione);
    VLM_PROVA(nominati(k.first, qui.immagine->items()));
    RigaPackage riga;
    riga.entity = k.first;
    riga.entityGlobalUid = k.second;
    riga.action = "delete";
    riga.before = std::move(*qui.immagine);
    riga.after = Json(nullptr);
    riga.versionUid = v.versionUid;
    if (versioni.insert(v.versionUid).second) out.versioni.push_back(std::move(v));
    out.righe.push_back(std::move(riga));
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

namespace {

// An error naming a moved record by its label.
Errore spostamento_nominato(Errore e, const Spostamento& x) {
  e.imposta("entity", x.record.first);
  e.imposta("entityGlobalUid", x.record.second);
  e.imposta("label", x.etichetta.empty() ? x.record.second.substr(0, std::min<std::size_t>(8, x.record.second.size()))
                                         : x.etichetta);
  return e;
}

// A moved record that the answers cannot let return to where it was, named with the
// record it was moved beneath.
Errore spostamento_rifiutato(const char* chiave, const Spostamento& x, const std::string& genitore) {
  Errore e = spostamento_nominato(Errore(chiave), x);
  e.imposta("parent", genitore);
  return e;
}

}  // namespace

// What the answers make of the records moved beneath a deleted record by the side that did
// not delete it. Where the delete stands (taken from the other side, or kept here) each of
// them returns to where it was, never going with the delete: moved here, it is put back
// before the incoming rows are applied (`riportare`); moved there, its reference keeps the
// value it has here, and so do the other columns of a unique key with it that the incoming
// rows change (`ritorniChiave`), so that it returns on its own pair. Where the record comes
// back, the move stands. An answer that would keep such a record beneath the deleted one (an
// exclusion, or the moving side's value taken for its reference), or a record whose former
// place is deleted too, is refused naming it.
Risultato<Ritorni> ritorni_decidi(const ConflittiPull& rilevati, SceltePull& scelte,
                                  const std::set<ChiaveRecord>& esclusi) {
  Ritorni out;
  auto nome = [](const std::map<ChiaveRecord, std::string>& etichette, const ChiaveRecord& r) {
    auto it = etichette.find(r);
    return it != etichette.end() && !it->second.empty() ? it->second
                                                        : r.second.substr(0, std::min<std::size_t>(8, r.second.size()));
  };
  for (const auto& [r, spostati] : rilevati.spostatiQui) {
    if (scelte.entitaEscluse.count(r)) continue;  // kept here: it comes back with them beneath it
    for (const auto& x : spostati) {
      if (esclusi.count(x.record) || scelte.campiMiei.count({x.record.first, x.record.second, x.colonna}))
        return spostamento_rifiutato("sync.moved_beneath_deleted", x, nome(rilevati.etichetteLoro, r));
      if (x.senzaRitorno) return spostamento_rifiutato("sync.moved_no_return", x, nome(rilevati.etichetteLoro, r));
      out.riportare.push_back(&x);
      out.leggere.insert(x.record);
    }
  }
  for (const auto& [r, spostati] : rilevati.spostatiLoro) {
    if (!scelte.entitaEscluse.count(r)) continue;  // taken back from the hub, with them beneath it
    for (const auto& x : spostati) {
      bool loro_preso = false;
      for (const auto& k : rilevati.conflitti)
        if (k.tipo == TipoConflitto::CampoDiverso && k.entity == x.record.first &&
            k.entityGlobalUid == x.record.second && k.campo == x.colonna &&
            !scelte.campiMiei.count({x.record.first, x.record.second, x.colonna}))
          loro_preso = true;
      if (esclusi.count(x.record) || loro_preso)
        return spostamento_rifiutato("sync.moved_beneath_deleted", x, nome(rilevati.etichette, r));
      if (x.senzaRitorno) return spostamento_rifiutato("sync.moved_no_return", x, nome(rilevati.etichette, r));
      scelte.campiMiei.insert({x.record.first, x.record.second, x.colonna});
      for (const auto& [n, _] : x.ritorniChiave) scelte.campiMiei.insert({x.record.first, x.record.second, n});
      out.leggere.insert(x.record);
    }
  }
  return out;
}

// Puts the records moved here beneath a record whose delete this pull takes back where the
// other side holds them, so that the delete removes here only what it removed there. The
// resolution version records the return.
Esito ritorni_applica(const Connessione& c, const std::vector<const Spostamento*>& riportare) {
  for (const auto* x : riportare) {
    // The reference and the key's other columns in one write: one at a time, the record
    // would stand for a moment on a pair another record holds. Each other column comes back
    // where the other side holds it while the record it names is here.
    auto v = valore_colonna_converti(c, x->record.first, x->colonna, x->ritorno);
    if (!v.ok()) return spostamento_nominato(std::move(v).errore(), *x);
    std::string sql = "UPDATE " + x->record.first + " SET " + identificatore_sql(x->colonna) + " = ?1";
    std::vector<ValoreSql> valori{std::move(*v)};
    for (const auto& [nome, valore] : x->ritorniChiave) {
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x->record.first, nome));
      if (chiave && valore.is_string()) {
        VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, chiave->tabellaRiferita, valore.get<std::string>()));
        if (!qui) continue;
      }
      auto w = valore_colonna_converti(c, x->record.first, nome, valore);
      if (!w.ok()) return spostamento_nominato(std::move(w).errore(), *x);
      valori.push_back(std::move(*w));
      sql += ", " + identificatore_sql(nome) + " = ?" + std::to_string(valori.size());
    }
    valori.push_back(T(x->record.second));
    sql += " WHERE global_uid = ?" + std::to_string(valori.size());
    auto scritto = comando_esegui(c, sql, valori);
    if (!scritto.ok()) {
      // Its place is a unique pair or value that a record of this file took since: the
      // answer letting the delete stand cannot stand. Named as any collision of a pull, so
      // that the user frees the pair or keeps the parent.
      Errore e = std::move(scritto).errore();
      if (e.key() == "db.unique") return spostamento_nominato(Errore("sync.pull_collides"), *x);
      return e;
    }
  }
  return successo();
}

}  // namespace vlm::sync
