#pragma once
// What every section of a Quorvan import shares: the state of one run, the warnings,
// the item step with its savepoint, the readers of exported items, the value rules read
// from the target file, the insert of one row, lookup rows by name, document links,
// codes, voting texts and attachments.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/memoria_inserimenti.h"
#include "importa/archivio.h"
#include "importa/quorvan.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vlm {

// ---- Value rules of a table, read from the file itself

struct ColonnaRegola {
  std::string name;
  std::string type;  // declared type in upper case
  bool notnull = false;
  std::optional<std::string> dflt;  // declared default without its surrounding single quotes
};

struct IntervalloRegola {
  double minimo = 0;
  std::optional<double> massimo;
};

struct RegoleTabella {
  std::vector<ColonnaRegola> colonne;
  std::map<std::string, std::vector<std::string>> ammessi;    // "IN ('a', 'b')"
  std::map<std::string, std::vector<double>> ammessi_numeri;  // "IN (0, 1)"
  std::map<std::string, IntervalloRegola> intervalli;         // BETWEEN and >=
  const ColonnaRegola* colonna(std::string_view nome) const;
};

// Every CHECK clause of a CREATE TABLE text that no rule above reads (for the test that
// keeps the reader in step with the schema).
std::vector<std::string> regole_vincoli_non_letti(std::string_view sql_tabella);

enum class ModoVerifica { inserimento, dopo_inserimento };

// ---- Codes free in a table, kept in memory for the run

struct ChiaveCodici {
  std::string tabella, colonna, ambito;  // ambito: scope column, empty for none
  bool operator==(const ChiaveCodici&) const = default;
};
struct ChiaveCodiciHash {
  std::size_t operator()(const ChiaveCodici& k) const;
};
struct CodiciTabella {
  // Values of the column per scope id (0 without scope).
  std::unordered_map<std::int64_t, std::unordered_set<std::string>> valori;
  // Per (scope, base): the suffix from which the next search starts (all before taken).
  std::map<std::pair<std::int64_t, std::string>, std::int64_t> prossimo;
};
struct CodiceAggiunto {
  ChiaveCodici chiave;
  std::int64_t ambito = 0;
  std::string valore;
  bool nuovo = false;  // the value was not in the set before
};

// ---- The state of one import run

struct StatoImport {
  Attore attore;
  std::string adesso;
  const Connessione& conn;
  const Json& dati;
  const ArchivioExport& archivio;
  std::vector<ProblemaImport> avvisi;
  std::vector<std::string> utenti_senza_password;
  std::unordered_map<std::string, std::int64_t> utenti;
  std::unordered_map<std::string, std::int64_t> pericoli;
  std::unordered_map<std::string, std::int64_t> sif;
  std::unordered_map<std::string, std::int64_t> matrici;
  // Further maps and sets of the sections (devices, studies, SIFs with an SRS …).
  std::unordered_map<std::string, std::int64_t> dispositivi;
  std::unordered_map<std::string, std::int64_t> studi;
  std::unordered_map<std::string, std::int64_t> scenari;
  std::unordered_map<std::string, std::int64_t> documenti;
  std::unordered_set<std::int64_t> sif_con_srs;
  std::unordered_set<std::int64_t> pericoli_collegati;  // hazards linked to an imported HAZOP entry
  std::unordered_set<std::int64_t> matrici_collegate;   // matrices linked to an imported SIF
  // (manufacturer, model) to the project devices created for it, one per subsystem.
  std::map<std::pair<std::string, std::string>, std::vector<std::int64_t>> dispositivi_per_modello;
  std::map<std::pair<std::string, std::string>, std::int64_t> nomi;  // (table, lower-cased name)
  std::vector<std::pair<std::string, std::string>> nomi_aggiunti;    // undone with their item
  std::map<std::string, std::shared_ptr<const RegoleTabella>> regole;
  std::unordered_map<ChiaveCodici, CodiciTabella, ChiaveCodiciHash> codici;
  std::vector<CodiceAggiunto> codici_aggiunti;  // in this run, undone with their item
  ConteggiImport conteggi;
  bool documentiDispositivi = true;
  bool salva_allegati = true;

  StatoImport(Attore a, std::string ora, const Connessione& c, const Json& d, const ArchivioExport& z)
      : attore(std::move(a)), adesso(std::move(ora)), conn(c), dati(d), archivio(z) {}
};

// ---- Warnings

void avviso_aggiungi(StatoImport& s, std::string_view codice, std::map<std::string, Json> parametri);
void avviso_riferimento_mancante(StatoImport& s, std::string_view entity, std::string_view code,
                                 std::string_view target, std::string_view ref);

// ---- The item step

// Runs the writes of one exported item in a savepoint of its own: the new row id,
// or none when the item was skipped (its rows, counts, codes and the warnings raised
// inside rolled back, one "skipped" {entity, code, error, errorParams} added), or the
// error of a savepoint statement, which ends the import.
Risultato<std::optional<std::int64_t>> import_voce_esegui(StatoImport& s, std::string_view entity,
                                                          std::string_view code,
                                                          const std::function<Risultato<std::int64_t>()>& scritture);

// ---- Readers of exported items

// The listed members of the item (null included), as an object; {} for a non-object.
Json import_colonne_copia(const Json& voce, std::span<const std::string_view> colonne);
inline Json import_colonne_copia(const Json& voce, std::initializer_list<std::string_view> colonne) {
  return import_colonne_copia(voce, std::span<const std::string_view>(colonne.begin(), colonne.size()));
}
// A text trimmed and found in the users map gives its id, anything else null.
Json import_utente_risolvi(const StatoImport& s, const Json* valore);
// {target column: id} for the pairs (target column, exported member) that resolve.
Json import_utenti_mappa(const StatoImport& s, const Json& voce,
                         std::initializer_list<std::pair<std::string_view, std::string_view>> coppie);
// The SIF of the item's "sif_id", or none with "missing_reference" {target "sif"}.
std::optional<std::int64_t> import_sif_risolvi(StatoImport& s, const Json& voce, std::string_view entity,
                                               std::string_view code);
// The object elements of an exported array member, in order; none for anything else.
std::vector<const Json*> import_oggetti_raccogli(const Json* membro);
std::vector<const Json*> import_oggetti_raccogli(const Json& radice, std::string_view nome);

// ---- Value rules and repairs

Risultato<std::shared_ptr<const RegoleTabella>> regole_tabella_leggi(StatoImport& s, std::string_view tabella);
// Repairs the row in place against the table's rules, adding a warning for every
// non-empty value replaced or dropped. Fails only when the rules cannot be read.
Esito import_valore_verifica(StatoImport& s, std::string_view tabella, Json& riga, std::string_view code,
                             ModoVerifica modo);
// Writes, after the insert, the valid columns the entity layer sets by itself.
Esito import_campi_scrivi(StatoImport& s, std::string_view tabella, std::int64_t id, Json colonne,
                          std::string_view code);

// ---- Rows

// Checked row inserted through the entity layer as the administrator, the columns after
// insert written, the row counted. Returns the new id.
Risultato<std::int64_t> import_riga_inserisci(StatoImport& s, std::string_view tabella, Json riga,
                                              Json dopo_inserimento, std::string_view code);
// The id of the lookup row of that name (case and surrounding blanks ignored), created
// when missing; none for an empty name.
Risultato<std::optional<std::int64_t>> import_nome_trova_o_crea(StatoImport& s, std::string_view tabella,
                                                                std::string_view nome);
// The link rows between a new document and the SIFs ("sif") or hazards it names.
Esito import_collegamenti_inserisci(StatoImport& s, std::int64_t documento, std::string_view code,
                                    std::string_view tabella_collegamento, std::string_view colonna_destinazione,
                                    std::string_view tipo_destinazione, const std::vector<std::string>& riferimenti);

// ---- Codes and voting texts

enum class TipoCodice { hazard, sif };
// The code of every item (or none when no number is free), decided in one pass.
std::vector<std::optional<std::string>> import_codici_assegna(TipoCodice tipo, const std::vector<std::string>& codici);
// A code of `colonna` not used in `tabella` (within the scope): the exported code
// trimmed ("IMPORTED" when empty), else with "-2", "-3" … appended.
Risultato<std::string> import_codice_libero(StatoImport& s, std::string_view tabella, std::string_view colonna,
                                            std::string_view codice,
                                            std::optional<std::pair<std::string_view, std::int64_t>> ambito = {});
// A row written by other means than import_riga_inserisci: its codes join the sets of
// import_codice_libero (they leave again when its item is rolled back).
Esito codici_riga_registra(StatoImport& s, std::string_view tabella, std::int64_t id);
// The codes of the run's sets answering the uniqueness checks of its inserts (each set
// read from the file on first use, then kept in step by codici_riga_registra).
class CodiciImport : public CodiciInMemoria {
 public:
  explicit CodiciImport(StatoImport& s) : s_(s) {}
  Risultato<std::optional<bool>> presente(std::string_view tabella, std::string_view colonna,
                                          std::optional<std::string_view> ambito, std::int64_t valore_ambito,
                                          const std::string& codice) override;

 private:
  StatoImport& s_;
};
void avviso_codice_cambiato(StatoImport& s, std::string_view entity, std::string_view esportato,
                            std::string_view scritto);
// Each voting member that is not a usable MooN text becomes "1oo1" with "invalid_voting".
void import_votazione_verifica(StatoImport& s, std::string_view entity, std::string_view code, Json& riga,
                               std::initializer_list<std::string_view> membri);

// ---- Attachments

struct AllegatoImport {
  std::string nome;    // last component of the stored name
  std::string sha256;  // 64 lower-case hexadecimal digits
  std::uint64_t dimensione = 0;
};
// Reads an attached file of the archive (inside the item step of its document): none
// with "file_missing", "file_too_large" or "file_type_not_allowed" {entity, code, path}
// when it is not there, too large or not of an allowed type, and with "file_hash_mismatch"
// when an expected SHA-256 is given (any letter case) and the content has another.
// Stored in the blob store when the run stores contents, else only hashed.
Risultato<std::optional<AllegatoImport>> import_allegato_leggi(StatoImport& s, std::string_view code,
                                                               std::string_view percorso,
                                                               std::uint64_t limite = LIMITE_ALLEGATO_EXPORT,
                                                               std::string_view hash_atteso = {});

}  // namespace vlm
