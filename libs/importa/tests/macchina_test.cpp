/*
 * Exercises the machinery shared by the import sections, on a fresh project file or, for the pure
 * functions, on plain values. Rules read from the schema decide how a value is repaired, and the
 * repaired row is inserted and counted. Columns the export overrides are written after the insert.
 * Codes, links and user or SIF references are resolved through maps and sets held in the import
 * state. That state also gathers counts and warnings, so most tests compare both the rows in the
 * file and the exact warnings left behind.
 */
#include "db/registro.h"
#include "importa_prova.h"

#include <gtest/gtest.h>

using namespace vlm;
using namespace vlm::prove;

namespace {
// Adds nothing to the shared fixture but a suite name of its own. SetUp runs before each test, so
// rows written by one test are not seen by the next.
class Macchina : public ProgettoImport {};
}  // namespace

// Every CHECK of a tracked table is a rule the reader reads, bar the two that are no
// value rule of one column.
TEST_F(Macchina, TheRulesReaderReadsEveryCheckOfTheSchema) {
  std::vector<std::string> non_letti;
  for (auto tabella : TABELLE_TRACCIATE) {
    auto sql = righe("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + std::string(tabella) + "'");
    ASSERT_EQ(sql.size(), 1u) << tabella;
    for (auto& c : regole_vincoli_non_letti(sql[0][0].get<std::string>())) non_letti.push_back(std::move(c));
  }
  // The comparison is exact, so a new CHECK in a form the reader does not understand fails here
  // and shows its own text.
  EXPECT_EQ(non_letti, (std::vector<std::string>{"CHECK (parent_id <> device_id)",
                                                 "CHECK (mission_time_years IS NULL OR mission_time_years > 0)"}));
  // The rules fall into separate maps: lists of texts in ammessi, lists of numbers in
  // ammessi_numeri and ranges in intervalli. Numbers are held as doubles, so a 0 or 1 flag is
  // compared with 0.0 and 1.0.
  auto s = stato();
  auto r = regole_tabella_leggi(*s, "ce_io");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ((*r)->ammessi.at("io_type"), (std::vector<std::string>{"input", "output"}));
  EXPECT_EQ((*r)->ammessi_numeri.at("is_safety_related"), (std::vector<double>{0, 1}));
  EXPECT_EQ((*r)->intervalli.at("sil_rating").massimo, 4.0);
  EXPECT_EQ((*r)->colonna("description")->dflt, "");
  EXPECT_EQ(regole_tabella_leggi(*s, "ce_io")->get(), r->get());  // read once per run
  // An unknown table is an error, not an empty set of rules that would let any value through.
  auto manca = regole_tabella_leggi(*s, "nessuna");
  ASSERT_FALSE(manca.ok());
  EXPECT_EQ(manca.errore().key(), "db.error");
}

// In insert mode a bad value is replaced and the warning names the replacement; after the insert
// it is taken out of the row, so the value already in the file stays. Matching is case-sensitive
// but ignores outer blanks: Completed becomes active, while a padded completed is kept without a
// warning. A null is removed silently where a default can take over. A decimal comma is read as a
// point, so 2,0 is accepted as 2, while 2,5 is rounded to 3 with a warning. A sil_rating of 7
// becomes null instead of being cut to 4.
TEST_F(Macchina, ValueRepairsInBothModes) {
  struct Caso {
    const char* tabella;
    const char* riga;
    ModoVerifica modo;
    const char* attesa;
    const char* avvisi;
  } casi[] = {
      {"project", R"({"status":"Completed"})", ModoVerifica::inserimento, R"({"status":"active"})",
       R"([{"chiave":"quorvan.warning.invalid_value","parametri":{"code":"X","entity":"project","field":"status","replacement":"active","value":"Completed"}}])"},
      {"project", R"({"status":" completed "})", ModoVerifica::inserimento, R"({"status":"completed"})", "[]"},
      {"project", R"({"status":null,"progress_percentage":null})", ModoVerifica::inserimento, "{}", "[]"},
      {"project", R"({"status":"paused"})", ModoVerifica::dopo_inserimento, "{}",
       R"([{"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"X","entity":"project","field":"status","value":"paused"}}])"},
      // "other" when the default is not in the list.
      {"document", R"({"document_type":"blueprint"})", ModoVerifica::inserimento, R"({"document_type":"other"})",
       R"([{"chiave":"quorvan.warning.invalid_value","parametri":{"code":"X","entity":"document","field":"document_type","replacement":"other","value":"blueprint"}}])"},
      {"ce_io", R"({"sil_rating":7})", ModoVerifica::inserimento, R"({"sil_rating":null})",
       R"([{"chiave":"quorvan.warning.invalid_value","parametri":{"code":"X","entity":"ce_io","field":"sil_rating","replacement":"","value":7}}])"},
      {"hazard", R"({"risk_level":""})", ModoVerifica::dopo_inserimento, "{}", "[]"},
      {"hazard", R"({"sil_target":"abc","severity":"2,0"})", ModoVerifica::dopo_inserimento, R"({"severity":2})",
       R"([{"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"X","entity":"hazard","field":"sil_target","value":"abc"}}])"},
      {"ce_matrix", R"({"sil_target":"2,5","sif_required":true})", ModoVerifica::inserimento,
       R"({"sif_required":true,"sil_target":3})",
       R"([{"chiave":"quorvan.warning.invalid_value","parametri":{"code":"X","entity":"ce_matrix","field":"sil_target","replacement":"3","value":"2,5"}}])"},
      {"ce_matrix", R"({"sil_target":-2.5})", ModoVerifica::inserimento, R"({"sil_target":0})",
       R"([{"chiave":"quorvan.warning.invalid_value","parametri":{"code":"X","entity":"ce_matrix","field":"sil_target","replacement":"0","value":-2.5}}])"},
      {"ce_io", R"({"is_safety_related":5})", ModoVerifica::dopo_inserimento, "{}",
       R"([{"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"X","entity":"ce_io","field":"is_safety_related","value":5}}])"},
      {"ce_io", R"({"trip_value":[1],"proof":1})", ModoVerifica::inserimento, R"({"proof":1,"trip_value":null})", "[]"},
  };
  for (const auto& c : casi) {
    // Warnings pile up in the state, so a new one per case keeps the comparison to that case. The
    // row is changed in place by the check.
    auto s = stato();
    Json riga = J(c.riga);
    ASSERT_TRUE(import_valore_verifica(*s, c.tabella, riga, "X", c.modo).ok());
    EXPECT_EQ(json_scrivi(riga), c.attesa) << c.tabella << " " << c.riga;
    Json avvisi = Json::array();
    for (const auto& a : s->avvisi) avvisi.push_back(problema_import_json(a));
    EXPECT_EQ(json_scrivi(avvisi), c.avvisi) << c.tabella << " " << c.riga;
  }
}

TEST_F(Macchina, ColumnsAfterInsertWriteOnlyValidColumns) {
  auto s = stato();
  ASSERT_TRUE(
      conn.esegui("INSERT INTO user_profile (global_uid, user_uid, display_name, active) VALUES ('u', 'u7', 'U7', 1)")
          .ok());
  // The row id must be taken before another insert on this connection replaces it.
  const std::int64_t u7 = sqlite3_last_insert_rowid(conn.handle());
  // Clears the marks left so far, so that the query further down finds just those of the two
  // hazards.
  ASSERT_TRUE(conn.esegui("DELETE FROM dirty_entity").ok());
  // Mixes an unknown column, a value outside the list and two good values. The unknown column is
  // dropped without a warning, risk_level is dropped with one, and sil_target and created_by are
  // written.
  Json dopo = J(R"({"nonexistent":1,"risk_level":"bogus","sil_target":3})");
  dopo["created_by"] = u7;
  auto id = import_riga_inserisci(*s, "hazard", J(R"({"hazard_id":"HZ001","title":"A","severity":1,"likelihood":1})"),
                                  dopo, "HZ001");
  ASSERT_TRUE(id.ok());
  // Only invalid values after the insert: nothing is written over the computed ones.
  auto id2 = import_riga_inserisci(*s, "hazard", J(R"({"hazard_id":"HZ002","title":"B","severity":1,"likelihood":1})"),
                                   J(R"({"risk_level":"x","sil_target":9})"), "HZ002");
  ASSERT_TRUE(id2.ok());
  // HZ001 takes the exported target 3 but keeps the computed level low. HZ002 keeps both computed
  // values, low and 0, because its two overrides were refused.
  EXPECT_EQ(righe("SELECT hazard_id, created_by = " + std::to_string(u7) +
                  ", risk_level, sil_target FROM hazard ORDER BY id"),
            J(R"([["HZ001",1,"low",3],["HZ002",0,"low",0]])"));
  // HZ001 is written twice, by the insert and by the later columns, yet it is marked once and
  // counted once.
  EXPECT_EQ(righe("SELECT entity, entity_id FROM dirty_entity ORDER BY rowid"),
            J("[[\"hazard\"," + std::to_string(*id) + "],[\"hazard\"," + std::to_string(*id2) + "]]"));
  EXPECT_EQ(s->conteggi, (ConteggiImport{{"hazard", 2}}));
  Json avvisi = Json::array();
  for (const auto& a : s->avvisi) avvisi.push_back(problema_import_json(a));
  EXPECT_EQ(
      json_scrivi(avvisi),
      R"([{"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"HZ001","entity":"hazard","field":"risk_level","value":"bogus"}},)"
      R"({"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"HZ002","entity":"hazard","field":"risk_level","value":"x"}},)"
      R"({"chiave":"quorvan.warning.invalid_value_ignored","parametri":{"code":"HZ002","entity":"hazard","field":"sil_target","value":9}}])");
}

TEST(Codici, HazardAndSifCodesInOnePass) {
  using V = std::vector<std::optional<std::string>>;
  // Lower case is raised, so hz001 takes HZ001 and the second HZ001 counts as a duplicate. HZ7
  // lacks the three digits and gets a new number, as the empty code does.
  EXPECT_EQ(import_codici_assegna(TipoCodice::hazard, {"hz001", "HZ001", "HZ7", ""}),
            (V{"HZ001", "HZ002", "HZ003", "HZ004"}));
  EXPECT_EQ(import_codici_assegna(TipoCodice::hazard, {" HZ010 "}), (V{"HZ010"}));
  // After 999 comes no four-digit code: the search goes back to 1, which is free here.
  EXPECT_EQ(import_codici_assegna(TipoCodice::hazard, {"HZ999", "X"}), (V{"HZ999", "HZ001"}));
  // A suffix is kept and its number still counts, so the next code after HZ005-A is HZ006.
  EXPECT_EQ(import_codici_assegna(TipoCodice::hazard, {"HZ005-A", "x"}), (V{"HZ005-A", "HZ006"}));
  // Digits of other scripts are no code digits.
  EXPECT_EQ(import_codici_assegna(TipoCodice::hazard, {"HZ\xD9\xA1\xD9\xA2\xD9\xA3"}), (V{"HZ001"}));
  // SIF numbers run separately for each prefix. SIFXX keeps its prefix U1-F2 and follows 003 with
  // 004, while BAD has no prefix to keep and starts at SIF001.
  EXPECT_EQ(import_codici_assegna(TipoCodice::sif, {"U1-F2-SIF003", "U1-F2-SIFXX", "BAD"}),
            (V{"U1-F2-SIF003", "U1-F2-SIF004", "SIF001"}));
  std::vector<std::string> mille;
  for (int i = 1; i <= 999; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, "HZ%03d", i);
    mille.push_back(b);
  }
  mille.push_back("again");
  // With all 999 numbers taken, the last item gets no code at all, and the caller has to deal with
  // the empty optional.
  auto esito = import_codici_assegna(TipoCodice::hazard, mille);
  EXPECT_EQ(esito[998], "HZ999");
  EXPECT_EQ(esito[999], std::nullopt);
  // Past 999 the search starts again from 1 and fills the gaps in order.
  EXPECT_EQ(import_codici_assegna(TipoCodice::hazard, {"HZ999", "HZ002", "a", "b", "c"}),
            (V{"HZ999", "HZ002", "HZ001", "HZ003", "HZ004"}));
}

// Free codes come from sets kept in memory, and they answer as a query would at that
// moment: a code whose row was rolled back with its item is free again.
TEST_F(Macchina, FreeCodesFollowTheRowsOfTheFile) {
  auto s = stato();
  ASSERT_TRUE(conn.esegui("INSERT INTO ce_matrix (global_uid, matrix_id, created_at, updated_at) "
                          "VALUES ('g', 'M', 'x', 'x'), ('g2', 'M-2', 'x', 'x')")
                  .ok());
  // The wanted code is trimmed first. M and M-2 are both in the file, so the first free suffix is
  // 3.
  EXPECT_EQ(*import_codice_libero(*s, "ce_matrix", "matrix_id", " M "), "M-3");
  auto riuscito = import_voce_esegui(*s, "ce_matrix", "M-3", [&]() -> Risultato<std::int64_t> {
    return import_riga_inserisci(*s, "ce_matrix", J(R"({"matrix_id":"M-3"})"), Json::object(), "M-3");
  });
  ASSERT_TRUE(riuscito.ok() && *riuscito);
  EXPECT_EQ(*import_codice_libero(*s, "ce_matrix", "matrix_id", "M"), "M-4");
  // The insert succeeds and the item then fails, so its row has to be undone together with its
  // count and its hold on the code M-4.
  auto fallito = import_voce_esegui(*s, "ce_matrix", "M-4", [&]() -> Risultato<std::int64_t> {
    VLM_PROVA(import_riga_inserisci(*s, "ce_matrix", J(R"({"matrix_id":"M-4"})"), Json::object(), "M-4"));
    return Errore("db.error");
  });
  // A failed item is no failure of the run: the outer result is good, the inner one is empty, and
  // a skipped warning carries the cause. The import can go on with the next item.
  ASSERT_TRUE(fallito.ok());
  EXPECT_FALSE(*fallito);
  EXPECT_EQ(*import_codice_libero(*s, "ce_matrix", "matrix_id", "M"), "M-4");
  EXPECT_EQ(s->conteggi, (ConteggiImport{{"ce_matrix", 1}}));
  ASSERT_EQ(s->avvisi.size(), 1u);
  EXPECT_EQ(
      json_scrivi(problema_import_json(s->avvisi[0])),
      R"({"chiave":"quorvan.warning.skipped","parametri":{"code":"M-4","entity":"ce_matrix","error":"db.error","errorParams":{}}})");
  // With a scope, only the rows of that scope count.
  EXPECT_EQ(*import_codice_libero(*s, "hazop_node", "node_number", "",
                                  std::pair<std::string_view, std::int64_t>{"study_id", 1}),
            "IMPORTED");
}

TEST_F(Macchina, DocumentLinks) {
  auto s = stato();
  auto h = import_riga_inserisci(*s, "hazard", J(R"({"hazard_id":"HZ001","title":"A","severity":1,"likelihood":1})"),
                                 Json::object(), "HZ001");
  auto d = import_riga_inserisci(*s, "document", J(R"({"title":"D","document_type":"report"})"), Json::object(), "D");
  ASSERT_TRUE(h.ok() && d.ok());
  // The map goes from the exported code to the row id. H9 points to an id that no hazard has,
  // which makes the insert itself fail on the foreign key.
  s->pericoli = {{"H1", *h}, {"H9", 999999}};
  ASSERT_TRUE(import_collegamenti_inserisci(*s, *d, "DOC-1", "document_hazard", "hazard_id", "hazard",
                                            {"H1", "H1", "H2", "H9", "H1"})
                  .ok());
  EXPECT_EQ(righe("SELECT document_id, hazard_id FROM document_hazard"),
            J("[[" + std::to_string(*d) + "," + std::to_string(*h) + "]]"));
  // H1 comes three times but gives one link, and its repeats leave no warning. The two warnings
  // belong to H2, missing from the map, and to H9, refused by the database.
  ASSERT_EQ(s->avvisi.size(), 2u);
  EXPECT_EQ(
      json_scrivi(problema_import_json(s->avvisi[0])),
      R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"DOC-1","entity":"document_hazard","ref":"H2","target":"hazard"}})");
  EXPECT_EQ(s->avvisi[1].parametri.at("error"), "db.foreign_key");
  EXPECT_EQ(s->conteggi.at("document_hazard"), 1);
}

TEST(Lettori, ItemReaders) {
  Json voce = J(R"({"a":null,"b":1,"sif_id":7,"owner":" u1 ","n":7})");
  // A key that is present with null is copied as null, while an absent key is left out, so later
  // steps can tell the two apart.
  EXPECT_EQ(json_scrivi(import_colonne_copia(voce, {"a", "c"})), R"({"a":null})");
  EXPECT_EQ(json_scrivi(import_colonne_copia(J("[1]"), {"a"})), "{}");
  Json elenco = J(R"({"x":["t",3,{"k":1},{"k":2}],"y":"no"})");
  // Texts and numbers in the list are passed over. A field that is absent or not a list gives an
  // empty result, so callers can loop without checking first.
  EXPECT_EQ(import_oggetti_raccogli(elenco, "x").size(), 2u);
  EXPECT_TRUE(import_oggetti_raccogli(elenco, "y").empty());
  EXPECT_TRUE(import_oggetti_raccogli(elenco, "z").empty());
}

TEST_F(Macchina, UserAndSifReferences) {
  auto s = stato();
  s->utenti = {{"u1", 5}};
  // The map is keyed by text, so the numeric sif_id 7 of the item has to be turned into "7" before
  // the search.
  s->sif = {{"7", 3}};
  Json voce = J(R"({"owner":" u1 ","n":7,"sif_id":7})");
  EXPECT_EQ(import_utente_risolvi(*s, &voce["owner"]), Json(5));
  EXPECT_EQ(import_utente_risolvi(*s, &voce["n"]), Json(nullptr));
  // Each pair names the column and then the exported field. An unresolved user is left out of the
  // result instead of being set to null.
  EXPECT_EQ(json_scrivi(import_utenti_mappa(*s, voce, {{"created_by", "owner"}, {"updated_by", "n"}})),
            R"({"created_by":5})");
  EXPECT_EQ(import_sif_risolvi(*s, voce, "proof_test", "P1"), 3);
  EXPECT_EQ(import_sif_risolvi(*s, J("{}"), "proof_test", "P2"), std::nullopt);
  // The unresolved user leaves no warning, unlike the missing SIF, which reports an empty ref.
  ASSERT_EQ(s->avvisi.size(), 1u);
  EXPECT_EQ(
      json_scrivi(problema_import_json(s->avvisi[0])),
      R"({"chiave":"quorvan.warning.missing_reference","parametri":{"code":"P2","entity":"proof_test","ref":"","target":"sif"}})");
}
