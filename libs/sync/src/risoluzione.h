#pragma once
// The pull's resolution version: what the answers kept here, recorded as a version of this
// file so that the push carries it to the hub.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/letture.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vlm::sync {

// The state of a record before the pending commits `mie`, from its state here: each field
// they changed takes its value before the first of them, and what earlier pulls brought
// stays. None when they made the record.
std::optional<Json> righe_disfa(std::optional<Json> stato, const std::vector<const RigaPackage*>& mie);

// With `utenti_dal_hub` (the one resolving is no administrator, who alone records a change
// of users and roles): a user or role record that ends as the hub holds it gets no commit,
// and is added to the set, so that its unpushed commits stay here as carried by the pull.
Risultato<std::int64_t> versione_risoluzione_scrivi(
    const Connessione& c, const Attore& attore, const std::map<ChiaveRecord, RigaLocale>& prima,
    const std::vector<RigaPackage>& locali, const std::vector<RigaPackage>& in_arrivo,
    const std::set<ChiaveRecord>& assenti_loro,
    const std::map<ChiaveRecord, std::map<std::string, std::string>>& nulli_loro,
    std::set<ChiaveRecord>* utenti_dal_hub = nullptr);

}  // namespace vlm::sync
