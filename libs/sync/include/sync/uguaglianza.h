#pragma once
// The rule a pull ends by: every record it touched, and every record beneath or referring to
// one, is as the hub holds it, or this workstation's own unpushed work, or an exclusion kept
// as it is here. Here the rule's judgement of one record, a pure function over its two rows,
// and what a pull answers of the records it had to take from the hub to keep it.
#include "core/json.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vlm::sync {

// One record as the pull leaves it, beside the hub's: both rows in package form (none where
// the record is absent), and what the pull knows of it.
struct RecordAllaFine {
  std::optional<Json> qui;
  std::optional<Json> hub;
  // The members compared: all of them (a record the pull made), else these (the ones the
  // pull wrote, or the reference through which it reached the record). Presence is always
  // compared.
  bool tutti = false;
  std::set<std::string> campi;
  bool proprio = false;  // unpushed work here: saved commits not pushed, or unsaved changes
  // References whose difference the record they name explains: it has unpushed work here (a
  // delete not pushed yet cleared the reference here alone), or an exclusion keeps it here.
  std::set<std::string> campiSpiegati;
  bool escluso = false;  // excluded from this pull
  bool eraQui = false;   // present here before the pull
};

enum class ClasseRecord {
  ComeHub,  // as the hub holds it
  Proprio,  // this workstation's own unpushed work, on it or on the records it names
  Escluso,  // an exclusion kept as it is here
  Violato,  // none of them: the rule is broken
};

// How a record differs from the hub's.
enum class Scarto {
  Nessuno,
  MancaQui,  // the hub holds it, this file does not
  MancaHub,  // this file holds it, the hub does not
  Valori,    // both hold it, with other values
};

struct Giudizio {
  ClasseRecord classe = ClasseRecord::ComeHub;
  Scarto scarto = Scarto::Nessuno;
  std::vector<std::string> campi;  // Valori: the members that differ, in name order
};

// The judgement of one record. Equal to the hub on what is compared, it is as the hub holds
// it; otherwise unpushed work here explains it (its own, or for references only, that of the
// records they name), then an exclusion that left the record as it
// was here (still present when it was present before); anything else breaks the rule.
Giudizio record_giudica(const RecordAllaFine& r);

// The text of a difference: "mancaQui", "mancaHub", "valori", or "" for none.
const char* scarto_testo(Scarto s);

// A record a pull found breaking the rule and took from the hub: its table, global uid, label
// (as the hub holds it, else as it was here), how it differed and the members that differed.
struct RecordRiparato {
  std::string entity;
  std::string entityGlobalUid;
  std::string etichetta;
  Scarto scarto = Scarto::Nessuno;
  std::vector<std::string> campi;
};
Json record_riparato_json(const RecordRiparato& r);

}  // namespace vlm::sync
