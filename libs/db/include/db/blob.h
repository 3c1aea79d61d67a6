#pragma once
// Attachment content stored once per file in the `blob` table, addressed by the
// SHA-256 of the bytes, and the checks every uploaded file passes.
//
// Project files and library files define `blob` with the same columns, so every
// operation here works on whichever connection it is given.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Largest file accepted for upload: 200 MiB (exactly this size passes).
inline constexpr std::uint64_t FILE_DIMENSIONE_MASSIMA = 209715200;

// The 14 extensions accepted for upload, lower case.
const std::vector<std::string_view>& ESTENSIONI_AMMESSE();

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256_hex(std::string_view byte);

// The last component of a stored name; both separators count, so no folder part
// survives. A drive prefix ("C:"), trailing separators and "." components name no
// file; a name that ends in ".." or has nothing left gives "file".
std::string nome_file_finale(std::string_view nome);

// The extension of a file name (text after the last "."), with ASCII letters in lower
// case; empty when the name has no "." or ends with one.
std::string estensione_da_nome(std::string_view nome);

// MIME type by extension; "application/octet-stream" for any other or none.
std::string_view mime_da_nome(std::string_view nome);

// A file name as stored and later written to disk holds no control character (U+0000 to
// U+001F, U+007F to U+009F): a NUL would end the name where the system reads it, after
// the extension was checked on the whole ("a.sh\0.pdf" passes as ".pdf" and is written
// as "a.sh"), and a line break or an escape misleads whoever reads the name.
// "file.invalid_name" {name: the name with each such character shown as U+FFFD}.
Esito nome_file_verifica(std::string_view nome);

// The name first (nome_file_verifica), then the extension among the 14 allowed
// ("file.extension_not_allowed" {name}), then size at
// most FILE_DIMENSIONE_MASSIMA ("file.too_large" {max}). Takes the size only, so a
// caller checks a file before reading it.
Esito file_caricabile_verifica(std::string_view nome, std::uint64_t dimensione);

// A file the user picked on disk: its name (the path's last component, invalid UTF-8
// replaced by U+FFFD) and all its bytes.
struct FileLocale {
  std::string nome;
  std::string contenuto;
};

// Reads a file the user picked, for an upload: the size is checked first
// ("file.too_large" {max: FILE_DIMENSIONE_MASSIMA}, nothing read), then the name
// ("file.invalid_path" when the path has no last component, as "dir/.." or "/"), then
// the content of a regular file only, never more than the limit plus one byte.
// Other failures give "io.error" {detail}.
Risultato<FileLocale> file_locale_leggi(const std::filesystem::path& percorso);

// Stores the bytes (once per content) and returns their hash. A content already stored
// keeps its row, MIME type and time.
Risultato<std::string> blob_salva(const Connessione& c, std::string_view nome, std::string_view contenuto);

// Stores the bytes only when their hash equals the announced one, byte for byte;
// otherwise "file.hash_mismatch" {sha256: the announced hash} and nothing is stored.
Esito blob_salva_verificato(const Connessione& c, std::string_view nome, std::string_view sha256_annunciato,
                            std::string_view contenuto);

// The stored bytes, or "file.content_missing" {sha256}.
Risultato<std::string> blob_leggi(const Connessione& c, std::string_view sha256);

Risultato<bool> blob_esiste(const Connessione& c, std::string_view sha256);

// Hashes that a project file refers to (document files, SRS attachments, the report
// logo) whose content it lacks; no duplicates, in no particular order.
Risultato<std::vector<std::string>> blob_referenziati(const Connessione& c);

}  // namespace vlm
