#pragma once
// Conflicts between this workstation's unpushed commits and the rows that arrive from the
// hub: records that both sides changed in ways that cannot both stand. A pure computation
// over two lists of package rows.
#include "core/json.h"
#include "sync/pacchetto.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vlm::sync {

// (entity, entityGlobalUid)
using ChiaveRecord = std::pair<std::string, std::string>;

struct HashChiaveRecord {
  std::size_t operator()(const ChiaveRecord& k) const noexcept;
};

// One side's rows of one record.
struct RiepilogoEntita {
  std::map<std::string, Json> campiCambiati;  // field -> the newest value the side gave it
  bool eliminata = false;
  bool approvata = false;  // some before or after image is approved (`riga_approvata`)
};
// One side's rows summarised record by record: a record's summary depends on its own rows
// alone. This file's unpushed rows are summarised once per pull and the summary shared by
// every step that asks after them.
using Riepiloghi = std::unordered_map<ChiaveRecord, RiepilogoEntita, HashChiaveRecord>;

enum class TipoConflitto { CampoDiverso, EliminaVsModifica, RigaIntera, ChiaveDoppia, RuoliUtente };

// A local record that an incoming delete would remove with its parent.
struct FiglioRimosso {
  std::string entity;
  std::string entityGlobalUid;
  std::string etichetta;
};

struct ConflittoSync {
  std::string entity;
  std::string entityGlobalUid;
  TipoConflitto tipo = TipoConflitto::CampoDiverso;
  std::string campo;                          // CampoDiverso
  Json valoreMio;                             // CampoDiverso
  Json valoreLoro;                            // CampoDiverso
  bool eliminaMio = false;                    // EliminaVsModifica: true when the local side deleted
  std::vector<std::string> campiSovrapposti;  // RigaIntera
  // ChiaveDoppia: both sides made a record with the same value of a unique key (these
  // columns), with different content; the local one is labelled `etichettaMia`. Or both
  // sides changed one record in different fields, and the two changes together give it
  // the value of the key that another record, labelled `etichettaAltro`, holds.
  std::vector<std::string> campiChiave;
  std::string etichettaMia;
  std::optional<std::string> etichettaAltro;
  // ChiaveDoppia: the other records of this table that both sides changed and whose key
  // values the two sides swapped or passed between them (two settings' keys swapped here
  // and otherwise there): each side holds them apart, a mix of answers would not, so the
  // one answer to this conflict keeps one side's records whole, these with it.
  std::vector<ChiaveRecord> legati;
  // RuoliUtente: both sides changed the roles of this user, and the two changes merged row
  // by row would leave a set neither side holds (or none): the role words this file holds
  // and those the hub holds, sorted. `legati` names the incoming role records of the user;
  // the one answer keeps one side's set whole.
  std::vector<std::string> ruoliMiei;
  std::vector<std::string> ruoliLoro;
  // EliminaVsModifica deleted on the other side: the local records beneath with unpushed
  // changes that the delete would remove, and how many local rows it removes beneath the
  // record in all (0: the record has none).
  std::vector<FiglioRimosso> figli;
  std::int64_t righeRimosse = 0;
  // EliminaVsModifica: the records moved beneath the deleted one on the side that kept it,
  // which exist on both sides; when the delete stands they return to where they were
  // instead of going with it.
  std::vector<FiglioRimosso> spostati;
};

// Whether member `nome` of `dopo` is a change from `prima`: `prima` lacks it or holds another
// value. The time and author of a record's last change are one stamp: when either changed,
// both did, so that a change carries its author with its time also when the author is the
// one of the change before (a record changed by the user who made it).
bool membro_cambiato(const Json& prima, const Json& dopo, const std::string& nome);
// The members of the after image that the before image lacks or holds with another value
// (all of them for a creation, none without an after image), in field-name order; the
// stamp of the change whole (`membro_cambiato`).
std::vector<std::pair<std::string, Json>> riga_modifiche_elenca(const RigaPackage& r);
Riepiloghi righe_riassumi(const std::vector<RigaPackage>& righe);
// An approved SRS ("approved" or "implemented") or an approved SIL verification (1).
bool riga_approvata(std::string_view entita, const Json& immagine);
// Sorted by table, then global uid; within one record, in field order.
std::vector<ConflittoSync> conflitti_rileva(const std::vector<RigaPackage>& locali,
                                            const std::vector<RigaPackage>& in_arrivo);
// The same with this file's rows summarised already (`mio`, the summary of `locali`).
std::vector<ConflittoSync> conflitti_rileva(const Riepiloghi& mio, const std::vector<RigaPackage>& in_arrivo);

// In the order the conflicts are asked: by table, then global uid; a record's own conflicts
// keep the order they were found in.
void conflitti_ordina(std::vector<ConflittoSync>& conflitti);

Json conflitto_json(const ConflittoSync& c);
Json conflitti_json(const std::vector<ConflittoSync>& c);

// The records a pull's conflicts name beyond the conflicts themselves.
struct RigaRipristino {
  ChiaveRecord chiave;
  Json immagine;  // the row before this file deleted it, package form
};
// A record moved beneath a record that one side deleted, by the side that did not delete
// it: it exists on both sides, so the delete must not take it along. When the delete stands
// it returns to where it was (`ritorno`, the reference in package form) on the side that
// moved it; when that place is gone too, the delete cannot stand (`senzaRitorno`). The
// other columns of a unique key that holds the reference (the SIF of a program-SIF link)
// place the record with it: those the moving side changed return with it (`ritorniChiave`,
// as the other side holds them), so that the record comes back on its own pair, never on
// one made of its old reference and its new values, which another record may hold.
struct Spostamento {
  ChiaveRecord record;
  std::string colonna;  // its reference into the deleted subtree
  Json ritorno;
  std::map<std::string, Json> ritorniChiave;
  bool senzaRitorno = false;
  std::string etichetta;
};
struct ConflittiPull {
  std::vector<ConflittoSync> conflitti;
  // The record deleted on the other side -> the records moved beneath it here.
  std::map<ChiaveRecord, std::vector<Spostamento>> spostatiQui;
  // The record deleted here -> the records the other side moved beneath it.
  std::map<ChiaveRecord, std::vector<Spostamento>> spostatiLoro;
  // Labels of the records deleted on the other side that carry such a move.
  std::map<ChiaveRecord, std::string> etichetteLoro;
  // The record deleted on the other side -> every local row its delete removes beneath it.
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> sottoalberi;
  // The record deleted here -> the incoming records its delete orphans (itself included
  // when it has incoming changes).
  std::map<ChiaveRecord, std::vector<ChiaveRecord>> orfani;
  // The record deleted here -> the rows its delete removed, itself first, each before the
  // rows beneath it, as the hub still holds them.
  std::map<ChiaveRecord, std::vector<RigaRipristino>> ripristini;
  // Labels of the records deleted here that carry such a conflict.
  std::map<ChiaveRecord, std::string> etichette;
};
}  // namespace vlm::sync
