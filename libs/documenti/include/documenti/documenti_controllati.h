#pragma once
// The project's register of controlled documents: the document row with its numbering
// and creation defaults, the subtype row that holds the fields of six document types,
// the links to SIFs and hazards, the review workflow, the attached file and the
// workstation's local access log.
//
// Every operation works on the connection it is given; the writing ones check the
// user's roles and run in a transaction of their own (a savepoint when the caller has
// one open), so a failure leaves nothing of the document, its subtype row, its links or
// its access record written.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/blob.h"
#include "db/connessione.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vlm {

// ---- Types and subtype rows -----------------------------------------------------------

// The subtype table of a document type ("procedure" → "document_procedure"), by exact,
// case-sensitive comparison; none for the eight types without one and any other word.
std::optional<std::string_view> documento_tabella_sottotipo(std::string_view parola);
// The values a new subtype row takes when the client leaves them empty (its type column);
// an empty object for document_fsmp and any other name.
Json sottotipo_documento_predefiniti(std::string_view tabella);
// The object without the system columns, the table's protected fields and the names in
// `extra`, dropped silently; other members (columns or not) stay. "db.unknown_entity"
// {entity} when the table is not registered.
Risultato<Json> dati_filtra_protetti(std::string_view tabella, const Json& oggetto,
                                     std::span<const std::string_view> extra);

// ---- Access log and file -------------------------------------------------------------

// One row of document_access with the user's sign-in id and the current time; the type is
// one of "view", "download", "edit", "approve" ("db.invalid_value" {field: "access_type",
// value} otherwise, nothing written). Writes inside the caller's transaction, if any.
Esito accesso_documento_registra(const Connessione& c, const Attore& attore, std::int64_t documento,
                                 std::string_view tipo);
// Attaches the content to the document: upload rule, blob stored once per content, then
// file_name, file_sha256 and file_size of the row. No role check, no transaction.
Esito documento_file_imposta(const Connessione& c, const Attore& attore, std::int64_t documento, std::string_view nome,
                             std::string_view contenuto);

// ---- Record, subtype and links ---------------------------------------------------------

// `dati`: {"documento": object, "sif": [ids] or null, "hazard": [ids] or null,
// "sottotipo": object or null}, each member optional. The command layer has checked the
// members' JSON types.

// A new document in status "draft", numbered from its type when the number is blank,
// with the user as author and owner unless given, its subtype row, links and optional
// file. Returns the new id.
Risultato<std::int64_t> documento_inserisci(const Connessione& c, const Attore& attore, const Json& dati,
                                            const FileLocale* file);
// Changes to the document, its subtype row and its links, and an 'edit' access. Returns
// the row after the change.
Risultato<Json> documento_aggiorna_esegui(const Connessione& c, const Attore& attore, std::int64_t id,
                                          const Json& dati);
// Brings the subtype row in line with the document's current type (rows of other subtype
// tables deleted, the own row created with its defaults when missing) and writes the
// values of the `sottotipo` member. No role check, no transaction.
Esito sottotipo_documento_salva(const Connessione& c, const Attore& attore, std::int64_t id, const Json& dati);
// Makes the set of ids linked to the document through `tabella`.`colonna` equal to the
// given ones (deletions first, unchanged links keep their rows). No role check, no
// transaction.
Esito documento_collegamenti_imposta(const Connessione& c, const Attore& attore, std::string_view tabella,
                                     std::string_view colonna, std::int64_t documento,
                                     const std::vector<std::int64_t>& ids);
// The linked ids, ascending.
Risultato<std::vector<std::int64_t>> documento_collegati_leggi(const Connessione& c, std::string_view tabella,
                                                               std::string_view colonna, std::int64_t documento);
// The guarded replacement of a document's SIF ("document_sif", "sif_id") or hazard
// ("document_hazard", "hazard_id") links; records no access.
Esito documento_collegati_sostituisci(const Connessione& c, const Attore& attore, std::string_view tabella,
                                      std::string_view colonna, std::int64_t documento,
                                      const std::vector<std::int64_t>& ids);
// {"documento", "tabellaSottotipo", "sottotipo", "sif", "hazard"}; with `registra_vista`
// a 'view' access is recorded on its own.
Risultato<Json> documento_dettaglio_leggi(const Connessione& c, const Attore& attore, std::int64_t id,
                                          bool registra_vista);

// ---- Workflow ------------------------------------------------------------------------

enum class AzioneDocumento { submit_review, review, reject, approve, activate, archive, obsolete, new_revision };
inline constexpr std::string_view AZIONI_DOCUMENTO[] = {"submit_review", "review",  "reject",   "approve",
                                                        "activate",      "archive", "obsolete", "new_revision"};
std::optional<AzioneDocumento> azione_documento_da_testo(std::string_view testo);
std::string_view azione_documento_testo(AzioneDocumento a);
// Applies the action when the document's status allows it ("workflow.invalid_transition"
// {status, action} otherwise, nothing written); "approve" records an 'approve' access.
// Returns the row after the action.
Risultato<Json> documento_azione_applica(const Connessione& c, const Attore& attore, std::int64_t id,
                                         AzioneDocumento azione, std::string_view commenti);
// The access log of a document, newest first: [{"utente", "tipo", "data"}]. The limit
// goes to the database as it is (0: none; negative: all).
Risultato<Json> documento_accessi_leggi(const Connessione& c, std::int64_t id, std::int64_t limite);

// ---- Document files ------------------------------------------------------------------

// Attaches a file already read from disk and records an 'edit' access; returns the row.
Risultato<Json> documento_file_carica(const Connessione& c, const Attore& attore, std::int64_t id,
                                      const FileLocale& file);
// The document's file name and bytes: "db.not_found", "document.no_file",
// "file.content_missing" {sha256}. Records nothing: the caller records the 'download'
// once the bytes are where they were asked to go.
Risultato<FileLocale> documento_file_leggi(const Connessione& c, std::int64_t id);
// Writes the document's file to `destinazione` (temporary sibling, then rename) and only
// then records the 'download' access, so a failed write leaves no record.
Esito documento_file_esporta(const Connessione& c, const Attore& attore, std::int64_t id,
                             const std::filesystem::path& destinazione);

}  // namespace vlm
