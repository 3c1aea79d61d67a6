// Who may change users and roles, and the versions set aside because the hub would refuse
// their user or role change.
//
// A set-aside version's user and role commits are marked as carried by a record of
// `sync_package` that is no hub package: its uid is "accantonata/<reason>/<version uid>",
// it has no base or hub revision, and its `applied_at` stays empty until an administrator
// redoes or drops the change; its `signature` then names the decision, which the version
// list reads. Marked so, the commits are never collected for a push and stay readable in
// the file's history.
#include "sync/autori.h"

#include "lettore_hub.h"
#include "riferimenti.h"

#include "core/tempo.h"
#include "db/identificatori.h"
#include "db/progetto.h"
#include "db/storia.h"
#include "db/versioni.h"
#include "sync/applica.h"
#include "sync/collegamento.h"
#include "sync/hub.h"
#include "sync/raccolta.h"

#include <algorithm>
#include <map>
#include <set>

namespace vlm::sync {

namespace {

using namespace parametri;

constexpr std::string_view PREFISSO = PREFISSO_ACCANTONATA;

std::string segno_accantonata(const std::string& motivo, const std::string& versione) {
  return std::string(PREFISSO) + motivo + "/" + versione;
}

std::optional<std::string> autore_di(const std::vector<VersionePackage>& versioni, const std::string& uid) {
  std::optional<std::string> autore;
  for (const auto& v : versioni)
    if (v.versionUid == uid) autore = v.authorGlobalUid;  // the later one wins, as in the application
  return autore;
}

bool attivo_di(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  return false;
}

}  // namespace

bool tabella_utenti(std::string_view entita) { return entita == "user_profile" || entita == "user_role"; }

Risultato<AutoritaUtenti> AutoritaUtenti::leggi(const Connessione& c) {
  AutoritaUtenti a;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT global_uid, active FROM user_profile"));
    VLM_PROVA(s.per_riga([&] { a.attivi_[s.testo(0)] = s.intero(1) != 0; }));
  }
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT r.global_uid, u.global_uid FROM user_role r JOIN user_profile "
                                                "u ON u.id = r.user_profile_id WHERE r.role = 'amministratore'"));
  VLM_PROVA(s.per_riga([&] { a.amministratori_[s.testo(0)] = s.testo(1); }));
  return a;
}

std::optional<std::string> AutoritaUtenti::motivo(const std::optional<std::string>& autore) const {
  if (!autore) return "autore_sconosciuto";
  auto it = attivi_.find(*autore);
  if (it == attivi_.end()) return "autore_sconosciuto";
  if (!it->second) return "disattivato";
  for (const auto& [ruolo, utente] : amministratori_)
    if (utente == *autore) return std::nullopt;
  return "non_amministratore";
}

void AutoritaUtenti::applica(const RigaPackage& r) {
  if (!r.entityGlobalUid) return;
  const std::string& uid = *r.entityGlobalUid;
  const bool eliminata = r.action == "delete" || !r.after.is_object();
  if (r.entity == "user_profile") {
    if (eliminata) {
      attivi_.erase(uid);
    } else if (auto it = r.after.find("active"); it != r.after.end()) {
      attivi_[uid] = attivo_di(*it);
    } else {
      attivi_.try_emplace(uid, false);
    }
  } else if (r.entity == "user_role") {
    amministratori_.erase(uid);
    if (eliminata) return;
    auto ruolo = r.after.find("role");
    auto utente = r.after.find("user_profile_id");
    if (ruolo != r.after.end() && *ruolo == "amministratore" && utente != r.after.end() && utente->is_string())
      amministratori_[uid] = utente->get<std::string>();
  }
}

bool politica_accantonamento(const FattiAccantonamento& f) {
  return (f.tabellaUtenti && f.motivoAutore) || f.ruoloDiUtenteInAttesa || f.recordInAttesa || f.nominaRecordInAttesa;
}

std::vector<RifiutoAutore> autori_rifiutati(AutoritaUtenti& autorita, const std::vector<VersionePackage>& versioni,
                                            const std::vector<RigaPackage>& righe) {
  std::vector<RifiutoAutore> rifiuti;
  std::map<std::string, bool> decise;  // version uid -> taken
  for (const auto& r : righe) {
    if (!tabella_utenti(r.entity)) continue;
    auto [it, nuova] = decise.try_emplace(r.versionUid, true);
    if (nuova) {
      FattiAccantonamento fatti;
      fatti.tabellaUtenti = true;
      fatti.motivoAutore = autorita.motivo(autore_di(versioni, r.versionUid));
      if (politica_accantonamento(fatti)) {
        it->second = false;
        rifiuti.push_back({r.versionUid, r.entity, *fatti.motivoAutore});
      }
    }
    if (it->second) autorita.applica(r);
  }
  return rifiuti;
}

Errore cambio_vietato(const std::string& pacchetto, const std::string& entita) {
  Errore e("sync.forbidden_change");
  e.imposta("package", pacchetto);
  e.imposta("entity", entita);
  return e;
}

Json accantonate_json(const std::vector<VersioneAccantonata>& v) {
  Json a = Json::array();
  for (const auto& x : v) {
    Json j = Json::object();
    j["versione"] = x.versione;
    j["creataIl"] = x.creataIl;
    j["autore"] = x.autore;
    j["messaggio"] = x.messaggio;
    j["motivo"] = x.motivo;
    j["modifiche"] = x.modifiche;
    j["accantonataIl"] = x.accantonataIl;
    a.push_back(std::move(j));
  }
  return a;
}

namespace {

// The set-aside record of a version still waiting for a decision, or none.
Risultato<std::optional<std::string>> segno_leggi(const Connessione& c, const std::string& versione) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT DISTINCT s.package_uid FROM sync_package s JOIN audit_log a ON "
                                                "a.pushed_in_package = s.package_uid WHERE a.version_uid = ?1 AND "
                                                "s.package_uid LIKE 'accantonata/%' AND s.applied_at IS NULL"));
  VLM_PROVA(s.lega(1, T(versione)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>();
  return std::optional<std::string>(s.testo(0));
}

Errore accantonata_ignota(const std::string& versione) {
  Errore e("sync.set_aside_unknown");
  e.imposta("version", versione);
  return e;
}

// The set-aside commits of a record, in order.
struct CommitAccantonato {
  std::string entita;
  std::int64_t rowid = 0;
  std::string uid;
  std::optional<Json> prima, dopo;
};

Risultato<std::vector<CommitAccantonato>> commit_accantonati(const Connessione& c, const std::string& segno) {
  std::vector<CommitAccantonato> out;
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT entity, entity_id, COALESCE(entity_global_uid, ''), "
                                                "before_json, after_json FROM audit_log WHERE pushed_in_package = ?1 "
                                                "ORDER BY local_seq"));
  VLM_PROVA(s.lega(1, T(segno)));
  VLM_PROVA(s.per_riga([&]() -> Esito {
    CommitAccantonato x{s.testo(0), s.intero(1), s.testo(2), std::nullopt, std::nullopt};
    if (auto p = s.testo_opzionale(3)) {
      VLM_ASSEGNA(Json j, json_leggi(*p));
      if (j.is_object()) x.prima = std::move(j);
    }
    if (auto d = s.testo_opzionale(4)) {
      VLM_ASSEGNA(Json j, json_leggi(*d));
      if (j.is_object()) x.dopo = std::move(j);
    }
    out.push_back(std::move(x));
    return successo();
  }));
  return out;
}

Esito decisione_registra(const Connessione& c, const std::string& segno, std::string_view decisione) {
  VLM_PROVA(comando_esegui(c, "UPDATE sync_package SET applied_at = ?1, signature = ?2 WHERE package_uid = ?3",
                           {T(adesso_testo()), T(decisione), T(segno)}));
  return successo();
}

// `rowid` when no row of `tabella` holds it, else one past every id its rows and its commits
// name.
Risultato<std::int64_t> rowid_libero(const Connessione& c, const std::string& tabella, std::int64_t rowid) {
  const std::string t = identificatore_sql(tabella);
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT EXISTS (SELECT 1 FROM " + t +
                                                       " WHERE rowid = ?1), MAX(COALESCE((SELECT MAX(rowid) FROM " + t +
                                                       "), 0), COALESCE((SELECT MAX(entity_id) FROM audit_log WHERE "
                                                       "entity = ?2), 0))"));
  VLM_PROVA(s.lega(1, I(rowid)));
  VLM_PROVA(s.lega(2, T(tabella)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga || s.intero(0) == 0) return rowid;
  return s.intero(1) + 1;
}

// The set-aside record of a version followed by those of the later versions still set aside
// whose commits touch a record the ones before touch; their commits join `commit`.
Risultato<std::vector<std::string>> accantonate_seguenti(const Connessione& c, const std::string& segno,
                                                         std::vector<CommitAccantonato>& commit) {
  std::vector<std::string> segni{segno};
  std::vector<std::string> dopo;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT package_uid FROM sync_package WHERE package_uid LIKE "
                                                  "'accantonata/%' AND applied_at IS NULL AND id > (SELECT id FROM "
                                                  "sync_package WHERE package_uid = ?1) ORDER BY id"));
    VLM_PROVA(s.lega(1, T(segno)));
    VLM_PROVA(s.per_riga([&] { dopo.push_back(s.testo(0)); }));
  }
  std::set<std::pair<std::string, std::string>> toccati;
  for (const auto& x : commit)
    if (!x.uid.empty()) toccati.insert({x.entita, x.uid});
  for (bool cresciuto = true; cresciuto;) {
    cresciuto = false;
    for (auto it = dopo.begin(); it != dopo.end(); ++it) {
      VLM_ASSEGNA(std::vector<CommitAccantonato> suoi, commit_accantonati(c, *it));
      if (std::none_of(suoi.begin(), suoi.end(), [&](const CommitAccantonato& x) {
            return !x.uid.empty() && toccati.count({x.entita, x.uid});
          }))
        continue;
      for (auto& x : suoi) {
        if (!x.uid.empty()) toccati.insert({x.entita, x.uid});
        commit.push_back(std::move(x));
      }
      segni.push_back(*it);
      dopo.erase(it);
      cresciuto = true;
      break;
    }
  }
  return segni;
}

}  // namespace

Risultato<std::vector<VersioneAccantonata>> accantonamenti_esegui(const Connessione& c, const Connessione& hub,
                                                                  const std::vector<VersionePackage>& versioni,
                                                                  const std::vector<RigaPackage>& righe) {
  VLM_ASSEGNA(AutoritaUtenti autorita, AutoritaUtenti::leggi(hub));
  const std::vector<RifiutoAutore> rifiuti = autori_rifiutati(autorita, versioni, righe);
  if (rifiuti.empty()) return std::vector<VersioneAccantonata>{};
  VLM_ASSEGNA(std::string impronta, sync_fingerprint_leggi(c));
  const std::string ora = adesso_testo();
  VLM_PROVA(transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    for (const auto& r : rifiuti) {
      const std::string segno = segno_accantonata(r.motivo, r.versionUid);
      std::optional<std::string> autore = autore_di(versioni, r.versionUid);
      VLM_PROVA(comando_esegui(c,
                               "INSERT OR IGNORE INTO sync_package (package_uid, base_revision, project_fingerprint, "
                               "from_user_global_uid, created_at, content_hash, signature, applied_at, hub_revision) "
                               "VALUES (?1, NULL, ?2, ?3, ?4, '', '', NULL, NULL)",
                               {T(segno), T(impronta), autore ? T(*autore) : ValoreSql::nullo(), T(ora)}));
      VLM_PROVA(comando_esegui(c,
                               "UPDATE audit_log SET pushed_in_package = ?1 WHERE version_uid = ?2 AND entity IN "
                               "('user_profile', 'user_role') AND local_seq IS NOT NULL AND pushed_in_package IS NULL",
                               {T(segno), T(r.versionUid)}));
    }
    return successo();
  }));
  VLM_ASSEGNA(std::vector<VersioneAccantonata> tutte, accantonate_elenca(c));
  std::vector<VersioneAccantonata> ora_accantonate;
  for (auto& v : tutte)
    if (std::any_of(rifiuti.begin(), rifiuti.end(), [&](const RifiutoAutore& r) { return r.versionUid == v.versione; }))
      ora_accantonate.push_back(std::move(v));
  return ora_accantonate;
}

Risultato<std::vector<CommitInAttesa>> commit_in_attesa_leggi(const Connessione& c) {
  std::vector<CommitInAttesa> out;
  // The set-aside records drive the read (CROSS JOIN keeps them outside), and their
  // commits are reached through the index of the pushed mark: the cost follows the commits
  // waiting, not the file's history, and a file that never set anything aside reads none.
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT a.local_seq, a.entity, a.entity_global_uid, s.package_uid, a.action, "
                                  "(SELECT u.global_uid FROM user_profile u WHERE a.entity = 'user_role' AND u.id = "
                                  "json_extract(COALESCE(a.after_json, a.before_json), '$.user_profile_id')) "
                                  "FROM sync_package s CROSS JOIN audit_log a ON a.pushed_in_package = "
                                  "s.package_uid WHERE s.package_uid LIKE 'accantonata/%' AND s.applied_at IS NULL "
                                  "AND a.entity_global_uid IS NOT NULL ORDER BY a.local_seq"));
  VLM_PROVA(s.per_riga([&] {
    out.push_back({s.intero(0), s.testo(1), s.testo(2), s.testo(3), s.testo(4), s.testo_opzionale(5)});
  }));
  return out;
}

Risultato<bool> riferimenti_accantonati_trattieni(const Connessione& c, const Connessione& hub,
                                                  const std::vector<RigaPackage>& righe) {
  if (righe.empty()) return false;
  // The records the versions waiting for a decision make, each with its mark. A record one
  // of them only changes or deletes is made by a commit that travels (a role given by an
  // administrator, then taken away by someone who may not): its making is not held back.
  std::map<std::pair<std::string, std::string>, std::string> accantonati;
  std::set<std::int64_t> gia;  // commits already set aside
  // A user's roles are one choice: the users whose roles a waiting version sets, with the
  // first of its commits and its mark. A later role change of the same user in this push
  // (the removal of the other side's roles that "keep mine" on a user made on two
  // workstations writes) only makes sense with it, and waits with it: alone, it could leave
  // the user a set no one chose, or none.
  std::map<std::string, std::pair<std::int64_t, std::string>> ruoli_in_attesa;
  {
    VLM_ASSEGNA(std::vector<CommitInAttesa> in_attesa, commit_in_attesa_leggi(c));
    for (const auto& x : in_attesa) {
      gia.insert(x.seq);
      if (x.azione == "create") accantonati.try_emplace({x.entita, x.uid}, x.segno);
      if (x.utente) ruoli_in_attesa.try_emplace(*x.utente, x.seq, x.segno);
    }
  }
  if (gia.empty()) return false;
  std::vector<std::pair<std::int64_t, std::string>> trattenuti;  // local seq, mark
  for (const auto& r : righe) {
    if (r.entity != "user_role" || gia.count(r.localSeq)) continue;
    for (const Json* img : {&r.after, &r.before}) {
      if (!img->is_object()) continue;
      auto id = img->find("user_profile_id");
      if (id == img->end() || !id->is_string()) continue;
      auto it = ruoli_in_attesa.find(id->get<std::string>());
      FattiAccantonamento fatti;
      fatti.tabellaUtenti = true;
      fatti.ruoloDiUtenteInAttesa = it != ruoli_in_attesa.end() && r.localSeq > it->second.first;
      if (politica_accantonamento(fatti)) {
        gia.insert(r.localSeq);
        trattenuti.emplace_back(r.localSeq, it->second.second);
      }
      break;
    }
  }
  // Of them, those the hub lacks: a row may not name them there.
  std::map<std::pair<std::string, std::string>, std::string> mancanti;
  auto manca_all_hub = [&](const std::string& entita, const std::string& uid) -> Risultato<bool> {
    VLM_ASSEGNA(std::optional<std::int64_t> rowid, rowid_da_global_uid(hub, entita, uid));
    return !rowid;
  };
  for (const auto& [record, segno] : accantonati) {
    VLM_ASSEGNA(bool manca, manca_all_hub(record.first, record.second));
    if (manca) mancanti.emplace(record, segno);
  }
  for (bool ancora = !mancanti.empty(); ancora;) {
    ancora = false;
    for (const auto& r : righe) {
      if (!r.entityGlobalUid || gia.count(r.localSeq)) continue;
      const std::pair<std::string, std::string> record{r.entity, *r.entityGlobalUid};
      FattiAccantonamento fatti;
      fatti.tabellaUtenti = tabella_utenti(r.entity);
      std::optional<std::string> segno;
      if (auto it = mancanti.find(record); it != mancanti.end()) {
        segno = it->second;
        fatti.recordInAttesa = true;
      }
      if (!segno && r.after.is_object())
        for (const auto& [colonna, valore] : r.after.items()) {
          if (!valore.is_string()) continue;
          VLM_ASSEGNA(const ChiaveEsterna* k, chiave_esterna_trova(c, r.entity, colonna));
          if (!k || k->suCancellazione == "SET NULL") continue;
          if (auto it = mancanti.find({k->tabellaRiferita, valore.get<std::string>()}); it != mancanti.end()) {
            segno = it->second;
            fatti.nominaRecordInAttesa = true;
            break;
          }
        }
      if (!segno || !politica_accantonamento(fatti)) continue;
      gia.insert(r.localSeq);
      trattenuti.emplace_back(r.localSeq, *segno);
      if (!mancanti.count(record)) {
        VLM_ASSEGNA(bool manca, manca_all_hub(record.first, record.second));
        if (manca) {
          mancanti.emplace(record, *segno);
          ancora = true;  // an earlier row may name it
        }
      }
    }
  }
  if (trattenuti.empty()) return false;
  VLM_PROVA(transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    for (const auto& [seq, segno] : trattenuti)
      VLM_PROVA(comando_esegui(c,
                               "UPDATE audit_log SET pushed_in_package = ?1 WHERE local_seq = ?2 AND "
                               "pushed_in_package IS NULL",
                               {T(segno), I(seq)}));
    return successo();
  }));
  return true;
}

Esito pusher_accantonato_verifica(const Connessione& c, const Connessione& hub,
                                  const std::optional<std::string>& pusher, const std::vector<RigaPackage>& righe) {
  if (!pusher) return successo();
  if (std::any_of(righe.begin(), righe.end(),
                  [&](const RigaPackage& r) { return r.entity == "user_profile" && r.entityGlobalUid == pusher; }))
    return successo();
  VLM_ASSEGNA(std::int64_t noto,
              intero_seleziona(hub, "SELECT COUNT(*) FROM user_profile WHERE global_uid = ?1", {T(*pusher)}));
  if (noto > 0) return successo();
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT v.version_uid, v.message, v.author FROM audit_log a JOIN "
                                                "sync_package s ON s.package_uid = a.pushed_in_package JOIN version "
                                                "v ON v.version_uid = a.version_uid WHERE s.package_uid LIKE "
                                                "'accantonata/%' AND s.applied_at IS NULL AND a.entity = "
                                                "'user_profile' AND a.entity_global_uid = ?1 ORDER BY a.local_seq "
                                                "LIMIT 1"));
  VLM_PROVA(s.lega(1, T(*pusher)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return successo();
  Errore e("sync.pusher_set_aside");
  e.imposta("version", s.testo(0));
  e.imposta("message", s.testo(1));
  e.imposta("author", s.testo(2));
  return e;
}

Esito pusher_abilitato_verifica(const Connessione& c, const Connessione& hub, const std::optional<std::string>& pusher,
                                const std::vector<RigaPackage>& righe) {
  if (!pusher) return successo();
  // The pusher as the hub holds them, then as the rows leave them, in order.
  std::optional<bool> attivo;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub, "SELECT active FROM user_profile WHERE global_uid = ?1"));
    VLM_PROVA(s.lega(1, T(*pusher)));
    VLM_ASSEGNA(bool riga, s.passo());
    if (riga) attivo = s.intero(0) != 0;
  }
  std::set<std::string> ruoli;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                  "SELECT r.global_uid FROM user_role r JOIN user_profile u ON u.id = "
                                                  "r.user_profile_id WHERE u.global_uid = ?1"));
    VLM_PROVA(s.lega(1, T(*pusher)));
    VLM_PROVA(s.per_riga([&] { ruoli.insert(s.testo(0)); }));
  }
  for (const auto& r : righe) {
    if (!r.entityGlobalUid) continue;
    const bool eliminata = r.action == "delete" || !r.after.is_object();
    if (r.entity == "user_profile" && *r.entityGlobalUid == *pusher) {
      if (eliminata) {
        attivo.reset();
        ruoli.clear();
      } else if (auto it = r.after.find("active"); it != r.after.end()) {
        attivo = attivo_di(*it);
      } else if (!attivo) {
        attivo = false;
      }
    } else if (r.entity == "user_role") {
      ruoli.erase(*r.entityGlobalUid);
      if (eliminata) continue;
      auto utente = r.after.find("user_profile_id");
      if (utente != r.after.end() && utente->is_string() && utente->get<std::string>() == *pusher)
        ruoli.insert(*r.entityGlobalUid);
    }
  }
  if (attivo.value_or(false) && !ruoli.empty()) return successo();
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT user_uid FROM user_profile WHERE global_uid = ?1"));
  VLM_PROVA(s.lega(1, T(*pusher)));
  VLM_ASSEGNA(bool riga, s.passo());
  return errore_con_stringa(Errore("sync.pusher_disabled"), "user", riga ? s.testo(0) : *pusher);
}

Risultato<std::vector<VersioneAccantonata>> accantonate_elenca(const Connessione& c) {
  std::vector<VersioneAccantonata> out;
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT s.package_uid, s.created_at, v.version_uid, v.created_at, v.author, "
                                  "v.message, (SELECT COUNT(*) FROM audit_log a WHERE a.pushed_in_package = "
                                  "s.package_uid) FROM sync_package s JOIN version v ON v.version_uid = "
                                  "substr(s.package_uid, instr(substr(s.package_uid, 13), '/') + 13) WHERE "
                                  "s.package_uid LIKE 'accantonata/%' AND s.applied_at IS NULL ORDER BY s.id"));
  VLM_PROVA(s.per_riga([&] {
    const std::string segno = s.testo(0);
    const std::size_t fine = segno.find('/', PREFISSO.size());
    VersioneAccantonata v;
    v.accantonataIl = s.testo(1);
    v.versione = s.testo(2);
    v.creataIl = s.testo(3);
    v.autore = s.testo(4);
    v.messaggio = s.testo(5);
    v.modifiche = s.intero(6);
    v.motivo = segno.substr(PREFISSO.size(), fine - PREFISSO.size());
    out.push_back(std::move(v));
  }));
  return out;
}

Esito accantonata_rifai(const Connessione& c, const Attore& attore, const std::string& versione) {
  return transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    VLM_ASSEGNA(std::optional<std::string> segno, segno_leggi(c, versione));
    if (!segno) return accantonata_ignota(versione);
    VLM_ASSEGNA(std::vector<CommitAccantonato> commit, commit_accantonati(c, *segno));
    std::string messaggio;
    {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT message FROM version WHERE version_uid = ?1"));
      VLM_PROVA(s.lega(1, T(versione)));
      VLM_ASSEGNA(bool riga, s.passo());
      if (riga) messaggio = s.testo(0);
    }
    // Each record once, from the state before its first set-aside commit to the record as
    // its saved versions hold it here: the change travels whole, under the administrator's
    // name. A change made since and not saved stays unsaved, for its own save to record.
    // Every state is read before anything is written: a record's state is read by its row,
    // whose id another record of the version may have held before (a role given up, another
    // given), and the redo's own commits would stand in front of it.
    struct Commit {
      std::string entita;
      std::int64_t rowid;
      std::string azione;
      std::optional<Json> prima, dopo;
    };
    std::vector<Commit> da_scrivere;
    std::set<std::pair<std::string, std::string>> visti;
    std::set<ChiaveRecord> fatti;
    for (const auto& x : commit) {
      if (!visti.insert({x.entita, x.uid}).second) continue;
      std::optional<std::int64_t> rowid;
      if (!x.uid.empty()) {
        VLM_ASSEGNA(rowid, rowid_da_global_uid(c, x.entita, x.uid));
      }
      std::optional<Json> ora;
      if (rowid) {
        VLM_ASSEGNA(ora, entita_stato_registrato(c, x.entita, *rowid));
      }
      if (!x.prima && !ora) continue;
      if (x.prima && ora && json_uguali(*x.prima, *ora)) continue;
      const std::string azione = !x.prima ? "create" : (!ora ? "delete" : "update");
      if (azione == "create") fatti.insert({x.entita, x.uid});
      // A record gone from here is recorded gone at a row id no record holds: the id it had
      // may be another record's now (a role given up, another given later), whose saved state
      // a commit at that id would end.
      if (!rowid) {
        VLM_ASSEGNA(rowid, rowid_libero(c, x.entita, x.rowid));
      }
      da_scrivere.push_back({x.entita, *rowid, azione, x.prima, std::move(ora)});
    }
    // The rows that refer to a record made by the version travelled while the hub lacked
    // it, and the hub holds their reference as NULL: the version gives it back to them.
    VLM_ASSEGNA(std::vector<RiferimentoTolto> riferimenti, riferimenti_a(c, fatti));
    for (const auto& x : riferimenti) {
      if (visti.count(x.riga)) continue;
      VLM_ASSEGNA(std::optional<std::int64_t> rowid, rowid_da_global_uid(c, x.riga.first, x.riga.second));
      if (!rowid) continue;
      VLM_ASSEGNA(std::optional<Json> ora, entita_stato_registrato(c, x.riga.first, *rowid));
      if (!ora) continue;
      Json prima = *ora;
      prima[x.colonna] = nullptr;
      da_scrivere.push_back({x.riga.first, *rowid, "update", std::move(prima), std::move(ora)});
    }
    if (!da_scrivere.empty()) {
      const std::optional<std::string> autore =
          attore.globalUid.empty() ? std::nullopt : std::optional<std::string>(attore.globalUid);
      const std::string nuova = global_uid_nuovo();
      VLM_PROVA(comando_esegui(c,
                               "INSERT INTO version (version_uid, created_at, author, author_global_uid, message, "
                               "origin) VALUES (?1, ?2, ?3, ?4, ?5, 'locale')",
                               {T(nuova), T(adesso_testo()), T(attore.nome), autore ? T(*autore) : ValoreSql::nullo(),
                                T(messaggio)}));
      for (const auto& x : da_scrivere)
        VLM_PROVA(audit_registra(c, attore.nome, autore, nuova, x.entita, x.rowid, x.azione, x.prima, x.dopo));
    }
    return decisione_registra(c, *segno, DECISIONE_RIFATTA);
  });
}

Esito accantonata_scarta(const Connessione& c, const Attore& attore, const std::string& versione) {
  VLM_PROVA(modifiche_assenti_verifica(c));
  VLM_ASSEGNA(std::string cartella, cartella_hub_collegata(c));
  VLM_ASSEGNA(std::optional<std::string> segno, segno_leggi(c, versione));
  if (!segno) return accantonata_ignota(versione);
  VLM_ASSEGNA(std::vector<CommitAccantonato> commit, commit_accantonati(c, *segno));
  // A later version set aside that changes a record this one changes built on it (a swap of
  // user ids completed there, say): giving the record back alone would meet that work, so it
  // goes with this one, and so on for what builds on that.
  VLM_ASSEGNA(std::vector<std::string> segni, accantonate_seguenti(c, *segno, commit));
  // The records as the hub holds them, in package form; a record the hub lacks goes.
  std::vector<RigaPackage> fatte, tolte;
  const std::string nuova = global_uid_nuovo();
  {
    LettoreHub hub(cartella);
    VLM_ASSEGNA(const Connessione* aperta, hub.apri());
    // A user's roles come back whole: with a role of a user the version touched, every role
    // the hub gives that user, also one this file never held (the hub may have moved on
    // since this file's last pull).
    std::set<std::string> utenti;
    for (const auto& x : commit) {
      if (x.entita == "user_profile" && !x.uid.empty()) utenti.insert(x.uid);
      if (x.entita != "user_role") continue;
      for (const auto* img : {&x.prima, &x.dopo}) {
        if (!*img) continue;
        auto id = (*img)->find("user_profile_id");
        if (id == (*img)->end() || !id->is_number_integer()) continue;
        VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT global_uid FROM user_profile WHERE id = ?1"));
        VLM_PROVA(s.lega(1, I(id->get<std::int64_t>())));
        VLM_ASSEGNA(bool riga, s.passo());
        if (riga) utenti.insert(s.testo(0));
      }
    }
    for (const auto& utente : utenti) {
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(*aperta,
                                      "SELECT r.global_uid FROM user_role r JOIN user_profile u "
                                      "ON u.id = r.user_profile_id WHERE u.global_uid = ?1 ORDER BY r.rowid"));
      VLM_PROVA(s.lega(1, T(utente)));
      VLM_PROVA(s.per_riga([&] { commit.push_back({"user_role", 0, s.testo(0), std::nullopt, std::nullopt}); }));
    }
    std::set<std::pair<std::string, std::string>> visti;
    for (const auto& x : commit) {
      if (x.uid.empty() || !visti.insert({x.entita, x.uid}).second) continue;
      VLM_ASSEGNA(std::optional<RigaPackage> fatta, hub.riga_creazione(x.entita, x.uid, nuova));
      if (fatta) {
        fatta->action = "update";
        fatte.push_back(std::move(*fatta));
        continue;
      }
      RigaPackage r;
      r.versionUid = nuova;
      r.entity = x.entita;
      r.entityGlobalUid = x.uid;
      r.action = "delete";
      r.before = nullptr;
      r.after = nullptr;
      tolte.push_back(std::move(r));
    }
  }
  // A record that this file's later unpushed work changes takes that work over the hub's
  // state, as the hub will once it is pushed: left alone where that work deletes it or
  // makes it, and the hub's image with its changes over it otherwise.
  {
    VLM_ASSEGNA(auto locali, righe_locali_raccogli(c));
    std::map<ChiaveRecord, std::vector<const RigaPackage*>> dopo;
    for (const auto& r : locali.second)
      if (r.entityGlobalUid) dopo[{r.entity, *r.entityGlobalUid}].push_back(&r);
    auto con_il_seguito = [&](std::vector<RigaPackage>& righe) {
      std::vector<RigaPackage> out;
      for (auto& x : righe) {
        auto it = dopo.find({x.entity, *x.entityGlobalUid});
        if (it != dopo.end()) {
          if (x.action == "delete") continue;
          bool tenuta = true;
          for (const auto* r : it->second) {
            if (r->action == "delete" || r->action == "create") {
              tenuta = false;
              break;
            }
            for (auto& [campo, valore] : riga_modifiche_elenca(*r)) x.after[campo] = std::move(valore);
          }
          if (!tenuta) continue;
        }
        out.push_back(std::move(x));
      }
      righe = std::move(out);
    };
    con_il_seguito(fatte);
    con_il_seguito(tolte);
  }
  // Users before their roles when made, roles before their users when removed.
  auto ordine = [](const RigaPackage& a, const RigaPackage& b) {
    return a.entity == "user_profile" && b.entity != a.entity;
  };
  std::stable_sort(fatte.begin(), fatte.end(), ordine);
  std::stable_sort(tolte.begin(), tolte.end(),
                   [&](const RigaPackage& a, const RigaPackage& b) { return ordine(b, a); });
  std::vector<RigaPackage> righe = std::move(tolte);
  std::move(fatte.begin(), fatte.end(), std::back_inserter(righe));
  SceltePull scelte;
  for (const auto& r : righe) scelte.righeLoro.insert({r.entity, *r.entityGlobalUid});
  VersionePackage v;
  v.versionUid = nuova;
  v.createdAt = adesso_testo();
  v.author = attore.nome;
  if (!attore.globalUid.empty()) v.authorGlobalUid = attore.globalUid;
  v.message = "Set-aside change dropped";
  return transazione_esegui(c, "BEGIN IMMEDIATE", [&]() -> Esito {
    VLM_ASSEGNA(std::int64_t applicate, righe_applica(c, {v}, righe, scelte));
    (void)applicate;
    for (const auto& s : segni) VLM_PROVA(decisione_registra(c, s, DECISIONE_SCARTATA));
    return successo();
  });
}

}  // namespace vlm::sync
