// A pull of records made on two workstations with the same unique key, beside a pull of as
// many new records.
#include "aree.h"

namespace vlm::banco {

namespace {

// `quante` settings with the keys "<prefisso>.<n>", written directly and marked changed as
// the settings form would mark them, in one transaction; the caller's save records them
// as created.
Esito impostazioni_scrivi(sqlite3* db, std::int64_t quante, const std::string& prefisso) {
  VLM_ASSEGNA(Istruzione nuova, prepara(db,
                                        "INSERT INTO setting (global_uid, config_type, key, value, description) "
                                        "VALUES (?1, 'general', ?2, ?3, 'Threshold agreed at the unit review')"));
  VLM_ASSEGNA(Istruzione segna,
              prepara(db, "INSERT OR IGNORE INTO dirty_entity (entity, entity_id) VALUES ('setting', ?1)"));
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  Esito e;
  for (std::int64_t i = 0; i < quante && e.ok(); ++i) {
    e = lega(nuova.get(), 1, Json(global_uid_nuovo()));
    if (e.ok()) e = lega(nuova.get(), 2, Json(fmt::format("{}.{:06d}", prefisso, i)));
    if (e.ok()) e = lega(nuova.get(), 3, Json(fmt::format("{}", 100 + i % 50)));
    if (e.ok()) e = esegui_istruzione(nuova.get());
    if (e.ok()) {
      sqlite3_bind_int64(segna.get(), 1, sqlite3_last_insert_rowid(db));
      e = esegui_istruzione(segna.get());
    }
  }
  if (e.ok()) e = esegui(db, "COMMIT");
  if (!e.ok()) (void)esegui(db, "ROLLBACK");
  return e;
}

// A clone of the hub in a vlm-cmd of its own, signed in, with `quante` unpushed settings of
// its own keys.
struct Clone {
  fs::path file;
  std::unique_ptr<ProcessoComandi> sessione;
};
Risultato<Clone> clone_prepara(const Ambiente& amb, const fs::path& hub, const fs::path& file,
                               const std::string& password, std::int64_t quante, const std::string& prefisso) {
  Clone b{file, nullptr};
  VLM_ASSEGNA(b.sessione, ProcessoComandi::avvia(amb.vlm_cmd));
  Json args = Json::object();
  args["cartella"] = hub.string();
  args["destinazione"] = file.string();
  VLM_PROVA(comando(*b.sessione, "sync_clona", std::move(args)));
  Json credenziali = Json::object();
  credenziali["uid"] = "admin";
  credenziali["password"] = password;
  VLM_PROVA(comando(*b.sessione, "accedi", std::move(credenziali)));
  {
    VLM_ASSEGNA(Db db, db_apri(file));
    VLM_PROVA(impostazioni_scrivi(db.get(), quante, prefisso));
  }
  VLM_PROVA(versione_salva(*b.sessione, "Settings of this workstation"));
  return b;
}

// A file and its write-ahead log, when there is one, copied beside it.
Esito file_copia(const fs::path& da, const fs::path& a) {
  for (const char* coda : {"", "-wal"}) {
    const fs::path sorgente = da.string() + coda;
    std::error_code ec;
    if (*coda && !fs::exists(sorgente, ec)) continue;
    fs::copy_file(sorgente, a.string() + coda, fs::copy_options::overwrite_existing, ec);
    if (ec) return errore_banco("bench.io", sorgente.string() + " cannot be copied: " + ec.message());
  }
  return successo();
}

void file_togli(const fs::path& f) {
  std::error_code ec;
  for (const char* coda : {"", "-wal", "-shm"}) fs::remove(f.string() + coda, ec);
}

}  // namespace

Esito misura_chiavi(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante) {
  // The workstations share a project with a history: every one of its hazards was saved.
  VLM_ASSEGNA(Progetto a, progetto_costruisci(amb, "sync_chiavi", amb.dim.medio, 0));
  avanzamento(fmt::format("measuring the pull of {} records made on both sides with the same key", quante));
  const std::string password = amb.password + "-hub";
  {
    Json args = Json::object();
    args["attuale"] = amb.password;
    args["nuova"] = password;
    VLM_PROVA(comando(*a.sessione, "cambia_password", std::move(args)));
  }
  VLM_PROVA(versione_salva(*a.sessione, "Before publishing"));
  const fs::path hub = amb.cartella / "hub_chiavi";
  {
    Json args = Json::object();
    args["cartella"] = hub.string();
    VLM_PROVA(comando(*a.sessione, "sync_pubblica", std::move(args)));
  }
  // Both clones hold as many unpushed records of their own: the one with the keys the
  // incoming records carry, the other with keys of its own.
  VLM_ASSEGNA(Clone stessa, clone_prepara(amb, hub, amb.cartella / "sync_chiavi_stesse.velmaro", password, quante,
                                          "bench.threshold"));
  VLM_ASSEGNA(Clone nuova,
              clone_prepara(amb, hub, amb.cartella / "sync_chiavi_nuove.velmaro", password, quante, "bench.local"));
  // The other workstation makes the same settings, with the same values, saves and pushes.
  VLM_PROVA(impostazioni_scrivi(a.db.get(), quante, "bench.threshold"));
  VLM_PROVA(versione_salva(*a.sessione, "Settings of the other workstation"));
  {
    Risposta r;
    VLM_PROVA(comando(*a.sessione, "sync_push", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("inviato", false) != true)
      return errore_banco("bench.unexpected_answer", "sync_push: " + json_scrivi(esito));
  }
  const int corse = std::max(1, amb.dim.corse_pesanti);

  // The preview changes nothing: both clones answer it run after run.
  auto anteprima = [&](ProcessoComandi& p) -> Risultato<double> {
    Risposta r;
    VLM_PROVA(comando(p, "sync_anteprima_pull", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (static_cast<std::int64_t>(membro(esito, "righe").size()) != quante || !membro(esito, "conflitti").empty())
      return errore_banco("bench.unexpected_answer", "sync_anteprima_pull: " + r.testo.substr(0, 300));
    return r.ms;
  };
  VLM_ASSEGNA(Mediane m, alterna(
                             corse, 1, [&](int) { return anteprima(*stessa.sessione); },
                             [&](int) { return anteprima(*nuova.sessione); }));
  const std::string progetto = fmt::format("{} same-key records", quante);
  tabella.push_back(
      riga_rapporto("sync_anteprima_pull", progetto, m, fmt::format("the same preview of {} new records", quante), 3));

  // The apply changes the clone: each run applies on a fresh copy of it, opened and signed
  // in untimed in a vlm-cmd of its own.
  VLM_PROVA(stessa.sessione->chiudi());
  VLM_PROVA(nuova.sessione->chiudi());
  auto applica = [&](const Clone& b, int giro) -> Risultato<double> {
    const fs::path copia = amb.cartella / fmt::format("sync_chiavi_copia_{}.velmaro", giro);
    VLM_PROVA(file_copia(b.file, copia));
    VLM_ASSEGNA(auto p, ProcessoComandi::avvia(amb.vlm_cmd));
    Json apri = Json::object();
    apri["percorso"] = copia.string();
    VLM_PROVA(comando(*p, "progetto_apri", std::move(apri)));
    Json credenziali = Json::object();
    credenziali["uid"] = "admin";
    credenziali["password"] = password;
    VLM_PROVA(comando(*p, "accedi", std::move(credenziali)));
    Risposta r;
    Json args = Json::object();
    args["risoluzioni"] = Json::array();
    args["escludi"] = Json::array();
    VLM_PROVA(comando(*p, "sync_applica_pull", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("pacchettiApplicati", std::int64_t{0}) != 1 || !membro(esito, "conflitti").empty())
      return errore_banco("bench.unexpected_answer", "sync_applica_pull: " + r.testo.substr(0, 300));
    VLM_PROVA(p->chiudi());
    file_togli(copia);
    return r.ms;
  };
  VLM_ASSEGNA(m, alterna(
                     corse, 0, [&](int g) { return applica(stessa, g); }, [&](int g) { return applica(nuova, g); }));
  tabella.push_back(
      riga_rapporto("sync_applica_pull", progetto, m, fmt::format("the same apply of {} new records", quante), 3));
  VLM_PROVA(a.sessione->chiudi());
  return successo();
}

}  // namespace vlm::banco
