#pragma once
// The labels of records as the sync names them to the user: in the preview, in a
// conflict, in a refusal.
#include "core/json.h"
#include "core/risultato.h"
#include "db/connessione.h"
#include "db/versioni.h"
#include "sync/conflitti.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace vlm::sync {

// The last image of a record in this file's history (its after image, else its before
// image), or none.
Risultato<std::optional<Json>> immagine_registro_ultima(const Connessione& c, const std::string& entita,
                                                        const std::string& uid);

// Whether a member is one a label or a preview never shows: identity, stamps, secrets.
bool campo_nascosto(const std::string& entita, const std::string& campo);

// Global uid -> label of the incoming records.
using Etichette = std::unordered_map<std::string, std::string>;
std::string etichetta_di(const Json& img);
std::string etichetta_di(const std::optional<Json>& img);

// What the labels of a pull read from this file, each record read once: within one read
// transaction a record's label stays what it was at the first look.
struct LettureEtichette {
  explicit LettureEtichette(const Connessione& c) : istantanee(c) {}
  IstantaneeRipetute istantanee;
  std::map<ChiaveRecord, std::string> locali;  // the local record's label; empty when none
};

// A foreign key holding a global uid shows the label of the record it names.
Risultato<Json> valore_visualizza(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                  const std::string& entita, const std::string& campo, const Json& valore);
// The label of a record as a pull shows it, its references read as their records' labels.
Risultato<std::string> etichetta_pull(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                      const std::string& entita, const Json* img);
// The label of a record that a refusal or a conflict names, never a bare identifier: as a
// pull shows it, else the label of the record it belongs to (a comment by its SRS, a link
// by its document), else its own number or title, else its first own text.
Risultato<std::string> etichetta_record(const Connessione& c, LettureEtichette& letture, const Etichette& etichette,
                                        const std::string& entita, const Json* img);

// The label of a local record as its registers show it; empty when it is not here.
Risultato<std::string> etichetta_registro(const Connessione& c, const ChiaveRecord& k);
// The label of a local record; a record whose own members name nothing (a protection layer)
// is named through the records its references name, as the preview names it, else by the
// first characters of its uid.
Risultato<std::string> etichetta_locale(const Connessione& c, const ChiaveRecord& k);

}  // namespace vlm::sync
