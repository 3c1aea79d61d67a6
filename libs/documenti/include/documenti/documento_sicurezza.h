#pragma once
// The two safety documents of a project (the functional safety management plan, kind
// "fsmp", and the overall SRS, kind "srs_overall"): one row of `safety_document` per
// kind, read into a record, saved, moved through review and approval, and restored from
// the built-in template. An approved document that changes is re-opened as the next
// draft revision.
//
// Every write checks the user's roles first, then works inside one transaction (a
// savepoint when the caller already holds one) through the entity layer, so the stamps,
// validation and change list apply; any failure inside leaves the row as it was.
#include "core/json.h"
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlm {

// One document as the program passes it around. The user members hold display names.
struct DocumentoSicurezza {
  std::int64_t id = 0;
  std::string kind;
  std::string document_number;
  std::string title;
  std::string revision;
  std::string status;    // "draft", "review", "approved" or "obsolete"
  std::string language;  // "en" or "it": the language of the text, its expansion and print
  std::string content;   // Markdown with its placeholders, unexpanded
  std::optional<std::string> reviewed_by;
  std::optional<std::string> review_date;
  std::string review_comments;
  std::optional<std::string> approved_by;
  std::optional<std::string> approval_date;
  std::string approval_comments;
  std::string updated_at;
  std::optional<std::string> updated_by;

  // The expansion and print language: Italian exactly for "it".
  bool italiano() const { return language == "it"; }
};

// {"id", "kind", "documentNumber", "title", "revision", "status", "language", "content",
// "reviewedBy", "reviewDate", "reviewComments", "approvedBy", "approvalDate",
// "approvalComments", "updatedAt", "updatedBy"} in this order, absent values as null.
Json documento_sicurezza_json(const DocumentoSicurezza& d);

// The changes a save asks for; an absent member leaves its column as it is.
struct DatiDocumentoSicurezza {
  std::optional<std::string> titolo;
  std::optional<std::string> numero;
  std::optional<std::string> contenuto;
};

enum class AzioneDocumentoSicurezza { submit_review, review, reject, approve };
// The four action texts in their order.
inline constexpr std::string_view AZIONI_DOCUMENTO_SICUREZZA[] = {"submit_review", "review", "reject", "approve"};
std::string_view azione_documento_sicurezza_testo(AzioneDocumentoSicurezza a);
// The action of a text, exactly as written; none for any other text.
std::optional<AzioneDocumentoSicurezza> azione_documento_sicurezza_leggi(std::string_view testo);

// The display name of a user; none without an id or when no such user exists.
Risultato<std::optional<std::string>> utente_nome_leggi(const Connessione& c, std::optional<std::int64_t> utente);

// The roles that may save a document of the kind and move it through its workflow;
// "safety_document.unknown_kind" {kind} for a kind other than exactly "fsmp" or
// "srs_overall".
Risultato<std::span<const std::string_view>> ruoli_documento_sicurezza(std::string_view kind);
// The kinds, in that order.
inline constexpr std::string_view TIPI_DOCUMENTO_SICUREZZA[] = {"fsmp", "srs_overall"};

// The document of a kind (the row with the lowest id should there be two):
// "safety_document.unknown_kind" {kind}, "safety_document.not_found" {kind}. Writes nothing.
Risultato<DocumentoSicurezza> documento_sicurezza_leggi(const Connessione& c, std::string_view kind);

// Applies a workflow action with its comments and returns the document after it;
// "workflow.invalid_transition" {status, action} when the current status does not allow it.
Risultato<DocumentoSicurezza> documento_sicurezza_transizione(const Connessione& c, const Attore& attore,
                                                              std::string_view kind, AzioneDocumentoSicurezza azione,
                                                              std::string_view commenti);

// Saves title (trimmed, not empty: "safety_document.title_required"), number (trimmed)
// and text (as given). Nothing is written when nothing differs; an approved or obsolete
// document that changes becomes the next draft revision.
Risultato<DocumentoSicurezza> documento_sicurezza_salva(const Connessione& c, const Attore& attore,
                                                        std::string_view kind, const DatiDocumentoSicurezza& dati);

// Adds to `modifiche` (an object of column changes) what re-opens an approved or obsolete
// document: draft status, the next revision label, reviewer and approver cleared. Adds
// nothing for a draft or a document in review.
void documento_sicurezza_riapri(const DocumentoSicurezza& d, Json& modifiche);

// Replaces title, text and language by the kind's template in `lingua` (exactly "en" or
// "it"), for an administrator only; always writes, re-opening an approved document. The
// document number stays. Checks in order: role, "safety_document.invalid_language"
// {language}, kind.
Risultato<DocumentoSicurezza> documento_sicurezza_ripristina_modello(const Connessione& c, const Attore& attore,
                                                                     std::string_view kind, std::string_view lingua);

}  // namespace vlm
