#include "sync/raccolta.h"

#include "core/tempo.h"
#include "db/cascata.h"
#include "db/registro.h"
#include "sync/applica.h"
#include "sync/conflitti.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>

namespace vlm::sync {

Risultato<Json> immagine_in_global_con(const Connessione& c, std::string_view entita, const Json& immagine,
                                       GlobaliNoti& noti) {
  if (!immagine.is_object()) return Json(nullptr);
  Json out = Json::object();
  // The members of an object are distinct: each is appended, without looking for it
  // among those before it.
  auto& membri = out.get_ref<Json::object_t&>();
  membri.reserve(immagine.size());
  for (const auto& [nome, valore] : immagine.items()) {
    if (nome == "id") continue;
    VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, entita, nome));
    if (chiave && valore.is_number_integer() &&
        !(valore.is_number_unsigned() && valore.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))) {
      auto [it, nuovo] = noti.try_emplace({chiave->tabellaRiferita, valore.get<std::int64_t>()});
      if (nuovo) {
        VLM_ASSEGNA(Istruzione s,
                    Istruzione::prepara(c, "SELECT global_uid FROM " + chiave->tabellaRiferita + " WHERE \"id\" = ?1"));
        VLM_PROVA(s.lega(1, ValoreSql::di_intero(valore.get<std::int64_t>())));
        auto riga = s.passo();
        if (!riga.ok()) {
          noti.erase(it);
          return std::move(riga).errore();
        }
        if (*riga) it->second = s.testo(0);
      }
      membri.emplace_back(nome, it->second ? Json(*it->second) : Json(nullptr));
    } else {
      membri.emplace_back(nome, valore);
    }
  }
  return out;
}

Risultato<Json> immagine_in_global(const Connessione& c, std::string_view entita, const Json& immagine) {
  GlobaliNoti noti;
  return immagine_in_global_con(c, entita, immagine, noti);
}

Risultato<std::pair<std::vector<VersionePackage>, std::vector<RigaPackage>>> righe_locali_raccogli(
    const Connessione& c) {
  // One read transaction for the whole collection: the reference lookups of every row
  // then take no lock of their own, and all rows are read from one state of the file.
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c));
  struct Grezza {
    std::int64_t seq;
    std::string versione, entita, azione;
    std::optional<std::string> guid, prima, dopo;
  };
  std::vector<Grezza> grezze;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT local_seq, COALESCE(version_uid, ''), entity, "
                                                  "entity_global_uid, action, before_json, after_json\n         FROM "
                                                  "audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL "
                                                  "ORDER BY local_seq"));
    VLM_PROVA(s.per_riga([&] {
      grezze.push_back({s.intero(0), s.testo(1), s.testo(2), s.testo(4), s.testo_opzionale(3), s.testo_opzionale(5),
                        s.testo_opzionale(6)});
    }));
  }
  std::vector<std::string> uid_versioni;
  std::vector<RigaPackage> righe;
  righe.reserve(grezze.size());
  // Read under one lock, the references cannot change while they are looked up.
  GlobaliNoti noti;
  for (auto& g : grezze) {
    VLM_PROVA(entita_sync_verifica(g.entita));
    Json prima(nullptr), dopo(nullptr);
    if (g.prima) {
      VLM_ASSEGNA(prima, json_leggi(*g.prima));
    }
    if (g.dopo) {
      VLM_ASSEGNA(dopo, json_leggi(*g.dopo));
    }
    RigaPackage r;
    r.localSeq = g.seq;
    r.versionUid = g.versione;
    r.entity = g.entita;
    r.action = g.azione;
    if (g.guid) {
      r.entityGlobalUid = g.guid;
    } else {
      const Json& scelta = g.dopo ? dopo : prima;
      if (scelta.is_object()) {
        auto it = scelta.find("global_uid");
        if (it != scelta.end() && it->is_string()) r.entityGlobalUid = it->get<std::string>();
      }
    }
    if (std::find(uid_versioni.begin(), uid_versioni.end(), g.versione) == uid_versioni.end())
      uid_versioni.push_back(g.versione);
    VLM_ASSEGNA(r.before, immagine_in_global_con(c, g.entita, prima, noti));
    VLM_ASSEGNA(r.after, immagine_in_global_con(c, g.entita, dopo, noti));
    // A record that took another workstation's identity (the same unique key made on
    // both) keeps its commits as typed, filed under the identity it travels with.
    if (g.guid)
      for (Json* img : {&r.before, &r.after})
        if (img->is_object())
          if (auto it = img->find("global_uid"); it != img->end() && it->is_string() && *it != *g.guid) *it = *g.guid;
    righe.push_back(std::move(r));
  }
  std::vector<VersionePackage> versioni;
  for (const auto& uid : uid_versioni) {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT created_at, author, author_global_uid, message FROM version "
                                                  "WHERE version_uid = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_testo(uid)));
    VLM_ASSEGNA(bool riga, s.passo());
    VersionePackage v;
    v.versionUid = uid;
    if (riga) {
      v.createdAt = s.testo(0);
      v.author = s.testo(1);
      v.authorGlobalUid = s.testo_opzionale(2);
      v.message = s.testo(3);
    } else {
      v.createdAt = adesso_testo();
    }
    versioni.push_back(std::move(v));
  }
  VLM_PROVA(lettura.conferma());
  return std::make_pair(std::move(versioni), std::move(righe));
}

namespace {

using ChiaveRiga = std::pair<std::string, std::string>;

bool cambia(const RigaPackage& r, const std::string& campo) {
  if (!r.after.is_object()) return false;
  auto dopo = r.after.find(campo);
  if (dopo == r.after.end()) return false;
  if (!r.before.is_object()) return true;
  auto prima = r.before.find(campo);
  return prima == r.before.end() || !json_uguali(*prima, *dopo);
}

// A reference that a row sets to a record absent here (package form: null, or a uid no row
// here holds), and a later row of the same record in this push sets again, is sent with the
// value it had before that row: the record it named is gone (a record moved beneath one
// whose delete a pull took, and moved back), so the hub could not write it, and the later
// row brings the reference's final value.
Esito riferimenti_intermedi_togli(const Connessione& c, std::vector<RigaPackage>& righe) {
  // The rows of each record in order, so that a later row of the same record is looked for
  // among that record's rows alone: the cost grows with the push, not with its square.
  std::unordered_map<ChiaveRiga, std::vector<std::size_t>, HashChiaveRecord> per_record;
  for (std::size_t i = 0; i < righe.size(); ++i)
    if (righe[i].entityGlobalUid) per_record[{righe[i].entity, *righe[i].entityGlobalUid}].push_back(i);
  for (std::size_t i = 0; i < righe.size(); ++i) {
    RigaPackage& r = righe[i];
    if (r.action != "update" || !r.entityGlobalUid || !r.before.is_object() || !r.after.is_object()) continue;
    const std::vector<std::size_t>& stesse = per_record.at({r.entity, *r.entityGlobalUid});
    // A record with no later row keeps every value it sends.
    const auto dopo_questa = std::upper_bound(stesse.begin(), stesse.end(), i);
    if (dopo_questa == stesse.end()) continue;
    std::vector<std::string> togliere;
    for (const auto& [campo, valore] : r.after.items()) {
      if (!(valore.is_string() || valore.is_null()) || !cambia(r, campo)) continue;
      if (!r.before.contains(campo)) continue;
      // Only a reference can name a record gone here: the foreign-key map answers from memory.
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, campo));
      if (!chiave) continue;
      if (std::none_of(dopo_questa, stesse.end(), [&](std::size_t j) { return cambia(righe[j], campo); })) continue;
      if (valore.is_null()) {
        togliere.push_back(campo);
        continue;
      }
      VLM_ASSEGNA(auto id, riferimento_risolvi(c, *chiave, valore.get<std::string>()));
      if (!id) togliere.push_back(campo);
    }
    for (const auto& campo : togliere) r.after[campo] = r.before[campo];
  }
  return successo();
}

// An update that takes a record out from beneath a record this push deletes goes, with the
// rows of that record before it, ahead of the first delete that would remove it on the hub
// (of the record it leaves or of one above that): a record another workstation moved beneath
// one deleted here returns to where it is here, and the delete no longer finds it beneath.
Esito uscite_anticipa(const Connessione& c, std::vector<RigaPackage>& righe) {
  auto prima_eliminazione = [&](const ChiaveRiga& k) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < righe.size(); ++i)
      if (righe[i].action == "delete" && righe[i].entityGlobalUid && righe[i].entity == k.first &&
          *righe[i].entityGlobalUid == k.second)
        return i;
    return std::nullopt;
  };
  // Each move is made at most once: the bound only guards against a cycle of references.
  for (std::size_t giri = 0; giri <= righe.size(); ++giri) {
    bool spostata = false;
    for (std::size_t j = 0; j < righe.size() && !spostata; ++j) {
      const RigaPackage& r = righe[j];
      if (r.action != "update" || !r.entityGlobalUid || !r.before.is_object() || !r.after.is_object()) continue;
      std::optional<std::size_t> prima;
      for (const auto& [campo, valore] : r.before.items()) {
        if (!valore.is_string() || !cambia(r, campo)) continue;
        VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, campo));
        if (!chiave || chiave->suCancellazione != "CASCADE") continue;
        // The record left and those above it, as the deletes of this push name them.
        ChiaveRiga x{chiave->tabellaRiferita, valore.get<std::string>()};
        for (std::size_t passi = 0; passi < 64; ++passi) {
          auto d = prima_eliminazione(x);
          if (!d) break;
          if (*d < j && (!prima || *d < *prima)) prima = *d;
          std::optional<ChiaveRiga> sopra;
          if (righe[*d].before.is_object())
            for (const auto& [c2, v2] : righe[*d].before.items()) {
              if (!v2.is_string()) continue;
              VLM_ASSEGNA(auto k2, chiave_esterna_trova(c, righe[*d].entity, c2));
              if (k2 && k2->suCancellazione == "CASCADE") {
                sopra = ChiaveRiga{k2->tabellaRiferita, v2.get<std::string>()};
                break;
              }
            }
          if (!sopra) break;
          x = *sopra;
        }
      }
      if (!prima) continue;
      const ChiaveRiga k{r.entity, *r.entityGlobalUid};
      std::vector<RigaPackage> blocco, resto;
      for (std::size_t i = *prima; i <= j; ++i) {
        const bool stessa =
            righe[i].entityGlobalUid && righe[i].entity == k.first && *righe[i].entityGlobalUid == k.second;
        (stessa ? blocco : resto).push_back(std::move(righe[i]));
      }
      std::size_t p = *prima;
      for (auto& x : blocco) righe[p++] = std::move(x);
      for (auto& x : resto) righe[p++] = std::move(x);
      spostata = true;
    }
    if (!spostata) break;
  }
  return successo();
}

}  // namespace

Esito righe_ordina_per_invio(const Connessione& c, std::vector<VersionePackage>& versioni,
                             std::vector<RigaPackage>& righe) {
  using Chiave = std::pair<std::string, std::string>;
  // The last row of each record; the rows before a final delete go.
  std::map<Chiave, std::size_t> ultima;
  for (std::size_t i = 0; i < righe.size(); ++i)
    if (righe[i].entityGlobalUid) ultima[{righe[i].entity, *righe[i].entityGlobalUid}] = i;
  // The last creation of each record: a delete before it (a delete that a conflict answer
  // took back) goes, so that the hub never removes, with the record, rows beneath it that
  // this file never deleted.
  std::map<Chiave, std::size_t> creata;
  for (std::size_t i = 0; i < righe.size(); ++i)
    if (righe[i].entityGlobalUid && righe[i].action == "create")
      creata[{righe[i].entity, *righe[i].entityGlobalUid}] = i;
  std::vector<RigaPackage> tenute;
  tenute.reserve(righe.size());
  for (std::size_t i = 0; i < righe.size(); ++i) {
    if (righe[i].entityGlobalUid) {
      const Chiave k{righe[i].entity, *righe[i].entityGlobalUid};
      const std::size_t u = ultima.at(k);
      if (u != i && righe[u].action == "delete") continue;
      auto cr = creata.find(k);
      if (righe[i].action == "delete" && cr != creata.end() && cr->second > i) continue;
    }
    tenute.push_back(std::move(righe[i]));
  }
  VLM_PROVA(riferimenti_intermedi_togli(c, tenute));
  VLM_PROVA(uscite_anticipa(c, tenute));
  // Foreign keys among the tracked tables: table -> column -> referenced table.
  std::map<std::string, std::map<std::string, std::string>> chiavi;
  {
    VLM_ASSEGNA(const std::vector<ChiaveEsterna>* tutte, chiavi_esterne(c));
    for (const auto& k : *tutte) {
      if (!tabella_tracciata_verifica(k.tabella).ok() || !tabella_tracciata_verifica(k.tabellaRiferita).ok()) continue;
      chiavi[k.tabella][k.colonna] = k.tabellaRiferita;  // the last wins, as in the lookups
    }
  }
  // Rows of each record in order, to find the first one not yet placed.
  std::map<Chiave, std::vector<std::size_t>> per_record;
  for (std::size_t i = 0; i < tenute.size(); ++i)
    if (tenute[i].entityGlobalUid) per_record[{tenute[i].entity, *tenute[i].entityGlobalUid}].push_back(i);
  std::vector<char> posta(tenute.size(), 0), in_corso(tenute.size(), 0);
  std::vector<std::size_t> ordine;
  ordine.reserve(tenute.size());
  std::function<void(std::size_t)> poni = [&](std::size_t i) {
    if (posta[i] || in_corso[i]) return;
    in_corso[i] = 1;
    const RigaPackage& r = tenute[i];
    auto kt = chiavi.find(r.entity);
    if (kt != chiavi.end() && r.after.is_object()) {
      for (const auto& [nome, valore] : r.after.items()) {
        if (!valore.is_string()) continue;
        auto kc = kt->second.find(nome);
        if (kc == kt->second.end()) continue;
        auto pr = per_record.find({kc->second, valore.get<std::string>()});
        if (pr == per_record.end()) continue;
        for (std::size_t j : pr->second) {
          if (posta[j]) continue;
          // The first row of the referenced record not yet placed: only its creation moves.
          if (j > i && tenute[j].action == "create") poni(j);
          break;
        }
      }
    }
    in_corso[i] = 0;
    posta[i] = 1;
    ordine.push_back(i);
  };
  for (std::size_t i = 0; i < tenute.size(); ++i) poni(i);
  righe.clear();
  righe.reserve(ordine.size());
  for (std::size_t i : ordine) righe.push_back(std::move(tenute[i]));
  std::set<std::string> usate;
  for (const auto& r : righe) usate.insert(r.versionUid);
  versioni.erase(std::remove_if(versioni.begin(), versioni.end(),
                                [&](const VersionePackage& v) { return !usate.count(v.versionUid); }),
                 versioni.end());
  return successo();
}

std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe) {
  std::map<std::string, std::string> m;
  auto esa = [](const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
  };
  for (const auto& r : righe) {
    if (!r.after.is_object()) continue;
    for (const auto& [nome, valore] : r.after.items()) {
      if (nome.size() < 6 || nome.compare(nome.size() - 6, 6, "sha256") != 0) continue;
      if (!valore.is_string() || !esa(valore.get<std::string>())) continue;
      auto fn = r.after.find("file_name");
      m[valore.get<std::string>()] = (fn != r.after.end() && fn->is_string()) ? fn->get<std::string>() : "";
    }
  }
  return m;
}

}  // namespace vlm::sync
