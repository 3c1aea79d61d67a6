#pragma once
// The device library file: a SQLite file of its own ("VLML", schema version 4) with
// devices, composites and their components, and device documents with their contents.
// Every library command opens it with `libreria_apri_db` for its own duration.
#include "core/risultato.h"
#include "db/connessione.h"
#include "db/controllo_integrita.h"
#include "db/migrazioni.h"

#include <cstdint>
#include <filesystem>

namespace vlm {

// "VLML" read as a big-endian number (1447841100).
inline constexpr std::int32_t APPLICATION_ID_LIBRERIA = 0x564C4D4C;

// The four steps of a library file: 1 the tables, 2 `systematic_capability`, 3
// `proof_test_coverage`, 4 the rebuild of `library_device` that admits `sff_sil` 0.
const InsiemeMigrazioni& MIGRAZIONI_LIBRERIA();

// A connection to the library file for one command. Closing it records the file as the
// command's own writes left it (when the file was checked whole at opening, or found as
// this program had left it, and nobody else committed since): the next command, or the
// next run, skips the whole-file check unless another program wrote to the file meanwhile.
// Kept as this type until it closes: moved into a plain Connessione, it records nothing.
class ConnessioneLibreria : public Connessione {
 public:
  ConnessioneLibreria(Connessione c, std::filesystem::path percorso, ControlloIntegrita controllo);
  ConnessioneLibreria(ConnessioneLibreria&&) noexcept = default;
  ConnessioneLibreria& operator=(ConnessioneLibreria&&) = delete;
  ConnessioneLibreria(const ConnessioneLibreria&) = delete;
  ConnessioneLibreria& operator=(const ConnessioneLibreria&) = delete;
  ~ConnessioneLibreria();

 private:
  std::filesystem::path percorso_;
  ControlloIntegrita controllo_;
};

// Opens the library file at the path, creating it (and its missing folders) when the
// path does not exist, and brings it to version 4. An existing file gets its automatic
// `sff_sil` values brought up to date; a new one its `created_at` row. The file is
// opened as files from elsewhere are: plain names only (never a URI), defensive mode,
// untrusted schema off, foreign keys on, busy timeout 5000 ms. The whole-file check
// (PRAGMA quick_check) runs unless the file is still as this program last left it.
Risultato<ConnessioneLibreria> libreria_apri_db(const std::filesystem::path& percorso);

// SELECT COUNT(*) FROM library_device.
Risultato<std::int64_t> libreria_conta_dispositivi(const Connessione& c);

}  // namespace vlm
