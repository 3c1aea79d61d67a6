/*
 * Builds project files for tests, in one pass and on one connection. The builder's setters only
 * store what was asked; costruisci() then opens or creates the file, inserts the users and runs
 * the seed SQL, so that seed rows can refer to users already present. Errors end the process
 * instead of being returned, so callers receive a usable connection or nothing.
 */
#include "prova/progetto.h"

#include "db/migrazioni.h"
#include "db/schema_progetto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vlm::prove {

namespace {

[[noreturn]] void fallito(const std::filesystem::path& percorso, std::string_view passo, const Errore& e) {
  // The step is a string_view, which need not end in a null, so its length is passed as the
  // precision.
  std::fprintf(stderr, "test project file %s, %.*s: %s\n", percorso.c_str(), static_cast<int>(passo.size()),
               passo.data(), json_scrivi(errore_json(e)).c_str());
  std::abort();
}

}  // namespace

Connessione file_progetto_migrato(const std::filesystem::path& percorso) {
  auto c = Connessione::apri(percorso.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!c.ok()) fallito(percorso, "open", c.errore());
  Connessione conn = std::move(c).valore();
  // The migrations run only when foreign keys could be switched on; a failure of either is
  // reported as "migrations".
  Esito e = chiavi_esterne_imposta(conn, true);
  if (e.ok()) e = migrazioni_applica(conn, MIGRAZIONI_PROGETTO());
  if (!e.ok()) fallito(percorso, "migrations", e.errore());
  return conn;
}

Connessione file_progetto_migrato(const CartellaTemporanea& dir) { return file_progetto_migrato(dir / "p.velmaro"); }

NuovoProgetto nuovo_progetto(std::string lingua) {
  NuovoProgetto n;
  n.name = " Impianto ";
  n.projectCode = " P-01 ";
  n.client = "Cliente";
  n.lingua = std::move(lingua);
  return n;
}

Attore utente_prova_inserisci(const Connessione& c, const UtenteProva& u) {
  // Gives the global id of a row, or NULL without a user id, which makes COALESCE in the SQL draw
  // a new UUID. The first role has no letter and later ones start at "b": for id 7, n = 0 gives
  // "r-7" and n = 2 gives "r-7c".
  auto con_id = [&](const char* prefisso, std::size_t n) {
    if (!u.id) return ValoreSql::nullo();
    std::string s = prefisso + std::to_string(*u.id);
    if (n > 0) s += static_cast<char>('a' + n);
    return ValoreSql::di_testo(std::move(s));
  };
  const std::string nome = u.display_name.empty() ? u.user_uid : u.display_name;
  auto r = comando_esegui(c,
                          "INSERT INTO user_profile (id, global_uid, user_uid, display_name, job_title, active) "
                          "VALUES (?1, COALESCE(?2, uuid_v7()), ?3, ?4, ?5, ?6)",
                          {u.id ? ValoreSql::di_intero(*u.id) : ValoreSql::nullo(), con_id("u-", 0),
                           ValoreSql::di_testo(u.user_uid), ValoreSql::di_testo(nome), ValoreSql::di_testo(u.job_title),
                           ValoreSql::di_intero(u.active ? 1 : 0)});
  if (!r.ok()) {
    ADD_FAILURE() << "user " << u.user_uid << ": " << json_scrivi(errore_json(r.errore()));
    std::abort();
  }
  Attore a;
  // Read before the roles are inserted, since those inserts can change the last row id. It holds
  // for a given id as well as for one chosen by the database.
  a.id = sqlite3_last_insert_rowid(c.handle());
  a.uid = u.user_uid;
  a.nome = nome;
  a.ruoli = u.ruoli;
  for (std::size_t i = 0; i < u.ruoli.size(); ++i) {
    auto ruolo = comando_esegui(c,
                                "INSERT INTO user_role (user_profile_id, role, global_uid) "
                                "VALUES (?1, ?2, COALESCE(?3, uuid_v7()))",
                                {ValoreSql::di_intero(a.id), ValoreSql::di_testo(u.ruoli[i]), con_id("r-", i)});
    if (!ruolo.ok()) {
      ADD_FAILURE() << "role " << u.ruoli[i] << " of " << u.user_uid << ": "
                    << json_scrivi(errore_json(ruolo.errore()));
      std::abort();
    }
  }
  return a;
}

ProgettoProvaCostruttore::ProgettoProvaCostruttore(std::filesystem::path percorso) : percorso_(std::move(percorso)) {}

ProgettoProvaCostruttore& ProgettoProvaCostruttore::creato(NuovoProgetto dati) {
  creato_ = std::move(dati);
  return *this;
}

ProgettoProvaCostruttore& ProgettoProvaCostruttore::senza_attese_disco() {
  senza_attese_ = true;
  return *this;
}

ProgettoProvaCostruttore& ProgettoProvaCostruttore::utente(UtenteProva u) {
  utenti_.push_back(std::move(u));
  return *this;
}

ProgettoProvaCostruttore& ProgettoProvaCostruttore::righe(std::string sql) {
  righe_.push_back(std::move(sql));
  return *this;
}

ProgettoProvaFile ProgettoProvaCostruttore::costruisci() const {
  ProgettoProvaFile p;
  // The administrator made by this path is not added to `utenti`, which lists only users passed to
  // utente().
  if (creato_) {
    auto c = progetto_crea_db(percorso_, *creato_);
    if (!c.ok()) fallito(percorso_, "creation", c.errore());
    p.c = std::move(c).valore();
  } else {
    p.c = file_progetto_migrato(percorso_);
  }
  // SQLite keeps this setting per connection, so it is applied to the one handed back. The
  // creation or migration above has already run without it; the users and seed rows below benefit.
  if (senza_attese_) {
    if (Esito e = p.c.esegui("PRAGMA synchronous = OFF"); !e.ok()) fallito(percorso_, "synchronous", e.errore());
  }
  for (const UtenteProva& u : utenti_) p.utenti.push_back(utente_prova_inserisci(p.c, u));
  for (const std::string& sql : righe_) {
    if (Esito e = p.c.esegui(sql); !e.ok()) {
      // Puts the failing SQL in the test's output, as fallito() prints only the path, the step and
      // the error.
      ADD_FAILURE() << sql;
      fallito(percorso_, "seed rows", e.errore());
    }
  }
  return p;
}

}  // namespace vlm::prove
