// The roles of a user as one choice: a merged user keeps one side's roles whole, and an
// administrator's exclusion of a role row stands on every workstation.
#include "ruoli.h"

#include "in_sospeso.h"

#include "core/json.h"
#include "db/versioni.h"
#include "sync/autori.h"
#include "sync/hub.h"
#include "sync/raccolta.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>

namespace vlm::sync {

namespace {

using namespace parametri;

// The user a role row names (its after image, else its before image), or none.
std::optional<std::string> utente_del_ruolo(const RigaPackage& r) {
  for (const Json* img : {&r.after, &r.before}) {
    if (!img->is_object()) continue;
    auto it = img->find("user_profile_id");
    if (it != img->end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

// The role words the incoming rows leave a user holding: its role rows folded in order.
std::set<std::string> ruoli_in_arrivo(const std::vector<RigaPackage>& in_arrivo, const std::string& utente) {
  std::map<std::string, std::optional<std::string>> righe;
  for (const auto& r : in_arrivo) {
    if (r.entity != "user_role" || !r.entityGlobalUid || utente_del_ruolo(r) != utente) continue;
    auto& ruolo = righe[*r.entityGlobalUid];
    if (r.action == "delete") {
      ruolo.reset();
    } else if (r.after.is_object()) {
      if (auto it = r.after.find("role"); it != r.after.end() && it->is_string()) ruolo = it->get<std::string>();
    }
  }
  std::set<std::string> out;
  for (const auto& [_, ruolo] : righe)
    if (ruolo) out.insert(*ruolo);
  return out;
}

// The role rows (rowid, global uid, role) the hub holds for a user; none when the hub
// lacks it.
Risultato<std::vector<std::tuple<std::int64_t, std::string, std::string>>> ruoli_hub(const Connessione& hub,
                                                                                     const std::string& utente) {
  std::vector<std::tuple<std::int64_t, std::string, std::string>> out;
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                "SELECT r.rowid, r.global_uid, r.role FROM user_role r JOIN "
                                                "user_profile p ON p.id = r.user_profile_id WHERE p.global_uid = ?1"));
  VLM_PROVA(s.lega(1, T(utente)));
  VLM_PROVA(s.per_riga([&] { out.emplace_back(s.intero(0), s.testo(1), s.testo(2)); }));
  return out;
}

}  // namespace

Risultato<Richiamati> utenti_passati_raccogli(const Connessione& c, LettoreHub& hub,
                                              const std::vector<RigaPackage>& locali,
                                              const std::vector<RigaPackage>& in_arrivo) {
  Richiamati out;
  // The user ids of the users made here in unpushed work.
  std::set<std::string> fatti;
  for (const auto& r : locali)
    if (r.entity == "user_profile" && r.action == "create" && r.after.is_object())
      if (auto it = r.after.find("user_uid"); it != r.after.end() && it->is_string())
        fatti.insert(it->get<std::string>());
  if (fatti.empty()) return out;
  std::set<std::string> visti;
  for (const auto& r : in_arrivo)
    if (r.entity == "user_profile" && r.entityGlobalUid) visti.insert(*r.entityGlobalUid);
  for (const auto& r : in_arrivo) {
    if (!r.after.is_object()) continue;
    for (const auto& [nome, valore] : r.after.items()) {
      if (!valore.is_string() || nome == "global_uid") continue;
      VLM_ASSEGNA(auto chiave, chiave_esterna_trova(c, r.entity, nome));
      if (!chiave || chiave->tabellaRiferita != "user_profile") continue;
      const std::string& uid = valore.get_ref<const std::string&>();
      if (!visti.insert(uid).second) continue;
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_profile", uid));
      if (qui) continue;
      VLM_ASSEGNA(std::optional<RigaPackage> x, hub.riga_creazione("user_profile", uid, r.versionUid));
      if (!x) continue;
      auto user_uid = x->after.find("user_uid");
      if (user_uid == x->after.end() || !user_uid->is_string() || !fatti.count(user_uid->get<std::string>())) continue;
      out.righe.push_back(std::move(*x));
    }
  }
  return out;
}

Esito ruoli_unificati_confronta(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                const std::vector<RigaPackage>& in_arrivo, std::vector<Unificazione>& unificate) {
  std::set<std::string> creati_qui;
  for (const auto& r : locali)
    if (r.entity == "user_profile" && r.action == "create" && r.entityGlobalUid) creati_qui.insert(*r.entityGlobalUid);
  for (auto& u : unificate) {
    // Only a user made here in unpushed work has roles of this file's own choosing.
    if (u.tabella != "user_profile" || !u.uguali || !creati_qui.count(u.uidMio)) continue;
    std::set<std::string> qui;
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT role FROM user_role WHERE user_profile_id = ?1"));
    VLM_PROVA(s.lega(1, I(u.rowid)));
    VLM_PROVA(s.per_riga([&] { qui.insert(s.testo(0)); }));
    // The roles the hub holds for the other side's user: those of an earlier revision that
    // this file excluded count too. A user the hub lacks has the incoming rows' roles.
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(auto letti, hub.nomina(ruoli_hub(*h, u.uidLoro)));
    std::set<std::string> la;
    for (const auto& [_, uid, ruolo] : letti) la.insert(ruolo);
    VLM_ASSEGNA(auto utente_hub, rowid_da_global_uid(*h, "user_profile", u.uidLoro));
    if (!utente_hub) la = ruoli_in_arrivo(in_arrivo, u.uidLoro);
    if (qui != la) u.uguali = false;
  }
  return successo();
}

RuoliUnificati ruoli_unificati_di(const std::vector<Unificazione>& unificate, const std::string& utente,
                                  const std::vector<RigaPackage>& in_arrivo) {
  RuoliUnificati out;
  for (const auto& r : in_arrivo)
    if (r.entity == "user_role" && r.entityGlobalUid && r.after.is_object() && utente_del_ruolo(r) == utente)
      out.venuti.insert(*r.entityGlobalUid);
  for (const auto& u : unificate)
    if (u.tabella == "user_role" && out.venuti.count(u.uidLoro)) out.comuni.insert(u.uidLoro);
  return out;
}

Esito ruoli_hub_riprendi(const Connessione& c, LettoreHub& hub, const std::vector<Unificazione>& unificate,
                         const std::set<ChiaveRecord>& assorbite, const std::vector<VersionePackage>& versioni,
                         const std::vector<RigaPackage>& in_arrivo) {
  std::vector<RigaPackage> ripresi;
  for (const auto& u : unificate) {
    if (u.tabella != "user_profile" || !assorbite.count({u.tabella, u.uidLoro})) continue;
    // Filed under the version of the user's last incoming change, as it reads here.
    const RigaPackage* ultima = nullptr;
    for (const auto& r : in_arrivo)
      if (r.entity == u.tabella && r.entityGlobalUid == u.uidLoro) ultima = &r;
    if (!ultima) continue;
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(auto letti, hub.nomina(ruoli_hub(*h, u.uidLoro)));
    for (const auto& [rowid, uid, _] : letti) {
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_role", uid));
      if (qui) continue;
      VLM_ASSEGNA(std::optional<RigaPackage> x, hub.riga_creazione("user_role", rowid, uid, ultima->versionUid));
      if (x) ripresi.push_back(std::move(*x));
    }
  }
  if (ripresi.empty()) return successo();
  VLM_PROVA(righe_applica(c, versioni, ripresi, SceltePull{}));
  return successo();
}

DecisioneRuoli politica_ruoli(const FattiRuoli& f) {
  DecisioneRuoli d;
  d.escluso = f.tenutoQui;
  if (!tabella_utenti(f.entita)) return d;
  // Keeping one's own users or roles writes commits that only an administrator may push.
  d.soloAmministratore = f.tenutoQui;
  // Someone who is no administrator takes the hub's users and roles as they come.
  d.portatoDalPull = !f.amministratore && f.comeSulHub;
  if (f.entita != "user_role") return d;
  // A merged user keeps one side's roles whole.
  d.tolto = f.utenteAssorbito ? !f.venuto : f.utenteUnificatoTenuto && f.venuto && !f.comune;
  if (f.utenteAssorbito) {
    // A merged user taken whole from the other side takes its roles whole.
    d.escluso = false;
  } else if (f.ruoloDelUtenteEscluso) {
    // A user's roles are one choice: one excluded keeps all of a held user's roles here; a
    // user the pull makes has no roles here to keep, and takes its own whole.
    if (f.utenteQui)
      d.escluso = true;
    else if (f.utenteFattoDalPull)
      d.escluso = false;
  }
  return d;
}

Risultato<std::set<ChiaveRecord>> ruoli_esclusi_estendi(const Connessione& c, const std::vector<RigaPackage>& in_arrivo,
                                                        SceltePull& scelte, const std::vector<Unificazione>& unificate,
                                                        const std::set<ChiaveRecord>& assorbite) {
  std::set<std::string> assorbiti, con_escluso;
  for (const auto& u : unificate)
    if (u.tabella == "user_profile" && assorbite.count({u.tabella, u.uidLoro})) assorbiti.insert(u.uidLoro);
  for (const auto& r : in_arrivo)
    if (r.entity == "user_role" && r.entityGlobalUid && scelte.entitaEscluse.count({r.entity, *r.entityGlobalUid}))
      if (auto utente = utente_del_ruolo(r)) con_escluso.insert(*utente);
  // The facts of each user the rule asks after: held here, made by the pull.
  std::map<std::string, std::pair<bool, bool>> utenti;
  auto utente_leggi = [&](const std::string& utente) -> Risultato<std::pair<bool, bool>> {
    if (auto it = utenti.find(utente); it != utenti.end()) return it->second;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_profile", utente));
    const bool fatto = std::any_of(in_arrivo.begin(), in_arrivo.end(), [&](const RigaPackage& r) {
      return r.entity == "user_profile" && r.action == "create" && r.entityGlobalUid == utente;
    });
    return utenti[utente] = {qui.has_value(), fatto && !scelte.entitaEscluse.count({"user_profile", utente})};
  };
  std::vector<std::pair<ChiaveRecord, bool>> decisi;
  for (const auto& r : in_arrivo) {
    if (r.entity != "user_role" || !r.entityGlobalUid) continue;
    const auto utente = utente_del_ruolo(r);
    if (!utente) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    FattiRuoli f;
    f.entita = r.entity;
    f.tenutoQui = scelte.entitaEscluse.count(k) > 0;
    f.utenteAssorbito = assorbiti.count(*utente) > 0;
    f.ruoloDelUtenteEscluso = con_escluso.count(*utente) > 0;
    if (f.ruoloDelUtenteEscluso && !f.utenteAssorbito) {
      VLM_ASSEGNA(auto fatti, utente_leggi(*utente));
      std::tie(f.utenteQui, f.utenteFattoDalPull) = fatti;
    }
    decisi.emplace_back(k, politica_ruoli(f).escluso);
  }
  std::set<ChiaveRecord> aggiunte;
  for (const auto& [k, escluso] : decisi) {
    if (!escluso)
      scelte.entitaEscluse.erase(k);
    else if (scelte.entitaEscluse.insert(k).second)
      aggiunte.insert(k);
  }
  return aggiunte;
}

Risultato<bool> ruoli_fatti_qui_allinea(const Connessione& c, const Connessione& hub) {
  // The users made here in unpushed work, with the version that made each and its author.
  struct Fatto {
    std::string uid, versione, autore;
    std::optional<std::string> autore_uid;
    std::int64_t rowid = 0;
  };
  std::vector<Fatto> fatti;
  {
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                  "SELECT a.entity_global_uid, COALESCE(a.version_uid, ''), a.user, "
                                                  "a.user_global_uid, p.id FROM audit_log a JOIN user_profile p ON "
                                                  "p.global_uid = a.entity_global_uid WHERE a.entity = 'user_profile' "
                                                  "AND a.action = 'create' AND a.local_seq IS NOT NULL AND "
                                                  "a.pushed_in_package IS NULL ORDER BY a.local_seq"));
    VLM_PROVA(s.per_riga([&] {
      fatti.push_back({s.testo(0), s.testo(1), s.testo(2), s.testo_opzionale(3), s.intero(4)});
    }));
  }
  bool scritto = false;
  std::set<std::string> visti;
  for (const auto& f : fatti) {
    if (!visti.insert(f.uid).second) continue;
    std::vector<std::pair<std::int64_t, std::string>> ruoli_hub;
    {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                    "SELECT r.rowid, r.global_uid FROM user_role r JOIN user_profile p "
                                                    "ON p.id = r.user_profile_id WHERE p.global_uid = ?1"));
      VLM_PROVA(s.lega(1, T(f.uid)));
      VLM_PROVA(s.per_riga([&] { ruoli_hub.emplace_back(s.intero(0), s.testo(1)); }));
    }
    for (const auto& [rowid, uid] : ruoli_hub) {
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_role", uid));
      if (qui) continue;
      // Removed here already, by a commit not pushed yet (a pull's resolution version).
      VLM_ASSEGNA(std::string id, in_sospeso_id(c, "user_role", uid));
      VLM_ASSEGNA(std::int64_t tolto,
                  intero_seleziona(c,
                                   "SELECT COUNT(*) FROM audit_log WHERE " + in_sospeso_condizione(2) +
                                       " AND +entity = 'user_role' AND entity_global_uid = ?1 "
                                       "AND action = 'delete'",
                                   {T(uid), T(id)}));
      if (tolto > 0) continue;
      VLM_ASSEGNA(std::optional<Json> img, entita_istantanea(hub, "user_role", rowid));
      if (!img) continue;
      // As this file's commits hold it: the user by its local key.
      (*img)["user_profile_id"] = f.rowid;
      VLM_PROVA(audit_registra(c, f.autore, f.autore_uid, f.versione, "user_role", 0, "delete", img, std::nullopt));
      scritto = true;
    }
  }
  return scritto;
}

namespace {

// The role uids this file holds for a user, by the user's global uid.
Risultato<std::vector<std::pair<std::int64_t, std::string>>> ruoli_qui(const Connessione& c,
                                                                       const std::string& utente) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT rowid, global_uid FROM user_role WHERE user_profile_id = "
                                                "(SELECT id FROM user_profile WHERE global_uid = ?1)"));
  VLM_PROVA(s.lega(1, T(utente)));
  VLM_PROVA(s.per_riga([&] { out.emplace_back(s.intero(0), s.testo(1)); }));
  return out;
}

// Whether a role row of a merged user decided whole goes (`politica_ruoli`).
bool ruolo_unificato_va(bool loro, const RuoliUnificati& venuti, const std::string& uid) {
  FattiRuoli f;
  f.entita = "user_role";
  f.utenteAssorbito = loro;
  f.utenteUnificatoTenuto = !loro;
  f.venuto = venuti.venuti.count(uid) > 0;
  f.comune = venuti.comuni.count(uid) > 0;
  return politica_ruoli(f).tolto;
}

// Calls `fn(utente, loro, venuti)` for each user merged on its unique key whose answer keeps
// one side's roles whole: `loro` when the other side's user is taken, else kept as here.
template <typename F>
Esito utenti_unificati_decisi(const std::vector<Unificazione>& unificate, const std::set<ChiaveRecord>& assorbite,
                              const SceltePull& scelte, const std::vector<RigaPackage>& in_arrivo, F&& fn) {
  for (const auto& u : unificate) {
    if (u.tabella != "user_profile") continue;
    const ChiaveRecord utente{u.tabella, u.uidLoro};
    const bool loro = assorbite.count(utente) > 0;
    if (!loro && !scelte.entitaEscluse.count(utente)) continue;
    VLM_PROVA(fn(u.uidLoro, loro, ruoli_unificati_di(unificate, u.uidLoro, in_arrivo)));
  }
  return successo();
}

}  // namespace

Esito ruoli_prima_leggi(const Connessione& c, const std::vector<Unificazione>& unificate,
                        const std::set<ChiaveRecord>& assorbite, const SceltePull& scelte,
                        const std::vector<RigaPackage>& in_arrivo, const std::vector<RigaPackage>& ripresi,
                        std::map<ChiaveRecord, RigaLocale>& prima) {
  // The roles a merged user's answer removes: made here, their rows as they stand; come from
  // the other side, absent before the pull.
  VLM_PROVA(utenti_unificati_decisi(unificate, assorbite, scelte, in_arrivo,
                                    [&](const std::string& utente, bool loro, const RuoliUnificati& venuti) -> Esito {
                                      if (!loro) {
                                        for (const auto& uid : venuti.venuti)
                                          if (ruolo_unificato_va(loro, venuti, uid))
                                            prima.try_emplace({"user_role", uid});
                                        return successo();
                                      }
                                      VLM_ASSEGNA(auto ruoli, ruoli_qui(c, utente));
                                      for (const auto& [_, uid] : ruoli) {
                                        const ChiaveRecord k{"user_role", uid};
                                        if (!ruolo_unificato_va(loro, venuti, uid) || prima.count(k)) continue;
                                        VLM_ASSEGNA(RigaLocale r, riga_locale_leggi(c, k.first, k.second));
                                        prima.emplace(k, std::move(r));
                                      }
                                      return successo();
                                    }));
  // The excluded incoming role rows of a user this file holds (or brings back): a user this
  // file passed by takes its roles with it, and they stay as they are there.
  std::set<std::string> riportati;
  for (const auto& r : ripresi)
    if (r.entity == "user_profile" && r.entityGlobalUid) riportati.insert(*r.entityGlobalUid);
  for (const auto& r : in_arrivo) {
    if (r.entity != "user_role" || !r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (!scelte.entitaEscluse.count(k) || prima.count(k)) continue;
    const auto utente = utente_del_ruolo(r);
    if (!utente) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_profile", *utente));
    if (!qui && !riportati.count(*utente)) continue;
    VLM_ASSEGNA(RigaLocale locale, riga_locale_leggi(c, k.first, k.second));
    prima.emplace(k, std::move(locale));
  }
  return successo();
}

Esito ruoli_unificati_allinea(const Connessione& c, const std::vector<Unificazione>& unificate,
                              const std::set<ChiaveRecord>& assorbite, const SceltePull& scelte,
                              const std::vector<RigaPackage>& in_arrivo) {
  return utenti_unificati_decisi(unificate, assorbite, scelte, in_arrivo,
                                 [&](const std::string& utente, bool loro, const RuoliUnificati& venuti) -> Esito {
                                   VLM_ASSEGNA(auto ruoli, ruoli_qui(c, utente));
                                   for (const auto& [rowid, uid] : ruoli)
                                     if (ruolo_unificato_va(loro, venuti, uid))
                                       VLM_PROVA(
                                           comando_esegui(c, "DELETE FROM user_role WHERE rowid = ?1", {I(rowid)}));
                                   return successo();
                                 });
}

Esito conflitti_ruoli_rileva(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                             const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                             std::vector<ConflittoSync>& conflitti) {
  // The users whose roles this file's unpushed work changed, and of those, the incoming
  // role records that change them too.
  std::set<std::string> cambiati_qui;
  for (const auto& r : locali)
    if (r.entity == "user_role")
      if (auto utente = utente_del_ruolo(r)) cambiati_qui.insert(*utente);
  std::map<std::string, std::vector<ChiaveRecord>> venuti;
  for (const auto& r : in_arrivo) {
    if (r.entity != "user_role" || !r.entityGlobalUid) continue;
    const auto utente = utente_del_ruolo(r);
    if (!utente || !cambiati_qui.count(*utente)) continue;
    auto& record = venuti[*utente];
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (std::find(record.begin(), record.end(), k) == record.end()) record.push_back(k);
  }
  if (venuti.empty()) return successo();
  std::set<ChiaveRecord> in_conflitto;
  for (const auto& k : conflitti) in_conflitto.insert({k.entity, k.entityGlobalUid});
  std::set<std::string> unificati;              // users made on both sides: asked by their own conflict
  std::map<std::string, std::string> rinomine;  // a role both sides gave: local uid -> incoming uid
  for (const auto& u : unificate) {
    if (u.tabella == "user_profile") unificati.insert(u.uidLoro);
    if (u.tabella == "user_role") rinomine[u.uidMio] = u.uidLoro;
  }
  bool aggiunti = false;
  for (auto& [utente, record] : venuti) {
    if (unificati.count(utente) || in_conflitto.count({"user_profile", utente})) continue;
    if (std::any_of(record.begin(), record.end(), [&](const ChiaveRecord& k) { return in_conflitto.count(k) > 0; }))
      continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_profile", utente));
    VLM_ASSEGNA(auto sul_hub, hub.rowid("user_profile", utente));
    if (!qui || !sul_hub) continue;
    // This file's roles of the user, under the identities the incoming rows give them, then
    // the incoming rows over them, row by row, as the apply would merge them.
    std::map<std::string, std::string> righe;
    {
      VLM_ASSEGNA(Istruzione s,
                  Istruzione::prepara(c, "SELECT global_uid, role FROM user_role WHERE user_profile_id = ?1"));
      VLM_PROVA(s.lega(1, I(*qui)));
      VLM_PROVA(s.per_riga([&] {
        std::string uid = s.testo(0);
        if (auto it = rinomine.find(uid); it != rinomine.end()) uid = it->second;
        righe[uid] = s.testo(1);
      }));
    }
    std::set<std::string> miei;
    for (const auto& [_, ruolo] : righe) miei.insert(ruolo);
    for (const auto& r : in_arrivo) {
      if (r.entity != "user_role" || !r.entityGlobalUid || utente_del_ruolo(r) != utente) continue;
      if (r.action == "delete" || !r.after.is_object()) {
        righe.erase(*r.entityGlobalUid);
      } else if (auto it = r.after.find("role"); it != r.after.end() && it->is_string()) {
        righe[*r.entityGlobalUid] = it->get<std::string>();
      }
    }
    std::set<std::string> uniti;
    for (const auto& [_, ruolo] : righe) uniti.insert(ruolo);
    VLM_ASSEGNA(const Connessione* h, hub.apri());
    VLM_ASSEGNA(auto letti, hub.nomina(ruoli_hub(*h, utente)));
    std::set<std::string> loro;
    for (const auto& [_, uid, ruolo] : letti) loro.insert(ruolo);
    if (uniti == miei || uniti == loro) continue;
    ConflittoSync k;
    k.entity = "user_profile";
    k.entityGlobalUid = utente;
    k.tipo = TipoConflitto::RuoliUtente;
    k.ruoliMiei.assign(miei.begin(), miei.end());
    k.ruoliLoro.assign(loro.begin(), loro.end());
    k.legati = record;
    conflitti.push_back(std::move(k));
    aggiunti = true;
  }
  if (aggiunti) conflitti_ordina(conflitti);
  return successo();
}

Risultato<std::set<ChiaveRecord>> ruoli_risposte_applica(const Connessione& c, LettoreHub& hub,
                                                         const std::vector<ConflittoSync>& conflitti,
                                                         const SceltePull& scelte,
                                                         const std::vector<RigaPackage>& locali,
                                                         std::vector<RigaPackage>& in_arrivo) {
  std::set<ChiaveRecord> leggere;
  std::vector<RigaPackage> aggiunte;
  for (const auto& k : conflitti) {
    if (k.tipo != TipoConflitto::RuoliUtente || k.legati.empty() || !scelte.righeLoro.count(k.legati.front())) continue;
    // The incoming role records of the user, and the version of the last: the rows that
    // take this file's role changes back are filed under it.
    std::set<std::string> venuti;
    const RigaPackage* ultima = nullptr;
    for (const auto& r : in_arrivo)
      if (r.entity == "user_role" && r.entityGlobalUid && utente_del_ruolo(r) == k.entityGlobalUid) {
        venuti.insert(*r.entityGlobalUid);
        ultima = &r;
      }
    if (!ultima) continue;
    const std::string versione = ultima->versionUid;
    std::set<std::string> visti;
    for (const auto& r : locali) {
      if (r.entity != "user_role" || !r.entityGlobalUid || utente_del_ruolo(r) != k.entityGlobalUid) continue;
      const std::string& uid = *r.entityGlobalUid;
      if (venuti.count(uid) || !visti.insert(uid).second) continue;
      VLM_ASSEGNA(RigaLocale ora, riga_locale_leggi(c, r.entity, uid));
      VLM_ASSEGNA(std::optional<Json> sul_hub, hub.immagine_di(r.entity, uid));
      if (ora.immagine && !sul_hub) {
        // Given here: taken away again.
        RigaPackage x;
        x.versionUid = versione;
        x.entity = r.entity;
        x.entityGlobalUid = uid;
        x.action = "delete";
        x.before = std::move(*ora.immagine);
        x.after = Json(nullptr);
        aggiunte.push_back(std::move(x));
      } else if (!ora.immagine && sul_hub) {
        // Taken away here: given back as the hub holds it.
        VLM_ASSEGNA(std::optional<RigaPackage> x, hub.riga_creazione(r.entity, uid, versione));
        if (!x) continue;
        aggiunte.push_back(std::move(*x));
      } else {
        continue;
      }
      leggere.insert({r.entity, uid});
    }
  }
  std::move(aggiunte.begin(), aggiunte.end(), std::back_inserter(in_arrivo));
  return leggere;
}

}  // namespace vlm::sync
