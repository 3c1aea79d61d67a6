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
    // The incoming records of this register (adjacent in the ordered map) and the place their
    // code ends in (none: deleted).
    std::map<std::string, std::optional<Posto>> finali;
    for (auto it = vivi.lower_bound({std::string(k.tabella), std::string()});
         it != vivi.end() && it->first.first == k.tabella; ++it) {
      const auto& [chiave, vivo] = *it;
      auto u = ultime.find(chiave);
      if (!vivo || u == ultime.end()) {
        finali[chiave.second] = std::nullopt;
        continue;
      }
      std::string ambito = k.ambito.empty() ? std::string() : json_testo(u->second, k.ambito);
      finali[chiave.second] = Posto{std::move(ambito), json_testo_rifilato(u->second, k.colonna)};
    }
    if (finali.empty()) continue;
    // The incoming records by the place they end in, gathered once.
    std::map<Posto, std::vector<std::string>> per_posto;
    for (const auto& [uid, posto] : finali)
      if (posto) per_posto[*posto].push_back(uid);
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
    // The records here that hold a code, found through the index on the code (and, for a code
    // unique within its scope, on the scope after it): each code costs its holders, never the
    // whole register. A place without scope record is matched on the code alone.
    const std::string col = identificatore_sql(k.colonna);
    VLM_ASSEGNA(Istruzione stessi, Istruzione::prepara(c, sql + fmt::format(" WHERE r.{} = ?1", col)));
    std::optional<Istruzione> stessi_qui;
    if (!k.ambito.empty()) {
      VLM_ASSEGNA(Istruzione q, Istruzione::prepara(c, sql + fmt::format(" WHERE r.{} = ?1 AND r.{} = (SELECT id FROM "
                                                                         "{} WHERE global_uid = ?2)",
                                                                         col, identificatore_sql(k.ambito),
                                                                         identificatore_sql(k.tabellaAmbito))));
      stessi_qui = std::move(q);
    }
    for (const auto& posto : presi) {
      // uid -> its image, local or incoming, for its label.
      std::map<std::string, std::optional<Json>> titolari;
      Istruzione& q = stessi_qui && !posto.first.empty() ? *stessi_qui : stessi;
      VLM_PROVA(q.reimposta());
      VLM_PROVA(q.lega(1, T(posto.second)));
      if (&q != &stessi) VLM_PROVA(q.lega(2, T(posto.first)));
      std::vector<std::string> qui;
      VLM_PROVA(q.per_riga([&] {
        // A local record the pull changes counts where the pull leaves it.
        if (q.testo(2) == posto.first && !finali.count(q.testo(0))) qui.push_back(q.testo(0));
      }));
      for (const auto& uid : qui) {
        VLM_ASSEGNA(RigaLocale l, riga_locale_leggi(c, std::string(k.tabella), uid));
        titolari[uid] = std::move(l.immagine);
      }
      for (const auto& uid : per_posto.at(posto)) titolari[uid] = ultime.at({std::string(k.tabella), uid});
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
