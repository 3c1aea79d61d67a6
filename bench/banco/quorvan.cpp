// The Quorvan export preview and import.
#include "aree.h"

#include "zip/scrittore.h"

namespace vlm::banco {

namespace {

// An export of `voci` items, a fifth hazards but at most 1,000 (the three-digit
// numbering of renumbered hazards ends at 999) and the rest cause-and-effect matrices; a
// quarter of the codes repeat an earlier one or are empty, so that the import renumbers them.
Json export_genera(std::int64_t voci) {
  Json pericoli = Json::array();
  Json matrici = Json::array();
  const std::int64_t n_pericoli = std::min<std::int64_t>(voci / 5, 1000);
  for (std::int64_t i = 0; i < voci; ++i) {
    const bool pericolo = i < n_pericoli;
    const std::int64_t k = pericolo ? i : i - n_pericoli;
    std::string codice;
    if (k % 4 == 1) {
      codice = "";  // empty
    } else if (k % 4 == 3) {
      codice = pericolo ? fmt::format("HZ{:03d}-{:02d}", (k - 1) % 999 + 1, ((k - 1) / 999) % 100)
                        : fmt::format("C-{}", k - 1);  // repeats the item before the one before
    } else {
      codice = pericolo ? fmt::format("HZ{:03d}-{:02d}", k % 999 + 1, (k / 999) % 100) : fmt::format("C-{}", k);
    }
    Json v = Json::object();
    if (pericolo) {
      v["hazard_id"] = codice;
      v["title"] = fmt::format("Overpressure case {}", k);
      v["description"] = "Blocked outlet of the separator";
      v["severity"] = k % 5 + 1;
      v["likelihood"] = (k / 5) % 5 + 1;
      v["status"] = "draft";
      v["created_by"] = fmt::format("user{}", k % 7);
      pericoli.push_back(std::move(v));
    } else {
      v["matrix_id"] = codice;
      v["cause_description"] = fmt::format("High pressure case {}", k);
      v["effect_description"] = "Close XV-101";
      v["sil_target"] = k % 4;
      v["input_voting_required"] = "1oo2";
      v["status"] = "draft";
      matrici.push_back(std::move(v));
    }
  }
  Json progetto = Json::object();
  progetto["name"] = "Benchmark import";
  progetto["project_code"] = "BENCH-Q";
  progetto["safety_engineer"] = "user0";
  Json radice = Json::object();
  radice["project"] = std::move(progetto);
  radice["hazards"] = std::move(pericoli);
  radice["cne_matrices"] = std::move(matrici);
  return radice;
}

Esito zip_scrivi(const fs::path& file, const Json& dati) {
  VLM_ASSEGNA(ScrittoreZip z, ScrittoreZip::crea(file, DataOraZip{2026, 1, 1, 0, 0, 0}));
  VLM_PROVA(z.aggiungi("project_data.json", json_scrivi(dati)));
  return z.chiudi();
}

}  // namespace

// The preview and the import of a generated export through vlm-cmd, beside plain SQLite
// inserts of the same rows (with the codes already decided) into a copy of an empty
// project file, in one transaction.
Esito misura_quorvan(const Ambiente& amb, std::vector<RigaTabella>& tabella) {
  const std::int64_t voci = amb.dim.voci_import;
  const std::string nome = fmt::format("{} items", voci);
  avanzamento("measuring the Quorvan import of " + nome);
  const Json dati = export_genera(voci);
  const fs::path archivio = amb.cartella / "quorvan.zip";
  VLM_PROVA(zip_scrivi(archivio, dati));
  const fs::path archivio_vuoto = amb.cartella / "quorvan_vuoto.zip";
  Json vuoto = Json::object();
  vuoto["project"] = Json::object();
  VLM_PROVA(zip_scrivi(archivio_vuoto, vuoto));

  VLM_ASSEGNA(std::unique_ptr<ProcessoComandi> p, ProcessoComandi::avvia(amb.vlm_cmd));
  // The empty project file that the floor copies, made by the import itself.
  const fs::path modello = amb.cartella / "quorvan_modello.velmaro";
  {
    Json args = Json::object();
    args["percorso"] = archivio_vuoto.string();
    args["destinazione"] = modello.string();
    VLM_PROVA(comando(*p, "quorvan_importa", std::move(args)));
  }

  // The floor: the same rows, inserted plainly.
  const std::string adesso = adesso_testo();
  int copie = 0;
  auto per_base = [&](int) -> Risultato<double> {
    const fs::path copia = amb.cartella / fmt::format("quorvan_base_{}.velmaro", copie++);
    const auto inizio = Orologio::now();
    std::error_code ec;
    fs::copy_file(modello, copia, ec);
    if (ec) return errore_banco("bench.copy", ec.message());
    VLM_ASSEGNA(Db grezzo, db_apri(copia));
    sqlite3* db = grezzo.get();
    VLM_ASSEGNA(Istruzione pericolo,
                prepara(db,
                        "INSERT INTO hazard (global_uid, hazard_id, title, description, severity, likelihood, "
                        "risk_level, sil_target, status, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'medium', 1, 'draft', ?7, ?7)"));
    VLM_ASSEGNA(Istruzione matrice,
                prepara(db,
                        "INSERT INTO ce_matrix (global_uid, matrix_id, cause_description, effect_description, "
                        "sil_target, input_voting_required, status, created_at, updated_at) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, '1oo2', 'draft', ?6, ?6)"));
    VLM_PROVA(esegui(db, "BEGIN IMMEDIATE"));
    std::int64_t n = 0;
    for (const auto& v : dati["hazards"]) {
      ++n;
      VLM_PROVA(lega(pericolo.get(), 1, global_uid_nuovo()));
      VLM_PROVA(lega(pericolo.get(), 2, fmt::format("HZ{:03d}-{:02d}", n % 999 + 1, (n / 999) % 100)));
      VLM_PROVA(lega(pericolo.get(), 3, v["title"]));
      VLM_PROVA(lega(pericolo.get(), 4, v["description"]));
      VLM_PROVA(lega(pericolo.get(), 5, v["severity"]));
      VLM_PROVA(lega(pericolo.get(), 6, v["likelihood"]));
      VLM_PROVA(lega(pericolo.get(), 7, adesso));
      VLM_PROVA(esegui_istruzione(pericolo.get()));
    }
    for (const auto& v : dati["cne_matrices"]) {
      ++n;
      VLM_PROVA(lega(matrice.get(), 1, global_uid_nuovo()));
      VLM_PROVA(lega(matrice.get(), 2, fmt::format("C-{}", n)));
      VLM_PROVA(lega(matrice.get(), 3, v["cause_description"]));
      VLM_PROVA(lega(matrice.get(), 4, v["effect_description"]));
      VLM_PROVA(lega(matrice.get(), 5, v["sil_target"]));
      VLM_PROVA(lega(matrice.get(), 6, adesso));
      VLM_PROVA(esegui_istruzione(matrice.get()));
    }
    VLM_PROVA(esegui(db, "COMMIT"));
    pericolo.reset();
    matrice.reset();
    grezzo.reset();
    return ms_da(inizio);
  };

  Risposta r;
  std::int64_t creati = 0;
  auto per_anteprima = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    VLM_PROVA(comando(*p, "quorvan_anteprima", std::move(args), r));
    return r.ms;
  };
  int importati = 0;
  auto per_import = [&](int) -> Risultato<double> {
    Json args = Json::object();
    args["percorso"] = archivio.string();
    args["destinazione"] = (amb.cartella / fmt::format("quorvan_{}.velmaro", importati++)).string();
    VLM_PROVA(comando(*p, "quorvan_importa", std::move(args), r));
    VLM_ASSEGNA(Json esito, valore_json(r));
    creati = esito["conteggi"].value("hazard", std::int64_t{0}) + esito["conteggi"].value("ce_matrix", std::int64_t{0});
    return r.ms;
  };
  const int corse = std::max(1, amb.dim.corse_pesanti);
  VLM_ASSEGNA(Mediane anteprima, alterna(corse, 0, per_anteprima, per_base));
  VLM_ASSEGNA(Mediane importa, alterna(corse, 0, per_import, per_base));
  VLM_PROVA(p->chiudi());
  if (creati != voci) return errore_banco("bench.quorvan", fmt::format("{} rows imported of {}", creati, voci));
  tabella.push_back(riga_rapporto("quorvan_anteprima", nome, anteprima, "raw inserts of the same rows", 50));
  tabella.push_back(riga_rapporto("quorvan_importa", nome, importa, "raw inserts of the same rows", 10));
  tabella.push_back(RigaTabella{"  absolute import", nome, importa.corse, ms_testo(importa.comando), "",
                                "quorvan_importa", "", "< 10000 ms", importa.comando < 10000});
  return successo();
}

}  // namespace vlm::banco
