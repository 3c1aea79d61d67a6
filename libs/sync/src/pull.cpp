#include "sync/pull.h"

#include "pull_interno.h"
#include "ruoli.h"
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

namespace fs = std::filesystem;

namespace {

using namespace parametri;

Errore hub_incoerente(std::int64_t revisione) {
  Errore e("sync.hub_inconsistent");
  e.imposta("revision", revisione);
  return e;
}

// An optional sign and one or more ASCII digits, within the signed 64-bit range.
std::optional<std::int64_t> revisione_da_testo(std::string_view t) {
  bool negativo = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negativo = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char ch : t)
    if (ch < '0' || ch > '9') return std::nullopt;
  // Read with the sign in front, so that the lowest value is in range too.
  std::string s = (negativo ? "-" : "") + std::string(t);
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

struct FileApplicato {
  std::int64_t revisione;
  std::string grezzo;  // the name as the folder holds it
  std::string nome;    // as text, for messages
  std::string uid;     // the text after the first "_"
};

}  // namespace

Risultato<std::vector<PacchettoApplicato>> pacchetti_leggi_applicati(const std::string& cartella,
                                                                     std::int64_t revisione_nota,
                                                                     std::int64_t revisione_stato,
                                                                     std::string_view segreto,
                                                                     std::string_view impronta) {
  const fs::path dir = fs::path(cartella) / HUB_APPLICATI;
  std::vector<FileApplicato> file;
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return errore_io_percorso(dir, errno);
    for (;;) {
      errno = 0;
      dirent* e = ::readdir(d);
      if (!e) {
        const int n = errno;
        ::closedir(d);
        if (n != 0) return errore_io_percorso(dir, n);
        break;
      }
      const std::string nome = utf8_ripara(e->d_name);
      if (nome.size() < 5 || nome.compare(nome.size() - 5, 5, ".json") != 0) continue;
      const std::string_view radice = std::string_view(nome).substr(0, nome.size() - 5);
      const auto sotto = radice.find('_');
      if (sotto == std::string_view::npos) continue;
      auto rev = revisione_da_testo(radice.substr(0, sotto));
      if (!rev || *rev <= revisione_nota) continue;
      file.push_back({*rev, e->d_name, nome, std::string(radice.substr(sotto + 1))});
    }
  }
  std::stable_sort(file.begin(), file.end(), [](const auto& a, const auto& b) { return a.revisione < b.revisione; });
  std::vector<PacchettoApplicato> out;
  for (const auto& f : file) {
    const fs::path p = dir / f.grezzo;
    VLM_ASSEGNA(std::string byte, file_hub_leggi(p, HUB_PACCHETTO_BYTE_MASSIMI));
    auto letto = pacchetto_leggi(byte);
    if (!letto.ok()) return errore_con_testo(Errore("sync.malformed_package"), "package", f.nome);
    VLM_PROVA(pacchetto_verifica(*letto, segreto, impronta));
    out.push_back({f.revisione, std::move(*letto), false});
  }
  // The hub's history above the known revision: every revision once, none missing, each
  // package named after itself and based on the revision before it.
  std::int64_t attesa = revisione_nota + 1;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto& p = out[i];
    if (p.revisione < attesa) return hub_incoerente(p.revisione);
    if (p.revisione > attesa) return hub_incoerente(attesa);
    if (file[i].uid != p.firmato.package.meta.packageUid) return hub_incoerente(p.revisione);
    if (p.firmato.package.meta.baseRevision != p.revisione - 1) return hub_incoerente(p.revisione);
    ++attesa;
  }
  if (attesa - 1 < revisione_stato) return hub_incoerente(attesa);
  return out;
}

namespace {

// A package this file pushed: recorded here, and each of its rows is one of this file's
// own commits (same local sequence and version).
Risultato<bool> pacchetto_proprio(const Connessione& c, const Package& p) {
  if (p.righe.empty()) return false;
  for (const auto& r : p.righe) {
    VLM_ASSEGNA(std::int64_t n, intero_seleziona(c,
                                                 "SELECT COUNT(*) FROM audit_log WHERE local_seq = ?1 AND "
                                                 "COALESCE(version_uid, '') = ?2",
                                                 {I(r.localSeq), T(r.versionUid)}));
    if (n == 0) return false;
  }
  return true;
}

std::int64_t ultimo_seq(const Package& p) {
  std::int64_t m = 0;
  for (const auto& r : p.righe) m = std::max(m, r.localSeq);
  return m;
}

}  // namespace

Risultato<PreparazionePull> pull_prepara(const Connessione& c) {
  VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
  LettoreHub hub(cartella);
  return pull_prepara(c, hub);
}

Risultato<PreparazionePull> pull_prepara(const Connessione& c, LettoreHub& hub) {
  PreparazionePull prep;
  prep.cartella = hub.cartella();
  VLM_ASSEGNA(StatoHub stato, stato_hub_leggi(prep.cartella));
  VLM_ASSEGNA(std::int64_t nota, revisione_nota_leggi(c));
  VLM_ASSEGNA(std::string segreto, sync_secret_leggi(c));
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  VLM_ASSEGNA(prep.pacchetti, pacchetti_leggi_applicati(prep.cartella, nota, stato.revision, segreto, impronta));
  std::int64_t coperti = 0;
  for (auto& p : prep.pacchetti) {
    const Package& pk = p.firmato.package;
    VLM_ASSEGNA(std::int64_t noto, intero_seleziona(c, "SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1",
                                                    {T(pk.meta.packageUid)}));
    if (noto > 0) {
      VLM_ASSEGNA(bool proprio, pacchetto_proprio(c, pk));
      if (!proprio) return hub_incoerente(p.revisione);  // applied here already: a replay
      p.proprio = true;
      coperti = std::max(coperti, ultimo_seq(pk));
      continue;
    }
    prep.versioniIn.insert(prep.versioniIn.end(), pk.versioni.begin(), pk.versioni.end());
    prep.righeIn.insert(prep.righeIn.end(), pk.righe.begin(), pk.righe.end());
  }
  VLM_ASSEGNA(auto locali, righe_locali_raccogli(c));
  // The commits an own package carried are pushed, whatever this file's record says.
  for (auto& r : locali.second)
    if (r.localSeq > coperti) prep.righeLocali.push_back(std::move(r));
  // The records the hub holds beneath a delete made here that this file passed by come
  // first, read from the hub, also when no package arrives.
  VLM_ASSEGNA(Richiamati richiamati, richiamati_raccogli(c, hub, prep.righeLocali, prep.righeIn));
  if (!richiamati.righe.empty()) {
    std::move(richiamati.versioni.begin(), richiamati.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(richiamati.righe));
    prep.righeIn = std::move(richiamati.righe);
  }
  // So do the records the hub holds with a unique value that pending work here takes.
  VLM_ASSEGNA(Richiamati omonimi, omonimi_passati_raccogli(c, hub, prep.righeLocali, prep.righeIn));
  if (!omonimi.righe.empty()) {
    std::move(omonimi.versioni.begin(), omonimi.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(omonimi.righe));
    prep.righeIn = std::move(omonimi.righe);
  }
  // So do the users the incoming rows name that this file passed by, where one made here
  // holds the same user id.
  VLM_ASSEGNA(Richiamati utenti, utenti_passati_raccogli(c, hub, prep.righeLocali, prep.righeIn));
  if (!utenti.righe.empty()) {
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(utenti.righe));
    prep.righeIn = std::move(utenti.righe);
  }
  // So do the deletes the hub holds of records this file kept by an earlier exclusion and
  // that its unpushed work now builds on.
  VLM_ASSEGNA(Richiamati tenuti, tenuti_qui_raccogli(c, hub, prep.righeLocali, prep.righeIn));
  if (!tenuti.righe.empty()) {
    for (const auto& r : tenuti.righe) prep.tenutiQui.insert({r.entity, *r.entityGlobalUid});
    std::move(tenuti.versioni.begin(), tenuti.versioni.end(), std::back_inserter(prep.versioniIn));
    std::move(prep.righeIn.begin(), prep.righeIn.end(), std::back_inserter(tenuti.righe));
    prep.righeIn = std::move(tenuti.righe);
  }
  return prep;
}

Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita,
                                        const std::string& global_uid) {
  GlobaliNoti noti;
  IstantaneeRipetute istantanee(c);
  return riga_locale_leggi(c, entita, global_uid, noti, istantanee);
}

Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid,
                                        GlobaliNoti& noti, IstantaneeRipetute& istantanee) {
  VLM_ASSEGNA(auto rowid, rowid_da_global_uid(c, entita, global_uid));
  RigaLocale r;
  if (!rowid) return r;
  r.rowid = rowid;
  VLM_ASSEGNA(std::optional<Json> istantanea, istantanee.leggi(entita, *rowid));
  if (istantanea) {
    VLM_ASSEGNA(Json img, immagine_in_global_con(c, entita, *istantanea, noti));
    r.immagine = std::move(img);
  }
  return r;
}

EsitoScelte scelte_pull_costruisci(const std::vector<ConflittoSync>& conflitti,
                                   const std::vector<Risoluzione>& risposte,
                                   const std::vector<EntitaEsclusa>& escludi) {
  EsitoScelte out;
  for (const auto& e : escludi) out.scelte.entitaEscluse.insert({e.entity, e.entityGlobalUid});
  std::vector<ChiaveRecord> righe_mie;
  for (const auto& k : conflitti) {
    if (out.scelte.entitaEscluse.count({k.entity, k.entityGlobalUid})) continue;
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
        if (risposta->mio)
          righe_mie.push_back({k.entity, k.entityGlobalUid});
        else
          out.scelte.righeLoro.insert({k.entity, k.entityGlobalUid});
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

Risultato<std::int64_t> allegati_hub_importa(const Connessione& c, const std::string& cartella,
                                             const std::map<std::string, std::string>& nomi) {
  LettoreHub hub(cartella);
  return allegati_hub_importa(c, hub, nomi);
}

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
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET pushed_in_package = ?1 WHERE entity = ?2 AND entity_global_uid = ?3 "
                             "AND local_seq IS NOT NULL AND pushed_in_package IS NULL",
                             {T(*pacchetto), T(k.first), T(k.second)}));
  }
  return successo();
}

// The unpushed commits of user and role records that a pull by someone who is no
// administrator left as the hub holds them are marked as carried by the pull's last
// package: they never travel.
Esito commit_utenti_dal_hub_segna(const Connessione& c, const std::vector<PacchettoApplicato>& pacchetti,
                                  const std::set<ChiaveRecord>& utenti) {
  const std::string* pacchetto = nullptr;
  for (const auto& p : pacchetti)
    if (!p.proprio) pacchetto = &p.firmato.package.meta.packageUid;
  if (!pacchetto) return successo();
  for (const auto& k : utenti)
    VLM_PROVA(comando_esegui(c,
                             "UPDATE audit_log SET pushed_in_package = ?1 WHERE entity = ?2 AND entity_global_uid = ?3 "
                             "AND local_seq IS NOT NULL AND pushed_in_package IS NULL",
                             {T(*pacchetto), T(k.first), T(k.second)}));
  return successo();
}

// A record taken whole from the other side ("take theirs") takes the state the hub holds:
// the state this file last had from the hub with the incoming changes over it, as the hub
// applied them. The after image of the last incoming row is its author's view, which may
// predate a change that reached the hub before it (a move made on a third workstation);
// written whole it would put back that change's old value, and could meet another record's
// unique value that the hub never met. Records the incoming rows make or delete keep their
// own images.
void immagini_loro_allinea(const std::vector<RigaPackage>& locali, std::vector<RigaPackage>& in_arrivo,
                           const std::set<ChiaveRecord>& loro) {
  std::map<ChiaveRecord, const Json*> inizi;
  for (const auto& r : locali) {
    if (!r.entityGlobalUid) continue;
    ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (!loro.count(k) || inizi.count(k)) continue;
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

// A user made here and elsewhere under one user id takes one side whole, its roles with it:
// taken from the other side, the roles made here for it go; kept, the roles that came with
// the other side's user go. The resolution version records each removal, so the hub and the
// other workstations end with the roles of the side the answer chose, and no role reaches a
// workstation whose user did not choose it.
Esito ruoli_unificati_allinea(const Connessione& c, const std::vector<Unificazione>& unificate,
                              const std::set<ChiaveRecord>& assorbite, const SceltePull& scelte,
                              const std::vector<RigaPackage>& in_arrivo, std::map<ChiaveRecord, RigaLocale>& prima) {
  for (const auto& u : unificate) {
    if (u.tabella != "user_profile") continue;
    const ChiaveRecord utente{u.tabella, u.uidLoro};
    const bool loro = assorbite.count(utente) > 0;
    if (!loro && !scelte.entitaEscluse.count(utente)) continue;
    const RuoliUnificati venuti = ruoli_unificati_di(unificate, u.uidLoro, in_arrivo);
    std::vector<std::pair<std::int64_t, std::string>> ruoli;
    {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                    "SELECT rowid, global_uid FROM user_role WHERE user_profile_id = "
                                                    "(SELECT id FROM user_profile WHERE global_uid = ?1)"));
      VLM_PROVA(s.lega(1, T(u.uidLoro)));
      VLM_PROVA(s.per_riga([&] { ruoli.emplace_back(s.intero(0), s.testo(1)); }));
    }
    for (const auto& [rowid, uid] : ruoli) {
      // A role both sides gave is this side's too: kept, it stays.
      const bool venuto = venuti.venuti.count(uid) > 0;
      if (loro ? venuto : (!venuto || venuti.comuni.count(uid) > 0)) continue;
      const ChiaveRecord k{"user_role", uid};
      if (!prima.count(k)) {
        RigaLocale r;
        // Made here: its row as it stands; come from the other side: absent before the pull.
        if (!venuto) {
          VLM_ASSEGNA(r, riga_locale_leggi(c, k.first, k.second));
        }
        prima.emplace(k, std::move(r));
      }
      VLM_PROVA(comando_esegui(c, "DELETE FROM user_role WHERE rowid = ?1", {I(rowid)}));
    }
  }
  return successo();
}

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

// A record deleted here whose delete would orphan incoming records: kept, they are not
// applied and the resolution version removes them on the hub too; taken, the record
// comes back with every row its delete removed, and the incoming records follow.
// Excluded, it is kept like its own incoming changes; with incoming records beneath it, an
// exclusion would remove on the hub what another workstation saved: it is refused.
//
// A record beneath it (one the delete removed here, or one the hub brings beneath it)
// cannot be excluded either: whichever the answer for the record, the excluded one could
// not keep its state here without the hub and the others losing their saved work on it or
// ending different from this file for good. The exclusion is refused, naming the record.
struct Ripristino {
  std::vector<RigaPackage> righe;  // the rows a delete made here removed, to come back
  std::set<ChiaveRecord> risolti;  // the records the answers decide here
};
Risultato<Ripristino> ripristini_decidi(const Connessione& c, LettoreHub& hub, ConflittiPull& rilevati,
                                        const PreparazionePull& prep, const std::set<ChiaveRecord>& esclusi,
                                        SceltePull& scelte) {
  Ripristino out;
  // Read on first use: the records of the incoming rows.
  std::optional<std::set<ChiaveRecord>> in_arrivo, eliminate_in_arrivo;
  std::optional<std::map<ChiaveRecord, bool>> vivi_in_arrivo;  // whether the last row leaves it
  // The records an answer may bring back here.
  std::set<ChiaveRecord> riportabili;
  for (const auto& [_, righe] : rilevati.ripristini)
    for (const auto& x : righe) riportabili.insert(x.chiave);
  for (const auto& [r, membri] : rilevati.orfani) {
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
        if (riga.entityGlobalUid && riga.entity == k.first && *riga.entityGlobalUid == k.second &&
            riga.after.is_object())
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
    // A record the hub holds comes back as the hub holds it, with the changes this file
    // saved on it before its delete but for its unique values and its references: the other
    // side may have changed it since this file's image (a link moved to another pair in a
    // revision whose conflict this file answered by keeping its delete, or among the incoming
    // rows), and its old values could meet a record made with them since, though the pull
    // ends with the two apart; and a place this file gave it (a node made here and deleted
    // with the rest) may not come back with it.
    for (const auto& x : rilevati.ripristini[r]) {
      if (!in_arrivo) {
        in_arrivo = righe_chiavi_raccogli(prep.righeIn);
        eliminate_in_arrivo.emplace();
        for (const auto& riga : prep.righeIn)
          if (riga.entityGlobalUid) {
            if (riga.action == "delete")
              eliminate_in_arrivo->insert({riga.entity, *riga.entityGlobalUid});
            else
              eliminate_in_arrivo->erase({riga.entity, *riga.entityGlobalUid});
          }
      }
      VLM_ASSEGNA(auto la, hub.rowid(x.chiave.first, x.chiave.second));
      if (!la && (!in_arrivo->count(x.chiave) || eliminate_in_arrivo->count(x.chiave))) continue;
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
        // The values of a unique key stay the hub's: another record taken back with this
        // answer may hold there the value this file gave it before its delete (an SRS moved
        // here to the SIF of another SRS deleted here). So do its references.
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
              if (!chiave) p.after[nome] = std::move(valore);
            }
        // A reference of the hub's to a record this file will not hold (one it deleted in
        // work still unpushed, the record's place there) keeps the place this file's image
        // gives it: the resolution version then carries that place to the hub.
        if (x.immagine.is_object())
          for (auto& [nome, valore] : p.after.items()) {
            if (!valore.is_string()) continue;
            VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.chiave.first, nome));
            if (!chiave) continue;
            const ChiaveRecord riferito{chiave->tabellaRiferita, valore.get<std::string>()};
            if (riportabili.count(riferito) || in_arrivo->count(riferito)) continue;
            VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, riferito.first, riferito.second));
            if (qui) continue;
            if (auto mio = x.immagine.find(nome); mio != x.immagine.end()) valore = *mio;
          }
      } else if (p.after.is_object()) {
        // Not on the hub, the incoming rows bring it: it comes back as they leave it.
        for (const auto& riga : prep.righeIn)
          if (riga.entityGlobalUid && riga.entity == x.chiave.first && *riga.entityGlobalUid == x.chiave.second &&
              riga.action != "delete")
            for (auto& [nome, valore] : riga_modifiche_elenca(riga)) p.after[nome] = std::move(valore);
        // A place they gave it that nothing here will hold (a record deleted there with
        // it, by the workstation that moved it there) gives way to the place this file's
        // image gives it: it only comes back to go again with the incoming delete.
        if (!vivi_in_arrivo) {
          vivi_in_arrivo.emplace();
          for (const auto& riga : prep.righeIn)
            if (riga.entityGlobalUid) (*vivi_in_arrivo)[{riga.entity, *riga.entityGlobalUid}] = riga.action != "delete";
        }
        for (auto& [nome, valore] : p.after.items()) {
          if (!valore.is_string()) continue;
          VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, x.chiave.first, nome));
          if (!chiave) continue;
          const ChiaveRecord riferito{chiave->tabellaRiferita, valore.get<std::string>()};
          if (riportabili.count(riferito)) continue;
          if (auto v = vivi_in_arrivo->find(riferito); v != vivi_in_arrivo->end() && v->second) continue;
          VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, riferito.first, riferito.second));
          if (qui) continue;
          if (auto mio = x.immagine.find(nome); mio != x.immagine.end()) valore = *mio;
        }
      }
      out.righe.push_back(std::move(p));
      out.risolti.insert(x.chiave);
    }
  }
  VLM_PROVA(ripristini_ricolloca(c, prep.righeIn, out.righe));
  return out;
}

// A record taken whole from the other side ("take theirs" on a whole record or a key) ends
// where the other side holds it, and may name there a record this file deleted in unpushed
// work after moving this record away from it (a link moved to another program here, whose
// old program was then deleted here, while the other side changed only its SIF). No conflict
// shows that delete, since this file's record no longer hung beneath it. Taken whole, the
// record would name a record that is not here: so the record it names comes back as the hub
// holds it, with the records above it deleted here likewise, and the resolution version
// records its return, as for a delete taken back by an answer.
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

// The records taken back, split around the incoming records they need made first
// (`genitori`): those that name one of them, or a record that waits in turn, come after
// them; the others come before, since an incoming record made first may itself hang beneath
// one of them (a node made again in a study taken back, with an entry taken back onto it).
struct RipristinoDiviso {
  std::vector<RigaPackage> prima, dopo;
};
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

// -- the phases of the pull ----------------------------------------------------------------

// What the answers decide: which records each side keeps, what comes back, what goes.
struct DecisionePull {
  std::vector<Unificazione> unificate;
  ConflittiPull rilevati;
  SceltePull scelte;
  std::set<ChiaveRecord> esclusi;      // excluded by the user
  std::set<ChiaveRecord> assorbite;    // local records that take the incoming one whole
  std::set<ChiaveRecord> catene;       // records of a chain of unique values, read for the resolution
  Ripristino ripristino;               // rows a delete made here removed, to come back
  Ritorni ritorni;                     // records moved here beneath a delete, to go back
  std::set<ChiaveRecord> assentiLoro;  // records the other side's delete removed there
  std::set<ChiaveRecord> tenuti;       // of those, the ones an answer keeps
};

// Keeping one's own users or roles would write commits that only an administrator may push.
Esito pull_autorizza(const Connessione& c, const Attore& attore, const std::vector<Risoluzione>& risposte,
                     const std::vector<EntitaEsclusa>& escludi) {
  auto utenti = [](const std::string& e) { return e == "user_profile" || e == "user_role"; };
  bool serve_amministratore = false;
  for (const auto& e : escludi) serve_amministratore = serve_amministratore || utenti(e.entity);
  for (const auto& r : risposte) serve_amministratore = serve_amministratore || (r.mio && utenti(r.entity));
  if (serve_amministratore) VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE));
  return modifiche_assenti_verifica(c);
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
  ruoli_seguono_utente(d.unificate, d.assorbite, prep.righeIn, d.scelte);
  if (!d.assorbite.empty())
    prep.righeLocali.erase(
        std::remove_if(prep.righeLocali.begin(), prep.righeLocali.end(),
                       [&](const RigaPackage& r) {
                         return r.entityGlobalUid && d.assorbite.count({r.entity, *r.entityGlobalUid});
                       }),
        prep.righeLocali.end());
  VLM_ASSEGNA(d.catene,
              catene_risposte_applica(c, hub, d.rilevati.conflitti, d.scelte, prep.righeLocali, prep.righeIn));
  // A record deleted on the other side, with unpushed work beneath it here, decides for
  // its whole subtree: kept ("keep mine" or excluded), every row beneath it stays too and
  // the resolution version re-creates what the hub lost; taken, the delete removes them
  // all and the resolution version records that. Either way, on the other side these
  // records are gone with their parent.
  for (const auto& e : escludi) d.esclusi.insert({e.entity, e.entityGlobalUid});
  VLM_ASSEGNA(d.ripristino, ripristini_decidi(c, hub, d.rilevati, prep, d.esclusi, d.scelte));
  VLM_PROVA(ripresi_riferiti_aggiungi(c, hub, prep, d.scelte, d.ripristino));
  VLM_ASSEGNA(d.ritorni, ritorni_decidi(d.rilevati, d.scelte, d.esclusi));
  VLM_PROVA(esclusioni_riferite_verifica(c, prep, d.esclusi, d.scelte, d.ripristino.righe));
  for (const auto& [k, sotto] : d.rilevati.sottoalberi) {
    const bool tenuto = d.scelte.entitaEscluse.count(k) > 0;
    d.assentiLoro.insert(k);
    if (tenuto) d.tenuti.insert(k);
    for (const auto& x : sotto) {
      d.assentiLoro.insert(x);
      if (tenuto) {
        d.scelte.entitaEscluse.insert(x);
        d.tenuti.insert(x);
      }
    }
  }
  // An excluded record that the incoming rows delete, and that no answer keeps on the hub,
  // stays only here: the apply clears the references to it as the delete cleared them there.
  for (const auto& k : d.scelte.entitaEscluse)
    if (!d.tenuti.count(k)) d.scelte.tenuteSoloQui.insert(k);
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
Risultato<RiferimentiPull> riferimenti_decidi(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep,
                                              DecisionePull& d) {
  RiferimentiPull out;
  out.riportatiQui = d.assorbite;
  for (const auto& x : d.ripristino.righe) out.riportatiQui.insert({x.entity, *x.entityGlobalUid});
  VLM_ASSEGNA(out.toltiQui, riferimenti_tolti_qui(c, out.riportatiQui));
  VLM_ASSEGNA(std::vector<RiferimentoTolto> tolti_loro, riferimenti_a(c, d.tenuti));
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
        if (!d.tenuti.count(riferito)) candidati.insert(riferito);
        nominati.push_back({{r.entity, *r.entityGlobalUid}, campo, std::move(riferito)});
      }
    }
    // A record kept here by an earlier pull's exclusion of its delete is on no hub: the
    // hub wrote the incoming references to it as NULL, and so does the apply here.
    VLM_ASSEGNA(std::set<ChiaveRecord> rifatti, rifatti_qui_assenti_hub(c, hub, candidati, &d.scelte.assentiHub));
    for (auto& x : nominati)
      if (d.tenuti.count(x.riferito) || rifatti.count(x.riferito)) tolti_loro.push_back(std::move(x));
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
    if (chiavi_in.count(k) && !d.esclusi.count(k)) da_leggere.insert(k);
  std::map<ChiaveRecord, RigaLocale> prima;
  for (const auto& k : da_leggere) {
    VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
    prima.emplace(k, std::move(r));
  }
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

// Applies the rows of every incoming package at once (each record's net change, in the
// order the schema needs), with the references the hub holds to the records that came back,
// and the merged users' roles. Returns the number of rows applied.
Risultato<std::int64_t> in_arrivo_applica(const Connessione& c, LettoreHub& hub, const PreparazionePull& prep,
                                          const std::vector<RigaPackage>& righe, const DecisionePull& d,
                                          const RiferimentiPull& riferimenti,
                                          std::map<ChiaveRecord, RigaLocale>& prima) {
  auto applicate = righe_applica(c, prep.versioniIn, righe, d.scelte);
  if (!applicate.ok()) return collisione_nominata(c, std::move(applicate).errore(), righe, "sync.pull_collides");
  VLM_PROVA(riferimenti_hub_ripristina(c, hub, riferimenti.riportatiQui, campi_scritti_raccogli(righe),
                                       d.scelte.entitaEscluse));
  VLM_PROVA(riferimenti_in_sospeso_ripristina(c));
  VLM_PROVA(commit_assorbiti_segna(c, prep.pacchetti, d.assorbite));
  VLM_PROVA(ruoli_unificati_allinea(c, d.unificate, d.assorbite, d.scelte, prep.righeIn, prima));
  VLM_PROVA(ruoli_hub_riprendi(c, hub, d.unificate, d.assorbite, prep.versioniIn, prep.righeIn));
  VLM_PROVA(ruoli_esclusi_leggi(c, prep.righeIn, d.scelte, prima));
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

Risultato<ConflittiCalcolati> conflitti_calcola(const Connessione& c, LettoreHub& hub, PreparazionePull& prep,
                                                bool unificazioni_scrivi_qui) {
  ConflittiCalcolati out;
  VLM_ASSEGNA(out.unificate, unificazioni_rileva(c, prep.righeLocali, prep.righeIn, &hub));
  VLM_PROVA(ruoli_unificati_confronta(c, hub, prep.righeLocali, prep.righeIn, out.unificate));
  if (unificazioni_scrivi_qui) VLM_PROVA(unificazioni_scrivi(c, out.unificate));
  VLM_PROVA(righe_rinomina(c, prep.righeLocali, out.unificate));
  VLM_ASSEGNA(out.rilevati, conflitti_pull_rileva(c, prep.righeLocali, prep.righeIn, prep.tenutiQui));
  conflitti_unificati(out.rilevati.conflitti, out.unificate);
  VLM_PROVA(conflitti_chiavi_unite(c, prep.righeLocali, prep.righeIn, out.unificate, unificazioni_scrivi_qui,
                                   out.rilevati.conflitti));
  VLM_PROVA(conflitti_catene_lega(c, prep.righeLocali, prep.righeIn, out.rilevati.conflitti));
  return out;
}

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
  // Decide the answers. A record made here and elsewhere with the same value of a unique
  // key becomes one record under the identity the hub knows: written now, in the
  // transaction that an unanswered conflict rolls back.
  DecisionePull d;
  {
    VLM_ASSEGNA(ConflittiCalcolati calcolati, conflitti_calcola(c, hub, prep, true));
    d.unificate = std::move(calcolati.unificate);
    d.rilevati = std::move(calcolati.rilevati);
  }
  VLM_ASSEGNA(esito.conflitti, risposte_decidi(c, hub, prep, risposte, escludi, d));
  if (!esito.conflitti.empty()) return esito;
  VLM_ASSEGNA(RiferimentiPull riferimenti, riferimenti_decidi(c, hub, prep, d));
  VLM_ASSEGNA(auto prima, righe_prima_leggi(c, prep, d, riferimenti));
  // Apply: what the answers bring back, then the packages' rows with what the hub supplies.
  VLM_PROVA(ripristino_applica(c, prep, d, riferimenti));
  VLM_PROVA(pacchetti_registra(c, hub, prep, esito));
  immagini_loro_allinea(prep.righeLocali, prep.righeIn, d.scelte.righeLoro);
  VLM_ASSEGNA(auto forniti, forniti_dal_hub_raccogli(c, hub, prep.righeIn, d.scelte));
  VLM_ASSEGNA(esito.righeApplicate,
              in_arrivo_applica(c, hub, prep, forniti ? *forniti : prep.righeIn, d, riferimenti, prima));
  // Record.
  VLM_PROVA(pull_registra(c, hub, attore, prep, d, riferimenti, prima, esito));
  VLM_PROVA(t.conferma());
  return esito;
}

}  // namespace vlm::sync
