// Business codes that two workstations numbered alike: the pull leaves them on both records
// and the preview names them.
#include "codici_condivisi.h"

#include "etichette.h"

#include "sync/letture.h"

#include "db/codici.h"
#include "db/identificatori.h"

#include <fmt/format.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vlm::sync {

namespace {

using namespace parametri;

// A code where it stands: the global uid of its scope record (empty without scope) and the code.
using Posto = std::pair<std::string, std::string>;

// The SELECT of one register's rows with their code's place, scope read as a global uid.
std::string selezione(const CodiceRegistro& k) {
  const std::string t = identificatore_sql(k.tabella);
  const std::string col = identificatore_sql(k.colonna);
  if (k.ambito.empty()) return fmt::format("SELECT r.global_uid, r.{}, '' FROM {} r", col, t);
  return fmt::format("SELECT r.global_uid, r.{}, COALESCE(s.global_uid, '') FROM {} r LEFT JOIN {} s ON s.id = r.{}",
                     col, t, identificatore_sql(k.tabellaAmbito), identificatore_sql(k.ambito));
}

}  // namespace

Risultato<Json> codici_condivisi_rileva(const Connessione& c, const std::vector<RigaPackage>& in_arrivo) {
  Json out = Json::array();
  // The state each incoming record ends in: deleted, or its newest image.
  std::map<ChiaveRecord, bool> vivi;
  for (const auto& r : in_arrivo)
    if (r.entityGlobalUid) vivi[{r.entity, *r.entityGlobalUid}] = r.action != "delete";
  const std::map<ChiaveRecord, Json> ultime = immagini_ultime(in_arrivo);
  for (const auto& k : codici_registri()) {
    // The incoming records of this register and the place their code ends in (none: deleted).
    std::map<std::string, std::optional<Posto>> finali;
    for (const auto& [chiave, vivo] : vivi) {
      if (chiave.first != k.tabella) continue;
      auto u = ultime.find(chiave);
      if (!vivo || u == ultime.end()) {
        finali[chiave.second] = std::nullopt;
        continue;
      }
      std::string ambito = k.ambito.empty() ? std::string() : json_testo(u->second, k.ambito);
      finali[chiave.second] = Posto{std::move(ambito), json_testo_rifilato(u->second, k.colonna)};
    }
    if (finali.empty()) continue;
    // The places an incoming record takes anew: made here by the pull, or moved to.
    const std::string sql = selezione(k);
    VLM_ASSEGNA(Istruzione locale, Istruzione::prepara(c, sql + " WHERE r.global_uid = ?1"));
    std::set<Posto> presi;
    for (const auto& [uid, posto] : finali) {
      if (!posto || posto->second.empty()) continue;
      VLM_PROVA(locale.reimposta());
      VLM_PROVA(locale.lega(1, T(uid)));
      VLM_ASSEGNA(bool trovata, locale.passo());
      if (!trovata || Posto{locale.testo(2), locale.testo(1)} != *posto) presi.insert(*posto);
    }
    if (presi.empty()) continue;
    VLM_ASSEGNA(Istruzione stessi,
                Istruzione::prepara(c, sql + fmt::format(" WHERE r.{} = ?1", identificatore_sql(k.colonna))));
    for (const auto& posto : presi) {
      // uid -> its image, local or incoming, for its label.
      std::map<std::string, std::optional<Json>> titolari;
      VLM_PROVA(stessi.reimposta());
      VLM_PROVA(stessi.lega(1, T(posto.second)));
      std::vector<std::string> qui;
      VLM_PROVA(stessi.per_riga([&] {
        // A local record the pull changes counts where the pull leaves it.
        if (stessi.testo(2) == posto.first && !finali.count(stessi.testo(0))) qui.push_back(stessi.testo(0));
      }));
      for (const auto& uid : qui) {
        VLM_ASSEGNA(RigaLocale l, riga_locale_leggi(c, std::string(k.tabella), uid));
        titolari[uid] = std::move(l.immagine);
      }
      for (const auto& [uid, finale] : finali)
        if (finale == posto) titolari[uid] = ultime.at({std::string(k.tabella), uid});
      if (titolari.size() < 2) continue;
      Json x = Json::object();
      x["entity"] = k.tabella;
      x["campo"] = k.colonna;
      x["codice"] = posto.second;
      Json record = Json::array();
      for (const auto& [uid, img] : titolari)
        record.push_back(Json{{"entityGlobalUid", uid}, {"etichetta", etichetta_di(img)}});
      x["record"] = std::move(record);
      out.push_back(std::move(x));
    }
  }
  return out;
}

}  // namespace vlm::sync
