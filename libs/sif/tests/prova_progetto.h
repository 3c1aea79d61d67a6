#pragma once
// A real project file for one test: migrated schema in a temporary folder, a project row,
// a safety engineer who writes (id 1), a second one (id 2) and a team member without
// write rights (id 3); the device services of the SIF layer registered.
#include "core/json.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/entita.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vlm::prove {

inline Attore attore_di(std::int64_t id) {
  Attore a;
  a.id = id;
  a.uid = "utente" + std::to_string(id);
  a.ruoli = {"safety_engineer"};
  return a;
}

class ProgettoProva : public ::testing::Test {
 protected:
  void SetUp() override {
    percorso = cartella / "prova.velmaro";
    c = ProgettoProvaCostruttore(percorso)
            .utente({.id = 1, .user_uid = "mrossi", .display_name = "Mario Rossi", .ruoli = {"safety_engineer"}})
            .utente({.id = 2, .user_uid = "lbianchi", .display_name = "Laura Bianchi", .ruoli = {"safety_engineer"}})
            .utente({.id = 3, .user_uid = "gverdi", .display_name = "Giulia Verdi", .ruoli = {"team_member"}})
            .righe(R"SQL(
INSERT INTO project (id, global_uid, name, project_code, created_at, updated_at)
  VALUES (1, 'p-1', 'Gas compression', 'GC-01', '2024-05-01T08:00:00.000000Z', '2024-05-01T08:00:00.000000Z');
)SQL")
            .costruisci()
            .c;
    sif_servizi_registra();
  }

  // A device created through the guarded entity layer; fails the test on an error.
  Json crea(const Json& dati, const Attore& chi = attore_di(1)) {
    auto r = entita_crea_esegui(c, chi, "device", dati);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : errore_json(r.errore()).dump());
    return r.ok() ? *r : Json();
  }
  std::int64_t crea_id(const Json& dati) { return crea(dati).value("id", std::int64_t{0}); }

  // A simple device with the given members laid over a minimal valid row (each with a
  // model of its own).
  Json semplice(Json extra = json_oggetto()) {
    Json d = {{"device_type", "input"},
              {"manufacturer", "Acme"},
              {"model", "PT-" + std::to_string(++modelli)},
              {"sil_capable", 2}};
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return d;
  }

  Json aggiorna(std::int64_t id, const Json& dati, const Attore& chi = attore_di(1)) {
    auto r = entita_aggiorna_esegui(c, chi, "device", id, dati);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : errore_json(r.errore()).dump());
    return r.ok() ? *r : Json();
  }

  Json leggi(std::int64_t id, std::string_view tabella = "device") {
    auto r = entita_carica(c, tabella, id);
    EXPECT_TRUE(r.ok());
    return r.ok() ? *r : Json();
  }

  std::int64_t conta(const std::string& sql) {
    auto n = intero_seleziona(c, sql);
    EXPECT_TRUE(n.ok());
    return n.ok() ? *n : -1;
  }

  bool segnato(std::int64_t id) {
    return conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'device' AND entity_id = " + std::to_string(id)) ==
           1;
  }

  int modelli = 0;
  CartellaTemporanea cartella;
  std::filesystem::path percorso;
  Connessione c;
};

}  // namespace vlm::prove
