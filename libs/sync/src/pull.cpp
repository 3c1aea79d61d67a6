// The pull as named phases, in one transaction of the project file: decide the answers,
// gather what the hub must supply, apply, and record; with the choices the answers make,
// the packages entered as applied and the attachments the records name.
#include "sync/pull.h"

#include "catene.h"
#include "etichette.h"
#include "forniti_hub.h"
#include "in_sospeso.h"
#include "lettore_hub.h"
#include "preparazione.h"
#include "riferimenti.h"
#include "ripristini.h"
#include "risoluzione.h"
#include "ritorni.h"
#include "ruoli.h"
#include "uguaglianza_pull.h"
#include "verifiche_correnti.h"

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
#include <iterator>
#include <limits>
#include <set>
#include <tuple>

namespace vlm::sync {

namespace {

using namespace parametri;

}  // namespace

EsitoScelte scelte_pull_costruisci(const std::vector<ConflittoSync>& conflitti,
                                   const std::vector<Risoluzione>& risposte,
                                   const std::vector<EntitaEsclusa>& escludi) {
  EsitoScelte out;
  for (const auto& e : escludi) out.scelte.entitaEscluse.insert({e.entity, e.entityGlobalUid});
  std::vector<ChiaveRecord> righe_mie;
  for (const auto& k : conflitti) {
    if (out.scelte.entitaEscluse.count({k.entity, k.entityGlobalUid})) {
      // The user excluded keeps this file's roles, as "keep mine" does.
      if (k.tipo == TipoConflitto::RuoliUtente) righe_mie.insert(righe_mie.end(), k.legati.begin(), k.legati.end());
      continue;
    }
    const bool con_campo = k.tipo == TipoConflitto::CampoDiverso;
    const Risoluzione* risposta = nullptr;
    for (const auto& r : risposte) {
      if (r.entity != k.entity || r.entityGlobalUid != k.entityGlobalUid) continue;
      if (con_campo ? (r.campo && *r.campo == k.campo) : !r.campo) {
        risposta = &r;
        break;
      }
    }
    if (!risposta) {
      out.irrisolti.push_back(k);
      continue;
    }
    switch (k.tipo) {
      case TipoConflitto::CampoDiverso:
        if (risposta->mio) out.scelte.campiMiei.insert({k.entity, k.entityGlobalUid, k.campo});
        break;
      case TipoConflitto::EliminaVsModifica:
        if (risposta->mio) righe_mie.push_back({k.entity, k.entityGlobalUid});
        break;
      case TipoConflitto::RigaIntera:
      case TipoConflitto::ChiaveDoppia:
      case TipoConflitto::RuoliUtente:
        // A user's roles conflict answers for the user's incoming role records, not for
        // the user's record: kept here, they are excluded; taken, they mark the answer
        // (`ruoli_risposte_applica`).
        if (k.tipo != TipoConflitto::RuoliUtente) {
          if (risposta->mio)
            righe_mie.push_back({k.entity, k.entityGlobalUid});
          else
            out.scelte.righeLoro.insert({k.entity, k.entityGlobalUid});
        }
        for (const auto& x : k.legati) {
          if (risposta->mio)
            righe_mie.push_back(x);
          else
            out.scelte.righeLoro.insert(x);
        }
        break;
    }
  }
  if (!out.irrisolti.empty()) return out;
  for (auto& k : righe_mie) out.scelte.entitaEscluse.insert(std::move(k));
  return out;
}

// ---------------------------------------------------------------------------------------
// Attachments

namespace {

Esito blob_ricevuto_salva(const Connessione& c, const std::string& hash, const std::string& mime,
                          const std::string& contenuto) {
  if (sha256_hex(contenuto) != hash) return errore_con_testo(Errore("file.hash_mismatch"), "sha256", hash);
  VLM_PROVA(comando_esegui(
      c, "INSERT OR IGNORE INTO blob (sha256, size, mime, content, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
      {T(hash), I(static_cast<std::int64_t>(contenuto.size())), T(mime), ValoreSql::di_blob(contenuto),
       T(adesso_testo())}));
  return successo();
}

// The mime type and bytes of an attachment kept in the hub database; nothing when the hub
// holds no such attachment.
Risultato<std::optional<std::pair<std::string, std::string>>> blob_hub_db_leggi(const Connessione& hub,
                                                                                const std::string& hash) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT mime, content FROM blob WHERE sha256 = ?1"));
  VLM_PROVA(s.lega(1, T(hash)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::pair<std::string, std::string>>{};
  const void* p = sqlite3_column_blob(s.handle(), 1);
  const int n = sqlite3_column_bytes(s.handle(), 1);
  return std::optional<std::pair<std::string, std::string>>(
      std::pair{s.testo(0), std::string(static_cast<const char*>(p), p ? static_cast<std::size_t>(n) : 0)});
}

}  // namespace

Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, LettoreHub& hub,
                                             const std::map<std::string, std::string>& nomi) {
  const std::string& cartella = hub.cartella();
  VLM_ASSEGNA(std::vector<std::string> mancanti, blob_referenziati(c));
  std::int64_t copiati = 0;
  for (const auto& hash : mancanti) {
    // Only a well-formed hash names a file or a row; any other value counts as missing.
    if (!hash_valido(hash)) continue;
    VLM_ASSEGNA(std::optional<std::string> contenuto, blob_hub_leggi(cartella, hash));
    if (contenuto) {
      auto it = nomi.find(hash);
      VLM_PROVA(
          blob_ricevuto_salva(c, hash, std::string(mime_da_nome(it != nomi.end() ? it->second : "")), *contenuto));
      ++copiati;
      continue;
    }
    // A damaged hub database is the team's file: its failure names it, not the project.
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(auto letto, hub.nomina(blob_hub_db_leggi(*h, hash)));
    if (!letto) continue;
    VLM_PROVA(blob_ricevuto_salva(c, hash, letto->first, letto->second));
    ++copiati;
  }
  return copiati;
}

Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, const std::string& cartella,
                                             const std::map<std::string, std::string>& nomi) {
  LettoreHub hub(cartella);
  return allegati_hub_importa(c, hub, nomi);
}

// ---------------------------------------------------------------------------------------
// Pull

Json esito_pull_json(const EsitoPull& e) {
  Json j = Json::object();
  j["pacchettiApplicati"] = e.pacchettiApplicati;
  j["nuovaRevisione"] = e.nuovaRevisione ? Json(*e.nuovaRevisione) : Json(nullptr);
  j["righeApplicate"] = e.righeApplicate;
  j["versioniRisoluzione"] = e.versioniRisoluzione;
  j["verificheNormalizzate"] = e.verificheNormalizzate;
  j["allegatiCopiati"] = e.allegatiCopiati;
  j["conflitti"] = conflitti_json(e.conflitti);
  Json riparati = Json::array();
  for (const auto& r : e.riparati) riparati.push_back(record_riparato_json(r));
  j["riparati"] = std::move(riparati);
  return j;
}

namespace {

// The commits of a local record that took an incoming record whole are on the hub already
// in the form that counts: they are marked as carried by the last package that brought the
// record, and stay readable in this file's history.
Esito commit_assorbiti_segna(const Connessione& c, const std::vector<PacchettoApplicato>& pacchetti,
                             const std::set<ChiaveRecord>& assorbite) {
  for (const auto& k : assorbite) {
    const std::string* pacchetto = nullptr;
    for (const auto& p : pacchetti) {
      if (p.proprio) continue;
      for (const auto& r : p.firmato.package.righe)
        if (r.entityGlobalUid && r.entity == k.first && *r.entityGlobalUid == k.second)
          pacchetto = &p.firmato.package.meta.packageUid;
    }
    // Read from the hub (a user passed by that a package names): the last package brought.
    for (auto p = pacchetti.rbegin(); !pacchetto && p != pacchetti.rend(); ++p)
      if (!p->proprio) pacchetto = &p->firmato.package.meta.packageUid;
    if (!pacchetto) continue;
    VLM_ASSEGNA(std::string id, in_sospeso_id(c, k.first, k.second));
    if (id == "[]") continue;
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET pushed_in_package = ?1 WHERE " + in_sospeso_condizione(4) +
                                 " AND +entity = ?2 AND entity_global_uid = ?3",
                             {T(*pacchetto), T(k.first), T(k.second), T(id)}));
  }
  return successo();
}

// The unpushed commits of user and role records that a pull left as the hub holds them (by
// someone who is no administrator, or by taking the other side's roles of a user) are marked
// as carried by the pull's last package: they never travel.
Esito commit_utenti_dal_hub_segna(const Connessione& c, const std::vector<PacchettoApplicato>& pacchetti,
                                  const std::set<ChiaveRecord>& utenti) {
  const std::string* pacchetto = nullptr;
  for (const auto& p : pacchetti)
    if (!p.proprio) pacchetto = &p.firmato.package.meta.packageUid;
  if (!pacchetto) return successo();
  for (const auto& k : utenti) {
    VLM_ASSEGNA(std::string id, in_sospeso_id(c, k.first, k.second));
    if (id == "[]") continue;
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET pushed_in_package = ?1 WHERE " + in_sospeso_condizione(4) +
                                 " AND +entity = ?2 AND entity_global_uid = ?3",
                             {T(*pacchetto), T(k.first), T(k.second), T(id)}));
  }
  return successo();
}

// A record taken whole from the other side ("take theirs") takes the state the hub holds:
// the state this file last had from the hub with the incoming changes over it, as the hub
// applied them. The after image of the last incoming row is its author's view, which may
// predate a change that reached the hub before it (a move made on a third workstation);
// written whole it would put back that change's old value, and could meet another record's
// unique value that the hub never met. Records the incoming rows make or delete keep their
// own images.
//
// The state this file last had from the hub is the record here with this file's pending
// changes undone: a change pulled since those changes were saved (a name changed elsewhere)
// stays in it, which the image their first commit started from lacks.
void immagini_loro_allinea(const std::vector<RigaPackage>& locali, std::vector<RigaPackage>& in_arrivo,
                           const std::set<ChiaveRecord>& loro, const std::map<ChiaveRecord, RigaLocale>& prima) {
  std::map<ChiaveRecord, const Json*> inizi;
  std::map<ChiaveRecord, std::vector<const RigaPackage*>> mie;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (!loro.count(k)) continue;
    mie[k].push_back(&r);
    if (inizi.count(k)) continue;
    inizi.emplace(k, r.action != "create" && r.before.is_object() ? &r.before : nullptr);
  }
  std::map<ChiaveRecord, std::vector<RigaPackage*>> per_record;
  for (auto& r : in_arrivo)
    if (r.entityGlobalUid) {
      ChiaveRecord k{r.entity, *r.entityGlobalUid};
      if (auto it = inizi.find(k); it != inizi.end() && it->second) per_record[k].push_back(&r);
    }
  for (auto& [k, righe] : per_record) {
    const bool aggiornamenti = std::all_of(righe.begin(), righe.end(), [](const RigaPackage* r) {
      return r->action == "update" && r->before.is_object() && r->after.is_object();
    });
    if (!aggiornamenti) continue;
    Json img = *inizi.at(k);
    if (auto qui = prima.find(k); qui != prima.end() && qui->second.immagine)
      if (auto dal_hub = righe_disfa(qui->second.immagine, mie.at(k)); dal_hub && dal_hub->is_object())
        img = std::move(*dal_hub);
    // This file's image reads a reference to a record it deleted since as empty: the
    // incoming rows' first image holds the record it named.
    if (righe.front()->before.is_object())
      for (auto& [campo, valore] : img.items())
        if (valore.is_null())
          if (auto v = righe.front()->before.find(campo); v != righe.front()->before.end() && v->is_string())
            valore = *v;
    for (const auto* r : righe)
      for (auto& [campo, valore] : riga_modifiche_elenca(*r)) img[campo] = std::move(valore);
    righe.back()->after = std::move(img);
  }
}

// An excluded record that this file does not hold while the hub does (made on another
// workstation, or deleted here and brought back there by an answer) stays away from here
// only while nothing applied here names it. An incoming record that is applied and ends
// referring to it would name a record that is not here: refused through a required key, or
// left NULL here and different from the hub for good through a key that sets NULL. The
// exclusion is refused, naming the record and the one that refers to it. A record whose
// delete here is still to be pushed is not meant: its exclusion keeps that delete, which
// the answers and the refusals above decide.
Esito esclusioni_riferite_verifica(const Connessione& c, const PreparazionePull& prep,
                                   const std::set<ChiaveRecord>& esclusi, const SceltePull& scelte,
                                   const std::vector<RigaPackage>& ripristino) {
  if (esclusi.empty()) return successo();
  // Each incoming record's image after its last row; none when that row deletes it.
  std::map<ChiaveRecord, const Json*> finali;
  for (const auto& r : prep.righeIn) {
    if (!r.entityGlobalUid) continue;
    const Json*& finale = finali[{r.entity, *r.entityGlobalUid}];
    if (r.action == "delete")
      finale = nullptr;
    else if (r.after.is_object())
      finale = &r.after;
  }
  const std::set<ChiaveRecord> locali = righe_chiavi_raccogli(prep.righeLocali);
  const std::set<ChiaveRecord> riportati = righe_chiavi_raccogli(ripristino);
  std::set<ChiaveRecord> lontani;
  for (const auto& k : esclusi) {
    auto f = finali.find(k);
    if (f == finali.end() || !f->second || locali.count(k) || riportati.count(k)) continue;
    if (!entita_sync_verifica(k.first).ok()) continue;
    VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, k.first, k.second));
    if (!rowid) lontani.insert(k);
  }
  if (lontani.empty()) return successo();
  for (const auto& [k, img] : finali) {
    if (!img || scelte.entitaEscluse.count(k)) continue;
    for (const auto& [campo, valore] : img->items()) {
      if (!valore.is_string()) continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, k.first, campo));
      if (!chiave) continue;
      const ChiaveRecord riferito{chiave->tabellaRiferita, valore.get<std::string>()};
      if (!lontani.count(riferito)) continue;
      Etichette etichette;
      for (const auto& [x, immagine] : finali)
        if (immagine) etichette[x.second] = etichetta_di(*immagine);
      LettureEtichette letture(c);
      VLM_ASSEGNA(std::string etichetta, etichetta_record(c, letture, etichette, riferito.first, finali.at(riferito)));
      VLM_ASSEGNA(std::string chi, etichetta_record(c, letture, etichette, k.first, img));
      Errore e("sync.exclusion_referenced");
      e.imposta("entity", riferito.first);
      e.imposta("entityGlobalUid", riferito.second);
      e.imposta("label", etichetta);
      e.imposta("referrer", chi);
      return e;
    }
  }
  return successo();
}

// The package was consolidated by the hub itself: the hub database records it with the
// same content.
Risultato<bool> pacchetto_consolidato_hub(LettoreHub& hub, const PacchettoApplicato& p) {
  VLM_ASSEGNA(const Connessione* h, hub.apri());
  VLM_ASSEGNA(std::int64_t n,
              intero_seleziona(*h,
                               "SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1 AND "
                               "content_hash = ?2 AND hub_revision = ?3",
                               {T(p.firmato.package.meta.packageUid), T(p.firmato.contentHash), I(p.revisione)}));
  return n > 0;
}

// Records every incoming package: this file's own ones mark their commits pushed; the others
// are checked for the authors of user and role changes and entered in `sync_package`.
Esito pacchetti_registra(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep, EsitoPull& esito) {
  const std::string ora = adesso_testo();
  VLM_ASSEGNA(AutoritaUtenti autorita, AutoritaUtenti::leggi(c));
  for (const auto& p : prep.pacchetti) {
    const Package& pk = p.firmato.package;
    if (p.proprio) {
      // This file's own package: its commits are pushed, the revision is its own.
      VLM_PROVA(comando_esegui(c,
                               "UPDATE sync_package SET hub_revision = ?1, applied_at = COALESCE(applied_at, ?2) WHERE "
                               "package_uid = ?3 AND hub_revision IS NULL",
                               {I(p.revisione), T(ora), T(pk.meta.packageUid)}));
      VLM_PROVA(audit_segna_inviati(c, pk.meta.packageUid, ultimo_seq(pk)));
      continue;
    }
    // The signature names no sender: the authors of user and role changes are checked
    // against this database as it stands before the pull, followed through the packages
    // before. Where this file holds other roles than the hub (an earlier pull excluded a
    // role row), a package the hub itself consolidated, whose author it checked, stands.
    if (auto rifiuti = autori_rifiutati(autorita, pk.versioni, pk.righe); !rifiuti.empty()) {
      VLM_ASSEGNA(bool consolidato, pacchetto_consolidato_hub(hub, p));
      if (!consolidato) return cambio_vietato(pk.meta.packageUid, rifiuti.front().entita);
      for (const auto& r : pk.righe) autorita.applica(r);
    }
    ++esito.pacchettiApplicati;
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, "
                             "from_user_global_uid, created_at, content_hash, signature, applied_at, hub_revision) "
                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             {T(pk.meta.packageUid), I(pk.meta.baseRevision), T(pk.meta.projectFingerprint),
                              pk.meta.fromUserGlobalUid ? T(*pk.meta.fromUserGlobalUid) : ValoreSql::nullo(),
                              T(pk.meta.createdAt), T(p.firmato.contentHash), T(p.firmato.signature), T(ora),
                              I(p.revisione)}));
  }
  return successo();
}

// -- the phases of the pull ----------------------------------------------------------------

// What the answers decide: which records each side keeps, what comes back, what goes.
// "Kept here" has one sense per set: `scelte.entitaEscluse` (the apply passes over their
// incoming rows), `esclusi` (the user's own exclusions, with what the roles rule adds),
// `assentiTenuti` (deleted there, made again on the hub by the resolution version),
// `scelte.tenuteSoloQui` (deleted there for good, present here only) and
// `prep.tenutiQui` (kept by an earlier pull, their delete read from the hub's history).
struct DecisionePull {
  std::vector<Unificazione> unificate;  // records merged on a unique key: under the hub's identity
  ConflittiPull rilevati;
  SceltePull scelte;
  // The records the user excluded, and the role rows the roles rule excludes with them
  // (`ruoli_esclusi_estendi`): this file's state of them stands, whatever the answers.
  // Not the records "keep mine" keeps, which `scelte.entitaEscluse` holds too.
  std::set<ChiaveRecord> esclusi;
  // Local records merged on a unique key that take the incoming record whole: their own
  // commits stay in this file's history without travelling.
  std::set<ChiaveRecord> assorbite;
  std::set<ChiaveRecord> catene;       // records of a chain of unique values, read for the resolution
  std::set<ChiaveRecord> ruoli;        // role records an answer took back to the hub's state
  Ripristino ripristino;               // rows a delete made here removed, to come back
  Ritorni ritorni;                     // records moved here beneath a delete, to go back
  std::set<ChiaveRecord> assentiLoro;  // records the other side's delete removed there
  // Of `assentiLoro`, the ones an answer keeps here: the resolution version makes them
  // again on the hub, and the references the delete cleared there are recorded.
  std::set<ChiaveRecord> assentiTenuti;
};

// An answer that keeps this file's state of a record may be an administrator's alone
// (`politica_ruoli`).
Esito pull_autorizza(const Connessione& c, const Attore& attore, const std::vector<Risoluzione>& risposte,
                     const std::vector<EntitaEsclusa>& escludi) {
  auto solo_amministratore = [](const std::string& e) {
    FattiRuoli f;
    f.entita = e;
    f.tenutoQui = true;
    return politica_ruoli(f).soloAmministratore;
  };
  bool serve_amministratore = false;
  for (const auto& e : escludi) serve_amministratore = serve_amministratore || solo_amministratore(e.entity);
  for (const auto& r : risposte)
    serve_amministratore = serve_amministratore || (r.mio && solo_amministratore(r.entity));
  if (serve_amministratore) VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE));
  return modifiche_assenti_verifica(c);
}

// The time and author of the last change of a record that this file's unpushed commits
// change, merged with incoming changes: the hub ends with the ones those commits carry,
// since they reach it after the incoming ones, whatever the workstations' clocks said. So
// the apply leaves this file's own in place, and records the record as it stands, which
// the next save compares with. A record excluded or taken whole is the answer's.
void timbri_propri_tieni(const std::vector<RigaPackage>& locali, SceltePull& scelte) {
  for (const auto& r : locali) {
    if (!r.entityGlobalUid || r.action != "update") continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (scelte.entitaEscluse.count(k) || scelte.righeLoro.count(k)) continue;
    for (const auto& [campo, _] : riga_modifiche_elenca(r))
      if (campo == "updated_at" || campo == "updated_by") scelte.campiMiei.insert({k.first, k.second, campo});
  }
}

// Decides the answers: applies the user's answers and exclusions to the conflicts, and what
// follows from them for the records merged on a unique key, the chains of unique values,
// the deletes taken back and the moves undone. Adds to `prep` the rows the answers take
// from the hub; removes from its local rows those of the records taken whole. Returns the
// conflicts left without an answer, or nothing.
Risultato<std::vector<ConflittoSync>> risposte_decidi(const Connessione& c, LettoreHub& hub, PreparazionePull& prep,
                                                      const std::vector<Risoluzione>& risposte,
                                                      const std::vector<EntitaEsclusa>& escludi, DecisionePull& d) {
  EsitoScelte scelte = scelte_pull_costruisci(d.rilevati.conflitti, risposte, escludi);
  if (!scelte.irrisolti.empty()) return std::move(scelte.irrisolti);
  d.scelte = std::move(scelte.scelte);
  for (std::size_t i = 0; i < prep.pacchetti.size(); ++i)
    if (!prep.pacchetti[i].proprio)
      for (const auto& v : prep.pacchetti[i].firmato.package.versioni) d.scelte.pacchetti.emplace(v.versionUid, i);
  // Kept ("keep mine", or excluded): the local record's commits carry its content to the
  // hub under the shared identity. Taken, or saying the same: it takes the incoming record
  // whole, and its own commits stay in this file's history without travelling, so that
  // they never write over the record on the hub.
  for (const auto& u : d.unificate) {
    ChiaveRecord k{u.tabella, u.uidLoro};
    if (d.scelte.entitaEscluse.count(k)) continue;
    if (!u.uguali && !d.scelte.righeLoro.count(k)) continue;
    d.assorbite.insert(k);
    d.scelte.righeLoro.insert(k);
  }
  VLM_ASSEGNA(const std::set<ChiaveRecord> ruoli_esclusi,
              ruoli_esclusi_estendi(c, prep.righeIn, d.scelte, d.unificate, d.assorbite));
  if (!d.assorbite.empty())
    prep.righeLocali.erase(
        std::remove_if(prep.righeLocali.begin(), prep.righeLocali.end(),
                       [&](const RigaPackage& r) {
                         return r.entityGlobalUid && d.assorbite.count({r.entity, *r.entityGlobalUid});
                       }),
        prep.righeLocali.end());
  for (const auto& k : d.assorbite) prep.riepilogoLocali.erase(k);
  VLM_ASSEGNA(d.catene,
              catene_risposte_applica(c, hub, d.rilevati.conflitti, d.scelte, prep.righeLocali, prep.righeIn));
  VLM_ASSEGNA(d.ruoli, ruoli_risposte_applica(c, hub, d.rilevati.conflitti, d.scelte, prep.righeLocali, prep.righeIn));
  // A record deleted on the other side, with unpushed work beneath it here, decides for
  // its whole subtree: kept ("keep mine" or excluded), every row beneath it stays too and
  // the resolution version re-creates what the hub lost; taken, the delete removes them
  // all and the resolution version records that. Either way, on the other side these
  // records are gone with their parent.
  // The role rows of a user the pull makes here are no longer excluded (`ruoli_esclusi_estendi`).
  for (const auto& e : escludi)
    if (e.entity != "user_role" || d.scelte.entitaEscluse.count({e.entity, e.entityGlobalUid}))
      d.esclusi.insert({e.entity, e.entityGlobalUid});
  d.esclusi.insert(ruoli_esclusi.begin(), ruoli_esclusi.end());
  VLM_ASSEGNA(d.ripristino, ripristini_decidi(c, hub, d.rilevati, prep, d.esclusi, d.scelte));
  VLM_PROVA(ripresi_riferiti_aggiungi(c, hub, prep, d.scelte, d.ripristino));
  VLM_ASSEGNA(d.ritorni, ritorni_decidi(d.rilevati, d.scelte, d.esclusi));
  VLM_PROVA(esclusioni_riferite_verifica(c, prep, d.esclusi, d.scelte, d.ripristino.righe));
  for (const auto& [k, sotto] : d.rilevati.sottoalberi) {
    const bool tenuto = d.scelte.entitaEscluse.count(k) > 0;
    d.assentiLoro.insert(k);
    if (tenuto) d.assentiTenuti.insert(k);
    for (const auto& x : sotto) {
      d.assentiLoro.insert(x);
      if (tenuto) {
        d.scelte.entitaEscluse.insert(x);
        d.assentiTenuti.insert(x);
      }
    }
  }
  // An exclusion that an incoming delete would leave with nothing to keep here gives way.
  {
    std::set<ChiaveRecord> propri;
    for (const auto& k : d.esclusi)
      if (!d.assentiTenuti.count(k)) propri.insert(k);
    VLM_ASSEGNA(const std::set<ChiaveRecord> sfrattati,
                esclusi_sfrattati_raccogli(c, hub, prep.righeIn, propri, d.scelte));
    for (const auto& k : sfrattati) {
      d.scelte.entitaEscluse.erase(k);
      d.esclusi.erase(k);
    }
  }
  // An excluded record that the incoming rows delete, and that no answer keeps on the hub,
  // stays only here: the apply clears the references to it as the delete cleared them there.
  for (const auto& k : d.scelte.entitaEscluse)
    if (!d.assentiTenuti.count(k)) d.scelte.tenuteSoloQui.insert(k);
  timbri_propri_tieni(prep.righeLocali, d.scelte);
  return std::vector<ConflittoSync>{};
}

// The references that a delete cleared and that the answers decide over.
struct RiferimentiPull {
  std::set<ChiaveRecord> riportatiQui;                                   // records that come back here
  std::vector<RiferimentoTolto> toltiQui;                                // cleared here, put back here
  std::map<ChiaveRecord, std::map<std::string, std::string>> nulliLoro;  // cleared there, recorded
};

// A record brought back by an answer comes back with the references to it that its
// delete cleared. Deleted here and taken back from the hub: the references this file's
// delete cleared are put back here, and the resolution version records them. Deleted
// there and kept here: the other side's delete cleared them on the hub, so the
// resolution version records them as they stand here, beside the records it re-creates.
// So does a record deleted here and made again with its unique key, that takes the
// incoming record whole: its delete never travels, and the hub holds the references.
// The same when the new record keeps its own content ("keep mine") and the
// record this file deleted is the very one whose key it takes: the push carries the
// delete and the making again of one identity, which the hub reads as a change of that
// record, so the references stay there too.
Risultato<RiferimentiPull> riferimenti_decidi(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep,
                                              DecisionePull& d) {
  RiferimentiPull out;
  out.riportatiQui = d.assorbite;
  for (const auto& x : d.ripristino.righe) out.riportatiQui.insert({x.entity, *x.entityGlobalUid});
  for (const auto& u : d.unificate)
    for (const auto& r : prep.righeLocali)
      if (r.action == "delete" && r.entity == u.tabella && r.entityGlobalUid == u.uidLoro)
        out.riportatiQui.insert({u.tabella, u.uidLoro});
  VLM_ASSEGNA(out.toltiQui, riferimenti_tolti_qui(c, out.riportatiQui));
  VLM_ASSEGNA(std::vector<RiferimentoTolto> tolti_loro, riferimenti_a(c, d.assentiTenuti));
  // So are the references that incoming records bring to a kept record, whichever package
  // brought them: on the hub the delete cleared them too. The same holds for a record an
  // earlier pull kept here, whose making again is not pushed yet: the hub lacks it.
  {
    std::vector<RiferimentoTolto> nominati;
    std::set<ChiaveRecord> candidati;
    for (const auto& r : prep.righeIn) {
      if (!r.entityGlobalUid || !r.after.is_object()) continue;
      for (const auto& [campo, valore] : r.after.items()) {
        if (!valore.is_string()) continue;
        VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, campo));
        if (!chiave || chiave->suCancellazione != "SET NULL") continue;
        ChiaveRecord riferito{chiave->tabellaRiferita, valore.get<std::string>()};
        if (!d.assentiTenuti.count(riferito)) candidati.insert(riferito);
        nominati.push_back({{r.entity, *r.entityGlobalUid}, campo, std::move(riferito)});
      }
    }
    // A record kept here by an earlier pull's exclusion of its delete is on no hub: the
    // hub wrote the incoming references to it as NULL, and so does the apply here.
    VLM_ASSEGNA(std::set<ChiaveRecord> rifatti, rifatti_qui_assenti_hub(c, hub, candidati, &d.scelte.assentiHub));
    for (auto& x : nominati)
      if (d.assentiTenuti.count(x.riferito) || rifatti.count(x.riferito)) tolti_loro.push_back(std::move(x));
  }
  std::set<ChiaveRecord> eliminate_altrove;
  for (const auto& r : prep.righeIn)
    if (r.entityGlobalUid && d.scelte.tenuteSoloQui.count({r.entity, *r.entityGlobalUid})) {
      if (r.action == "delete")
        eliminate_altrove.insert({r.entity, *r.entityGlobalUid});
      else
        eliminate_altrove.erase({r.entity, *r.entityGlobalUid});
    }
  VLM_ASSEGNA(std::vector<RiferimentoTolto> tolti_altrove, riferimenti_a(c, eliminate_altrove));
  for (auto& x : tolti_altrove)
    if (!d.scelte.entitaEscluse.count(x.riga)) tolti_loro.push_back(std::move(x));
  for (const auto& x : tolti_loro)
    if (!d.assentiLoro.count(x.riga)) out.nulliLoro[x.riga][x.colonna] = x.riferito.second;
  return out;
}

// The local rows before the pull: the records both sides touched, except those the user
// excluded (an excluded record stays as it is here, and nothing is written that would
// put its untouched local values over the other side's edit), and the subtrees above.
Risultato<std::map<ChiaveRecord, RigaLocale>> righe_prima_leggi(const Connessione& c, const PreparazionePull& prep,
                                                                const DecisionePull& d,
                                                                const RiferimentiPull& riferimenti) {
  const std::set<ChiaveRecord> chiavi_in = righe_chiavi_raccogli(prep.righeIn);
  std::set<ChiaveRecord> da_leggere = d.assentiLoro;
  da_leggere.insert(d.ripristino.risolti.begin(), d.ripristino.risolti.end());
  for (const auto& x : riferimenti.toltiQui) da_leggere.insert(x.riga);
  da_leggere.insert(d.ritorni.leggere.begin(), d.ritorni.leggere.end());
  for (const auto& [k, _] : riferimenti.nulliLoro) da_leggere.insert(k);
  da_leggere.insert(d.catene.begin(), d.catene.end());
  for (const auto& k : righe_chiavi_raccogli(prep.righeLocali))
    if (chiavi_in.count(k) && !d.esclusi.count(k) && !d.ruoli.count(k)) da_leggere.insert(k);
  std::map<ChiaveRecord, RigaLocale> prima;
  for (const auto& k : da_leggere) {
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
    prima.emplace(k, std::move(r));
  }
  VLM_PROVA(ruoli_prima_leggi(c, d.unificate, d.assorbite, d.scelte, prep.righeIn, d.ripristino.righe, prima));
  return prima;
}

// Applies what the answers bring back: the records moved here beneath a delete go back,
// the rows a delete made here removed come back (recorded by the resolution version, not as
// a pulled change) with the incoming records they need, and so do the references that
// delete cleared. A record taken back may meet a unique value that a record of this file
// took after the delete (the C&E matrix of a deleted SIF given to another): refused like an
// incoming record, naming it.
Esito ripristino_applica(const Connessione& c, const PreparazionePull& prep, const DecisionePull& d,
                         const RiferimentiPull& riferimenti) {
  VLM_PROVA(ritorni_applica(c, d.ritorni.riportare));
  const std::vector<RigaPackage>& ripristino = d.ripristino.righe;
  if (!ripristino.empty()) {
    VLM_ASSEGNA(std::vector<RigaPackage> genitori,
                genitori_in_arrivo_raccogli(c, ripristino, prep.righeIn, d.scelte.entitaEscluse));
    VLM_ASSEGNA(RipristinoDiviso diviso, ripristino_dividi(c, ripristino, genitori));
    for (const auto* fase : {&diviso.prima, &genitori, &diviso.dopo}) {
      if (fase->empty()) continue;
      auto applicate = fase == &genitori ? righe_applica(c, prep.versioniIn, genitori, d.scelte)
                                         : righe_applica(c, {}, *fase, SceltePull{}, false);
      if (!applicate.ok()) return collisione_nominata(c, std::move(applicate).errore(), *fase, "sync.pull_collides");
    }
  }
  return riferimenti_ripristina(c, riferimenti.toltiQui);
}

// Applies the rows of every incoming package at once (each record's net change, in the
// order the schema needs), with the references the hub holds to the records that came back,
// and the merged users' roles. Returns the number of rows applied.
Risultato<std::int64_t> in_arrivo_applica(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep,
                                          const std::vector<RigaPackage>& righe, const DecisionePull& d,
                                          const RiferimentiPull& riferimenti) {
  auto applicate = righe_applica(c, prep.versioniIn, righe, d.scelte);
  if (!applicate.ok()) return collisione_nominata(c, std::move(applicate).errore(), righe, "sync.pull_collides");
  VLM_PROVA(riferimenti_hub_ripristina(c, hub, riferimenti.riportatiQui, campi_scritti_raccogli(righe),
                                       d.scelte.entitaEscluse));
  VLM_PROVA(riferimenti_in_sospeso_ripristina(c));
  VLM_PROVA(commit_assorbiti_segna(c, prep.pacchetti, d.assorbite));
  VLM_PROVA(ruoli_unificati_allinea(c, d.unificate, d.assorbite, d.scelte, prep.righeIn));
  VLM_PROVA(ruoli_hub_riprendi(c, hub, d.unificate, d.assorbite, prep.versioniIn, prep.righeIn));
  return *applicate;
}

// Records the pull: the resolution version of what the answers kept here, the attachments
// the records name, the current SIL verifications and the new known revision.
Esito pull_registra(const Connessione& c, LettoreHub& hub, const Attore& attore, const PreparazionePull& prep,
                    const DecisionePull& d, const RiferimentiPull& riferimenti,
                    const std::map<ChiaveRecord, RigaLocale>& prima, EsitoPull& esito) {
  // Someone who is no administrator takes the hub's users and roles as they come: what
  // this file's unpushed commits made of them stays here, carried by the pull.
  std::set<ChiaveRecord> utenti_dal_hub;
  const bool amministratore = permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE).ok();
  VLM_ASSEGNA(esito.versioniRisoluzione,
              versione_risoluzione_scrivi(c, attore, prima, prep.righeLocali, prep.righeIn, d.assentiLoro,
                                          riferimenti.nulliLoro, amministratore ? nullptr : &utenti_dal_hub));
  VLM_PROVA(commit_utenti_dal_hub_segna(c, prep.pacchetti, utenti_dal_hub));
  VLM_PROVA(commit_utenti_dal_hub_segna(c, prep.pacchetti, d.ruoli));
  VLM_ASSEGNA(esito.allegatiCopiati, allegati_hub_importa(c, hub, allegati_riferiti_raccogli(prep.righeIn)));
  VLM_ASSEGNA(esito.verificheNormalizzate, verifiche_correnti_normalizza(c, hub));
  std::optional<std::int64_t> nuova;
  if (!prep.pacchetti.empty()) nuova = prep.pacchetti.back().revisione;
  if (!nuova) {
    VLM_ASSEGNA(nuova, revisione_nota_leggi(c));
  }
  VLM_PROVA(stato_hub_locale_aggiorna(c, *nuova, "last_pull_at"));
  if (!prep.pacchetti.empty()) esito.nuovaRevisione = nuova;
  return successo();
}

}  // namespace

Risultato<EsitoPull> pull_applica(const Connessione& c, const Attore& attore, const std::vector<Risoluzione>& risposte,
                                  const std::vector<EntitaEsclusa>& escludi) {
  VLM_PROVA(pull_autorizza(c, attore, risposte, escludi));
  // The hub's database, read by every step of the pull through one connection.
  VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
  LettoreHub hub(cartella);
  VLM_PROVA(pacchetti_sospesi_risolvi(c, hub));
  // A package that a holder committed to the hub database but left in "incoming" reaches
  // "applied" here, so that this pull and the others see it. Only a repair: a hub that
  // cannot be repaired now (busy, unreachable) is read as it stands.
  (void)revisione_hub_riallinea(hub);
  // The local rows are read under the write lock the apply then keeps: one lock for all
  // the reads and writes, and no commit of anyone else between what is read and written.
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c, "BEGIN IMMEDIATE"));
  VLM_ASSEGNA(PreparazionePull prep, pull_prepara(c, hub));
  EsitoPull esito;
  if (prep.righeIn.empty() && prep.pacchetti.empty()) return esito;
  // The pull asks after the unpushed work on each record it meets: one reading answers all.
  VLM_ASSEGNA(InSospeso in_sospeso, InSospeso::leggi(c));
  // Decide the answers: the questions are the preview's, computed as it computes them. A
  // record made here and elsewhere with the same value of a unique key becomes one record
  // under the identity the hub knows: written once they are, in the transaction that an
  // unanswered conflict rolls back.
  DecisionePull d;
  {
    VLM_ASSEGNA(ConflittiCalcolati calcolati, conflitti_calcola(c, hub, prep));
    d.unificate = std::move(calcolati.unificate);
    d.rilevati = std::move(calcolati.rilevati);
  }
  VLM_PROVA(unificazioni_scrivi(c, d.unificate));
  VLM_ASSEGNA(esito.conflitti, risposte_decidi(c, hub, prep, risposte, escludi, d));
  if (!esito.conflitti.empty()) return esito;
  VLM_ASSEGNA(RiferimentiPull riferimenti, riferimenti_decidi(c, hub, prep, d));
  // Gather the state before the pull, once: nothing changes it afterwards.
  VLM_ASSEGNA(const auto prima, righe_prima_leggi(c, prep, d, riferimenti));
  // Apply: what the answers bring back, then the packages' rows with what the hub supplies.
  VLM_PROVA(ripristino_applica(c, prep, d, riferimenti));
  VLM_PROVA(pacchetti_registra(c, hub, prep, esito));
  immagini_loro_allinea(prep.righeLocali, prep.righeIn, d.scelte.righeLoro, prima);
  VLM_ASSEGNA(auto forniti, forniti_dal_hub_raccogli(c, hub, prep.righeIn, d.scelte));
  const std::vector<RigaPackage>& righe = forniti ? *forniti : prep.righeIn;
  // What the pull touches, read before its apply: the rule it ends by is checked there.
  VLM_ASSEGNA(ToccatiPull toccati, toccati_raccogli(c, righe, d.scelte));
  if (!d.ripristino.righe.empty()) {
    VLM_ASSEGNA(ToccatiPull ripresi, toccati_raccogli(c, d.ripristino.righe, d.scelte));
    toccati.merge(ripresi);
  }
  VLM_ASSEGNA(esito.righeApplicate, in_arrivo_applica(c, hub, prep, righe, d, riferimenti));
  VLM_PROVA(guasto_prova_pianta(c));
  // Record, then hold the pull to its rule.
  VLM_PROVA(pull_registra(c, hub, attore, prep, d, riferimenti, prima, esito));
  VLM_ASSEGNA(std::int64_t revisione, revisione_nota_leggi(c));
  VLM_ASSEGNA(esito.riparati, uguaglianza_verifica(c, hub, toccati, d.scelte, revisione));
  VLM_PROVA(t.conferma());
  return esito;
}

}  // namespace vlm::sync
