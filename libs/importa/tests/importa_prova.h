#pragma once
// A real project file created as the program creates one, ready to receive an import.
#include "db/progetto.h"
#include "documenti/servizi.h"
#include "importa/quorvan.h"
#include "importa/stato.h"
#include "prova/progetto.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

namespace vlm::prove {

class ProgettoImport : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    documenti_servizi_registra();
    sif_servizi_registra();
  }
  void SetUp() override {
    NuovoProgetto n;
    n.name = "Impianto";
    n.projectCode = "P-01";
    conn = ProgettoProvaCostruttore(dir / "p.velmaro").creato(n).costruisci().c;
  }

  // The import of the export data on the file (attachments from an empty archive).
  EsitoImport importa(const Json& dati) {
    auto r = import_transazione(conn, archivio, dati, true, true);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : json_scrivi(errore_json(r.errore())));
    return r.ok() ? std::move(r).valore() : EsitoImport{};
  }

  // A state on the file, as the import transaction builds it.
  std::unique_ptr<StatoImport> stato(const Json& dati = Json::object()) {
    auto a = amministratore_carica(conn);
    EXPECT_TRUE(a.ok());
    return std::make_unique<StatoImport>(*a, "2026-01-01T00:00:00.000000Z", conn, dati, archivio);
  }

  Json righe(const std::string& sql) {
    Json r = Json::array();
    auto q = Istruzione::prepara(conn, sql);
    if (!q.ok()) {
      ADD_FAILURE() << sql;
      return r;
    }
    for (;;) {
      auto p = q->passo();
      if (!p.ok() || !*p) break;
      Json riga = Json::array();
      for (int i = 0; i < q->colonne(); ++i) {
        if (q->nulla(i))
          riga.push_back(nullptr);
        else if (q->tipo_colonna(i) == SQLITE_INTEGER)
          riga.push_back(q->intero(i));
        else if (q->tipo_colonna(i) == SQLITE_FLOAT)
          riga.push_back(q->reale(i));
        else
          riga.push_back(q->testo(i));
      }
      r.push_back(riga);
    }
    return r;
  }

  CartellaTemporanea dir;
  Connessione conn;
  ArchivioExport archivio;
};

// The warnings as compact JSON texts, for exact comparisons.
inline std::vector<std::string> avvisi_testo(const std::vector<ProblemaImport>& p) {
  std::vector<std::string> t;
  for (const auto& x : p) t.push_back(json_scrivi(problema_import_json(x)));
  return t;
}

inline Json J(std::string_view testo) { return *json_leggi(testo); }

}  // namespace vlm::prove
