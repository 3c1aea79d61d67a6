#pragma once
// A migrated project file in a temporary folder for the entity-layer tests, with users
// of every role and the seeded rows of the fixed tables; the stand-in device services
// are registered.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/tempo.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/entita.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

namespace vlm::prove {

// A clock that moves one second on every reading, so that consecutive stamps differ.
inline IstanteSistema orologio_a_scatti() {
  static std::int64_t secondi = 1'750'000'000;
  return {secondi++, 250'000'000};
}

class ProgettoProva {
 public:
  ProgettoProva() {
    servizi_dispositivi_finti_registra();
    ProgettoProvaFile p = ProgettoProvaCostruttore(dir_ / "prova.velmaro")
                              .senza_attese_disco()
                              .utente({.user_uid = "admin", .ruoli = {"amministratore"}})
                              .utente({.user_uid = "pm", .ruoli = {"project_manager"}})
                              .utente({.user_uid = "se", .ruoli = {"safety_engineer"}})
                              .utente({.user_uid = "tm", .ruoli = {"team_member"}})
                              .righe(righe_iniziali())
                              .costruisci();
    c_ = std::move(p.c);
    amministratore = p.utenti[0];
    project_manager = p.utenti[1];
    safety_engineer = p.utenti[2];
    membro = p.utenti[3];
  }

  const Connessione& c() const { return c_; }

  void esegui(const std::string& sql) {
    auto e = c_.esegui(sql);
    if (!e.ok()) {
      ADD_FAILURE() << sql << ": " << errore_testo(e.errore());
      std::abort();
    }
  }

  std::int64_t intero(const std::string& sql) {
    auto r = intero_seleziona(c_, sql);
    if (!r.ok()) {
      ADD_FAILURE() << sql << ": " << errore_testo(r.errore());
      return -1;
    }
    return *r;
  }

  // A user with the given roles (the Attore carries the same roles, which the guard
  // must not rely on).
  Attore utente(const std::string& uid, const std::vector<std::string>& ruoli, bool attivo = true) {
    return utente_prova_inserisci(c_, {.user_uid = uid, .active = attivo, .ruoli = ruoli});
  }

  // A row created by the administrator through the entity layer; its id, or 0 after
  // failing the test.
  std::int64_t crea(const char* tabella, const Json& dati) {
    auto r = entita_crea_esegui(c_, amministratore, tabella, dati);
    if (!r.ok()) {
      ADD_FAILURE() << tabella << ": " << errore_testo(r.errore());
      return 0;
    }
    return (*r)["id"].get<std::int64_t>();
  }

  // The change list in the order of first change.
  std::vector<std::pair<std::string, std::int64_t>> segnati() {
    std::vector<std::pair<std::string, std::int64_t>> out;
    auto s = Istruzione::prepara(c_, "SELECT entity, entity_id FROM dirty_entity ORDER BY rowid");
    if (!s.ok()) return out;
    while (s->passo().valore()) out.emplace_back(s->testo(0), s->intero(1));
    return out;
  }
  bool segnato(const std::string& tabella, std::int64_t id) {
    return intero("SELECT COUNT(*) FROM dirty_entity WHERE entity = '" + tabella +
                  "' AND entity_id = " + std::to_string(id)) == 1;
  }
  void svuota_segnati() { esegui("DELETE FROM dirty_entity"); }

  Attore amministratore, project_manager, safety_engineer, membro;

 private:
  // The project row, the risk matrix (level and SIL target by severity + likelihood),
  // the LOPA target frequencies (1e-(severity + 1)) and the two safety documents.
  static std::string righe_iniziali() {
    std::string sql =
        "INSERT INTO project (global_uid, name, project_code, sync_secret, created_at, updated_at) "
        "VALUES (uuid_v7(), 'Impianto', 'P-1', 'segreto-locale', '2024-01-01T00:00:00.000000Z', "
        "'2024-01-01T00:00:00.000000Z');\n";
    for (int s = 1; s <= 5; ++s) {
      for (int l = 1; l <= 5; ++l) {
        int somma = s + l;
        const char* livello = somma <= 4 ? "low" : somma <= 6 ? "medium" : somma <= 8 ? "high" : "very_high";
        int sil = somma <= 4 ? 0 : somma <= 6 ? 1 : somma <= 8 ? 2 : 3;
        sql +=
            "INSERT INTO risk_matrix (global_uid, severity, likelihood, risk_level, sil_target) VALUES (uuid_v7(), " +
            std::to_string(s) + ", " + std::to_string(l) + ", '" + livello + "', " + std::to_string(sil) + ");\n";
      }
      sql += "INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) VALUES (uuid_v7(), " +
             std::to_string(s) + ", 1e-" + std::to_string(s + 1) + ");\n";
    }
    for (const char* kind : {"fsmp", "srs_overall"}) {
      sql += std::string(
                 "INSERT INTO safety_document (global_uid, kind, title, created_at, updated_at) VALUES "
                 "(uuid_v7(), '") +
             kind + "', 'Documento', '2024-01-01T00:00:00.000000Z', '2024-01-01T00:00:00.000000Z');\n";
    }
    return sql;
  }

  CartellaTemporanea dir_;
  Connessione c_;
};

}  // namespace vlm::prove
