#pragma once
// The roles of a user travel as rows of their own (`user_role`), but a user's roles are one
// choice: after every workstation has settled, each user holds the same roles everywhere,
// and those are the roles of the side an answer kept, as a whole, or what an administrator
// chose by excluding a role change. These functions keep that rule for the pull (a user made
// on two workstations and merged, a role row excluded) and for the push (a user made here
// that takes the identity of a hub user this file passed by).
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"
#include "sync/pull.h"
#include "sync/unici.h"

#include <map>
#include <set>
#include <vector>

namespace vlm::sync {

// A user made here and elsewhere under one user id whose records say the same but whose
// roles differ is not the same user: its merge becomes a question ("chiaveDoppia"), so that
// one answer keeps one side's roles whole. Reads only; call before the local rows are renamed.
Esito ruoli_unificati_confronta(const Connessione& c, const std::vector<RigaPackage>& locali,
                                const std::vector<RigaPackage>& in_arrivo, std::vector<Unificazione>& unificate);

// The incoming role rows of a merged user: the other side's roles, and whether each is one
// that this file's user holds too (a role both sides gave, merged into one row).
struct RuoliUnificati {
  std::set<std::string> venuti;  // role uids the incoming rows give the user
  std::set<std::string> comuni;  // role uids this file's user holds under the incoming identity
};
RuoliUnificati ruoli_unificati_di(const std::vector<Unificazione>& unificate, const std::string& utente,
                                  const std::vector<RigaPackage>& in_arrivo);

// A merged user taken whole from the other side takes its roles whole: an exclusion of one
// of its incoming role rows would leave it with roles no answer chose, or none.
void ruoli_seguono_utente(const std::vector<Unificazione>& unificate, const std::set<ChiaveRecord>& assorbite,
                          const std::vector<RigaPackage>& in_arrivo, SceltePull& scelte);

// After the apply: the excluded incoming role rows of a user this file holds are read into
// the local rows before the pull, so that the resolution version lays this file's state of
// them over the hub's (a role given there and excluded here is taken away there too; one
// taken away there and excluded here is given back there). The exclusion is an
// administrator's choice: only an administrator may exclude users' records.
Esito ruoli_esclusi_leggi(const Connessione& c, const std::vector<RigaPackage>& in_arrivo, const SceltePull& scelte,
                          std::map<ChiaveRecord, RigaLocale>& prima);

// Before a push, inside the transaction that gives the local records the identities of the
// hub records they take: the hub's role rows of a user taken over that this file's user
// lacks are recorded as deleted, in the version that made the user here, so that the hub
// ends with this file's roles of it, whole.
Esito ruoli_omonimi_togli(const Connessione& c, const Connessione& hub, const std::vector<Unificazione>& unificate);

}  // namespace vlm::sync
