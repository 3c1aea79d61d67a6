// The safety-document record on a real project file: reading, the workflow, saving with
// the re-opening of an approved document, and the restore of a template.
#include "documenti/documento_sicurezza.h"

#include "documenti/modelli_sicurezza.h"
#include "progetto_documenti.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

using prove::errore_di;
using Testo = std::optional<std::string>;

// Builds the input of a save. A member without a value means that the field stays as stored, which
// is different from an empty text: an empty number is saved, a blank title is refused.
DatiDocumentoSicurezza dati(Testo titolo, Testo numero, Testo contenuto) {
  DatiDocumentoSicurezza d;
  d.titolo = std::move(titolo);
  d.numero = std::move(numero);
  d.contenuto = std::move(contenuto);
  return d;
}

// Fixture for the two seeded documents, with fsmp as the default kind. Users 1, 2 and 4 may change
// that plan, and user 3 may not. The helpers are for calls that have to succeed and return an
// empty record after marking the test as failed.
class DocumentoSicurezzaTest : public prove::ProgettoDocumenti {
 protected:
  DocumentoSicurezza leggi(const char* kind = "fsmp") {
    auto d = documento_sicurezza_leggi(c, kind);
    EXPECT_TRUE(d.ok()) << errore_di(d);
    return d.ok() ? *d : DocumentoSicurezza{};
  }
  DocumentoSicurezza azione(AzioneDocumentoSicurezza a, std::string_view commenti = "", std::int64_t chi = 1,
                            const char* kind = "fsmp") {
    auto d = documento_sicurezza_transizione(c, attore(chi), kind, a, commenti);
    EXPECT_TRUE(d.ok()) << errore_di(d);
    return d.ok() ? *d : DocumentoSicurezza{};
  }
  DocumentoSicurezza salva(const DatiDocumentoSicurezza& dati, std::int64_t chi = 1, const char* kind = "fsmp") {
    auto d = documento_sicurezza_salva(c, attore(chi), kind, dati);
    EXPECT_TRUE(d.ok()) << errore_di(d);
    return d.ok() ? *d : DocumentoSicurezza{};
  }
  // Takes a draft to approved in two steps, since approve is refused from draft. User 4 approves,
  // and so appears as the approver rather than user 1.
  void approva() {
    azione(AzioneDocumentoSicurezza::submit_review);
    azione(AzioneDocumentoSicurezza::approve, "Approved as issued", 4);
  }
  // Counts the change marks for safety documents. A test that measures one operation empties
  // dirty_entity first, because earlier saves leave marks too.
  std::int64_t segnati() { return conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'safety_document'"); }
};

TEST_F(DocumentoSicurezzaTest, ReadsTheSeededDocumentAsItsJsonRecord) {
  const DocumentoSicurezza d = leggi("srs_overall");
  EXPECT_EQ(d.kind, "srs_overall");
  EXPECT_EQ(d.document_number, "SRS-P-01");
  EXPECT_EQ(d.title, "Safety Requirements Specification");
  // Joining the three fields checks them in one comparison, and a failure prints them together.
  EXPECT_EQ((d.revision + "/" + d.status + "/" + d.language), "01/draft/en");
  EXPECT_EQ(d.content, modello_documento_sicurezza("srs_overall")->modello_en);
  const Json j = documento_sicurezza_json(d);
  std::vector<std::string> membri;
  for (const auto& [k, v] : j.items()) membri.push_back(k);
  // The list is compared in order, and that order is not alphabetical, so moving a member in the
  // JSON fails as well as renaming one.
  EXPECT_EQ(membri, (std::vector<std::string>{"id", "kind", "documentNumber", "title", "revision", "status", "language",
                                              "content", "reviewedBy", "reviewDate", "reviewComments", "approvedBy",
                                              "approvalDate", "approvalComments", "updatedAt", "updatedBy"}));
  for (const char* nullo : {"reviewedBy", "reviewDate", "approvedBy", "approvalDate"})
    EXPECT_TRUE(j[nullo].is_null()) << nullo;
  EXPECT_EQ(j["reviewComments"], "");
}

TEST_F(DocumentoSicurezzaTest, KindsAreMatchedExactlyAndAMissingRowIsNamed) {
  // The kind is compared as given, without trimming or change of case, and the error repeats it
  // unchanged.
  for (const char* kind : {"FSMP", " fsmp", "document", ""}) {
    EXPECT_EQ(errore_di(documento_sicurezza_leggi(c, kind)),
              R"({"key":"safety_document.unknown_kind","params":{"kind":")" + std::string(kind) + "\"}}");
  }
  // A known kind whose row is gone gives a different error from an unknown kind, and reading does
  // not put the row back.
  esegui("DELETE FROM safety_document WHERE kind = 'srs_overall'");
  EXPECT_EQ(errore_di(documento_sicurezza_leggi(c, "srs_overall")),
            R"({"key":"safety_document.not_found","params":{"kind":"srs_overall"}})");
}

TEST_F(DocumentoSicurezzaTest, UserColumnsNamingNoUserReadAsNullAndTheLowestRowWins) {
  // With foreign keys on, SQLite would refuse the user ids 99 and 'x'. The switch has no effect
  // inside a transaction, so it has to be made outside one.
  esegui("PRAGMA foreign_keys = OFF");
  esegui("UPDATE safety_document SET reviewed_by = 99, approved_by = 'x', updated_by = 2 WHERE kind = 'fsmp'");
  esegui("PRAGMA foreign_keys = ON");
  DocumentoSicurezza d = leggi();
  EXPECT_FALSE(d.reviewed_by);
  EXPECT_FALSE(d.approved_by);
  // The record holds the user's name, not the id. The question mark turns a missing value into a
  // plain mismatch instead of an invalid access.
  EXPECT_EQ(d.updated_by.value_or("?"), "Paola Manager");
  esegui("UPDATE safety_document SET reviewed_by = NULL, approved_by = NULL WHERE kind = 'fsmp'");
  // A kind may occur in more than one row. Reading and saving both use the first row, so the title
  // Second must survive the save below.
  riga("safety_document", "kind, title, content", "'fsmp', 'Second', 'other text'");
  EXPECT_EQ(leggi().title, "Functional Safety Management Plan");
  salva(dati("Renamed", std::nullopt, std::nullopt));
  EXPECT_EQ(conta("SELECT COUNT(*) FROM safety_document WHERE title = 'Second'"), 1);
}

TEST_F(DocumentoSicurezzaTest, WorkflowActionsMoveOnlyFromTheirStatus) {
  // Wrong status first: nothing is written.
  EXPECT_EQ(errore_di(documento_sicurezza_transizione(c, attore(1), "fsmp", AzioneDocumentoSicurezza::approve, "")),
            R"({"key":"workflow.invalid_transition","params":{"action":"approve","status":"draft"}})");
  for (auto a : {AzioneDocumentoSicurezza::review, AzioneDocumentoSicurezza::reject})
    EXPECT_EQ(prove::chiave(documento_sicurezza_transizione(c, attore(1), "fsmp", a, "")),
              "workflow.invalid_transition");

  // submit_review changes the status and the last editor, but takes no comments and sets no
  // reviewer.
  DocumentoSicurezza d = azione(AzioneDocumentoSicurezza::submit_review, "ignored", 2);
  EXPECT_EQ(d.status, "review");
  EXPECT_FALSE(d.reviewed_by);
  EXPECT_EQ(d.updated_by.value_or("?"), "Paola Manager");

  d = azione(AzioneDocumentoSicurezza::review, "", 4);
  EXPECT_EQ(d.status, "review");
  EXPECT_EQ(d.reviewed_by.value_or("?"), "Sara Engineer");
  ASSERT_TRUE(d.review_date);
  // The presence check above comes first because the value is then read through. Only the length
  // of the text is compared, not the time itself.
  EXPECT_EQ(d.review_date->size(), 27u);
  EXPECT_EQ(d.review_comments, "");
  // Reads the column itself, because the record would look the same if the empty comment had been
  // stored as NULL.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM safety_document WHERE kind = 'fsmp' AND review_comments = ''"), 1);

  // A reject fills the same fields as a review, so user 2 replaces user 4 as the reviewer.
  d = azione(AzioneDocumentoSicurezza::reject, "Section 4 is empty", 2);
  EXPECT_EQ(d.status, "draft");
  EXPECT_EQ(d.reviewed_by.value_or("?"), "Paola Manager");
  EXPECT_EQ(d.review_comments, "Section 4 is empty");

  // Back into review: the rejecting reviewer stays until the next review.
  d = azione(AzioneDocumentoSicurezza::submit_review);
  EXPECT_EQ(d.reviewed_by.value_or("?"), "Paola Manager");
  d = azione(AzioneDocumentoSicurezza::approve, "Fine", 4);
  EXPECT_EQ(d.status, "approved");
  EXPECT_EQ(d.approved_by.value_or("?"), "Sara Engineer");
  EXPECT_EQ(d.approval_comments, "Fine");
  EXPECT_TRUE(d.approval_date);
  EXPECT_EQ(d.revision, "01");

  // An approved document cannot go back into review by an action; it is a save with a change that
  // re-opens it.
  EXPECT_EQ(errore_di(
                documento_sicurezza_transizione(c, attore(1), "fsmp", AzioneDocumentoSicurezza::submit_review, "")),
            R"({"key":"workflow.invalid_transition","params":{"action":"submit_review","status":"approved"}})");
  // An obsolete document allows no action at all.
  esegui("UPDATE safety_document SET status = 'obsolete' WHERE kind = 'fsmp'");
  for (auto a : {AzioneDocumentoSicurezza::submit_review, AzioneDocumentoSicurezza::review,
                 AzioneDocumentoSicurezza::reject, AzioneDocumentoSicurezza::approve})
    EXPECT_EQ(prove::chiave(documento_sicurezza_transizione(c, attore(1), "fsmp", a, "")),
              "workflow.invalid_transition");
}

TEST_F(DocumentoSicurezzaTest, RolesDependOnTheKind) {
  const struct {
    std::int64_t utente;
    const char* kind;
    const char* atteso;
  } casi[] = {
      {2, "fsmp", "ok"},
      {4, "fsmp", "ok"},
      {3, "fsmp", R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})"},
      {2, "srs_overall", R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})"},
      {4, "srs_overall", "ok"},
      {99, "fsmp", R"({"key":"auth.user_not_active"})"},
      {3, "FSMP", R"({"key":"safety_document.unknown_kind","params":{"kind":"FSMP"}})"},
  };
  for (const auto& k : casi) {
    // The number contains the user id, N-2 for example, so an allowed save has a real difference
    // to write.
    auto r = documento_sicurezza_salva(c, attore(k.utente), k.kind,
                                       dati(std::nullopt, "N-" + std::to_string(k.utente), std::nullopt));
    EXPECT_EQ(r.ok() ? "ok" : prove::errore_testo(r.errore()), k.atteso) << k.utente << " " << k.kind;
    // Both documents are drafts, so approve would fail on the status anyway. A refused user must
    // still get the same role, user or kind error as for the save, which shows that those checks
    // come before the status.
    auto t = documento_sicurezza_transizione(c, attore(k.utente), k.kind, AzioneDocumentoSicurezza::approve, "");
    if (std::string(k.atteso) != "ok") {
      EXPECT_EQ(errore_di(t), k.atteso);
    }
  }
}

TEST_F(DocumentoSicurezzaTest, ASaveWithoutDifferencesWritesNothing) {
  salva(dati("  Plan  ", " FSMP-1 ", "text"));
  // Clears the mark left by the first save, so the count further down belongs to the second one
  // alone.
  esegui("DELETE FROM dirty_entity");
  const DocumentoSicurezza prima = leggi();
  EXPECT_EQ(prima.title, "Plan");
  EXPECT_EQ(prima.document_number, "FSMP-1");
  // Title and number are trimmed before they are compared, so these texts equal Plan and FSMP-1.
  // No field differs, and the row keeps its update time.
  const DocumentoSicurezza dopo = salva(dati("Plan \n", "\tFSMP-1", "text"));
  EXPECT_EQ(documento_sicurezza_json(dopo), documento_sicurezza_json(prima));
  EXPECT_EQ(leggi().updated_at, prima.updated_at);
  EXPECT_EQ(segnati(), 0);
  salva(dati(std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(segnati(), 0);
}

TEST_F(DocumentoSicurezzaTest, SavingKeepsTitleRulesAndTheTextAsSent) {
  // A title of blanks, tabs and line ends is empty after trimming. The whole save is refused, so
  // the new content sent with it is not stored either.
  EXPECT_EQ(errore_di(documento_sicurezza_salva(c, attore(1), "fsmp", dati(" \t\n", std::nullopt, "new"))),
            R"({"key":"safety_document.title_required"})");
  EXPECT_NE(leggi().content, "new");
  // Outer blanks, line ends and the placeholder must come back exactly as sent: content is neither
  // trimmed nor expanded on saving.
  const std::string testo = "\r\n  # Plan {{project.name}}  \r\n";
  DocumentoSicurezza d = salva(dati("  Piano ", std::nullopt, testo));
  EXPECT_EQ(d.title, "Piano");
  EXPECT_EQ(d.content, testo);
  EXPECT_EQ(d.document_number, "FSMP-P-01");
  // Unlike the title, the number may be emptied. The next save leaves it out, and it must stay
  // empty rather than return to its seeded value.
  d = salva(dati(std::nullopt, "", std::nullopt));
  EXPECT_EQ(d.document_number, "");
  d = salva(dati("Piano 2", std::nullopt, std::nullopt));
  EXPECT_EQ(d.document_number, "");
}

TEST_F(DocumentoSicurezzaTest, ChangingAnApprovedDocumentOpensTheNextDraftRevision) {
  approva();
  // A change of the number alone is enough to re-open the document: revision 01 becomes 02 and the
  // review and approval fields are cleared.
  DocumentoSicurezza d = salva(dati(std::nullopt, "FSMP-2", std::nullopt));
  EXPECT_EQ(d.status, "draft");
  EXPECT_EQ(d.revision, "02");
  EXPECT_FALSE(d.reviewed_by);
  EXPECT_FALSE(d.review_date);
  EXPECT_FALSE(d.approved_by);
  EXPECT_FALSE(d.approval_date);
  EXPECT_EQ(d.review_comments + d.approval_comments, "");
  // In review a save keeps status and revision.
  azione(AzioneDocumentoSicurezza::submit_review);
  d = salva(dati(std::nullopt, std::nullopt, "changed in review"));
  EXPECT_EQ(d.status + d.revision, "review02");
  // An obsolete document is re-opened like an approved one.
  esegui("UPDATE safety_document SET status = 'obsolete', revision = '09' WHERE kind = 'fsmp'");
  d = salva(dati("Reissued", std::nullopt, std::nullopt));
  // The revision is counted as a number and written with at least two digits, so 09 is followed by
  // 10.
  EXPECT_EQ(d.status + d.revision, "draft10");
}

TEST_F(DocumentoSicurezzaTest, RestoringATemplate) {
  // The role comes before the language, the language before the kind.
  EXPECT_EQ(errore_di(documento_sicurezza_ripristina_modello(c, attore(4), "fsmp", "EN")),
            R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
  // The kind nope is wrong as well, so getting the language error shows which check comes first.
  // Languages are matched exactly, like kinds.
  for (const char* lingua : {"EN", " en", "de", ""})
    EXPECT_EQ(errore_di(documento_sicurezza_ripristina_modello(c, attore(1), "nope", lingua)),
              R"({"key":"safety_document.invalid_language","params":{"language":")" + std::string(lingua) + "\"}}");
  EXPECT_EQ(prove::chiave(documento_sicurezza_ripristina_modello(c, attore(1), "nope", "it")),
            "safety_document.unknown_kind");

  // The same language on an unchanged draft still writes and marks the row.
  esegui("DELETE FROM dirty_entity");
  auto d = documento_sicurezza_ripristina_modello(c, attore(1), "srs_overall", "en");
  ASSERT_TRUE(d.ok()) << errore_di(d);
  EXPECT_EQ(segnati(), 1);
  // Restoring a template into a draft does not raise the revision; it does so below, where the
  // document was approved.
  EXPECT_EQ(d->revision, "01");

  salva(dati(std::nullopt, "FSMP-7", "mine"));
  approva();
  d = documento_sicurezza_ripristina_modello(c, attore(1), "fsmp", "it");
  ASSERT_TRUE(d.ok()) << errore_di(d);
  const auto modello = *modello_documento_sicurezza("fsmp");
  EXPECT_EQ(d->content, modello.modello_it);
  EXPECT_EQ(d->title, "Piano di gestione della sicurezza funzionale");
  EXPECT_EQ(d->language, "it");
  // The template replaces title, content and language, but the number is the project's own and
  // stays.
  EXPECT_EQ(d->document_number, "FSMP-7");
  EXPECT_EQ(d->status + d->revision, "draft02");
  EXPECT_FALSE(d->approved_by);
}

TEST(AzioneDocumentoSicurezza, TextsBothWays) {
  // Turning each action into text and back must give the same action, so the two functions have to
  // be changed together.
  for (auto a : {AzioneDocumentoSicurezza::submit_review, AzioneDocumentoSicurezza::review,
                 AzioneDocumentoSicurezza::reject, AzioneDocumentoSicurezza::approve})
    EXPECT_EQ(azione_documento_sicurezza_leggi(azione_documento_sicurezza_testo(a)), a);
  EXPECT_FALSE(azione_documento_sicurezza_leggi("Approve"));
  EXPECT_FALSE(azione_documento_sicurezza_leggi(" review"));
}

}  // namespace
}  // namespace vlm
