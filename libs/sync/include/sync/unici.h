#pragma once
// Records that two workstations made offline with the same value of a unique key of the
// schema (a user id, the SRS of one SIF, a setting, a membership, a link...): the incoming
// record and the local one that only this file holds become one record under the incoming
// global identifier, so that the pull never meets the key twice and the push never brings
// a second row with it to the hub. Rows that say the same thing merge silently; rows that
// differ become one conflict the user answers by keeping one side.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/letture.h"
#include "sync/pacchetto.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vlm::sync {

class LettoreHub;

// One local record that takes the identity of an incoming one.
struct Unificazione {
  std::string tabella;
  std::string uidMio;   // the local record's global uid, known to this file alone
  std::string uidLoro;  // the incoming record's global uid, which the local record takes
  std::int64_t rowid = 0;
  std::vector<std::string> colonne;  // the key the two records share
  bool uguali = false;               // same content but for ids, stamps and secrets
  std::string etichettaMia;          // the local record's label
};

// The local records that collide with an incoming one on a unique key and that no one
// else holds yet (all their commits are this file's and unpushed). With the hub's reader,
// also the records only this file still holds, with no unpushed work on them, that the hub
// lacks (its delete was excluded from an earlier pull here): such a record gives way to
// the incoming one whole (`uguali`), since nothing of this file's own is on it; its
// history stays. Reads only.
Risultato<std::vector<Unificazione>> unificazioni_rileva(const Connessione& c, const std::vector<RigaPackage>& locali,
                                                         const std::vector<RigaPackage>& in_arrivo,
                                                         LettoreHub* hub = nullptr);

// The hub's records deleted in this file's unpushed work that an answer may bring back (the
// incoming rows build beneath them) and whose unique key a record made here holds, once the
// records of `unificate` take their incoming identities (an SRS deleted with its SIF, whose
// SIF a new one made here becomes): each as an incoming row read from the hub, filed under
// the version that last changed it there. Brought back beside the record made here, the
// pull would meet the key twice under one answer and be refused; as incoming rows they meet
// that record as a record made on both sides does, in one "chiaveDoppia" question.
Risultato<Richiamati> riportabili_omonimi_raccogli(const Connessione& c, LettoreHub& hub,
                                                   const std::vector<RigaPackage>& locali,
                                                   const std::vector<RigaPackage>& in_arrivo,
                                                   const std::vector<Unificazione>& unificate);

// The local rows as they read once the local records carry the incoming identities: the
// record's uid, the "global_uid" member of its images and the references to it.
Esito righe_rinomina(const Connessione& c, std::vector<RigaPackage>& righe, const std::vector<Unificazione>& u);
Rinomine rinomine_di(const std::vector<Unificazione>& u);
// The references of one image (package form) to the records that take another identity.
Esito immagine_rinomina(const Connessione& c, const std::string& tabella, Json& img, const Rinomine& m);

// The conflicts of the unified records: each loses the conflicts found between the two sides
// and gets one "chiaveDoppia" conflict when its content differs (none when both say the same).
void conflitti_unificati(std::vector<ConflittoSync>& conflitti, const std::vector<Unificazione>& u);

// Inside the pull's transaction: every local record takes its incoming uid, and this
// file's commits of it are filed under that uid (their images keep what was typed).
Esito unificazioni_scrivi(const Connessione& c, const std::vector<Unificazione>& u);

// A row of `righe` that SQLite refused for a unique key ("db.unique") as the error `chiave`
// naming the record: {entity, entityGlobalUid, label}, the label read from the record as
// the rows leave it in `c` (its own, else the one of the record it belongs to), never its
// identifier; any other error unchanged.
Errore collisione_nominata(const Connessione& c, Errore e, const std::vector<RigaPackage>& righe,
                           std::string_view chiave);

// The local record of an incoming uid that a unification names, or none.
const Unificazione* unificazione_di(const std::vector<Unificazione>& u, const std::string& tabella,
                                    const std::string& uid_loro);

}  // namespace vlm::sync
