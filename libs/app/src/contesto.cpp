#include "app/contesto.h"

#include "core/ganci_prova.h"
#include "db/controllo_integrita.h"
#include "db/file_verificati.h"
#include "db/progetto.h"

#include <sys/stat.h>

namespace vlm {

namespace {

struct IdentitaFile {
  std::uint64_t dispositivo = 0;
  std::uint64_t inode = 0;
};

// The file at the path, following links, as opening reads it: a missing, unreadable or
// non-regular entry is "project.file_not_found" {path}.
Risultato<IdentitaFile> identita_leggi(const std::filesystem::path& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return errore_con_stringa(Errore("project.file_not_found"), "path", utf8_ripara(percorso.string()));
  }
  return IdentitaFile{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

Risultato<std::int64_t> versione_dati(const Connessione& c) { return intero_seleziona(c, "PRAGMA data_version"); }

using Intestazione = std::array<std::uint32_t, 3>;

std::uint32_t grande_endian(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

// The change counter, schema cookie and application id of the file's 100-byte header, as
// the file holds them now (not as SQLite's page cache holds them). Read through the
// connection's own file handle: opening and closing a second descriptor on the file in
// this process would drop the locks SQLite holds on it.
Risultato<Intestazione> intestazione_leggi(const Connessione& c) {
  sqlite3_file* f = nullptr;
  if (sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) {
    return errore_accesso("the project file has no open handle");
  }
  unsigned char b[100];
  const int rc = f->pMethods->xRead(f, b, sizeof b, 0);
  if (rc != SQLITE_OK) return errore_da_sqlite(GuastoSqlite{true, rc, std::string(sqlite3_errstr(rc))});
  return Intestazione{grande_endian(b + 24), grande_endian(b + 40), grande_endian(b + 68)};
}

// True when the file's header is what this connection last saw, or differs from it only by
// this connection's own commits: SQLite then reports the same schema cookie and application
// id as the file. Called inside a read transaction, after the data version matched: an
// outside change of the change counter has already moved the data version, so what is left
// to catch is a schema cookie or application id that SQLite's cache no longer matches.
bool intestazione_invariata(ConnessioneProgetto& p) {
  auto letta = intestazione_leggi(p.conn);
  if (!letta.ok()) return false;
  if (*letta == p.intestazione) return true;
  auto cookie = intero_seleziona(p.conn, "PRAGMA schema_version");
  auto id = intero_seleziona(p.conn, "PRAGMA application_id");
  if (!cookie.ok() || !id.ok() || static_cast<std::uint32_t>(*cookie) != (*letta)[1] ||
      static_cast<std::uint32_t>(*id) != (*letta)[2]) {
    return false;
  }
  p.intestazione = *letta;
  return true;
}

// `versione_controllo`: SQLite's data version when the file was checked whole (or found as
// this program had left it) on this connection; none when it was not.
Risultato<std::unique_ptr<ConnessioneProgetto>> sessione_di(const std::filesystem::path& percorso, IdentitaFile id,
                                                            Connessione c,
                                                            std::optional<std::int64_t> versione_controllo) {
  VLM_ASSEGNA(std::int64_t versione, versione_dati(c));
  VLM_ASSEGNA(Intestazione intestazione, intestazione_leggi(c));
  std::optional<IdentitaFileDb> pulita;
  // Clean from the state the check found, provided no other connection committed since.
  if (versione_controllo) {
    auto letta = identita_pulita_leggi(c, percorso, *versione_controllo);
    if (letta.ok()) pulita = *letta;
  }
  c.cache_abilita();
  auto p = std::make_unique<ConnessioneProgetto>();
  p->percorso = percorso;
  p->conn = std::move(c);
  p->dispositivo = id.dispositivo;
  p->inode = id.inode;
  p->versione_dati = versione;
  p->intestazione = intestazione;
  p->verificato = pulita.has_value();
  p->in_comando = p->verificato;
  p->pulita = pulita;
  return p;
}

// Opens the file with every check and repair. The identity is read before opening: if
// the file is replaced while it is being opened, the next command sees a different
// identity and opens it again.
Risultato<std::unique_ptr<ConnessioneProgetto>> apri_completa(const std::filesystem::path& percorso,
                                                              bool integrita = true) {
  VLM_ASSEGNA(IdentitaFile id, identita_leggi(percorso));
  VLM_ASSEGNA(Connessione c, progetto_apri_db(percorso, {.integrita = integrita}));
  std::optional<std::int64_t> versione_controllo;
  if (integrita) {
    VLM_ASSEGNA(versione_controllo, versione_dati(c));
  }
  return sessione_di(percorso, id, std::move(c), versione_controllo);
}

// True when the file is still as the session's connection last left it; otherwise the
// session no longer counts it as checked.
void pulita_conferma(ConnessioneProgetto& p) {
  p.in_comando = false;
  if (!p.verificato || !p.pulita) return;
  auto id = identita_file_db_leggi(p.conn, p.percorso);
  if (id.ok() && *id == *p.pulita) {
    // The command's first commit finds the file as this, or the file was written by
    // someone else meanwhile.
    sorveglianza_arma(p.conn, *id);
    p.in_comando = true;
    return;
  }
  p.verificato = false;
  p.pulita.reset();
}

// The session's connection for the path, valid for this command: kept when the file is
// the one opened and nobody else committed to it since the last check; otherwise opened
// again with the full checks. With `inizio` ("BEGIN DEFERRED" for a read, "BEGIN IMMEDIATE"
// for a write) the connection is left inside the transaction that the check itself ran in.
// Called with `blocco_connessione` held.
Esito connessione_verifica(StatoApp& stato, const std::filesystem::path& percorso, const char* inizio) {
  auto& attuale = stato.connessione;
  auto id = identita_leggi(percorso);
  if (!id.ok()) {
    // The file is gone: whatever comes back at this path is opened afresh.
    attuale.reset();
    return id.errore();
  }
  if (attuale && (attuale->comando || attuale->conn.in_transazione())) {
    // A transaction left open by an earlier command is a fault of the program: nothing
    // of it is kept (closing the connection rolls it back), and the file is opened afresh.
    attuale.reset();
  }
  auto inizia = [&]() -> Esito {
    if (!inizio) return successo();
    VLM_ASSEGNA(Transazione t, Transazione::inizia(attuale->conn, inizio));
    attuale->comando.emplace(std::move(t));
    return successo();
  };
  // The file that is open, changed only by another program's commit through SQLite: the
  // checks of opening run again, all but the integrity check that reads the whole file,
  // which ran when this file was opened (a replaced file gets it again).
  const bool stesso_file = attuale && attuale->percorso == percorso && attuale->dispositivo == id->dispositivo &&
                           attuale->inode == id->inode;
  bool scritto_fuori = false;
  if (stesso_file) {
    // Inside the transaction the data version and then the header are read under the
    // lock that the command then keeps: one lock for the check and the work. Without a
    // command transaction, a read transaction of its own holds that lock for the check.
    VLM_PROVA(inizia());
    std::optional<Transazione> lettura;
    if (!inizio) {
      auto t = Transazione::inizia(attuale->conn, "BEGIN DEFERRED");
      if (t.ok()) lettura.emplace(std::move(t).valore());
    }
    auto versione = versione_dati(attuale->conn);
    if (versione.ok() && *versione == attuale->versione_dati) {
      if (intestazione_invariata(*attuale)) {
        pulita_conferma(*attuale);
        return successo();
      }
      scritto_fuori = true;
    }
    lettura.reset();
    attuale->comando.reset();
  }
  // Another file, another process's commit, a change written into the file without
  // SQLite, or a connection that cannot even read its data version: the full opening
  // decides, as it does for a file opened the first time; the integrity check runs again
  // on a file that is not the one opened or that was written past SQLite.
  attuale.reset();
  VLM_ASSEGNA(attuale, apri_completa(percorso, !stesso_file || scritto_fuori));
  return inizia();
}

enum class Accesso { Semplice, Lettura, Scrittura };

Risultato<ContestoProgetto> contesto(StatoApp& stato, Argomenti& argomenti, Accesso accesso) {
  VLM_PROVA(argomenti.fine());
  SessioneCorrente s = stato.sessione_copia();
  if (!s.percorso) return Errore("project.none_open");
  if (!s.attore) return Errore("auth.not_logged_in");
  std::unique_lock<std::mutex> blocco(stato.blocco_connessione);
  const char* inizio = accesso == Accesso::Lettura     ? "BEGIN DEFERRED"
                       : accesso == Accesso::Scrittura ? "BEGIN IMMEDIATE"
                                                       : nullptr;
  VLM_PROVA(connessione_verifica(stato, *s.percorso, inizio));
  pausa_prova("progetto");
  ConnessioneProgetto& p = *stato.connessione;
  return ContestoProgetto{p.conn, std::move(*s.attore), std::move(blocco),
                          FineLettura(accesso == Accesso::Lettura ? &p.comando : nullptr)};
}

}  // namespace

Risultato<ContestoProgetto> progetto_contesto(StatoApp& stato, Argomenti& argomenti) {
  return contesto(stato, argomenti, Accesso::Semplice);
}

Risultato<ContestoProgetto> progetto_contesto_lettura(StatoApp& stato, Argomenti& argomenti) {
  return contesto(stato, argomenti, Accesso::Lettura);
}

Risultato<ContestoProgetto> progetto_contesto_scrittura(StatoApp& stato, Argomenti& argomenti) {
  return contesto(stato, argomenti, Accesso::Scrittura);
}

namespace {

// After a command that found the file as the session had left it: the file with what the
// command wrote is the session's clean identity, unless another connection committed
// meanwhile.
void pulita_aggiorna(ConnessioneProgetto& p) {
  if (!p.in_comando) return;
  p.in_comando = false;
  if (!p.verificato || p.conn.in_transazione()) return;
  auto id = identita_pulita_leggi(p.conn, p.percorso, p.versione_dati);
  if (id.ok() && *id) {
    p.pulita = **id;
    return;
  }
  p.verificato = false;
  p.pulita.reset();
}

}  // namespace

Esito comando_transazione_chiudi(StatoApp& stato, bool riuscito) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  if (!stato.connessione) return successo();
  ConnessioneProgetto& p = *stato.connessione;
  Esito e = [&]() -> Esito {
    if (!p.comando) return successo();
    std::optional<Transazione> t = std::move(p.comando);
    p.comando.reset();
    // Dropped without confirmation, the transaction rolls back; a failed commit too.
    if (!riuscito) return successo();
    return t->conferma();
  }();
  pulita_aggiorna(p);
  return e;
}

namespace {

// Records the file as left clean when it is still what the session's last command left.
void pulita_registra(const ConnessioneProgetto& p) {
  if (!p.verificato || !p.pulita || p.comando || !p.conn || p.conn.in_transazione()) return;
  if (p.conn.sorveglianza().alterata) return;
  auto id = identita_file_db_leggi(p.conn, p.percorso);
  if (!id.ok() || *id != *p.pulita || identita_registrata(*id)) return;
  identita_registra(*id, p.percorso);
}

}  // namespace

ConnessioneProgetto::~ConnessioneProgetto() { pulita_registra(*this); }

Risultato<ConnessioneAperta> progetto_connessione(StatoApp& stato) {
  SessioneCorrente s = stato.sessione_copia();
  if (!s.percorso) return Errore("project.none_open");
  std::unique_lock<std::mutex> blocco(stato.blocco_connessione);
  VLM_PROVA(connessione_verifica(stato, *s.percorso, nullptr));
  return ConnessioneAperta{stato.connessione->conn, *s.percorso, std::move(blocco)};
}

Esito connessione_apri(StatoApp& stato, const std::filesystem::path& percorso) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  // The file of the connection held is recorded first, as closing it would: opening the
  // same file again then finds it recorded and does not read it whole.
  if (stato.connessione) pulita_registra(*stato.connessione);
  VLM_ASSEGNA(auto nuova, apri_completa(percorso));
  stato.connessione = std::move(nuova);
  return successo();
}

Esito connessione_adotta(StatoApp& stato, const std::filesystem::path& percorso, Connessione conn) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  VLM_ASSEGNA(IdentitaFile id, identita_leggi(percorso));
  // Another program could have written into the file while it was made: the finished file
  // is checked whole, as an opening checks a file it does not know, and only the state that
  // check found becomes the session's clean one. A damaged file is refused as damaged.
  VLM_ASSEGNA(ControlloIntegrita controllo, integrita_controlla(conn, percorso));
  VLM_ASSEGNA(stato.connessione, sessione_di(percorso, id, std::move(conn), controllo.versione_dati));
  return successo();
}

void connessione_chiudi(StatoApp& stato) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  stato.connessione.reset();
}

}  // namespace vlm
