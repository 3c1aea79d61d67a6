#pragma once
// The saved, not yet pushed commits of a project file in package form: no local ids,
// references carried as the referenced rows' global uids.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/letture.h"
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
// Attachment hash -> file name from the after images (members ending in "sha256" holding
// 64 hexadecimal digits), in ascending byte order of the hashes.
std::map<std::string, std::string> allegati_riferiti_raccogli(const std::vector<RigaPackage>& righe);

}  // namespace vlm::sync
