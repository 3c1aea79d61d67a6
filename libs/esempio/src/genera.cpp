// The frame of the example generator: the context helpers, the step list, and the build
// of the whole file under a temporary name that is put in place only when complete.
#include "core/file.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/codici.h"
#include "db/entita.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/utenti.h"
#include "db/versioni.h"
#include "passi.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vlm::esempio {

namespace {

// A null, an array or a scalar becomes an empty object, so the three entity wrappers below hand on
// an object whatever a step passes; an object goes through unchanged.
Json oggetto_o_vuoto(const Json& dati) { return dati.is_object() ? dati : Json::object(); }

// The steps in the order they run; the lifecycle steps follow the SIS layers.
constexpr PassoEsempio PASSI[] = {
    {"esempio_progetto_completa", esempio_progetto_completa},
    {"esempio_impostazioni_crea", esempio_impostazioni_crea},
    {"esempio_hazop_crea", esempio_hazop_crea},
    {"esempio_pericoli_crea", esempio_pericoli_crea},
    {"esempio_lopa_crea", esempio_lopa_crea},
    {"esempio_matrici_crea", esempio_matrici_crea},
    {"esempio_dispositivi_crea", esempio_dispositivi_crea},
    {"esempio_sif_crea", esempio_sif_crea},
    {"esempio_strati_sis_crea", esempio_strati_sis_crea},
    {"esempio_srs_crea", esempio_srs_crea},
    {"esempio_verifiche_crea", esempio_verifiche_crea},
    {"esempio_proof_test_crea", esempio_proof_test_crea},
    {"esempio_documenti_crea", esempio_documenti_crea},
    {"esempio_documenti_sicurezza_compila", esempio_documenti_sicurezza_compila},
    {"esempio_gestione_sicurezza_crea", esempio_gestione_sicurezza_crea},
    {"esempio_esercizio_crea", esempio_esercizio_crea},
    {"esempio_cybersecurity_crea", esempio_cybersecurity_crea},
    {"esempio_programma_crea", esempio_programma_crea},
};

// Empty means the normal list: esempio_genera(ctx) falls back to PASSI. A span does not own its
// elements, so an array set here must stay alive for as long as a generation can run.
std::span<const PassoEsempio> passi_per_prove;

// ---------------------------------------------------------------- the example users

struct UtenteEsempio {
  // Used as the login and as the local part of the mail address, so it must suit both.
  const char* uid;
  const char* nome;
  // One role per person; utenti_esempio_crea wraps it in the list that utente_ruoli_imposta
  // receives.
  const char* ruolo;
  const char* titolo_en;
  const char* titolo_it;
  const char* reparto;
};

// Invented people; the mail domain is reserved for examples and reaches nobody.
constexpr const char* DOMINIO_POSTA = "example.com";
// The order of the rows matters: esempio_costruisci picks the created uids by index, 0 as project
// manager, 1 as SIS lead, 2 as verifier and 3 as team member. Moving a row would give those parts
// to other people without any error.
constexpr UtenteEsempio UTENTI[] = {
    {"evaresco", "Elena Varesco", "project_manager", "Project manager", "Project manager", AZIENDA_CLIENTE},
    {"dlunardo", "Davide Lunardo", "safety_engineer", "SIS lead engineer", "Responsabile SIS", AZIENDA_INGEGNERIA},
    {"cmoltresi", "Chiara Moltresi", "safety_engineer", "Functional safety engineer (verifier)",
     "Ingegnere di sicurezza funzionale (verificatore)", AZIENDA_INGEGNERIA},
    {"tbergalli", "Tommaso Bergalli", "team_member", "Operations and maintenance supervisor",
     "Supervisore esercizio e manutenzione", AZIENDA_CLIENTE},
};

// The four example users, checked and counted as the user commands do, without password.
Esito utenti_esempio_crea(const Connessione& c, bool italiano, std::vector<std::string>& creati) {
  // Stops at the first user that fails and leaves the rows already written; the caller then gives
  // up the whole temporary file, so nothing is undone here.
  for (const UtenteEsempio& u : UTENTI) {
    DatiUtente dati;
    dati.uid = u.uid;
    dati.nome = u.nome;
    dati.email = fmt::format("{}@{}", u.uid, DOMINIO_POSTA);
    dati.jobTitle = italiano ? u.titolo_it : u.titolo_en;
    dati.department = u.reparto;
    dati.attivo = true;
    dati.ruoli = {u.ruolo};
    VLM_PROVA(utente_dati_verifica(dati));
    // The uid is trimmed for the count and again for the INSERT, so the value checked is the value
    // stored.
    VLM_ASSEGNA(bool preso, utente_uid_conta(c, testo_rifila(dati.uid), std::nullopt));
    if (preso) return errore_con_testo(Errore("user.uid_taken"), "uid", dati.uid);
    // The password hash is a literal NULL and the active flag a literal 1, so neither comes from
    // dati. The phone is not set above and is bound with its default value.
    VLM_PROVA(comando_esegui(
        c,
        "INSERT INTO user_profile (global_uid, user_uid, display_name, email, job_title, "
        "department, phone, password_hash, active)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, 1)",
        {ValoreSql::di_testo(global_uid_nuovo()), ValoreSql::di_testo(testo_rifilato(dati.uid)),
         ValoreSql::di_testo(testo_rifilato(dati.nome)), ValoreSql::di_testo(testo_rifilato(dati.email)),
         ValoreSql::di_testo(testo_rifilato(dati.jobTitle)), ValoreSql::di_testo(testo_rifilato(dati.department)),
         ValoreSql::di_testo(testo_rifilato(dati.phone))}));
    // Read straight after the INSERT: another insert on this connection would replace the value,
    // and both calls below need the id of this user.
    const std::int64_t id = sqlite3_last_insert_rowid(c.handle());
    VLM_PROVA(entita_segna_modificata(c, "user_profile", id));
    VLM_PROVA(utente_ruoli_imposta(c, id, dati.ruoli));
    // Added only after the row and its roles are written. The list keeps the order of UTENTI,
    // which the lookups by index rely on, and later tells the caller which accounts have no
    // password.
    creati.push_back(dati.uid);
  }
  return successo();
}

// The project code is the same in both languages; name, description, client, location and language
// change together. CLIENTE_FITTIZIO holds the English text at 0 and the Italian one at 1.
NuovoProgetto nuovo_progetto_esempio(bool italiano) {
  NuovoProgetto n;
  n.projectCode = "EX-U100";
  if (italiano) {
    n.name = "Unità di compressione gas — Unità 100 (esempio)";
    n.description =
        "Progetto di esempio di Velmaro: un'unità di compressione gas fittizia con sei funzioni strumentate di "
        "sicurezza, dall'analisi dei pericoli all'esercizio. Tutti i nomi, le società e i dati dei dispositivi "
        "sono inventati a scopo illustrativo.";
    n.client = CLIENTE_FITTIZIO[1];
    n.location = "Sito di esempio — Area 100";
    n.lingua = "it";
  } else {
    n.name = "Gas compression unit — Unit 100 (example)";
    n.description =
        "Example project of Velmaro: a fictitious gas compression unit with six safety instrumented functions, "
        "from hazard analysis to operation. All names, companies and device data are invented for illustration.";
    n.client = CLIENTE_FITTIZIO[0];
    n.location = "Example site — Area 100";
    n.lingua = "en";
  }
  return n;
}

Esito pragma_esegui(const Connessione& c, const char* sql) {
  // journal_mode answers with a row, which is read and ignored.
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, sql));
  // Ends when a step gives no further row; a failing step leaves the function through the macro
  // with its error.
  for (;;) {
    VLM_ASSEGNA(bool riga, s.passo());
    if (!riga) return successo();
  }
}

// The build on the open temporary file, up to the saved version and the pragmas set back.
Risultato<EsitoEsempio> esempio_costruisci(const Connessione& c, const NuovoProgetto& dati, bool italiano) {
  // Synchronisation off and the journal in memory only on this private, hidden file:
  // a crash leaves at most a temporary file, never a partial project at the user's path.
  VLM_PROVA(pragma_synchronous_imposta(c, "OFF"));
  VLM_PROVA(pragma_esegui(c, "PRAGMA journal_mode = MEMORY"));
  // Today is read once and handed to the context, so dates that the steps derive from ctx.oggi
  // share one reference day even if the build runs past midnight.
  auto oggi = data_testo_leggi(data_oggi());
  if (!oggi) return errore_con_testo(Errore("validation.date"), "field", "today");
  // The administrator must already be in the new database; otherwise attore_da_uid answers
  // user.not_found and the build stops before any example user is written.
  VLM_ASSEGNA(Attore amministratore, attore_da_uid(c, "admin"));
  std::vector<std::string> utenti;
  VLM_PROVA(utenti_esempio_crea(c, italiano, utenti));
  // The actors are looked up after the users are created because id, global uid and roles are read
  // back from the database. The indexes follow UTENTI.
  VLM_ASSEGNA(Attore pm, attore_da_uid(c, utenti[0]));
  VLM_ASSEGNA(Attore capo, attore_da_uid(c, utenti[1]));
  VLM_ASSEGNA(Attore verificatore, attore_da_uid(c, utenti[2]));
  VLM_ASSEGNA(Attore membro, attore_da_uid(c, utenti[3]));
  // The initialisation is by position: four actors in a row have the same type, so swapping two of
  // them would still compile and would attribute the records to the wrong people.
  ContestoEsempio ctx{c, amministratore, pm, capo, verificatore, membro, utenti, {}, *oggi, italiano};
  VLM_PROVA(esempio_genera(ctx));

  EsitoEsempio esito;
  // Tables without rows are left out of the counts. The counting comes before versione_registra,
  // so it describes the content as the steps left it. A table name cannot be a bound parameter,
  // hence the quoted identifier built from the fixed list.
  for (std::string_view tabella : TABELLE_TRACCIATE) {
    VLM_ASSEGNA(std::int64_t n, intero_seleziona(c, fmt::format("SELECT COUNT(*) FROM \"{}\"", tabella)));
    if (n > 0) esito.conteggi.emplace(tabella, n);
  }
  esito.utentiSenzaPassword = utenti;
  esito.nomeProgetto = dati.name;
  esito.codiceProgetto = dati.projectCode;
  VLM_ASSEGNA(Attore admin, attore_da_uid(c, "admin"));
  VLM_ASSEGNA(EsitoVersione versione,
              versione_registra(c, admin, italiano ? "Progetto di esempio" : "Example project"));
  // A new file always has changes to save.
  if (!versione.versionUid) invariante_violata("example project saved without a version");
  esito.versionUid = *versione.versionUid;
  // Set back only on the success path. After an earlier error the file is thrown away, so its
  // settings no longer matter.
  VLM_PROVA(pragma_synchronous_imposta(c, "FULL"));
  VLM_PROVA(pragma_esegui(c, "PRAGMA journal_mode = DELETE"));
  return esito;
}

}  // namespace

// A key can be registered once. A duplicate is treated as a mistake in the steps, not as an error
// to return, since overwriting the id would silently redirect later references.
void ContestoEsempio::registra(std::string chiave, std::int64_t id) {
  if (!chiavi.emplace(std::move(chiave), id).second) invariante_violata("example key registered twice");
}

// Counterpart of registra: steps refer to each other's records by key, not by id. An absent key
// means that the step creating the record has not run yet or that the key is misspelt, so the
// order in PASSI matters.
std::int64_t esempio_id(const ContestoEsempio& ctx, std::string_view chiave) {
  auto it = ctx.chiavi.find(chiave);
  if (it == ctx.chiavi.end()) invariante_violata("example key never registered");
  return it->second;
}

// Creates the record through entita_crea_esegui and reduces the returned row to its id, which
// callers register or use as a reference.
Risultato<std::int64_t> esempio_inserisci(const Connessione& c, const Attore& attore, std::string_view tabella,
                                          const Json& dati) {
  VLM_ASSEGNA(Json riga, entita_crea_esegui(c, attore, tabella, oggetto_o_vuoto(dati)));
  auto it = riga.find("id");
  // A row without an integer id cannot be referenced later, so it counts as a failure that names
  // the table.
  if (it == riga.end() || !it->is_number_integer()) return errore_con_testo(Errore("db.not_found"), "entity", tabella);
  return it->get<std::int64_t>();
}

// Passes errors on but drops the value of a successful update; steps that need the id already have
// it.
Esito esempio_aggiorna(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                       const Json& dati) {
  VLM_PROVA(entita_aggiorna_esegui(c, attore, tabella, id, oggetto_o_vuoto(dati)));
  return successo();
}

// Goes through entita_modifica instead of entita_aggiorna_esegui and returns its result as it is.
Esito esempio_modifica_diretta(const Connessione& c, const Attore& attore, std::string_view tabella, std::int64_t id,
                               const Json& dati) {
  return entita_modifica(c, attore, tabella, id, oggetto_o_vuoto(dati));
}

// Months are applied first, then days, and either may be negative. From the 20th, 0 months and -15
// days give the 5th of the same month; from the 10th the same shift falls in the month before.
std::string data_relativa(std::chrono::year_month_day oggi, int mesi, int giorni) {
  using namespace std::chrono;
  year_month_day d = oggi;
  // If the month shift yields no date, the starting date stays and only the days are applied.
  if (auto m = data_aggiungi_mesi(d, mesi)) d = *m;
  // Going through sys_days carries the days over month and year ends. A result outside years 0 to
  // 9999 is discarded and the date keeps the month shift alone.
  const year_month_day g{sys_days{d} + days{giorni}};
  if (g.ok() && g.year() >= year{0} && g.year() <= year{9999}) d = g;
  return data_formatta(d);
}

// An unknown name is not an error: the result is a JSON null, which a caller can put in a record
// as it is. With several categories of the same name the lowest id wins, so the choice is
// repeatable.
Risultato<Json> categoria_pericolo_id(const Connessione& c, std::string_view nome) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT id FROM hazard_category WHERE name = ?1 ORDER BY id LIMIT 1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(nome))));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return Json(nullptr);
  return Json(s.intero(0));
}

// Builds the actor from the profile row and then reads the roles by its id. The uid is compared as
// given, without trimming; an unknown one is an error, not an empty actor.
Risultato<Attore> attore_da_uid(const Connessione& c, std::string_view uid) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c, "SELECT id, display_name, global_uid FROM user_profile WHERE user_uid = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(uid))));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return Errore("user.not_found");
  Attore a;
  a.id = s.intero(0);
  a.uid = std::string(uid);
  a.nome = s.testo(1);
  a.globalUid = s.testo(2);
  VLM_ASSEGNA(a.ruoli, utente_ruoli(c, a.id));
  return a;
}

Esito pragma_synchronous_imposta(const Connessione& c, std::string_view valore) {
  if (valore == "OFF") return c.esegui("PRAGMA synchronous = OFF");
  if (valore == "FULL") return c.esegui("PRAGMA synchronous = FULL");
  invariante_violata("synchronous value other than OFF or FULL");
}

std::span<const PassoEsempio> esempio_passi() { return PASSI; }

void esempio_passi_imposta_per_prove(std::span<const PassoEsempio> passi) { passi_per_prove = passi; }

// Uses the list set for tests when it has at least one step, otherwise PASSI. An empty test list
// therefore cannot mean "run nothing"; the overload with an explicit list can.
Esito esempio_genera(ContestoEsempio& ctx) {
  return esempio_genera(ctx, passi_per_prove.empty() ? esempio_passi() : passi_per_prove);
}

// Runs the steps in order and stops at the first error. Rows written by earlier steps stay in the
// database, and the caller decides what happens to the file.
Esito esempio_genera(ContestoEsempio& ctx, std::span<const PassoEsempio> passi) {
  for (const PassoEsempio& passo : passi) VLM_PROVA(passo.esegui(ctx));
  return successo();
}

Json esito_esempio_json(const EsitoEsempio& e) {
  Json conteggi = Json::object();
  for (const auto& [tabella, n] : e.conteggi) conteggi[tabella] = n;
  Json j = Json::object();
  j["nomeProgetto"] = e.nomeProgetto;
  j["codiceProgetto"] = e.codiceProgetto;
  j["conteggi"] = std::move(conteggi);
  j["utentiSenzaPassword"] = e.utentiSenzaPassword;
  j["versionUid"] = e.versionUid;
  return j;
}

Risultato<EsitoEsempio> esempio_progetto_crea(const std::filesystem::path& percorso, std::string_view lingua) {
  // Only "it", after trimming, selects Italian; any other value, the empty one included, gives
  // English.
  const bool italiano = testo_rifila(lingua) == "it";
  const NuovoProgetto dati = nuovo_progetto_esempio(italiano);
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link also counts as an existing file. This
  // early check spares a useless build; the placement at the end checks again.
  if (::lstat(percorso.c_str(), &st) == 0)
    return errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(percorso.string()));
  std::error_code ec;
  // The folder must exist, since canonical fails otherwise. A bare file name has no parent path
  // and is resolved against the current folder.
  const auto cartella = std::filesystem::canonical(percorso.has_parent_path() ? percorso.parent_path() : ".", ec);
  if (ec) return errore_da_io(ec);
  // Built in the program's private folder (the file holds the initial administrator's
  // hash and a secret from its first statement on), then copied into place through a
  // temporary sibling: what killed builds left in either folder goes first.
  const std::filesystem::path finale = cartella / percorso.filename();
  VLM_ASSEGNA(const std::filesystem::path temporaneo, file_in_costruzione_percorso(finale));
  // Removes the temporary file whatever happens: on success it is already in place.
  struct Pulizia {
    std::filesystem::path p;
    // Stays false until this run has created the file, so a failed creation does not delete a file
    // that belongs to someone else.
    bool attiva = false;
    ~Pulizia() {
      if (!attiva) return;
      // Covers the database and the side files SQLite may leave next to it. Most of them will not
      // exist, and the result of unlink is ignored.
      for (const char* coda : {"", "-journal", "-wal", "-shm"}) ::unlink((p.string() + coda).c_str());
    }
  } pulizia{temporaneo};
  // Declared outside the lambda so that the lock lasts beyond the build and the copy into place.
  std::optional<FileInCorso> in_corso;
  // The lambda gives the early returns of the macros one place to land: an error from any stage
  // ends up in r and passes through the path replacement below.
  Risultato<EsitoEsempio> r = [&]() -> Risultato<EsitoEsempio> {
    // Created and locked before SQLite fills it, and held until the end: another run
    // never takes this file for a killed one's.
    VLM_ASSEGNA(in_corso, FileInCorso::crea(temporaneo));
    pulizia.attiva = true;
    auto creato = progetto_crea_in_file_vuoto(temporaneo, dati);
    VLM_PROVA(creato);
    Risultato<EsitoEsempio> esito = [&]() {
      // Moving the connection into this inner scope is what closes it on return, on success and on
      // error alike.
      Connessione c = std::move(creato).valore();
      return esempio_costruisci(c, dati, italiano);
    }();  // the connection is closed here, before the file is moved
    VLM_PROVA(esito);
    // The result is false when something has appeared at the final path since the first check;
    // that file is kept and the caller gets the same error as at the start.
    VLM_ASSEGNA(bool collocato, file_copia_colloca_senza_sostituire(temporaneo, finale, ".tmp"));
    if (!collocato) return errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(percorso.string()));
    return esito;
  }();
  if (r.ok()) return r;
  // The user chose one path: an error never names the temporary one.
  return errore_percorso_nascosto_sostituisci(r.errore(), temporaneo, percorso);
}

}  // namespace vlm::esempio
