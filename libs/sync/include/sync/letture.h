#pragma once
// The look-ups every room of the sync uses, reading one database (a project file or the
// hub's): rows by global uid, the tracked foreign keys and the walk of a delete's cascade,
// row images in package form (references as the referenced rows' global uids), the unique
// keys of the schema, the local row of a record, and the parents an image names.
#include "core/json.h"
#include "core/risultato.h"
#include "db/cascata.h"
#include "db/connessione.h"
#include "db/versioni.h"
#include "sync/conflitti.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::sync {

// "sync.unknown_entity" {entity} for a table outside the tracked ones.
Esito entita_sync_verifica(std::string_view entita);
// The rowid of the row with that global uid; "db.unknown_table" for untracked tables.
Risultato<std::optional<std::int64_t>> rowid_da_global_uid(const Connessione& c, std::string_view tabella,
                                                           std::string_view global_uid);
// The foreign key of a column of a tracked table whose parent is tracked, or null. The
// key lives as long as the process.
Risultato<const ChiaveEsterna*> chiave_esterna_trova(const Connessione& c, std::string_view tabella,
                                                     std::string_view colonna);
// The local key (`id`) of the parent row with that global uid, or none.
Risultato<std::optional<std::int64_t>> riferimento_risolvi(const Connessione& c, const ChiaveEsterna& k,
                                                           std::string_view global_uid);
// Visits the row (tabella, rowid) and, following the tracked foreign keys, every row that
// deleting it removes (CASCADE, and RESTRICT, whose rows the apply removes first,
// recursively: `rimossa` true) or changes (SET NULL: false), depth first, each row before
// the rows beneath it.
using VisitaCascata = std::function<Esito(const std::string& tabella, std::int64_t rowid, bool rimossa)>;
Esito cascata_visita(const Connessione& c, const std::string& tabella, std::int64_t rowid, const VisitaCascata& visita);
// The same walk, where the visit of each row answers whether to go on beneath it, and names
// the key it was reached through (none for the row itself).
using PercorsoCascata = std::function<Risultato<bool>(const ChiaveEsterna* via, const std::string& tabella,
                                                      std::int64_t rowid, bool rimossa)>;
Esito cascata_percorri(const Connessione& c, const std::string& tabella, std::int64_t rowid,
                       const PercorsoCascata& visita);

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
// The same, turning `immagine` itself into package form (what `immagine_in_global_con` would
// return), without a copy of its members; into `ids`, each reference turned with the local id
// it held.
Esito immagine_in_global_sposta(const Connessione& c, std::string_view entita, Json& immagine, GlobaliNoti& noti,
                                bool anche_eliminati, std::vector<std::pair<std::string, std::int64_t>>* ids = nullptr);
// A unique key of a tracked table besides the global uid: the columns of a unique index,
// or an integer primary key that is not the table's "id".
struct ChiaveUnica {
  std::string tabella;
  std::vector<std::string> colonne;
};
// Read from the schema once per process.
Risultato<const std::vector<ChiaveUnica>*> chiavi_uniche(const Connessione& c);

// The local row of a record: its rowid when it exists and its image in package form.
struct RigaLocale {
  std::optional<std::int64_t> rowid;
  std::optional<Json> immagine;
};
Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid);
// The same, with the references looked up once for every call given the same `noti`, and
// the snapshots read through `istantanee`.
Risultato<RigaLocale> riga_locale_leggi(const Connessione& c, const std::string& entita, const std::string& global_uid,
                                        GlobaliNoti& noti, IstantaneeRipetute& istantanee);

// The global uid of a row, or none.
Risultato<std::optional<std::string>> global_uid_di(const Connessione& c, const std::string& tabella,
                                                    std::int64_t rowid);
// The global uid of the record whose row `rowid` of `tabella` a delete of this file not
// pushed yet removed: the last such delete, or with `versione` the last one saved in that
// version; none when there is none.
Risultato<std::optional<std::string>> eliminata_qui_uid(const Connessione& c, const std::string& tabella,
                                                        std::int64_t rowid, const std::string* versione = nullptr);
// The parents a row image names through keys that are not ON DELETE SET NULL (only the
// cascading ones with `solo_cascata`), each with its column, in column order.
struct RiferimentoGenitore {
  std::string colonna;
  ChiaveRecord genitore;
};
Risultato<std::vector<RiferimentoGenitore>> genitori_di(const Connessione& c, const std::string& entita,
                                                        const Json& img, bool solo_cascata);

// The newest incoming image of each incoming record, as the apply of its rows leaves it.
std::map<ChiaveRecord, Json> immagini_ultime(const std::vector<RigaPackage>& in_arrivo);

// The identities records take when merged with another: (table, uid here) -> uid there.
// Built once for a pull and read for each of its records.
using Rinomine = std::map<std::pair<std::string, std::string>, std::string>;

// The records the rows name, each once.
std::set<ChiaveRecord> righe_chiavi_raccogli(const std::vector<RigaPackage>& righe);

}  // namespace vlm::sync
