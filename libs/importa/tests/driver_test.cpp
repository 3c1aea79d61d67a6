/*
 * Runs the whole import on small JSON documents and checks what it leaves behind: the stored rows,
 * the counts, the users without a password and the warnings in the order they were raised. Most
 * tests go through importa and then read the database with righe. The last one calls
 * import_transazione directly, because it needs the import to fail as a whole. Together they
 * separate three outcomes: a value repaired with a warning, an item skipped, and an import that is
 * rolled back.
 */
#include "db/utenti.h"
#include "importa_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

namespace {

class Driver : public ProgettoImport {};

// The text is placed right after the project object, inside the outer braces, so it must be empty
// or begin with a comma.
Json esportazione(std::string_view resto) {
  Json d = J(std::string("{\"project\":{\"name\":\"Plant\",\"project_code\":\"PL-1\"}") + std::string(resto) + "}");
  return d;
}

}  // namespace

TEST_F(Driver, UsersAndTheirRoles) {
  // "b" holds two project roles, while "a" and " c " appear only as authors of the hazard. The
  // spaces around "c" must not make a different user.
  auto e = importa(J(R"({"project":{"safety_engineer":"b","project_manager":"b"},
      "hazards":[{"hazard_id":"HZ001","title":"T","severity":2,"likelihood":2,"created_by":" c ","updated_by":"a"}]})"));
  // In alphabetical order, not in the order of the export, where "b" comes first.
  EXPECT_EQ(e.utentiSenzaPassword, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(e.conteggi.at("user_profile"), 3);
  // "b" has one profile with two role rows, and users known only as authors become team_member.
  // The last column is 1 where no password is set, so only the existing admin shows 0.
  EXPECT_EQ(righe("SELECT u.user_uid, r.role, u.password_hash IS NULL FROM user_profile u JOIN user_role r "
                  "ON r.user_profile_id = u.id ORDER BY u.user_uid, r.role"),
            J(R"([["a","team_member",1],["admin","amministratore",0],["b","project_manager",1],)"
              R"(["b","safety_engineer",1],["c","team_member",1]])"));
  // The hazard's authors are the exported users, written over the administrator.
  EXPECT_EQ(righe("SELECT c.user_uid, u.user_uid FROM hazard h JOIN user_profile c ON c.id = h.created_by "
                  "JOIN user_profile u ON u.id = h.updated_by"),
            J(R"([["c","a"]])"));
  EXPECT_EQ(righe("SELECT p.user_uid FROM project JOIN user_profile p ON p.id = project.safety_engineer_id"),
            J(R"([["b"]])"));
}

// The exported manager has the uid of a user who already exists. That user gains a role but is not
// created again, so the password stays and nobody is listed as lacking one.
TEST_F(Driver, AdministratorAsProjectManagerKeepsItsPassword) {
  auto prima = righe("SELECT password_hash FROM user_profile WHERE user_uid = 'admin'");
  auto e = importa(J(R"({"project":{"project_manager":"admin"}})"));
  EXPECT_TRUE(e.utentiSenzaPassword.empty());
  // A kind with nothing created has no entry in the counts, instead of an entry of 0.
  EXPECT_EQ(e.conteggi.count("user_profile"), 0u);
  EXPECT_EQ(righe("SELECT password_hash FROM user_profile WHERE user_uid = 'admin'"), prima);
  EXPECT_EQ(righe("SELECT role FROM user_role ORDER BY role"), J(R"([["amministratore"],["project_manager"]])"));
}

TEST_F(Driver, ProjectRowRepairedAndWritten) {
  // "120,5" is read with the comma as decimal point, giving 120.5, and is then lowered to 100. The
  // warning carries the number read, not the original text. The unknown status falls back to
  // "active", and the valid date passes without a warning.
  auto e = importa(J(R"({"project":{"project_code":"PL-1","status":"paused","progress_percentage":"120,5",
      "start_date":"2025-01-01"}})"));
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"PL-1","entity":"project","field":"status","replacement":"active","value":"paused"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"PL-1","entity":"project","field":"progress_percentage","replacement":"100","value":120.5}})"}));
  EXPECT_EQ(righe("SELECT status, progress_percentage, start_date FROM project"),
            J(R"([["active",100,"2025-01-01"]])"));
}

TEST_F(Driver, HazardCodesRenumberedAndReferencesFindTheFirst) {
  // The first HZ007 keeps its code and the second becomes HZ008. The hazard without a code gets
  // HZ009, and HZ-X, which does not have the numbered form, gets HZ010.
  auto e = importa(esportazione(R"(,"hazards":[
      {"hazard_id":"HZ007","title":"A","severity":2,"likelihood":2,"category":"Process"},
      {"hazard_id":"HZ007","title":"B","severity":2,"likelihood":2,"category":" process "},
      {"title":"C","severity":2,"likelihood":2},
      {"hazard_id":"HZ-X","title":"D","severity":2,"likelihood":2}],
    "cne_matrices":[{"matrix_id":"M1","hazard_id":"HZ007"},{"matrix_id":"M2","hazard_id":"HZ-X"}])"));
  EXPECT_EQ(righe("SELECT hazard_id, title FROM hazard ORDER BY id"),
            J(R"([["HZ007","A"],["HZ008","B"],["HZ009","C"],["HZ010","D"]])"));
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazard","from":"HZ007","to":"HZ008"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazard","from":"","to":"HZ009"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazard","from":"HZ-X","to":"HZ010"}})"}));
  // References use the exported codes. HZ007 leads to the first hazard that had it, and HZ-X still
  // finds its hazard under the new code HZ010.
  EXPECT_EQ(righe("SELECT m.matrix_id, h.hazard_id FROM ce_matrix m JOIN hazard h ON h.id = m.hazard_id ORDER BY m.id"),
            J(R"([["M1","HZ007"],["M2","HZ010"]])"));
  // "Process" and " process " are one category, stored with the spelling met first.
  EXPECT_EQ(righe("SELECT name FROM hazard_category WHERE id IN (SELECT category_id FROM hazard)"),
            J(R"([["Process"]])"));
  EXPECT_EQ(e.conteggi, (ConteggiImport{{"ce_matrix", 2}, {"hazard", 4}, {"hazard_category", 1}}));
}

TEST_F(Driver, MatricesWithoutCodeAndBadVoting) {
  // Covers a matrix with no code and one whose code is only spaces. "3oo2" asks for three out of
  // two and is replaced by 1oo1 with a warning, while the empty voting gets 1oo1 silently. The
  // plain text among the points is passed over.
  auto e = importa(esportazione(R"(,"cne_matrices":[
      {"input_voting_required":"3oo2","logic_voting_required":"","io_points":[
         {"io_type":"input","tag_number":"PT-1"},"text",{"io_type":"sensor","tag_number":"PT-2"}]},
      {"matrix_id":"  ","hazard_id":"HZ404"}])"));
  EXPECT_EQ(righe("SELECT matrix_id, input_voting_required, logic_voting_required FROM ce_matrix ORDER BY id"),
            J(R"([["IMPORTED","1oo1","1oo1"],["IMPORTED-2","1oo1","1oo1"]])"));
  // The new code is settled first, so the later warnings name the matrix as IMPORTED. A point is
  // named by matrix and tag together, as in IMPORTED/PT-2. An unknown hazard costs only a warning,
  // and the matrix is still stored.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"ce_matrix","from":"","to":"IMPORTED"}})",
          R"({"chiave":"quorvan.warning.invalid_voting","parametri":{"code":"IMPORTED","entity":"ce_matrix","field":"input_voting_required","value":"3oo2"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"IMPORTED/PT-2","entity":"ce_io","field":"io_type","replacement":"input","value":"sensor"}})",
          R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"ce_matrix","from":"","to":"IMPORTED-2"}})",
          R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"IMPORTED-2","entity":"ce_matrix","ref":"HZ404","target":"hazard"}})"}));
  EXPECT_EQ(e.conteggi, (ConteggiImport{{"ce_io", 2}, {"ce_matrix", 2}}));
}

// One bad value costs no item: it is repaired, with its warning.
TEST_F(Driver, BadValuesAreRepairedNotSkipped) {
  // Some values only need reading: the texts "3", "1,5" and "2.0" become 3, 1.5 and 2 without a
  // warning. The others are changed and reported: "12 months" keeps its 12, and 2.5 is rounded up
  // to 3.
  auto e = importa(esportazione(R"(,
    "hazards":[{"hazard_id":"HZ001","title":"A","severity":"3","likelihood":2,"sil_target":"abc","risk_level":"high"}],
    "cne_matrices":[{"matrix_id":"M1","proof_test_interval":"12 months","sil_target":2.5,"sif_required":2,
      "response_time_required":"fast","io_points":[{"io_type":"output","tag_number":"XV-1","is_safety_related":2,
      "trip_value":"1,5","sil_rating":"2.0"}]}])"));
  // The same wrong flag value 2 ends differently by field: sif_required becomes 1 and
  // is_safety_related becomes 0.
  EXPECT_EQ(
      avvisi_testo(e.avvisi),
      (std::vector<std::string>{
          R"({"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"HZ001","entity":"hazard","field":"sil_target","value":"abc"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"M1","entity":"ce_matrix","field":"proof_test_interval","replacement":"12","value":"12 months"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"M1","entity":"ce_matrix","field":"response_time_required","replacement":"","value":"fast"}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"M1","entity":"ce_matrix","field":"sil_target","replacement":"3","value":2.5}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"M1","entity":"ce_matrix","field":"sif_required","replacement":"1","value":2}})",
          R"({"chiave":"quorvan.warning.invalid_value","parametri":{"code":"M1/XV-1","entity":"ce_io","field":"is_safety_related","replacement":"0","value":2}})"}));
  EXPECT_EQ(righe("SELECT hazard_id, severity, risk_level FROM hazard"), J(R"([["HZ001",3,"high"]])"));
  // The replacement shown as empty text in the warning for response_time_required is stored as
  // null.
  EXPECT_EQ(righe("SELECT proof_test_interval, sil_target, sif_required, response_time_required FROM ce_matrix"),
            J(R"([[12,3,1,null]])"));
  EXPECT_EQ(righe("SELECT is_safety_related, trip_value, sil_rating FROM ce_io"), J(R"([[0,1.5,2]])"));
}

// A failed item leaves nothing of its own but one "skipped"; warnings raised before its
// savepoint stay, those raised inside go.
TEST_F(Driver, SkippedItemLeavesOnlyItsWarning) {
  // "hz1" is not a valid code and becomes HZ003, not HZ002, because the second hazard's code is
  // already taken into account although it is imported later. The severity "high" is the value
  // that makes the item fail.
  auto e = importa(esportazione(R"(,"hazards":[
      {"hazard_id":"hz1","title":"A","severity":"high","likelihood":2,"status":"bogus","category":"NewCat"},
      {"hazard_id":"HZ002","title":"B","severity":1,"likelihood":1}])"));
  ASSERT_EQ(e.avvisi.size(), 2u);
  EXPECT_EQ(json_scrivi(problema_import_json(e.avvisi[0])),
            R"({"chiave":"quorvan.warning.code_changed","parametri":{"entity":"hazard","from":"hz1","to":"HZ003"}})");
  EXPECT_EQ(e.avvisi[1].chiave, "quorvan.warning.skipped");
  EXPECT_EQ(e.avvisi[1].parametri.at("entity"), "hazard");
  EXPECT_EQ(e.avvisi[1].parametri.at("code"), "HZ003");
  // A non-number in a NOT NULL column without default is the one value that still costs
  // the item (the invalid status repaired inside it is reported no more).
  EXPECT_EQ(e.avvisi[1].parametri.at("error"), "validation.risk_matrix_cell_missing");
  // The text "high" was read as severity 0, and no cell of the risk matrix matches it.
  EXPECT_EQ(json_scrivi(e.avvisi[1].parametri.at("errorParams")), R"({"likelihood":2,"severity":0})");
  EXPECT_EQ(righe("SELECT hazard_id FROM hazard"), J(R"([["HZ002"]])"));
  // The category was found or created before the savepoint, and stays.
  EXPECT_EQ(e.conteggi, (ConteggiImport{{"hazard", 1}, {"hazard_category", 1}}));
}

TEST_F(Driver, ExistingCategoryIsFoundNotCounted) {
  // The stored name has spaces and small letters, so the match with "Fire" must ignore both on the
  // database side as well.
  ASSERT_TRUE(conn.esegui("INSERT INTO hazard_category (global_uid, name) VALUES ('g1', '  fire ')").ok());
  auto e = importa(
      esportazione(R"(,"hazards":[{"hazard_id":"HZ001","title":"A","severity":1,"likelihood":1,"category":"Fire"},
      {"hazard_id":"HZ002","title":"B","severity":1,"likelihood":1,"category":""}])"));
  // The category was found, not created, so it has no entry in the counts.
  EXPECT_EQ(e.conteggi, (ConteggiImport{{"hazard", 2}}));
  // The LEFT JOIN keeps HZ002, whose empty category must give null and not a category with an
  // empty name.
  EXPECT_EQ(righe("SELECT h.hazard_id, c.global_uid FROM hazard h LEFT JOIN hazard_category c ON c.id = h.category_id "
                  "ORDER BY h.id"),
            J(R"([["HZ001","g1"],["HZ002",null]])"));
}

// A database that refuses the savepoint ends the whole import, and nothing stays.
TEST_F(Driver, RefusedSavepointEndsTheImport) {
  // Only savepoints are refused. import_voce_esegui hands that error on instead of turning it into
  // "skipped", which is reserved for failures of the item's own writes.
  sqlite3_set_authorizer(
      conn.handle(),
      [](void*, int azione, const char*, const char*, const char*, const char*) {
        return azione == SQLITE_SAVEPOINT ? SQLITE_DENY : SQLITE_OK;
      },
      nullptr);
  auto r =
      import_transazione(conn, archivio,
                         esportazione(R"(,"hazards":[{"hazard_id":"HZ001","title":"A","severity":1,"likelihood":1}])"),
                         true, true);
  // The authorizer stays on the connection until it is replaced, so it is removed before the
  // connection is used again.
  sqlite3_set_authorizer(conn.handle(), nullptr, nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "db.error");
  // The import must have closed its own transaction on failure; otherwise the count below would be
  // read inside it.
  EXPECT_FALSE(conn.in_transazione());
  EXPECT_EQ(righe("SELECT COUNT(*) FROM hazard"), J("[[0]]"));
}
