// The example project built into real project files: the frame (temporary file, failure
// clean-up, counts, saved version), the helpers of the steps, and the data of the
// hazard-analysis and design steps.
#include "esempio/esempio.h"
#include "core/tempo.h"
#include "db/codici.h"
#include "db/progetto.h"
#include "documenti/modelli_sicurezza.h"
#include "documenti/servizi.h"
#include "prova/cartella.h"
#include "prova/risultati.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vlm;
using namespace vlm::esempio;

namespace {

// The names are sorted because directory_iterator gives them in no defined order. Files left over
// from a build show up here too, which is how the tests notice a forgotten temporary file.
std::vector<std::string> voci_cartella(const std::filesystem::path& p) {
  std::vector<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(p)) nomi.push_back(e.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

// Binary mode keeps the bytes as they are on disk, with no translation of line ends. A file that
// cannot be opened gives an empty string.
std::string leggi_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The rows of a query as one text: values separated by "|", rows by ";".
std::string righe(const Connessione& c, const std::string& sql) {
  // An error while preparing or stepping comes back as its text in place of the rows, so the
  // comparison in the test fails and shows the reason.
  auto s = Istruzione::prepara(c, sql);
  if (!s.ok()) return prove::errore_testo(s.errore());
  std::string out;
  for (;;) {
    auto r = s->passo();
    if (!r.ok()) return prove::errore_testo(r.errore());
    // A false value marks the end of the rows. A query without rows therefore gives an empty
    // string.
    if (!*r) break;
    if (!out.empty()) out += ";";
    for (int i = 0; i < s->colonne(); ++i) {
      if (i) out += "|";
      // NULL is written as a word to keep it apart from an empty text: "0|NULL|" is a zero, a NULL
      // and an empty text.
      out += s->nulla(i) ? "NULL" : s->testo(i);
    }
  }
  return out;
}

// Gives each test its own temporary folder and makes sure that a list of steps set by one test
// does not reach the next one.
class Esempio : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the services are registered a single time for
  // the whole group.
  static void SetUpTestSuite() {
    sif_servizi_registra();
    documenti_servizi_registra();
  }
  // An empty list puts the regular steps back. The tests that set no list of their own count on
  // this, such as the one that expects 18 steps.
  void TearDown() override { esempio_passi_imposta_per_prove({}); }
  prove::CartellaTemporanea dir;
};

// Writes nothing and returns an error at once. Appended to the regular steps, it makes a build
// fail after the others have done their work.
Esito passo_che_fallisce(ContestoEsempio&) { return Errore("workflow.invalid_transition"); }

// The steps up to and including the named one.
std::vector<PassoEsempio> passi_fino_a(std::string_view ultimo) {
  // The steps are copied in their order and the loop stops after the named one has been added. A
  // name that matches no step gives the whole list, which is why the callers check the number of
  // steps before they build.
  std::vector<PassoEsempio> passi;
  for (const PassoEsempio& p : esempio_passi()) {
    passi.push_back(p);
    if (std::string_view(p.nome) == ultimo) break;
  }
  return passi;
}

// The steps up to the SIS layers: hazard analysis and design, before the lifecycle steps
// move the SIFs on.
std::vector<PassoEsempio> passi_di_progetto() { return passi_fino_a("esempio_strati_sis_crea"); }

}  // namespace

// Traces the move by months, then by days. From 2024-03-31, one month back would be 31 February,
// so the day becomes 29 and the result is 2024-02-29; one more day gives 2024-03-01. The dates at
// both ends show that results outside the years 0 to 9999 are refused.
TEST(DataRelativa, MonthsFirstWithTheDayClampedThenDays) {
  using namespace std::chrono;
  struct Caso {
    year_month_day oggi;
    int mesi;
    int giorni;
    const char* atteso;
  } casi[] = {
      {2024y / March / 31, -1, 0, "2024-02-29"},
      {2024y / March / 31, -1, 1, "2024-03-01"},
      {2023y / August / 31, 6, 0, "2024-02-29"},
      {2025y / January / 15, -30, 0, "2022-07-15"},
      {2025y / January / 31, 18, 0, "2026-07-31"},
      {2025y / December / 31, 0, 1, "2026-01-01"},
      {2025y / January / 1, 0, -1, "2024-12-31"},
      // A move that would leave the calendar leaves the date as it was.
      {9999y / December / 15, 1, 0, "9999-12-15"},
      {9999y / December / 31, 0, 1, "9999-12-31"},
      {0y / January / 1, -1, -1, "0000-01-01"},
  };
  // The expected date is added to the failure message to tell the cases apart, since the loop
  // reports the same line for each of them.
  for (const auto& c : casi) EXPECT_EQ(data_relativa(c.oggi, c.mesi, c.giorni), c.atteso) << c.atteso;
}

// Builds the first nine steps, checks the returned result, then opens the finished file again and
// checks its rows with SQL. Stopping before the lifecycle steps lets the SIFs be seen while they
// are still in design.
TEST_F(Esempio, TheEnglishExampleHoldsTheHazardAnalysisAndDesign) {
  const auto p = dir / "demo.velmaro";
  const auto passi = passi_di_progetto();
  // Guards the cut of the list: if the step were renamed, the helper would return the full list
  // and this check would fail before a build with the wrong steps.
  ASSERT_EQ(passi.size(), 9u);
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(p, "en");
  // An assertion that ends the test, because the result is dereferenced from here on.
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  // Only the finished file is left in the folder.
  EXPECT_EQ(voci_cartella(dir.percorso()), std::vector<std::string>{"demo.velmaro"});
  const Json j = esito_esempio_json(*r);
  // The names are collected in the order in which the object gives them. The expected list is not
  // alphabetical, so this also fixes the order of the members in the JSON.
  std::vector<std::string> membri;
  for (auto it = j.begin(); it != j.end(); ++it) membri.push_back(it.key());
  EXPECT_EQ(membri, (std::vector<std::string>{"nomeProgetto", "codiceProgetto", "conteggi", "utentiSenzaPassword",
                                              "versionUid"}));
  EXPECT_EQ(j["nomeProgetto"], "Gas compression unit — Unit 100 (example)");
  EXPECT_EQ(j["codiceProgetto"], "EX-U100");
  // Four users are listed although five profiles are counted below: the fifth is admin, which the
  // queries on the users leave out.
  EXPECT_EQ(j["utentiSenzaPassword"], Json({"evaresco", "dlunardo", "cmoltresi", "tbergalli"}));
  const Json attesi = {{"ce_io", 18},           {"ce_matrix", 6},     {"device", 12},
                       {"device_component", 3}, {"hazard", 8},        {"hazop_entry", 7},
                       {"hazop_node", 3},       {"hazop_study", 1},   {"hazop_study_member", 4},
                       {"lopa_layer", 7},       {"lopa_scenario", 4}, {"sif", 6},
                       {"sif_device", 19},      {"user_profile", 5},  {"user_role", 5},
                       {"setting", 3},          {"project", 1}};
  // Compares the listed tables alone, with the table name in the message. A table missing from the
  // expected list does not fail here.
  for (auto it = attesi.begin(); it != attesi.end(); ++it) EXPECT_EQ(j["conteggi"][it.key()], it.value()) << it.key();
  // Starting from the empty string, each name must be greater than the one before, so the tables
  // come in ascending order without duplicates. The counts must be above zero: a table without
  // rows is left out of the result.
  std::string precedente;
  for (auto it = j["conteggi"].begin(); it != j["conteggi"].end(); ++it) {
    EXPECT_LT(precedente, it.key());
    EXPECT_GT(it.value().get<std::int64_t>(), 0);
    precedente = it.key();
  }
  // The SRS step is not among the nine steps, so its table has no rows and must not appear.
  EXPECT_FALSE(j["conteggi"].contains("srs"));
  // This table stays out of the counts after the full list of steps too, as the test of the whole
  // lifecycle checks.
  EXPECT_FALSE(j["conteggi"].contains("pdf_preset"));

  auto c = progetto_apri_db(p).valore();
  // The dates of the example are relative to the day of the build, so the expected ones are worked
  // out from today with the same function instead of being fixed texts.
  const std::string oggi = data_oggi();
  const auto data = [&](int mesi) { return data_relativa(*data_testo_leggi(oggi), mesi, 0); };
  // One saved version holds everything; nothing is left to save; the file is a normal one.
  EXPECT_EQ(righe(c, "SELECT message, origin, version_uid = '" + j["versionUid"].get<std::string>() + "' FROM version"),
            "Example project|locale|1");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM dirty_entity"), "0");
  // "delete" is SQLite's default rollback journal mode. A database left in write-ahead mode would
  // answer "wal" and could have companion files beside it.
  EXPECT_EQ(righe(c, "PRAGMA journal_mode"), "delete");
  // Users: no password, reserved example domain, one role each.
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM user_profile WHERE password_hash IS NULL"), "4");
  // The query counts the addresses that break the rule, so 0 is the good answer. The example.com
  // domain is reserved for documentation and belongs to no real mailbox owner.
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM user_profile WHERE user_uid <> 'admin' AND email NOT LIKE '%@example.com'"),
            "0");
  EXPECT_EQ(righe(c,
                  "SELECT u.user_uid, r.role FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id "
                  "WHERE u.user_uid <> 'admin' ORDER BY u.id"),
            "evaresco|project_manager;dlunardo|safety_engineer;cmoltresi|safety_engineer;tbergalli|team_member");
  // Project row.
  EXPECT_EQ(righe(c, "SELECT status, progress_percentage, start_date, target_completion_date FROM project"),
            "active|75|" + data(-30) + "|" + data(6));
  // HAZOP: entry 2 without action; English deviations from the entity layer's labels.
  EXPECT_EQ(righe(c, "SELECT action_required, action_owner_id, action_due_date FROM hazop_entry ORDER BY id LIMIT 2"),
            "1|3|" + data(-26) + ";0|NULL|NULL");
  // Hazards: promoted codes first, marks of review and approval.
  EXPECT_EQ(righe(c, "SELECT h.hazard_id FROM hazop_entry e JOIN hazard h ON h.id = e.hazard_record_id ORDER BY h.id"),
            "HZ001;HZ002;HZ003;HZ004");
  // The hazards are read through the HAZOP entries that point to them. Four of the eight hazards
  // have such an entry, and these four carry the lowest codes.
  EXPECT_EQ(righe(c, "SELECT e.guide_word FROM hazard h JOIN hazop_entry e ON e.hazard_record_id = h.id ORDER BY h.id"),
            "more;more;less;more");
  // Three hazards show three stages: HZ001 reviewed and approved, HZ007 a draft with neither mark,
  // HZ008 reviewed and still waiting for approval. The people are reduced to 1 or 0, so the check
  // does not depend on their ids.
  EXPECT_EQ(righe(c,
                  "SELECT hazard_id, status, reviewed_by IS NOT NULL, approved_by IS NOT NULL, approval_date FROM "
                  "hazard WHERE hazard_id IN ('HZ001','HZ007','HZ008') ORDER BY hazard_id"),
            "HZ001|approved|1|1|" + data(-28) + ";HZ007|draft|0|0|NULL;HZ008|review|1|0|NULL");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM hazard WHERE category_id IS NULL OR risk_level IS NULL"), "0");
  // LOPA: target frequencies from the project's table; lopa4 without HAZOP entry.
  EXPECT_EQ(righe(c, "SELECT scenario_id, target_frequency, hazop_entry_id IS NULL FROM lopa_scenario ORDER BY id"),
            "LOPA-001|0.0001|0;LOPA-002|0.001|0;LOPA-003|0.0001|0;LOPA-004|0.001|1");
  // Matrices: CE-006 a draft without approver; SIL target from the hazard.
  EXPECT_EQ(righe(c,
                  "SELECT matrix_id, status, approved_by IS NULL, process_safety_time IS NULL FROM ce_matrix "
                  "WHERE matrix_id IN ('CE-001','CE-006') ORDER BY id"),
            "CE-001|approved|0|0;CE-006|draft|1|1");
  // In SQLite, IS NOT treats two NULLs as equal and a NULL against a value as different. With <>
  // the second case would give NULL, and a matrix without its target would escape the count.
  EXPECT_EQ(righe(c,
                  "SELECT COUNT(*) FROM ce_matrix m JOIN hazard h ON h.id = m.hazard_id WHERE m.sil_target IS NOT "
                  "h.sil_target"),
            "0");
  // The 10 inputs and 8 outputs add up to the 18 rows expected for ce_io above.
  EXPECT_EQ(righe(c, "SELECT io_type, COUNT(*) FROM ce_io GROUP BY io_type ORDER BY io_type"), "input|10;output|8");
  // Devices.
  EXPECT_EQ(righe(c,
                  "SELECT sff_hft0, sff_sil, systematic_capability, certification FROM device WHERE model = 'PS-E1'"),
            "0.25|0|NULL|");
  // With OR, a device is found if it has either value, so this also shows that no model other than
  // LS-1oo2D carries the test interval of 120 or that firmware version.
  EXPECT_EQ(righe(c, "SELECT model FROM device WHERE test_interval = 120 OR firmware_version = '3.2.1'"), "LS-1oo2D");
  // The expected number is built from the model itself: a device with model M needs EX-M-0001. Six
  // of the twelve devices have such a certificate, expiring 18 months after the build.
  EXPECT_EQ(righe(c,
                  "SELECT COUNT(*) FROM device WHERE certificate_number = 'EX-' || model || '-0001' AND "
                  "certificate_expiry = '" +
                      data(18) + "'"),
            "6");
  // The composite takes its values from its three components only.
  EXPECT_EQ(righe(c,
                  "SELECT d.model FROM device_component k JOIN device d ON d.id = k.device_id ORDER BY k.sort_order"),
            "BV-T;SRA-P;SOV-32");
  // The failure rates are compared inside SQL and come back as 1, so the check does not depend on
  // how a real number is written as text.
  EXPECT_EQ(righe(c,
                  "SELECT is_composite, sff_sil, lambda_du = 110, lambda_dd = 210 FROM device WHERE model = "
                  "'SDV-ASSY'"),
            "1|2|1|1");
  // SIFs.
  EXPECT_EQ(righe(c, "SELECT DISTINCT status FROM sif"), "design");
  // One row per SIF, with the voting of sensors, logic and final elements. SIF005 is the one in
  // high demand mode, and it has no required risk reduction factor: its value is NULL.
  EXPECT_EQ(righe(c,
                  "SELECT input_voting, logic_voting, output_voting, rrf_required, demand_mode FROM sif ORDER BY id"),
            "1oo2|1oo1|1oo2|200.0|low;1oo1|1oo1|1oo1|33.0|low;2oo3|1oo1|1oo1|200.0|low;1oo1|1oo1|1oo1|20.0|low;"
            "1oo2|1oo1|1oo2|NULL|high;1oo1|1oo1|1oo1|50.0|low");
  // The devices per SIF are 4 and five times 3, which gives the 19 rows counted for sif_device.
  EXPECT_EQ(righe(c, "SELECT s.sif_id, COUNT(*) FROM sif_device d JOIN sif s ON s.id = d.sif_id GROUP BY s.sif_id"),
            "SIF001|4;SIF002|3;SIF003|3;SIF004|3;SIF005|3;SIF006|3");
  // The inner join on the linked SIF keeps the layers that really point to one. LOPA-004 does not
  // appear because it has no such layer.
  EXPECT_EQ(righe(c,
                  "SELECT s.scenario_id, l.pfd, f.sif_id FROM lopa_layer l JOIN lopa_scenario s ON s.id = "
                  "l.scenario_id JOIN sif f ON f.id = l.linked_sif_id WHERE l.layer_type = 'sis' ORDER BY l.id"),
            "LOPA-001|0.003|SIF001;LOPA-002|0.02|SIF002;LOPA-003|0.003|SIF003");
  // The rows carry the example user who wrote them.
  EXPECT_EQ(righe(c, "SELECT DISTINCT u.user_uid FROM sif s JOIN user_profile u ON u.id = s.created_by"), "dlunardo");
}

// No list of steps is set, so the whole example is built. Samples from different steps show that
// the language reaches the project name, the version message, the HAZOP deviations, the settings
// and the safety documents.
TEST_F(Esempio, TheItalianExampleWritesItalianTexts) {
  const auto p = dir / "esempio.velmaro";
  // The spaces around the code are on purpose: the language must be recognised after trimming.
  auto r = esempio_progetto_crea(p, " it ");
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  EXPECT_EQ(r->nomeProgetto, "Unità di compressione gas — Unità 100 (esempio)");
  auto c = progetto_apri_db(p).valore();
  EXPECT_EQ(righe(c, "SELECT message FROM version"), "Progetto di esempio");
  EXPECT_EQ(righe(c, "SELECT deviation FROM hazop_entry ORDER BY id LIMIT 2"), "Livello alto;Pressione bassa");
  EXPECT_EQ(righe(c, "SELECT value FROM setting WHERE key = 'footer_text'"),
            "Progetto di esempio Velmaro — dati inventati");
  EXPECT_EQ(righe(c, "SELECT language FROM safety_document ORDER BY id LIMIT 1"), "it");
}

// Three things must hold when the path is taken: the error names the path, the file keeps its
// content, and no temporary file is left beside it.
TEST_F(Esempio, AnExistingPathIsRefusedAndLeftAsItWas) {
  const auto p = dir / "demo.velmaro";
  // The stream is a temporary object that closes at the end of the statement, so the text is on
  // disk before the build starts.
  std::ofstream(p) << "not mine";
  auto r = esempio_progetto_crea(p, "en");
  EXPECT_EQ(prove::errore_di(r), R"({"key":"project.file_exists","params":{"path":")" + p.string() + R"("}})");
  EXPECT_EQ(leggi_file(p), "not mine");
  EXPECT_EQ(voci_cartella(dir.percorso()), std::vector<std::string>{"demo.velmaro"});
}

// The failing step comes after the regular ones, so the temporary file already holds a complete
// example when the error arrives. The folder must end up empty, without the finished file or the
// temporary one.
TEST_F(Esempio, AFailingLastStepLeavesNothingBehind) {
  std::vector<PassoEsempio> passi(esempio_passi().begin(), esempio_passi().end());
  passi.push_back({"fallisce", passo_che_fallisce});
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(dir / "demo.velmaro", "en");
  // The error of the step reaches the caller as it was returned, with its key and no added
  // parameters.
  EXPECT_EQ(prove::errore_di(r), R"({"key":"workflow.invalid_transition"})");
  EXPECT_TRUE(voci_cartella(dir.percorso()).empty());
}

// The parent folder does not exist, so the file cannot be created. The check on the outer folder
// also shows that the missing one is not made along the way.
TEST_F(Esempio, AMissingFolderFailsBeforeAnythingIsWritten) {
  auto r = esempio_progetto_crea(dir / "manca" / "demo.velmaro", "en");
  EXPECT_EQ(prove::chiave(r), "io.error");
  EXPECT_TRUE(voci_cartella(dir.percorso()).empty());
}

// Keys are fixed in the code of the steps, so a wrong one is a programming mistake: it stops the
// process instead of returning an error that a step could pass on.
TEST_F(Esempio, AKeyNeverRegisteredEndsTheProcess) {
  Connessione c;
  // The members are filled by position, with the connection first and the language flag last. A
  // new member in the context means changing this line and the similar one in the template test.
  ContestoEsempio ctx{c, {}, {}, {}, {}, {}, {}, {}, {}, false};
  ctx.registra("hz1", 4);
  EXPECT_EQ(esempio_id(ctx, "hz1"), 4);
  // EXPECT_DEATH runs the call in a child process, and the empty pattern accepts any message. The
  // context of the test itself is not touched, so hz1 still has id 4 on the next line, where a
  // second registration must also end the process.
  EXPECT_DEATH(esempio_id(ctx, "hz2"), "");
  EXPECT_DEATH(ctx.registra("hz1", 5), "");
}

// Builds one step more than the design test, once per language, and checks the states, dates,
// people, comments and references of the six specifications. What depends on the language is
// chosen with the flag; the rest must be equal in both.
TEST_F(Esempio, TheSrsStepWritesSixSpecificationsWithTheirHistory) {
  for (const char* lingua : {"en", "it"}) {
    SCOPED_TRACE(lingua);
    const bool it = std::string_view(lingua) == "it";
    // Both builds share the folder of the test, so the language goes into the file name: the
    // second build would otherwise be refused because the path exists.
    const auto p = dir / (std::string("srs-") + lingua + ".velmaro");
    const auto passi = passi_fino_a("esempio_srs_crea");
    ASSERT_EQ(passi.size(), 10u);
    esempio_passi_imposta_per_prove(passi);
    auto r = esempio_progetto_crea(p, lingua);
    ASSERT_TRUE(r.ok()) << prove::errore_di(r);
    const Json attesi = {
        {"srs", 6}, {"srs_revision", 1}, {"srs_comment", 3}, {"srs_cross_reference", 5}, {"srs_attachment", 1}};
    for (auto e = attesi.begin(); e != attesi.end(); ++e) EXPECT_EQ(r->conteggi[e.key()], e.value()) << e.key();
    auto c = progetto_apri_db(p).valore();
    const std::string oggi = data_oggi();
    const auto data = [&](int mesi, int giorni) { return data_relativa(*data_testo_leggi(oggi), mesi, giorni); };
    // Review at -27 months and approval two days later, shared by the four specifications that
    // went through approval: SIF001, SIF002, SIF003 and SIF005.
    const std::string date = data(-27, 0) + "|" + data(-27, 2);
    // Joining two texts with || gives NULL if either is NULL. The rows of SIF004 and SIF006
    // therefore show a single NULL for the two dates, followed by the one for the implementation
    // date.
    EXPECT_EQ(righe(c,
                    "SELECT document_number, status, mttr_hours, review_date || '|' || approval_date, "
                    "implementation_date FROM srs ORDER BY id"),
              "SRS-EX-U100-SIF001|implemented|8.0|" + date + "|" + data(-24, 0) +
                  ";SRS-EX-U100-SIF002|implemented|8.0|" + date + "|" + data(-24, 0) +
                  ";SRS-EX-U100-SIF003|approved|8.0|" + date +
                  "|NULL;SRS-EX-U100-SIF004|review|8.0|NULL|NULL"
                  ";SRS-EX-U100-SIF005|approved|8.0|" +
                  date + "|NULL;SRS-EX-U100-SIF006|draft|NULL|NULL|NULL");
    // The example's own demand on SIF004 and SIF005 (the others keep the prefill's); partial
    // stroke on the SIFs with the valve assembly.
    EXPECT_EQ(righe(c,
                    "SELECT max_spurious_trip_rate, partial_stroke_testing, energize_to_trip, input_range FROM srs "
                    "ORDER BY id"),
              "0.1|1|0|0-70 barg;0.1|0|0|0-100 %;0.1|1|0|0-100 %;0.01|0|0|0-250 °C;0.05|0|0|;0.1|0|0|0-6 barg");
    // The rates are the same in both languages and the sources are translated. A rate of 4 per
    // year agrees with the high demand mode of SIF005: in IEC 61508, low demand ends at one demand
    // per year.
    EXPECT_EQ(
        righe(c,
              "SELECT demand_rate, demand_source FROM srs WHERE document_number IN ('SRS-EX-U100-SIF004', "
              "'SRS-EX-U100-SIF005') ORDER BY id"),
        it ? "0.1|Nodo HAZOP N2: guasto del ventilatore del refrigerante finale (stima);4.0|Eventi di instabilità "
             "di fiamma registrati su forni simili (circa 4 all'anno)"
           : "0.1|HAZOP node N2: aftercooler fan failure (estimate);4.0|Flame instability events recorded on "
             "similar heaters (about 4 per year)");
    EXPECT_EQ(righe(c, "SELECT title FROM srs ORDER BY id LIMIT 1"),
              it ? "Specifica dei requisiti di sicurezza — SIF001" : "Safety Requirements Specification — SIF001");
    EXPECT_EQ(righe(c,
                    "SELECT functional_requirement FROM srs WHERE id = (SELECT srs_id FROM srs_comment WHERE "
                    "comment_type = 'change_request')"),
              it ? "Su domanda la funzione deve: Aprire l'interruttore del motore."
                 : "On demand the function shall: Open the motor breaker.");
    // The texts read from the SIF, its logic line and its hazard.
    EXPECT_EQ(righe(c,
                    "SELECT COUNT(*) FROM srs r JOIN sif s ON s.id = r.sif_id JOIN sif_device d ON d.sif_id = s.id "
                    "AND d.subsystem = 'logic' JOIN ce_matrix m ON m.id = s.ce_matrix_id JOIN hazard h ON h.id = "
                    "m.hazard_id WHERE r.safety_function_description = s.description AND r.logic_description = "
                    "d.logic_description AND r.process_hazards = h.description"),
              "6");
    // The revision of SIF001's key requirement, and the workflow's people.
    EXPECT_EQ(righe(c, "SELECT s.document_number FROM srs_revision v JOIN srs s ON s.id = v.srs_id"),
              "SRS-EX-U100-SIF001");
    // The inner join on the reviewer leaves out SIF006, a draft that nobody has reviewed. The left
    // joins keep the specifications without an approver or implementer and show NULL for them, as
    // for SIF004.
    EXPECT_EQ(righe(c,
                    "SELECT r.document_number, v.user_uid, a.user_uid, i.user_uid FROM srs r JOIN user_profile v ON "
                    "v.id = r.reviewed_by LEFT JOIN user_profile a ON a.id = r.approved_by LEFT JOIN user_profile i "
                    "ON i.id = r.implemented_by WHERE r.document_number LIKE '%SIF00_' ORDER BY r.id"),
              "SRS-EX-U100-SIF001|cmoltresi|cmoltresi|dlunardo;SRS-EX-U100-SIF002|cmoltresi|cmoltresi|dlunardo;"
              "SRS-EX-U100-SIF003|cmoltresi|cmoltresi|NULL;SRS-EX-U100-SIF004|cmoltresi|NULL|NULL;"
              "SRS-EX-U100-SIF005|cmoltresi|cmoltresi|NULL");
    // The highest id is the reference written last: SIF003 pointing to the specification of
    // SIF001.
    EXPECT_EQ(righe(c,
                    "SELECT s.document_number, x.reference_type, x.reference_number FROM srs_cross_reference x JOIN "
                    "srs s ON s.id = x.srs_id ORDER BY x.id DESC LIMIT 1"),
              "SRS-EX-U100-SIF003|other_srs|SRS-EX-U100-SIF001");
    EXPECT_EQ(righe(c, "SELECT file_name, version, title FROM srs_attachment"),
              std::string("U100-LOOP-1012.pdf|B|") + (it ? "Schema di loop PT-1012A/B" : "Loop diagram PT-1012A/B"));
    // The inner join on the author needs a user for each comment, so the three rows also confirm
    // that the comments are signed by the people of the example.
    EXPECT_EQ(righe(c,
                    "SELECT s.document_number, m.status, m.priority, u.user_uid FROM srs_comment m JOIN srs s ON "
                    "s.id = m.srs_id JOIN user_profile u ON u.id = m.created_by ORDER BY m.id"),
              "SRS-EX-U100-SIF003|resolved|medium|tbergalli;SRS-EX-U100-SIF004|open|low|tbergalli;"
              "SRS-EX-U100-SIF004|open|high|cmoltresi");
  }
}

// Checks the rows left by the workflows once their dates have been set back. For the proof tests,
// the next date is twelve months after the test: -11 months gives +1, still to come, while -13
// gives -1, already overdue.
TEST_F(Esempio, VerificationsChangeRequestValidationsAndProofTestsFollowTheWorkflows) {
  const auto p = dir / "demo.velmaro";
  const auto passi = passi_fino_a("esempio_proof_test_crea");
  ASSERT_EQ(passi.size(), 12u);
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(p, "en");
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  // Seven verifications for six SIFs, because SIF001 has a second one after its change request.
  // That request is the only one so far; two more come with the management step.
  const Json attesi = {{"sil_verification", 7}, {"sil_validation", 3}, {"proof_test", 4}, {"modification_request", 1}};
  for (auto e = attesi.begin(); e != attesi.end(); ++e) EXPECT_EQ(r->conteggi[e.key()], e.value()) << e.key();
  auto c = progetto_apri_db(p).valore();
  const auto oggi = *data_testo_leggi(data_oggi());
  const auto data = [&](int mesi, int giorni) { return data_relativa(oggi, mesi, giorni); };
  // The statuses follow from the workflows: completed validations make the first two SIFs
  // operational, SIF003 is still being validated, SIF004 and SIF005 have unapproved verifications,
  // and SIF006 was put back to design by a direct update.
  EXPECT_EQ(righe(c, "SELECT status FROM sif ORDER BY id"),
            "operational;operational;validation;verification;verification;design");
  // Revisions: verifier, approver, dates, current flag; the default method label kept.
  EXPECT_EQ(righe(c,
                  "SELECT s.sif_id, v.revision_number, v.is_current, u.user_uid, a.user_uid, v.verification_date, "
                  "v.approved_date FROM sil_verification v JOIN sif s ON s.id = v.sif_id JOIN user_profile u ON "
                  "u.id = v.verified_by LEFT JOIN user_profile a ON a.id = v.approved_by ORDER BY v.id"),
            "SIF001|1|0|dlunardo|cmoltresi|" + data(-27, 0) + "T09:00:00Z|" + data(-27, 3) + "T15:00:00Z;" +
                "SIF001|2|1|dlunardo|cmoltresi|" + data(-26, 0) + "T09:00:00Z|" + data(-26, 3) + "T15:00:00Z;" +
                "SIF002|1|1|dlunardo|cmoltresi|" + data(-27, 0) + "T09:00:00Z|" + data(-27, 3) + "T15:00:00Z;" +
                "SIF003|1|1|cmoltresi|dlunardo|" + data(-3, 0) + "T09:00:00Z|" + data(-3, 3) + "T15:00:00Z;" +
                "SIF004|1|1|dlunardo|NULL|" + data(0, 0) + "T09:00:00Z|NULL;" + "SIF005|1|1|dlunardo|NULL|" +
                data(-1, 0) + "T09:00:00Z|NULL;" + "SIF006|1|1|dlunardo|NULL|" + data(-1, 0) + "T09:00:00Z|NULL");
  EXPECT_EQ(righe(c, "SELECT DISTINCT verification_method FROM sil_verification"),
            "General MooN Method IEC 61508 (Full Formula)");
  // The partial checklist of SIF005 confirms the first check alone. Its device data has a note but
  // no confirmation, which reads as 0.
  EXPECT_EQ(righe(c,
                  "SELECT probabilistic_constraint_confirmed, architecture_constraint_confirmed, "
                  "device_data_confirmed FROM sil_verification v JOIN sif s ON s.id = v.sif_id WHERE s.sif_id = "
                  "'SIF005'"),
            "1|0|0");
  // SIF001's input common cause factor as changed by the request.
  EXPECT_EQ(righe(c, "SELECT input_beta_factor FROM sif WHERE sif_id = 'SIF001'"), "0.05");
  // The last column is 1 when the notes are not empty, so their wording is not fixed here. The
  // three dates must run from request to approval to implementation.
  EXPECT_EQ(righe(c,
                  "SELECT m.request_number, m.status, q.user_uid, a.user_uid, m.request_date, m.approval_date, "
                  "m.implementation_date, m.verification_notes <> '' FROM modification_request m JOIN user_profile "
                  "q ON q.id = m.requested_by JOIN user_profile a ON a.id = m.approved_by"),
            "MOC-001|verified|cmoltresi|evaresco|" + data(-27, 5) + "|" + data(-27, 10) + "|" + data(-26, 0) + "|1");
  // Validations.
  EXPECT_EQ(righe(c,
                  "SELECT s.sif_id, v.status, v.validation_result, v.validation_date, u.user_uid, "
                  "v.commissioning_review, v.installation_review_date FROM sil_validation v JOIN sif s ON s.id = "
                  "v.sif_id JOIN user_profile u ON u.id = v.validated_by ORDER BY v.id"),
            "SIF001|completed|1|" + data(-24, 0) + "|cmoltresi|1|" + data(-24, -20) + ";SIF002|completed|1|" +
                data(-24, 0) + "|cmoltresi|1|" + data(-24, -20) + ";SIF003|in_progress|NULL|NULL|dlunardo|0|" +
                data(-1, 0));
  // Proof tests: result and next date from the entity layer's rule.
  EXPECT_EQ(righe(c,
                  "SELECT s.sif_id, p.test_date, p.test_result, p.next_test_date, p.sensor_trigger_test_ok, "
                  "p.failures_found <> '', u.user_uid FROM proof_test p JOIN sif s ON s.id = p.sif_id JOIN "
                  "user_profile u ON u.id = p.performed_by ORDER BY p.test_date DESC"),
            "SIF001|" + data(-11, 0) + "|0|" + data(1, 0) + "|0|1|tbergalli;SIF002|" + data(-13, 0) + "|1|" +
                data(-1, 0) + "|1|0|tbergalli;SIF001|" + data(-23, 0) + "|1|" + data(-11, 0) +
                "|1|0|tbergalli;SIF002|" + data(-24, 0) + "|1|" + data(-12, 0) + "|1|0|tbergalli");
}

// Builds up to the documents in both languages and checks three sides of them: the workflow state
// with its people and dates, the attached files, and the links to SIFs and hazards.
TEST_F(Esempio, TheDocumentsCarryTheirFilesLinksAndWorkflowStates) {
  for (const char* lingua : {"en", "it"}) {
    SCOPED_TRACE(lingua);
    const auto p = dir / (std::string("doc-") + lingua + ".velmaro");
    const auto passi = passi_fino_a("esempio_documenti_crea");
    ASSERT_EQ(passi.size(), 13u);
    esempio_passi_imposta_per_prove(passi);
    auto r = esempio_progetto_crea(p, lingua);
    ASSERT_TRUE(r.ok()) << prove::errore_di(r);
    const Json attesi = {{"document", 8}, {"document_sif", 32}, {"document_category", 3}, {"document_distribution", 2}};
    for (auto e = attesi.begin(); e != attesi.end(); ++e) EXPECT_EQ(r->conteggi[e.key()], e.value()) << e.key();
    auto c = progetto_apri_db(p).valore();
    const auto oggi = *data_testo_leggi(data_oggi());
    const auto data = [&](int mesi, int giorni) { return data_relativa(oggi, mesi, giorni); };
    // Review and approval three days apart, the same for the six documents that are approved or
    // active.
    const std::string date = data(-25, 2) + "|" + data(-25, 5);
    // The two dates are compared for approved and active documents alone; the others show 'x'. The
    // left joins keep the documents without a reviewer or approver, and an empty last column means
    // that no file is attached.
    EXPECT_EQ(righe(c,
                    "SELECT d.document_number, d.status, a.user_uid, v.user_uid, p.user_uid, o.user_uid, "
                    "CASE WHEN d.status IN ('approved', 'active') THEN d.review_date || '|' || d.approval_date "
                    "ELSE 'x' END, d.file_name FROM document d JOIN user_profile a ON a.id = d.author_id JOIN "
                    "user_profile o ON o.id = d.owner_id LEFT JOIN user_profile v ON v.id = d.reviewed_by LEFT JOIN "
                    "user_profile p ON p.id = d.approved_by ORDER BY d.id"),
              "U100-PRO-001|active|dlunardo|cmoltresi|evaresco|evaresco|" + date + "|U100-PRO-001.pdf;" +
                  "U100-PRO-002|approved|evaresco|cmoltresi|evaresco|evaresco|" + date + "|;" +
                  "U100-IOL-001|approved|dlunardo|cmoltresi|evaresco|evaresco|" + date + "|U100-IOL-001.csv;" +
                  "U100-CERT-001|active|cmoltresi|dlunardo|evaresco|evaresco|" + date + "|U100-CERT-001.pdf;" +
                  "U100-MAN-001|approved|dlunardo|cmoltresi|evaresco|evaresco|" + date + "|U100-MAN-001.pdf;" +
                  "U100-PID-001|review|dlunardo|cmoltresi|NULL|evaresco|x|U100-PID-001.pdf;" +
                  "U100-REP-001|approved|dlunardo|cmoltresi|evaresco|evaresco|" + date + "|U100-REP-001.pdf;" +
                  "U100-CAL-001|draft|cmoltresi|NULL|NULL|evaresco|x|");
    // Activation keeps the given effective dates; only the draft keeps its revision date.
    EXPECT_EQ(righe(c,
                    "SELECT document_number, effective_date FROM document WHERE effective_date IS NOT NULL ORDER "
                    "BY id"),
              "U100-PRO-001|" + data(-24, 0) + ";U100-CERT-001|" + data(-34, 0));
    EXPECT_EQ(righe(c, "SELECT document_number FROM document WHERE revision_date = '" + data(-25, 0) + "'"),
              "U100-CAL-001");
    // The comparison gives 1 for each missing hash, so the sum counts them: both documents without
    // a file name have no stored content either.
    EXPECT_EQ(righe(c, "SELECT COUNT(*), SUM(file_sha256 IS NULL) FROM document WHERE file_name = ''"), "2|2");
    EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM document_hazard"), "10");
    EXPECT_EQ(righe(c, "SELECT language FROM document_manual"), std::string(lingua) == "it" ? "Italiano" : "English");
    EXPECT_EQ(righe(c,
                    "SELECT distribution_method, receipt_confirmed, receipt_date IS NOT NULL FROM "
                    "document_distribution ORDER BY id"),
              "print|1|1;portal|0|0");
    // The CSV safety I/O list, as stored.
    auto csv = esempio_lista_io_csv(c);
    // The list is produced again from the finished project and must succeed before its size and
    // lines are used below.
    ASSERT_TRUE(csv.ok());
    // For a blob, length counts bytes, the same unit as the size of the string. The stored
    // attachment is reached through the hash kept in the document row.
    EXPECT_EQ(righe(c,
                    "SELECT COUNT(*) FROM blob WHERE sha256 = (SELECT file_sha256 FROM document WHERE "
                    "document_number = 'U100-IOL-001') AND length(content) = " +
                        std::to_string(csv->size())),
              "1");
    std::vector<std::string> linee;
    std::stringstream flusso(*csv);
    for (std::string l; std::getline(flusso, l);) linee.push_back(l);
    // One header line and one line for each of the 18 rows of ce_io.
    ASSERT_EQ(linee.size(), 19u);
    // Reading line by line would give the same 19 lines without a final line feed, so the end of
    // the file is checked on its own. The next check is needed because getline removes the line
    // feed but would leave a carriage return in the text.
    EXPECT_EQ(csv->back(), '\n');
    EXPECT_EQ(csv->find('\r'), std::string::npos);
    EXPECT_EQ(linee[0], "matrix;io_type;tag;model;signal;trip_condition;trip_value;units;action");
    // An input fills the trip condition, value and units and leaves the action empty, hence the
    // semicolon at the end.
    EXPECT_EQ(linee[1], "CE-001;input;PT-1012A;PT-S2;4-20 mA HART;>;50;barg;");
    // An output does the opposite: three empty fields after the signal, then the action.
    EXPECT_EQ(linee[3], "CE-001;output;K-100-M;MCB-UV;24 VDC DO;;;;TRIP");
    // The valve assembly is written with the models of its components, joined by a slash in their
    // stored order.
    EXPECT_EQ(linee[4], "CE-001;output;SDV-1014;BV-T/SRA-P/SOV-32;24 VDC DO;;;;CLOSE");
    EXPECT_NE(csv->find(";1.2;"), std::string::npos);
    // A zero must be printed as 0 and not left empty, because an empty field means that there is
    // no value.
    EXPECT_NE(csv->find(";0;"), std::string::npos);
  }
}

// Each line with a marker is matched against the labels, and the values of the matching entry
// replace its markers from left to right. The cases cover lines without a label, lines without a
// marker, spare markers and spare values.
TEST(VociDaCompletare, MarkersAreFilledLineByLine) {
  // "Ite" is also contained in "Item:", so both entries fit the same lines. The entry that comes
  // first takes the line, which is why "second" appears in no result.
  const std::vector<VoceDaCompletare> voci = {
      {"| Row |", {"a", "b"}}, {"Item:", {"x"}}, {"Never", {"n"}}, {"Ite", {"second"}}};
  struct Caso {
    const char* testo;
    const char* atteso;
  } casi[] = {
      {"", ""},
      {"Item: **[to be completed]**\r\n", "Item: x\n"},
      {"Item: **[to be completed]** and **[to be completed]**", "Item: x and **[to be completed]**"},
      {"| Row | **[to be completed]** | **[to be completed]** |\r\nno marker Item:\r\n",
       "| Row | a | b |\nno marker Item:\n"},
      {"Other **[to be completed]**\nItem: **[to be completed]**\nItem: **[to be completed]**\n",
       "Other **[to be completed]**\nItem: x\nItem: x\n"},
      {"Item: **[da completare]**\n", "Item: **[da completare]**\n"},
  };
  // In the third case one value meets two markers: the first becomes x and the second stays. In
  // the fifth, "Item:" fills both of its lines, since an entry is not used up. Carriage returns
  // are dropped, and the marker of the other language is left alone.
  for (const auto& c : casi) EXPECT_EQ(voci_da_completare_riempi(c.testo, false, voci).first, c.atteso) << c.testo;
  // In Italian the marker is a different text. The line has one marker for the two values of "|
  // Row |", so a is written and b is ignored.
  const auto [testo, non_usate] = voci_da_completare_riempi("| Row | **[da completare]** |\n", true, voci);
  EXPECT_EQ(testo, "| Row | a |\n");
  // Returns the labels that filled no line, in the order of the list.
  EXPECT_EQ(non_usate, (std::vector<std::string>{"Item:", "Never", "Ite"}));
}

// Ties the labels to the wording of the templates. If a template changes, this test points to the
// label that no longer fits, where a build would show a document with gaps.
TEST(VociDaCompletare, EveryLabelFindsExactlyOneMarkerLineOfItsTemplate) {
  // A default connection is enough: no project is opened, because the test compares labels and
  // templates alone.
  Connessione nessuna;
  for (const bool it : {false, true}) {
    SCOPED_TRACE(it ? "it" : "en");
    ContestoEsempio ctx{nessuna, {}, {}, {}, {}, {}, {}, {}, {}, it};
    const std::string marcatore = it ? "**[da completare]**" : "**[to be completed]**";
    const std::pair<const char*, std::vector<VoceDaCompletare>> documenti[] = {
        {"fsmp", voci_fsmp_esempio(ctx, "2024-01-01")},
        {"srs_overall", voci_srs_complessiva(it, "2024-01-01", "C", "P")}};
    for (const auto& [kind, voci] : documenti) {
      SCOPED_TRACE(kind);
      EXPECT_EQ(voci.size(), std::string_view(kind) == "fsmp" ? 32u : 21u);
      const std::string modello(modello_documento_sicurezza(kind)->modello(it));
      // Keeps the lines with a marker, since a label may also occur in ordinary text, where it has
      // nothing to fill.
      std::vector<std::string> righe_marcate;
      std::stringstream flusso(modello);
      for (std::string l; std::getline(flusso, l);)
        if (l.find(marcatore) != std::string::npos) righe_marcate.push_back(l);
      for (const VoceDaCompletare& v : voci) {
        int trovate = 0;
        for (const std::string& l : righe_marcate) {
          if (l.find(v.etichetta) == std::string::npos) continue;
          ++trovate;
          std::size_t marcatori = 0;
          for (auto pos = l.find(marcatore); pos != std::string::npos; pos = l.find(marcatore, pos + 1)) ++marcatori;
          // The numbers must agree: too few values would leave markers in the document, and too
          // many would be lost without notice.
          EXPECT_EQ(marcatori, v.valori.size()) << v.etichetta;
        }
        // Zero means that the label is no longer in the template on a line to fill; two would put
        // the same values in both places.
        EXPECT_EQ(trovate, 1) << v.etichetta;
      }
      const auto [testo, non_usate] = voci_da_completare_riempi(modello, it, voci);
      // Also catches two entries that fit the same line: the first would take it and the second
      // would be reported here.
      EXPECT_TRUE(non_usate.empty());
      // Only the sentence that explains the marker keeps one.
      std::size_t rimasti = 0;
      for (auto pos = testo.find(marcatore); pos != std::string::npos; pos = testo.find(marcatore, pos + 1)) ++rimasti;
      EXPECT_EQ(rimasti, 1u);
      EXPECT_EQ(testo.find('\r'), std::string::npos);
      EXPECT_EQ(testo.back(), '\n');
    }
  }
}

// The plan goes through review and approval and is dated back, while the overall SRS stops at
// review. Both texts must be filled in, in both languages.
TEST_F(Esempio, TheSafetyDocumentsAreFilledTheFsmpApprovedTheOverallSrsInReview) {
  for (const char* lingua : {"en", "it"}) {
    SCOPED_TRACE(lingua);
    const bool it = std::string_view(lingua) == "it";
    const auto p = dir / (std::string("sd-") + lingua + ".velmaro");
    const auto passi = passi_fino_a("esempio_documenti_sicurezza_compila");
    ASSERT_EQ(passi.size(), 14u);
    esempio_passi_imposta_per_prove(passi);
    auto r = esempio_progetto_crea(p, lingua);
    ASSERT_TRUE(r.ok()) << prove::errore_di(r);
    // The table stays out of the counts although the safety documents have been filled in.
    EXPECT_FALSE(r->conteggi.contains("document_fsmp"));
    auto c = progetto_apri_db(p).valore();
    const auto oggi = *data_testo_leggi(data_oggi());
    const auto data = [&](int mesi, int giorni) { return data_relativa(oggi, mesi, giorni); };
    // The search for a T tells a timestamp from a plain date. The plan's review date was replaced
    // by a plain date, so it gives 0; the overall SRS keeps a full timestamp and gives 1.
    EXPECT_EQ(righe(c,
                    "SELECT s.kind, s.status, v.user_uid, a.user_uid, s.review_date LIKE '%T%', s.approval_date "
                    "FROM safety_document s LEFT JOIN user_profile v ON v.id = s.reviewed_by LEFT JOIN "
                    "user_profile a ON a.id = s.approved_by ORDER BY s.kind"),
              "fsmp|approved|cmoltresi|evaresco|0|" + data(-29, 5) + ";srs_overall|review|cmoltresi|NULL|1|NULL");
    // Two days before the approval, which is at -29 months plus 5 days.
    EXPECT_EQ(righe(c, "SELECT review_date FROM safety_document WHERE kind = 'fsmp'"), data(-29, 3));
    const std::string marcatore = it ? "**[da completare]**" : "**[to be completed]**";
    for (const char* kind : {"fsmp", "srs_overall"}) {
      // One row with one column comes back without separators, so the result is the text of the
      // document as stored.
      const std::string testo =
          righe(c, std::string("SELECT content FROM safety_document WHERE kind = '") + kind + "'");
      std::size_t rimasti = 0;
      for (auto pos = testo.find(marcatore); pos != std::string::npos; pos = testo.find(marcatore, pos + 1)) ++rimasti;
      // One marker must remain in each text: the sentence that explains the marker to the reader
      // contains it.
      EXPECT_EQ(rimasti, 1u) << kind;
      EXPECT_EQ(testo.find('\r'), std::string::npos) << kind;
      // The preparation dates differ: 29 months back for the plan, 27 for the overall SRS. The row
      // is searched whole, so the label, the name and the date must all be in the right cells.
      const std::string preparato = std::string(it ? "| Preparato da | " : "| Prepared by | ") + "Davide Lunardo | " +
                                    data(std::string_view(kind) == "fsmp" ? -29 : -27, 0) + " |";
      EXPECT_NE(testo.find(preparato), std::string::npos) << kind;
    }
  }
}

// Each register holds items in different states, so that the example shows what is finished, what
// is under way and what is late. The expected dates lie on both sides of today for this reason.
TEST_F(Esempio, TheManagementRegistersShowCompletedCurrentDueAndOverdueItems) {
  const auto p = dir / "demo.velmaro";
  const auto passi = passi_fino_a("esempio_gestione_sicurezza_crea");
  ASSERT_EQ(passi.size(), 15u);
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(p, "en");
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  // The three change requests include the one that the verification step made for SIF001.
  const Json attesi = {{"fs_assessment", 5}, {"competence_record", 5}, {"modification_request", 3}, {"fs_audit", 3}};
  for (auto e = attesi.begin(); e != attesi.end(); ++e) EXPECT_EQ(r->conteggi[e.key()], e.value()) << e.key();
  auto c = progetto_apri_db(p).valore();
  const auto oggi = *data_testo_leggi(data_oggi());
  const auto data = [&](int mesi, int giorni) { return data_relativa(oggi, mesi, giorni); };
  // Stage 3 occurs twice: once completed by an independent organization, and once in progress for
  // a single SIF, with an assessor who is a user of the project. A planned or running assessment
  // has an empty outcome and no assessment date.
  EXPECT_EQ(righe(c,
                  "SELECT stage, status, outcome, planned_date, assessment_date, independence, assessor_user_id IS "
                  "NOT NULL, sif_id IS NOT NULL FROM fs_assessment ORDER BY id"),
            "1|completed|passed_with_actions|" + data(-28, 0) + "|" + data(-28, 5) + "|independent_organization|0|0;" +
                "2|completed|passed_with_actions|" + data(-27, 0) + "|" + data(-27, 5) +
                "|independent_organization|0|0;" + "3|completed|passed|" + data(-24, 0) + "|" + data(-24, 5) +
                "|independent_organization|0|0;" + "3|in_progress||" + data(0, 20) + "|NULL|independent_person|1|1;" +
                "4|planned||" + data(2, 0) + "|NULL|independent_organization|0|0");
  EXPECT_EQ(righe(c, "SELECT lead_assessor, team FROM fs_assessment WHERE id IN (1, 4) ORDER BY id"),
            "Paola Zanforlin (Castelvetro Assessment, fictitious)|Paola Zanforlin, Elena Varesco;"
            "Chiara Moltresi|Tommaso Bergalli");
  // The review dates give one record that expired a month ago, one due in two months and three
  // further ahead. The last person has no user profile, so the record rests on the name alone.
  EXPECT_EQ(righe(c,
                  "SELECT person_name, user_profile_id IS NOT NULL, assessed_by, next_review_date FROM "
                  "competence_record ORDER BY id"),
            "Elena Varesco|1|2|" + data(12, 0) + ";Davide Lunardo|1|2|" + data(18, 0) + ";Chiara Moltresi|1|2|" +
                data(-1, 0) + ";Tommaso Bergalli|1|2|" + data(2, 0) + ";Paola Zanforlin|0|2|" + data(16, 0));
  // The inner join also checks that each request points to a SIF. The three requests stand at
  // different points: verified, in analysis and just requested.
  EXPECT_EQ(righe(c,
                  "SELECT m.request_number, m.status, s.sif_id, q.user_uid, m.request_date FROM modification_request "
                  "m JOIN sif s ON s.id = m.sif_id JOIN user_profile q ON q.id = m.requested_by ORDER BY m.id"),
            "MOC-001|verified|SIF001|cmoltresi|" + data(-27, 5) + ";MOC-002|analysis|SIF006|dlunardo|" + data(0, -20) +
                ";MOC-003|requested|SIF002|tbergalli|" + data(0, -5));
  // The first audit is closed after its follow-up. The second has a follow-up date five days in
  // the past and no closing date, so it is overdue. The third is planned for five months ahead and
  // has no other dates.
  EXPECT_EQ(righe(c,
                  "SELECT status, outcome, planned_date, audit_date, follow_up_date, closed_date, auditees FROM "
                  "fs_audit ORDER BY id"),
            "closed|minor_findings|" + data(-13, 0) + "|" + data(-13, 0) + "|" + data(-12, -10) + "|" + data(-12, 0) +
                "|Elena Varesco, Davide Lunardo, Tommaso Bergalli;completed|minor_findings|" + data(-1, 0) + "|" +
                data(-1, 0) + "|" + data(0, -5) + "|NULL|Elena Varesco, Davide Lunardo, Tommaso Bergalli;planned||" +
                data(5, 0) + "|NULL|NULL|NULL|Elena Varesco, Davide Lunardo, Tommaso Bergalli");
}

// The events must agree with the other registers: the dates of failures, trips and proof tests
// refer to the same facts, so changing one of them means changing its counterparts.
TEST_F(Esempio, TheOperationRecordsTellTheSameStoryAsTheTestsAndAudits) {
  const auto p = dir / "demo.velmaro";
  const auto passi = passi_fino_a("esempio_esercizio_crea");
  ASSERT_EQ(passi.size(), 16u);
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(p, "en");
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  const Json attesi = {{"sif_demand", 4}, {"sif_bypass", 2}, {"sif_failure", 3}};
  for (auto e = attesi.begin(); e != attesi.end(); ++e) EXPECT_EQ(r->conteggi[e.key()], e.value()) << e.key();
  auto c = progetto_apri_db(p).valore();
  const auto oggi = *data_testo_leggi(data_oggi());
  const auto data = [&](int mesi, int giorni) { return data_relativa(oggi, mesi, giorni); };
  // The spurious trip of SIF002 at -6 months has its cause in LT-1001, which appears with the same
  // date among the failures below.
  EXPECT_EQ(righe(c,
                  "SELECT s.sif_id, d.event_type, d.outcome, d.event_date, d.root_cause FROM sif_demand d JOIN sif s "
                  "ON s.id = d.sif_id ORDER BY d.id"),
            "SIF002|real_demand|success|" + data(-15, 0) +
                "|Inlet separator upset upstream of the unit.;SIF001|"
                "real_demand|success|" +
                data(-8, 0) + "|Line-up error.;SIF002|spurious_trip|success|" + data(-6, 0) +
                "|LT-1001 electronics fault, detected as out of range.;SIF001|manual_trip|success|" + data(-3, 0) +
                "|");
  // The active bypass ends in three days and has no end date yet. The closed one was planned for
  // one day and ended after four, so the example also holds a bypass that ran over its plan.
  EXPECT_EQ(righe(c,
                  "SELECT s.sif_id, b.status, b.start_date, b.planned_end_date, b.end_date, u.user_uid FROM "
                  "sif_bypass b JOIN sif s ON s.id = b.sif_id JOIN user_profile u ON u.id = b.authorized_by ORDER "
                  "BY b.id"),
            "SIF002|active|" + data(0, -2) + "|" + data(0, 3) + "|NULL|evaresco;SIF001|closed|" + data(-5, 0) + "|" +
                data(-5, 1) + "|" + data(-5, 4) + "|evaresco");
  // The undetected failure of PT-1012A has the date of the proof test that SIF001 failed, 11
  // months back. The failure of LT-1101C is still open, without a closing date.
  EXPECT_EQ(righe(c,
                  "SELECT f.tag_number, d.model, f.failure_mode, f.detected_date, f.closed_date FROM sif_failure f "
                  "JOIN device d ON d.id = f.device_id ORDER BY f.id"),
            "PT-1012A|PT-S2|dangerous_undetected|" + data(-11, 0) + "|" + data(-11, 5) +
                ";LT-1001|LT-R2|safe_detected|" + data(-6, 0) + "|" + data(-6, 2) +
                ";LT-1101C|LT-R2|dangerous_detected|" + data(0, -10) + "|NULL");
}

// Builds the whole example in both languages, adds the checks of the last two registers and then
// looks again at the states reached by the earlier steps.
TEST_F(Esempio, CyberRegisterAndApplicationProgramCloseTheLifecycle) {
  for (const char* lingua : {"en", "it"}) {
    SCOPED_TRACE(lingua);
    const bool it = std::string_view(lingua) == "it";
    const auto p = dir / (std::string("full-") + lingua + ".velmaro");
    ASSERT_EQ(esempio_passi().size(), 18u);
    // The test with a failure inside the last step relies on this position, so a new step at the
    // end has to be noticed here.
    EXPECT_EQ(std::string_view(esempio_passi().back().nome), "esempio_programma_crea");
    auto r = esempio_progetto_crea(p, lingua);
    ASSERT_TRUE(r.ok()) << prove::errore_di(r);
    const Json attesi = {{"srs", 6},
                         {"srs_revision", 1},
                         {"srs_comment", 3},
                         {"sil_verification", 7},
                         {"sil_validation", 3},
                         {"proof_test", 4},
                         {"document", 8},
                         {"document_sif", 32},
                         {"fs_assessment", 5},
                         {"competence_record", 5},
                         {"modification_request", 3},
                         {"fs_audit", 3},
                         {"sif_demand", 4},
                         {"sif_bypass", 2},
                         {"sif_failure", 3},
                         {"cyber_zone", 4},
                         {"cyber_risk", 4},
                         {"application_program", 2}};
    for (auto e = attesi.begin(); e != attesi.end(); ++e) EXPECT_EQ(r->conteggi[e.key()], e.value()) << e.key();
    EXPECT_FALSE(r->conteggi.contains("document_fsmp"));
    EXPECT_FALSE(r->conteggi.contains("pdf_preset"));
    auto c = progetto_apri_db(p).valore();
    const auto oggi = *data_testo_leggi(data_oggi());
    const auto data = [&](int mesi, int giorni) { return data_relativa(oggi, mesi, giorni); };
    // The connections column is empty for the three zones; the conduit names the two zones that it
    // joins.
    EXPECT_EQ(
        righe(c, "SELECT code, kind, connections, security_level_achieved, includes_sis FROM cyber_zone ORDER BY id"),
        "Z-SIS|zone||2|1;Z-BPCS|zone||2|0;Z-EWS|zone||1|1;C-01|conduit|Z-SIS ↔ Z-BPCS|2|1");
    // The open risk has a review date 15 days in the past and no residual likelihood, because no
    // treatment has been rated yet. The owner is a role written in the language of the example.
    EXPECT_EQ(righe(c,
                    "SELECT r.risk_number, z.code, r.status, r.review_date, r.residual_likelihood, r.owner FROM "
                    "cyber_risk r JOIN cyber_zone z ON z.id = r.zone_id ORDER BY r.id"),
              std::string("CR-001|Z-EWS|mitigated|") + data(6, 0) + "|2|" +
                  (it ? "Responsabile sicurezza OT" : "OT security officer") + ";CR-002|C-01|mitigated|" + data(4, 0) +
                  "|1|" + (it ? "Responsabile sicurezza OT" : "OT security officer") + ";CR-003|Z-EWS|open|" +
                  data(0, -15) + "|NULL|" + (it ? "Responsabile sicurezza OT" : "OT security officer") +
                  ";CR-004|Z-SIS|accepted|" + data(9, 0) + "|2|" +
                  (it ? "Responsabile sicurezza OT" : "OT security officer"));
    // Version 1.0 was verified and tested 26 months back, but its release date is the day of the
    // build. Version 1.1 is in development without people or dates; the left joins keep it in the
    // result, with its link to MOC-002.
    EXPECT_EQ(righe(c,
                    "SELECT p.version, p.status, p.release_date, r.user_uid, p.test_result, p.test_date, "
                    "p.verification_date, m.request_number FROM application_program p LEFT JOIN user_profile r ON "
                    "r.id = p.released_by LEFT JOIN modification_request m ON m.id = p.modification_request_id "
                    "ORDER BY p.id"),
              "1.0|released|" + data(0, 0) + "|evaresco|passed|" + data(-26, 10) + "|" + data(-26, 0) +
                  "|NULL;1.1|development|NULL|NULL||NULL|NULL|MOC-002");
    // The version in development covers one SIF more than the released one.
    EXPECT_EQ(righe(c,
                    "SELECT p.version, COUNT(*) FROM application_program_sif l JOIN application_program p ON p.id = "
                    "l.application_program_id GROUP BY p.version ORDER BY p.version"),
              "1.0|3;1.1|4");
    // The Done-when states of the whole example.
    EXPECT_EQ(righe(c, "SELECT status FROM srs ORDER BY id"), "implemented;implemented;approved;review;approved;draft");
    // The same statuses as right after the proof test step: the steps in between must not move a
    // SIF.
    EXPECT_EQ(righe(c, "SELECT status FROM sif ORDER BY id"),
              "operational;operational;validation;verification;verification;design");
    EXPECT_EQ(righe(c, "SELECT request_number, status FROM modification_request ORDER BY id"),
              "MOC-001|verified;MOC-002|analysis;MOC-003|requested");
  }
}

namespace {
// Holds the real last step for the function below. A step is a plain function pointer and cannot
// carry captured data, so the value has to live outside the test. It is null until the test sets
// it.
Esito (*ultimo_passo)(ContestoEsempio&) = nullptr;
// Runs the real step first, so that its rows are written, and then reports a failure. An error of
// the real step itself is returned before that.
Esito ultimo_passo_poi_fallisce(ContestoEsempio& ctx) {
  VLM_PROVA(ultimo_passo(ctx));
  return Errore("workflow.invalid_transition");
}
}  // namespace

// Unlike the test with an extra failing step, here the number of steps stays the same and the
// error comes from the last one, after it has written its data.
TEST_F(Esempio, AFailureInTheLastStepLeavesNothingAtThePath) {
  std::vector<PassoEsempio> passi(esempio_passi().begin(), esempio_passi().end());
  // The original must be saved before it is replaced on the next line. In the opposite order the
  // pointer would hold the wrapper, which would then call itself without end.
  ultimo_passo = passi.back().esegui;
  passi.back().esegui = ultimo_passo_poi_fallisce;
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(dir / "demo.velmaro", "it");
  EXPECT_EQ(prove::errore_di(r), R"({"key":"workflow.invalid_transition"})");
  EXPECT_TRUE(voci_cartella(dir.percorso()).empty());
}
