// Operating statistics over the demand register.
#include "aree.h"

namespace vlm::banco {

namespace {

// The day `n` days after 2020-01-01, as YYYY-MM-DD.
std::string giorno_esercizio(std::int64_t n) {
  using namespace std::chrono;
  // The offset wraps at 1826, so the result stays between 2020-01-01 (n = 0) and 2024-12-30 (n =
  // 1825), and n = 1826 is 2020-01-01 again. Callers can pass a growing row index times a step and
  // still land inside the period that misura_esercizio queries.
  const year_month_day d{sys_days(year{2020} / January / 1) + days(n % 1826)};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

// A project of `sif_esercizio` SIFs, each with one device, and `eventi` demand-register
// events spread over them and over five years, with a failure for every tenth event and a
// bypass for every fiftieth. One row of each kind is created through vlm-cmd, the others
// are copies written directly.
Risultato<Progetto> progetto_esercizio_costruisci(const Ambiente& amb) {
  const Dimensioni& d = amb.dim;
  Progetto p;
  p.nome = fmt::format("{} events", d.eventi);
  p.file = amb.cartella / "operations.velmaro";
  avanzamento(fmt::format("building the project with {} SIFs and {} operating events", d.sif_esercizio, d.eventi));
  VLM_PROVA(progetto_avvia(amb, p, "Benchmark operations"));
  Json sif = Json::object();
  sif["sif_id"] = "SIF001";
  sif["title"] = "High pressure trip";
  sif["sil_target"] = 2;
  // The ids returned for these model rows are kept because the copies below are made from them,
  // and the id of this SIF is also the base from which the SIF ids of the copied rows are
  // computed.
  VLM_ASSEGNA(std::int64_t sif_modello, entita_crea(*p.sessione, "sif", sif));
  VLM_ASSEGNA(std::int64_t dispositivo, entita_crea(*p.sessione, "device", dati_dispositivo()));
  Json collegamento = Json::object();
  collegamento["sif_id"] = sif_modello;
  collegamento["device_id"] = dispositivo;
  collegamento["subsystem"] = "input";
  collegamento["quantity"] = 2;
  VLM_ASSEGNA(std::int64_t collegamento_modello, entita_crea(*p.sessione, "sif_device", collegamento));
  Json evento = Json::object();
  evento["sif_id"] = sif_modello;
  evento["event_date"] = giorno_esercizio(0);
  evento["event_type"] = "real_demand";
  VLM_ASSEGNA(std::int64_t evento_modello, entita_crea(*p.sessione, "sif_demand", evento));
  Json guasto = Json::object();
  guasto["sif_id"] = sif_modello;
  guasto["device_id"] = dispositivo;
  guasto["detected_date"] = giorno_esercizio(0);
  guasto["failure_mode"] = "dangerous_undetected";
  guasto["detected_by"] = "proof_test";
  VLM_ASSEGNA(std::int64_t guasto_modello, entita_crea(*p.sessione, "sif_failure", guasto));
  Json bypass = Json::object();
  bypass["sif_id"] = sif_modello;
  bypass["start_date"] = giorno_esercizio(0);
  VLM_ASSEGNA(std::int64_t bypass_modello, entita_crea(*p.sessione, "sif_bypass", bypass));

  VLM_ASSEGNA(p.db, db_apri(p.file));
  sqlite3* db = p.db.get();
  // One transaction holds all the copies, so a failure part way leaves none of them. IMMEDIATE
  // takes the write lock here instead of at the first insert.
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  const std::int64_t n_sif = d.sif_esercizio;
  Esito copiate = righe_copia(db, "sif", sif_modello, n_sif - 1, {"global_uid", "sif_id"}, [](std::int64_t i) {
    // The model is already SIF001, so the copies start at i + 2: i = 0 gives SIF002. The values
    // must stand in the same order as the column names passed above.
    return std::vector<Json>{global_uid_nuovo(), fmt::format("SIF{:03d}", i + 2)};
  });
  if (copiate.ok())
    copiate =
        righe_copia(db, "sif_device", collegamento_modello, n_sif - 1, {"global_uid", "sif_id"}, [&](std::int64_t i) {
          // This counts on the copied SIFs having received consecutive ids right after the
          // model's: the link for i = 0 goes to sif_modello + 1, the first copy.
          return std::vector<Json>{global_uid_nuovo(), sif_modello + 1 + i};
        });
  static const char* const TIPI[] = {"real_demand", "spurious_trip", "manual_trip", "test"};
  static const char* const ESITI[] = {"success", "success", "partial", "failure"};
  static const char* const MODI[] = {"dangerous_detected", "dangerous_undetected", "safe_detected", "safe_undetected"};
  if (copiate.ok())
    copiate = righe_copia(db, "sif_demand", evento_modello, d.eventi - 1,
                          {"global_uid", "sif_id", "event_date", "event_type", "outcome"}, [&](std::int64_t i) {
                            // The model event belongs to the first SIF, so the copies begin with
                            // the second and go round: with 3 SIFs, i = 0, 1, 2 give offsets 1, 2,
                            // 0. The type changes on each row and the outcome on every fourth, so
                            // 16 rows run through all pairs of the two tables; i = 8 is a
                            // real_demand with outcome partial.
                            return std::vector<Json>{global_uid_nuovo(), sif_modello + (i + 1) % n_sif,
                                                     giorno_esercizio(i * 7 + 1), TIPI[i % 4], ESITI[(i / 4) % 4]};
                          });
  if (copiate.ok())
    copiate = righe_copia(db, "sif_failure", guasto_modello, d.eventi / 10 - 1,
                          {"global_uid", "sif_id", "detected_date", "failure_mode"}, [&](std::int64_t i) {
                            // The dates move 11 days per row, and 166 * 11 = 1826, so i = 166
                            // falls on the same day as i = 0.
                            return std::vector<Json>{global_uid_nuovo(), sif_modello + (i + 1) % n_sif,
                                                     giorno_esercizio(i * 11 + 3), MODI[i % 4]};
                          });
  if (copiate.ok())
    copiate = righe_copia(db, "sif_bypass", bypass_modello, d.eventi / 50 - 1,
                          {"global_uid", "sif_id", "start_date", "end_date", "status"}, [&](std::int64_t i) {
                            // One bypass in three stays open, with a null end date and status
                            // active. For i = 1 it is closed, running from 2020-01-14 to
                            // 2020-01-16.
                            const bool chiuso = i % 3 != 0;
                            return std::vector<Json>{global_uid_nuovo(), sif_modello + (i + 1) % n_sif,
                                                     giorno_esercizio(i * 13),
                                                     chiuso ? Json(giorno_esercizio(i * 13 + 2)) : Json(nullptr),
                                                     chiuso ? "closed" : "active"};
                          });
  // Each copy above runs only if the one before succeeded, so copiate holds the first error. The
  // result of the rollback is dropped so that this error is the one returned.
  if (!copiate.ok()) {
    (void)esegui(db, "ROLLBACK");
    return std::move(copiate).errore();
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return p;
}

// The statistics of every SIF over five years through vlm-cmd, beside the raw SQLite
// aggregates of the same counts: demands by type and outcome, failures by device and mode,
// bypasses overlapping the period, written as JSON.
Esito misura_esercizio(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                       std::vector<std::string>& note) {
  avanzamento("measuring the operating statistics of " + p.nome);
  sqlite3* db = p.db.get();
  const std::string dal = "2020-01-01";
  const std::string al = "2024-12-31";
  // A comparison in SQLite yields 0 or 1, so each SUM counts the matching rows. Column 1 must
  // remain the real demands, since per_base adds it up by position.
  VLM_ASSEGNA(Istruzione domande,
              prepara(db,
                      "SELECT sif_id, SUM(event_type = 'real_demand'), SUM(event_type = 'real_demand' AND "
                      "outcome <> 'success'), SUM(event_type = 'spurious_trip'), SUM(event_type = 'manual_trip'), "
                      "SUM(event_type = 'test') FROM sif_demand WHERE substr(event_date, 1, 10) BETWEEN ?1 AND ?2 "
                      "GROUP BY sif_id ORDER BY sif_id"));
  VLM_ASSEGNA(Istruzione guasti,
              prepara(db,
                      "SELECT sif_id, device_id, failure_mode, COUNT(*), SUM(closed_date IS NULL OR closed_date = '') "
                      "FROM sif_failure WHERE substr(detected_date, 1, 10) BETWEEN ?1 AND ?2 "
                      "GROUP BY sif_id, device_id, failure_mode ORDER BY sif_id, device_id"));
  // A bypass overlaps the period if it starts no later than its last day (?2) and has not ended
  // before its first (?1). One with a null end date counts as still running.
  VLM_ASSEGNA(Istruzione bypass,
              prepara(db,
                      "SELECT sif_id, COUNT(*), SUM(end_date IS NULL OR end_date = '') FROM sif_bypass WHERE "
                      "substr(start_date, 1, 10) <= ?2 AND (end_date IS NULL OR substr(end_date, 1, 10) >= ?1) "
                      "GROUP BY sif_id ORDER BY sif_id"));
  std::int64_t reali_base = 0;
  std::string out;
  auto per_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    Json risultato = Json::array();
    // Cleared on each run, otherwise repeated runs would add up and the check at the end would
    // compare a multiple of the count.
    reali_base = 0;
    for (sqlite3_stmt* s : {domande.get(), guasti.get(), bypass.get()}) {
      // SQLITE_STATIC makes SQLite keep the pointer without copying, which holds because dal and
      // al outlive the runs.
      sqlite3_bind_text(s, 1, dal.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 2, al.c_str(), -1, SQLITE_STATIC);
      while (sqlite3_step(s) == SQLITE_ROW) {
        Json riga = Json::array();
        for (int i = 0; i < sqlite3_column_count(s); ++i) riga.push_back(valore_colonna(s, i));
        if (s == domande.get()) reali_base += sqlite3_column_int64(s, 1);
        risultato.push_back(std::move(riga));
      }
      // The loop above ends on an error just as it does on the last row; sqlite3_reset returns the
      // error of the failed step, so this is where it is noticed. It also readies the statement
      // for the next run's binds.
      if (sqlite3_reset(s) != SQLITE_OK) return errore_sqlite(db, sqlite3_sql(s));
    }
    out = json_scrivi(risultato);
    return ms_da(inizio);
  };
  Risposta r;
  Json filtro = Json::object();
  filtro["dal"] = dal;
  filtro["al"] = al;
  Json args = Json::object();
  args["filtro"] = filtro;
  auto per_comando = [&](int) -> Risultato<double> {
    VLM_PROVA(comando(*p.sessione, "esercizio_statistiche", args, r));
    return r.ms;
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 1, per_comando, per_base));
  tabella.push_back(riga_rapporto("esercizio_statistiche", p.nome, m, "raw GROUP BY of the three registers", 10));
  // The limit appears twice, as the text shown and as the comparison that decides the verdict, so
  // both must change together.
  tabella.push_back(RigaTabella{"  absolute", p.nome, m.corse, ms_testo(m.comando), "", "esercizio_statistiche", "",
                                "< 1000 ms", m.comando < 1000, carico_leggi()});
  // The answer is parsed only after the timed runs, from the last one left in r.
  VLM_ASSEGNA(Json statistiche, valore_json(r));
  std::int64_t reali = 0;
  for (const auto& s : statistiche) reali += s.value("domandeReali", std::int64_t{0});
  // A difference in the number of SIFs or in the real demands adds a note and does not fail the
  // measurement. A SIF lacking the counter adds 0, so it shows up here as a lower total.
  if (static_cast<std::int64_t>(statistiche.size()) != amb.dim.sif_esercizio || reali != reali_base)
    note.push_back(fmt::format("esercizio_statistiche counted {} real demands over {} SIFs, the raw aggregate {}",
                               reali, statistiche.size(), reali_base));
  return successo();
}

}  // namespace vlm::banco
