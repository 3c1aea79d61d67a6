#pragma once
// The roles of a user travel as rows of their own (`user_role`), but a user's roles are one
// choice: after every workstation has settled, each user holds the same roles everywhere,
// and those are the roles of the side an answer kept, as a whole (an administrator who
// excludes a role change keeps this file's). These functions keep that rule for the pull (a
// user made on two workstations and merged, a role row excluded) and for the push (a user
// made here that takes the identity of a hub user this file passed by).
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/applica.h"
#include "sync/conflitti.h"
#include "sync/letture.h"
#include "sync/pacchetto.h"
#include "sync/unici.h"

#include "lettore_hub.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace vlm::sync {

// The users the incoming rows name (the author of a change, the user of a role) that this
// file passed by (excluded from an earlier pull) and that hold the user id of a user made
// here in unpushed work: as incoming rows read from the hub, filed under the version of the
// first row naming each, so that the pull merges the two users under one question instead
// of meeting the user id twice.
Risultato<Richiamati> utenti_passati_raccogli(const Connessione& c, LettoreHub& hub,
                                              const std::vector<RigaPackage>& locali,
                                              const std::vector<RigaPackage>& in_arrivo);

// A user made here and elsewhere under one user id whose records say the same but whose
// roles differ is not the same user: its merge becomes a question ("chiaveDoppia"), so that
// one answer keeps one side's roles whole. The other side's roles are those the hub holds.
// Reads only; call before the local rows are renamed.
Esito ruoli_unificati_confronta(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                                const std::vector<RigaPackage>& in_arrivo, std::vector<Unificazione>& unificate);

// The incoming role rows of a merged user: the other side's roles, and whether each is one
// that this file's user holds too (a role both sides gave, merged into one row).
struct RuoliUnificati {
  std::set<std::string> venuti;  // role uids the incoming rows give the user
  std::set<std::string> comuni;  // role uids this file's user holds under the incoming identity
};
RuoliUnificati ruoli_unificati_di(const std::vector<Unificazione>& unificate, const std::string& utente,
                                  const std::vector<RigaPackage>& in_arrivo);

// After the apply and after the roles made here for it went: a merged user taken whole
// from the other side takes the roles the hub holds for it, also those that an earlier
// pull here excluded with the other side's user, which no package brings again. Applied
// as pulled rows, filed under the version of the user's last incoming change.
Esito ruoli_hub_riprendi(const Connessione& c, LettoreHub& hub, const std::vector<Unificazione>& unificate,
                         const std::set<ChiaveRecord>& assorbite, const std::vector<VersionePackage>& versioni,
                         const std::vector<RigaPackage>& in_arrivo);

// The roles rule, in one place: what becomes of a user or role record that a pull meets,
// from the facts the phases read about it. Pure: every history of users and roles is one
// row of its table test.
struct FattiRuoli {
  std::string entita;          // the record's table
  bool amministratore = true;  // the one pulling is an active administrator
  bool tenutoQui = false;      // the answers keep this file's state of it ("keep mine", excluded)
  bool comeSulHub = false;     // after the apply it stands as the hub holds it
  // A role row: its user merged on its user id and taken whole from the other side; an
  // incoming role row of its user excluded by the answers; its user held here; its user
  // made by the pull, that creation not excluded.
  bool utenteAssorbito = false;
  bool ruoloDelUtenteEscluso = false;
  bool utenteQui = false;
  bool utenteFattoDalPull = false;
  // A role row of a merged user that the answer keeps here: whether the row came with the
  // other side's user, and whether both sides gave it.
  bool utenteUnificatoTenuto = false;
  bool venuto = false;
  bool comune = false;
};
struct DecisioneRuoli {
  bool soloAmministratore = false;  // the answer that keeps it is an administrator's alone
  bool escluso = false;             // the apply passes over its incoming rows
  bool portatoDalPull = false;      // no resolution commit: its unpushed commits are carried by the pull
  bool tolto = false;               // a role row of a merged user: removed after the apply
};
// A user's roles are one choice. Keeping one's own users or roles is an administrator's
// choice (the commits it writes only an administrator may push); someone who is no
// administrator takes the hub's users and roles as they come. A merged user taken whole from
// the other side takes its roles whole. An excluded incoming role row of a user this file
// holds keeps all of that user's roles as they are here, so that the resolution version gives
// the others this file's set whole: alone, it could leave a set no side chose, or none. A
// merged user keeps one side's roles whole: taken from the other side, the roles made here go;
// kept, those that came with the other side's user go, but for a role both sides gave. A
// user the pull makes has no roles here to keep: it takes its roles whole, as excluding them
// would leave it without a role here and, through the resolution version, everywhere.
DecisioneRuoli politica_ruoli(const FattiRuoli& f);

// Applies the roles rule to the exclusions of the incoming role rows, after the answers:
// returns the role rows it adds to them. `unificate` and `assorbite` name the merged users
// taken whole from the other side.
Risultato<std::set<ChiaveRecord>> ruoli_esclusi_estendi(const Connessione& c, const std::vector<RigaPackage>& in_arrivo,
                                                        SceltePull& scelte,
                                                        const std::vector<Unificazione>& unificate = {},
                                                        const std::set<ChiaveRecord>& assorbite = {});

// Before the apply, with the rest of the state before the pull: the role rows that the
// answers make the resolution version record, read into `prima` (what is already there
// stays). A merged user taken whole from the other side loses the roles made here for it,
// read as they stand; one kept here loses those that came with the other side's user,
// absent before the pull (`ruoli_unificati_allinea`). The excluded incoming role rows of a
// user this file holds, or that `ripresi` brings back, are read too, so that the resolution
// version lays this file's state of them over the hub's (a role given there and excluded
// here is taken away there too; one taken away there and excluded here is given back
// there). The exclusion is an administrator's choice: only an administrator may exclude
// users' records.
Esito ruoli_prima_leggi(const Connessione& c, const std::vector<Unificazione>& unificate,
                        const std::set<ChiaveRecord>& assorbite, const SceltePull& scelte,
                        const std::vector<RigaPackage>& in_arrivo, const std::vector<RigaPackage>& ripresi,
                        std::map<ChiaveRecord, RigaLocale>& prima);

// Before a push, inside the transaction that gives the local records the identities of the
// hub records they take: a user made here in unpushed work that the hub holds under the
// same identity (taken over from a user this file passed by, or kept against the other
// side's) reaches the hub with this file's roles whole. The hub's role rows of it that this
// file lacks are recorded as deleted, in the version that made the user here. Whether
// anything was written.
Risultato<bool> ruoli_fatti_qui_allinea(const Connessione& c, const Connessione& hub);

// After the apply: a user made here and elsewhere under one user id takes one side whole,
// its roles with it: taken from the other side, the roles made here for it go; kept, the
// roles that came with the other side's user go. The resolution version records each
// removal (their state before the pull is read by `ruoli_prima_leggi`), so the hub and the
// other workstations end with the roles of the side the answer chose, and no role reaches a
// workstation whose user did not choose it.
Esito ruoli_unificati_allinea(const Connessione& c, const std::vector<Unificazione>& unificate,
                              const std::set<ChiaveRecord>& assorbite, const SceltePull& scelte,
                              const std::vector<RigaPackage>& in_arrivo);

// The roles of one user that both sides changed, where the two changes merged row by row
// would leave a set neither side holds (the administrator role taken away there, team
// member here, and none left): one "ruoliUtente" conflict on the user, whose answer keeps
// one side's set whole. A user made or merged on both sides is asked about by its own
// conflict. Call after the local rows are renamed. Reads only.
Esito conflitti_ruoli_rileva(const Connessione& c, LettoreHub& hub, const std::vector<RigaPackage>& locali,
                             const std::vector<RigaPackage>& in_arrivo, const std::vector<Unificazione>& unificate,
                             std::vector<ConflittoSync>& conflitti);

// What the answer to a user's roles conflict makes of them. Kept here, the user's incoming
// role rows are excluded (`scelte_pull_costruisci`), and the resolution version lays this
// file's set over the hub's. Taken from the other side, each role row this file's unpushed
// work made or took away, and that the incoming rows leave alone, goes back to the state the
// hub holds, as incoming rows added to `in_arrivo`. Returns those records: the hub holds
// them as they end, so their unpushed commits never travel (the resolution version reads
// none of them, and the pull marks their commits as carried).
Risultato<std::set<ChiaveRecord>> ruoli_risposte_applica(const Connessione& c, LettoreHub& hub,
                                                         const std::vector<ConflittoSync>& conflitti,
                                                         const SceltePull& scelte,
                                                         const std::vector<RigaPackage>& locali,
                                                         std::vector<RigaPackage>& in_arrivo);

}  // namespace vlm::sync
