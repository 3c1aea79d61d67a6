// The synchronisation pull from a hub: its preview and its apply.
#include "aree.h"

#include "core/cripto.h"

namespace vlm::banco {

namespace {

// The newest package file the hub has applied: the one the pull in progress brings in.
Risultato<fs::path> pacchetto_ultimo(const fs::path& hub) {
  std::optional<fs::path> ultimo;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(hub / "applied", ec)) {
    if (e.path().extension() != ".json") continue;
    if (!ultimo || e.path().filename().string() > ultimo->filename().string()) ultimo = e.path();
  }
  if (ec || !ultimo) return errore_banco("bench.no_package", "the hub has no applied package");
  return *ultimo;
}

// The package file read and parsed, its signature computed again over its content: what
// any reader of a package does before trusting it.
Risultato<Json> pacchetto_leggi_firmato(const fs::path& file, const std::string& segreto) {
  VLM_ASSEGNA(std::string testo, file_leggi(file));
  VLM_ASSEGNA(Json radice, json_leggi(testo));
  const Json& pacchetto = membro(radice, "package");
  if (!membro(radice, "signature").is_string())
    return errore_banco("bench.unexpected_package", "the package has no signature");
  const Digest256 firma = hmac_sha256(segreto, json_scrivi(pacchetto));
  (void)firma;
  return pacchetto;
}

}  // namespace

// A pull of as many changed hazards as the middle project has, into a clone of the hub,
// beside floors of the same work done directly on the clone's file. The preview's floor
// reads and checks the package, reads each incoming row's local row by its global
// identifier in one read transaction, and writes the changed fields of each as JSON. The
// apply's floor reads and checks the package, then in one transaction records the version,
// updates each row by its global identifier with its audit row, and records the package.
Esito misura_pull(const Ambiente& amb, std::vector<RigaTabella>& tabella) {
  const std::int64_t quante = amb.dim.medio;
  VLM_ASSEGNA(Progetto a, progetto_costruisci(amb, "sync_pull", quante, 0));
  avanzamento(fmt::format("measuring the pull of {} changed rows", quante));
  const std::string password = amb.password + "-hub";
  {
    Json args = Json::object();
    args["attuale"] = amb.password;
    args["nuova"] = password;
    VLM_PROVA(comando(*a.sessione, "cambia_password", std::move(args)));
  }
  VLM_PROVA(versione_salva(*a.sessione, "Before publishing"));
  const fs::path hub = amb.cartella / "hub_pull";
  {
    Json args = Json::object();
    args["cartella"] = hub.string();
    VLM_PROVA(comando(*a.sessione, "sync_pubblica", std::move(args)));
  }
  // The clone, in a vlm-cmd of its own that keeps it open as a workstation does.
  const fs::path file_b = amb.cartella / "sync_pull_clone.velmaro";
  VLM_ASSEGNA(auto b, ProcessoComandi::avvia(amb.vlm_cmd));
  {
    Json args = Json::object();
    args["cartella"] = hub.string();
    args["destinazione"] = file_b.string();
    VLM_PROVA(comando(*b, "sync_clona", std::move(args)));
    Json credenziali = Json::object();
    credenziali["uid"] = "admin";
    credenziali["password"] = password;
    VLM_PROVA(comando(*b, "accedi", std::move(credenziali)));
  }
  VLM_ASSEGNA(Db db_b, db_apri(file_b));
  sqlite3* db = db_b.get();
  std::string segreto;
  {
    VLM_ASSEGNA(Istruzione s, prepara(db, "SELECT sync_secret FROM project LIMIT 1"));
    if (sqlite3_step(s.get()) == SQLITE_ROW && sqlite3_column_text(s.get(), 0))
      segreto = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
  }
  VLM_ASSEGNA(std::vector<std::int64_t> id,
              interi(a.db.get(), fmt::format("SELECT id FROM hazard ORDER BY id LIMIT {}", quante)));
  // The other workstation changes every hazard, saves and pushes: untimed.
  auto arrivo_prepara = [&](int giro) -> Esito {
    VLM_PROVA(modifiche_prepara(a.db.get(), id, giro + 1));
    VLM_PROVA(versione_salva(*a.sessione, fmt::format("Incoming {}", giro)));
    Risposta r;
    VLM_PROVA(comando(*a.sessione, "sync_push", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("inviato", false) != true)
      return errore_banco("bench.unexpected_answer", "sync_push: " + json_scrivi(esito));
    return successo();
  };

  // The preview: the clone has one package of `quante` rows to pull, and the preview
  // changes nothing, so every run sees the same.
  VLM_PROVA(arrivo_prepara(0));
  VLM_ASSEGNA(Istruzione locale, prepara(db, "SELECT * FROM hazard WHERE global_uid = ?1"));
  const int corse = std::max(1, amb.dim.corse_pesanti);
  auto per_anteprima = [&](int) -> Risultato<double> {
    Risposta r;
    VLM_PROVA(comando(*b, "sync_anteprima_pull", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (static_cast<std::int64_t>(membro(esito, "righe").size()) != quante)
      return errore_banco("bench.unexpected_answer", "sync_anteprima_pull: " + r.testo.substr(0, 200));
    return r.ms;
  };
  auto per_anteprima_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_ASSEGNA(fs::path file, pacchetto_ultimo(hub));
    VLM_ASSEGNA(Json pacchetto, pacchetto_leggi_firmato(file, segreto));
    Json righe = Json::array();
    VLM_PROVA(esegui(db, "BEGIN"));
    Esito e;
    for (const Json& riga : membro(pacchetto, "righe")) {
      const Json& dopo = membro(riga, "after");
      e = lega(locale.get(), 1, membro(riga, "entityGlobalUid"));
      if (!e.ok()) break;
      Json campi = Json::array();
      if (sqlite3_step(locale.get()) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(locale.get()); ++i) {
          auto it = dopo.is_object() ? dopo.find(sqlite3_column_name(locale.get(), i)) : dopo.end();
          if (!dopo.is_object() || it == dopo.end()) continue;
          Json prima = valore_colonna(locale.get(), i);
          if (prima == *it) continue;
          Json campo = Json::object();
          campo["campo"] = it.key();
          campo["valorePrima"] = std::move(prima);
          campo["valoreDopo"] = *it;
          campi.push_back(std::move(campo));
        }
      }
      sqlite3_reset(locale.get());
      Json x = Json::object();
      x["entity"] = membro(riga, "entity");
      x["entityGlobalUid"] = membro(riga, "entityGlobalUid");
      x["campi"] = std::move(campi);
      righe.push_back(std::move(x));
    }
    (void)esegui(db, "COMMIT");
    VLM_PROVA(e);
    Json out = Json::object();
    out["righe"] = std::move(righe);
    const std::string testo = json_scrivi(out);
    if (testo.empty()) return errore_banco("bench.unexpected_answer", "empty preview");
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(corse, 1, per_anteprima, per_anteprima_base));
  tabella.push_back(riga_rapporto("sync_anteprima_pull", fmt::format("{} incoming rows", quante), m,
                                  "read+check package, one read transaction of lookups, JSON", 2));

  // The apply: before each command run the other workstation pushes anew (untimed), so that
  // every run pulls one package of `quante` rows; the floor applies the newest package.
  VLM_ASSEGNA(Istruzione versione, prepara(db,
                                           "INSERT INTO version (version_uid, created_at, author, message, origin) "
                                           "VALUES (?1, ?2, 'Administrator', 'Raw floor', 'pull')"));
  VLM_ASSEGNA(Istruzione aggiorna,
              prepara(db, "UPDATE hazard SET description = ?1, updated_at = ?2 WHERE global_uid = ?3"));
  VLM_ASSEGNA(Istruzione storia, prepara(db,
                                         "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, "
                                         "entity_global_uid, action, before_json, after_json) SELECT ?1, "
                                         "'Administrator', ?2, 'hazard', id, global_uid, 'update', ?3, ?4 FROM "
                                         "hazard WHERE global_uid = ?5"));
  VLM_ASSEGNA(Istruzione registra, prepara(db,
                                           "INSERT INTO sync_package (package_uid, base_revision, "
                                           "project_fingerprint, created_at, content_hash, signature, applied_at, "
                                           "hub_revision) VALUES (?1, 0, 'floor', ?2, '', '', ?2, NULL)"));
  auto per_applica = [&](int giro) -> Risultato<double> {
    VLM_PROVA(arrivo_prepara(giro + 1));
    Risposta r;
    Json args = Json::object();
    args["risoluzioni"] = Json::array();
    args["escludi"] = Json::array();
    VLM_PROVA(comando(*b, "sync_applica_pull", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("righeApplicate", std::int64_t{-1}) < quante)
      return errore_banco("bench.unexpected_answer", "sync_applica_pull: " + r.testo.substr(0, 200));
    return r.ms;
  };
  auto per_applica_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_ASSEGNA(fs::path file, pacchetto_ultimo(hub));
    VLM_ASSEGNA(Json pacchetto, pacchetto_leggi_firmato(file, segreto));
    const std::string uid = global_uid_nuovo();
    const std::string adesso = adesso_testo();
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    Esito e = lega(versione.get(), 1, uid);
    if (e.ok()) e = lega(versione.get(), 2, adesso);
    if (e.ok()) e = esegui_istruzione(versione.get());
    for (const Json& riga : membro(pacchetto, "righe")) {
      if (!e.ok()) break;
      const Json& dopo = membro(riga, "after");
      e = lega(aggiorna.get(), 1, membro(dopo, "description"));
      if (e.ok()) e = lega(aggiorna.get(), 2, membro(dopo, "updated_at"));
      if (e.ok()) e = lega(aggiorna.get(), 3, membro(riga, "entityGlobalUid"));
      if (e.ok()) e = esegui_istruzione(aggiorna.get());
      if (e.ok()) e = lega(storia.get(), 1, adesso);
      if (e.ok()) e = lega(storia.get(), 2, uid);
      if (e.ok()) e = lega(storia.get(), 3, json_scrivi(membro(riga, "before")));
      if (e.ok()) e = lega(storia.get(), 4, json_scrivi(dopo));
      if (e.ok()) e = lega(storia.get(), 5, membro(riga, "entityGlobalUid"));
      if (e.ok()) e = esegui_istruzione(storia.get());
    }
    if (e.ok()) e = lega(registra.get(), 1, global_uid_nuovo());
    if (e.ok()) e = lega(registra.get(), 2, adesso);
    if (e.ok()) e = esegui_istruzione(registra.get());
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
    return ms_da(inizio);
  };
  VLM_ASSEGNA(m, alterna(corse, 0, per_applica, per_applica_base));
  tabella.push_back(riga_rapporto("sync_applica_pull", fmt::format("{} incoming rows", quante), m,
                                  "read+check package, one transaction of updates + audit rows", 2));
  locale.reset();
  versione.reset();
  aggiorna.reset();
  storia.reset();
  registra.reset();
  db_b.reset();
  VLM_PROVA(b->chiudi());
  VLM_PROVA(a.sessione->chiudi());
  return successo();
}

}  // namespace vlm::banco
