#pragma once
// A migrated project file in a temporary folder for the tests of the validation rules,
// with helpers to seed rows directly and to run the rules as an insert or an update;
// the stand-in device services are registered.
#include "core/json.h"
#include "db/connessione.h"
#include "db/identificatori.h"
#include "db/regole.h"
#include "db/valori.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vlm::prove {

class ProgettoRegole {
 public:
  ProgettoRegole() {
    servizi_dispositivi_finti_registra();
    c_ = ProgettoProvaCostruttore(dir_ / "p.velmaro").costruisci().c;
  }
  const Connessione& c() const { return c_; }
  const CartellaTemporanea& cartella() const { return dir_; }

  void sql(const std::string& testo) {
    auto e = c_.esegui(testo);
    if (!e.ok()) ADD_FAILURE() << testo << ": " << esito_testo(e);
  }

  // Inserts a row as given (plus global_uid and the time stamps the table has) without
  // any rule; returns its id.
  std::int64_t semina(const std::string& tabella, const Json& valori) {
    std::string colonne = "global_uid", segnaposti = "uuid_v7()";
    std::vector<ValoreSql> legati;
    for (auto it = valori.begin(); it != valori.end(); ++it) {
      colonne += ", " + identificatore_sql(it.key());
      segnaposti += ", ?" + std::to_string(legati.size() + 1);
      const Json& v = it.value();
      if (v.is_null())
        legati.push_back(ValoreSql::nullo());
      else if (v.is_number_integer())
        legati.push_back(ValoreSql::di_intero(v.get<std::int64_t>()));
      else if (v.is_number())
        legati.push_back(ValoreSql::di_reale(v.get<double>()));
      else if (v.is_boolean())
        legati.push_back(ValoreSql::di_intero(v.get<bool>()));
      else
        legati.push_back(ValoreSql::di_testo(v.get<std::string>()));
    }
    if (ha_colonna(tabella, "created_at")) colonne += ", created_at", segnaposti += ", '2024-01-01T00:00:00.000000Z'";
    if (ha_colonna(tabella, "updated_at")) colonne += ", updated_at", segnaposti += ", '2024-01-01T00:00:00.000000Z'";
    std::string q = "INSERT INTO " + identificatore_sql(tabella) + " (" + colonne + ") VALUES (" + segnaposti + ")";
    auto r = comando_esegui(c_, q, legati);
    if (!r.ok()) {
      ADD_FAILURE() << q << ": " << json_scrivi(errore_json(r.errore()));
      return 0;
    }
    return sqlite3_last_insert_rowid(c_.handle());
  }

  Json riga(const std::string& tabella, std::int64_t id) {
    auto righe =
        righe_leggi(c_, "SELECT * FROM " + identificatore_sql(tabella) + " WHERE id = ?1", {ValoreSql::di_intero(id)});
    if (!righe.ok() || righe->size() != 1) {
      ADD_FAILURE() << "no row " << tabella << " " << id;
      return Json::object();
    }
    return (*righe)[0];
  }

  // The rules of an insert: the row is changed in place.
  Esito inserisci(const std::string& tabella, Json& riga) { return entita_valida(c_, tabella, nullptr, riga); }

  // The rules of an update: the stored row with `modifiche` on top; `unita` receives the
  // merged row after the rules.
  Esito aggiorna(const std::string& tabella, std::int64_t id, const Json& modifiche, Json* unita = nullptr) {
    Json memorizzata = riga(tabella, id);
    Json r = memorizzata;
    for (auto it = modifiche.begin(); it != modifiche.end(); ++it) r[it.key()] = it.value();
    auto e = entita_valida(c_, tabella, &memorizzata, r);
    if (unita) *unita = r;
    return e;
  }

 private:
  bool ha_colonna(const std::string& tabella, const std::string& colonna) {
    auto n = intero_seleziona(c_, "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE name = ?2",
                              {ValoreSql::di_testo(tabella), ValoreSql::di_testo(colonna)});
    return n.ok() && *n > 0;
  }

  CartellaTemporanea dir_;
  Connessione c_;
};

}  // namespace vlm::prove
