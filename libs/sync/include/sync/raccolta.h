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
// A stored row image in package form (null when it is not an object).
Risultato<Json> immagine_in_global(const Connessione& c, std::string_view entita, const Json& immagine);
// The global identifiers already looked up, by referenced table and local id: the rows of
// a collection refer to the same few categories, users and parents over and over. Valid
// only while no write can change them (inside one read transaction).
using GlobaliNoti = std::map<std::pair<std::string, std::int64_t>, std::optional<std::string>>;
// The same, looking each reference up once for all the images given the same `noti`.
// With `anche_eliminati`, a reference to a record deleted since is read from the log as
// the identity it had (one `noti` serves one choice of it).
Risultato<Json> immagine_in_global_con(const Connessione& c, std::string_view entita, const Json& immagine,
                                       GlobaliNoti& noti, bool anche_eliminati = false);
// Attachment hash -> file name from the after images (members ending in "sha256" holding
// 64 hexadecimal digits), in ascending byte order of the hashes.
std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe);

}  // namespace vlm::sync
