#pragma once
// The next free hazard code. It reads the stored codes with one statement per call and
// keeps only the highest number, so the cost grows with the number of rows and no more.
// Codes are unique by rule and never by a database constraint: the caller reads and
// inserts inside one transaction.
#include "core/regex.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <string>

namespace vlm::analisi {

// "HZ", three digits (group 1), optionally a hyphen and one to three capitals or digits.
const Regex& RE_CODICE_HAZARD_PROSSIMO();

// The next hazard code: "HZ" and the highest stored number + 1 in three digits (HZ001
// with none). Stored codes are upper-cased first; codes outside the pattern are ignored
// (hz007-b counts as 7). After HZ999 the numbering is exhausted:
// "validation.code_numbering_exhausted" {last: "HZ999"}.
Risultato<std::string> hazard_codice_prossimo(const Connessione& c);

}  // namespace vlm::analisi
