#pragma once
// What a long run of inserts on one connection (an import) keeps in memory: the codes
// that answer the uniqueness checks of the validation rules instead of a scan of the
// table, and the columns of each table, read once.
#include "core/risultato.h"
#include "db/connessione.h"
#include "db/entita.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// The codes a long run of inserts on one connection (an import) keeps in memory: while
// one is in force, codice_univoco_verifica asks it about new rows (no id) instead of scanning a
// table that has no index on the code. The run must hold every code of the tables it
// answers for, its own rows included, exactly as stored.
class CodiciInMemoria {
 public:
  virtual ~CodiciInMemoria() = default;
  // Whether a row of `tabella` holds `codice` in `colonna` (within the scope value when
  // a scope column is given); none when the run does not answer for it.
  virtual Risultato<std::optional<bool>> presente(std::string_view tabella, std::string_view colonna,
                                                  std::optional<std::string_view> ambito, std::int64_t valore_ambito,
                                                  const std::string& codice) = 0;
};

// Puts `codici` in force on the connection for the life of this object (on this thread).
class CodiciInMemoriaInVigore {
 public:
  CodiciInMemoriaInVigore(const Connessione& c, CodiciInMemoria& codici);
  ~CodiciInMemoriaInVigore();
  CodiciInMemoriaInVigore(const CodiciInMemoriaInVigore&) = delete;
  CodiciInMemoriaInVigore& operator=(const CodiciInMemoriaInVigore&) = delete;

 private:
  sqlite3* precedente_handle_;
  CodiciInMemoria* precedenti_;
};

// While alive, tabella_colonne reads each table's columns on the connection once and
// answers from memory after that (on this thread). Only for a run that changes no schema.
class ColonneTenute {
 public:
  explicit ColonneTenute(const Connessione& c);
  ~ColonneTenute();
  ColonneTenute(const ColonneTenute&) = delete;
  ColonneTenute& operator=(const ColonneTenute&) = delete;

  // The columns kept for the table, none when they have not been read yet.
  const std::vector<Colonna>* trovate(const Connessione& c, std::string_view tabella) const;
  void tieni(std::string_view tabella, const std::vector<Colonna>& colonne);
  // The ones in force for the connection, if any.
  static ColonneTenute* in_vigore(const Connessione& c);
  // The table's columns without a copy: those kept by the ones in force, else read into
  // `lette` (and kept, when some are in force).
  static Risultato<const std::vector<Colonna>*> leggi(const Connessione& c, std::string_view tabella,
                                                      std::vector<Colonna>& lette);

 private:
  sqlite3* handle_;
  ColonneTenute* precedenti_;
  std::map<std::string, std::vector<Colonna>, std::less<>> colonne_;
};

}  // namespace vlm
