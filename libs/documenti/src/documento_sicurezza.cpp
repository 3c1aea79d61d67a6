/*
 * Reads, edits and moves through its workflow the single safety document kept for each kind,
 * "fsmp" or "srs_overall". Saving, transition and template restore share one path: check the
 * actor's role, open a transaction, read the current document, collect the changed columns in a
 * JSON object, then write, read again and confirm. The status goes from draft to review and then
 * to approved, while a rejection leads back to draft. Changing the text of an approved document
 * reopens it as a draft under the next revision. Rows hold user ids, but the structure handed to
 * callers holds display names.
 */
#include "documenti/documento_sicurezza.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "documenti/modelli_sicurezza.h"
#include "documenti/revisioni.h"

namespace vlm {

namespace {

constexpr std::string_view TABELLA = "safety_document";

// A member of the row object as text: a text as it is, a number as its decimal text,
// anything else (null, a missing column) as the empty text.
std::string campo_testo(const Json& riga, std::string_view nome) {
  const auto it = riga.find(nome);
  if (it == riga.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer()) return std::to_string(it->get<std::int64_t>());
  if (it->is_number_unsigned()) return std::to_string(it->get<std::uint64_t>());
  if (it->is_number_float()) return json_numero_testo(it->get<double>());
  return {};
}

// A date member: none when NULL, missing or empty.
std::optional<std::string> campo_data(const Json& riga, std::string_view nome) {
  const auto it = riga.find(nome);
  // A value of another type, such as a number, also counts as no date.
  if (it == riga.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

Json testo_o_nullo(const std::optional<std::string>& t) { return t ? Json(*t) : Json(nullptr); }

// The error carries the stored status and the refused action as parameters, so a message can name
// both.
Errore errore_transizione(std::string_view stato, AzioneDocumentoSicurezza azione) {
  return errore_con_testo(errore_con_testo(Errore("workflow.invalid_transition"), "status", stato), "action",
                          azione_documento_sicurezza_testo(azione));
}

// Writes the changes on the document's row, reads it again and confirms the transaction.
Risultato<DocumentoSicurezza> scrivi_e_rileggi(const Connessione& c, const Attore& attore, Transazione& t,
                                               const DocumentoSicurezza& d, Json modifiche) {
  json_ordina(modifiche);
  VLM_PROVA(entita_modifica(c, attore, TABELLA, d.id, modifiche));
  // Reading by kind finds the same row again, since no caller puts the kind among its changes. The
  // read comes before the confirmation, so a failure in either the write or the read returns with
  // the transaction unconfirmed.
  VLM_ASSEGNA(DocumentoSicurezza dopo, documento_sicurezza_leggi(c, d.kind));
  VLM_PROVA(t.conferma());
  return dopo;
}

}  // namespace

// Every key is present in the result: a missing person or date is written as null, while a missing
// text is an empty string.
Json documento_sicurezza_json(const DocumentoSicurezza& d) {
  Json j = json_oggetto();
  j["id"] = d.id;
  j["kind"] = d.kind;
  j["documentNumber"] = d.document_number;
  j["title"] = d.title;
  j["revision"] = d.revision;
  j["status"] = d.status;
  j["language"] = d.language;
  j["content"] = d.content;
  j["reviewedBy"] = testo_o_nullo(d.reviewed_by);
  j["reviewDate"] = testo_o_nullo(d.review_date);
  j["reviewComments"] = d.review_comments;
  j["approvedBy"] = testo_o_nullo(d.approved_by);
  j["approvalDate"] = testo_o_nullo(d.approval_date);
  j["approvalComments"] = d.approval_comments;
  j["updatedAt"] = d.updated_at;
  j["updatedBy"] = testo_o_nullo(d.updated_by);
  return j;
}

// The enum value is the index into the table of names, so both must keep the same order;
// azione_documento_sicurezza_leggi relies on this too when it turns an index back into an action.
std::string_view azione_documento_sicurezza_testo(AzioneDocumentoSicurezza a) {
  return AZIONI_DOCUMENTO_SICUREZZA[static_cast<std::size_t>(a)];
}

std::optional<AzioneDocumentoSicurezza> azione_documento_sicurezza_leggi(std::string_view testo) {
  for (std::size_t i = 0; i < std::size(AZIONI_DOCUMENTO_SICUREZZA); ++i)
    if (AZIONI_DOCUMENTO_SICUREZZA[i] == testo) return static_cast<AzioneDocumentoSicurezza>(i);
  return std::nullopt;
}

// An absent id and an id without a profile row both give an empty optional. An error is returned
// just for a failing query, so a document whose reviewer no longer has a profile can still be
// read.
Risultato<std::optional<std::string>> utente_nome_leggi(const Connessione& c, std::optional<std::int64_t> utente) {
  if (!utente) return std::optional<std::string>();
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT display_name FROM user_profile WHERE id = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_intero(*utente)));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return std::optional<std::string>();
  return std::optional<std::string>(s.testo(0));
}

// The kind decides who may edit and move a document: the management roles for "fsmp", the
// engineering roles for "srs_overall". Restoring a template does not use this choice and asks for
// the administrator roles.
Risultato<std::span<const std::string_view>> ruoli_documento_sicurezza(std::string_view kind) {
  if (kind == "fsmp") return std::span<const std::string_view>(RUOLI_GESTIONE);
  if (kind == "srs_overall") return std::span<const std::string_view>(RUOLI_INGEGNERIA);
  return errore_con_testo(Errore("safety_document.unknown_kind"), "kind", kind);
}

Risultato<DocumentoSicurezza> documento_sicurezza_leggi(const Connessione& c, std::string_view kind) {
  // Checked before the query so that an unknown kind is told apart from a known kind that has no
  // row yet.
  VLM_PROVA(modello_documento_sicurezza(kind));
  std::int64_t id = 0;
  {
    // With several rows of one kind, the lowest id is the document. The inner block ends the
    // statement before the row and the user names are read with further queries.
    VLM_ASSEGNA(Istruzione s,
                Istruzione::prepara(c, "SELECT id FROM safety_document WHERE kind = ?1 ORDER BY id LIMIT 1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(kind))));
    VLM_ASSEGNA(bool riga, s.passo());
    if (!riga) return errore_con_testo(Errore("safety_document.not_found"), "kind", kind);
    id = s.intero(0);
  }
  VLM_ASSEGNA(Json riga, entita_carica(c, TABELLA, id));
  DocumentoSicurezza d;
  d.id = id;
  d.kind = campo_testo(riga, "kind");
  d.document_number = campo_testo(riga, "document_number");
  d.title = campo_testo(riga, "title");
  d.revision = campo_testo(riga, "revision");
  d.status = campo_testo(riga, "status");
  d.language = campo_testo(riga, "language");
  d.content = campo_testo(riga, "content");
  d.review_date = campo_data(riga, "review_date");
  d.review_comments = campo_testo(riga, "review_comments");
  d.approval_date = campo_data(riga, "approval_date");
  d.approval_comments = campo_testo(riga, "approval_comments");
  d.updated_at = campo_testo(riga, "updated_at");
  // A stored value that is not an integer names no user.
  VLM_ASSEGNA(d.reviewed_by, utente_nome_leggi(c, json_intero(riga, "reviewed_by")));
  VLM_ASSEGNA(d.approved_by, utente_nome_leggi(c, json_intero(riga, "approved_by")));
  VLM_ASSEGNA(d.updated_by, utente_nome_leggi(c, json_intero(riga, "updated_by")));
  return d;
}

// Applies one workflow action. An action that does not fit the current status returns an error
// before anything is written.
Risultato<DocumentoSicurezza> documento_sicurezza_transizione(const Connessione& c, const Attore& attore,
                                                              std::string_view kind, AzioneDocumentoSicurezza azione,
                                                              std::string_view commenti) {
  VLM_ASSEGNA(std::span<const std::string_view> ruoli, ruoli_documento_sicurezza(kind));
  VLM_PROVA(permesso_verifica(c, attore.id, ruoli));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  // The status is read inside the transaction that will also write the change, so the check and
  // the write belong together.
  VLM_ASSEGNA(DocumentoSicurezza d, documento_sicurezza_leggi(c, kind));
  const std::string adesso = adesso_testo();

  Json m = json_oggetto();
  const bool in_revisione = d.status == "review";
  // For a document in "review", submit_review is refused, review keeps the status, reject gives
  // "draft" and approve gives "approved". From "draft", submit_review is the one action accepted.
  switch (azione) {
    case AzioneDocumentoSicurezza::submit_review:
      if (d.status != "draft") return errore_transizione(d.status, azione);
      m["status"] = "review";
      break;
    case AzioneDocumentoSicurezza::review:
    case AzioneDocumentoSicurezza::reject:
      if (!in_revisione) return errore_transizione(d.status, azione);
      // A plain review records who looked, when and with what comments, and leaves the document
      // waiting for approval or rejection. A later review overwrites these fields.
      if (azione == AzioneDocumentoSicurezza::reject) m["status"] = "draft";
      m["reviewed_by"] = attore.id;
      m["review_date"] = adesso;
      m["review_comments"] = std::string(commenti);
      break;
    case AzioneDocumentoSicurezza::approve:
      if (!in_revisione) return errore_transizione(d.status, azione);
      m["status"] = "approved";
      // The reviewer's fields are left out of the changes, so an approval does not erase an
      // earlier review.
      m["approved_by"] = attore.id;
      m["approval_date"] = adesso;
      m["approval_comments"] = std::string(commenti);
      break;
  }
  return scrivi_e_rileggi(c, attore, t, d, std::move(m));
}

// Adds the reopening to changes already collected. An approved document at revision "03" becomes a
// draft at "04", and a revision that is not a number becomes "02". In draft or review nothing is
// added, so repeated edits do not raise the revision.
void documento_sicurezza_riapri(const DocumentoSicurezza& d, Json& modifiche) {
  if (d.status == "draft" || d.status == "review") return;
  modifiche["status"] = "draft";
  modifiche["revision"] = revisione_successiva(d.revision);
  // The old signatures belong to the previous revision, so people and dates go back to null and
  // comments to empty text, the forms that the reader takes as absent.
  modifiche["reviewed_by"] = nullptr;
  modifiche["review_date"] = nullptr;
  modifiche["approved_by"] = nullptr;
  modifiche["approval_date"] = nullptr;
  modifiche["review_comments"] = "";
  modifiche["approval_comments"] = "";
}

// Saves the fields that are given and differ from the stored ones; an absent field means leave it
// alone.
Risultato<DocumentoSicurezza> documento_sicurezza_salva(const Connessione& c, const Attore& attore,
                                                        std::string_view kind, const DatiDocumentoSicurezza& dati) {
  // The roles depend on the kind, so an unknown kind fails here, before the permission check.
  VLM_ASSEGNA(std::span<const std::string_view> ruoli, ruoli_documento_sicurezza(kind));
  VLM_PROVA(permesso_verifica(c, attore.id, ruoli));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(DocumentoSicurezza d, documento_sicurezza_leggi(c, kind));

  Json m = json_oggetto();
  if (dati.titolo) {
    // Comparing the trimmed title means that added outer spaces alone do not count as a change. A
    // title that is blank after trimming is refused, whereas the number below may become empty.
    const std::string titolo = testo_rifilato(*dati.titolo);
    if (titolo.empty()) return Errore("safety_document.title_required");
    if (titolo != d.title) m["title"] = titolo;
  }
  if (dati.numero) {
    const std::string numero = testo_rifilato(*dati.numero);
    if (numero != d.document_number) m["document_number"] = numero;
  }
  // Content is compared and stored exactly as given, because its white space is part of the text.
  if (dati.contenuto && *dati.contenuto != d.content) m["content"] = *dati.contenuto;
  // Nothing differs: the document stays exactly as it is, revision and stamps included.
  if (m.empty()) return d;

  // Must follow the test for an empty change set: reopening adds fields of its own, so calling it
  // earlier would give an approved document a new revision even when nothing was edited.
  documento_sicurezza_riapri(d, m);
  return scrivi_e_rileggi(c, attore, t, d, std::move(m));
}

// Puts the built-in text, title and language back in place of the current ones and keeps the
// document number.
Risultato<DocumentoSicurezza> documento_sicurezza_ripristina_modello(const Connessione& c, const Attore& attore,
                                                                     std::string_view kind, std::string_view lingua) {
  VLM_PROVA(permesso_verifica(c, attore.id, RUOLI_AMMINISTRATORE));
  if (lingua != "en" && lingua != "it")
    return errore_con_testo(Errore("safety_document.invalid_language"), "language", lingua);
  VLM_ASSEGNA(ModelloDocumentoSicurezza modello, modello_documento_sicurezza(kind));
  VLM_ASSEGNA(Transazione t, Transazione::inizia(c));
  VLM_ASSEGNA(DocumentoSicurezza d, documento_sicurezza_leggi(c, kind));

  const bool italiano = lingua == "it";
  Json m = json_oggetto();
  // Written without comparing with the stored values, so restoring an approved document reopens it
  // even when its text already matches the template.
  m["content"] = std::string(modello.modello(italiano));
  m["title"] = std::string(modello.titolo(italiano));
  m["language"] = std::string(lingua);
  documento_sicurezza_riapri(d, m);
  return scrivi_e_rileggi(c, attore, t, d, std::move(m));
}

}  // namespace vlm
