#pragma once
// The export archive of the sibling web product (Quorvan): a ZIP holding
// "project_data.json" and the attached files. It is only ever read: entries are looked
// up by their exact stored names and read into memory within a limit; nothing in it
// is written to disk.
#include "core/json.h"
#include "core/risultato.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vlm {

// Largest "project_data.json" read: 256 MiB.
inline constexpr std::uint64_t LIMITE_DATI_EXPORT = 268435456;
// Largest attached file read: 200 MiB.
inline constexpr std::uint64_t LIMITE_ALLEGATO_EXPORT = 209715200;

// An open export archive. A default-constructed one holds no entries.
class ArchivioExport {
 public:
  ArchivioExport();
  ~ArchivioExport();
  ArchivioExport(ArchivioExport&&) noexcept;
  ArchivioExport& operator=(ArchivioExport&&) noexcept;
  ArchivioExport(const ArchivioExport&) = delete;
  ArchivioExport& operator=(const ArchivioExport&) = delete;

  struct Interno;
  explicit ArchivioExport(std::unique_ptr<Interno> interno);
  Interno* interno() const { return interno_.get(); }

 private:
  std::unique_ptr<Interno> interno_;
};

// Opens the archive: "quorvan.file_not_found" {path} when the path names nothing or a
// folder, "io.error" {detail} when it cannot be opened, "quorvan.zip_invalid" {detail}
// when its central directory cannot be read.
Risultato<ArchivioExport> export_apri_zip(const std::filesystem::path& percorso);

// The error of the ZIP reader as the import answers it: an archive that is no readable
// ZIP gives "quorvan.zip_invalid" {detail}; "io.error" and "file.too_large" stay.
Errore errore_da_zip(Errore e);

// The bytes of the entry stored under exactly this name (no change of separators or
// case), or none when there is no such entry. At most `limite` + 1 bytes are ever
// inflated: a longer entry gives "file.too_large" {max: limite}. A damaged archive or
// an encrypted entry gives "quorvan.zip_invalid" {detail}; a read failure "io.error".
Risultato<std::optional<std::string>> zip_voce_leggi(const ArchivioExport& archivio, std::string_view nome,
                                                     std::uint64_t limite);

// The root object of "project_data.json": "quorvan.not_an_export" when the entry is
// missing or its root is not an object with an object member "project";
// "file.too_large" {max} past LIMITE_DATI_EXPORT; "quorvan.json_invalid" {detail} with
// the reader's line and column when it is not JSON (nesting is bounded by the reader).
Risultato<Json> export_leggi_dati(const ArchivioExport& archivio);
// The same checks on the bytes of the entry (the archive reader's part left out).
Risultato<Json> export_dati_da_testo(std::string_view testo);

}  // namespace vlm
