#pragma once
// Records both sides changed in different fields whose changes, merged field by field, would
// meet another record's unique key: offered as one question instead.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/unici.h"

#include <vector>

namespace vlm::sync {

// Records changed on both sides in different fields whose two changes, merged field by
// field, would give them the value of a unique key that neither side gave them and that
// another record holds once the pull is applied (a link moved to another document here and
// to another SIF there, onto the pair another link holds): each becomes one "chiaveDoppia"
// conflict naming that other record (`etichettaAltro`), in place of its field conflicts, so
// that one answer keeps one side's record whole. That other record may be one this file
// deleted that "take theirs" on its delete brings back (`rilevati.ripristini`). This file
// holds the records of `unificate` under their own uids still. Reads only.
Esito conflitti_chiavi_unite(const Connessione& c, const std::vector<RigaPackage>& locali,
                             const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                             ConflittiPull& rilevati);

}  // namespace vlm::sync
