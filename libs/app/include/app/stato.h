#pragma once
// The one application state of the process: where configuration and data live, the
// open project with the signed-in user, and the user's preferences, each behind its
// own lock. Locks are held only to copy or replace values.
#include "core/risultato.h"
#include "db/attore.h"
#include "db/connessione.h"
#include "db/file_verificati.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vlm {

inline constexpr const char* IDENTIFICATORE_APP = "com.zolvariardensi.velmaro.demo";
inline constexpr const char* VERSIONE_APP = "0.1.0";

struct SessioneCorrente {
  std::optional<std::filesystem::path> percorso;
  std::optional<Attore> attore;
  // The signed-in user's password is the installation's initial one (it signed in with it
  // and has not changed it since). Only this flag is kept, never the password.
  bool password_iniziale = false;
};

// The connection to the open project file, kept from opening to closing so that a
// command does not open, check and repair the file again. `dispositivo`/`inode` name the
// file that was opened and `versione_dati` is SQLite's data version at the end of the
// last check: together they tell a file replaced or changed by another process.
// `intestazione` holds the file header's change counter, schema cookie and application id
// as last seen: a change written into the file without SQLite leaves the data version as
// it was, but not these.
struct ConnessioneProgetto {
  std::filesystem::path percorso;
  Connessione conn;
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
  std::int64_t versione_dati = 0;
  std::array<std::uint32_t, 3> intestazione{};
  // The file was checked whole when opened (or found as this program had left it), and
  // since then changed only by this connection: `pulita` is its identity after the last
  // command, which closing records so that the next opening need not read it whole.
  // `in_comando`: the command in progress found the file as `pulita` when it began.
  bool verificato = false;
  bool in_comando = false;
  std::optional<IdentitaFileDb> pulita;
  // The transaction of the command in progress, when it runs in one (declared after the
  // connection: dropped, and so rolled back, first).
  std::optional<Transazione> comando;
  ConnessioneProgetto() = default;
  ConnessioneProgetto(const ConnessioneProgetto&) = delete;
  ConnessioneProgetto& operator=(const ConnessioneProgetto&) = delete;
  ~ConnessioneProgetto();
};

struct Preferenze {
  std::string lingua = "en";
  std::optional<std::filesystem::path> libreria;
  std::vector<std::filesystem::path> recenti;
  std::string tema = "system";
};

struct StatoApp {
  std::filesystem::path cartella_config;
  std::filesystem::path cartella_dati;

  std::mutex blocco_sessione;
  SessioneCorrente sessione_corrente;
  std::mutex blocco_preferenze;
  Preferenze preferenze_correnti;

  // Held by a project command for its whole run: the open project's one connection
  // serves one command at a time. Taken before `blocco_sessione` when both are held.
  std::mutex blocco_connessione;
  std::unique_ptr<ConnessioneProgetto> connessione;

  SessioneCorrente sessione_copia() {
    std::lock_guard<std::mutex> l(blocco_sessione);
    return sessione_corrente;
  }
  Preferenze preferenze_copia() {
    std::lock_guard<std::mutex> l(blocco_preferenze);
    return preferenze_correnti;
  }
};

// Determines the folders ($VLM_CONFIG_DIR, an empty value counting as set; else the
// XDG folders joined with the application identifier), reads preferenze.json
// leniently and builds the state.
std::unique_ptr<StatoApp> app_prepara();
std::unique_ptr<StatoApp> app_prepara_in(const std::filesystem::path& config, const std::filesystem::path& dati);

// Reads a preferences text: an object or an array of up to four members; any fault
// gives the defaults.
Preferenze preferenze_leggi_testo(std::string_view testo);
// The written form: indented, members lingua, libreria, recenti, tema.
Risultato<std::string> preferenze_testo(const Preferenze& p);
// Compact JSON {"lingua","libreria","recenti","tema"}.
Json preferenze_json(const Preferenze& p);

Esito preferenze_salva(StatoApp& stato);
Esito recenti_aggiungi(StatoApp& stato, const std::filesystem::path& percorso);
std::filesystem::path libreria_percorso(StatoApp& stato);

// A path as JSON text, or "json.error" when it is not valid UTF-8.
Risultato<std::string> percorso_testo(const std::filesystem::path& p);

}  // namespace vlm
