#pragma once
// A real project file for the register tests: migrated schema, the clock fixed at
// 2025-01-15 12:00 UTC, and four users: 1 administrator, 2 project manager, 3 safety
// engineer, 4 team member.
#include "core/tempo.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <string>

namespace vlm::prove {

inline IstanteSistema orologio_registri() { return {1736942400, 0}; }  // 2025-01-15T12:00:00Z

class ProgettoRegistri : public ::testing::Test {
 protected:
  void SetUp() override {
    orologio_imposta_per_prove(orologio_registri);
    servizi_dispositivi_finti_registra();
    c = file_progetto_migrato(cartella);
    sql(R"SQL(
INSERT INTO user_profile (id, global_uid, user_uid, display_name, active) VALUES
  (1, 'u-1', 'admin', 'Administrator', 1), (2, 'u-2', 'pm', 'Paola Manager', 1),
  (3, 'u-3', 'se', 'Sergio Engineer', 1), (4, 'u-4', 'tm', 'Tina Member', 1);
INSERT INTO user_role (user_profile_id, role, global_uid) VALUES
  (1, 'amministratore', 'r-1'), (2, 'project_manager', 'r-2'), (3, 'safety_engineer', 'r-3'),
  (4, 'team_member', 'r-4');
)SQL");
  }
  void TearDown() override { orologio_imposta_per_prove(nullptr); }

  void sql(const std::string& testo) {
    auto e = c.esegui(testo);
    ASSERT_TRUE(e.ok()) << errore_testo(e.errore()) << "\n" << testo;
  }

  // Inserts one row with the stamps and a fresh global_uid; returns its id.
  std::int64_t riga(const std::string& tabella, const std::string& colonne, const std::string& valori) {
    sql("INSERT INTO " + tabella + " (global_uid, created_at, updated_at, " + colonne + ") VALUES ('" +
        global_uid_nuovo() + "', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z', " + valori + ")");
    return sqlite3_last_insert_rowid(c.handle());
  }

  std::int64_t sif(const std::string& codice, const std::string& altro = "", const std::string& valori = "") {
    return riga("sif", "sif_id, title, sil_target" + (altro.empty() ? "" : ", " + altro),
                "'" + codice + "', 'Trip " + codice + "', 2" + (valori.empty() ? "" : ", " + valori));
  }

  static Attore chi(std::int64_t id) {
    Attore a;
    a.id = id;
    return a;
  }

  CartellaTemporanea cartella;
  Connessione c;
};

}  // namespace vlm::prove
