// The synchronisation push to a hub.
#include "aree.h"

#include "core/cripto.h"

namespace vlm::banco {

// A push of as many changed rows as the middle project has hazards, from a project
// published to a hub, beside the floor of the same work done directly: the audit rows of
// the version read by their local sequence, as the push reads its unpushed rows; a pending
// package row committed on the project; the rows written as one JSON package, signed
// (HMAC-SHA-256 of its text) as the push signs its own, written and flushed; the hub
// database attached to the project's connection and written in one transaction that
// records the version, updates each row by its global identifier, records its audit row
// and the package row; the package file moved among the applied ones and the hub's state
// file written and flushed; and one more commit on the project that marks the package
// applied, its audit rows pushed and the time of the push. The hub was checked whole when
// the program last wrote it, so neither side checks it again. The floor writes into a
// copy of the hub made at publishing: a write by anything but the program into the hub the
// push uses would make the next push check it whole again.
Esito misura_push(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante, Mediane* misurate,
                  StoriaPush prima) {
  const std::string nome = prima.storia > 0 || prima.dopo_altri ? fmt::format("sync_push_{}_{}{}", quante, prima.storia,
                                                                              prima.dopo_altri ? "_altri" : "")
                                                                : fmt::format("sync_push_{}", quante);
  VLM_ASSEGNA(Progetto p, progetto_costruisci(amb, nome, quante + (prima.dopo_altri ? 1 : 0), 0));
  avanzamento(fmt::format("measuring the push of {} changed rows{}", quante,
                          prima.dopo_altri ? " after another workstation's push" : ""));
  sqlite3* db = p.db.get();
  if (prima.storia > 0) {
    // The history: updates of a hazard, each before and after image about 500 bytes, saved
    // here under the project's first version; the publish marks them pushed.
    VLM_ASSEGNA(std::int64_t righe, intero(db, "SELECT COUNT(*) FROM audit_log"));
    VLM_ASSEGNA(std::int64_t seq, intero(db, "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log"));
    const std::int64_t da_fare = prima.storia - righe;
    if (da_fare > 0)
      VLM_PROVA(esegui(
          db, fmt::format("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) "
                          "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, entity_global_uid, action, "
                          "before_json, after_json, local_seq) SELECT '2026-01-01T00:00:00Z', 'Administrator', "
                          "(SELECT version_uid FROM version ORDER BY id LIMIT 1), 'hazard', h.id, h.global_uid, "
                          "'update', json_object('description', hex(randomblob(250))), json_object('description', "
                          "hex(randomblob(250))), {} + i FROM n, (SELECT id, global_uid FROM hazard ORDER BY id LIMIT "
                          "1) h",
                          da_fare, seq)));
    VLM_ASSEGNA(std::int64_t tutte, intero(db, "SELECT COUNT(*) FROM audit_log"));
    avanzamento(fmt::format("the project holds {} audit rows", tutte));
  }
  {
    // A hub carries every password hash: the initial password is changed first.
    Json args = Json::object();
    args["attuale"] = amb.password;
    args["nuova"] = amb.password + "-hub";
    VLM_PROVA(comando(*p.sessione, "cambia_password", std::move(args)));
  }
  VLM_PROVA(versione_salva(*p.sessione, "Before publishing"));
  const fs::path hub = amb.cartella / fmt::format("hub_push_{}", quante);
  {
    Json args = Json::object();
    args["cartella"] = hub.string();
    VLM_PROVA(comando(*p.sessione, "sync_pubblica", std::move(args)));
  }
  VLM_ASSEGNA(std::vector<std::int64_t> id,
              interi(db, fmt::format("SELECT id FROM hazard ORDER BY id LIMIT {}", quante)));
  // The other workstation: a clone of the hub in a vlm-cmd whose configuration folder (and
  // so its record of the files it left clean) is its own.
  std::unique_ptr<ProcessoComandi> altra;
  std::int64_t suo = 0;
  if (prima.dopo_altri) {
    const fs::path config = amb.cartella / (nome + "_altra_config");
    std::error_code ec;
    fs::create_directories(config, ec);
    const std::string era = std::getenv("VLM_CONFIG_DIR") ? std::getenv("VLM_CONFIG_DIR") : "";
    ::setenv("VLM_CONFIG_DIR", config.c_str(), 1);
    auto avviata = ProcessoComandi::avvia(amb.vlm_cmd);
    ::setenv("VLM_CONFIG_DIR", era.c_str(), 1);
    if (!avviata.ok()) return std::move(avviata).errore();
    altra = std::move(*avviata);
    Json args = Json::object();
    args["cartella"] = hub.string();
    args["destinazione"] = (amb.cartella / (nome + "_altra.velmaro")).string();
    VLM_PROVA(comando(*altra, "sync_clona", std::move(args)));
    Json accesso = Json::object();
    accesso["uid"] = "admin";
    accesso["password"] = amb.password + "-hub";
    VLM_PROVA(comando(*altra, "accedi", std::move(accesso)));
    VLM_ASSEGNA(std::vector<std::int64_t> ultimo, interi(db, "SELECT MAX(id) FROM hazard"));
    suo = ultimo.front();
  }
  // Before a measured push: the other workstation's push of its own change, and this one's pull.
  auto altri_prima = [&](int giro) -> Esito {
    if (!altra) return successo();
    auto nessuna_risposta = [] {
      Json pull = Json::object();
      pull["risoluzioni"] = Json::array();
      pull["escludi"] = Json::array();
      return pull;
    };
    VLM_PROVA(comando(*altra, "sync_applica_pull", nessuna_risposta()));
    Json dati = Json::object();
    dati["description"] = fmt::format("changed on the other workstation, run {}", giro);
    Json args = Json::object();
    args["tabella"] = "hazard";
    args["id"] = suo;
    args["dati"] = std::move(dati);
    VLM_PROVA(comando(*altra, "entita_aggiorna", std::move(args)));
    VLM_PROVA(versione_salva(*altra, "Other workstation"));
    VLM_PROVA(comando(*altra, "sync_push", Json::object()));
    VLM_PROVA(comando(*p.sessione, "sync_applica_pull", nessuna_risposta()));
    return successo();
  };
  const fs::path copia_hub = amb.cartella / fmt::format("hub_push_{}_base.velmaro", quante);
  {
    std::error_code ec;
    fs::copy_file(hub / "hub.velmaro", copia_hub, fs::copy_options::overwrite_existing, ec);
    if (ec) return errore_banco("bench.io", "the hub cannot be copied: " + ec.message());
  }
  VLM_PROVA(esegui(db, fmt::format("ATTACH DATABASE '{}' AS hub", copia_hub.string())));
  VLM_ASSEGNA(Istruzione leggi, prepara(db,
                                        "SELECT entity, entity_global_uid, action, before_json, after_json "
                                        "FROM audit_log WHERE local_seq BETWEEN ?1 AND ?2 ORDER BY local_seq"));
  VLM_ASSEGNA(Istruzione pendente, prepara(db,
                                           "INSERT INTO sync_package (package_uid, base_revision, "
                                           "project_fingerprint, from_user_global_uid, created_at, content_hash, "
                                           "signature, applied_at, hub_revision) VALUES (?1, 0, 'raw floor', NULL, ?2, "
                                           "?3, ?4, NULL, NULL)"));
  VLM_ASSEGNA(Istruzione registrato, prepara(db,
                                             "INSERT INTO hub.sync_package (package_uid, base_revision, "
                                             "project_fingerprint, from_user_global_uid, created_at, content_hash, "
                                             "signature, applied_at, hub_revision) VALUES (?1, 0, 'raw floor', NULL, "
                                             "?2, ?3, ?4, ?2, 0)"));
  VLM_ASSEGNA(Istruzione applicato, prepara(db,
                                            "UPDATE sync_package SET applied_at = ?1, hub_revision = 0 WHERE "
                                            "package_uid = ?2"));
  VLM_ASSEGNA(Istruzione segna, prepara(db,
                                        "UPDATE audit_log SET pushed_in_package = ?1 WHERE local_seq BETWEEN ?2 AND "
                                        "?3"));
  VLM_ASSEGNA(Istruzione stato, prepara(db, "UPDATE hub_sync_state SET last_push_at = ?1"));
  VLM_ASSEGNA(Istruzione aggiorna, prepara(db,
                                           "UPDATE hub.hazard SET description = ?1, updated_at = ?2 "
                                           "WHERE global_uid = ?3"));
  VLM_ASSEGNA(Istruzione versione, prepara(db,
                                           "INSERT INTO hub.version (version_uid, created_at, author, message, "
                                           "origin) VALUES (?1, ?2, 'Administrator', 'Raw floor', 'pull')"));
  VLM_ASSEGNA(Istruzione storia, prepara(db,
                                         "INSERT INTO hub.audit_log (ts, user, version_uid, entity, entity_id, "
                                         "entity_global_uid, action, before_json, after_json) SELECT ?1, "
                                         "'Administrator', ?2, 'hazard', id, global_uid, 'update', ?3, ?4 FROM "
                                         "hub.hazard WHERE global_uid = ?5"));
  const fs::path hub_grezzo = amb.cartella / fmt::format("hub_grezzo_{}", quante);
  for (const char* sotto : {"incoming", "applied"}) {
    std::error_code ec;
    fs::create_directories(hub_grezzo / sotto, ec);
    if (ec) return errore_banco("bench.io", "the floor's hub folder cannot be made: " + ec.message());
  }
  // The local sequence of the audit rows of the version just saved: the rows the push sends.
  std::int64_t seq_primo = 0, seq_ultimo = 0;
  auto per_comando = [&](int giro) -> Risultato<double> {
    VLM_PROVA(altri_prima(giro));
    VLM_PROVA(modifiche_prepara(db, id, giro + 1));
    VLM_ASSEGNA(Json salvata, versione_salva(*p.sessione, "Measured push"));
    if (!salvata.is_object() || !salvata["versionUid"].is_string())
      return errore_banco("bench.unexpected_answer", "versione_salva: " + json_scrivi(salvata));
    VLM_ASSEGNA(std::vector<std::int64_t> seq,
                interi(db, fmt::format("SELECT MIN(local_seq) FROM audit_log WHERE version_uid = '{}' UNION ALL "
                                       "SELECT MAX(local_seq) FROM audit_log WHERE version_uid = '{}'",
                                       salvata["versionUid"].get<std::string>(),
                                       salvata["versionUid"].get<std::string>())));
    if (seq.size() != 2) return errore_banco("bench.unexpected_audit", "the measured save wrote no local sequence");
    seq_primo = seq[0];
    seq_ultimo = seq[1];
    Risposta r;
    VLM_PROVA(comando(*p.sessione, "sync_push", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("righe", std::int64_t{-1}) != quante || esito.value("inviato", false) != true)
      return errore_banco("bench.unexpected_answer", "sync_push: " + json_scrivi(esito));
    return r.ms;
  };
  auto per_base = [&](int giro) -> Risultato<double> {
    const auto inizio = Orologio::now();
    Json righe = Json::array();
    VLM_PROVA(lega(leggi.get(), 1, Json(seq_primo)));
    VLM_PROVA(lega(leggi.get(), 2, Json(seq_ultimo)));
    while (sqlite3_step(leggi.get()) == SQLITE_ROW) {
      Json riga = Json::object();
      for (int i = 0; i < 5; ++i) riga[sqlite3_column_name(leggi.get(), i)] = valore_colonna(leggi.get(), i);
      righe.push_back(std::move(riga));
    }
    sqlite3_reset(leggi.get());
    if (static_cast<std::int64_t>(righe.size()) != quante)
      return errore_banco("bench.unexpected_audit", "the measured save wrote another number of audit rows");
    Json radice = Json::object();
    radice["righe"] = righe;
    std::string testo = json_scrivi(radice);
    // The package carries the hash of its text and its signature, both in hexadecimal.
    auto esa = [](const Digest256& d) {
      std::string out;
      out.reserve(d.size() * 2);
      for (unsigned char b : d) out += fmt::format("{:02x}", b);
      return out;
    };
    const std::string impronta = esa(sha256(testo));
    const std::string firma_testo = esa(hmac_sha256("a secret of the project", testo));
    testo += impronta;
    testo += firma_testo;
    const std::string uid = global_uid_nuovo();
    const std::string adesso = adesso_testo();
    // Pending on the project before the file is written, as the push records its package.
    Esito e = lega(pendente.get(), 1, uid);
    if (e.ok()) e = lega(pendente.get(), 2, adesso);
    if (e.ok()) e = lega(pendente.get(), 3, impronta);
    if (e.ok()) e = lega(pendente.get(), 4, firma_testo);
    if (e.ok()) e = esegui_istruzione(pendente.get());
    VLM_PROVA(e);
    const fs::path in_arrivo = hub_grezzo / "incoming" / (uid + ".json");
    VLM_PROVA(file_scrivi_atomico(in_arrivo, testo));
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    e = lega(versione.get(), 1, uid);
    if (e.ok()) e = lega(versione.get(), 2, adesso);
    if (e.ok()) e = esegui_istruzione(versione.get());
    for (const Json& r : righe) {
      if (!e.ok()) break;
      auto dopo = json_leggi(r["after_json"].get<std::string>());
      if (!dopo.ok()) return std::move(dopo).errore();
      e = lega(aggiorna.get(), 1, membro(*dopo, "description"));
      if (e.ok()) e = lega(aggiorna.get(), 2, membro(*dopo, "updated_at"));
      if (e.ok()) e = lega(aggiorna.get(), 3, r["entity_global_uid"]);
      if (e.ok()) e = esegui_istruzione(aggiorna.get());
      if (e.ok()) e = lega(storia.get(), 1, adesso);
      if (e.ok()) e = lega(storia.get(), 2, uid);
      if (e.ok()) e = lega(storia.get(), 3, r["before_json"]);
      if (e.ok()) e = lega(storia.get(), 4, r["after_json"]);
      if (e.ok()) e = lega(storia.get(), 5, r["entity_global_uid"]);
      if (e.ok()) e = esegui_istruzione(storia.get());
    }
    if (e.ok()) e = lega(registrato.get(), 1, uid);
    if (e.ok()) e = lega(registrato.get(), 2, adesso);
    if (e.ok()) e = lega(registrato.get(), 3, impronta);
    if (e.ok()) e = lega(registrato.get(), 4, firma_testo);
    if (e.ok()) e = esegui_istruzione(registrato.get());
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
    VLM_ASSEGNA(bool spostato, file_colloca_senza_sostituire(in_arrivo, hub_grezzo / "applied" / (uid + ".json")));
    if (!spostato) return errore_banco("bench.io", "the floor's package name is taken");
    VLM_PROVA(file_scrivi_atomico(hub_grezzo / "hub_state.json",
                                  fmt::format("{{\"revision\":{},\"updated_at\":\"{}\"}}", giro, adesso)));
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    e = lega(applicato.get(), 1, adesso);
    if (e.ok()) e = lega(applicato.get(), 2, uid);
    if (e.ok()) e = esegui_istruzione(applicato.get());
    if (e.ok()) e = lega(segna.get(), 1, uid);
    if (e.ok()) e = lega(segna.get(), 2, Json(seq_primo));
    if (e.ok()) e = lega(segna.get(), 3, Json(seq_ultimo));
    if (e.ok()) e = esegui_istruzione(segna.get());
    if (e.ok()) e = lega(stato.get(), 1, adesso);
    if (e.ok()) e = esegui_istruzione(stato.get());
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
    return ms_da(inizio);
  };
  // The command first: the floor reads the version the command's save has just written.
  VLM_ASSEGNA(double primo, per_comando(0));
  (void)primo;
  VLM_ASSEGNA(Mediane m,
              alterna(
                  std::max(1, amb.dim.corse_pesanti), 0, [&](int g) { return per_comando(g + 1); }, per_base));
  leggi.reset();
  pendente.reset();
  registrato.reset();
  applicato.reset();
  segna.reset();
  stato.reset();
  aggiorna.reset();
  versione.reset();
  storia.reset();
  VLM_PROVA(esegui(db, "DETACH DATABASE hub"));
  VLM_PROVA(p.sessione->chiudi());
  if (altra) VLM_PROVA(altra->chiudi());
  if (misurate) *misurate = m;
  std::string misura = fmt::format("{} changed rows", quante);
  if (prima.storia > 0) misura += fmt::format(", {} audit rows", prima.storia);
  if (prima.dopo_altri) misura += ", after another's push";
  tabella.push_back(riga_rapporto("sync_push", misura, m,
                                  "commit a pending row, read audit rows, write signed JSON package (flushed), "
                                  "apply in one ATTACH transaction, move it, write state (flushed), commit marks",
                                  2));
  return successo();
}

}  // namespace vlm::banco
