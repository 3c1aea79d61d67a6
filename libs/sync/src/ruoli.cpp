#include "ruoli.h"

#include "core/json.h"
#include "db/versioni.h"

#include <optional>
#include <string>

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

}  // namespace

Esito ruoli_unificati_confronta(const Connessione& c, const std::vector<RigaPackage>& locali,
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
    if (qui != ruoli_in_arrivo(in_arrivo, u.uidLoro)) u.uguali = false;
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

void ruoli_seguono_utente(const std::vector<Unificazione>& unificate, const std::set<ChiaveRecord>& assorbite,
                          const std::vector<RigaPackage>& in_arrivo, SceltePull& scelte) {
  for (const auto& u : unificate) {
    if (u.tabella != "user_profile" || !assorbite.count({u.tabella, u.uidLoro})) continue;
    for (const auto& r : in_arrivo)
      if (r.entity == "user_role" && r.entityGlobalUid && utente_del_ruolo(r) == u.uidLoro)
        scelte.entitaEscluse.erase({r.entity, *r.entityGlobalUid});
  }
}

Esito ruoli_esclusi_leggi(const Connessione& c, const std::vector<RigaPackage>& in_arrivo, const SceltePull& scelte,
                          std::map<ChiaveRecord, RigaLocale>& prima) {
  for (const auto& r : in_arrivo) {
    if (r.entity != "user_role" || !r.entityGlobalUid) continue;
    const ChiaveRecord k{r.entity, *r.entityGlobalUid};
    if (!scelte.entitaEscluse.count(k) || prima.count(k)) continue;
    // A user this file passed by takes its roles with it: they stay as they are there.
    const auto utente = utente_del_ruolo(r);
    if (!utente) continue;
    VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_profile", *utente));
    if (!qui) continue;
    VLM_ASSEGNA(RigaLocale locale, riga_locale_leggi(c, k.first, k.second));
    prima.emplace(k, std::move(locale));
  }
  return successo();
}

Esito ruoli_omonimi_togli(const Connessione& c, const Connessione& hub, const std::vector<Unificazione>& unificate) {
  for (const auto& u : unificate) {
    if (u.tabella != "user_profile") continue;
    // The version that made the user here, and its author: the removal is part of it.
    VLM_ASSEGNA(Istruzione v, Istruzione::prepara(c,
                                                  "SELECT COALESCE(version_uid, ''), user, user_global_uid FROM "
                                                  "audit_log WHERE entity = 'user_profile' AND entity_global_uid = ?1 "
                                                  "AND local_seq IS NOT NULL AND pushed_in_package IS NULL "
                                                  "ORDER BY local_seq LIMIT 1"));
    VLM_PROVA(v.lega(1, T(u.uidLoro)));
    VLM_ASSEGNA(bool trovata, v.passo());
    if (!trovata) continue;
    const std::string versione = v.testo(0);
    const std::string autore = v.testo(1);
    const std::optional<std::string> autore_uid = v.testo_opzionale(2);
    std::vector<std::pair<std::int64_t, std::string>> ruoli_hub;
    {
      VLM_ASSEGNA(Istruzione s, Istruzione::prepara(hub,
                                                    "SELECT r.rowid, r.global_uid FROM user_role r JOIN user_profile p "
                                                    "ON p.id = r.user_profile_id WHERE p.global_uid = ?1"));
      VLM_PROVA(s.lega(1, T(u.uidLoro)));
      VLM_PROVA(s.per_riga([&] { ruoli_hub.emplace_back(s.intero(0), s.testo(1)); }));
    }
    for (const auto& [rowid, uid] : ruoli_hub) {
      VLM_ASSEGNA(auto qui, rowid_da_global_uid(c, "user_role", uid));
      if (qui) continue;
      VLM_ASSEGNA(std::optional<Json> img, entita_istantanea(hub, "user_role", rowid));
      if (!img) continue;
      // As this file's commits hold it: the user by its local key.
      (*img)["user_profile_id"] = u.rowid;
      VLM_PROVA(audit_registra(c, autore, autore_uid, versione, "user_role", 0, "delete", img, std::nullopt));
    }
  }
  return successo();
}

}  // namespace vlm::sync
