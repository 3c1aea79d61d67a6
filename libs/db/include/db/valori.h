#pragma once
// Conversions at the border between JSON values and SQL values, row objects, and the
// lenient readers of JSON fields.
#include "core/risultato.h"
#include "db/connessione.h"

#include <optional>
#include <string>
#include <vector>

namespace vlm {

// One column of a table as its schema declares it.
struct Colonna {
  std::string nome;
  std::string tipo;  // declared type in upper case: "INTEGER", "REAL", "TEXT", "BLOB" or ""
  bool nonNullo = false;
  bool chiavePrimaria = false;
};

// JSON value → SQL value by the column's declared type; "db.not_a_number" {field}.
Risultato<ValoreSql> valore_in_sql(const Colonna& colonna, const Json& valore);
// SQL value → JSON value (non-finite reals become null, blobs "<blob>", texts repaired to UTF-8).
Json valore_in_json(const ValoreSql& valore);
// The current row of a statement as an object ordered by column name (a later column of
// the same name wins).
Json riga_in_json(const Istruzione& s);
// The same, without a member for a column named sync_secret.
Json riga_in_json_senza_segreto(const Istruzione& s);

// The order in which a statement's columns become a row object, computed once per
// statement: column indices in ascending byte order of name, a later column of the
// same name replacing an earlier one, sync_secret left out when asked.
std::vector<int> colonne_in_ordine(const Istruzione& s, bool senza_segreto);
// The current row's object, members in that order: riga_in_json (or its form without
// sync_secret) for a statement whose order was computed once, without sorting the names
// again for every row.
Json riga_in_json_in_ordine(const Istruzione& s, const std::vector<int>& ordine);
// Appends the current row's object text, members in that order, to `out`: the same text
// json_scrivi gives for riga_in_json, without building the object.
void riga_json_aggiungi(std::string& out, const Istruzione& s, const std::vector<int>& ordine);
// Appends the text of the current row's column `i` as the row object holds it (the text
// json_scrivi gives for valore_in_json of the column's value).
void valore_json_aggiungi(std::string& out, const Istruzione& s, int i);
// Every row of a statement bound with the values (as many as it takes), as row objects.
Risultato<std::vector<Json>> righe_leggi(const Connessione& c, std::string_view sql,
                                         const std::vector<ValoreSql>& valori = {});

// True for null and for a text that is empty after trimming Unicode white space.
bool json_vuoto(const Json& v);
std::optional<std::int64_t> dati_campo_intero(const Json& oggetto, std::string_view nome);
Esito campo_obbligatorio_verifica(const Json& oggetto, std::string_view nome);
std::optional<double> valore_numerico(const Json& v);
// Loose equality used to decide whether a field really changed (absent counts as null).
bool valori_equivalenti(const Json* a, const Json* b);
bool valori_equivalenti(const Json& a, const Json& b);
// A number, or a text read as a decimal number with "," as decimal point; else none.
std::optional<double> json_campo_numero(const Json& oggetto, std::string_view nome);

}  // namespace vlm
