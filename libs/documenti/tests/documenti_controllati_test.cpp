// The controlled documents on a real project file: numbering and creation defaults, the
// subtype row that follows the type, the link sets, the eight-action workflow, the file
// and the access log.
#include "documenti/documenti_controllati.h"

#include "core/regex.h"
#include "db/blob.h"
#include "progetto_documenti.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vlm {
namespace {

using prove::errore_di;
using prove::J;

// Fixture whose tests start with three SIF rows to link to. The helpers crea, leggi and aggiorna
// are for calls that have to succeed: an error marks the test as failed without stopping it, and
// they hand back 0 or an empty value. Calls meant to fail go to the service functions directly.
class DocumentiControllatiTest : public prove::ProgettoDocumenti {
 protected:
  // The base class sets up first because the inserts work on the project it prepares. The tests
  // address these rows as 1, 2 and 3, so a SIF row inserted earlier would shift the ids.
  void SetUp() override {
    ProgettoDocumenti::SetUp();
    for (const char* codice : {"SIF001", "SIF002", "SIF003"})
      riga("sif", "sif_id, title, sil_target", std::string("'") + codice + "', 'Trip', 1");
  }

  std::int64_t crea(const char* dati, std::int64_t chi = 1, const FileLocale* file = nullptr) {
    auto id = documento_inserisci(c, attore(chi), J(dati), file);
    EXPECT_TRUE(id.ok()) << errore_di(id);
    return id.ok() ? *id : 0;
  }
  // The last argument false asks for the detail without an access record, so a test can read as
  // often as it needs and still count accesses exactly.
  Json leggi(std::int64_t id) {
    auto d = documento_dettaglio_leggi(c, attore(1), id, false);
    EXPECT_TRUE(d.ok()) << errore_di(d);
    return d.ok() ? *d : Json();
  }
  Json aggiorna(std::int64_t id, const char* dati) {
    auto r = documento_aggiorna_esegui(c, attore(1), id, J(dati));
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : Json();
  }
  std::int64_t righe(const std::string& tabella) { return conta("SELECT COUNT(*) FROM " + tabella); }
  // Counts over the documents of the whole project, and an empty type counts every access type. A
  // test with several documents has to add up the accesses of all of them.
  std::int64_t accessi(const std::string& tipo = "") {
    return conta("SELECT COUNT(*) FROM document_access" + (tipo.empty() ? "" : " WHERE access_type = '" + tipo + "'"));
  }
};

TEST_F(DocumentiControllatiTest, NumbersDefaultsAndProtectedMembersOnCreate) {
  struct Caso {
    const char* tipo;
    const char* prefisso;
  };
  for (const Caso& k : {Caso{"p_id", "PID-"}, Caso{"procedure", "PROCE-"}, Caso{"calculation", "CALC-"}}) {
    // Two blanks count as no number, so one is generated. The joined text is a temporary that
    // lives until crea returns, so passing its pointer is valid.
    const std::int64_t id = crea(("{\"documento\": {\"title\": \"T\", \"document_type\": \"" + std::string(k.tipo) +
                                  "\", \"document_number\": \"  \"}}")
                                     .c_str());
    const std::string numero = leggi(id)["documento"]["document_number"];
    // The anchors make this exact: the prefix, then fifteen capital letters or digits and nothing
    // more.
    EXPECT_TRUE(Regex("^" + std::string(k.prefisso) + "[A-Z0-9]{15}$").trova(numero)) << numero;
  }
  // A blank author takes the creator; a given one stays; status and file name are ignored.
  const std::int64_t id = crea(R"({"documento": {"title": "T", "document_type": "photo", "document_number": "PH-1",
      "author_id": " ", "owner_id": 2, "status": "approved", "file_name": "x.pdf", "file_sha256": "ab"}})",
                               4);
  const Json d = leggi(id)["documento"];
  EXPECT_EQ(d["author_id"], 4);
  EXPECT_EQ(d["owner_id"], 2);
  EXPECT_EQ(d["status"], "draft");
  EXPECT_EQ(d["file_name"], "");
  EXPECT_TRUE(d["file_sha256"].is_null());

  // The member errore has two forms: a text starting with a brace is the complete error with its
  // parameters, anything else is just the key. It must not be empty, since its first character is
  // read.
  struct Rifiuto {
    const char* dati;
    std::int64_t chi;
    const char* errore;
  };
  // Four documents exist here, three from the loop and PH-1; the refusals below must not change
  // that.
  const std::int64_t prima = righe("document");
  for (const Rifiuto& r : {
           Rifiuto{R"({"documento": {"title": "T"}})", 1,
                   R"({"key":"validation.required","params":{"field":"document_type"}})"},
           Rifiuto{R"({"documento": {"title": "T", "document_type": "p_id"}})", 3,
                   R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})"},
           Rifiuto{R"({"documento": {"title": "T", "document_type": "p_id", "document_number": "PH-1"}})", 1,
                   R"({"key":"validation.duplicate_code","params":{"field":"document_number","value":"PH-1"}})"},
           Rifiuto{R"({"documento": {"title": "T", "document_type": "p_id"}, "sif": [1, 99]})", 1, "db.foreign_key"},
       }) {
    auto e = documento_inserisci(c, attore(r.chi), J(r.dati), nullptr);
    const std::string testo = errore_di(e);
    if (std::string(r.errore).front() == '{')
      EXPECT_EQ(testo, r.errore) << r.dati;
    else
      EXPECT_EQ(prove::chiave(e), r.errore) << r.dati;
  }
  // In the last refusal SIF 1 exists and SIF 99 does not. Neither the document nor the link to SIF
  // 1 may remain.
  EXPECT_EQ(righe("document"), prima);
  EXPECT_EQ(righe("document_sif"), 0);
}

TEST_F(DocumentiControllatiTest, SubtypeRowFollowsTheType) {
  // A null in the subtype counts as not given: procedure_type takes its default, operating, while
  // the purpose that was sent is kept.
  const std::int64_t id = crea(R"({"documento": {"title": "T", "document_type": "procedure"},
                                   "sottotipo": {"purpose": "Start-up", "procedure_type": null}})");
  Json d = leggi(id);
  EXPECT_EQ(d["tabellaSottotipo"], "document_procedure");
  EXPECT_EQ(d["sottotipo"]["procedure_type"], "operating");
  EXPECT_EQ(d["sottotipo"]["purpose"], "Start-up");
  EXPECT_EQ(d["sottotipo"]["document_id"], id);

  // A type change replaces the subtype row in the same save.
  aggiorna(id, R"({"documento": {"document_type": "manual"}})");
  EXPECT_EQ(righe("document_procedure"), 0);
  d = leggi(id);
  EXPECT_EQ(d["tabellaSottotipo"], "document_manual");
  EXPECT_EQ(d["sottotipo"]["manual_type"], "operation");
  EXPECT_EQ(d["sottotipo"]["language"], "English");

  // A failing save rolls the type change back with its subtype rows.
  auto e = documento_aggiorna_esegui(
      c, attore(1), id, J(R"({"documento": {"document_type": "drawing"}, "sottotipo": {"drawing_type": "x"}})"));
  // It is the subtype value x that is refused, but type and subtype belong to one save. The
  // document must therefore still be a manual with its old subtype row.
  EXPECT_EQ(prove::chiave(e), "db.invalid_value");
  EXPECT_EQ(leggi(id)["documento"]["document_type"], "manual");
  EXPECT_EQ(righe("document_manual"), 1);
  EXPECT_EQ(righe("document_drawing"), 0);

  aggiorna(id, R"({"documento": {"document_type": "photo"}})");
  d = leggi(id);
  EXPECT_TRUE(d["tabellaSottotipo"].is_null());
  EXPECT_TRUE(d["sottotipo"].is_null());
  EXPECT_EQ(righe("document_manual"), 0);

  // A procedure whose subtype row is missing: detail shows null, the next save creates it.
  esegui("UPDATE document SET document_type = 'procedure' WHERE id = " + std::to_string(id));
  d = leggi(id);
  EXPECT_EQ(d["tabellaSottotipo"], "document_procedure");
  EXPECT_TRUE(d["sottotipo"].is_null());
  // This save names neither type nor subtype, so the missing row is added from the stored type
  // alone, with its defaults.
  const Json riga = aggiorna(id, R"({"sif": [2]})");
  EXPECT_EQ(riga["id"], id);
  EXPECT_EQ(leggi(id)["sottotipo"]["procedure_type"], "operating");
  // The three are the saves to manual, to photo and with the link. The creation and the direct SQL
  // write no 'edit' record.
  EXPECT_EQ(accessi("edit"), 3);  // one per save, the failed one excepted
}

TEST_F(DocumentiControllatiTest, LinksAreSets) {
  const std::int64_t id = crea(R"({"documento": {"title": "T", "document_type": "p_id"}, "sif": [3, 3, 1]})");
  EXPECT_EQ(leggi(id)["sif"], J("[1, 3]"));
  // The row id tells a kept link from one deleted and inserted again: going from [1, 3] to [3]
  // must leave this row in place.
  const std::int64_t riga3 = conta("SELECT id FROM document_sif WHERE sif_id = 3");
  aggiorna(id, R"({"sif": [3]})");
  EXPECT_EQ(leggi(id)["sif"], J("[3]"));
  EXPECT_EQ(conta("SELECT id FROM document_sif WHERE sif_id = 3"), riga3);
  // A null means that the links were not sent, so they stay. Removing them takes an empty list, as
  // in the direct call below.
  aggiorna(id, R"({"documento": {"title": "U"}, "sif": null})");
  EXPECT_EQ(leggi(id)["sif"], J("[3]"));
  ASSERT_TRUE(documento_collegati_sostituisci(c, attore(1), "document_sif", "sif_id", id, {}).ok());
  EXPECT_EQ(leggi(id)["sif"], J("[]"));
  EXPECT_EQ(errore_di(documento_collegati_sostituisci(c, attore(1), "document_sif", "sif_id", 999, {1})),
            R"({"key":"db.not_found","params":{"entity":"document","id":999}})");
}

TEST_F(DocumentiControllatiTest, WorkflowFollowsTheStatusMachine) {
  using A = AzioneDocumento;
  const std::int64_t id = crea(R"({"documento": {"title": "T", "document_type": "report"}})");
  const auto fai = [&](A a, const char* commenti = "") {
    return documento_azione_applica(c, attore(4), id, a, commenti);
  };
  // Builds the complete error expected for a refused action. It includes the status, so a check
  // also fails when the right error names the wrong status.
  const auto rifiuto = [&](A a, const char* stato) {
    return "{\"key\":\"workflow.invalid_transition\",\"params\":{\"action\":\"" +
           std::string(azione_documento_testo(a)) + "\",\"status\":\"" + stato + "\"}}";
  };
  auto r = fai(A::submit_review);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  EXPECT_EQ((*r)["status"], "review");
  EXPECT_EQ((*r)["revision_date"].get<std::string>().back(), 'Z');
  EXPECT_EQ(errore_di(fai(A::submit_review)), rifiuto(A::submit_review, "review"));
  // A review records the reviewer and the comments but leaves the status at review, from which
  // approve can follow.
  r = fai(A::review, "Looks fine");
  EXPECT_EQ((*r)["status"], "review");
  EXPECT_EQ((*r)["reviewed_by"], 4);
  EXPECT_EQ((*r)["review_comments"], "Looks fine");
  r = fai(A::approve);
  EXPECT_EQ((*r)["status"], "approved");
  EXPECT_EQ((*r)["approved_by"], 4);
  EXPECT_EQ((*r)["approval_comments"], "");
  EXPECT_EQ(accessi("approve"), 1);
  // Ten characters are the length of a date without a time. The new revision below keeps this date
  // while it clears the review and approval fields.
  r = fai(A::activate);
  EXPECT_EQ((*r)["effective_date"].get<std::string>().size(), 10u);
  r = fai(A::new_revision);
  EXPECT_EQ((*r)["status"], "draft");
  for (const char* n : {"reviewed_by", "review_date", "approved_by", "approval_date"})
    EXPECT_TRUE((*r)[n].is_null()) << n;
  EXPECT_EQ((*r)["review_comments"], "");
  EXPECT_EQ((*r)["effective_date"].get<std::string>().size(), 10u);
  EXPECT_EQ(errore_di(fai(A::archive)), rifiuto(A::archive, "draft"));
  ASSERT_TRUE(fai(A::submit_review).ok());
  r = fai(A::reject, "No");
  EXPECT_EQ((*r)["status"], "draft");
  EXPECT_EQ((*r)["review_comments"], "No");
  r = fai(A::obsolete);
  EXPECT_EQ((*r)["status"], "obsolete");
  // Nothing leads out of obsolete. Each text in the list must be one the parser knows, because its
  // result is used without a check.
  for (const std::string_view t : AZIONI_DOCUMENTO) {
    const A a = *azione_documento_da_testo(t);
    EXPECT_EQ(errore_di(fai(a)), rifiuto(a, "obsolete"));
  }
  // The status would refuse this action too, so the answer for user 3 shows that the role is
  // checked first.
  EXPECT_EQ(prove::chiave(documento_azione_applica(c, attore(3), id, A::review, "")), "auth.forbidden");
}

TEST_F(DocumentiControllatiTest, AccessLogLimitOrderAndTypes) {
  const std::int64_t id = crea(R"({"documento": {"title": "T", "document_type": "report"}})");
  // Users 1 and 2 take turns, with 103 and 102 views. The edit that follows makes 206 entries, six
  // more than the limit of 200 used below.
  for (int i = 0; i < 205; ++i) ASSERT_TRUE(accesso_documento_registra(c, attore(1 + i % 2), id, "view").ok());
  ASSERT_TRUE(accesso_documento_registra(c, attore(2), id, "edit").ok());
  EXPECT_EQ(errore_di(accesso_documento_registra(c, attore(1), id, "print")),
            R"({"key":"db.invalid_value","params":{"field":"access_type","value":"print"}})");
  EXPECT_EQ(documento_accessi_leggi(c, id, 200)->size(), 200u);
  // The newest entry comes first, so a limit of one gives the edit just written and none of the
  // 205 views.
  const Json ultimo = *documento_accessi_leggi(c, id, 1);
  ASSERT_EQ(ultimo.size(), 1u);
  EXPECT_EQ(ultimo[0]["utente"], "u2");
  EXPECT_EQ(ultimo[0]["tipo"], "edit");
  EXPECT_EQ(documento_accessi_leggi(c, id, 0)->size(), 0u);
  // A negative limit means no limit. The 206 entries also show that the refused 'print' left no
  // record.
  EXPECT_EQ(documento_accessi_leggi(c, id, -1)->size(), 206u);
  EXPECT_EQ(documento_accessi_leggi(c, 999, 200)->size(), 0u);
  ASSERT_TRUE(documento_dettaglio_leggi(c, attore(1), id, true).ok());
  ASSERT_TRUE(documento_dettaglio_leggi(c, attore(1), id, false).ok());
  // The flag of the two calls above decides: the one with true adds a view to the 205, the one
  // with false does not.
  EXPECT_EQ(accessi("view"), 206);
}

TEST_F(DocumentiControllatiTest, FileUploadExportAndTheDownloadRecord) {
  const FileLocale pdf{"Scheda.PDF", "%PDF-1.4 contenuto"};
  const std::int64_t con = crea(R"({"documento": {"title": "T", "document_type": "datasheet"}})", 1, &pdf);
  const std::int64_t senza = crea(R"({"documento": {"title": "U", "document_type": "datasheet"}})");
  Json d = leggi(con)["documento"];
  EXPECT_EQ(d["file_name"], "Scheda.PDF");
  EXPECT_EQ(d["file_sha256"], sha256_hex(pdf.contenuto));
  EXPECT_EQ(d["file_size"], static_cast<std::int64_t>(pdf.contenuto.size()));

  // Same content on a second, approved document: one blob, status kept, an 'edit' access.
  for (auto a : {AzioneDocumento::submit_review, AzioneDocumento::approve})
    ASSERT_TRUE(documento_azione_applica(c, attore(1), senza, a, "").ok());
  auto r = documento_file_carica(c, attore(1), senza, pdf);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  EXPECT_EQ((*r)["status"], "approved");
  EXPECT_EQ(righe("blob"), 1);
  // The upload is the one 'edit'. The creations, even the one with a file, and the two workflow
  // steps add none.
  EXPECT_EQ(accessi("edit"), 1);
  EXPECT_EQ(errore_di(documento_file_carica(c, attore(1), senza, FileLocale{"a.zip", "x"})),
            R"({"key":"file.extension_not_allowed","params":{"name":"a.zip"}})");
  EXPECT_EQ(accessi("edit"), 1);

  // Export: no file gives document.no_file; a failed write and a good one, one record only.
  const std::int64_t vuoto = crea(R"({"documento": {"title": "V", "document_type": "other"}})");
  const auto fuori = cartella / "fuori.pdf";
  EXPECT_EQ(errore_di(documento_file_esporta(c, attore(1), vuoto, fuori)), R"({"key":"document.no_file"})");
  // The folder manca was not created, so the write fails. A download is recorded for a successful
  // export only, which the count of 0 below confirms.
  EXPECT_EQ(prove::chiave(documento_file_esporta(c, attore(1), con, cartella / "manca" / "x.pdf")), "io.error");
  EXPECT_EQ(accessi("download"), 0);
  ASSERT_TRUE(documento_file_esporta(c, attore(1), con, fuori).ok());
  std::ifstream in(fuori, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), pdf.contenuto);
  EXPECT_EQ(accessi("download"), 1);
  // Gives the document a hash of the right length with no content stored for it. That is a
  // different error from a document without a file.
  esegui("UPDATE document SET file_sha256 = '" + std::string(64, 'a') + "' WHERE id = " + std::to_string(vuoto));
  EXPECT_EQ(prove::chiave(documento_file_esporta(c, attore(1), vuoto, fuori)), "file.content_missing");
  EXPECT_EQ(accessi("download"), 1);
}

TEST_F(DocumentiControllatiTest, SubtypeTablesAndDefaults) {
  EXPECT_EQ(documento_tabella_sottotipo("io_list"), "document_io_list");
  // Types are matched exactly, so the capital letter finds nothing. p_id is a valid type without a
  // subtype table and gives the same empty answer.
  EXPECT_FALSE(documento_tabella_sottotipo("Procedure"));
  EXPECT_FALSE(documento_tabella_sottotipo("p_id"));
  EXPECT_EQ(sottotipo_documento_predefiniti("document_certificate"), J(R"({"certificate_type": "sil_certificate"})"));
  EXPECT_EQ(sottotipo_documento_predefiniti("document_fsmp"), J("{}"));
  const std::string_view extra[] = {"title"};
  // The table protects id and status, and the extra list adds title. A name in neither, such as
  // foo, passes through unchanged.
  EXPECT_EQ(*dati_filtra_protetti("document", J(R"({"id": 1, "status": "x", "title": "t", "foo": 1, "keywords": "k"})"),
                                  extra),
            J(R"({"foo": 1, "keywords": "k"})"));
  EXPECT_EQ(errore_di(dati_filtra_protetti("nope", J("{}"), {})),
            R"({"key":"db.unknown_entity","params":{"entity":"nope"}})");
}

}  // namespace
}  // namespace vlm
