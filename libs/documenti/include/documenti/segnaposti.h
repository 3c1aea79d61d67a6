#pragma once
// Placeholders of the safety documents: a lower-case dotted name between double braces,
// with optional white space inside the braces. Expansion replaces each known name by
// its current value (project fields, the document's own fields, today's date, or a
// whole register table) in the document's language; the result is only shown or
// printed, never stored, so the text keeps its placeholders.
//
// The scan is one pass over the text with a hand-written matcher (no regular
// expression): each attempt starts at a "{{" and stops at the first character that
// cannot continue the placeholder, so the work stays linear in the length of the text.
#include "core/risultato.h"
#include "db/connessione.h"
#include "documenti/documento_sicurezza.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlm {

// One entry of the placeholder catalogue.
struct Segnaposto {
  std::string_view nome;
  bool blocco = false;  // expands to a Markdown block (a table) rather than to a line
};

// The 25 placeholders in catalogue order.
std::span<const Segnaposto> segnaposti_catalogo();

// The text with every catalogued placeholder replaced by its value; unknown names stay as
// written. Each distinct name is computed once per call. When a value fails, the scan
// goes on and the call then fails with the first failure in text order.
Risultato<std::string> segnaposti_espandi(const Connessione& c, const DocumentoSicurezza& documento,
                                          std::string_view testo);

// The value of one placeholder name; none for a name outside the catalogue.
Risultato<std::optional<std::string>> segnaposto_valore(const Connessione& c, const DocumentoSicurezza& documento,
                                                        std::string_view nome, bool italiano);

// A value fit for one table cell or one line of prose: every CR and every LF becomes one
// space, every "|" a "/", then white space is trimmed at both ends.
std::string cella_pulisci(std::string_view testo);

// A stored date (or timestamp) in the language's form: the first ten bytes read as
// YYYY-MM-DD give "DD/MM/YYYY" in Italian and "YYYY-MM-DD" in English; any other text
// comes back unchanged.
std::string data_formatta(std::string_view testo, bool italiano);

// The text of a column of the first project row (NULL or no project: empty). Only the
// project columns that placeholders show are accepted.
Risultato<std::string> progetto_campo_leggi(const Connessione& c, std::string_view colonna);
// The display name of the user a project column refers to (empty when none).
Risultato<std::string> progetto_utente_nome(const Connessione& c, std::string_view colonna);

}  // namespace vlm
