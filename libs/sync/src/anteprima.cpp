// The preview of a pull: what the incoming packages would change here, each record named
// by its label, with the conflicts to answer and the codes the pull leaves on two records.
// Reads only.
#include "sync/pull.h"

#include "codici_condivisi.h"
#include "etichette.h"
#include "in_sospeso.h"
#include "lettore_hub.h"
#include "preparazione.h"
#include "ruoli.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/identificatori.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/collegamento.h"
#include "sync/orchestrazione.h"
#include "sync/raccolta.h"
#include "sync/unici.h"

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

namespace vlm::sync {

// ---------------------------------------------------------------------------------------
// Preview

namespace {}  // namespace

namespace {

// A record the preview would name by nothing (deleted here, or made and deleted in unpushed
// work, so that no image in the pull names it): named from its last image in this file's
// history, read as the pull reads images.
Risultato<std::string> etichetta_o_registro(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                            const std::string& entita, const std::string& uid, std::string etichetta) {
  if (!etichetta.empty() && etichetta != uid.substr(0, std::min<std::size_t>(8, uid.size()))) return etichetta;
  VLM_ASSEGNA(std::optional<Json> letta, immagine_registro_ultima(c, entita, uid));
  if (!letta) return etichetta;
  GlobaliNoti noti;
  VLM_ASSEGNA(Json img, immagine_in_global_con(c, entita, *letta, noti, true));
  VLM_ASSEGNA(std::string dal_registro, etichetta_record(c, letture, etichette, entita, &img));
  return dal_registro.empty() ? etichetta : dal_registro;
}

// What the preview reads once for all its rows: references and labels looked up once stand
// for every row, since the preview writes nothing.
struct LettureAnteprima {
  const Connessione& c;
  Etichette etichette;
  GlobaliNoti noti;
  LettureEtichette letture;
  explicit LettureAnteprima(const Connessione& conn) : c(conn), letture(conn) {}
};

// The preview's row of an incoming record: its label, whether it is new or deleted, and each
// field its incoming rows change, as this file holds it and as it will be.
Risultato<Json> riga_anteprima(LettureAnteprima& l, const ChiaveRecord& k,
                               const std::vector<const RigaPackage*>& gruppo,
                               const std::vector<Unificazione>& unificate, const Rinomine& rinomine,
                               const std::map<ChiaveRecord, const Json*>& eliminate_qui, bool in_conflitto) {
  const Connessione& c = l.c;
  const bool eliminata = gruppo.back()->action == "delete";
  const Unificazione* unita = unificazione_di(unificate, k.first, k.second);
  VLM_ASSEGNA(RigaLocale locale,
              riga_locale_leggi(c, k.first, unita ? unita->uidMio : k.second, l.noti, l.letture.istantanee));
  if (locale.immagine && !rinomine.empty()) VLM_PROVA(immagine_rinomina(c, k.first, *locale.immagine, rinomine));
  const Json* ultima = nullptr;
  for (auto it = gruppo.rbegin(); it != gruppo.rend(); ++it)
    if ((*it)->after.is_object()) {
      ultima = &(*it)->after;
      break;
    }
  std::map<std::string, Json> cambi;
  for (const auto* r : gruppo)
    for (auto& [campo, valore] : riga_modifiche_elenca(*r)) cambi[campo] = std::move(valore);
  Json campi = Json::array();
  if (!eliminata) {
    for (const auto& [campo, dopo] : cambi) {
      if (campo_nascosto(k.first, campo)) continue;
      Json prima(nullptr);
      if (locale.immagine) {
        auto it = locale.immagine->find(campo);
        if (it != locale.immagine->end()) prima = *it;
      }
      if (json_uguali(prima, dopo)) continue;
      Json x = Json::object();
      x["campo"] = campo;
      VLM_ASSEGNA(x["valorePrima"], valore_visualizza(c, l.letture, l.etichette, k.first, campo, prima));
      VLM_ASSEGNA(x["valoreDopo"], valore_visualizza(c, l.letture, l.etichette, k.first, campo, dopo));
      campi.push_back(std::move(x));
    }
  }
  Json riga = Json::object();
  riga["entity"] = k.first;
  riga["entityGlobalUid"] = k.second;
  const Json* nominata = ultima ? ultima : (locale.immagine ? &*locale.immagine : nullptr);
  if (auto it = eliminate_qui.find(k); !nominata && it != eliminate_qui.end()) nominata = it->second;
  VLM_ASSEGNA(std::string etichetta, etichetta_record(c, l.letture, l.etichette, k.first, nominata));
  if (in_conflitto) {
    VLM_ASSEGNA(etichetta, etichetta_o_registro(c, l.letture, l.etichette, k.first, k.second, std::move(etichetta)));
  }
  riga["etichetta"] = std::move(etichetta);
  riga["eNuova"] = !locale.rowid && !eliminata;
  riga["eliminata"] = eliminata;
  riga["campi"] = std::move(campi);
  riga["inConflitto"] = in_conflitto;
  return riga;
}

// The preview's rows: one per incoming record, in the order the rows first name them, then
// one per record deleted here whose conflict the incoming rows do not touch.
Risultato<Json> righe_anteprima(LettureAnteprima& l, const PreparazionePull& prep,
                                const ConflittiCalcolati& calcolati) {
  const ConflittiPull& rilevati = calcolati.rilevati;
  std::set<ChiaveRecord> in_conflitto;
  for (const auto& k : rilevati.conflitti) in_conflitto.insert({k.entity, k.entityGlobalUid});
  // The incoming records a delete made here would orphan are named by its conflict.
  for (const auto& [_, membri] : rilevati.orfani) in_conflitto.insert(membri.begin(), membri.end());
  // The rows a delete made here removed are named as they were before it, their references
  // read as the labels of the records they name (each row comes after the rows above it).
  std::map<ChiaveRecord, const Json*> eliminate_qui;
  for (const auto& [_, righe] : rilevati.ripristini)
    for (const auto& x : righe) {
      eliminate_qui.emplace(x.chiave, &x.immagine);
      VLM_ASSEGNA(std::string etichetta, etichetta_record(l.c, l.letture, l.etichette, x.chiave.first, &x.immagine));
      l.etichette.emplace(x.chiave.second, std::move(etichetta));
    }
  std::vector<ChiaveRecord> ordine;
  std::unordered_map<ChiaveRecord, std::vector<const RigaPackage*>, HashChiaveRecord> gruppi;
  for (const auto& r : prep.righeIn) {
    if (!r.entityGlobalUid) continue;
    ChiaveRecord k{r.entity, *r.entityGlobalUid};
    auto [it, nuovo] = gruppi.try_emplace(k);
    if (nuovo) ordine.push_back(k);
    it->second.push_back(&r);
  }
  Json righe = Json::array();
  // The rename map of the records made on both sides, built once for the whole preview.
  const Rinomine rinomine = rinomine_di(calcolati.unificate);
  for (const auto& k : ordine) {
    VLM_ASSEGNA(Json riga, riga_anteprima(l, k, gruppi.at(k), calcolati.unificate, rinomine, eliminate_qui,
                                          in_conflitto.count(k) > 0));
    righe.push_back(std::move(riga));
  }
  auto in_conflitto_aggiungi = [&](const ChiaveRecord& r, const std::string& etichetta) -> Esito {
    Json riga = Json::object();
    riga["entity"] = r.first;
    riga["entityGlobalUid"] = r.second;
    VLM_ASSEGNA(riga["etichetta"], etichetta_o_registro(l.c, l.letture, l.etichette, r.first, r.second, etichetta));
    riga["eNuova"] = false;
    riga["eliminata"] = false;
    riga["campi"] = Json::array();
    riga["inConflitto"] = true;
    righe.push_back(std::move(riga));
    return successo();
  };
  for (const auto& [r, etichetta] : rilevati.etichette)
    if (!gruppi.count(r)) VLM_PROVA(in_conflitto_aggiungi(r, etichetta));
  // A conflict on a record no incoming row names (a user whose roles both sides changed):
  // named as this file holds it.
  std::set<ChiaveRecord> nominati;
  for (const auto& k : rilevati.conflitti) {
    const ChiaveRecord r{k.entity, k.entityGlobalUid};
    if (gruppi.count(r) || rilevati.etichette.count(r) || !nominati.insert(r).second) continue;
    VLM_ASSEGNA(RigaLocale locale, riga_locale_leggi(l.c, r.first, r.second));
    VLM_ASSEGNA(std::string etichetta,
                etichetta_record(l.c, l.letture, l.etichette, r.first, locale.immagine ? &*locale.immagine : nullptr));
    VLM_PROVA(in_conflitto_aggiungi(r, etichetta));
  }
  return righe;
}

// The conflicts as the preview shows them: a field's two values as labels.
Risultato<Json> conflitti_anteprima(LettureAnteprima& l, const std::vector<ConflittoSync>& conflitti) {
  Json out = Json::array();
  for (const auto& k : conflitti) {
    Json j = conflitto_json(k);
    if (k.tipo == TipoConflitto::CampoDiverso) {
      VLM_ASSEGNA(j["tipo"]["valoreMio"],
                  valore_visualizza(l.c, l.letture, l.etichette, k.entity, k.campo, k.valoreMio));
      VLM_ASSEGNA(j["tipo"]["valoreLoro"],
                  valore_visualizza(l.c, l.letture, l.etichette, k.entity, k.campo, k.valoreLoro));
    }
    out.push_back(std::move(j));
  }
  return out;
}

// The packages the pull brings: how many, the hub's revision they reach and their versions.
void pacchetti_anteprima(const PreparazionePull& prep, Json& out) {
  Json versioni = Json::array();
  std::int64_t pacchetti = 0;
  std::optional<std::int64_t> revisione_hub;
  for (const auto& p : prep.pacchetti) {
    revisione_hub = p.revisione;
    if (p.proprio) continue;  // comes back from this file: nothing to show
    ++pacchetti;
    for (const auto& v : p.firmato.package.versioni) {
      Json x = Json::object();
      x["revisione"] = p.revisione;
      x["versionUid"] = v.versionUid;
      x["autore"] = v.author;
      x["messaggio"] = v.message;
      x["data"] = v.createdAt;
      versioni.push_back(std::move(x));
    }
  }
  out["pacchetti"] = pacchetti;
  out["revisioneHub"] = revisione_hub ? Json(*revisione_hub) : Json(nullptr);
  out["versioni"] = std::move(versioni);
}

}  // namespace

Risultato<Json> anteprima_pull_calcola(const Connessione& c) {
  // Every read of the preview in one read transaction: SQLite takes and drops the file's
  // lock once, not around each of the per-record reads, and they all see one state.
  VLM_ASSEGNA(Transazione lettura, Transazione::inizia(c, "BEGIN DEFERRED"));
  VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
  LettoreHub hub(cartella);
  VLM_ASSEGNA(PreparazionePull prep, pull_prepara(c, hub));
  VLM_ASSEGNA(InSospeso in_sospeso, InSospeso::leggi(c));
  // Records made on both sides with the same unique key are shown as the one record they
  // become: the local side read from the local record.
  VLM_ASSEGNA(ConflittiCalcolati calcolati, conflitti_calcola(c, hub, prep));
  LettureAnteprima l(c);
  for (const auto& r : prep.righeIn)
    if (r.entityGlobalUid && r.after.is_object()) l.etichette[*r.entityGlobalUid] = etichetta_di(r.after);
  VLM_ASSEGNA(Json righe, righe_anteprima(l, prep, calcolati));
  VLM_ASSEGNA(Json lista_conflitti, conflitti_anteprima(l, calcolati.rilevati.conflitti));
  VLM_ASSEGNA(std::int64_t non_salvate, modifiche_non_salvate_conta(c));
  Json out = Json::object();
  pacchetti_anteprima(prep, out);
  out["righe"] = std::move(righe);
  out["conflitti"] = std::move(lista_conflitti);
  out["modificheNonSalvate"] = non_salvate;
  // Named only when there are any: the codes the pull leaves on two records.
  VLM_ASSEGNA(Json condivisi, codici_condivisi_rileva(c, prep.righeIn));
  if (!condivisi.empty()) out["codiciCondivisi"] = std::move(condivisi);
  VLM_PROVA(lettura.conferma());
  return out;
}

}  // namespace vlm::sync
