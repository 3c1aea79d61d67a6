// What a pull and the version list cost beside the work they do: the preview of many incoming
// codes, the one-record pull on a long unpushed backlog beside the save that wrote it, and the
// list of the newest versions on a small and on a long history.
#include "aree.h"

#include "core/cripto.h"
#include "core/testo.h"
#include "db/storia.h"

#include <unordered_set>

namespace vlm::banco {

namespace {

// A project published to a hub (its own vlm-cmd and connection) and the hub's folder.
struct Pubblicato {
  Progetto a;
  fs::path hub;
  // The password set after the change, not the one in `amb`: clones take their content from the
  // hub, so clone_prepara must sign in with this one.
  std::string password;
};

// `pericoli` hazards, a first version, the administrator's password changed (a clone signs in
// with it) and the project published to the hub folder "hub_<serie>".
Risultato<Pubblicato> pubblicato_prepara(const Ambiente& amb, const std::string& serie, std::int64_t pericoli,
                                         const std::function<Esito(Progetto&)>& prima = {}) {
  // The order matters: `prima` adds its rows while the project is still local, then the password
  // changes, then the version is saved, and only then is the hub published. A row added or a
  // password changed after sync_pubblica would not be in what a clone starts from.
  Pubblicato p;
  VLM_ASSEGNA(p.a, progetto_costruisci(amb, serie, pericoli, 0));
  if (prima) VLM_PROVA(prima(p.a));
  p.password = amb.password + "-hub";
  Json cambio = Json::object();
  cambio["attuale"] = amb.password;
  cambio["nuova"] = p.password;
  VLM_PROVA(comando(*p.a.sessione, "cambia_password", std::move(cambio)));
  VLM_PROVA(versione_salva(*p.a.sessione, "Before publishing"));
  // The series names the hub folder as well as the project, so two measurements in one run keep
  // apart as long as their series differ: "codici_1000" gives "hub_codici_1000".
  p.hub = amb.cartella / ("hub_" + serie);
  Json args = Json::object();
  args["cartella"] = p.hub.string();
  VLM_PROVA(comando(*p.a.sessione, "sync_pubblica", std::move(args)));
  return p;
}

// A clone of the hub in a vlm-cmd of its own, signed in, and a connection to its file.
struct Clone {
  fs::path file;
  // Members are destroyed in reverse order, so when a measurement returns early the connection
  // below closes first; then the process loses its input and is waited for.
  std::unique_ptr<ProcessoComandi> sessione;
  Db db;
};
// Starts the clone's own process, lets it create `file` from the hub, signs in, and only then
// opens the direct connection. sync_clona has to come before db_apri, because the file to open is
// the one it makes.
Risultato<Clone> clone_prepara(const Ambiente& amb, const Pubblicato& p, const fs::path& file) {
  Clone c;
  c.file = file;
  VLM_ASSEGNA(c.sessione, ProcessoComandi::avvia(amb.vlm_cmd));
  Json args = Json::object();
  args["cartella"] = p.hub.string();
  args["destinazione"] = file.string();
  VLM_PROVA(comando(*c.sessione, "sync_clona", std::move(args)));
  Json credenziali = Json::object();
  credenziali["uid"] = "admin";
  credenziali["password"] = p.password;
  VLM_PROVA(comando(*c.sessione, "accedi", std::move(credenziali)));
  VLM_ASSEGNA(c.db, db_apri(file));
  return c;
}

Esito push(ProcessoComandi& p) {
  VLM_ASSEGNA(Risposta r, comando(p, "sync_push", Json::object()));
  VLM_ASSEGNA(Json esito, valore_json(r));
  // An "ok" answer alone does not prove that a package left, so the flag is checked too. A missing
  // "inviato" reads as false and ends the run here, rather than later as a pull with nothing to
  // apply.
  if (esito.value("inviato", false) != true)
    return errore_banco("bench.unexpected_answer", "sync_push: " + json_scrivi(esito));
  return successo();
}

// The newest package the hub applied, read and checked as a pull checks it: the hash of its
// text and its signature with the clone's secret. The package object.
Risultato<Json> pacchetto_nuovo_leggi(sqlite3* db, const fs::path& hub) {
  // The newest package is the one with the greatest file name, not the latest file time, so this
  // relies on names in "applied" that sort in the order of application. If the folder cannot be
  // opened the loop has nothing to visit, and `ec` is reported just after it.
  std::optional<fs::path> ultimo;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(hub / "applied", ec))
    if (e.path().extension() == ".json" && (!ultimo || e.path().filename() > ultimo->filename())) ultimo = e.path();
  if (ec || !ultimo) return errore_banco("bench.no_package", "the hub has no applied package");
  VLM_ASSEGNA(Istruzione q, prepara(db, "SELECT sync_secret FROM project LIMIT 1"));
  if (sqlite3_step(q.get()) != SQLITE_ROW || !sqlite3_column_text(q.get(), 0))
    return errore_banco("bench.no_secret", "the clone has no synchronisation secret");
  // Copied into a string because the text SQLite returns lives only as long as the statement stays
  // on this row.
  const std::string segreto = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
  VLM_ASSEGNA(std::string testo, file_leggi(*ultimo));
  VLM_ASSEGNA(Json radice, json_leggi(testo));
  constexpr std::string_view apertura = "{\"package\":";
  // Hash and signature cover the exact bytes of the package, so they are cut out of the file's
  // text and not written again from the parsed object, which could differ in spacing or member
  // order. In {"package":{"a":1},"contentHash":"…"} the opening takes 11 bytes and `fine` is 18,
  // so `corpo` is the 7 bytes {"a":1}. The test on `fine` keeps the unsigned subtraction from
  // wrapping round.
  const auto fine = testo.rfind(",\"contentHash\":");
  if (testo.compare(0, apertura.size(), apertura) != 0 || fine == std::string::npos || fine < apertura.size())
    return errore_banco("bench.unexpected_package", "the package's text cannot be found");
  const std::string_view corpo = std::string_view(testo).substr(apertura.size(), fine - apertura.size());
  if (Json(sha256_esadecimale(corpo)) != membro(radice, "contentHash"))
    return errore_banco("bench.unexpected_package", "the package's hash does not match");
  // The signature is taken over the same bytes as the hash, keyed with the secret of the clone's
  // project row. membro gives null for a missing member, and null never equals a string, so a
  // package without hash or signature is refused like one with a wrong value.
  const Digest256 firma = hmac_sha256(segreto, corpo);
  if (Json(esadecimale(firma.data(), firma.size())) != membro(radice, "signature"))
    return errore_banco("bench.unexpected_package", "the package's signature does not match");
  return membro(radice, "package");
}

// Every unpushed commit of the file read once, its images parsed: what any pull must read of
// the backlog. The number of commits.
Risultato<std::int64_t> arretrato_leggi(sqlite3* db) {
  // A commit counts as unpushed when it has a local_seq and no pushed_in_package. The audit rows
  // that the pull's floor inserts carry no local_seq, so they do not enter this count.
  VLM_ASSEGNA(Istruzione q, prepara(db,
                                    "SELECT local_seq, COALESCE(version_uid, ''), entity, entity_global_uid, action, "
                                    "before_json, after_json FROM audit_log WHERE local_seq IS NOT NULL AND "
                                    "pushed_in_package IS NULL ORDER BY local_seq"));
  std::int64_t n = 0;
  int rc;
  while ((rc = sqlite3_step(q.get())) == SQLITE_ROW) {
    // Columns 5 and 6 are before_json and after_json, counted from 0. An image that is NULL is
    // skipped, since there is nothing to parse.
    for (int i : {5, 6})
      if (sqlite3_column_type(q.get(), i) == SQLITE_TEXT) {
        // The view points into SQLite's own memory, which the next step may overwrite, so the
        // image is parsed before the loop goes on.
        auto letto = json_leggi(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(q.get(), i)),
                                                 static_cast<std::size_t>(sqlite3_column_bytes(q.get(), i))));
        if (!letto.ok()) return std::move(letto).errore();
      }
    ++n;
  }
  // The loop also stops when a step fails. Without this test a read that broke off halfway would
  // pass for a shorter backlog.
  if (rc != SQLITE_DONE) return errore_sqlite(db, "audit_log");
  return n;
}

// Each direct connection is dropped before the process that works on the same file is ended.
// ProcessoComandi::chiudi also checks the exit status, which its destructor does not, so a vlm-cmd
// that fails at its end is reported. Statements prepared on either connection must be finalised
// before this call.
Esito chiudi(Progetto& a, Clone& b) {
  b.db.reset();
  VLM_PROVA(b.sessione->chiudi());
  a.db.reset();
  return a.sessione->chiudi();
}

}  // namespace

// A pull of `quante` new cause and effect matrices into a clone that holds as many. One in a
// hundred takes a code the clone's matrices hold already, so the preview names it. The
// preview through vlm-cmd beside its floor: the newest package read and checked, then in one
// read transaction the register's codes read once, and each incoming record's local row
// looked up by its global identifier, its code looked up among those read, its label written,
// the answer written as JSON.
Esito misura_anteprima_codici(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante,
                              Mediane* misurate) {
  const std::string serie = fmt::format("codici_{}", quante);
  avanzamento(fmt::format("measuring the preview of {} incoming codes", quante));
  // Set inside `matrici` and read again when the incoming matrices are copied. That works because
  // pubblicato_prepara has run the callback by the time it returns.
  std::int64_t modello = 0;
  auto matrici = [&](Progetto& a) -> Esito {
    VLM_ASSEGNA(modello, entita_crea(*a.sessione, "ce_matrix",
                                     Json{{"matrix_id", "CE-00000"},
                                          {"cause_description", "High pressure in V-101"},
                                          {"effect_description", "Close XV-101 and trip K-101"}}));
    // The model made through vlm-cmd is CE-00000 and the copies start from i + 1, so with `quante`
    // 1000 the register holds CE-00000 to CE-00999, exactly 1000 codes. Each copy needs its own
    // global_uid, since that is what identifies a record between workstations.
    VLM_PROVA(esegui(a.db.get(), "BEGIN IMMEDIATE"));
    Esito e =
        righe_copia(a.db.get(), "ce_matrix", modello, quante - 1, {"global_uid", "matrix_id"}, [](std::int64_t i) {
          return std::vector<Json>{global_uid_nuovo(), fmt::format("CE-{:05d}", i + 1)};
        });
    if (e.ok()) e = esegui(a.db.get(), "COMMIT");
    // Runs when the copying or the COMMIT itself failed. The result of the rollback is dropped so
    // that `e` still carries the first error.
    if (!e.ok()) (void)esegui(a.db.get(), "ROLLBACK");
    return e;
  };
  VLM_ASSEGNA(Pubblicato p, pubblicato_prepara(amb, serie, 10, matrici));
  VLM_ASSEGNA(Clone b, clone_prepara(amb, p, amb.cartella / ("sync_" + serie + "_clone.velmaro")));
  // The other workstation makes `quante` matrices, saves and pushes (untimed).
  {
    sqlite3* db = p.a.db.get();
    // Read before the copies are inserted: `id > ultimo` is then true of the new matrices alone,
    // and those already published are not marked as changed.
    VLM_ASSEGNA(std::int64_t ultimo, intero(db, "SELECT MAX(id) FROM ce_matrix"));
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    // Codes at multiples of 100 repeat one that the clone holds and the others take the unused
    // prefix CN. With `quante` 250 the shared ones are CE-00000, CE-00100 and CE-00200, all below
    // the 250 codes already there.
    Esito e = righe_copia(db, "ce_matrix", modello, quante, {"global_uid", "matrix_id"}, [](std::int64_t i) {
      return std::vector<Json>{global_uid_nuovo(),
                               i % 100 == 0 ? fmt::format("CE-{:05d}", i) : fmt::format("CN-{:05d}", i)};
    });
    if (e.ok())
      e = esegui(db, fmt::format("INSERT INTO dirty_entity (entity, entity_id) SELECT 'ce_matrix', id FROM ce_matrix "
                                 "WHERE id > {}",
                                 ultimo));
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
    VLM_PROVA(versione_salva(*p.a.sessione, "New matrices"));
    VLM_PROVA(push(*p.a.sessione));
  }
  // Rounded up, because i = 0 already takes a shared code: 250 gives 349 / 100 = 3, and 200 gives
  // 299 / 100 = 2.
  const std::int64_t condivisi = (quante + 99) / 100;
  // The count of rows and of shared codes is checked in each run, so a preview that did less work
  // cannot give a good time. The time returned is that of the exchange alone; parsing and checking
  // the answer here come after it.
  auto per_comando = [&](int) -> Risultato<double> {
    Risposta r;
    VLM_PROVA(comando(*b.sessione, "sync_anteprima_pull", Json::object(), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (static_cast<std::int64_t>(membro(esito, "righe").size()) != quante ||
        static_cast<std::int64_t>(membro(esito, "codiciCondivisi").size()) != condivisi)
      return errore_banco("bench.unexpected_answer", "sync_anteprima_pull: " + r.testo.substr(0, 300));
    return r.ms;
  };
  sqlite3* db = b.db.get();
  // Both statements and the column order are prepared once, outside the timed work, so the floor
  // does not pay for compiling SQL. Each run must therefore leave them reset for the next.
  VLM_ASSEGNA(Istruzione codici, prepara(db, "SELECT matrix_id FROM ce_matrix"));
  VLM_ASSEGNA(Istruzione locale, prepara(db, "SELECT * FROM ce_matrix WHERE global_uid = ?1"));
  const std::vector<int> ordine = ordine_colonne(locale.get());
  auto per_base = [&](int) -> Risultato<double> {
    return cronometra_lavoro([&]() -> Esito {
      VLM_ASSEGNA(Json pacchetto, pacchetto_nuovo_leggi(db, p.hub));
      // A plain BEGIN takes no write lock; the snapshot starts with the first SELECT, and the
      // codes and the local rows are then read from the same state of the file.
      VLM_PROVA(esegui(db, "BEGIN"));
      // The work sits in an inner function so that an early return from it still reaches the
      // COMMIT below. Returning straight from the outer one would leave the transaction open, and
      // the BEGIN of the next run would fail.
      Esito e = [&]() -> Esito {
        std::unordered_set<std::string> presenti;
        while (sqlite3_step(codici.get()) == SQLITE_ROW)
          presenti.emplace(reinterpret_cast<const char*>(sqlite3_column_text(codici.get(), 0)));
        sqlite3_reset(codici.get());
        Json righe = Json::array();
        Json doppi = Json::array();
        std::string riga_locale;
        for (const Json& riga : membro(pacchetto, "righe")) {
          VLM_PROVA(lega(locale.get(), 1, membro(riga, "entityGlobalUid")));
          // Emptied for each record, because an empty text is how "eNuova" below knows that no
          // local row was found. Its memory is kept from one record to the next.
          riga_locale.clear();
          if (sqlite3_step(locale.get()) == SQLITE_ROW) riga_scrivi(locale.get(), ordine, riga_locale);
          sqlite3_reset(locale.get());
          const Json& dopo = membro(riga, "after");
          const Json& codice = membro(dopo, "matrix_id");
          // A record without a code gives null here, so the type is tested before the text is
          // taken.
          if (codice.is_string() && presenti.count(codice.get<std::string>())) doppi.push_back(codice);
          Json x = Json::object();
          x["entity"] = membro(riga, "entity");
          x["entityGlobalUid"] = membro(riga, "entityGlobalUid");
          x["etichetta"] = entita_etichetta_di(dopo);
          x["eNuova"] = riga_locale.empty();
          righe.push_back(std::move(x));
        }
        // Shows that the floor found the same shared codes as the command was checked for, so that
        // the two times stand for the same result.
        if (static_cast<std::int64_t>(doppi.size()) != condivisi)
          return errore_banco("bench.unexpected_floor", "the floor found another number of shared codes");
        Json out = Json::object();
        out["righe"] = std::move(righe);
        out["codiciCondivisi"] = std::move(doppi);
        if (json_scrivi(out).empty()) return errore_banco("bench.unexpected_floor", "empty answer");
        return successo();
      }();
      (void)esegui(db, "COMMIT");
      return e;
    });
  };
  // At most five runs: the build before took a minute for each run at 10,000 codes.
  VLM_ASSEGNA(Mediane m, alterna(std::clamp(amb.dim.corse_pesanti, 1, 5), 1, per_comando, per_base));
  if (misurate) *misurate = m;
  tabella.push_back(riga_rapporto("sync_anteprima_pull", fmt::format("{} new codes into {}", quante, quante), m,
                                  "package (hash+signature); one read transaction: the register's codes once, each "
                                  "row by global uid, its code looked up, label, JSON",
                                  5));
  // The statements belong to the clone's connection and must be finalised before it is closed:
  // sqlite3_close_v2 keeps a connection alive while statements on it remain.
  codici.reset();
  locale.reset();
  return chiudi(p.a, b);
}

// A one-record pull on a clone with `commit` unpushed commits, beside the save that wrote them.
// Each run on a fresh clone: `commit` hazards changed and saved (the save timed), the other
// workstation changes one other hazard and pushes (untimed), the clone pulls it (timed). Then
// the floors on the same clone: the pull's (the backlog read once with its images parsed, the
// package read and checked, and in one transaction the hazard's row updated with its audit
// row, the package row and the known revision) and the save's (the same audit rows written
// anew under a new version in one transaction).
Esito misura_arretrato(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t commit,
                       MedianeArretrato* misurate) {
  const std::string serie = fmt::format("arretrato_{}", commit);
  avanzamento(fmt::format("measuring the one-record pull on {} unpushed commits", commit));
  // One hazard more than the backlog: with `commit` 100 there are 101, the first 100 changed on
  // the clone and the last on the other workstation. The two sets never meet, so the pull has no
  // conflict to resolve.
  VLM_ASSEGNA(Pubblicato p, pubblicato_prepara(amb, serie, commit + 1, {}));
  // The ids are read from the published project but also used on the clone's file, so both files
  // must number the hazards alike.
  VLM_ASSEGNA(std::vector<std::int64_t> id, interi(p.a.db.get(), "SELECT id FROM hazard ORDER BY id"));
  const std::vector<std::int64_t> arretrato(id.begin(), id.begin() + commit);
  const std::vector<std::int64_t> arrivo{id.back()};
  std::vector<double> salva, salva_base, pull, pull_base;
  // Each run builds a clone and saves its whole backlog: at most five.
  const int corse = std::clamp(amb.dim.corse_pesanti, 1, 5);
  for (int giro = 0; giro < corse; ++giro) {
    // A new clone for each run, because the pull and the two floors leave rows in the file that
    // would change the next run's backlog.
    VLM_ASSEGNA(Clone b, clone_prepara(amb, p, amb.cartella / fmt::format("sync_{}_clone_{}.velmaro", serie, giro)));
    sqlite3* db = b.db.get();
    VLM_PROVA(modifiche_prepara(db, arretrato, giro + 1));
    double ms = 0;
    VLM_ASSEGNA(Json salvata, versione_salva(*b.sessione, "Backlog", &ms));
    // Proves that the backlog has the intended size before anything is measured on it; a missing
    // count reads as -1 and fails as well.
    if (salvata.value("entitaVersionate", std::int64_t{-1}) != commit)
      return errore_banco("bench.unexpected_answer", "versione_salva: " + json_scrivi(salvata));
    salva.push_back(ms);
    // Changed and pushed only after the clone was made. Done earlier, the change would already be
    // in the clone and the pull would find nothing to apply.
    VLM_PROVA(modifiche_prepara(p.a.db.get(), arrivo, giro + 1));
    VLM_PROVA(versione_salva(*p.a.sessione, fmt::format("One record {}", giro)));
    VLM_PROVA(push(*p.a.sessione));
    {
      Risposta r;
      Json args = Json::object();
      args["risoluzioni"] = Json::array();
      args["escludi"] = Json::array();
      VLM_PROVA(comando(*b.sessione, "sync_applica_pull", std::move(args), r));
      VLM_ASSEGNA(Json esito, valore_json(r));
      if (esito.value("righeApplicate", std::int64_t{-1}) != 1)
        return errore_banco("bench.unexpected_answer", "sync_applica_pull: " + r.testo.substr(0, 300));
      pull.push_back(r.ms);
    }
    // The pull's floor: the package the command has just applied, applied again.
    VLM_ASSEGNA(double t_pull, cronometra_lavoro([&]() -> Esito {
                  // The count is compared with `commit`, so the floor reads the backlog in full,
                  // and a pull that had altered it would be noticed.
                  VLM_ASSEGNA(std::int64_t letti, arretrato_leggi(db));
                  if (letti != commit) return errore_banco("bench.unexpected_floor", "another backlog");
                  VLM_ASSEGNA(Json pacchetto, pacchetto_nuovo_leggi(db, p.hub));
                  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
                  Esito e = [&]() -> Esito {
                    for (const Json& riga : membro(pacchetto, "righe")) {
                      const Json& dopo = membro(riga, "after");
                      // The row is found by global identifier and RETURNING gives its id in this
                      // file, which the audit row needs. A hazard that is not there returns no
                      // row, which is treated as an error.
                      VLM_ASSEGNA(Istruzione u, prepara(db,
                                                        "UPDATE hazard SET description = ?1, updated_at = ?2 "
                                                        "WHERE global_uid = ?3 RETURNING id"));
                      VLM_PROVA(lega(u.get(), 1, membro(dopo, "description")));
                      VLM_PROVA(lega(u.get(), 2, membro(dopo, "updated_at")));
                      VLM_PROVA(lega(u.get(), 3, membro(riga, "entityGlobalUid")));
                      if (sqlite3_step(u.get()) != SQLITE_ROW) return errore_sqlite(db, "hazard");
                      const std::int64_t rowid = sqlite3_column_int64(u.get(), 0);
                      // The id is taken first, since column values end with the statement. The
                      // update is complete by then: SQLite makes all the changes before it returns
                      // the first RETURNING row.
                      u.reset();
                      VLM_ASSEGNA(Istruzione s, prepara(db,
                                                        "INSERT INTO audit_log (ts, user, version_uid, entity, "
                                                        "entity_id, entity_global_uid, action, before_json, "
                                                        "after_json) VALUES (?1, 'admin', NULL, 'hazard', ?2, ?3, "
                                                        "'update', ?4, ?5)"));
                      VLM_PROVA(lega(s.get(), 1, Json(adesso_testo())));
                      sqlite3_bind_int64(s.get(), 2, rowid);
                      VLM_PROVA(lega(s.get(), 3, membro(riga, "entityGlobalUid")));
                      VLM_PROVA(lega(s.get(), 4, Json(json_scrivi(membro(riga, "before")))));
                      VLM_PROVA(lega(s.get(), 5, Json(json_scrivi(dopo))));
                      VLM_PROVA(esegui_istruzione(s.get()));
                    }
                    const Json& meta = membro(pacchetto, "meta");
                    VLM_ASSEGNA(Istruzione registra,
                                prepara(db,
                                        "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, "
                                        "from_user_global_uid, created_at, content_hash, signature, applied_at, "
                                        "hub_revision) VALUES (?1, NULL, ?3, ?4, ?5, '', '', ?6, NULL)"));
                    // A new identifier and not the package's own, because the command has just
                    // applied this same package and the floor's row must not collide with one
                    // recorded for it. The SQL has no ?2, so the bindings go from 1 to 3.
                    VLM_PROVA(lega(registra.get(), 1, Json(global_uid_nuovo())));
                    VLM_PROVA(lega(registra.get(), 3, membro(meta, "projectFingerprint")));
                    VLM_PROVA(lega(registra.get(), 4, membro(meta, "fromUserGlobalUid")));
                    VLM_PROVA(lega(registra.get(), 5, membro(meta, "createdAt")));
                    VLM_PROVA(lega(registra.get(), 6, Json(adesso_testo())));
                    VLM_PROVA(esegui_istruzione(registra.get()));
                    return esegui(db, "UPDATE hub_sync_state SET last_pull_at = '" + adesso_testo() + "'");
                  }();
                  if (e.ok()) e = esegui(db, "COMMIT");
                  if (!e.ok()) (void)esegui(db, "ROLLBACK");
                  return e;
                }));
    pull_base.push_back(t_pull);
    // The save's floor: the audit rows the save wrote, read beforehand, written anew.
    VLM_ASSEGNA(Istruzione leggi, prepara(db,
                                          "SELECT ts, user, user_global_uid, entity, entity_id, entity_global_uid, "
                                          "action, before_json, after_json FROM audit_log WHERE version_uid = ?1 "
                                          "ORDER BY id"));
    // Selects the backlog by the version the save reported. The rows added by the pull's floor
    // have a NULL version_uid and stay out.
    VLM_PROVA(lega(leggi.get(), 1, salvata["versionUid"]));
    std::vector<std::vector<Json>> voci;
    while (sqlite3_step(leggi.get()) == SQLITE_ROW) {
      std::vector<Json> v;
      // The nine columns are read in the order of the first nine parameters of the INSERT below,
      // so value i goes to parameter i + 1. A column added to one list must be added to the other
      // at the same place.
      for (int i = 0; i < 9; ++i) v.push_back(valore_colonna(leggi.get(), i));
      voci.push_back(std::move(v));
    }
    leggi.reset();
    // This floor has to run after the pull's: its rows have a local_seq and no pushed_in_package,
    // so arretrato_leggi would count them too and find 200 commits in place of 100.
    VLM_ASSEGNA(double t_salva, cronometra_lavoro([&]() -> Esito {
                  const std::string uid = global_uid_nuovo();
                  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
                  Esito e = [&]() -> Esito {
                    VLM_ASSEGNA(Istruzione versione,
                                prepara(db,
                                        "INSERT INTO version (version_uid, created_at, author, message, origin) "
                                        "VALUES (?1, ?2, 'Administrator', 'Raw floor', 'locale')"));
                    VLM_PROVA(lega(versione.get(), 1, Json(uid)));
                    VLM_PROVA(lega(versione.get(), 2, Json(adesso_testo())));
                    VLM_PROVA(esegui_istruzione(versione.get()));
                    // Read inside the write transaction, so no other writer can take the same
                    // numbers. The new rows go on from the highest: after 100 the first one gets
                    // 101. An empty log starts from 1.
                    VLM_ASSEGNA(std::int64_t seq, intero(db, "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log"));
                    VLM_ASSEGNA(Istruzione scrivi,
                                prepara(db,
                                        "INSERT INTO audit_log (ts, user, user_global_uid, entity, entity_id, "
                                        "entity_global_uid, action, before_json, after_json, version_uid, "
                                        "local_seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"));
                    for (const auto& v : voci) {
                      for (std::size_t i = 0; i < v.size(); ++i)
                        VLM_PROVA(lega(scrivi.get(), static_cast<int>(i) + 1, v[i]));
                      VLM_PROVA(lega(scrivi.get(), 10, Json(uid)));
                      sqlite3_bind_int64(scrivi.get(), 11, ++seq);
                      VLM_PROVA(esegui_istruzione(scrivi.get()));
                    }
                    return successo();
                  }();
                  if (e.ok()) e = esegui(db, "COMMIT");
                  if (!e.ok()) (void)esegui(db, "ROLLBACK");
                  return e;
                }));
    salva_base.push_back(t_salva);
    b.db.reset();
    VLM_PROVA(b.sessione->chiudi());
    std::error_code ec;
    // Removed once both the connection and the process are closed, so that the clones of
    // successive runs do not pile up. A failed removal is ignored, as each run has a file name of
    // its own.
    fs::remove(b.file, ec);
  }
  // Each run adds one time to each of the four lists, so all the medians rest on the same `corse`
  // runs.
  MedianeArretrato x{{mediana(salva), mediana(salva_base), corse}, {mediana(pull), mediana(pull_base), corse}};
  if (misurate) *misurate = x;
  tabella.push_back(riga_rapporto("versione_salva", fmt::format("{} changes, the backlog", commit), x.salva,
                                  "the same audit rows written under a new version, one transaction", 3));
  tabella.push_back(riga_rapporto("sync_applica_pull", fmt::format("1 incoming, {} unpushed", commit), x.pull,
                                  "backlog read once (images parsed), package (hash+signature); one transaction: "
                                  "row + audit row, package row, state",
                                  3));
  p.a.db.reset();
  return p.a.sessione->chiudi();
}

// The list of the newest versions (versioni_elenco with its default limit) on a project whose
// newest 500 versions hold two commits each, and which holds before them `storici` more
// commits in versions of 100 (written directly, as a long history leaves them). Beside the
// floor of reading those 500 versions and writing them as JSON.
Esito misura_versioni(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t storici,
                      std::int64_t mostrate, Mediane* misurate, std::int64_t* righe) {
  const std::string serie = fmt::format("versioni_{}", storici);
  VLM_ASSEGNA(Progetto p, progetto_costruisci(amb, serie, 10, 0));
  avanzamento(fmt::format("measuring the version list on {} older commits", storici));
  sqlite3* db = p.db.get();
  {
    VLM_ASSEGNA(Istruzione versione, prepara(db,
                                             "INSERT INTO version (version_uid, created_at, author, message, origin) "
                                             "VALUES (?1, ?2, 'Administrator', ?3, 'locale')"));
    // Entity id and global identifier come from the hazard's own row, and ?2 serves as both the
    // before and the after image. An id that matched no hazard would insert nothing without an
    // error, so the ids are read from the table.
    VLM_ASSEGNA(Istruzione scrivi, prepara(db,
                                           "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, "
                                           "action, before_json, after_json, version_uid, local_seq) SELECT ?1, "
                                           "'admin', 'hazard', id, global_uid, 'update', ?2, ?2, ?3, ?4 FROM hazard "
                                           "WHERE id = ?5"));
    VLM_ASSEGNA(std::vector<std::int64_t> id, interi(db, "SELECT id FROM hazard ORDER BY id"));
    VLM_ASSEGNA(std::int64_t seq, intero(db, "SELECT COALESCE(MAX(local_seq), 0) FROM audit_log"));
    // A little over 400 bytes, stored twice in each audit row, so that a version list which went
    // through the older commits would show it in its time.
    const std::string immagine = json_scrivi(Json{{"description", std::string(400, 'x')}, {"title", "Hazard"}});
    const std::string adesso = adesso_testo();
    auto versione_scrivi = [&](std::int64_t commit, std::int64_t n) -> Esito {
      const std::string uid = global_uid_nuovo();
      VLM_PROVA(lega(versione.get(), 1, Json(uid)));
      VLM_PROVA(lega(versione.get(), 2, Json(adesso)));
      VLM_PROVA(lega(versione.get(), 3, Json(fmt::format("Version {}", n))));
      VLM_PROVA(esegui_istruzione(versione.get()));
      for (std::int64_t i = 0; i < commit; ++i) {
        VLM_PROVA(lega(scrivi.get(), 1, Json(adesso)));
        VLM_PROVA(lega(scrivi.get(), 2, Json(immagine)));
        VLM_PROVA(lega(scrivi.get(), 3, Json(uid)));
        sqlite3_bind_int64(scrivi.get(), 4, ++seq);
        // Goes round the hazards: with 10 of them a version of 100 commits touches each one ten
        // times, and a version of two touches the first two. The list of ids must not be empty, or
        // the remainder would divide by zero.
        sqlite3_bind_int64(scrivi.get(), 5, id[static_cast<std::size_t>(i) % id.size()]);
        VLM_PROVA(esegui_istruzione(scrivi.get()));
      }
      return successo();
    };
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    Esito e;
    // The last version takes what is left: `storici` 250 gives versions of 100, 100 and 50, and 0
    // gives none.
    for (std::int64_t n = 0; e.ok() && n * 100 < storici; ++n)
      e = versione_scrivi(std::min<std::int64_t>(100, storici - n * 100), n);
    // Written after the long history so that they get the higher ids, which put them first in a
    // list ordered by id descending. The numbers in their messages start again from 0; the
    // version_uid tells them apart.
    for (std::int64_t n = 0; e.ok() && n < mostrate; ++n) e = versione_scrivi(2, n);
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
  }
  VLM_ASSEGNA(std::int64_t n_righe, intero(db, "SELECT COUNT(*) FROM audit_log"));
  if (righe) *righe = n_righe;
  VLM_ASSEGNA(std::int64_t n_versioni, intero(db, "SELECT COUNT(*) FROM version"));
  // The project has versions from its construction as well, so the expected length comes from the
  // table and not from `mostrate`; above 500 versions the list stops at 500.
  const std::int64_t attese = std::min<std::int64_t>(500, n_versioni);
  auto per_comando = [&](int) -> Risultato<double> {
    Risposta r;
    Json args = Json::object();
    // An explicit null leaves the command to its default limit, and the check below expects that
    // default to be 500, the LIMIT written into the floor's query.
    args["limite"] = nullptr;
    VLM_PROVA(comando(*p.sessione, "versioni_elenco", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (static_cast<std::int64_t>(esito.size()) != attese)
      return errore_banco("bench.unexpected_answer", "versioni_elenco: " + r.testo.substr(0, 300));
    return r.ms;
  };
  VLM_ASSEGNA(Istruzione elenco, prepara(db,
                                         "SELECT version_uid, created_at, author, message, origin FROM version ORDER "
                                         "BY id DESC LIMIT 500"));
  const std::vector<int> ordine = ordine_colonne(elenco.get());
  auto per_base = [&](int) -> Risultato<double> {
    return cronometra_lavoro([&]() -> Esito {
      std::string out;
      VLM_PROVA(righe_scrivi(elenco.get(), ordine, out));
      if (out.empty()) return errore_banco("bench.unexpected_floor", "no versions");
      return successo();
    });
  };
  // At least three measured runs even in the smallest sizes, so that one slow run does not decide
  // the median, after two unmeasured ones for each side. The full sizes give 51.
  VLM_ASSEGNA(Mediane m, alterna(std::max(3, amb.dim.corse), 2, per_comando, per_base));
  if (misurate) *misurate = m;
  tabella.push_back(riga_rapporto("versioni_elenco", fmt::format("{} audit rows", n_righe), m,
                                  "the newest 500 versions read and written as JSON", 20));
  // Finalised before the connection it was prepared on is closed, and the connection before the
  // process that shares its file.
  elenco.reset();
  p.db.reset();
  return p.sessione->chiudi();
}

}  // namespace vlm::banco
