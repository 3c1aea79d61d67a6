#include "app/contesto.h"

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

Risultato<std::unique_ptr<ConnessioneProgetto>> sessione_di(const std::filesystem::path& percorso, IdentitaFile id,
                                                            Connessione c) {
  VLM_ASSEGNA(std::int64_t versione, versione_dati(c));
  c.cache_abilita();
  auto p = std::make_unique<ConnessioneProgetto>();
  p->percorso = percorso;
  p->conn = std::move(c);
  p->dispositivo = id.dispositivo;
  p->inode = id.inode;
  p->versione_dati = versione;
  return p;
}

// Opens the file with every check and repair. The identity is read before opening: if
// the file is replaced while it is being opened, the next command sees a different
// identity and opens it again.
Risultato<std::unique_ptr<ConnessioneProgetto>> apri_completa(const std::filesystem::path& percorso,
                                                              bool integrita = true) {
  VLM_ASSEGNA(IdentitaFile id, identita_leggi(percorso));
  VLM_ASSEGNA(Connessione c, progetto_apri_db(percorso, {.integrita = integrita}));
  return sessione_di(percorso, id, std::move(c));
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
  // The same file as before, changed only by another program's commit through SQLite: the
  // checks of opening run again, all but the integrity check that reads the whole file,
  // which ran when this file was opened (a replaced file gets it again).
  const bool stesso_file = attuale && attuale->percorso == percorso && attuale->dispositivo == id->dispositivo &&
                           attuale->inode == id->inode;
  if (stesso_file) {
    // Inside the transaction the data version is read under the lock that the command
    // then keeps: one lock for the check and the work.
    VLM_PROVA(inizia());
    auto versione = versione_dati(attuale->conn);
    if (versione.ok() && *versione == attuale->versione_dati) return successo();
    attuale->comando.reset();
  }
  // Another file, another process's commit, or a connection that cannot even read its
  // data version: the full opening decides, as it does for a file opened the first time.
  attuale.reset();
  VLM_ASSEGNA(attuale, apri_completa(percorso, !stesso_file));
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

Esito comando_transazione_chiudi(StatoApp& stato, bool riuscito) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  if (!stato.connessione || !stato.connessione->comando) return successo();
  std::optional<Transazione> t = std::move(stato.connessione->comando);
  stato.connessione->comando.reset();
  // Dropped without confirmation, the transaction rolls back; a failed commit too.
  if (!riuscito) return successo();
  return t->conferma();
}

Risultato<ConnessioneAperta> progetto_connessione(StatoApp& stato) {
  SessioneCorrente s = stato.sessione_copia();
  if (!s.percorso) return Errore("project.none_open");
  std::unique_lock<std::mutex> blocco(stato.blocco_connessione);
  VLM_PROVA(connessione_verifica(stato, *s.percorso, nullptr));
  return ConnessioneAperta{stato.connessione->conn, *s.percorso, std::move(blocco)};
}

Esito connessione_apri(StatoApp& stato, const std::filesystem::path& percorso) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  VLM_ASSEGNA(auto nuova, apri_completa(percorso));
  stato.connessione = std::move(nuova);
  return successo();
}

Esito connessione_adotta(StatoApp& stato, const std::filesystem::path& percorso, Connessione conn) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  VLM_ASSEGNA(IdentitaFile id, identita_leggi(percorso));
  VLM_ASSEGNA(stato.connessione, sessione_di(percorso, id, std::move(conn)));
  return successo();
}

void connessione_chiudi(StatoApp& stato) {
  std::lock_guard<std::mutex> blocco(stato.blocco_connessione);
  stato.connessione.reset();
}

}  // namespace vlm
