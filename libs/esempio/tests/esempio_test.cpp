// The example project built into real project files: the frame (temporary file, failure
// clean-up, counts, saved version), the helpers of the steps, and the data of the
// hazard-analysis and design steps.
#include "core/tempo.h"
#include "db/codici.h"
#include "db/progetto.h"
#include "documenti/servizi.h"
#include "esempio/esempio.h"
#include "prova/cartella.h"
#include "prova/risultati.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace vlm;
using namespace vlm::esempio;

namespace {

std::vector<std::string> voci_cartella(const std::filesystem::path& p) {
  std::vector<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(p)) nomi.push_back(e.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

std::string leggi_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The rows of a query as one text: values separated by "|", rows by ";".
std::string righe(const Connessione& c, const std::string& sql) {
  auto s = Istruzione::prepara(c, sql);
  if (!s.ok()) return prove::errore_testo(s.errore());
  std::string out;
  for (;;) {
    auto r = s->passo();
    if (!r.ok()) return prove::errore_testo(r.errore());
    if (!*r) break;
    if (!out.empty()) out += ";";
    for (int i = 0; i < s->colonne(); ++i) {
      if (i) out += "|";
      out += s->nulla(i) ? "NULL" : s->testo(i);
    }
  }
  return out;
}

class Esempio : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sif_servizi_registra();
    documenti_servizi_registra();
  }
  void TearDown() override { esempio_passi_imposta_per_prove({}); }
  prove::CartellaTemporanea dir;
};

Esito passo_che_fallisce(ContestoEsempio&) { return Errore("workflow.invalid_transition"); }

// The steps up to the SIS layers: hazard analysis and design, before the lifecycle steps
// move the SIFs on.
std::vector<PassoEsempio> passi_di_progetto() {
  std::vector<PassoEsempio> passi;
  for (const PassoEsempio& p : esempio_passi()) {
    passi.push_back(p);
    if (std::string_view(p.nome) == "esempio_strati_sis_crea") break;
  }
  return passi;
}

}  // namespace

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
  for (const auto& c : casi) EXPECT_EQ(data_relativa(c.oggi, c.mesi, c.giorni), c.atteso) << c.atteso;
}

TEST_F(Esempio, TheEnglishExampleHoldsTheHazardAnalysisAndDesign) {
  const auto p = dir / "demo.velmaro";
  const auto passi = passi_di_progetto();
  ASSERT_EQ(passi.size(), 9u);
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(p, "en");
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  // Only the finished file is left in the folder.
  EXPECT_EQ(voci_cartella(dir.percorso()), std::vector<std::string>{"demo.velmaro"});
  const Json j = esito_esempio_json(*r);
  std::vector<std::string> membri;
  for (auto it = j.begin(); it != j.end(); ++it) membri.push_back(it.key());
  EXPECT_EQ(membri, (std::vector<std::string>{"nomeProgetto", "codiceProgetto", "conteggi", "utentiSenzaPassword",
                                              "versionUid"}));
  EXPECT_EQ(j["nomeProgetto"], "Gas compression unit — Unit 100 (example)");
  EXPECT_EQ(j["codiceProgetto"], "EX-U100");
  EXPECT_EQ(j["utentiSenzaPassword"], Json({"evaresco", "dlunardo", "cmoltresi", "tbergalli"}));
  const Json attesi = {{"ce_io", 18},          {"ce_matrix", 6},       {"device", 12},     {"device_component", 3},
                       {"hazard", 8},          {"hazop_entry", 7},     {"hazop_node", 3},  {"hazop_study", 1},
                       {"hazop_study_member", 4}, {"lopa_layer", 7},   {"lopa_scenario", 4}, {"sif", 6},
                       {"sif_device", 19},     {"user_profile", 5},    {"user_role", 5},   {"setting", 3},
                       {"project", 1}};
  for (auto it = attesi.begin(); it != attesi.end(); ++it) EXPECT_EQ(j["conteggi"][it.key()], it.value()) << it.key();
  std::string precedente;
  for (auto it = j["conteggi"].begin(); it != j["conteggi"].end(); ++it) {
    EXPECT_LT(precedente, it.key());
    EXPECT_GT(it.value().get<std::int64_t>(), 0);
    precedente = it.key();
  }
  EXPECT_FALSE(j["conteggi"].contains("srs"));
  EXPECT_FALSE(j["conteggi"].contains("pdf_preset"));

  auto c = progetto_apri_db(p).valore();
  const std::string oggi = data_oggi();
  const auto data = [&](int mesi) { return data_relativa(*data_testo_leggi(oggi), mesi, 0); };
  // One saved version holds everything; nothing is left to save; the file is a normal one.
  EXPECT_EQ(righe(c, "SELECT message, origin, version_uid = '" + j["versionUid"].get<std::string>() + "' FROM version"),
            "Example project|locale|1");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM dirty_entity"), "0");
  EXPECT_EQ(righe(c, "PRAGMA journal_mode"), "delete");
  // Users: no password, reserved example domain, one role each.
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM user_profile WHERE password_hash IS NULL"), "4");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM user_profile WHERE user_uid <> 'admin' AND email NOT LIKE '%@example.com'"),
            "0");
  EXPECT_EQ(righe(c, "SELECT u.user_uid, r.role FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id "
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
  EXPECT_EQ(righe(c, "SELECT e.guide_word FROM hazard h JOIN hazop_entry e ON e.hazard_record_id = h.id ORDER BY h.id"),
            "more;more;less;more");
  EXPECT_EQ(righe(c, "SELECT hazard_id, status, reviewed_by IS NOT NULL, approved_by IS NOT NULL, approval_date FROM "
                     "hazard WHERE hazard_id IN ('HZ001','HZ007','HZ008') ORDER BY hazard_id"),
            "HZ001|approved|1|1|" + data(-28) + ";HZ007|draft|0|0|NULL;HZ008|review|1|0|NULL");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM hazard WHERE category_id IS NULL OR risk_level IS NULL"), "0");
  // LOPA: target frequencies from the project's table; lopa4 without HAZOP entry.
  EXPECT_EQ(righe(c, "SELECT scenario_id, target_frequency, hazop_entry_id IS NULL FROM lopa_scenario ORDER BY id"),
            "LOPA-001|0.0001|0;LOPA-002|0.001|0;LOPA-003|0.0001|0;LOPA-004|0.001|1");
  // Matrices: CE-006 a draft without approver; SIL target from the hazard.
  EXPECT_EQ(righe(c, "SELECT matrix_id, status, approved_by IS NULL, process_safety_time IS NULL FROM ce_matrix "
                     "WHERE matrix_id IN ('CE-001','CE-006') ORDER BY id"),
            "CE-001|approved|0|0;CE-006|draft|1|1");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM ce_matrix m JOIN hazard h ON h.id = m.hazard_id WHERE m.sil_target IS NOT "
                     "h.sil_target"),
            "0");
  EXPECT_EQ(righe(c, "SELECT io_type, COUNT(*) FROM ce_io GROUP BY io_type ORDER BY io_type"), "input|10;output|8");
  // Devices.
  EXPECT_EQ(righe(c, "SELECT sff_hft0, sff_sil, systematic_capability, certification FROM device WHERE model = 'PS-E1'"),
            "0.25|0|NULL|");
  EXPECT_EQ(righe(c, "SELECT model FROM device WHERE test_interval = 120 OR firmware_version = '3.2.1'"), "LS-1oo2D");
  EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM device WHERE certificate_number = 'EX-' || model || '-0001' AND "
                     "certificate_expiry = '" + data(18) + "'"),
            "6");
  // The composite takes its values from its three components only.
  EXPECT_EQ(righe(c, "SELECT d.model FROM device_component k JOIN device d ON d.id = k.device_id ORDER BY k.sort_order"),
            "BV-T;SRA-P;SOV-32");
  EXPECT_EQ(righe(c, "SELECT is_composite, sff_sil, lambda_du = 110, lambda_dd = 210 FROM device WHERE model = "
                     "'SDV-ASSY'"),
            "1|2|1|1");
  // SIFs.
  EXPECT_EQ(righe(c, "SELECT DISTINCT status FROM sif"), "design");
  EXPECT_EQ(righe(c, "SELECT input_voting, logic_voting, output_voting, rrf_required, demand_mode FROM sif ORDER BY id"),
            "1oo2|1oo1|1oo2|200.0|low;1oo1|1oo1|1oo1|33.0|low;2oo3|1oo1|1oo1|200.0|low;1oo1|1oo1|1oo1|20.0|low;"
            "1oo2|1oo1|1oo2|NULL|high;1oo1|1oo1|1oo1|50.0|low");
  EXPECT_EQ(righe(c, "SELECT s.sif_id, COUNT(*) FROM sif_device d JOIN sif s ON s.id = d.sif_id GROUP BY s.sif_id"),
            "SIF001|4;SIF002|3;SIF003|3;SIF004|3;SIF005|3;SIF006|3");
  EXPECT_EQ(righe(c, "SELECT s.scenario_id, l.pfd, f.sif_id FROM lopa_layer l JOIN lopa_scenario s ON s.id = "
                     "l.scenario_id JOIN sif f ON f.id = l.linked_sif_id WHERE l.layer_type = 'sis' ORDER BY l.id"),
            "LOPA-001|0.003|SIF001;LOPA-002|0.02|SIF002;LOPA-003|0.003|SIF003");
  // The rows carry the example user who wrote them.
  EXPECT_EQ(righe(c, "SELECT DISTINCT u.user_uid FROM sif s JOIN user_profile u ON u.id = s.created_by"), "dlunardo");
}

TEST_F(Esempio, TheItalianExampleWritesItalianTexts) {
  const auto p = dir / "esempio.velmaro";
  auto r = esempio_progetto_crea(p, " it ");
  ASSERT_TRUE(r.ok()) << prove::errore_di(r);
  EXPECT_EQ(r->nomeProgetto, "Unità di compressione gas — Unità 100 (esempio)");
  auto c = progetto_apri_db(p).valore();
  EXPECT_EQ(righe(c, "SELECT message FROM version"), "Progetto di esempio");
  EXPECT_EQ(righe(c, "SELECT deviation FROM hazop_entry ORDER BY id LIMIT 2"), "Livello alto;Pressione bassa");
  EXPECT_EQ(righe(c, "SELECT value FROM setting WHERE key = 'footer_text'"), "Progetto di esempio Velmaro — dati inventati");
  EXPECT_EQ(righe(c, "SELECT language FROM safety_document ORDER BY id LIMIT 1"), "it");
}

TEST_F(Esempio, AnExistingPathIsRefusedAndLeftAsItWas) {
  const auto p = dir / "demo.velmaro";
  std::ofstream(p) << "not mine";
  auto r = esempio_progetto_crea(p, "en");
  EXPECT_EQ(prove::errore_di(r), R"({"key":"project.file_exists","params":{"path":")" + p.string() + R"("}})");
  EXPECT_EQ(leggi_file(p), "not mine");
  EXPECT_EQ(voci_cartella(dir.percorso()), std::vector<std::string>{"demo.velmaro"});
}

TEST_F(Esempio, AFailingLastStepLeavesNothingBehind) {
  std::vector<PassoEsempio> passi(esempio_passi().begin(), esempio_passi().end());
  passi.push_back({"fallisce", passo_che_fallisce});
  esempio_passi_imposta_per_prove(passi);
  auto r = esempio_progetto_crea(dir / "demo.velmaro", "en");
  EXPECT_EQ(prove::errore_di(r), R"({"key":"workflow.invalid_transition"})");
  EXPECT_TRUE(voci_cartella(dir.percorso()).empty());
}

TEST_F(Esempio, AMissingFolderFailsBeforeAnythingIsWritten) {
  auto r = esempio_progetto_crea(dir / "manca" / "demo.velmaro", "en");
  EXPECT_EQ(prove::chiave(r), "io.error");
  EXPECT_TRUE(voci_cartella(dir.percorso()).empty());
}

TEST_F(Esempio, AKeyNeverRegisteredEndsTheProcess) {
  Connessione c;
  ContestoEsempio ctx{c, {}, {}, {}, {}, {}, {}, {}, {}, false};
  ctx.registra("hz1", 4);
  EXPECT_EQ(esempio_id(ctx, "hz1"), 4);
  EXPECT_DEATH(esempio_id(ctx, "hz2"), "");
  EXPECT_DEATH(ctx.registra("hz1", 5), "");
}
