// The structure of a project file: a new file and a file upgraded from every older
// version must hold exactly the expected tables, columns, keys, indexes and CHECK
// clauses, and an upgrade must keep every row and value the file held.
#include "db/schema_progetto.h"

#include "core/regex.h"
#include "db/identificatori.h"
#include "prova/cartella.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

using namespace vlm;

namespace {

Connessione apri(const std::filesystem::path& p) {
  auto c = Connessione::apri(p.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!c.ok()) std::abort();
  if (!chiavi_esterne_imposta(*c, true).ok()) std::abort();
  return std::move(c).valore();
}

std::int64_t intero(const Connessione& c, const std::string& sql) { return intero_seleziona(c, sql).valore(); }

// The first k steps of the project set: a file as an older program left it.
InsiemeMigrazioni primi_passi(std::size_t k) {
  const auto& tutti = MIGRAZIONI_PROGETTO();
  return {{tutti.migrazioni.begin(), tutti.migrazioni.begin() + k}, tutti.application_id};
}

// Every row of a query, its columns joined with "|" (NULL as the empty text).
std::vector<std::vector<std::string>> righe(const Connessione& c, const std::string& sql,
                                            const std::vector<ValoreSql>& valori = {}) {
  auto s = Istruzione::prepara(c, sql);
  if (!s.ok()) ADD_FAILURE() << sql << ": " << errore_json(s.errore()).dump();
  if (!s.ok()) return {};
  if (!s->lega_tutti(valori).ok()) std::abort();
  std::vector<std::vector<std::string>> out;
  while (s->passo().valore()) {
    std::vector<std::string> r;
    for (int i = 0; i < s->colonne(); ++i) r.push_back(s->testo_opzionale(i).value_or(""));
    out.push_back(std::move(r));
  }
  return out;
}

std::string unisci(const std::vector<std::string>& parti, const char* sep) {
  std::string out;
  for (std::size_t i = 0; i < parti.size(); ++i) out += (i ? sep : "") + parti[i];
  return out;
}

// The CHECK clauses of a CREATE TABLE text, each up to its closing parenthesis.
std::vector<std::string> clausole_check(const std::string& sql) {
  std::vector<std::string> out;
  for (std::size_t i = sql.find("CHECK ("); i != std::string::npos; i = sql.find("CHECK (", i + 1)) {
    int livello = 0;
    for (std::size_t j = i + 6; j < sql.size(); ++j) {
      if (sql[j] == '(') ++livello;
      if (sql[j] == ')' && --livello == 0) {
        out.push_back(sql.substr(i, j + 1 - i));
        break;
      }
    }
  }
  return out;
}

// The schema of a file in the layout of the expected-schema file.
std::string descrivi(const Connessione& c) {
  std::string out;
  for (const auto& t : righe(c,
                             "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> "
                             "'sqlite_sequence' ORDER BY name")) {
    const std::vector<ValoreSql> nome{ValoreSql::di_testo(t[0])};
    out += "table " + t[0] + "\n";
    for (const auto& r :
         righe(c, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1) ORDER BY cid", nome))
      out += "  column|" + unisci(r, "|") + "\n";
    std::vector<std::string> altre;
    for (const auto& r :
         righe(c, "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list(?1)", nome))
      altre.push_back("  fk|" + unisci(r, "|"));
    std::sort(altre.begin(), altre.end());
    std::vector<std::string> indici;
    for (const auto& r : righe(c, "SELECT name, \"unique\", origin, partial FROM pragma_index_list(?1)", nome)) {
      std::vector<std::string> colonne;
      for (const auto& k :
           righe(c, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno", {ValoreSql::di_testo(r[0])}))
        colonne.push_back(k[0]);
      indici.push_back("  index|" + (r[2] == "c" ? r[0] : std::string("*")) + "|" + r[1] + "|" + r[2] + "|" +
                       unisci(colonne, ",") + (r[3] == "1" ? "|partial" : ""));
    }
    std::sort(indici.begin(), indici.end());
    std::vector<std::string> check;
    for (const auto& k : clausole_check(t[1])) check.push_back("  check|" + k);
    std::sort(check.begin(), check.end());
    for (const auto* gruppo : {&altre, &indici, &check})
      for (const auto& l : *gruppo) out += l + "\n";
  }
  return out;
}

std::string schema_atteso() {
  const char* radice = std::getenv("VLM_TEST_SOURCE_DIR");
  std::filesystem::path p = radice ? std::filesystem::path(radice) / "libs/db/tests/schema_progetto_atteso.txt"
                                   : std::filesystem::path(__FILE__).parent_path() / "schema_progetto_atteso.txt";
  std::ifstream f(p);
  if (!f) ADD_FAILURE() << "cannot read " << p;
  std::string riga, out;
  while (std::getline(f, riga))
    if (!riga.empty() && riga[0] != '#') out += riga + "\n";
  return out;
}

// Every row of every table, by rowid and by column name.
using Riga = std::map<std::string, ValoreSql>;
using Istantanea = std::map<std::string, std::map<std::int64_t, Riga>>;

Istantanea istantanea(const Connessione& c) {
  Istantanea out;
  for (const auto& t : righe(c, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    auto s = Istruzione::prepara(c, "SELECT rowid AS vlm_rowid, * FROM " + identificatore_sql(t[0]));
    if (!s.ok()) std::abort();
    auto& tabella = out[t[0]];
    while (s->passo().valore()) {
      Riga r;
      for (int i = 1; i < s->colonne(); ++i) r[s->nome_colonna(i)] = s->valore(i);
      tabella[s->intero(0)] = std::move(r);
    }
  }
  return out;
}

std::string testo_valore(const ValoreSql& v) {
  switch (v.tipo) {
    case ValoreSql::Tipo::Nullo: return "NULL";
    case ValoreSql::Tipo::Intero: return std::to_string(v.intero);
    case ValoreSql::Tipo::Reale: return std::to_string(v.reale);
    default: return "'" + v.testo + "'";
  }
}

// Every row of `prima` is still there with the same values in the columns it had.
void confronta_righe_conservate(const Istantanea& prima, const Istantanea& dopo) {
  for (const auto& [tabella, righe_prima] : prima) {
    if (tabella == "sqlite_sequence") continue;
    auto t = dopo.find(tabella);
    ASSERT_NE(t, dopo.end()) << tabella;
    EXPECT_EQ(t->second.size(), righe_prima.size()) << tabella;
    for (const auto& [rowid, riga] : righe_prima) {
      auto r = t->second.find(rowid);
      if (r == t->second.end()) {
        ADD_FAILURE() << tabella << " lost row " << rowid;
        continue;
      }
      for (const auto& [colonna, valore] : riga) {
        auto v = r->second.find(colonna);
        if (v == r->second.end())
          ADD_FAILURE() << tabella << "." << colonna << " is gone";
        else
          EXPECT_EQ(testo_valore(v->second), testo_valore(valore)) << tabella << " row " << rowid << " " << colonna;
      }
    }
  }
}

constexpr const char* T = "'2024-05-01T08:00:00.000000Z'";

std::string con_tempo(std::string sql) {
  for (std::size_t i = sql.find("$T"); i != std::string::npos; i = sql.find("$T", i)) sql.replace(i, 2, T);
  return sql;
}

// Rows of a file at version 1: users, the project, a hazard with its matrix, ten
// devices of which the last three were deleted (so the id counter stands above the
// highest id present), a composite device, a SIF using devices, a verification, an SRS
// and a saved version with its audit row.
const char* const DATI_V1 = R"SQL(
INSERT INTO user_profile (id, global_uid, user_uid, display_name, email) VALUES
  (1, 'u-1', 'mrossi', 'Mario Rossi', 'm.rossi@example.com'),
  (2, 'u-2', 'lbianchi', 'Laura Bianchi', '');
INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (1, 'amministratore', 'r-1'), (2, 'safety_engineer', 'r-2');
INSERT INTO project (id, global_uid, name, project_code, project_manager_id, progress_percentage, created_at, updated_at, created_by, updated_by)
  VALUES (1, 'p-1', 'Gas compression', 'GC-01', 1, 40, $T, $T, 1, 2);
INSERT INTO hazard (id, global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at, created_by)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure of the separator', 4, 3, 'high', 2, $T, $T, 2);
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, sil_target, created_at, updated_at) VALUES (1, 'm-1', 1, 'CE-001', 2, $T, $T);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10)
INSERT INTO device (id, global_uid, device_type, manufacturer, model, is_composite, lambda_du, sff_hft0, sff_sil, pfd_value,
                    sil_capable, certificate_expiry, created_at, updated_at, created_by)
  SELECT i, 'd-' || i, CASE WHEN i <= 2 THEN 'input' WHEN i <= 4 THEN 'logic' ELSE 'output' END, 'Acme', 'M-' || i,
         i = 7, i * 1.0e-7, 0.5 + i / 100.0, 1 + i % 3, i * 1.0e-4, 3, '2030-01-0' || (i % 9 + 1), $T, $T, 1 FROM n;
INSERT INTO device_component (id, global_uid, parent_id, device_id, quantity, voting, beta_factor) VALUES
  (1, 'c-1', 7, 5, 2, '1oo2', 0.1), (2, 'c-2', 7, 6, 1, '1oo1', 0.05);
DELETE FROM device WHERE id >= 8;
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, sil_target, pfd_total, created_at, updated_at)
  VALUES (1, 's-1', 1, 'SIF001', 'High pressure trip', 2, 0.0042, $T, $T);
INSERT INTO sif_device (id, global_uid, sif_id, device_id, subsystem, quantity, tag_numbers) VALUES
  (1, 'sd-1', 1, 1, 'input', 2, 'PT-101A, PT-101B'), (2, 'sd-2', 1, 3, 'logic', 1, ''), (3, 'sd-3', 1, 7, 'output', 1, 'XV-101');
INSERT INTO sil_verification (id, global_uid, sif_id, pfd_calculated, sil_achieved, verification_date, created_at, updated_at)
  VALUES (1, 'v-1', 1, 0.0042, 2, '2024-05-01', $T, $T);
INSERT INTO srs (id, global_uid, sif_id, document_number, title, sil_requirement, pfd_target, response_time_requirement,
                 proof_test_interval, created_at, updated_at)
  VALUES (1, 'srs-1', 1, 'SRS-001', 'SRS of SIF001', 2, 0.01, 2.5, 12, $T, $T);
INSERT INTO version (id, version_uid, created_at, author) VALUES (1, 'ver-1', $T, 'Mario Rossi');
INSERT INTO audit_log (id, ts, user, version_uid, entity, entity_id, action, after_json, local_seq)
  VALUES (1, $T, 'Mario Rossi', 'ver-1', 'sif', 1, 'create', '{"id":1}', 1);
)SQL";

// Rows that need version 2: a failure on a device, an assessment, a safety document.
const char* const DATI_V2 = R"SQL(
UPDATE device SET systematic_capability = 2 WHERE id IN (1, 3);
UPDATE srs SET demand_rate = 0.1, energize_to_trip = 1;
INSERT INTO sif_failure (id, global_uid, sif_id, device_id, detected_date, failure_mode, detected_by, created_at, updated_at)
  VALUES (1, 'f-1', 1, 5, '2024-06-01', 'dangerous_undetected', 'proof_test', $T, $T);
INSERT INTO fs_assessment (id, global_uid, stage, title, created_at, updated_at) VALUES (1, 'a-1', 1, 'Stage 1', $T, $T);
INSERT INTO safety_document (id, global_uid, kind, title, created_at, updated_at)
  VALUES (1, 'sdoc-1', 'fsmp', 'Functional safety management plan', $T, $T);
)SQL";

// Rows that need version 3.
const char* const DATI_V3 = R"SQL(
UPDATE device SET proof_test_coverage = 90 WHERE id = 5;
UPDATE sif SET pfd_model = 'extended', mttr_hours = 8, input_beta_d = 0.02;
UPDATE fs_assessment SET assessor_user_id = 2, sif_id = 1;
INSERT INTO cyber_zone (id, global_uid, code, name, created_at, updated_at) VALUES (1, 'z-1', 'Z-01', 'SIS network', $T, $T);
INSERT INTO application_program (id, global_uid, code, name, created_at, updated_at) VALUES (1, 'ap-1', 'AP-01', 'ESD logic', $T, $T);
INSERT INTO application_program_sif (id, global_uid, application_program_id, sif_id) VALUES (1, 'aps-1', 1, 1);
)SQL";

// Rows that need version 4: a device that allows no SIL by its SFF, created and deleted.
const char* const DATI_V4 = R"SQL(
INSERT INTO device (id, global_uid, device_type, manufacturer, model, sff_sil, sil_capable, created_at, updated_at)
  VALUES (11, 'd-11', 'input', 'Acme', 'M-11', 0, 1, $T, $T);
INSERT INTO device (id, global_uid, device_type, manufacturer, model, sff_sil, sil_capable, created_at, updated_at)
  VALUES (12, 'd-12', 'input', 'Acme', 'M-12', 0, 1, $T, $T);
DELETE FROM device WHERE id = 12;
)SQL";

// A file at version k filled with the rows its schema can hold.
Connessione file_con_dati(const std::filesystem::path& p, std::size_t k) {
  Connessione c = apri(p);
  EXPECT_TRUE(migrazioni_applica(c, primi_passi(k)).ok());
  EXPECT_EQ(intero(c, "PRAGMA user_version"), static_cast<std::int64_t>(k));
  const char* const dati[] = {DATI_V1, DATI_V2, DATI_V3, DATI_V4};
  for (std::size_t v = 0; v < k && v < 4; ++v) {
    Esito e = c.esegui(con_tempo(dati[v]));
    EXPECT_TRUE(e.ok()) << "rows of version " << v + 1 << ": " << (e.ok() ? "" : errore_json(e.errore()).dump());
  }
  return c;
}

std::string chiave(const Esito& e) { return e.ok() ? "" : e.errore().key(); }

}  // namespace

TEST(SchemaProgetto, NewFileHoldsExactlyTheExpectedSchema) {
  prove::CartellaTemporanea dir;
  Connessione c = apri(dir / "nuovo.velmaro");
  ASSERT_TRUE(migrazioni_applica(c, MIGRAZIONI_PROGETTO()).ok());
  EXPECT_EQ(intero(c, "PRAGMA user_version"), 9);
  EXPECT_EQ(intero(c, "PRAGMA application_id"), 1447841106);
  EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), 1);

  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"), 60);
  EXPECT_EQ(descrivi(c), schema_atteso());

  // No views; the two triggers of the audit log; exactly the eighteen named indexes.
  EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'view'"), 0);
  EXPECT_EQ(righe(c, "SELECT name || ' ON ' || tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"audit_log_no_delete ON audit_log"},
                                                   {"audit_log_no_update ON audit_log"}}));
  EXPECT_EQ(righe(c, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name"),
            (std::vector<std::vector<std::string>>{{"idx_audit_log_entity"},
                                                   {"idx_audit_log_global_uid"},
                                                   {"idx_audit_log_in_attesa"},
                                                   {"idx_audit_log_inviate"},
                                                   {"idx_audit_log_version"},
                                                   {"idx_ce_matrix_code"},
                                                   {"idx_cyber_risk_code"},
                                                   {"idx_cyber_zone_code"},
                                                   {"idx_document_code"},
                                                   {"idx_fs_audit_code"},
                                                   {"idx_hazard_code"},
                                                   {"idx_hazop_node_code"},
                                                   {"idx_hazop_study_code"},
                                                   {"idx_lopa_scenario_code"},
                                                   {"idx_modification_request_code"},
                                                   {"idx_sif_code"},
                                                   {"idx_sil_verification_sif"},
                                                   {"idx_srs_code"}}));
  // No table is WITHOUT ROWID.
  for (const auto& t : righe(c, "SELECT sql FROM sqlite_master WHERE type = 'table'"))
    EXPECT_EQ(t[0].find("WITHOUT ROWID"), std::string::npos) << t[0];
}

// Opening compares a file with the schemas worked out when the program was built: they
// must be exactly those the migrations build now, version by version, and worked out by
// the SQLite in use (otherwise every open works them out again in memory).
TEST(SchemaProgetto, TheSchemaCompiledInIsTheOneTheMigrationsBuild) {
  const SchemaIncorporato& inc = SCHEMA_PROGETTO_INCORPORATO;
  EXPECT_EQ(inc.sqlite_sorgente, std::string_view(sqlite3_sourceid()));
  std::map<std::int64_t, std::set<OggettoSchema>> incorporati{{0, {}}};
  for (std::size_t v = 0; v < inc.quante_versioni; ++v) {
    auto& oggetti = incorporati[inc.versioni[v].versione];
    for (std::size_t i = 0; i < inc.versioni[v].quanti; ++i) {
      ASSERT_LT(inc.versioni[v].oggetti[i], inc.quanti_oggetti);
      const auto& o = inc.oggetti[inc.versioni[v].oggetti[i]];
      oggetti.emplace(std::string(o.tipo), std::string(o.nome), std::string(o.sql));
    }
  }
  const auto calcolati = schemi_migrazioni_calcola(MIGRAZIONI_PROGETTO());
  ASSERT_EQ(calcolati.size(), 10u);
  EXPECT_EQ(incorporati, calcolati);

  // And a file at each version, built by the migrations, is found to hold exactly it.
  for (std::size_t k = 1; k <= MIGRAZIONI_PROGETTO().migrazioni.size(); ++k) {
    auto c = Connessione::apri_memoria();
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(migrazioni_applica(*c, primi_passi(k)).ok());
    const auto versione = intero(*c, "PRAGMA user_version");
    auto estraneo = schema_estraneo_trova(*c, MIGRAZIONI_PROGETTO(), versione, &SCHEMA_PROGETTO_INCORPORATO);
    ASSERT_TRUE(estraneo.ok());
    EXPECT_FALSE(estraneo->has_value()) << "version " << versione << ": " << **estraneo;
  }
}

// The importer of the sibling product reads the allowed words and ranges back from the
// stored CREATE TABLE texts with four patterns; every CHECK must be in one of those
// forms, apart from the two that no pattern can express (a strict lower bound and a
// comparison of two columns).
TEST(SchemaProgetto, EveryCheckClauseIsInARegularFormTheImporterReads) {
  prove::CartellaTemporanea dir;
  Connessione c = apri(dir / "nuovo.velmaro");
  ASSERT_TRUE(migrazioni_applica(c, MIGRAZIONI_PROGETTO()).ok());

  static const Regex elenco_testi(R"(^CHECK \((\w+) IN \(('[^']*'(, '[^']*')*)\)\)$)");
  static const Regex elenco_numeri(R"(^CHECK \((\w+) IN \((-?[0-9]+(, -?[0-9]+)*)\)\)$)");
  static const Regex intervallo(R"(^CHECK \((\w+) BETWEEN (-?[0-9.]+) AND (-?[0-9.]+)\)$)");
  static const Regex intervallo_nullo(R"(^CHECK \((\w+) IS NULL OR (\w+) BETWEEN (-?[0-9.]+) AND (-?[0-9.]+)\)$)");
  static const Regex minimo(R"(^CHECK \((\w+) >= (-?[0-9.]+)\)$)");
  const std::set<std::string> eccezioni{"CHECK (mission_time_years IS NULL OR mission_time_years > 0)",
                                        "CHECK (parent_id <> device_id)"};

  std::size_t clausole = 0;
  for (const auto& t : righe(c, "SELECT name, sql FROM sqlite_master WHERE type = 'table'")) {
    for (const auto& k : clausole_check(t[1])) {
      ++clausole;
      if (eccezioni.count(k)) continue;
      auto nullo = intervallo_nullo.cattura(k);
      if (nullo) {
        EXPECT_EQ((*nullo)[1], (*nullo)[2]) << t[0] << ": " << k;
        continue;
      }
      EXPECT_TRUE(elenco_testi.trova(k) || elenco_numeri.trova(k) || intervallo.trova(k) || minimo.trova(k))
          << t[0] << ": " << k;
    }
  }
  EXPECT_GT(clausole, 100u);

  // The importer's own patterns, unanchored over a whole table text, find the rules.
  static const Regex re_elenco(R"(CHECK \((\w+) IN \(([^)]*)\)\))");
  static const Regex re_intervallo(R"(CHECK \((?:\w+ IS NULL OR )?(\w+) BETWEEN (-?[0-9.]+) AND (-?[0-9.]+)\))");
  static const Regex re_minimo(R"(CHECK \((\w+) >= (-?[0-9.]+)\))");
  const std::string device = righe(c, "SELECT sql FROM sqlite_master WHERE name = 'device'").at(0).at(0);
  std::map<std::string, std::string> letti;
  for (const auto& m : re_elenco.tutte(device)) letti[m[1]] = m[2];
  for (const auto& m : re_intervallo.tutte(device)) letti[m[1]] = m[2] + ".." + m[3];
  EXPECT_EQ(letti["route"], "'1H', '2H'");
  EXPECT_EQ(letti["arch_type"], "'A', 'B'");
  EXPECT_EQ(letti["sff_sil"], "0..4");
  EXPECT_EQ(letti["sff_hft0"], "0..1");
  EXPECT_EQ(letti["confidence_level"], "0..100");
  EXPECT_EQ(letti["proof_test_coverage"], "0..100");
  const std::string sif = righe(c, "SELECT sql FROM sqlite_master WHERE name = 'sif'").at(0).at(0);
  std::map<std::string, std::string> minimi;
  for (const auto& m : re_minimo.tutte(sif)) minimi[m[1]] = m[2];
  EXPECT_EQ(minimi, (std::map<std::string, std::string>{{"mttr_hours", "0"}}));
}

// Files left at every older version upgrade to version 6 with every row and value kept,
// the new columns at their defaults, and the same schema as a new file.
TEST(SchemaProgetto, FilesAtEveryOlderVersionUpgradeKeepingTheirRows) {
  const std::string atteso = schema_atteso();
  for (std::size_t k = 1; k <= 5; ++k) {
    SCOPED_TRACE("file at version " + std::to_string(k));
    prove::CartellaTemporanea dir;
    const auto percorso = dir / "vecchio.velmaro";
    Istantanea prima;
    std::int64_t contatore_device = 0;
    {
      Connessione c = file_con_dati(percorso, k);
      prima = istantanea(c);
      contatore_device = intero(c, "SELECT seq FROM sqlite_sequence WHERE name = 'device'");
      // Before the rebuild of version 4 a device cannot allow SIL 0 by its SFF.
      if (k < 4) {
        EXPECT_EQ(chiave(c.esegui("UPDATE device SET sff_sil = 0 WHERE id = 2")), "validation.range");
      }
    }
    EXPECT_EQ(contatore_device, k < 4 ? 10 : 12);

    Connessione c = apri(percorso);
    Esito e = migrazioni_applica(c, MIGRAZIONI_PROGETTO());
    ASSERT_TRUE(e.ok()) << errore_json(e.errore()).dump();
    EXPECT_EQ(intero(c, "PRAGMA user_version"), 9);
    EXPECT_EQ(intero(c, "PRAGMA application_id"), 1447841106);
    EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(descrivi(c), atteso);
    confronta_righe_conservate(prima, istantanea(c));
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);

    // Columns added after the file's version take their defaults in the old rows.
    EXPECT_EQ(righe(c, "SELECT pfh_total IS NULL FROM sif").at(0).at(0), "1");
    if (k < 2) {
      EXPECT_EQ(righe(c, "SELECT energize_to_trip, demand_source, demand_rate IS NULL FROM srs").at(0),
                (std::vector<std::string>{"0", "", "1"}));
      EXPECT_EQ(righe(c, "SELECT factory_acceptance_test FROM sil_validation").size(), 0u);
    }
    if (k < 3) {
      EXPECT_EQ(
          righe(c, "SELECT pfd_model, detected_failures_trip, input_sc_independence, sc_justification FROM sif").at(0),
          (std::vector<std::string>{"simplified", "1", "0", ""}));
      EXPECT_EQ(righe(c, "SELECT COUNT(*) FROM device WHERE proof_test_coverage IS NOT NULL").at(0).at(0), "0");
    }
    if (k == 2) {
      EXPECT_EQ(righe(c, "SELECT assessor_user_id IS NULL, sif_id IS NULL FROM fs_assessment").at(0),
                (std::vector<std::string>{"1", "1"}));
    }

    // The rebuilt device table keeps its ids and its counter: a new device never takes
    // the id of one deleted before the upgrade.
    ASSERT_TRUE(c.esegui(con_tempo("INSERT INTO device (global_uid, device_type, manufacturer, model, sff_sil, "
                                   "sil_capable, created_at, updated_at) VALUES ('d-new', 'logic', 'Acme', 'M-new', 0, "
                                   "1, $T, $T)"))
                    .ok());
    EXPECT_EQ(intero(c, "SELECT id FROM device WHERE global_uid = 'd-new'"), contatore_device + 1);

    // The references to devices still hold and still guard the devices.
    EXPECT_EQ(righe(c,
                    "SELECT s.global_uid, d.global_uid FROM sif_device s JOIN device d ON d.id = s.device_id "
                    "ORDER BY s.id"),
              (std::vector<std::vector<std::string>>{{"sd-1", "d-1"}, {"sd-2", "d-3"}, {"sd-3", "d-7"}}));
    EXPECT_EQ(righe(c,
                    "SELECT p.global_uid, d.global_uid FROM device_component k JOIN device p ON p.id = k.parent_id "
                    "JOIN device d ON d.id = k.device_id ORDER BY k.id"),
              (std::vector<std::vector<std::string>>{{"d-7", "d-5"}, {"d-7", "d-6"}}));
    EXPECT_EQ(chiave(c.esegui("DELETE FROM device WHERE id = 1")), "db.foreign_key");
    EXPECT_EQ(chiave(c.esegui("DELETE FROM device WHERE id = 6")), "db.foreign_key");
    EXPECT_EQ(chiave(c.esegui("UPDATE device SET sff_sil = 5 WHERE id = 2")), "validation.range");
    EXPECT_EQ(chiave(c.esegui("UPDATE device SET sff_sil = 0 WHERE id = 2")), "");
  }
}

// A dangling reference that an older program left somewhere in the file does not stop
// the rebuild of the devices, which runs with foreign keys off and is then checked: only
// violations the step itself would introduce are refused.
TEST(SchemaProgetto, OldDanglingReferencesDoNotBlockTheUpgradeButNewOnesAreRefused) {
  prove::CartellaTemporanea dir;
  const auto percorso = dir / "vecchio.velmaro";
  {
    Connessione c = file_con_dati(percorso, 3);
    ASSERT_TRUE(chiavi_esterne_imposta(c, false).ok());
    ASSERT_TRUE(c.esegui("UPDATE hazard SET category_id = 99 WHERE id = 1;"
                         "INSERT INTO sif_device (id, global_uid, sif_id, device_id, subsystem) "
                         "VALUES (4, 'sd-4', 1, 98, 'input');")
                    .ok());
  }

  // A step run without foreign keys that leaves a new violation behind is refused and
  // rolled back; the old violations are not counted against it.
  {
    Connessione c = apri(dir / "vecchio.velmaro");
    InsiemeMigrazioni guasto = primi_passi(3);
    guasto.migrazioni.push_back({"DELETE FROM device WHERE id = 3;", 4, true});
    Esito e = migrazioni_applica(c, guasto);
    ASSERT_FALSE(e.ok());
    EXPECT_TRUE(json_uguali(
        errore_json(e.errore()),
        json_leggi(R"({"key": "file.migration_foreign_keys", "params": {"count": 1, "version": 4}})").valore()))
        << errore_json(e.errore()).dump();
    EXPECT_EQ(intero(c, "PRAGMA user_version"), 3);
    EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), 1);
    EXPECT_EQ(intero(c, "SELECT COUNT(*) FROM device WHERE id = 3"), 1);
  }

  Connessione c = apri(percorso);
  Esito e = migrazioni_applica(c, MIGRAZIONI_PROGETTO());
  ASSERT_TRUE(e.ok()) << errore_json(e.errore()).dump();
  EXPECT_EQ(intero(c, "PRAGMA user_version"), 9);
  EXPECT_EQ(intero(c, "PRAGMA foreign_keys"), 1);
  // The old dangling references are left exactly as they were.
  EXPECT_EQ(righe(c, "SELECT \"table\", rowid, parent FROM pragma_foreign_key_check ORDER BY \"table\""),
            (std::vector<std::vector<std::string>>{{"hazard", "1", "hazard_category"}, {"sif_device", "4", "device"}}));
  EXPECT_EQ(righe(c, "SELECT category_id FROM hazard").at(0).at(0), "99");
}
