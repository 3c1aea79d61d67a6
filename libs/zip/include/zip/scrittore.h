#pragma once
// Writing ZIP archives: every entry compressed with Deflate (method 8) at zlib's default
// level, all entries with one MS-DOS date and time, no extra fields, no comments and no
// directory entries. Zip64 records are written only when they are needed: past 65 535
// entries, or when an offset or the central directory passes 4 GiB.
//
// The bytes go through a buffer of 8 KiB to a temporary sibling of the destination,
// which `chiudi` flushes and renames into place: an archive that is not closed leaves
// the destination as it was and its temporary file removed.
#include "core/risultato.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace vlm {

// A moment as the ZIP headers hold it (two-second resolution, years 1980 to 2107).
struct DataOraZip {
  int anno = 1980;
  int mese = 1;
  int giorno = 1;
  int ora = 0;
  int minuto = 0;
  int secondo = 0;
};

// The date and time of a timestamp text "YYYY-MM-DDTHH:MM:SS…" (the rest ignored);
// nothing when the text does not start that way or the year is outside the ZIP range.
std::optional<DataOraZip> data_ora_zip_da_testo(std::string_view testo);

class ScrittoreZip {
 public:
  // Creates the temporary sibling of `destinazione`: "io.error" when it cannot be
  // created (a missing folder, no permission).
  static Risultato<ScrittoreZip> crea(const std::filesystem::path& destinazione, const DataOraZip& momento);

  ScrittoreZip(ScrittoreZip&&) noexcept;
  ScrittoreZip& operator=(ScrittoreZip&&) noexcept;
  ~ScrittoreZip();

  // Adds one entry with these bytes. "io.error" when writing fails; "library.zip_invalid"
  // when the entry cannot be written (a name longer than 65 535 bytes, a content of
  // 4 GiB or more, a compression failure).
  Esito aggiungi(std::string_view nome, std::string_view byte);

  // Writes the central directory, flushes the file and renames it over the destination.
  Esito chiudi();

 private:
  struct Stato;
  explicit ScrittoreZip(std::unique_ptr<Stato> stato);
  std::unique_ptr<Stato> s_;
};

}  // namespace vlm
