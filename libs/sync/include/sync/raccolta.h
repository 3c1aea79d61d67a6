#pragma once
// The saved, not yet pushed commits of a project file in package form: no local ids,
// references carried as the referenced rows' global uids.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/pacchetto.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm::sync {

// Rows in ascending local_seq; versions in order of first appearance.
Risultato<std::pair<std::vector<VersionePackage>, std::vector<RigaPackage>>> righe_locali_raccogli(
    const Connessione& c);
// The collected rows put in the order in which the hub can apply them:
// - the earlier rows of a record whose last row deletes it are left out: the record ends
//   deleted, and on the hub it may already be gone with its parent, where an earlier
//   update (which would insert it again) cannot be applied;
// - a row that creates a record goes ahead of the first row that refers to it, so that a
//   parent re-created by a conflict resolution travels before the children saved under it
//   earlier.
// Otherwise the order stays; versions left without rows are dropped.
Esito righe_ordina_per_invio(const Connessione& c, std::vector<VersionePackage>& versioni,
                             std::vector<RigaPackage>& righe);
// A stored row image in package form (null when it is not an object).
Risultato<Json> immagine_in_global(const Connessione& c, std::string_view entita, const Json& immagine);
// The global identifiers already looked up, by referenced table and local id: the rows of
// a collection refer to the same few categories, users and parents over and over. Valid
// only while no write can change them (inside one read transaction).
using GlobaliNoti = std::map<std::pair<std::string, std::int64_t>, std::optional<std::string>>;
// The same, looking each reference up once for all the images given the same `noti`.
Risultato<Json> immagine_in_global_con(const Connessione& c, std::string_view entita, const Json& immagine,
                                       GlobaliNoti& noti);
// Attachment hash -> file name from the after images (members ending in "sha256" holding
// 64 hexadecimal digits), in ascending byte order of the hashes.
std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe);

}  // namespace vlm::sync
