#pragma once
// The next free SIF code. It reads the stored codes with one statement per call and
// keeps only the highest number, so the cost grows with the number of rows and no more.
// Codes are unique by rule and never by a database constraint: the caller reads and
// inserts inside one transaction. (The next hazard code is in analisi/codici.h.)
#include "core/json.h"
#include "core/regex.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <optional>
#include <string>
#include <string_view>

namespace vlm::sif {

// An optional two-part prefix (group 1, possibly empty), "SIF" and three digits (group 2).
const Regex& RE_CODICE_SIF_PROSSIMO();

struct CodiceSif {
  std::string prefisso;  // upper case, "" or two groups each followed by a hyphen
  int numero = 0;        // 0-999
};

// The upper-cased code split into prefix and number; nothing when it does not follow
// the pattern (SIF12, X-SIF001, SIF1000).
std::optional<CodiceSif> sif_codice_scomponi(std::string_view codice);

// The next free code of a prefix: the prefix, "SIF" and the highest number among the
// stored codes with exactly that prefix + 1, in three digits (SIF001 with none). After
// 999 the numbering of that prefix is exhausted: "validation.code_numbering_exhausted"
// {last: prefix + "SIF999"}.
Risultato<std::string> sif_codice_successivo(const Connessione& c, std::string_view prefisso);

// True when the key is absent, null, or a text that is blank after trimming; a number,
// boolean, array or object is not empty.
bool campo_vuoto(const Json& oggetto, std::string_view chiave);

}  // namespace vlm::sif
