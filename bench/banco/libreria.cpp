// The library ZIP exchange: export, preview and import.
#include "aree.h"

#include "core/testo.h"
#include "zip/lettore.h"
#include "zip/scrittore.h"

#include <set>

namespace vlm::banco {

namespace {

// A vlm-cmd of its own whose library is "libreria.vlmlib" in `configurazione`.
Risultato<std::unique_ptr<ProcessoComandi>> processo_con_libreria(const Ambiente& amb, const fs::path& configurazione) {
  fs::create_directories(configurazione);
  const std::string prima = std::getenv("VLM_CONFIG_DIR") ? std::getenv("VLM_CONFIG_DIR") : "";
  ::setenv("VLM_CONFIG_DIR", configurazione.c_str(), 1);
  auto p = ProcessoComandi::avvia(amb.vlm_cmd);
  ::setenv("VLM_CONFIG_DIR", prima.c_str(), 1);
  return p;
}

// Every row of a statement as JSON objects, the columns in ascending byte order.
std::vector<Json> righe_json(sqlite3_stmt* s, const std::vector<int>& ordine) {
  std::vector<Json> out;
  while (sqlite3_step(s) == SQLITE_ROW) {
    Json o = Json::object();
    for (int i : ordine) o[sqlite3_column_name(s, i)] = valore_colonna(s, i);
    out.push_back(std::move(o));
  }
  sqlite3_reset(s);
  return out;
}

// The floor of the export: the devices, the components and the documents read with one
// query per table, "devices.json" and "manifest.json" written with the program's JSON
// writer, and the same entries packed with the program's ZIP writer.
Esito libreria_esporta_lavoro(const fs::path& libreria, const fs::path& destinazione) {
  VLM_ASSEGNA(Db grezzo, db_apri(libreria));
  sqlite3* db = grezzo.get();
  VLM_ASSEGNA(ScrittoreZip w, ScrittoreZip::crea(destinazione, DataOraZip{2026, 1, 1, 0, 0, 0}));
  VLM_ASSEGNA(Istruzione dispositivi, prepara(db, "SELECT * FROM library_device ORDER BY manufacturer, model, id"));
  VLM_ASSEGNA(Istruzione componenti,
              prepara(db,
                      "SELECT c.*, d.global_uid AS device_uid FROM library_component c JOIN library_device d ON "
                      "d.id = c.device_id ORDER BY c.parent_id, c.sort_order, c.id"));
  VLM_ASSEGNA(Istruzione documenti, prepara(db, "SELECT * FROM library_document ORDER BY device_id, created_at, id"));
  VLM_ASSEGNA(Istruzione contenuto, prepara(db, "SELECT content FROM blob WHERE sha256 = ?1"));
  std::map<std::int64_t, Json> componenti_di;
  for (Json& k : righe_json(componenti.get(), ordine_colonne(componenti.get()))) {
    Json& a = componenti_di[k["parent_id"].get<std::int64_t>()];
    if (a.is_null()) a = Json::array();
    a.push_back(std::move(k));
  }
  std::map<std::int64_t, Json> documenti_di;
  std::set<std::string> file;
  for (Json& x : righe_json(documenti.get(), ordine_colonne(documenti.get()))) {
    file.insert(x["file_sha256"].get<std::string>());
    Json& a = documenti_di[x["device_id"].get<std::int64_t>()];
    if (a.is_null()) a = Json::array();
    a.push_back(std::move(x));
  }
  Json elenco = Json::array();
  for (Json& d : righe_json(dispositivi.get(), ordine_colonne(dispositivi.get()))) {
    const std::int64_t id = d["id"].get<std::int64_t>();
    auto k = componenti_di.find(id);
    d["components"] = k == componenti_di.end() ? Json::array() : std::move(k->second);
    auto x = documenti_di.find(id);
    d["documents"] = x == documenti_di.end() ? Json::array() : std::move(x->second);
    elenco.push_back(std::move(d));
  }
  Json manifest = Json::object();
  manifest["format"] = "velmaro-device-library";
  manifest["devices"] = elenco.size();
  manifest["files"] = file.size();
  Json radice = Json::object();
  radice["devices"] = std::move(elenco);
  VLM_PROVA(w.aggiungi("manifest.json", json_scrivi_indentato(manifest)));
  VLM_PROVA(w.aggiungi("devices.json", json_scrivi_indentato(radice)));
  for (const std::string& sha : file) {
    VLM_PROVA(lega(contenuto.get(), 1, sha));
    if (sqlite3_step(contenuto.get()) != SQLITE_ROW) return errore_sqlite(db, "SELECT content FROM blob");
    const std::string_view byte(static_cast<const char*>(sqlite3_column_blob(contenuto.get(), 0)),
                                static_cast<std::size_t>(sqlite3_column_bytes(contenuto.get(), 0)));
    VLM_PROVA(w.aggiungi("files/" + sha, byte));
    sqlite3_reset(contenuto.get());
  }
  VLM_PROVA(w.chiudi());
  return successo();
}

Risultato<double> libreria_esporta_grezza(const fs::path& libreria, const fs::path& destinazione) {
  return cronometra_lavoro([&] { return libreria_esporta_lavoro(libreria, destinazione); });
}

// The two JSON entries of an archive, read and parsed.
Risultato<std::pair<Json, Json>> archivio_libreria_leggi(const fs::path& archivio) {
  VLM_ASSEGNA(ArchivioZip a, ArchivioZip::apri(archivio));
  VLM_ASSEGNA(auto manifest, a.leggi_per_nome("manifest.json", 1u << 20));
  VLM_ASSEGNA(auto dispositivi, a.leggi_per_nome("devices.json", 1u << 30));
  if (!manifest || !dispositivi) return errore_banco("bench.archive", "a library archive without its entries");
  VLM_ASSEGNA(Json m, json_leggi(*manifest));
  VLM_ASSEGNA(Json d, json_leggi(*dispositivi));
  return std::make_pair(std::move(m), std::move(d));
}

// The members of an archive record that are columns of its table.
bool membro_colonna(const std::string& nome) {
  return nome != "id" && nome != "components" && nome != "documents" && nome != "device_uid" && nome != "parent_id" &&
         nome != "device_id";
}

// The floor of the preview: the archive read and parsed, each device looked up by
// manufacturer and model and by uid with statements prepared once, the answer written.
Esito libreria_anteprima_lavoro(const fs::path& libreria, const fs::path& archivio) {
  VLM_ASSEGNA(auto letto, archivio_libreria_leggi(archivio));
  VLM_ASSEGNA(Db grezzo, db_apri(libreria));
  sqlite3* db = grezzo.get();
  VLM_ASSEGNA(Istruzione per_modello, prepara(db,
                                              "SELECT id, device_type, is_composite FROM library_device WHERE "
                                              "manufacturer = ?1 AND model = ?2"));
  VLM_ASSEGNA(Istruzione per_uid,
              prepara(db, "SELECT id, device_type, is_composite FROM library_device WHERE global_uid = ?1"));
  Json voci = Json::array();
  for (const Json& d : membro(letto.second, "devices")) {
    VLM_PROVA(lega(per_modello.get(), 1, membro(d, "manufacturer")));
    VLM_PROVA(lega(per_modello.get(), 2, membro(d, "model")));
    const bool esiste = sqlite3_step(per_modello.get()) == SQLITE_ROW;
    sqlite3_reset(per_modello.get());
    VLM_PROVA(lega(per_uid.get(), 1, membro(d, "global_uid")));
    const bool uid_usato = sqlite3_step(per_uid.get()) == SQLITE_ROW;
    sqlite3_reset(per_uid.get());
    Json v = Json::object();
    v["globalUid"] = membro(d, "global_uid");
    v["manufacturer"] = membro(d, "manufacturer");
    v["model"] = membro(d, "model");
    v["deviceType"] = membro(d, "device_type");
    v["stato"] = esiste ? "existing" : uid_usato ? "conflict" : "new";
    v["documenti"] = membro(d, "documents").size();
    voci.push_back(std::move(v));
  }
  Json o = Json::object();
  o["manifest"] = std::move(letto.first);
  o["voci"] = std::move(voci);
  const std::string risposta = json_scrivi(o);
  if (risposta.empty()) return errore_banco("bench.answer", "empty preview");
  return successo();
}

Risultato<double> libreria_anteprima_grezza(const fs::path& libreria, const fs::path& archivio) {
  return cronometra_lavoro([&] { return libreria_anteprima_lavoro(libreria, archivio); });
}

// The floor of the import into an empty library: the archive read and parsed, a copy of
// an empty library file, each device, document and distinct file content (checked
// against its hash) inserted with statements prepared once, in one transaction.
Esito libreria_importa_lavoro(const fs::path& vuota, const fs::path& libreria, const fs::path& archivio) {
  VLM_ASSEGNA(auto letto, archivio_libreria_leggi(archivio));
  VLM_ASSEGNA(ArchivioZip a, ArchivioZip::apri(archivio));
  std::error_code ec;
  fs::copy_file(vuota, libreria, fs::copy_options::overwrite_existing, ec);
  if (ec) return errore_banco("bench.copy", ec.message());
  VLM_ASSEGNA(Db grezzo, db_apri(libreria));
  sqlite3* db = grezzo.get();
  const Json& dispositivi = membro(letto.second, "devices");
  // One statement per table, for the column set of its first record.
  auto inserimento =
      [&](const char* tabella, const Json& modello,
          std::initializer_list<const char*> extra) -> Risultato<std::pair<Istruzione, std::vector<std::string>>> {
    std::vector<std::string> nomi;
    for (const auto& [k, v] : modello.items())
      if (membro_colonna(k)) nomi.push_back(k);
    std::string sql = fmt::format("INSERT INTO {} (", tabella);
    std::string segnaposti;
    std::size_t n = 0;
    for (const auto& k : nomi) {
      sql += (n ? ", " : "") + k;
      segnaposti += fmt::format("{}?{}", n ? ", " : "", n + 1);
      ++n;
    }
    for (const char* k : extra) {
      sql += fmt::format(", {}", k);
      segnaposti += fmt::format(", ?{}", ++n);
    }
    VLM_ASSEGNA(Istruzione s, prepara(db, sql + ") VALUES (" + segnaposti + ")"));
    return std::make_pair(std::move(s), std::move(nomi));
  };
  if (dispositivi.empty()) return successo();
  VLM_ASSEGNA(auto dispositivo, inserimento("library_device", dispositivi[0], {}));
  const Json* documento_modello = nullptr;
  for (const Json& d : dispositivi)
    if (!membro(d, "documents").empty()) documento_modello = &membro(d, "documents")[0];
  std::optional<std::pair<Istruzione, std::vector<std::string>>> documento;
  if (documento_modello) {
    VLM_ASSEGNA(auto x, inserimento("library_document", *documento_modello, {"device_id"}));
    documento = std::move(x);
  }
  VLM_ASSEGNA(Istruzione contenuto,
              prepara(db, "INSERT OR IGNORE INTO blob (sha256, size, content, created_at) VALUES (?1, ?2, ?3, ?4)"));
  const std::string adesso = adesso_testo();
  VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
  for (const Json& d : dispositivi) {
    int i = 0;
    for (const auto& k : dispositivo.second) VLM_PROVA(lega(dispositivo.first.get(), ++i, membro(d, k)));
    VLM_PROVA(esegui_istruzione(dispositivo.first.get()));
    const std::int64_t id = sqlite3_last_insert_rowid(db);
    for (const Json& x : membro(d, "documents")) {
      const std::string sha = membro(x, "file_sha256").get<std::string>();
      VLM_ASSEGNA(auto byte, a.leggi_per_nome("files/" + sha, 1u << 30));
      if (!byte) return errore_banco("bench.archive", "a document without its file");
      // A file is stored under its hash only once its content is known to have it.
      if (sha256_esadecimale(*byte) != sha)
        return errore_banco("bench.archive", "a file whose content is not its hash");
      VLM_PROVA(lega(contenuto.get(), 1, sha));
      sqlite3_bind_int64(contenuto.get(), 2, static_cast<sqlite3_int64>(byte->size()));
      sqlite3_bind_blob64(contenuto.get(), 3, byte->data(), byte->size(), SQLITE_STATIC);
      VLM_PROVA(lega(contenuto.get(), 4, adesso));
      VLM_PROVA(esegui_istruzione(contenuto.get()));
      int j = 0;
      for (const auto& k : documento->second) VLM_PROVA(lega(documento->first.get(), ++j, membro(x, k)));
      sqlite3_bind_int64(documento->first.get(), ++j, id);
      VLM_PROVA(esegui_istruzione(documento->first.get()));
    }
  }
  VLM_PROVA(esegui(db, "COMMIT"));
  return successo();
}

Risultato<double> libreria_importa_grezza(const fs::path& vuota, const fs::path& libreria, const fs::path& archivio) {
  return cronometra_lavoro([&] { return libreria_importa_lavoro(vuota, libreria, archivio); });
}

}  // namespace

// The library's exchange archive of `quanti` devices, with 50 documents or none: export,
// preview against the same library, and import into an empty library through vlm-cmd, each
// beside the raw floor of the same work; the export also beside the zip program packing the
// archive's own entries at its default compression. Without documents the figures are the
// devices' alone; with them, both sides also copy the same 50 large files.
Esito misura_zip_libreria(const Ambiente& amb, std::int64_t quanti, bool con_documenti,
                          std::vector<RigaTabella>& tabella) {
  const std::int64_t documenti = con_documenti ? std::clamp<std::int64_t>(quanti / 20, 2, 50) : 0;
  const std::string nome = fmt::format("{} devices, {} documents", quanti, documenti);
  avanzamento("measuring the library ZIP exchange of " + nome);
  const fs::path cartella = amb.cartella / fmt::format("libreria_zip_{}_{}", quanti, documenti);
  fs::create_directories(cartella);
  std::string csv = "device_type,manufacturer,model,part_number,description,lambda_du,lambda_dd,test_interval\n";
  static const char* const TIPI[] = {"input", "logic", "output"};
  for (std::int64_t i = 1; i <= quanti; ++i) {
    csv += fmt::format("{},Maker {:02d},Model {:05d},PN-{},\"Pressure transmitter, line {}\",{},{},12\n", TIPI[i % 3],
                       i % 97, i, i, i % 40, 100 + i % 50, 400 + i % 70);
  }
  VLM_PROVA(file_scrivi_atomico(cartella / "dispositivi.csv", csv));
  const fs::path libreria = cartella / "config" / "libreria.vlmlib";
  VLM_ASSEGNA(auto p, processo_con_libreria(amb, cartella / "config"));
  Json importa = Json::object();
  importa["percorso"] = (cartella / "dispositivi.csv").string();
  VLM_PROVA(comando(*p, "libreria_importa_csv", std::move(importa)));
  // Documents of 256 KiB each: text that compresses like a data sheet, not like zeros.
  for (std::int64_t d = 1; d <= documenti; ++d) {
    std::string testo;
    for (std::int64_t k = 0; testo.size() < 256 * 1024; ++k)
      testo +=
          fmt::format("Sheet {} line {}: range 0-{} bar, accuracy 0.{}%, output 4-20 mA\n", d, k, 10 + k % 400, k % 9);
    const fs::path f = cartella / fmt::format("scheda_{}.txt", d);
    VLM_PROVA(file_scrivi_atomico(f, testo));
    Json carica = Json::object();
    carica["deviceId"] = d * (quanti / documenti);
    carica["percorso"] = f.string();
    carica["dati"] = Json::object();
    VLM_PROVA(comando(*p, "libreria_documento_carica", std::move(carica)));
  }
  const fs::path archivio = cartella / "libreria.zip";
  const fs::path aperto = cartella / "aperto";
  const fs::path pavimento = cartella / "pavimento.zip";
  const int corse = std::max(1, amb.dim.corse_pesanti);
  Risposta r;
  auto per_comando = [&](int) -> Risultato<double> {
    fs::remove(archivio);
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "libreria_esporta_zip", std::move(args), r));
    return r.ms;
  };
  VLM_ASSEGNA(Mediane m,
              alterna(corse, 1, per_comando, [&](int) { return libreria_esporta_grezza(libreria, pavimento); }));
  tabella.push_back(riga_rapporto("libreria_esporta_zip", nome, m, "one query per table + the same archive", 1.5));
  // The same entries, unpacked once from the command's archive, packed again by zip.
  fs::remove_all(aperto);
  fs::create_directories(aperto);
  VLM_PROVA(programma_cronometra({"unzip", "-q", archivio.string(), "-d", aperto.string()}));
  auto per_zip = [&](int) -> Risultato<double> {
    fs::remove(pavimento);
    return programma_cronometra({"zip", "-q", "-r", pavimento.string(), aperto.string()});
  };
  VLM_ASSEGNA(m, alterna(corse, 1, per_comando, per_zip));
  tabella.push_back(riga_rapporto("  export vs zip", nome, m, "zip of the same files", 3));

  // The preview against the library the archive came from: every device is "existing".
  auto per_anteprima = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "libreria_anteprima_zip", std::move(args), r));
    return r.ms;
  };
  VLM_ASSEGNA(m, alterna(corse, 1, per_anteprima, [&](int) { return libreria_anteprima_grezza(libreria, archivio); }));
  tabella.push_back(riga_rapporto("libreria_anteprima_zip", nome, m, "archive parse + two lookups per device", 1.5));
  VLM_PROVA(p->chiudi());

  // The import into an empty library, made anew before each run.
  const fs::path config_import = cartella / "importa";
  const fs::path libreria_import = config_import / "libreria.vlmlib";
  VLM_ASSEGNA(auto q, processo_con_libreria(amb, config_import));
  VLM_PROVA(comando(*q, "libreria_info", Json::object()));
  const fs::path vuota = cartella / "vuota.vlmlib";
  fs::copy_file(libreria_import, vuota, fs::copy_options::overwrite_existing);
  // The command starts from a copy of the same empty library file as its floor.
  auto svuota = [&] {
    for (const char* coda : {"", "-journal", "-wal", "-shm"}) fs::remove(libreria_import.string() + coda);
    fs::copy_file(vuota, libreria_import);
  };
  auto per_import = [&](int) -> Risultato<double> {
    svuota();
    Json args = Json::object();
    args["percorso"] = archivio.string();
    args["modo"] = "skip";
    VLM_PROVA(comando(*q, "libreria_importa_zip", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    if (esito.value("creati", std::int64_t{-1}) != quanti)
      return errore_banco("bench.unexpected_answer", "libreria_importa_zip: " + json_scrivi(esito));
    return r.ms;
  };
  const fs::path libreria_grezza = cartella / "grezza.vlmlib";
  VLM_ASSEGNA(m, alterna(corse, 1, per_import,
                         [&](int) { return libreria_importa_grezza(vuota, libreria_grezza, archivio); }));
  VLM_PROVA(q->chiudi());
  tabella.push_back(riga_rapporto("libreria_importa_zip", nome, m, "archive parse + one transaction of inserts", 1.5));
  return successo();
}

}  // namespace vlm::banco
