// Saving a version of many pending changes.
#include "aree.h"

namespace vlm::banco {

namespace {

// Writes `voci` (ts, user, user_global_uid, entity, entity_id, entity_global_uid,
// action, before_json, after_json each) under a new version in one transaction, with
// the statements prepared beforehand.
Esito audit_scrivi(sqlite3* db, sqlite3_stmt* versione, sqlite3_stmt* sequenza, sqlite3_stmt* scrivi,
                   const std::vector<std::vector<Json>>& voci, const std::string& messaggio) {
  const std::string uid = global_uid_nuovo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito e = lega(versione, 1, uid);
  if (e.ok()) e = lega(versione, 2, adesso_testo());
  if (e.ok()) e = lega(versione, 3, "Administrator");
  if (e.ok()) e = lega(versione, 4, messaggio);
  if (e.ok()) e = esegui_istruzione(versione);
  std::int64_t seq = 0;
  if (e.ok()) {
    if (sqlite3_step(sequenza) == SQLITE_ROW) seq = sqlite3_column_int64(sequenza, 0);
    sqlite3_reset(sequenza);
  }
  for (const auto& v : voci) {
    for (std::size_t i = 0; i < v.size() && e.ok(); ++i) e = lega(scrivi, static_cast<int>(i) + 1, v[i]);
    if (e.ok()) e = lega(scrivi, 10, uid);
    if (e.ok()) e = lega(scrivi, 11, ++seq);
    if (e.ok()) e = esegui_istruzione(scrivi);
    if (!e.ok()) break;
  }
  if (e.ok()) e = esegui(db, "COMMIT");
  if (!e.ok()) (void)esegui(db, "ROLLBACK");
  return e;
}

}  // namespace

// Saving a version of as many pending changes as the middle project has hazards, beside
// one transaction writing the same audit rows.
Esito misura_salvataggio(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella, Mediane* misurate) {
  sqlite3* db = p.db.get();
  const std::int64_t quante = amb.dim.medio;
  avanzamento(fmt::format("measuring the save of {} pending changes on {}", quante, p.nome));
  VLM_ASSEGNA(std::vector<std::int64_t> id,
              interi(db, fmt::format("SELECT id FROM hazard ORDER BY id LIMIT {}", quante)));
  // Every row gets a first audit entry, so that the measured saves record updates.
  VLM_PROVA(versione_salva(*p.sessione, "Before the measured saves"));
  VLM_PROVA(modifiche_prepara(db, id, 0));
  VLM_PROVA(versione_salva(*p.sessione, "Baseline of every hazard"));

  VLM_ASSEGNA(Istruzione leggi, prepara(db,
                                        "SELECT ts, user, user_global_uid, entity, entity_id, entity_global_uid, "
                                        "action, before_json, after_json FROM audit_log WHERE version_uid = ?1 "
                                        "ORDER BY id"));
  VLM_ASSEGNA(Istruzione versione, prepara(db,
                                           "INSERT INTO version (version_uid, created_at, author, author_global_uid, "
                                           "message, origin) VALUES (?1, ?2, ?3, NULL, ?4, 'locale')"));
  VLM_ASSEGNA(Istruzione sequenza, prepara(db, "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log"));
  VLM_ASSEGNA(Istruzione scrivi, prepara(db,
                                         "INSERT INTO audit_log (ts, user, user_global_uid, entity, entity_id, "
                                         "entity_global_uid, action, before_json, after_json, version_uid, "
                                         "local_seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
  // The save's reading: each pending row's snapshot and its last recorded state.
  VLM_ASSEGNA(Istruzione istantanea, prepara(db, "SELECT * FROM hazard WHERE id = ?1"));
  VLM_ASSEGNA(Istruzione ultimo, prepara(db,
                                         "SELECT after_json FROM audit_log WHERE entity = 'hazard' AND entity_id = ?1 "
                                         "ORDER BY id DESC LIMIT 1"));
  std::string versione_salvata;
  std::int64_t confronti_diversi = 0;  // kept, so that the comparisons are not left out
  auto per_comando = [&](int giro) -> Risultato<double> {
    VLM_PROVA(modifiche_prepara(db, id, giro + 1));
    double ms = 0;
    VLM_ASSEGNA(Json esito, versione_salva(*p.sessione, "Measured save", &ms));
    if (!esito.is_object() || esito.value("entitaVersionate", std::int64_t{-1}) != quante ||
        !esito["versionUid"].is_string())
      return errore_banco("bench.unexpected_answer", "versione_salva: " + json_scrivi(esito));
    versione_salvata = esito["versionUid"].get<std::string>();
    return ms;
  };
  auto per_base = [&](int giro) -> Risultato<double> {
    // The rows the save has just written, read beforehand: the floor is their writing.
    std::vector<std::vector<Json>> voci;
    sqlite3_bind_text(leggi.get(), 1, versione_salvata.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(leggi.get()) == SQLITE_ROW) {
      std::vector<Json> v;
      for (int i = 0; i < 9; ++i) v.push_back(valore_colonna(leggi.get(), i));
      voci.push_back(std::move(v));
    }
    sqlite3_reset(leggi.get());
    if (static_cast<std::int64_t>(voci.size()) != quante)
      return errore_banco("bench.unexpected_audit", "the measured save wrote another number of audit rows");
    const auto inizio = Orologio::now();
    // Each row's snapshot read and compared with its last recorded state, as the save
    // does before it records a change.
    std::int64_t diverse = 0;
    for (const auto& v : voci) {
      const std::int64_t entita = v[4].get<std::int64_t>();
      Json riga = Json::object();
      sqlite3_bind_int64(istantanea.get(), 1, entita);
      if (sqlite3_step(istantanea.get()) == SQLITE_ROW)
        for (int i = 0; i < sqlite3_column_count(istantanea.get()); ++i)
          riga[sqlite3_column_name(istantanea.get(), i)] = valore_colonna(istantanea.get(), i);
      sqlite3_reset(istantanea.get());
      Json stato;
      sqlite3_bind_int64(ultimo.get(), 1, entita);
      if (sqlite3_step(ultimo.get()) == SQLITE_ROW && sqlite3_column_type(ultimo.get(), 0) == SQLITE_TEXT) {
        auto letto = json_leggi(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(ultimo.get(), 0)),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(ultimo.get(), 0))));
        if (letto.ok()) stato = std::move(*letto);
      }
      sqlite3_reset(ultimo.get());
      if (riga != stato) ++diverse;
    }
    confronti_diversi += diverse;
    VLM_PROVA(audit_scrivi(db, versione.get(), sequenza.get(), scrivi.get(), voci, fmt::format("Raw floor {}", giro)));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(amb.dim.corse_pesanti, 0, per_comando, per_base));
  if (misurate) *misurate = m;
  avanzamento(fmt::format("the save's floor found {} rows differing from their last state", confronti_diversi));
  tabella.push_back(riga_rapporto("versione_salva", fmt::format("{} pending", quante), m,
                                  "raw read and compare of each row, then its audit rows", 3));
  return successo();
}

}  // namespace vlm::banco
