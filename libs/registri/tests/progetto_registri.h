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
    servizi_dispositivi_finti_registra();
    c = ProgettoProvaCostruttore(cartella / "p.velmaro")
            .utente({.id = 1, .user_uid = "admin", .display_name = "Administrator", .ruoli = {"amministratore"}})
            .utente({.id = 2, .user_uid = "pm", .display_name = "Paola Manager", .ruoli = {"project_manager"}})
            .utente({.id = 3, .user_uid = "se", .display_name = "Sergio Engineer", .ruoli = {"safety_engineer"}})
            .utente({.id = 4, .user_uid = "tm", .display_name = "Tina Member", .ruoli = {"team_member"}})
            .costruisci()
            .c;
  }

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

  OrologioFisso orologio{orologio_registri};
  CartellaTemporanea cartella;
  Connessione c;
};

}  // namespace vlm::prove
