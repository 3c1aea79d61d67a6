#pragma once
// Who may change users and roles, and what becomes of a saved version whose user or role
// change the hub will not take.
//
// Only an active administrator changes users and roles. The roles are followed through the
// rows of a package in order, so that a promotion or a demotion saved in one version counts
// for the versions after it. Before a push, the user and role commits of a version whose
// author the hub would refuse are set aside: they stay in this file's history, readable,
// never pushed, and the rest of the work goes on. An administrator of this workstation
// then redoes the change under their own name or drops it (the record takes the hub's
// state again).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "sync/pacchetto.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vlm::sync {

// The user and role tables that only an administrator changes.
bool tabella_utenti(std::string_view entita);

// The users' active flags and the administrator roles of a database, followed row by row.
class AutoritaUtenti {
 public:
  static Risultato<AutoritaUtenti> leggi(const Connessione& c);
  // Why the author may not change users or roles ("autore_sconosciuto", "disattivato",
  // "non_amministratore"), or none when they may.
  std::optional<std::string> motivo(const std::optional<std::string>& autore) const;
  // Follows one row of a user or role table (other rows change nothing).
  void applica(const RigaPackage& r);

 private:
  std::map<std::string, bool> attivi_;                 // user global uid -> active
  std::map<std::string, std::string> amministratori_;  // administrator role row -> user global uid
};

// The set-aside rule, in one place: whether a push keeps a row of this file's unpushed work
// back, from the facts the push reads about it. Pure: each history is one row of its table
// test. A user or role change whose version's author the hub would refuse is set aside;
// so is a later role change of a user whose roles a waiting version sets (a user's roles
// are one choice), a row of a record whose making waits and that the hub lacks, and a row
// that names such a record through a key that may not be left empty.
struct FattiAccantonamento {
  bool tabellaUtenti = false;  // the row changes a user or a role
  // Why its version's author may not change users or roles (`AutoritaUtenti::motivo`).
  std::optional<std::string> motivoAutore = std::nullopt;
  bool ruoloDiUtenteInAttesa = false;  // a role row saved after a waiting version that sets its user's roles
  bool recordInAttesa = false;         // its record's making waits, and the hub lacks it
  bool nominaRecordInAttesa = false;   // it names such a record through a key that may not be left empty
};
bool politica_accantonamento(const FattiAccantonamento& f);

// A version whose user or role change its author may not make.
struct RifiutoAutore {
  std::string versionUid;
  std::string entita;  // the first user or role table it changes
  std::string motivo;
};

// The versions of the rows (in order) refused, each checked when its first user or role row
// comes, against the roles as the earlier rows left them; the rows of the versions taken
// are followed, those of the refused ones are not.
std::vector<RifiutoAutore> autori_rifiutati(AutoritaUtenti& autorita, const std::vector<VersionePackage>& versioni,
                                            const std::vector<RigaPackage>& righe);

// "sync.forbidden_change" {package, entity}.
Errore cambio_vietato(const std::string& pacchetto, const std::string& entita);

// A version set aside here: its user and role commits stay out of every push until an
// administrator redoes or drops them.
struct VersioneAccantonata {
  std::string versione;
  std::string creataIl;
  std::string autore;
  std::string messaggio;
  std::string motivo;
  std::int64_t modifiche = 0;
  std::string accantonataIl;
};
Json accantonate_json(const std::vector<VersioneAccantonata>& v);

// Before a push: sets aside, against the hub database `hub`, the user and role commits of
// the collected versions whose author the hub would refuse; returns the versions set aside
// now (none: the collected rows stand).
Risultato<std::vector<VersioneAccantonata>> accantonamenti_esegui(const Connessione& c, const Connessione& hub,
                                                                  const std::vector<VersionePackage>& versioni,
                                                                  const std::vector<RigaPackage>& righe);

// A commit of a version set aside here and still waiting for a decision, naming its record
// by global uid: its local sequence, table, record, set-aside mark and action, and for a
// role the global uid of its user (none for other tables, or a user not held here).
struct CommitInAttesa {
  std::int64_t seq = 0;
  std::string entita;
  std::string uid;
  std::string segno;
  std::string azione;
  std::optional<std::string> utente;
};
// Those commits in the order of their saving, read from the set-aside records and the
// commits they mark: none, at the cost of one look, in a file that set nothing aside.
Risultato<std::vector<CommitInAttesa>> commit_in_attesa_leggi(const Connessione& c);

// Before a push, after the versions set aside: a record the hub lacks whose creation is set
// aside cannot be named by a row that may not leave it empty. Such rows wait with that
// version (their commits join its own, every later commit of theirs too), and its redo
// carries them. So does a later change of the roles of a user whose roles a waiting version
// sets: a user's roles are one choice. Returns whether any of the collected rows `righe`
// was held back.
Risultato<bool> riferimenti_accantonati_trattieni(const Connessione& c, const Connessione& hub,
                                                  const std::vector<RigaPackage>& righe);

// Before a push under `pusher` of the rows `righe`: a pusher the hub does not know, and the
// rows do not make, because the version that makes them is set aside here, could push
// nothing the hub takes. "sync.pusher_set_aside"
// {version, message, author} names the oldest such version; an administrator redoes it (or
// drops it), and meanwhile pushes the other work under their own name.
Esito pusher_accantonato_verifica(const Connessione& c, const Connessione& hub,
                                  const std::optional<std::string>& pusher, const std::vector<RigaPackage>& righe);

// Before a push under `pusher` of the rows `righe`: the hub takes a package only from a user
// it holds active and with a role once the package's rows are applied. A pusher it would
// not take (deactivated there, by another workstation or by this push's own rows, or
// unknown) is refused before anything is written: "sync.pusher_disabled" {user}. Another
// user pushes the work; an administrator makes the user active again, or redoes a set-aside
// version of that user.
Esito pusher_abilitato_verifica(const Connessione& c, const Connessione& hub, const std::optional<std::string>& pusher,
                                const std::vector<RigaPackage>& righe);

// The versions set aside here and not yet redone or dropped, oldest first.
Risultato<std::vector<VersioneAccantonata>> accantonate_elenca(const Connessione& c);

// Records the set-aside change again as a new version of `attore` (an administrator), from
// the state before it to the records as they stand here; the next push sends it.
// "sync.set_aside_unknown" {version} when that version is not set aside here.
Esito accantonata_rifai(const Connessione& c, const Attore& attore, const std::string& versione);

// Drops the set-aside change: its records take the state the hub holds (a record the hub
// lacks is removed), recorded as a version from the hub, never pushed. Refuses unsaved
// changes. "sync.set_aside_unknown" {version} when that version is not set aside here.
Esito accantonata_scarta(const Connessione& c, const Attore& attore, const std::string& versione);

}  // namespace vlm::sync
