#pragma once
// Reading back saved versions and the history of entities: the version list, the
// commits of one version or of one entity as history entries with a display label and
// the changed fields, and the count of unsaved changes.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// One changed field of a commit; a side that lacks the member gives null.
struct CampoModificato {
  std::string campo;
  Json prima;
  Json dopo;
};

// One audit_log row read back.
struct VoceAudit {
  std::int64_t id = 0;
  std::string ts;
  std::string utente;
  std::optional<std::string> versionUid;
  std::string entity;
  std::int64_t entityId = 0;
  std::optional<std::string> entityGlobalUid;
  std::string azione;
  std::string etichetta;
  std::vector<CampoModificato> campi;
};

// A commit that the hub would not take from its author is held on this workstation for an
// administrator's decision: it is marked as carried by a bookkeeping record of
// `sync_package` whose uid begins with this prefix. The record's `applied_at` stays empty
// until the decision; then its `signature` names it.
inline constexpr std::string_view PREFISSO_ACCANTONATA = "accantonata/";
inline constexpr std::string_view DECISIONE_RIFATTA = "rifatta";    // saved again in a new version
inline constexpr std::string_view DECISIONE_SCARTATA = "scartata";  // taken back to the hub's state

// Where the commits of one version are.
struct CommitVersione {
  std::int64_t totale = 0;
  std::int64_t nonInviati = 0;  // made here, in no package yet
  std::int64_t inAttesa = 0;    // held for an administrator's decision
  std::int64_t rifatti = 0;     // held, then saved again in a new version
  std::int64_t scartati = 0;    // held, then dropped
};

// What became of a version, from what its commits did: "pull" (received from the hub),
// "accantonata" (some commit held for an administrator), "locale" (some commit in no package
// yet), "scartata" (held and dropped), "rifatta" (held and redone: a new version carries
// it), "inviata" (every commit reached the hub, or was settled by a pull that took the hub's
// record in its place; also a version without commits). The first that holds, in this order.
std::string_view versione_stato(std::string_view origine, const CommitVersione& commit);

// One saved version as listed.
struct VersioneInfo {
  std::string versionUid;
  std::string creataIl;
  std::string autore;
  std::string messaggio;
  std::string origine;
  std::int64_t modifiche = 0;
  bool inviata = false;  // every commit reached the hub, no commit at all, or received by a pull
  std::string stato;     // `versione_stato`
};

// Up to `limite` versions, newest first (by local version id); a negative limit lists all.
Risultato<std::vector<VersioneInfo>> versioni_elenca(const Connessione& c, std::int64_t limite);

// The commits of one version in commit order; an unknown identifier gives an empty list.
Risultato<std::vector<VoceAudit>> audit_voci_leggi(const Connessione& c, std::string_view version_uid);
// The commits of one entity, newest first. The caller checks the table name.
Risultato<std::vector<VoceAudit>> audit_voci_leggi(const Connessione& c, std::string_view tabella,
                                                   std::int64_t entity_id);

// The ids of the audit rows filed under the global identifier bound to parameter `n`, as a
// query for `id IN (…)`. The index on that identifier holds only the rows that travelled
// (pulled, or pushed from here), which SQLite matches to a query only when its condition says
// so; the commits not pushed yet are read through their own index, which holds each one's
// identifier. A bare `entity_global_uid = ?` would read the whole history instead. Callers
// that also filter by table write it `+entity = ?`, so that the ids drive the search.
std::string audit_id_di_global_uid(int n);

// The current row of a history query (id, ts, user, version_uid, entity, entity_id,
// entity_global_uid, action, before_json, after_json) as an entry. A snapshot text
// that does not parse counts as absent.
VoceAudit voce_audit_da_riga(const Istruzione& s);

// A short label from the first one or two identifying members of the after snapshot
// (else the before one), joined by " — "; empty when none is a non-empty text.
std::string entita_etichetta(const std::optional<Json>& prima, const std::optional<Json>& dopo);
// The label of one image (empty when it is not an object), as entita_etichetta gives it.
std::string entita_etichetta_di(const Json& immagine);

// The members that differ between the two sides (byte order of name), leaving out the
// identity and stamp columns and changes between null and the empty text.
std::vector<CampoModificato> campi_modificati(const std::optional<Json>& prima, const std::optional<Json>& dopo);

// The number of entities changed since the last saved version.
Risultato<std::int64_t> modifiche_non_salvate_conta(const Connessione& c);

}  // namespace vlm
