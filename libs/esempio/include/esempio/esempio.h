#pragma once
// The example project: a complete, fictitious gas compression unit written into a new
// project file through the same operations as the user's own commands, in Italian or
// English.
//
// The generator is a list of steps run in order (esempio_passi). Each step reads the
// context, writes its rows as the example user who would do that work, and registers
// the rows that later steps need under short text keys ("hz1", "ce1", "sif1", …).
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlm::esempio {

// What every step reads. The steps change nothing here but the key map.
struct ContestoEsempio {
  const Connessione& conn;
  Attore amministratore;
  Attore project_manager;
  Attore capo_sis;                          // SIS lead engineer
  Attore verificatore;                      // functional safety engineer who reviews and verifies
  Attore membro_team;                       // operations and maintenance supervisor
  std::vector<std::string> utenti_esempio;  // the four user ids in creation order
  std::map<std::string, std::int64_t, std::less<>> chiavi;
  std::chrono::year_month_day oggi;  // today's UTC date, read once per build
  bool italiano = false;

  // The text of the build's language.
  const char* t(const char* inglese, const char* italiano_) const { return italiano ? italiano_ : inglese; }
  // Registers a created row under its key; a key registered twice is a fault of the program.
  void registra(std::string chiave, std::int64_t id);
};

// The id registered under the key; a key never registered ends the process.
std::int64_t esempio_id(const ContestoEsempio& ctx, std::string_view chiave);

// Creates a row through the guarded create of the entity layer (role check, rules,
// numbering, own committed transaction) and returns its id; "db.not_found" {entity} when
// the created row carries no integer id. A value that is no object counts as {}.
Risultato<std::int64_t> esempio_inserisci(const Connessione& c, const Attore& attore, std::string_view tabella,
                                          const Json& dati);
// Updates a row through the guarded update of the entity layer (protected fields dropped).
Esito esempio_aggiorna(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                       const Json& dati);
// The plain write of protected columns (reviewers, approvers, their dates) after the
// normal operation ran; a value that is no object counts as {}.
Esito esempio_modifica_diretta(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                               const Json& dati);

// Today moved by a signed number of calendar months (the day clamped to the month's end),
// then by days, as "YYYY-MM-DD"; a move leaving the calendar leaves the date unchanged.
std::string data_relativa(std::chrono::year_month_day oggi, int mesi, int giorni);
// The id of the hazard category of that name as a JSON number, null when none.
Risultato<Json> categoria_pericolo_id(const Connessione& c, std::string_view nome);
// The acting user of a user id, with the roles read from the file; "user.not_found".
Risultato<Attore> attore_da_uid(const Connessione& c, std::string_view uid);
// PRAGMA synchronous = OFF or FULL; any other value is a fault of the program.
Esito pragma_synchronous_imposta(const Connessione& c, std::string_view valore);

// One step of the generator.
struct PassoEsempio {
  const char* nome;
  Esito (*esegui)(ContestoEsempio&);
};
// The steps in the order they run.
std::span<const PassoEsempio> esempio_passi();
// Runs the steps in order; the first failure is returned unchanged.
Esito esempio_genera(ContestoEsempio& ctx);
Esito esempio_genera(ContestoEsempio& ctx, std::span<const PassoEsempio> passi);

// For tests: the steps that esempio_genera(ctx) runs instead of esempio_passi();
// an empty span restores them.
void esempio_passi_imposta_per_prove(std::span<const PassoEsempio> passi);

// The result of a build.
struct EsitoEsempio {
  std::string nomeProgetto;
  std::string codiceProgetto;
  std::map<std::string, std::int64_t> conteggi;  // tracked tables with rows, by name
  std::vector<std::string> utentiSenzaPassword;
  std::string versionUid;
};
// {"nomeProgetto", "codiceProgetto", "conteggi", "utentiSenzaPassword", "versionUid"}.
Json esito_esempio_json(const EsitoEsempio& e);

// Builds the whole example under a hidden temporary name beside `percorso` (its
// extension already forced) and puts the finished file there, never replacing an
// entry: "project.file_exists" {path} when the path is taken, before or meanwhile. Any
// failure removes the temporary file, so the path only ever holds a complete example.
// `lingua` trimmed equal to "it" gives Italian, anything else English.
Risultato<EsitoEsempio> esempio_progetto_crea(const std::filesystem::path& percorso, std::string_view lingua);

// The safety I/O list of the project's cause-and-effect points as CSV text: a header, then
// one line per point by matrix, kind and tag, fields joined by ";" as they are, trip
// values in plain decimal layout, a line feed after every line.
Risultato<std::string> esempio_lista_io_csv(const Connessione& c);
// One item of a safety document's template to fill: the piece of text that finds the
// template line, and the texts that replace the line's markers, left to right.
struct VoceDaCompletare {
  std::string etichetta;
  std::vector<std::string> valori;
};
// Replaces the fill-in markers of the language ("**[to be completed]**", Italian
// "**[da completare]**") line by line: in a line with a marker, the first entry whose label
// occurs in it gives its values to the line's markers in order. CR LF become LF, a final
// LF is kept. Returns the new text and the labels that matched no line, in list order.
std::pair<std::string, std::vector<std::string>> voci_da_completare_riempi(std::string_view testo, bool italiano,
                                                                           const std::vector<VoceDaCompletare>& voci);
// The 21 entries of the example's overall SRS, dated `data`, prepared by `capo` and
// accepted by `project_manager` (display names).
std::vector<VoceDaCompletare> voci_srs_complessiva(bool italiano, const std::string& data, const std::string& capo,
                                                   const std::string& project_manager);
// The 32 entries of the example's functional safety management plan, dated `data`, with
// the names of the context's users.
std::vector<VoceDaCompletare> voci_fsmp_esempio(const ContestoEsempio& ctx, const std::string& data);

// The one-page sample PDF attached to some example documents: title and paragraphs in
// Helvetica, words wrapped at 95 characters. Cannot fail.
std::string pdf_campione_crea(std::string_view titolo, const std::vector<std::string>& paragrafi);
// The body of a PDF literal string in WinAnsi terms: "(", ")" and "\" escaped, printable
// ASCII as it is, dashes and the right quotation mark as their WinAnsi codes, U+00A0 to
// U+00FF as octal escapes, anything else "?".
std::string testo_pdf_letterale(std::string_view testo);

}  // namespace vlm::esempio
