#pragma once
// The whole-file check that opening makes of a database file of this program (projects,
// hubs, libraries), skipped for a file still as this program last left it clean, and the
// record of the file after the program's own check or writes.
#include "core/risultato.h"
#include "db/connessione.h"
#include "db/file_verificati.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace vlm {

// What the whole-file check of an opening found: SQLite's data version at the check, and
// the file's identity as recorded, when the file was still the one recorded (so the check
// was not needed) or once the program recorded it after its own check or write.
struct ControlloIntegrita {
  std::int64_t versione_dati = 0;
  std::optional<IdentitaFileDb> registrata;
  // The marks of the file's state (see ControlloAggiunte), recorded with its identity.
  std::vector<std::int64_t> segni;
};

// For a file that others change only by appending through this program (a hub, which grows
// by the packages the team consolidates): the part added since a state this workstation
// recorded clean is read instead of the whole file.
struct ControlloAggiunte {
  // The marks of the file's present state: where what is added next begins.
  std::function<Risultato<std::vector<std::int64_t>>(const Connessione&)> segni;
  // Reads all that was added since the state recorded with `segni_prima`, `commit` commits
  // ago, the way a reader of it would: SQLite meets damage there as it would in the whole
  // check. True when the additions are exactly such commits; false (the file is then
  // checked whole) when the file's growth cannot be told apart so.
  std::function<Risultato<bool>(const Connessione&, const std::vector<std::int64_t>& segni_prima, std::uint32_t commit)>
      verifica;
};

// The whole-file check of a database file of this program (the file's length against its
// header, then PRAGMA quick_check: "project.damaged" {detail}), or none when the file is
// still as this program last left it clean. With `aggiunte`, a file recorded clean and
// grown since by commits only has its length and its additions checked instead. Runs in one
// read transaction, so that the identity, the check and the data version returned belong
// to the same state of the file.
Risultato<ControlloIntegrita> integrita_controlla(const Connessione& c, const std::filesystem::path& percorso,
                                                  const ControlloAggiunte* aggiunte = nullptr);

// After a check (or a file found as recorded) and the program's own writes since on the
// same connection: the file's identity is recorded, unless another connection committed
// since the check or the identity is the one already recorded, which `controllo` then
// holds. Called outside any transaction.
void integrita_registra_dopo_scrittura(const Connessione& c, const std::filesystem::path& percorso,
                                       ControlloIntegrita& controllo);

}  // namespace vlm
