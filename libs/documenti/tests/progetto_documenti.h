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
    c = ProgettoProvaCostruttore(cartella / "p.velmaro")
            .creato(nuovo_progetto("en"))
            .utente({.id = 2,
                     .user_uid = "pmanager",
                     .display_name = "Paola Manager",
                     .job_title = "Project lead",
                     .ruoli = {"project_manager"}})
            .utente({.id = 3, .user_uid = "tmember", .display_name = "Tino Member", .ruoli = {"team_member"}})
            .utente({.id = 4,
                     .user_uid = "sengineer",
                     .display_name = "Sara Engineer",
                     .job_title = "SIS | lead",
                     .ruoli = {"safety_engineer", "team_member"}})
            .costruisci()
            .c;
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
