// The synchronisation pull from a hub: its preview and its apply.
#include "aree.h"

#include "core/cripto.h"
#include "core/testo.h"
#include "db/storia.h"

#include <map>
#include <set>

namespace vlm::banco {

namespace {

// The newest package file the hub has applied: the one the pull in progress brings in, with
// the hub revision its name begins with.
struct FilePacchetto {
  fs::path percorso;
  std::int64_t revisione = 0;
};
Risultato<FilePacchetto> pacchetto_ultimo(const fs::path& hub) {
  std::optional<fs::path> ultimo;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(hub / "applied", ec)) {
    if (e.path().extension() != ".json") continue;
    if (!ultimo || e.path().filename().string() > ultimo->filename().string()) ultimo = e.path();
  }
  if (ec || !ultimo) return errore_banco("bench.no_package", "the hub has no applied package");
  const std::string nome = ultimo->filename().string();
  FilePacchetto f{*ultimo, 0};
  try {
    f.revisione = std::stoll(nome.substr(0, nome.find('_')));
  } catch (const std::exception&) {
    return errore_banco("bench.no_package", "a package name without its revision: " + nome);
  }
  return f;
}

// What the project records of its hub, read as every pull reads it.
struct StatoLocale {
  fs::path cartella;
  std::int64_t nota = 0;
  std::string segreto;
  std::string impronta;
};
Risultato<StatoLocale> stato_locale_leggi(sqlite3* db) {
  StatoLocale s;
  {
    VLM_ASSEGNA(Istruzione q, prepara(db, "SELECT hub_folder, last_known_hub_revision FROM hub_sync_state LIMIT 1"));
    if (sqlite3_step(q.get()) != SQLITE_ROW || !sqlite3_column_text(q.get(), 0))
      return errore_banco("bench.not_connected", "the clone records no hub");
    s.cartella = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    s.nota = sqlite3_column_int64(q.get(), 1);
  }
  VLM_ASSEGNA(Istruzione q, prepara(db, "SELECT sync_secret, sync_fingerprint FROM project LIMIT 1"));
  if (sqlite3_step(q.get()) != SQLITE_ROW || !sqlite3_column_text(q.get(), 0) || !sqlite3_column_text(q.get(), 1))
    return errore_banco("bench.no_secret", "the clone has no synchronisation secret");
  s.segreto = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
  s.impronta = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
  return s;
}

// The hub's state file read and parsed: the revision the hub has reached.
Risultato<std::int64_t> stato_hub_leggi(const fs::path& hub) {
  VLM_ASSEGNA(std::string testo, file_leggi(hub / "hub_state.json"));
  VLM_ASSEGNA(Json stato, json_leggi(testo));
  if (!membro(stato, "revision").is_number_integer())
    return errore_banco("bench.unexpected_state", "the hub's state has no revision");
  return membro(stato, "revision").get<std::int64_t>();
}

// The package file read and parsed, and checked as any reader of a package checks it before
// trusting it: the project's fingerprint, the SHA-256 hash of the package's text and its
// HMAC-SHA-256 signature with the project's secret, both compared with those the file
// carries, and the schema version, table and action of every row. The whole file's object:
// the package beside its hash and signature.
Risultato<Json> pacchetto_leggi_verificato(const fs::path& file, const StatoLocale& s) {
  VLM_ASSEGNA(std::string testo, file_leggi(file));
  VLM_ASSEGNA(Json radice, json_leggi(testo));
  const Json& pacchetto = membro(radice, "package");
  const Json& meta = membro(pacchetto, "meta");
  if (membro(meta, "projectFingerprint") != Json(s.impronta))
    return errore_banco("bench.unexpected_package", "the package is of another project");
  // The package's text: what stands between its member's name and the hash after it.
  constexpr std::string_view apertura = "{\"package\":";
  const auto fine = testo.rfind(",\"contentHash\":");
  if (testo.compare(0, apertura.size(), apertura) != 0 || fine == std::string::npos || fine < apertura.size())
    return errore_banco("bench.unexpected_package", "the package's text cannot be found");
  const std::string_view corpo = std::string_view(testo).substr(apertura.size(), fine - apertura.size());
  if (Json(sha256_esadecimale(corpo)) != membro(radice, "contentHash"))
    return errore_banco("bench.unexpected_package", "the package's hash does not match");
  const Digest256 firma = hmac_sha256(s.segreto, corpo);
  if (Json(esadecimale(firma.data(), firma.size())) != membro(radice, "signature"))
    return errore_banco("bench.unexpected_package", "the package's signature does not match");
  if (membro(meta, "schemaVersion") != Json(1))
    return errore_banco("bench.unexpected_package", "the package's schema version is not 1");
  for (const Json& riga : membro(pacchetto, "righe")) {
    const Json& azione = membro(riga, "action");
    if (membro(riga, "entity") != Json("hazard") ||
        (azione != Json("create") && azione != Json("update") && azione != Json("delete")))
      return errore_banco("bench.unexpected_package", "a row of another kind: " + json_scrivi(riga));
  }
  return radice;
}

// The reads around the package that every pull makes under its lock: whether this file
// holds the package already, and this file's commits not yet pushed.
Esito letture_locali(sqlite3* db, const Json& pacchetto) {
  VLM_ASSEGNA(Istruzione noto, prepara(db, "SELECT COUNT(*) FROM sync_package WHERE package_uid = ?1"));
  VLM_PROVA(lega(noto.get(), 1, membro(membro(pacchetto, "meta"), "packageUid")));
  if (sqlite3_step(noto.get()) != SQLITE_ROW) return errore_sqlite(db, "sync_package");
  VLM_ASSEGNA(Istruzione locali, prepara(db,
                                         "SELECT local_seq, COALESCE(version_uid, ''), entity, entity_global_uid, "
                                         "action, before_json, after_json FROM audit_log WHERE local_seq IS NOT NULL "
                                         "AND pushed_in_package IS NULL ORDER BY local_seq"));
  std::string righe;
  const std::vector<int> ordine = ordine_colonne(locali.get());
  return righe_scrivi(locali.get(), ordine, righe);
}

// The hazard's references to other tables (column -> table), and a statement per table that
// gives the global identifier of a local row.
struct Riferimenti {
  std::map<std::string, std::string> tabelle;
  std::map<std::string, Istruzione> globale;  // by table
  std::map<std::string, Istruzione> locale;   // by table
};
Risultato<Riferimenti> riferimenti_leggi(sqlite3* db) {
  Riferimenti r;
  VLM_ASSEGNA(Istruzione q, prepara(db, "SELECT \"from\", \"table\" FROM pragma_foreign_key_list('hazard')"));
  while (sqlite3_step(q.get()) == SQLITE_ROW) {
    const std::string colonna = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 0));
    const std::string tabella = reinterpret_cast<const char*>(sqlite3_column_text(q.get(), 1));
    r.tabelle[colonna] = tabella;
    if (r.globale.count(tabella)) continue;
    VLM_ASSEGNA(Istruzione g, prepara(db, "SELECT global_uid FROM " + tabella + " WHERE id = ?1"));
    VLM_ASSEGNA(Istruzione l, prepara(db, "SELECT id FROM " + tabella + " WHERE global_uid = ?1"));
    r.globale.emplace(tabella, std::move(g));
    r.locale.emplace(tabella, std::move(l));
  }
  return r;
}

// The one value a statement bound with `chiave` gives, or null.
Risultato<Json> valore_unico(sqlite3_stmt* s, const Json& chiave) {
  VLM_PROVA(lega(s, 1, chiave));
  Json v(nullptr);
  if (sqlite3_step(s) == SQLITE_ROW) v = valore_colonna(s, 0);
  sqlite3_reset(s);
  return v;
}

// A package value as SQLite binds it: booleans as integers.
Json valore_legabile(const Json& v) { return v.is_boolean() ? Json(v.get<bool>() ? 1 : 0) : v; }

}  // namespace

// A pull of as many changed hazards as the middle project has, into a clone of the hub,
// beside floors of the same work done directly on the clone's file.
//
// Both floors read what the project records of its hub (folder, known revision, secret and
// fingerprint), the hub's state file, the names of its applied packages, and the newest
// package, checked by fingerprint, hash and signature; then whether the file holds that
// package already and the file's commits not yet pushed.
//
// The preview's floor does that in one read transaction, reads each incoming row's local
// row by its global identifier with its references turned into global identifiers (each
// looked up once), lists the fields the row changes whose local value differs, names each
// row by its label, lists the incoming versions and counts the unsaved changes, and writes
// the answer as JSON.
//
// The apply's floor first counts the unsaved changes and the packages left pending, reads
// the hub's state and the hub database's newest revision (opened read-only), then in one
// transaction: the reads above, the incoming versions recorded, and for each row its local
// row found by its global identifier, its image read before and after an update of the
// columns the package changes (references by their local identifier), and its audit row
// with both images; the package row with the package's own fields, hash and signature; the
// attachments the project lacks and the current SIL verifications read; the known revision
// and the time of the pull recorded. The floor applies the package the command has just
// applied, so its update leaves each row as it was: it writes the audit row the command
// writes for a changed row all the same. Its package row is recorded as applied, not
// pending, so that the next command has no pending package to settle on the floor's behalf.
Esito misura_pull(const Ambiente& amb, std::vector<RigaTabella>& tabella, std::int64_t quante, MedianePull* misurate,
                  std::int64_t pulled) {
  const std::string serie = pulled > 0 ? fmt::format("uno_{}", pulled) : fmt::format("pull_{}", quante);
  VLM_ASSEGNA(Progetto a, progetto_costruisci(amb, "sync_" + serie, std::max(quante, pulled), 0));
  avanzamento(fmt::format("measuring the pull of {} changed rows", quante));
  const std::string password = amb.password + "-hub";
  {
    Json args = Json::object();
    args["attuale"] = amb.password;
    args["nuova"] = password;
    VLM_PROVA(comando(*a.sessione, "cambia_password", std::move(args)));
  }
  VLM_PROVA(versione_salva(*a.sessione, "Before publishing"));
  const fs::path hub = amb.cartella / ("hub_" + serie);
  {
    Json args = Json::object();
    args["cartella"] = hub.string();
    VLM_PROVA(comando(*a.sessione, "sync_pubblica", std::move(args)));
  }
  // The clone, in a vlm-cmd of its own that keeps it open as a workstation does.
  const fs::path file_b = amb.cartella / fmt::format("sync_{}_clone.velmaro", serie);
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
  // The hazard's references, read once as the program reads its foreign keys once.
  VLM_ASSEGNA(Riferimenti rif, riferimenti_leggi(db));
  VLM_ASSEGNA(Istruzione non_salvate, prepara(db, "SELECT COUNT(*) FROM dirty_entity"));
  auto conta_non_salvate = [&]() -> Risultato<std::int64_t> {
    std::int64_t n = -1;
    if (sqlite3_step(non_salvate.get()) == SQLITE_ROW) n = sqlite3_column_int64(non_salvate.get(), 0);
    sqlite3_reset(non_salvate.get());
    if (n < 0) return errore_sqlite(db, "dirty_entity");
    return n;
  };

  // A pulled history: the other workstation changes `pulled` hazards, saves and pushes, and
  // the clone pulls them, so that its audit log holds as many pulled rows (untimed).
  if (pulled > 0) {
    VLM_ASSEGNA(std::vector<std::int64_t> tutti,
                interi(a.db.get(), fmt::format("SELECT id FROM hazard ORDER BY id LIMIT {}", pulled)));
    VLM_PROVA(modifiche_prepara(a.db.get(), tutti, 1000));
    VLM_PROVA(versione_salva(*a.sessione, "History"));
    VLM_PROVA(comando(*a.sessione, "sync_push", Json::object()));
    Json args = Json::object();
    args["risoluzioni"] = Json::array();
    args["escludi"] = Json::array();
    VLM_PROVA(comando(*b, "sync_applica_pull", std::move(args)));
  }
  VLM_ASSEGNA(std::int64_t righe_storia, intero(db, "SELECT COUNT(*) FROM audit_log"));
  const std::string etichetta = pulled > 0 ? fmt::format("{} incoming, {} audit rows", quante, righe_storia)
                                           : fmt::format("{} incoming rows", quante);
  if (misurate) misurate->righe_storia = righe_storia;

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
  auto anteprima_base = [&]() -> Risultato<std::string> {
    VLM_ASSEGNA(StatoLocale s, stato_locale_leggi(db));
    VLM_ASSEGNA(std::int64_t revisione_hub, stato_hub_leggi(s.cartella));
    VLM_ASSEGNA(FilePacchetto file, pacchetto_ultimo(s.cartella));
    if (file.revisione <= s.nota || file.revisione < revisione_hub)
      return errore_banco("bench.unexpected_package", "the preview's package is not the one to pull");
    VLM_ASSEGNA(Json radice, pacchetto_leggi_verificato(file.percorso, s));
    const Json& pacchetto = membro(radice, "package");
    VLM_PROVA(letture_locali(db, pacchetto));
    // Each reference's global identifier, looked up once for all the rows.
    std::map<std::pair<std::string, std::int64_t>, Json> globali;
    Json righe = Json::array();
    for (const Json& riga : membro(pacchetto, "righe")) {
      const Json& prima_pk = membro(riga, "before");
      const Json& dopo = membro(riga, "after");
      const bool eliminata = membro(riga, "action") == Json("delete");
      VLM_PROVA(lega(locale.get(), 1, membro(riga, "entityGlobalUid")));
      const bool esiste = sqlite3_step(locale.get()) == SQLITE_ROW;
      Json immagine = Json::object();
      if (esiste) {
        for (int i = 0; i < sqlite3_column_count(locale.get()); ++i) {
          const char* nome = sqlite3_column_name(locale.get(), i);
          Json v = valore_colonna(locale.get(), i);
          if (auto t = rif.tabelle.find(nome); t != rif.tabelle.end() && v.is_number_integer()) {
            auto [g, nuovo] = globali.try_emplace({t->second, v.get<std::int64_t>()});
            if (nuovo) {
              VLM_ASSEGNA(g->second, valore_unico(rif.globale.at(t->second).get(), v));
            }
            v = g->second;
          }
          immagine[nome] = std::move(v);
        }
      }
      sqlite3_reset(locale.get());
      Json campi = Json::array();
      if (!eliminata && dopo.is_object()) {
        for (const auto& [campo, valore] : dopo.items()) {
          if (prima_pk.is_object()) {
            auto it = prima_pk.find(campo);
            if (it != prima_pk.end() && json_uguali(*it, valore)) continue;
          }
          auto it = immagine.find(campo);
          const Json prima = it != immagine.end() ? *it : Json(nullptr);
          if (json_uguali(prima, valore)) continue;
          Json x = Json::object();
          x["campo"] = campo;
          x["valorePrima"] = prima;
          x["valoreDopo"] = valore;
          campi.push_back(std::move(x));
        }
      }
      Json x = Json::object();
      x["entity"] = membro(riga, "entity");
      x["entityGlobalUid"] = membro(riga, "entityGlobalUid");
      x["etichetta"] = entita_etichetta_di(dopo.is_object() ? dopo : immagine);
      x["eNuova"] = !esiste && !eliminata;
      x["eliminata"] = eliminata;
      x["campi"] = std::move(campi);
      x["inConflitto"] = false;
      righe.push_back(std::move(x));
    }
    Json versioni = Json::array();
    for (const Json& v : membro(pacchetto, "versioni")) {
      Json x = Json::object();
      x["revisione"] = file.revisione;
      x["versionUid"] = membro(v, "versionUid");
      x["autore"] = membro(v, "author");
      x["messaggio"] = membro(v, "message");
      x["data"] = membro(v, "createdAt");
      versioni.push_back(std::move(x));
    }
    VLM_ASSEGNA(std::int64_t non_salvate_n, conta_non_salvate());
    Json out = Json::object();
    out["pacchetti"] = 1;
    out["revisioneHub"] = file.revisione;
    out["versioni"] = std::move(versioni);
    out["righe"] = std::move(righe);
    out["conflitti"] = Json::array();
    out["modificheNonSalvate"] = non_salvate_n;
    return json_scrivi(out);
  };
  auto per_anteprima_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    VLM_PROVA(esegui(db, "BEGIN"));
    auto testo = anteprima_base();
    (void)esegui(db, "COMMIT");
    if (!testo.ok()) return std::move(testo).errore();
    if (testo->empty()) return errore_banco("bench.unexpected_answer", "empty preview");
    return ms_da(inizio);
  };
  VLM_ASSEGNA(Mediane m, alterna(corse, 1, per_anteprima, per_anteprima_base));
  if (misurate) misurate->anteprima = m;
  tabella.push_back(riga_rapporto("sync_anteprima_pull", etichetta, m,
                                  "one read transaction: state, hub state, package (hash+signature), replay check, "
                                  "unpushed rows, each row + its references, labels, JSON",
                                  2));

  // The apply: before each command run the other workstation pushes anew (untimed), so that
  // every run pulls one package of `quante` rows; the floor applies the newest package.
  VLM_ASSEGNA(Istruzione sospesi, prepara(db,
                                          "SELECT package_uid, created_at, content_hash FROM sync_package WHERE "
                                          "hub_revision IS NULL AND base_revision IS NOT NULL ORDER BY id"));
  VLM_ASSEGNA(Istruzione rowid_di, prepara(db, "SELECT rowid FROM hazard WHERE global_uid = ?1"));
  VLM_ASSEGNA(Istruzione immagine, prepara(db, "SELECT * FROM hazard WHERE rowid = ?1"));
  const std::vector<int> ordine_immagine = ordine_colonne(immagine.get());
  VLM_ASSEGNA(std::vector<std::string> colonne, colonne_tabella(db, "hazard"));
  const std::set<std::string> colonne_note(colonne.begin(), colonne.end());
  VLM_ASSEGNA(Istruzione versione, prepara(db,
                                           "INSERT OR IGNORE INTO version (version_uid, created_at, author, "
                                           "author_global_uid, message, origin) VALUES (?1, ?2, ?3, ?4, ?5, 'pull')"));
  VLM_ASSEGNA(Istruzione storia, prepara(db,
                                         "INSERT INTO audit_log (ts, user, user_global_uid, version_uid, entity, "
                                         "entity_id, entity_global_uid, action, before_json, after_json, local_seq) "
                                         "VALUES (?1, ?2, ?3, ?4, 'hazard', ?5, ?6, 'update', ?7, ?8, NULL)"));
  VLM_ASSEGNA(Istruzione registra, prepara(db,
                                           "INSERT INTO sync_package (package_uid, base_revision, "
                                           "project_fingerprint, from_user_global_uid, created_at, content_hash, "
                                           "signature, applied_at, hub_revision) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                                           "?8, ?9)"));
  VLM_ASSEGNA(Istruzione allegati, prepara(db,
                                           "SELECT h FROM (SELECT file_sha256 AS h FROM document WHERE file_sha256 IS "
                                           "NOT NULL UNION SELECT file_sha256 FROM srs_attachment WHERE file_sha256 IS "
                                           "NOT NULL UNION SELECT value FROM setting WHERE config_type = 'report' AND "
                                           "key = 'logo_sha256' AND value <> '') WHERE NOT EXISTS (SELECT 1 FROM blob "
                                           "b WHERE b.sha256 = h)"));
  VLM_ASSEGNA(Istruzione verifiche, prepara(db,
                                            "SELECT id, sif_id, is_current FROM sil_verification ORDER BY sif_id, "
                                            "verification_date DESC, revision_number DESC, global_uid DESC, id DESC"));
  VLM_ASSEGNA(Istruzione stato, prepara(db,
                                        "INSERT INTO hub_sync_state (project_fingerprint, last_known_hub_revision, "
                                        "last_pull_at) VALUES (?1, ?2, ?3) ON CONFLICT (project_fingerprint) DO "
                                        "UPDATE SET last_known_hub_revision = excluded.last_known_hub_revision, "
                                        "last_pull_at = excluded.last_pull_at"));
  // One update statement for each set of changed columns, prepared when first met.
  std::map<std::string, Istruzione> aggiornamenti;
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
  // Every statement run to its end and reset; the rows are read and dropped.
  auto scorri = [&](sqlite3_stmt* s) -> Esito {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) return errore_sqlite(db, sqlite3_sql(s));
    return successo();
  };
  // The image of the row `rowid` as the audit log stores it.
  auto immagine_leggi = [&](std::int64_t rowid, std::string& out) -> Esito {
    sqlite3_bind_int64(immagine.get(), 1, rowid);
    const int rc = sqlite3_step(immagine.get());
    if (rc == SQLITE_ROW) riga_scrivi(immagine.get(), ordine_immagine, out);
    sqlite3_reset(immagine.get());
    if (rc != SQLITE_ROW) return errore_banco("bench.unexpected_row", fmt::format("hazard {} is missing", rowid));
    return successo();
  };
  auto applica_base = [&](const StatoLocale& s, const FilePacchetto& file) -> Esito {
    VLM_ASSEGNA(Json radice, pacchetto_leggi_verificato(file.percorso, s));
    const Json& pacchetto = membro(radice, "package");
    VLM_PROVA(letture_locali(db, pacchetto));
    const std::string adesso = adesso_testo();
    std::map<std::string, const Json*> versioni;
    for (const Json& v : membro(pacchetto, "versioni")) {
      versioni[membro(v, "versionUid").get<std::string>()] = &v;
      VLM_PROVA(lega(versione.get(), 1, membro(v, "versionUid")));
      VLM_PROVA(lega(versione.get(), 2, membro(v, "createdAt")));
      VLM_PROVA(lega(versione.get(), 3, membro(v, "author")));
      VLM_PROVA(lega(versione.get(), 4, membro(v, "authorGlobalUid")));
      VLM_PROVA(lega(versione.get(), 5, membro(v, "message")));
      VLM_PROVA(esegui_istruzione(versione.get()));
    }
    std::string prima, dopo;
    for (const Json& riga : membro(pacchetto, "righe")) {
      const Json& guid = membro(riga, "entityGlobalUid");
      const Json& prima_pk = membro(riga, "before");
      const Json& dopo_pk = membro(riga, "after");
      VLM_PROVA(lega(rowid_di.get(), 1, guid));
      const bool trovata = sqlite3_step(rowid_di.get()) == SQLITE_ROW;
      const std::int64_t rowid = trovata ? sqlite3_column_int64(rowid_di.get(), 0) : 0;
      sqlite3_reset(rowid_di.get());
      if (!trovata || membro(riga, "action") != Json("update") || !dopo_pk.is_object())
        return errore_banco("bench.unexpected_package", "the floor applies updates of existing rows only");
      // The columns the package changes, in name order; references by their local identifier.
      std::string assegnazioni;
      std::vector<Json> valori;
      for (const auto& [nome, valore] : dopo_pk.items()) {
        if (nome == "id" || nome == "global_uid") continue;
        if (prima_pk.is_object()) {
          auto it = prima_pk.find(nome);
          if (it != prima_pk.end() && json_uguali(*it, valore)) continue;
        }
        if (!colonne_note.count(nome)) return errore_banco("bench.unexpected_package", "unknown column " + nome);
        Json v = valore_legabile(valore);
        if (auto t = rif.tabelle.find(nome); t != rif.tabelle.end()) {
          if (v.is_string()) {
            VLM_ASSEGNA(v, valore_unico(rif.locale.at(t->second).get(), v));
          } else {
            v = nullptr;
          }
        }
        valori.push_back(std::move(v));
        if (!assegnazioni.empty()) assegnazioni += ", ";
        assegnazioni += fmt::format("\"{}\" = ?{}", nome, valori.size());
      }
      if (valori.empty()) continue;
      prima.clear();
      VLM_PROVA(immagine_leggi(rowid, prima));
      auto it = aggiornamenti.find(assegnazioni);
      if (it == aggiornamenti.end()) {
        VLM_ASSEGNA(Istruzione u, prepara(db, fmt::format("UPDATE hazard SET {} WHERE rowid = ?{}", assegnazioni,
                                                          valori.size() + 1)));
        it = aggiornamenti.emplace(assegnazioni, std::move(u)).first;
      }
      sqlite3_stmt* u = it->second.get();
      for (std::size_t k = 0; k < valori.size(); ++k) VLM_PROVA(lega(u, static_cast<int>(k) + 1, valori[k]));
      sqlite3_bind_int64(u, static_cast<int>(valori.size()) + 1, rowid);
      VLM_PROVA(esegui_istruzione(u));
      dopo.clear();
      VLM_PROVA(immagine_leggi(rowid, dopo));
      // The command writes the audit row when the images differ; the floor reapplies what the
      // command applied, so it compares them and writes the row all the same.
      (void)(prima == dopo);
      const auto v = versioni.find(membro(riga, "versionUid").get<std::string>());
      static const Json senza_versione = Json::object();
      const Json& ver = v != versioni.end() ? *v->second : senza_versione;
      VLM_PROVA(lega(storia.get(), 1, v != versioni.end() ? membro(ver, "createdAt") : Json(adesso)));
      VLM_PROVA(lega(storia.get(), 2, membro(ver, "author")));
      VLM_PROVA(lega(storia.get(), 3, membro(ver, "authorGlobalUid")));
      VLM_PROVA(lega(storia.get(), 4, membro(riga, "versionUid")));
      sqlite3_bind_int64(storia.get(), 5, rowid);
      VLM_PROVA(lega(storia.get(), 6, guid));
      sqlite3_bind_text(storia.get(), 7, prima.data(), static_cast<int>(prima.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(storia.get(), 8, dopo.data(), static_cast<int>(dopo.size()), SQLITE_TRANSIENT);
      VLM_PROVA(esegui_istruzione(storia.get()));
    }
    // The package's own uid is recorded already by the command: the floor records its row
    // under a fresh one.
    const Json& meta = membro(pacchetto, "meta");
    VLM_PROVA(lega(registra.get(), 1, global_uid_nuovo()));
    VLM_PROVA(lega(registra.get(), 2, membro(meta, "baseRevision")));
    VLM_PROVA(lega(registra.get(), 3, membro(meta, "projectFingerprint")));
    VLM_PROVA(lega(registra.get(), 4, membro(meta, "fromUserGlobalUid")));
    VLM_PROVA(lega(registra.get(), 5, membro(meta, "createdAt")));
    VLM_PROVA(lega(registra.get(), 6, membro(radice, "contentHash")));
    VLM_PROVA(lega(registra.get(), 7, membro(radice, "signature")));
    VLM_PROVA(lega(registra.get(), 8, Json(adesso)));
    sqlite3_bind_int64(registra.get(), 9, file.revisione);
    VLM_PROVA(esegui_istruzione(registra.get()));
    VLM_PROVA(scorri(allegati.get()));
    VLM_PROVA(scorri(verifiche.get()));
    VLM_PROVA(lega(stato.get(), 1, Json(s.impronta)));
    sqlite3_bind_int64(stato.get(), 2, file.revisione);
    VLM_PROVA(lega(stato.get(), 3, Json(adesso_testo())));
    return esegui_istruzione(stato.get());
  };
  auto per_applica_base = [&](int) -> Risultato<double> {
    const auto inizio = Orologio::now();
    // Before the transaction: no unsaved changes, no pending package of this file, and the
    // hub's own revision, from its state file and from its database opened read-only.
    VLM_ASSEGNA(std::int64_t n, conta_non_salvate());
    if (n != 0) return errore_banco("bench.unexpected_state", "the clone has unsaved changes");
    VLM_PROVA(scorri(sospesi.get()));
    {
      VLM_ASSEGNA(StatoLocale s, stato_locale_leggi(db));
      VLM_ASSEGNA(std::int64_t revisione_hub, stato_hub_leggi(s.cartella));
      sqlite3* h = nullptr;
      const fs::path file_hub = s.cartella / "hub.velmaro";
      const int rc = sqlite3_open_v2(file_hub.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
      Db db_hub(h);
      if (rc != SQLITE_OK) return errore_sqlite(h, "open " + file_hub.string());
      VLM_ASSEGNA(Istruzione q, prepara(h, "SELECT MAX(hub_revision) FROM sync_package"));
      if (sqlite3_step(q.get()) != SQLITE_ROW || sqlite3_column_int64(q.get(), 0) < revisione_hub)
        return errore_banco("bench.unexpected_state", "the hub database is behind its state file");
    }
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    Esito e = [&]() -> Esito {
      VLM_ASSEGNA(StatoLocale s, stato_locale_leggi(db));
      VLM_ASSEGNA(std::int64_t revisione_hub, stato_hub_leggi(s.cartella));
      VLM_ASSEGNA(FilePacchetto file, pacchetto_ultimo(s.cartella));
      if (file.revisione < revisione_hub)
        return errore_banco("bench.unexpected_package", "the newest package is behind the hub's state");
      return applica_base(s, file);
    }();
    if (e.ok()) e = esegui(db, "COMMIT");
    if (!e.ok()) (void)esegui(db, "ROLLBACK");
    VLM_PROVA(e);
    return ms_da(inizio);
  };
  VLM_ASSEGNA(m, alterna(corse, 0, per_applica, per_applica_base));
  if (misurate) misurate->applica = m;
  tabella.push_back(riga_rapporto("sync_applica_pull", etichetta, m,
                                  "unsaved/pending checks, hub db revision; one transaction: package (hash+signature), "
                                  "versions, per row image+update+image+audit, package row, blob/SIL reads, state",
                                  2));
  for (Istruzione* s : {&non_salvate, &locale, &sospesi, &rowid_di, &immagine, &versione, &storia, &registra, &allegati,
                        &verifiche, &stato})
    s->reset();
  aggiornamenti.clear();
  rif = Riferimenti{};
  db_b.reset();
  VLM_PROVA(b->chiudi());
  VLM_PROVA(a.sessione->chiudi());
  return successo();
}

}  // namespace vlm::banco
