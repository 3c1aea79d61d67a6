// Read by id, history, create and update of one hazard, on the small, middle and large projects.
#include "aree.h"

namespace vlm::banco {

// Read by id, history, create and update on one hazard project.
Esito misura_operazioni(const Ambiente& amb, Progetto& p, std::vector<RigaTabella>& tabella,
                        std::vector<std::string>& note) {
  sqlite3* db = p.db.get();
  const Dimensioni& d = amb.dim;
  avanzamento("measuring read, history, create and update on " + p.nome);
  Risposta r;
  std::string out;  // the floor's text, its memory reused from run to run

  // Read by id: the program's statement, the row written as the program writes it.
  {
    VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT * FROM \"hazard\" WHERE rowid = ?1"));
    const std::vector<int> ordine = ordine_colonne(s.get());
    const Json args = args_riga(p);
    auto per_comando = [&](int) -> Risultato<double> {
      VLM_PROVA(comando(*p.sessione, "entita_leggi", args, r));
      return r.ms;
    };
    auto per_base = [&](int) -> Risultato<double> {
      const auto inizio = Orologio::now();
      out.clear();
      sqlite3_bind_int64(s.get(), 1, p.bersaglio);
      const bool trovata = sqlite3_step(s.get()) == SQLITE_ROW;
      if (trovata) riga_scrivi(s.get(), ordine, out);
      sqlite3_reset(s.get());
      if (!trovata) return errore_sqlite(db, sqlite3_sql(s.get()));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    tabella.push_back(riga_rapporto("entita_leggi", p.nome, m, "raw select by id + JSON", 10));
    if (valore_testo(r) != out)
      note.push_back("the raw read of " + p.nome + " wrote a different JSON text than entita_leggi answered");
  }

  // History of the row: the program's query, the entries written as JSON objects.
  {
    VLM_ASSEGNA(Istruzione s,
                prepara(db,
                        "SELECT id, ts, user, version_uid, entity, entity_id, entity_global_uid, action, before_json, "
                        "after_json FROM audit_log WHERE entity = ?1 AND entity_id = ?2 ORDER BY id DESC"));
    const std::vector<int> ordine = ordine_colonne(s.get());
    const Json args = args_riga(p);
    auto per_comando = [&](int) -> Risultato<double> {
      VLM_PROVA(comando(*p.sessione, "storia_entita", args, r));
      return r.ms;
    };
    auto per_base = [&](int) -> Risultato<double> {
      const auto inizio = Orologio::now();
      out.clear();
      sqlite3_bind_text(s.get(), 1, "hazard", -1, SQLITE_STATIC);
      sqlite3_bind_int64(s.get(), 2, p.bersaglio);
      VLM_PROVA(righe_scrivi(s.get(), ordine, out));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    if (out == "[]") return errore_banco("bench.no_history", "the measured hazard of " + p.nome + " has no history");
    tabella.push_back(riga_rapporto("storia_entita", p.nome, m, "raw select of its entries + JSON", 10));
  }

  // Writes. The raw floor writes to a copy of the file made here: its commits on the
  // program's own file would be another process's changes, which the program rightly
  // answers by checking the file again, and every measured command would pay for that.
  const fs::path copia = p.file.string() + ".grezzo";
  {
    std::error_code ec;
    fs::remove(copia, ec);
    fs::copy_file(p.file, copia, ec);
    if (ec) return errore_banco("bench.copy", "cannot copy " + p.file.string() + ": " + ec.message());
  }
  VLM_ASSEGNA(Db grezzo, db_apri(copia));
  db = grezzo.get();

  // Create: a new hazard through the rules, beside one autocommit INSERT of a full row.
  {
    VLM_ASSEGNA(std::vector<std::string> colonne, colonne_tabella(db, "hazard"));
    if (colonne.front() != "id") return errore_banco("bench.schema", "hazard does not open with id");
    std::vector<Json> modello;
    {
      VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT * FROM hazard WHERE id = ?1"));
      sqlite3_bind_int64(s.get(), 1, p.bersaglio);
      if (sqlite3_step(s.get()) != SQLITE_ROW) return errore_sqlite(db, "SELECT * FROM hazard");
      for (int i = 0; i < sqlite3_column_count(s.get()); ++i) modello.push_back(valore_colonna(s.get(), i));
    }
    std::string nomi;
    std::string segnaposti;
    for (std::size_t i = 1; i < colonne.size(); ++i) {
      nomi += (i > 1 ? ", \"" : "\"") + colonne[i] + '"';
      segnaposti += (i > 1 ? ", ?" : "?") + std::to_string(i);
    }
    VLM_ASSEGNA(Istruzione s, prepara(db, "INSERT INTO hazard (" + nomi + ") VALUES (" + segnaposti + ")"));
    auto indice = [&](std::string_view nome) {
      return static_cast<std::size_t>(std::find(colonne.begin(), colonne.end(), nome) - colonne.begin());
    };
    const std::size_t i_uid = indice("global_uid");
    const std::size_t i_codice = indice("hazard_id");
    const std::size_t i_creato = indice("created_at");
    const std::size_t i_aggiornato = indice("updated_at");
    auto per_comando = [&](int) -> Risultato<double> {
      Json args = Json::object();
      args["tabella"] = "hazard";
      args["dati"] = dati_pericolo('C', p.numero++);
      VLM_PROVA(comando(*p.sessione, "entita_crea", std::move(args), r));
      return r.ms;
    };
    auto per_base = [&](int) -> Risultato<double> {
      std::vector<Json> riga = modello;
      riga[i_uid] = global_uid_nuovo();
      riga[i_codice] = codice_pericolo('R', p.numero++);
      riga[i_creato] = riga[i_aggiornato] = adesso_testo();
      const auto inizio = Orologio::now();
      for (std::size_t i = 1; i < riga.size(); ++i) VLM_PROVA(lega(s.get(), static_cast<int>(i), riga[i]));
      VLM_PROVA(esegui_istruzione(s.get()));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    tabella.push_back(riga_rapporto("entita_crea", p.nome, m, "raw autocommit insert", 1.5));
  }

  // Update one field of the row, beside one autocommit UPDATE of that field.
  {
    VLM_ASSEGNA(Istruzione s, prepara(db, "UPDATE hazard SET description = ?1, updated_at = ?2 WHERE id = ?3"));
    auto per_comando = [&](int i) -> Risultato<double> {
      Json dati = Json::object();
      dati["description"] = fmt::format("Gas blow-by, checked in round {}.", i);
      Json args = args_riga(p);
      args["dati"] = std::move(dati);
      VLM_PROVA(comando(*p.sessione, "entita_aggiorna", std::move(args), r));
      return r.ms;
    };
    auto per_base = [&](int i) -> Risultato<double> {
      const std::string testo = fmt::format("Gas blow-by, written directly in round {}.", i);
      const std::string adesso = adesso_testo();
      const auto inizio = Orologio::now();
      VLM_PROVA(lega(s.get(), 1, testo));
      VLM_PROVA(lega(s.get(), 2, adesso));
      sqlite3_bind_int64(s.get(), 3, p.bersaglio);
      VLM_PROVA(esegui_istruzione(s.get()));
      return ms_da(inizio);
    };
    VLM_ASSEGNA(Mediane m, alterna(d.corse, d.riscaldamento, per_comando, per_base));
    tabella.push_back(riga_rapporto("entita_aggiorna", p.nome, m, "raw autocommit update", 1.5));
  }
  return successo();
}

}  // namespace vlm::banco
