#pragma once
// The program's JSON value and its reader and writer.
//
// Objects keep their members in insertion order. Objects with dynamic members
// (rows, filters, data objects, error params) are kept in ascending byte order of
// member name: the reader sorts every object it reads, and `json_ordina` sorts one
// built by hand. Records with fixed members are built in their declared order.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

using Json = nlohmann::ordered_json;

class Errore;
template <class T>
class Risultato;
class Esito;

struct OpzioniLetturaJson {
  bool rifiuta_duplicati = false;  // a member named twice in one object is an error
  // Names that may occur only once in the outermost object (other duplicates are
  // allowed when `rifiuta_duplicati` is false).
  const std::vector<std::string_view>* unici_alla_radice = nullptr;
  int profondita_massima = 128;  // deeper nesting is an error
  // When set (and duplicates are allowed), every member named twice is recorded here as
  // the names of the members that lead to it from the outermost object, its own name
  // last; array elements add no name.
  std::vector<std::vector<std::string>>* duplicati = nullptr;
  // An integer written "-0" is read as the double negative zero (else as the integer 0).
  bool meno_zero_reale = false;
};

// Reads a JSON text. Failures give "json.error" with `detail` ending in
// " at line L column C". Every object of the result is sorted by member name;
// where a member is named twice and duplicates are allowed, the last one wins.
Risultato<Json> json_leggi(std::string_view testo, OpzioniLetturaJson opzioni = {});

// Receives the values of a JSON text one by one, in the order of the text, without a
// value being built: for readers that turn a large text straight into records of their
// own. A callback that returns false stops the reading; the reader then fails with
// `errore` (which the callback sets) at the place of the value concerned.
class GestoreJson {
 public:
  virtual ~GestoreJson() = default;
  virtual bool nullo() = 0;
  virtual bool booleano(bool v) = 0;
  virtual bool intero(std::int64_t v) = 0;
  virtual bool senza_segno(std::uint64_t v) = 0;  // an integer above INT64_MAX
  virtual bool reale(double v) = 0;
  virtual bool testo(std::string& v) = 0;  // the callback may take the text
  virtual bool oggetto_inizio() = 0;
  virtual bool chiave(std::string& nome) = 0;
  virtual bool oggetto_fine() = 0;
  virtual bool vettore_inizio() = 0;
  virtual bool vettore_fine() = 0;
  // After the whole text has been read without fault.
  virtual bool fine() { return true; }
  std::string errore;
};

// Reads a JSON text into the callbacks. Failures give "json.error" with `detail` ending in
// " at line L column C": the reader's own faults where it finds them; a callback's refusal
// at its value (the opening bracket, the closing quote, the last character of a literal,
// the character after a number, the closing bracket; the last character of the text for
// `fine`). Nesting deeper than `profondita_massima` is a fault.
Esito json_leggi_eventi(std::string_view testo, GestoreJson& gestore, int profondita_massima = 128);

// The member `nome` of an object; null when the value is no object or has no such member.
const Json* json_membro(const Json& oggetto, std::string_view nome);
// Readers of one member of an object (a row, a request's arguments, a stored record) that
// never throw: a missing member, a member of another kind and a value that is no object
// all give the empty answer.
// The text of a string member as it stands; empty otherwise.
std::string json_testo(const Json& oggetto, std::string_view nome);
// The same text with Unicode white space trimmed at both ends.
std::string json_testo_rifilato(const Json& oggetto, std::string_view nome);
// The value of an integer member that fits a signed 64-bit integer; none for any other
// value (a real, a text of digits, a boolean, an integer out of range).
std::optional<std::int64_t> json_intero(const Json& oggetto, std::string_view nome);

// Compact JSON text: no white space, members in their stored order, strings with
// the standard escapes (invalid UTF-8 repaired to U+FFFD), numbers as
// `json_numero_testo` writes them.
std::string json_scrivi(const Json& valore);

// Appends the compact text of a value, or of one string, to `out` (no copy of the value).
void json_aggiungi(std::string& out, const Json& valore);
void json_aggiungi_stringa(std::string& out, std::string_view testo);

// Indented text (two spaces), otherwise as `json_scrivi`.
std::string json_scrivi_indentato(const Json& valore);

// A finite double in the shortest text that reads back as the same value, always
// with a fraction or an exponent: 2.0, 0.000432, 1e-7, 1.5e16. NaN and infinities
// (which JSON cannot hold) give "null".
std::string json_numero_testo(double valore);
// The one writer of a finite double's shortest digits, behind `json_numero_testo` and
// `reale_csv_testo`: decimal form while the decimal point falls within the first 16
// digits and the value is at least 10^esponente_minimo, exponent form otherwise
// (1.5e16, 1e-7; "1.5e+16" when `piu_all_esponente`, for formats that write the sign).
// Always with a fraction or an exponent; the value must be finite.
std::string reale_breve_testo(double valore, int esponente_minimo, bool piu_all_esponente = false);
// The layout of reals in library CSV files: the same shortest digits, with exponent form
// below 0.0001 (nonzero) and from 1e16 on: 150.0, 0.05, 0.0001, 1.2e-5, 1e16. A value
// that is not finite gives "".
std::string reale_csv_testo(double valore);

// Exact equality: same kinds, texts byte for byte, members by name; an integer
// never equals a float (1 and 1.0 differ), integers compare by value.
bool json_uguali(const Json& a, const Json& b);

// Sorts the members of an object by name (ascending byte order); not recursive.
void json_ordina(Json& oggetto);
// Sorts every object inside the value.
void json_ordina_tutto(Json& valore);

// An empty object value.
Json json_oggetto();

// Repairs a byte string to valid UTF-8, replacing each invalid sequence by U+FFFD.
std::string utf8_ripara(std::string_view byte);
// True when the bytes are valid UTF-8 (what utf8_ripara would leave unchanged).
bool utf8_valido(std::string_view byte);

}  // namespace vlm
