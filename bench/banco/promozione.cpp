// HAZOP entries promoted to hazards on a project of many hazards.
#include "aree.h"

namespace vlm::banco {

// HAZOP promotion on a project of many hazards: the next code comes from one reading of
// the stored codes, so the command stays a small multiple of the raw work: the same
// reading, the insert of the hazard and the link on the entry, in one transaction.
Esito misura_promozione(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella) {
  const Dimensioni& d = amb.dim;
  avanzamento("measuring HAZOP promotion on " + p.nome);
  // Codes below HZ500, each with a suffix of its own: the three-digit numbering ends at
  // HZ999, and the runs promote the entries as HZ500, HZ501 …
  VLM_PROVA(esegui(p.db.get(), "UPDATE hazard SET hazard_id = printf('HZ%03d-%03d', id % 500, id / 500)"));
  Json studio = Json::object();
  studio["study_id"] = "HS-01";
  studio["title"] = "Separation study";
  VLM_ASSEGNA(std::int64_t studio_id, entita_crea(*p.sessione, "hazop_study", std::move(studio)));
  Json nodo = Json::object();
  nodo["study_id"] = studio_id;
  nodo["node_number"] = "N-01";
  nodo["name"] = "Separator V-201";
  VLM_ASSEGNA(std::int64_t nodo_id, entita_crea(*p.sessione, "hazop_node", std::move(nodo)));
  std::vector<std::int64_t> voci;
  for (int i = 0; i < d.riscaldamento + d.corse; ++i) {
    Json voce = Json::object();
    voce["node_id"] = nodo_id;
    voce["parameter"] = "pressure";
    voce["guide_word"] = "more";
    voce["possible_causes"] = fmt::format("Blocked outlet, case {}", i);
    voce["consequences"] = "Overpressure of the separator";
    voce["existing_safeguards"] = "PSV-201";
    voce["severity"] = 4;
    voce["likelihood"] = 3;
    VLM_ASSEGNA(std::int64_t id, entita_crea(*p.sessione, "hazop_entry", std::move(voce)));
    voci.push_back(id);
  }

  // The raw floor works on a copy of the file (see misura_operazioni).
  const fs::path copia = p.file.string() + ".promozione";
  {
    std::error_code ec;
    fs::remove(copia, ec);
    fs::copy_file(p.file, copia, ec);
    if (ec) return errore_banco("bench.copy", "cannot copy " + p.file.string() + ": " + ec.message());
  }
  VLM_ASSEGNA(Db grezzo, db_apri(copia));
  sqlite3* db = grezzo.get();
  VLM_ASSEGNA(Istruzione codici, prepara(db, "SELECT hazard_id FROM hazard"));
  VLM_ASSEGNA(Istruzione inserisci,
              prepara(db,
                      "INSERT INTO hazard (global_uid, hazard_id, title, description, location, severity, "
                      "likelihood, risk_level, sil_target, existing_safeguards, status, created_at, updated_at) "
                      "VALUES (?1, ?2, 'More Pressure', 'Overpressure', 'Separation study / N-01 - Separator "
                      "V-201', 4, 3, 'high', 2, 'PSV-201', 'draft', ?3, ?3)"));
  VLM_ASSEGNA(Istruzione collega, prepara(db, "UPDATE hazop_entry SET hazard_record_id = ?1 WHERE id = ?2"));
  Risposta r;
  auto per_comando = [&](int i) -> Risultato<double> {
    Json args = Json::object();
    args["entryId"] = voci[static_cast<std::size_t>(i)];
    VLM_PROVA(comando(*p.sessione, "hazop_promuovi", std::move(args), r));
    return r.ms;
  };
  auto per_base = [&](int i) -> Risultato<double> {
    const std::string uid = global_uid_nuovo();
    const std::string adesso = adesso_testo();
    const auto inizio = Orologio::now();
    std::size_t byte = 0;
    int rc;
    while ((rc = sqlite3_step(codici.get())) == SQLITE_ROW)
      byte += static_cast<std::size_t>(sqlite3_column_bytes(codici.get(), 0));
    sqlite3_reset(codici.get());
    if (rc != SQLITE_DONE || byte == 0) return errore_sqlite(db, "SELECT hazard_id FROM hazard");
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    VLM_PROVA(lega(inserisci.get(), 1, uid));
    VLM_PROVA(lega(inserisci.get(), 2, codice_pericolo('P', i)));
    VLM_PROVA(lega(inserisci.get(), 3, adesso));
    Esito e = esegui_istruzione(inserisci.get());
    if (e.ok()) {
      sqlite3_bind_int64(collega.get(), 1, sqlite3_last_insert_rowid(db));
      sqlite3_bind_int64(collega.get(), 2, voci[static_cast<std::size_t>(i)]);
      e = esegui_istruzione(collega.get());
    }
    if (!e.ok()) {
      (void)esegui(db, "ROLLBACK");
      return std::move(e).errore();
    }
    VLM_PROVA(esegui(db, "COMMIT"));
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
  tabella.push_back(riga_rapporto("hazop_promuovi", p.nome, m, "raw code scan + insert + link", 3));
  return successo();
}

}  // namespace vlm::banco
