/*
 * Supplies the report tests with database rows. One helper turns a day offset into a date text,
 * another turns a JSON value into an SQL literal, and an insert helper combines such literals with
 * neutral values for the required columns a case leaves out. The populate function calls the
 * insert helper table by table and keeps the ids that later rows refer to, so parents such as the
 * SIFs and the device must come before their children. Dates are relative to today, which keeps
 * overdue and upcoming cases true on whatever day the tests run.
 */
#pragma once
// Rows of the lifecycle registers for the report tests: written directly into the
// test project, dates counted from today's UTC date.
#include "core/json.h"
#include "core/tempo.h"
#include "prova/entita.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace vlm::prove {

// Today plus `giorni` days, as YYYY-MM-DD.
inline std::string giorno(int giorni) {
  using namespace std::chrono;
  // Rounding down to whole UTC days before adding the offset lets the calendar conversion handle
  // month and year ends: on 2024-03-01, giorno(-1) gives 2024-02-29.
  const year_month_day d{floor<days>(system_clock::now()) + days(giorni)};
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// Null becomes NULL and a string becomes a quoted literal. Other values are written as JSON text,
// which SQL reads directly for numbers: 50.0 stays a numeric literal.
inline std::string letterale_sql(const Json& v) {
  if (v.is_null()) return "NULL";
  if (v.is_string()) {
    std::string out = "'";
    for (char c : v.get<std::string>()) {
      out += c;
      // A quote inside a text is doubled, or it would end the literal early: L'Aquila becomes
      // 'L''Aquila'.
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  return json_scrivi(v);
}

// Inserts one row (its members as columns) and returns its id.
inline std::int64_t riga_inserisci(ProgettoProva& p, const std::string& tabella, const Json& dati) {
  // The two lists grow side by side: each step that appends a column name must append exactly one
  // value, or the INSERT pairs values with the wrong columns.
  std::string colonne = "global_uid";
  std::string valori = "uuid_v7()";
  // Not each table has to carry timestamps, so they are added only when created_at exists;
  // updated_at is taken to come with it. The fixed instant keeps the rows the same from run to
  // run.
  if (p.intero("SELECT COUNT(*) FROM pragma_table_info('" + tabella + "') WHERE name = 'created_at'") == 1) {
    colonne += ", created_at, updated_at";
    valori += ", '2024-01-01T00:00:00.000000Z', '2024-01-01T00:00:00.000000Z'";
  }
  // Required columns (without a default) that the case leaves out or sets to null get a
  // neutral value: an empty text or 0.
  std::map<std::string, std::string> neutri;
  // Tells for each required column whether the schema gives it no default; filled together with
  // neutri and read after the case's own members are placed.
  std::map<std::string, bool> senza_predefinito;
  // Primary key columns are left out by pk = 0, so an id the case does not give is assigned by
  // SQLite and read back at the end.
  auto st = Istruzione::prepara(p.c(),
                                "SELECT name, type, dflt_value IS NULL FROM pragma_table_info(?1) WHERE "
                                "\"notnull\" = 1 AND pk = 0");
  // Without the column list no valid row can be built, so the test process stops here instead of
  // failing later with a confusing SQL error.
  if (!st.ok() || !st->lega(1, ValoreSql::di_testo(tabella)).ok()) std::abort();
  while (st->passo().valore()) {
    neutri[st->testo(0)] = st->testo(1) == "TEXT" ? "''" : "0";
    senza_predefinito[st->testo(0)] = st->intero(2) == 1;
  }
  // These names are already in the column list or handled above; left in the map, they would be
  // added a second time.
  for (const char* c : {"global_uid", "created_at", "updated_at"}) neutri.erase(c);
  // A null for a required column takes the neutral value, even if the column has a default; a null
  // for an optional column is stored as NULL.
  for (auto it = dati.begin(); it != dati.end(); ++it) {
    colonne += ", \"" + it.key() + "\"";
    const auto n = neutri.find(it.key());
    valori += ", " + (it.value().is_null() && n != neutri.end() ? n->second : letterale_sql(it.value()));
    // Once the case has supplied the column, it must leave the map, or the next loop would name it
    // twice.
    if (n != neutri.end()) neutri.erase(n);
  }
  for (const auto& [nome, valore] : neutri) {
    // A column with a default is left out of the INSERT, which is what makes SQLite apply that
    // default.
    if (!senza_predefinito[nome]) continue;
    colonne += ", \"" + nome + "\"";
    valori += ", " + valore;
  }
  // The schema's value checks are off: the sections print whatever a file holds, values
  // outside those rules included.
  p.esegui("PRAGMA ignore_check_constraints = ON");
  p.esegui("INSERT INTO \"" + tabella + "\" (" + colonne + ") VALUES (" + valori + ")");
  // The switch ends up off whatever it was before the call, so a caller that needs it on for a
  // later statement has to set it again.
  p.esegui("PRAGMA ignore_check_constraints = OFF");
  // SQLite keeps this id per connection and overwrites it with the next insert, so it is read at
  // once.
  return p.intero("SELECT last_insert_rowid()");
}

// Ids of the parent rows, which the tests need to attach further rows or to choose one SIF as a
// parameter.
struct RigheRegistri {
  std::int64_t sif1 = 0, sif2 = 0, sif3 = 0, dispositivo = 0;
};

// A row or more of every register, enough for every section to print each of its parts.
inline RigheRegistri registri_popola(ProgettoProva& p) {
  RigheRegistri r;
  // Held as Json, not as an integer, so that it can share a conditional expression with
  // Json(nullptr) further down.
  const Json admin = p.amministratore.id;
  r.sif1 = riga_inserisci(p, "sif",
                          Json{{"sif_id", "SIF001"},
                               {"title", "High pressure trip"},
                               {"sil_target", 2},
                               {"sil_achieved", 1},
                               {"status", "operational"},
                               {"demand_mode", "low"},
                               {"created_by", admin}});
  // A SIF whose target is no number (as a file written by another program may hold).
  p.esegui("PRAGMA ignore_check_constraints = ON");
  r.sif2 = riga_inserisci(
      p, "sif", Json{{"sif_id", "SIF002"}, {"title", "Low level trip"}, {"sil_target", ""}, {"status", "validation"}});
  p.esegui("PRAGMA ignore_check_constraints = OFF");
  r.sif3 = riga_inserisci(p, "sif",
                          Json{{"sif_id", "SIF003"},
                               {"title", "High temperature trip"},
                               {"sil_target", 3},
                               {"sil_achieved", 3},
                               {"status", "design"}});
  // Both verifications of SIF001 are marked current, so the overview has to choose between them.
  riga_inserisci(p, "sil_verification",
                 Json{{"sif_id", r.sif1},
                      {"is_current", 1},
                      {"revision_number", 1},
                      {"sil_by_probability", 1},
                      {"sil_architecture", 1},
                      {"approved", 0}});
  riga_inserisci(p, "sil_verification",
                 Json{{"sif_id", r.sif1},
                      {"is_current", 1},
                      {"revision_number", 2},
                      {"sil_by_probability", 2},
                      {"sil_architecture", 0},
                      {"probability_metric_value", 0.00123},
                      {"approved", 1}});
  riga_inserisci(p, "proof_test",
                 Json{{"sif_id", r.sif1},
                      {"test_date", giorno(-400)},
                      {"next_test_date", giorno(-1)},
                      {"test_result", 1},
                      {"performed_by", admin}});
  riga_inserisci(p, "document",
                 Json{{"document_number", "DOC-001"},
                      {"title", "Cause and effect diagram"},
                      {"document_type", "procedure"},
                      {"status", "approved"},
                      {"effective_date", "2024-03-01"},
                      {"file_name", "ce.pdf"}});
  // Stages 3 and 5 are left out on purpose, to appear in the note on missing stages. Only stage 1
  // has findings, an assessor and a SIF; as the assessor also created that SIF, it triggers the
  // independence note.
  for (int fase : {1, 2, 4})
    riga_inserisci(p, "fs_assessment",
                   Json{{"stage", fase},
                        {"title", "Assessment " + std::to_string(fase)},
                        {"status", "planned"},
                        {"planned_date", giorno(-1)},
                        {"findings", fase == 1 ? Json("Gaps in the SRS") : Json(nullptr)},
                        {"scope", "Whole SIS"},
                        {"assessor_user_id", fase == 1 ? admin : Json(nullptr)},
                        {"sif_id", fase == 1 ? Json(r.sif1) : Json(nullptr)}});
  riga_inserisci(p, "competence_record",
                 Json{{"person_name", "Anna Bianchi"},
                      {"lifecycle_role", "Verifier"},
                      {"assessed_by", admin},
                      {"next_review_date", giorno(60)}});
  riga_inserisci(p, "modification_request",
                 Json{{"request_number", "MOC-001"},
                      {"title", "New trip"},
                      {"sif_id", r.sif1},
                      {"status", "analysis"},
                      {"requested_by", admin},
                      {"description", "Add a trip"}});
  r.dispositivo = riga_inserisci(p, "device",
                                 Json{{"device_type", "input"},
                                      {"manufacturer", "Acme"},
                                      {"model", "PT-1"},
                                      {"lambda_du", 50.0},
                                      {"sil_capable", 2}});
  riga_inserisci(p, "sif_device",
                 Json{{"sif_id", r.sif1}, {"device_id", r.dispositivo}, {"subsystem", "input"}, {"quantity", 1}});
  // Two real demands within one year, one of them failed, are enough for the remark on the low
  // demand mode assumption.
  riga_inserisci(p, "sif_demand",
                 Json{{"sif_id", r.sif1},
                      {"event_date", giorno(-300)},
                      {"event_type", "real_demand"},
                      {"outcome", "success"},
                      {"reported_by", admin}});
  riga_inserisci(
      p, "sif_demand",
      Json{{"sif_id", r.sif1}, {"event_date", giorno(-200)}, {"event_type", "real_demand"}, {"outcome", "failure"}});
  riga_inserisci(
      p, "sif_bypass",
      Json{{"sif_id", r.sif1}, {"start_date", giorno(-10)}, {"planned_end_date", giorno(-1)}, {"status", "active"}});
  riga_inserisci(p, "sif_failure",
                 Json{{"sif_id", r.sif1},
                      {"device_id", r.dispositivo},
                      {"tag_number", "PT-101"},
                      {"detected_date", giorno(-100)},
                      {"failure_mode", "dangerous_undetected"},
                      {"detected_by", "proof_test"}});
  // A zone with SIS equipment and a target but no achieved level produces a point to follow up.
  const auto zona = riga_inserisci(p, "cyber_zone",
                                   Json{{"code", "Z1"},
                                        {"name", "SIS network"},
                                        {"kind", "zone"},
                                        {"includes_sis", 1},
                                        {"security_level_target", 2}});
  riga_inserisci(p, "cyber_risk",
                 Json{{"risk_number", "CR-001"},
                      {"zone_id", zona},
                      {"threat", "Malware"},
                      {"likelihood", 3},
                      {"severity", 4},
                      {"risk_level", "high"},
                      {"residual_likelihood", 2},
                      {"residual_severity", 3},
                      {"residual_risk_level", "low"},
                      {"status", "open"},
                      {"consequence", "Loss of the trip"}});
  const auto programma = riga_inserisci(p, "application_program",
                                        Json{{"code", "PLC-01"},
                                             {"name", "ESD logic"},
                                             {"version", "1.0"},
                                             {"language_type", "lvl"},
                                             {"status", "development"},
                                             {"checksum", "ABCD"}});
  // SIF003 is linked before SIF001, so a printed list "SIF001, SIF003" cannot come from insertion
  // order.
  riga_inserisci(p, "application_program_sif", Json{{"application_program_id", programma}, {"sif_id", r.sif3}});
  riga_inserisci(p, "application_program_sif", Json{{"application_program_id", programma}, {"sif_id", r.sif1}});
  riga_inserisci(p, "fs_audit",
                 Json{{"audit_number", "AUD-001"},
                      {"title", "FSM audit"},
                      {"status", "completed"},
                      {"outcome", "minor_findings"},
                      {"planned_date", giorno(-90)},
                      {"follow_up_date", giorno(-2)},
                      {"findings", "Two gaps"}});
  return r;
}

}  // namespace vlm::prove
