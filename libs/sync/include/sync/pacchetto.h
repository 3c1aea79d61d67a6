#pragma once
// The signed package: the records that carry one workstation's saved versions and
// commits, their canonical JSON text, the SHA-256 content hash and the HMAC-SHA256
// signature keyed with the project's synchronisation secret, and the checks on receipt.
#include "core/json.h"
#include "core/risultato.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlm::sync {

struct PackageMeta {
  std::string packageUid;
  std::string projectFingerprint;
  std::int64_t baseRevision = 0;
  std::optional<std::string> fromUserGlobalUid;
  std::string createdAt;
  std::int64_t schemaVersion = 1;
};

struct VersionePackage {
  std::string versionUid;
  std::string createdAt;
  std::string author;
  std::optional<std::string> authorGlobalUid;
  std::string message;
};

// `before` and `after` hold an object, or null when there is none.
struct RigaPackage {
  std::int64_t localSeq = 0;
  std::string versionUid;
  std::string entity;
  std::optional<std::string> entityGlobalUid;
  std::string action;
  Json before;
  Json after;
};

struct Package {
  PackageMeta meta;
  std::vector<VersionePackage> versioni;
  std::vector<RigaPackage> righe;
};

// Records read from the hub's database as incoming rows, with the versions they are filed
// under: what an earlier exclusion here left for the hub alone to supply.
struct Richiamati {
  std::vector<VersionePackage> versioni;
  std::vector<RigaPackage> righe;
  // Adds `riga` filed under `versione`, and the version unless it is there already.
  void aggiungi(RigaPackage riga, VersionePackage versione);
};

struct PackageFirmato {
  Package package;
  std::string contentHash;
  std::string signature;
  // The canonical text the hash and signature were computed over, kept by
  // `pacchetto_firma` so that writing and checking the package just signed do not
  // serialise it again; empty for a package read from a file, whose checks serialise
  // what was read.
  std::string canonico;
};

// A double in the package layout: the fewest digits that read back, 100.0, 1e+16, 1e-6,
// 0.00001, -0.0; not finite gives "null".
std::string numero_pacchetto_testo(double valore);
// Appends the canonical text of any JSON value: compact, object members in ascending
// byte order of their names (at every depth), doubles in the package layout.
void json_canonico_aggiungi(std::string& out, const Json& valore);

// The canonical text of the content.
std::string pacchetto_serializza(const Package& p);
// Hash and signature over the canonical text; the key is the bytes of the secret text.
PackageFirmato pacchetto_firma(Package p, std::string_view segreto);
// The bytes of the package file: {"package":<canonical>,"contentHash":…,"signature":…}.
std::string pacchetto_file_testo(const PackageFirmato& f);
// Writes the file "<packageUid>.json" into the hub's "incoming" (created when missing)
// and returns its path; `impronta_file`, when given, receives the SHA-256 of the bytes
// written, as lower-case hexadecimal digits.
Risultato<std::filesystem::path> pacchetto_scrivi(const std::filesystem::path& cartella, const PackageFirmato& f,
                                                  std::string* impronta_file = nullptr);
// The bytes of a package file as records; any fault gives "json.error" (callers report
// "sync.malformed_package").
Risultato<PackageFirmato> pacchetto_leggi(std::string_view byte);
// The checks on receipt, in order: fingerprint, content hash, signature, format
// version, each row's entity and action.
Esito pacchetto_verifica(const PackageFirmato& f, std::string_view segreto, std::string_view impronta);

// HMAC-SHA256 of the data as 64 lower-case hexadecimal digits.
std::string hmac_sha256_hex(std::string_view chiave, std::string_view dati);

}  // namespace vlm::sync
