/*
 * Implements the commands for preferences, the session, project files, users, generic entities,
 * and versions with their history. A command that takes arguments reads them first and answers
 * with the refusal if one was recorded; then it obtains the project, checks what it must, works on
 * the database and wraps the result or error in a `RispostaComando`. Creating or opening a project
 * stores its path in the shared session and clears the user, and `accedi` then fills the user in.
 * Session and preferences are read or changed under their own locks. `comandi_base_registra` ties
 * the handlers to the names that requests carry.
 */
#include "app/comandi_base.h"

#include "app/contesto.h"
#include "app/dispatcher.h"
#include "app/stato.h"
#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/cascata.h"
#include "db/permessi.h"
#include "db/progetto.h"
#include "db/registro.h"
#include "db/storia.h"
#include "db/utenti.h"
#include "db/utenti_elenco.h"
#include "db/versioni.h"

#include <sys/stat.h>

namespace vlm {

// The project file extension is forced on the file name: any other extension is
// replaced, a missing one added; a leading dot does not start an extension. The file
// name is the last component that names something: trailing separators and "."
// components are passed over, and a path ending in ".." or naming no file at all
// (empty, a root) is left as it is.
std::filesystem::path estensione_forza(const std::filesystem::path& p) {
  // Works on the text from the end backwards, with `inizio` and `fine` enclosing the component
  // under examination. For "/a/b.txt/" the trailing separator is skipped, the name is "b.txt", and
  // the first four characters plus the extension give "/a/b.velmaro".
  const std::string s = p.string();
  std::size_t fine = s.size();
  std::size_t inizio = 0;
  for (;;) {
    while (fine > 0 && s[fine - 1] == '/') --fine;
    // Reached for an empty path or one made only of separators. It also guarantees that `fine - 1`
    // below doesn't wrap around.
    if (fine == 0) return p;
    auto barra = s.rfind('/', fine - 1);
    inizio = barra == std::string::npos ? 0 : barra + 1;
    std::string_view nome(s.data() + inizio, fine - inizio);
    if (nome == "..") return p;
    if (nome != ".") break;
    if (inizio == 0) return p;  // a path that is only "." names no file
    // Drops the "." component and tries the one before it, so "/a/x/." is treated as "/a/x".
    fine = inizio;
  }
  std::string_view nome(s.data() + inizio, fine - inizio);
  auto punto = nome.rfind('.');
  std::size_t base = nome.size();
  // A dot in first position is part of the name, so ".x" becomes ".x.velmaro". With more than one
  // dot only the last part is replaced, and a name ending in a dot gets the extension without a
  // second dot.
  if (punto != std::string_view::npos && punto != 0) {
    // The comparison is case-sensitive: "x.VELMARO" doesn't match and becomes "x.velmaro".
    if (nome.substr(punto + 1) == "velmaro") return p;
    base = punto;
  }
  return s.substr(0, inizio + base) + ".velmaro";
}

namespace {

using R = RispostaComando;

R errore(const Errore& e) { return R::di_errore(e); }

// ---------------------------------------------------------------- preferences

R versione(StatoApp&, Argomenti&) { return R::di_valore(VERSIONE_APP); }

R preferenze(StatoApp& s, Argomenti&) { return R::di_valore(preferenze_json(s.preferenze_copia())); }

// An absent or null argument leaves its preference as it is, so null can't be used to clear one.
// The answer is the full set of preferences in force after the change.
R imposta_preferenze(StatoApp& s, Argomenti& a) {
  auto lingua = a.testo_opzionale("lingua");
  auto tema = a.testo_opzionale("tema");
  auto libreria = a.percorso_opzionale("libreria");
  if (a.fallito()) return a.rifiuto();
  Preferenze precedenti;
  {
    // The old values are copied and the new ones set under one lock, which the block releases
    // before the saving starts.
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    precedenti = s.preferenze_correnti;
    if (lingua) s.preferenze_correnti.lingua = *lingua;
    if (tema) s.preferenze_correnti.tema = *tema;
    if (libreria) s.preferenze_correnti.libreria = std::filesystem::path(*libreria);
  }
  Esito salvato = preferenze_salva(s);
  if (!salvato.ok()) {
    // A failure is reported, so the values in force go back to what they were: the
    // interface never shows a preference that is not stored.
    std::lock_guard<std::mutex> l(s.blocco_preferenze);
    s.preferenze_correnti = precedenti;
    return errore(salvato.errore());
  }
  return R::di_valore(preferenze_json(s.preferenze_copia()));
}

// ---------------------------------------------------------------- session and projects

R sessione(StatoApp& s, Argomenti&) {
  // Works on a copy, so the session lock isn't held while the project file is opened and counted.
  SessioneCorrente copia = s.sessione_copia();
  std::int64_t modifiche = 0;
  // Without both a project and a signed-in user the count stays 0 and no file is opened. With
  // both, a file that can't be opened makes the whole command answer with an error.
  if (copia.percorso && copia.attore) {
    auto c = progetto_apri_db(*copia.percorso);
    if (!c.ok()) return errore(c.errore());
    auto n = modifiche_non_salvate_conta(*c);
    if (!n.ok()) return errore(n.errore());
    modifiche = *n;
  }
  Json j = Json::object();
  // A file name on Linux may hold bytes that aren't valid UTF-8, which JSON text can't carry, so
  // the path is repaired for display.
  j["percorso"] = copia.percorso ? Json(utf8_ripara(copia.percorso->string())) : Json(nullptr);
  j["attore"] = copia.attore ? attore_json(*copia.attore) : Json(nullptr);
  j["modificheNonSalvate"] = modifiche;
  return R::di_valore(std::move(j));
}

// NuovoProgetto: an object whose members, when present, are texts.
std::optional<NuovoProgetto> nuovo_progetto_leggi(Argomenti& a) {
  Json dati = a.oggetto("dati");
  if (a.fallito()) return std::nullopt;
  NuovoProgetto n;
  // Pairs each member name with the field it fills. Members that are absent leave the field at its
  // default and names not listed here are ignored, but a null is refused because it isn't a text.
  const std::pair<const char*, std::string*> campi[] = {{"name", &n.name},         {"client", &n.client},
                                                         {"projectCode", &n.projectCode}, {"location", &n.location},
                                                         {"lingua", &n.lingua},     {"description", &n.description}};
  for (const auto& [nome, dest] : campi) {
    auto it = dati.find(nome);
    if (it == dati.end()) continue;
    if (!it->is_string()) {
      a.rifiuta("dati", descrizione_tipo_errato(*it, "a string"));
      return std::nullopt;
    }
    *dest = it->get<std::string>();
  }
  return n;
}

R progetto_crea(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  auto dati = nuovo_progetto_leggi(a);
  // This test also guards `*dati` below: the reader returns nothing only when a refusal has been
  // recorded.
  if (a.fallito()) return a.rifiuto();
  std::filesystem::path p = estensione_forza(percorso);
  {
    // The connection lives only inside this block and is dropped before the recent list and the
    // session are touched. On failure the session still names the project that was open before.
    auto c = progetto_crea_db(p, *dati);
    if (!c.ok()) return errore(c.errore());
  }
  // The project exists once created: a recent list that cannot be saved does not
  // turn that into a failure (a retry would only say the file exists).
  (void)recenti_aggiungi(s, p);
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente.percorso = p;
  // Users belong to a project file, so the user of the previous project can't stay signed in and
  // has to go through `accedi` again.
  s.sessione_corrente.attore.reset();
  return R::di_valore(nullptr);
}

// The path is used as given: unlike creation, opening doesn't force the extension.
R progetto_apri(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  if (a.fallito()) return a.rifiuto();
  std::filesystem::path p(percorso);
  {
    // Opened only to prove that the file can be used; the connection ends with the block, and
    // later commands obtain their own.
    auto c = progetto_apri_db(p);
    if (!c.ok()) return errore(c.errore());
  }
  Esito r = recenti_aggiungi(s, p);
  // Unlike in `progetto_crea`, a recent list that can't be updated fails the command. It does so
  // before the session changes, so the earlier project and user stay in place.
  if (!r.ok()) return errore(r.errore());
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente.percorso = p;
  s.sessione_corrente.attore.reset();
  return R::di_valore(nullptr);
}

R progetto_chiudi(StatoApp& s, Argomenti&) {
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  // A fresh value clears path, user and the initial-password flag together. Closing with no
  // project open is therefore harmless and succeeds too.
  s.sessione_corrente = SessioneCorrente{};
  return R::di_valore(nullptr);
}

Esito copia_pulisci(const std::filesystem::path& copia) {
  // Without the SQLite create flag, a missing file is an error instead of a new empty database.
  VLM_ASSEGNA(Connessione c, Connessione::apri(copia.string(), SQLITE_OPEN_READWRITE));
  VLM_PROVA(c.esegui("DELETE FROM hub_sync_state; DELETE FROM login_attempt; DELETE FROM document_access; "
                     "DELETE FROM dirty_entity;"));
  // The copy receives its own secret and fingerprint, so it doesn't share the synchronisation
  // identity of the project it was taken from.
  VLM_PROVA(comando_esegui(c, "UPDATE project SET sync_secret = ?1, sync_fingerprint = ?2",
                           {ValoreSql::di_testo(sync_secret_nuovo()), ValoreSql::di_testo(global_uid_nuovo())}));
  // Deleted rows and overwritten values can linger in the free space of an SQLite file; rebuilding
  // it removes them, the old secret included. It has to come last, and SQLite refuses it inside a
  // transaction, so these steps aren't wrapped in one.
  VLM_PROVA(c.esegui("VACUUM"));
  return successo();
}

R progetto_esporta_copia(StatoApp& s, Argomenti& a) {
  std::string percorso = a.percorso("percorso");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  std::filesystem::path dest = estensione_forza(percorso);
  // The role is checked before the destination is looked at, so a user without it gets the
  // permission error whether or not the file exists.
  if (Esito p = permesso_verifica(ctx->conn, ctx->attore.id, RUOLI_GESTIONE); !p.ok()) return errore(p.errore());
  struct stat st {};
  // `lstat` doesn't follow links, so even a link that leads nowhere counts as an existing entry.
  // This is an early answer that spares the copying; the `link` call further down has the final
  // say.
  if (::lstat(dest.c_str(), &st) == 0) {
    return errore(errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(dest.string())));
  }
  // Only the success of the conversion matters here. Its error is replaced by one about the path,
  // which tells the user more.
  auto testo = percorso_testo(dest);
  if (!testo.ok()) return errore(Errore("io.invalid_path"));
  // The copy is made and cleaned under a temporary name next to the destination and
  // renamed into place only when clean: a failure never leaves a copy that still
  // carries this project's synchronisation secret.
  std::filesystem::path temporaneo =
      dest.parent_path() / ("." + dest.filename().string() + "." + global_uid_nuovo().substr(24) + ".tmp");
  // Called on each exit once the copy has been started. With the `error_code` form a file that is
  // missing or can't be removed raises no exception, so the error being reported isn't replaced by
  // another.
  auto pulisci = [&] {
    std::error_code ec;
    std::filesystem::remove(temporaneo, ec);
  };
  // SQLite writes a consistent, compact copy of the open database to the new file, which copying
  // the file's bytes while it is in use wouldn't guarantee.
  auto r = comando_esegui(ctx->conn, "VACUUM INTO ?1", {ValoreSql::di_testo(temporaneo.string())});
  if (!r.ok()) {
    pulisci();
    return errore(r.errore());
  }
  if (Esito e = copia_pulisci(temporaneo); !e.ok()) {
    pulisci();
    return errore(e.errore());
  }
  // Link-free rename that refuses to replace an entry created meanwhile.
  if (::link(temporaneo.c_str(), dest.c_str()) != 0) {
    // Saved at once, because the removal in `pulisci` makes system calls that may overwrite
    // `errno`.
    int err = errno;
    pulisci();
    if (err == EEXIST)
      return errore(errore_con_stringa(Errore("project.file_exists"), "path", utf8_ripara(dest.string())));
    return errore(errore_da_io_errno(err));
  }
  // After the link both names lead to the same file, so removing the temporary one leaves the
  // finished copy under `dest` alone.
  pulisci();
  return R::di_valore(nullptr);
}

// ---------------------------------------------------------------- sign-in and users

R accedi(StatoApp& s, Argomenti& a) {
  std::string uid = a.testo("uid");
  std::string password = a.testo("password");
  if (a.fallito()) return a.rifiuto();
  // Only the path is taken from the session, and the lock is released before the file is opened
  // and the password checked.
  auto percorso = s.sessione_copia().percorso;
  if (!percorso) return errore(Errore("project.none_open"));
  auto c = progetto_apri_db(*percorso);
  if (!c.ok()) return errore(c.errore());
  // Blanks around the user name are forgiven, while the password is checked exactly as typed.
  const std::string uid_rifilato = testo_rifilato(uid);
  auto utente = credenziali_verifica(*c, uid_rifilato, password);
  if (!utente.ok()) return errore(utente.errore());
  auto ruoli = utente_ruoli(*c, utente->id);
  if (!ruoli.ok()) return errore(ruoli.errore());
  // The roles are those held at sign-in. The session keeps them until the next sign-in or until
  // `utente_aggiorna` refreshes them.
  Attore attore{utente->id, uid_rifilato, utente->nome, utente->globalUid, *ruoli};
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  s.sessione_corrente.attore = attore;
  return R::di_valore(attore_json(attore));
}

R esci(StatoApp& s, Argomenti&) {
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  // The path stays, so another user can sign in to the same project without opening it again.
  s.sessione_corrente.attore.reset();
  return R::di_valore(nullptr);
}

// Only an active user may change the project, their own password included.
Esito attivo_verifica(const Connessione& c, std::int64_t utente) {
  VLM_ASSEGNA(std::int64_t attivi,
              intero_seleziona(c, "SELECT COUNT(*) FROM user_profile WHERE id = ?1 AND active <> 0",
                               {ValoreSql::di_intero(utente)}));
  // The count is also 0 when the user's row no longer exists, so a removed user gets the same
  // error as a deactivated one.
  if (attivi == 0) return Errore("auth.user_not_active");
  return successo();
}

// The user comes from the session and never from the arguments, so this command changes only the
// caller's own password. The new password is judged against the policy before the current one is
// verified, so a weak new password is reported first.
R cambia_password(StatoApp& s, Argomenti& a) {
  std::string attuale = a.testo("attuale");
  std::string nuova = a.testo("nuova");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  if (Esito e = attivo_verifica(ctx->conn, ctx->attore.id); !e.ok()) return errore(e.errore());
  if (Esito e = password_politica_verifica(nuova); !e.ok()) return errore(e.errore());
  std::optional<std::string> hash;
  {
    // The inner block finishes the SELECT before the UPDATE runs on the same connection.
    auto st = Istruzione::prepara(ctx->conn, "SELECT password_hash FROM user_profile WHERE id = ?1");
    if (!st.ok()) return errore(st.errore());
    if (Esito e = st->lega(1, ValoreSql::di_intero(ctx->attore.id)); !e.ok()) return errore(e.errore());
    auto riga = st->passo();
    if (!riga.ok()) return errore(riga.errore());
    if (*riga) hash = st->testo_opzionale(0);
  }
  // A missing row and a user with no stored password both leave `hash` empty, and they get the
  // same answer as a wrong password.
  if (!hash || !password_verifica(attuale, *hash)) return errore(Errore("auth.wrong_current_password"));
  auto nuovo_hash = password_hash_calcola(nuova);
  if (!nuovo_hash.ok()) return errore(nuovo_hash.errore());
  auto r = comando_esegui(ctx->conn, "UPDATE user_profile SET password_hash = ?2 WHERE id = ?1",
                          {ValoreSql::di_intero(ctx->attore.id), ValoreSql::di_testo(*nuovo_hash)});
  if (!r.ok()) return errore(r.errore());
  return R::di_valore(nullptr);
}

// Says only whether a password exists, through `haPassword`; the hash itself isn't part of the
// answer.
Json riga_utente_json(const RigaUtente& u) {
  Json j = Json::object();
  j["id"] = u.id;
  j["globalUid"] = u.global_uid;
  j["uid"] = u.user_uid;
  j["nome"] = u.display_name;
  j["email"] = u.email;
  j["jobTitle"] = u.job_title;
  j["department"] = u.department;
  j["phone"] = u.phone;
  j["attivo"] = u.active;
  j["haPassword"] = u.ha_password;
  j["ruoli"] = u.ruoli;
  return j;
}

R utenti_elenco(StatoApp& s, Argomenti&) {
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  auto righe = utenti_ruoli_leggi(ctx->conn);
  if (!righe.ok()) return errore(righe.errore());
  Json out = Json::array();
  for (const auto& u : *righe) out.push_back(riga_utente_json(u));
  return R::di_valore(std::move(out));
}

// DatiUtente: an object (members by name, others ignored) or an array in the
// declaration order; texts must be strings, `attivo` a boolean, `ruoli` strings.
std::optional<DatiUtente> dati_utente_leggi(Argomenti& a) {
  Json v = a.valore("dati");
  if (a.fallito()) return std::nullopt;
  DatiUtente d;
  // The six texts stand in the same order as the first six names below. The index passed to
  // `assegna` relies on this, and so does the array form, so a new field has to be added to both
  // lists and to the limits 6 and 8.
  std::string* testi[] = {&d.uid, &d.nome, &d.email, &d.jobTitle, &d.department, &d.phone};
  const char* nomi[] = {"uid", "nome", "email", "jobTitle", "department", "phone", "attivo", "ruoli"};
  auto assegna = [&](int i, const Json& x) -> bool {
    if (i < 6) {
      // The comma operator records the refusal and then yields false, which makes the caller give
      // up with nothing.
      if (!x.is_string()) return a.rifiuta("dati", descrizione_tipo_errato(x, "a string")), false;
      *testi[i] = x.get<std::string>();
    } else if (i == 6) {
      if (!x.is_boolean()) return a.rifiuta("dati", descrizione_tipo_errato(x, "a boolean")), false;
      d.attivo = x.get<bool>();
    } else {
      if (!x.is_array()) return a.rifiuta("dati", descrizione_tipo_errato(x, "a sequence")), false;
      for (const auto& r : x) {
        if (!r.is_string()) return a.rifiuta("dati", descrizione_tipo_errato(r, "a string")), false;
        d.ruoli.push_back(r.get<std::string>());
      }
    }
    return true;
  };
  if (v.is_object()) {
    for (int i = 0; i < 8; ++i) {
      auto it = v.find(nomi[i]);
      // Absent members keep the defaults of `DatiUtente`; a present null is refused by the type
      // check.
      if (it != v.end() && !assegna(i, *it)) return std::nullopt;
    }
    return d;
  }
  if (v.is_array()) {
    // A shorter array is accepted and leaves the remaining fields at their defaults: `["u1",
    // "n1"]` sets only `uid` and `nome`. More than eight elements have no field to go to.
    if (v.size() > 8) {
      a.rifiuta("dati", "invalid length " + std::to_string(v.size()) + ", expected struct DatiUtente with 8 elements");
      return std::nullopt;
    }
    for (std::size_t i = 0; i < v.size(); ++i)
      if (!assegna(static_cast<int>(i), v[i])) return std::nullopt;
    return d;
  }
  // Null also ends here, because `valore` lets it through.
  a.rifiuta("dati", descrizione_tipo_errato(v, "struct DatiUtente"));
  return std::nullopt;
}

// Has to run before the data are verified and the user name is looked up, so that " u1 " is
// compared and stored as "u1".
void dati_utente_rifila(DatiUtente& d) {
  for (std::string* t : {&d.uid, &d.nome, &d.email, &d.jobTitle, &d.department, &d.phone}) *t = testo_rifilato(*t);
}

R utente_crea(StatoApp& s, Argomenti& a) {
  auto dati = dati_utente_leggi(a);
  std::string password = a.testo("password");
  // Covers both reads above, and makes `*dati` valid from here on.
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  const Connessione& c = ctx->conn;
  if (Esito e = permesso_verifica(c, ctx->attore.id, RUOLI_AMMINISTRATORE); !e.ok()) return errore(e.errore());
  dati_utente_rifila(*dati);
  if (Esito e = utente_dati_verifica(*dati); !e.ok()) return errore(e.errore());
  if (Esito e = password_politica_verifica(password); !e.ok()) return errore(e.errore());
  // No user is excluded from the search, since the new one has no row yet; `utente_aggiorna`
  // passes its own id instead, so that keeping one's name isn't a clash.
  auto preso = utente_uid_conta(c, dati->uid, std::nullopt);
  if (!preso.ok()) return errore(preso.errore());
  if (*preso) return errore(errore_con_testo(Errore("user.uid_taken"), "uid", dati->uid));
  // Computed before the transaction starts, so the database isn't held while the password is
  // hashed.
  auto hash = password_hash_calcola(password);
  if (!hash.ok()) return errore(hash.errore());
  std::int64_t nuovo = 0;
  // The row, its mark as modified and its roles succeed or fail together, so a fault in the roles
  // doesn't leave a user without them.
  Esito e = transazione_esegui(c, [&]() -> Esito {
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO user_profile (global_uid, user_uid, display_name, email, job_title, "
                             "department, phone, password_hash, active)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             {ValoreSql::di_testo(global_uid_nuovo()), ValoreSql::di_testo(dati->uid),
                              ValoreSql::di_testo(dati->nome), ValoreSql::di_testo(dati->email),
                              ValoreSql::di_testo(dati->jobTitle), ValoreSql::di_testo(dati->department),
                              ValoreSql::di_testo(dati->phone), ValoreSql::di_testo(*hash),
                              ValoreSql::di_intero(dati->attivo ? 1 : 0)}));
    // Must be read straight after the INSERT: the following calls may insert rows on the same
    // connection and change this value.
    nuovo = sqlite3_last_insert_rowid(c.handle());
    VLM_PROVA(entita_segna_modificata(c, "user_profile", nuovo));
    return utente_ruoli_imposta(c, nuovo, dati->ruoli);
  });
  if (!e.ok()) return errore(e.errore());
  return R::di_valore(nuovo);
}

// Replaces the full set of personal data, active state and roles; it doesn't merge. A member left
// out of an object isn't kept from the database but written with its default. The password is left
// alone.
R utente_aggiorna(StatoApp& s, Argomenti& a) {
  std::int64_t id = a.intero("id");
  auto dati = dati_utente_leggi(a);
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  const Connessione& c = ctx->conn;
  if (Esito e = permesso_verifica(c, ctx->attore.id, RUOLI_AMMINISTRATORE); !e.ok()) return errore(e.errore());
  dati_utente_rifila(*dati);
  if (Esito e = utente_dati_verifica(*dati); !e.ok()) return errore(e.errore());
  auto preso = utente_uid_conta(c, dati->uid, id);
  if (!preso.ok()) return errore(preso.errore());
  if (*preso) return errore(errore_con_testo(Errore("user.uid_taken"), "uid", dati->uid));
  Esito e = transazione_esegui(c, [&]() -> Esito {
    VLM_ASSEGNA(std::int64_t cambiate,
                comando_esegui(c,
                               "UPDATE user_profile SET user_uid = ?2, display_name = ?3, email = ?4, job_title = ?5,\n"
                               "department = ?6, phone = ?7, active = ?8\nWHERE id = ?1",
                               {ValoreSql::di_intero(id), ValoreSql::di_testo(dati->uid), ValoreSql::di_testo(dati->nome),
                                ValoreSql::di_testo(dati->email), ValoreSql::di_testo(dati->jobTitle),
                                ValoreSql::di_testo(dati->department), ValoreSql::di_testo(dati->phone),
                                ValoreSql::di_intero(dati->attivo ? 1 : 0)}));
    // SQLite counts a matched row even when its values don't change, so 0 means that no user has
    // this id.
    if (cambiate == 0) return Errore("user.not_found");
    VLM_PROVA(entita_segna_modificata(c, "user_profile", id));
    VLM_PROVA(utente_ruoli_imposta(c, id, dati->ruoli));
    // Counted inside the transaction, after the change, so it sees the new state. Deactivating the
    // last active administrator, or taking the role away, ends in an error and nothing is kept.
    VLM_ASSEGNA(std::int64_t admin, amministratori_attivi_conta(c));
    if (admin == 0) return Errore("user.last_admin");
    return successo();
  });
  if (!e.ok()) return errore(e.errore());
  // The signed-in user may be the one just edited, so name, user name and roles in the session are
  // read back from the database. When someone else was edited, the same values are simply written
  // again.
  std::lock_guard<std::mutex> l(s.blocco_sessione);
  if (s.sessione_corrente.attore) {
    auto righe = utenti_ruoli_leggi(c);
    if (!righe.ok()) return errore(righe.errore());
    for (const auto& u : *righe) {
      if (u.id != s.sessione_corrente.attore->id) continue;
      s.sessione_corrente.attore->uid = u.user_uid;
      s.sessione_corrente.attore->nome = u.display_name;
      s.sessione_corrente.attore->ruoli = u.ruoli;
    }
  }
  return R::di_valore(nullptr);
}

// An administrator sets the password without giving the old one, unlike in `cambia_password`.
R utente_reimposta_password(StatoApp& s, Argomenti& a) {
  std::int64_t id = a.intero("id");
  std::string nuova = a.testo("nuova");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  if (Esito e = permesso_verifica(ctx->conn, ctx->attore.id, RUOLI_AMMINISTRATORE); !e.ok()) return errore(e.errore());
  if (Esito e = password_politica_verifica(nuova); !e.ok()) return errore(e.errore());
  auto hash = password_hash_calcola(nuova);
  if (!hash.ok()) return errore(hash.errore());
  auto n = comando_esegui(ctx->conn, "UPDATE user_profile SET password_hash = ?2 WHERE id = ?1",
                          {ValoreSql::di_intero(id), ValoreSql::di_testo(*hash)});
  if (!n.ok()) return errore(n.errore());
  // No row changed means that the id is unknown; without this test the command would report
  // success for a user who doesn't exist.
  if (*n == 0) return errore(Errore("user.not_found"));
  return R::di_valore(nullptr);
}

// ---------------------------------------------------------------- generic entities

std::optional<Json> dati_oggetto(const Json& v) {
  // Null stands for an object without members. Other kinds give nothing, which the callers turn
  // into "json.object_expected".
  if (v.is_null()) return Json::object();
  if (v.is_object()) return v;
  return std::nullopt;
}

R entita_elenco(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  auto filtri = a.valore_opzionale("filtri");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  // A wrong kind of filter is reported as an ordinary error, not as a refusal of the arguments,
  // and only after the project has been obtained.
  if (filtri && !filtri->is_object()) return errore(Errore("json.object_expected"));
  // A null pointer means that no filter was given; otherwise it points at the local `filtri`,
  // which lives until the command returns.
  auto righe = entita_elenca(ctx->conn, tabella, filtri ? &*filtri : nullptr);
  if (!righe.ok()) return errore(righe.errore());
  Json out = Json::array();
  for (auto& r : *righe) out.push_back(std::move(r));
  return R::di_valore(std::move(out));
}

R entita_leggi(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  return R::da(entita_carica(ctx->conn, tabella, id));
}

R entita_crea(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  // The key has to be there, but its value may be null, which `dati_oggetto` turns into an empty
  // object.
  Json dati = a.valore("dati");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  auto oggetto = dati_oggetto(dati);
  if (!oggetto) return errore(Errore("json.object_expected"));
  return R::da(entita_crea_esegui(ctx->conn, ctx->attore, tabella, *oggetto));
}

R entita_aggiorna(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  Json dati = a.valore("dati");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  auto oggetto = dati_oggetto(dati);
  if (!oggetto) return errore(Errore("json.object_expected"));
  // The user is passed along with the data, whereas `entita_leggi` and `entita_elenco` hand over
  // only the connection.
  return R::da(entita_aggiorna_esegui(ctx->conn, ctx->attore, tabella, id, *oggetto));
}

R entita_elimina(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  if (Esito e = entita_elimina_esegui(ctx->conn, ctx->attore, tabella, id); !e.ok()) return errore(e.errore());
  return R::di_valore(nullptr);
}

// ---------------------------------------------------------------- versions and history

Json esito_versione_json(const EsitoVersione& e) {
  Json j = Json::object();
  // The member is present in each answer and is null when there is no identifier, so the receiver
  // can test its value without testing for its presence.
  j["versionUid"] = e.versionUid ? Json(*e.versionUid) : Json(nullptr);
  j["entitaVersionate"] = e.entitaVersionate;
  j["entitaSenzaModificheNette"] = e.entitaSenzaModificheNette;
  return j;
}

Json versione_info_json(const VersioneInfo& v) {
  Json j = Json::object();
  j["versionUid"] = v.versionUid;
  j["creataIl"] = v.creataIl;
  j["autore"] = v.autore;
  j["messaggio"] = v.messaggio;
  j["origine"] = v.origine;
  j["modifiche"] = v.modifiche;
  j["inviata"] = v.inviata;
  return j;
}

Json voce_storia_json(const VoceAudit& v) {
  Json j = Json::object();
  j["id"] = v.id;
  j["ts"] = v.ts;
  j["utente"] = v.utente;
  j["versionUid"] = v.versionUid ? Json(*v.versionUid) : Json(nullptr);
  j["entity"] = v.entity;
  j["entityId"] = v.entityId;
  j["entityGlobalUid"] = v.entityGlobalUid ? Json(*v.entityGlobalUid) : Json(nullptr);
  j["azione"] = v.azione;
  j["etichetta"] = v.etichetta;
  Json campi = Json::array();
  // The changed fields keep the order of `v.campi`, each with its value before and after.
  for (const auto& c : v.campi) {
    Json x = Json::object();
    x["campo"] = c.campo;
    x["prima"] = c.prima;
    x["dopo"] = c.dopo;
    campi.push_back(std::move(x));
  }
  j["campi"] = std::move(campi);
  return j;
}

R versione_salva(StatoApp& s, Argomenti& a) {
  std::string messaggio = a.testo("messaggio");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  // A deactivated user, still signed in, saves nothing.
  if (Esito e = attivo_verifica(ctx->conn, ctx->attore.id); !e.ok()) return errore(e.errore());
  auto esito = versione_registra(ctx->conn, ctx->attore, messaggio);
  if (!esito.ok()) return errore(esito.errore());
  return R::di_valore(esito_versione_json(*esito));
}

R versioni_elenco(StatoApp& s, Argomenti& a) {
  auto limite = a.intero_opzionale("limite");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  // An absent or null limit becomes 500; another number is passed on as received.
  auto v = versioni_elenca(ctx->conn, limite.value_or(500));
  if (!v.ok()) return errore(v.errore());
  Json out = Json::array();
  for (const auto& x : *v) out.push_back(versione_info_json(x));
  return R::di_valore(std::move(out));
}

R versione_dettaglio(StatoApp& s, Argomenti& a) {
  std::string uid = a.testo("versionUid");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  // This overload selects the entries by version identifier; `storia_entita` uses the one that
  // takes a table and a row id. Both return the same kind of entry, so the two answers have one
  // format.
  auto voci = audit_voci_leggi(ctx->conn, uid);
  if (!voci.ok()) return errore(voci.errore());
  Json out = Json::array();
  for (const auto& v : *voci) out.push_back(voce_storia_json(v));
  return R::di_valore(std::move(out));
}

R storia_entita(StatoApp& s, Argomenti& a) {
  std::string tabella = a.testo("tabella");
  std::int64_t id = a.intero("id");
  if (a.fallito()) return a.rifiuto();
  auto ctx = progetto_contesto(s);
  if (!ctx.ok()) return errore(ctx.errore());
  // An untracked table is answered with an error here, where a search alone could only return an
  // empty list.
  if (Esito e = tabella_tracciata_verifica(tabella); !e.ok()) return errore(e.errore());
  auto voci = audit_voci_leggi(ctx->conn, tabella, id);
  if (!voci.ok()) return errore(voci.errore());
  Json out = Json::array();
  for (const auto& v : *voci) out.push_back(voce_storia_json(v));
  return R::di_valore(std::move(out));
}

}  // namespace

// The texts are the names that requests carry in "cmd", so changing one breaks its callers, while
// a handler can be renamed freely. A new handler can't be reached by name until it is added here.
void comandi_base_registra() {
  comando_registra("versione", versione);
  comando_registra("preferenze", preferenze);
  comando_registra("imposta_preferenze", imposta_preferenze);
  comando_registra("sessione", sessione);
  comando_registra("progetto_crea", progetto_crea);
  comando_registra("progetto_apri", progetto_apri);
  comando_registra("progetto_chiudi", progetto_chiudi);
  comando_registra("progetto_esporta_copia", progetto_esporta_copia);
  comando_registra("accedi", accedi);
  comando_registra("esci", esci);
  comando_registra("cambia_password", cambia_password);
  comando_registra("utenti_elenco", utenti_elenco);
  comando_registra("utente_crea", utente_crea);
  comando_registra("utente_aggiorna", utente_aggiorna);
  comando_registra("utente_reimposta_password", utente_reimposta_password);
  comando_registra("entita_elenco", entita_elenco);
  comando_registra("entita_leggi", entita_leggi);
  comando_registra("entita_crea", entita_crea);
  comando_registra("entita_aggiorna", entita_aggiorna);
  comando_registra("entita_elimina", entita_elimina);
  comando_registra("versione_salva", versione_salva);
  comando_registra("versioni_elenco", versioni_elenco);
  comando_registra("versione_dettaglio", versione_dettaglio);
  comando_registra("storia_entita", storia_entita);
}

}  // namespace vlm
