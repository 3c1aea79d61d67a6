#pragma once
// The commits of this file not pushed yet, found by record (table and global identifier).
// A save writes many commits at once, in no order of their records' identifiers: those
// commits are indexed by their order only, so that the save does not pay for an index by
// identifier. A pull asks after the unpushed work on each record it meets; asked of the file,
// each question would read every unpushed commit. While an `InSospeso` lives, the questions on
// its connection are answered from one reading of them instead, kept up to date with the
// commits written since and with the identities renamed by `in_sospeso_rinomina`.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vlm::sync {

class InSospeso {
 public:
  // Reads the unpushed commits of `c` by record; the questions on `c` are answered from
  // that reading until the object is destroyed.
  static Risultato<InSospeso> leggi(const Connessione& c);
  InSospeso(InSospeso&& o) noexcept;
  InSospeso& operator=(InSospeso&&) = delete;
  InSospeso(const InSospeso&) = delete;
  InSospeso& operator=(const InSospeso&) = delete;
  ~InSospeso();

 private:
  explicit InSospeso(sqlite3* h) : h_(h) {}
  sqlite3* h_ = nullptr;
};

// The ids of the commits of the record (`tabella`, `uid`) that may be unpushed, as a JSON
// array to bind for `id IN (SELECT value FROM json_each(?))`. The query still asks the rows
// to be unpushed and filed under the record: the ids are candidates, never fewer than the
// rows that are. Without an `InSospeso` on `c`, read from the file.
Risultato<std::string> in_sospeso_id(const Connessione& c, const std::string& tabella, const std::string& uid);

// The condition on the audit rows with parameter `n` bound to `in_sospeso_id`: among those
// ids, the rows not pushed yet.
std::string in_sospeso_condizione(int n);

// The ids of all the commits of a global identifier, as a query for `id IN (…)`: the ones
// that travelled by the identifier's index (parameter `uid`), the unpushed ones among the
// ids bound to parameter `id` (from `in_sospeso_id`). Callers also ask `+entity = ?` and
// `+entity_global_uid = ?`, so that the ids drive the search.
std::string commit_di_global_uid(int uid, int id);

// Whether the record (`tabella`, `uid`) has a commit not pushed yet.
Risultato<bool> in_sospeso_esiste(const Connessione& c, const std::string& tabella, const std::string& uid);

// The commits of (`tabella`, `da`) are now filed under `a`.
void in_sospeso_rinomina(const Connessione& c, const std::string& tabella, const std::string& da, const std::string& a);

}  // namespace vlm::sync
