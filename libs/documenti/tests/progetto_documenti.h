#pragma once
// A real project file for the safety-document tests: created as the program creates one
// (the built-in templates seeded, the administrator with id 1), with three more users:
// a project manager (2), a team member (3) and a safety engineer (4).
#include "core/json.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/progetto.h"
#include "documenti/servizi.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {

class ProgettoDocumenti : public ::testing::Test {
 protected:
  void SetUp() override {
    documenti_servizi_registra();
    servizi_dispositivi_finti_registra();
    auto r = progetto_crea_db(cartella / "p.velmaro", nuovo_progetto("en"));
    ASSERT_TRUE(r.ok()) << errore_testo(r.errore());
    c = std::move(*r);
    esegui(R"SQL(
INSERT INTO user_profile (id, global_uid, user_uid, display_name, job_title, active) VALUES
  (2, 'u-2', 'pmanager', 'Paola Manager', 'Project lead', 1),
  (3, 'u-3', 'tmember', 'Tino Member', '', 1),
  (4, 'u-4', 'sengineer', 'Sara Engineer', 'SIS | lead', 1);
INSERT INTO user_role (user_profile_id, role, global_uid) VALUES
  (2, 'project_manager', 'r-2'), (3, 'team_member', 'r-3'), (4, 'safety_engineer', 'r-4'),
  (4, 'team_member', 'r-4b');
)SQL");
  }

  void esegui(const std::string& sql) {
    const Esito e = c.esegui(sql);
    ASSERT_TRUE(e.ok()) << errore_testo(e.errore()) << "\n" << sql;
  }

  // Inserts one row with its stamps; `colonne` and `valori` are SQL lists.
  void riga(const std::string& tabella, const std::string& colonne, const std::string& valori) {
    esegui("INSERT INTO " + tabella + " (global_uid, created_at, updated_at, " + colonne +
           ") VALUES (lower(hex(randomblob(16))), '2024-01-01T00:00:00.000000Z', '2024-01-01T00:00:00.000000Z', " +
           valori + ")");
  }

  static Attore attore(std::int64_t id) {
    Attore a;
    a.id = id;
    a.uid = "u" + std::to_string(id);
    return a;
  }

  std::int64_t conta(const std::string& sql) { return prove::conta(c, sql); }

  CartellaTemporanea cartella;
  Connessione c;
};

}  // namespace vlm::prove
