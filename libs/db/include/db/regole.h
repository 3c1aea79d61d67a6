#pragma once
// Validation rules of the project tables: the single entry point that every generic
// write passes through, inside the write's transaction.
#include "core/risultato.h"
#include "db/connessione.h"

#include <string_view>

namespace vlm {

// Applies the rules of `tabella` to `riga` and normalises it in place (codes trimmed
// and upper-cased, numbers and codes generated, derived columns filled). `memorizzata`
// is the stored row on update, nullptr on insert. Returns the first failing rule's error.
Esito entita_valida(const Connessione& c, std::string_view tabella, const Json* memorizzata, Json& riga);

}  // namespace vlm
