/*
 * Creates and edits user accounts, checks that one is active, and reads or replaces its password
 * hash. Creating and editing each run in one transaction that writes the row, marks it as modified
 * and then sets the roles. Hashes arrive ready made and are stored as given.
 */
#include "core/tempo.h"
#include "db/entita.h"
#include "db/utenti.h"

namespace vlm {

namespace {
using namespace parametri;
}  // namespace

// An unknown id and a deactivated user give the same error, since the count is 0 for both.
Esito utente_attivo_verifica(const Connessione& c, std::int64_t utente) {
  VLM_ASSEGNA(std::int64_t attivi,
              intero_seleziona(c, "SELECT COUNT(*) FROM user_profile WHERE id = ?1 AND active <> 0", {I(utente)}));
  if (attivi == 0) return Errore("auth.user_not_active");
  return successo();
}

Risultato<std::int64_t> utente_inserisci(const Connessione& c, const DatiUtente& dati, std::string_view hash) {
  std::int64_t nuovo = 0;
  VLM_PROVA(transazione_esegui(c, [&]() -> Esito {
    VLM_PROVA(comando_esegui(c,
                             "INSERT INTO user_profile (global_uid, user_uid, display_name, email, job_title, "
                             "department, phone, password_hash, active)\nVALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
                             {T(global_uid_nuovo()), T(dati.uid), T(dati.nome), T(dati.email), T(dati.jobTitle),
                              T(dati.department), T(dati.phone), T(hash), I(dati.attivo ? 1 : 0)}));
    // Read right after the insert: another insert on this connection would replace the value, and
    // both calls below need the new id.
    nuovo = sqlite3_last_insert_rowid(c.handle());
    VLM_PROVA(entita_segna_modificata(c, "user_profile", nuovo));
    return utente_ruoli_imposta(c, nuovo, dati.ruoli);
  }));
  return nuovo;
}

Esito utente_modifica(const Connessione& c, std::int64_t utente, const DatiUtente& dati) {
  return transazione_esegui(c, [&]() -> Esito {
    VLM_ASSEGNA(std::int64_t cambiate,
                comando_esegui(c,
                               "UPDATE user_profile SET user_uid = ?2, display_name = ?3, email = ?4, job_title = ?5,\n"
                               "department = ?6, phone = ?7, active = ?8\nWHERE id = ?1",
                               {I(utente), T(dati.uid), T(dati.nome), T(dati.email), T(dati.jobTitle),
                                T(dati.department), T(dati.phone), I(dati.attivo ? 1 : 0)}));
    // SQLite counts matched rows even when no value changes, so 0 means that the id does not
    // exist.
    if (cambiate == 0) return Errore("user.not_found");
    VLM_PROVA(entita_segna_modificata(c, "user_profile", utente));
    VLM_PROVA(utente_ruoli_imposta(c, utente, dati.ruoli));
    // Counted last, with the new active flag and roles already written: deactivating the sole
    // active administrator gives 0 and the edit fails.
    VLM_ASSEGNA(std::int64_t admin, amministratori_attivi_conta(c));
    if (admin == 0) return Errore("user.last_admin");
    return successo();
  });
}

Risultato<std::optional<std::string>> utente_password_hash_leggi(const Connessione& c, std::int64_t utente) {
  VLM_ASSEGNA(Istruzione st, Istruzione::prepara(c, "SELECT password_hash FROM user_profile WHERE id = ?1"));
  VLM_PROVA(st.lega(1, I(utente)));
  VLM_ASSEGNA(bool riga, st.passo());
  if (!riga) return std::optional<std::string>();
  return st.testo_opzionale(0);
}

// Unlike the writers above, this does not mark the user as modified: snapshots hold a redacted
// text in place of password_hash, so the change would not show there.
Esito utente_password_imposta(const Connessione& c, std::int64_t utente, std::string_view hash) {
  VLM_ASSEGNA(std::int64_t n,
              comando_esegui(c, "UPDATE user_profile SET password_hash = ?2 WHERE id = ?1", {I(utente), T(hash)}));
  if (n == 0) return Errore("user.not_found");
  return successo();
}

}  // namespace vlm
