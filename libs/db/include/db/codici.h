#pragma once
// Business codes and numbering: the code patterns, the uniqueness of a code by rule
// (never by a database constraint: two workstations may create the same code offline),
// document numbers, random codes, change-request numbers, MooN voting texts, HAZOP
// deviation labels, calendar dates, and the small look-ups the validation rules use.
//
// Every operation that reads the database works on the caller's connection, inside the
// caller's transaction, and writes no row.
#include "core/regex.h"
#include "core/risultato.h"
#include "db/connessione.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// ---- Patterns (compiled once, on first use) ------------------------------------------

// "HZ", three digits, optionally a hyphen and one to three capitals or digits.
const Regex& RE_CODICE_HAZARD();
// "SIF" and three digits, optionally after two groups of 1-10 capitals or digits, each
// followed by a hyphen (PROJ-001-SIF001).
const Regex& RE_CODICE_SIF();
// A voting text "M oo N" with white space allowed around and between the parts.
const Regex& RE_VOTAZIONE();
// "MOC-" and digits.
const Regex& RE_NUMERO_MOC();

// ---- Numbers inside codes ---------------------------------------------------------------

// Group 1 of the pattern in the trimmed text, read as an unsigned 64-bit number made of
// the digits 0-9 only; nothing when the text does not match or the group is no such number.
std::optional<std::uint64_t> gruppo_numero_leggi(const Regex& modello, std::string_view testo);
// The number of an "MOC-n" text.
std::optional<std::uint64_t> numero_moc_leggi(std::string_view testo);
// prefix + "-" + (highest + 1) with at least three digits; 1 when there is no highest.
// Refuses with "validation.number_overflow" {field} when the highest number is already
// the largest one a code can hold (the next one cannot be written).
Risultato<std::string> numero_successivo_formatta(std::string_view prefisso, std::optional<std::uint64_t> massimo,
                                                  std::string_view campo);

// The next change-request number ("MOC-001", "MOC-013", "MOC-1000").
Risultato<std::string> numero_moc_prossimo(const Connessione& c);

// The three-digit numbers of the hazard and SIF codes (HZ001, SIF042). The highest one a
// code can hold is 999; the code patterns accept no longer number.
inline constexpr int CODICE_NUMERO_MASSIMO = 999;
// Three ASCII digits as a number; nothing for other text, other digits included.
std::optional<int> tre_cifre(std::string_view s);
// The number with at least three digits, zeros in front.
std::string tre_cifre_scrivi(int n);
// "validation.code_numbering_exhausted" {last}: the numbering ended at that code.
Errore numerazione_esaurita(std::string ultimo);

// ---- Uniqueness ----------------------------------------------------------------------------

// Counts the other rows of `tabella` whose `colonna` equals the trimmed code of the row
// (the row's own id excluded, within the same `ambito` value when a scope column is
// given). "validation.duplicate_code" {field, value} when any exists.
Esito codice_univoco_verifica(const Connessione& c, std::string_view tabella, std::string_view colonna,
                              const Json& riga, std::optional<std::string_view> ambito = std::nullopt);

// Whether an update leaves a record's code where it stood: each of `colonne` (the code,
// and its scope or the other part of a composite code) holds in the row what the stored
// row holds, texts compared trimmed. Always false on insert (no stored row). Two
// workstations may each number a record with the same code; after a pull both records
// hold it, and an edit of either that leaves the code alone is taken, so the uniqueness
// check runs only on a code that is new or changed.
bool codice_invariato(const Json* memorizzata, const Json& riga, std::initializer_list<std::string_view> colonne);

// A business code of a register: its table and column, and for a code unique only within
// the record a column names (a node's number within its study) that column and the table
// it names. A pull that leaves one of these codes on two records says so in its preview.
struct CodiceRegistro {
  std::string_view tabella;
  std::string_view colonna;
  std::string_view ambito;         // empty: unique in the whole table
  std::string_view tabellaAmbito;  // the table `ambito` names
};
const std::vector<CodiceRegistro>& codici_registri();

// ---- Document numbers ----------------------------------------------------------------------

// Prefix of a document type (OTHER for a type outside the table).
std::string_view documento_prefisso(std::string_view tipo);
// 15 random characters from A-Z and 0-9.
std::string codice_casuale();
// prefix + "-" + a random code, drawn again until no document holds it.
Risultato<std::string> documento_numero_genera(const Connessione& c, std::string_view tipo);

// ---- Voting texts and labels ---------------------------------------------------------------

// "validation.voting" {field, value}.
Errore errore_votazione(std::string_view campo, std::string_view valore);
// A blank voting text becomes "1oo1" in the row; any other must be "M oo N" with
// 1 <= M <= N (both unsigned 32-bit) and is left exactly as sent.
Esito votazione_verifica(Json& riga, std::string_view campo);
// "No / Not Flow", "As Well As Temperature"; a code outside its table stands for itself.
std::string deviazione_etichetta(std::string_view guide_word, std::string_view parametro);

// ---- Dates ---------------------------------------------------------------------------------

// The date of the first ten bytes of a text written strictly as YYYY-MM-DD (anything
// after them is ignored); nothing for a shorter text or one that is no real date.
std::optional<std::chrono::year_month_day> data_testo_leggi(std::string_view testo);
// YYYY-MM-DD.
std::string data_formatta(std::chrono::year_month_day data);
// The date `mesi` calendar months later, the day clamped to the end of a shorter month
// (2024-01-31 + 1 = 2024-02-29); nothing when the result would leave years 0-9999.
std::optional<std::chrono::year_month_day> data_aggiungi_mesi(std::chrono::year_month_day data, std::int64_t mesi);

// ---- Look-ups --------------------------------------------------------------------------------

struct CellaRischioProgetto {
  std::string risk_level;
  std::int64_t sil_target = 0;
};

// The project's own risk-matrix cell, or nothing.
Risultato<std::optional<CellaRischioProgetto>> rischio_cella_legge(const Connessione& c, std::int64_t severity,
                                                                   std::int64_t likelihood);
// The project's risk level for the pair, else the default matrix's level, else "".
Risultato<std::string> rischio_livello_cerca(const Connessione& c, std::int64_t severity, std::int64_t likelihood);
// A hazard's SIL target (nothing when there is no such hazard; a NULL target reads as 0).
Risultato<std::optional<std::int64_t>> pericolo_sil_legge(const Connessione& c, std::optional<std::int64_t> id);
// The LOPA target frequency of a severity, or nothing.
Risultato<std::optional<double>> frequenza_obiettivo_legge(const Connessione& c, std::optional<std::int64_t> severity);

struct IntervalloProvaSif {
  bool esiste = false;               // the SIF row exists
  std::optional<std::int64_t> mesi;  // its proof-test interval, NULL as nothing
};
Risultato<IntervalloProvaSif> sif_intervallo_prova_legge(const Connessione& c, std::optional<std::int64_t> id);

// The device's type text (NULL as ""), or nothing when there is no such device.
Risultato<std::optional<std::string>> dispositivo_tipo_legge(const Connessione& c, std::optional<std::int64_t> id);
// Is the device composite? Nothing when the row does not exist. The table is the project's
// "device" or the library's device table; a name that is not a plain lower-case
// identifier is refused as a fault of the caller ("db.error").
Risultato<std::optional<bool>> composito_legge(const Connessione& c, std::string_view tabella,
                                               std::optional<std::int64_t> id);
// The status text of an application-program version, or nothing.
Risultato<std::optional<std::string>> programma_stato_legge(const Connessione& c, std::optional<std::int64_t> id);
Risultato<std::int64_t> programma_sif_collegamenti_conta(const Connessione& c, std::optional<std::int64_t> programma,
                                                         std::optional<std::int64_t> sif,
                                                         std::optional<std::int64_t> id);
Risultato<std::int64_t> programma_versione_conta(const Connessione& c, std::string_view codice,
                                                 std::string_view versione, std::optional<std::int64_t> id);
Risultato<std::int64_t> zona_codice_conta(const Connessione& c, std::string_view codice,
                                          std::optional<std::int64_t> id);

// "db.not_found" {entity: "device"}.
Errore errore_dispositivo_mancante();
// "validation.date" {field: "test_date"}.
Errore errore_data_prova();

}  // namespace vlm
