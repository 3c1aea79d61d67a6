#pragma once
// The values of the schema's unique keys as the sync compares them: a key's values in an
// image, the local row holding them, and each side's rows of a record folded.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "sync/conflitti.h"
#include "sync/letture.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vlm::sync {

// The unique keys of each table that has any.
using ChiaviPerTabella = std::map<std::string, std::vector<const ChiaveUnica*>>;

// The state a record ends in after one more row: the row's changes over it, or none after
// a delete.
void stato_avanza(std::optional<Json>& stato, const RigaPackage& r);

// The local row holding the same key values as an incoming image, or none. References
// are resolved here, through the identities the records found so far will take.
Risultato<std::optional<std::pair<std::int64_t, std::string>>> riga_con_chiave(const Connessione& c,
                                                                               const ChiaveUnica& k, const Json& img,
                                                                               const Rinomine& inverse);

// One side's rows of a record, folded: the state they end in and the members they change.
struct LatoRecord {
  std::optional<Json> finale;
  std::map<std::string, Json> cambi;  // member -> the newest value the side gave it
  bool eliminata = false;
  std::optional<Json> inizio;  // the state before the side's first row, when it had one
  bool letta = false;          // a row of the record was folded
};
using Lati = std::map<ChiaveRecord, LatoRecord>;

// The records of `righe` in the tables of `tabelle`, each folded.
Lati lati_raccogli(const std::vector<RigaPackage>& righe, const ChiaviPerTabella& tabelle);

// The values of a key's columns in an image (package form); none when one is missing or
// NULL: NULLs never collide.
std::optional<std::vector<Json>> chiave_valori(const ChiaveUnica& k, const Json& img);
bool valori_uguali(const std::vector<Json>& a, const std::vector<Json>& b);

}  // namespace vlm::sync
