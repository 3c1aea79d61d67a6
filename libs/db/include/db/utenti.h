#pragma once
// Users of a project: password hashing and verification (Argon2id PHC strings), the
// password policy, the check of a user's data, roles set by difference with change
// marking, the count of active administrators and the record of sign-in attempts.
#include "core/risultato.h"
#include "db/connessione.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// The data of one user as the user commands receive it.
struct DatiUtente {
  std::string uid;
  std::string nome;
  std::string email;
  std::string jobTitle;
  std::string department;
  std::string phone;
  bool attivo = false;
  std::vector<std::string> ruoli;
};

// The fewest characters (Unicode scalar values) of a new password.
inline constexpr int PASSWORD_LUNGHEZZA_MINIMA = 4;

// Settings of every new hash: Argon2id, version 19, 19456 KiB, 2 passes, 1 lane,
// 16-byte random salt, 32-byte output.
inline constexpr std::uint32_t ARGON2_MEMORIA_KIB = 19456;
inline constexpr std::uint32_t ARGON2_PASSAGGI = 2;
inline constexpr std::uint32_t ARGON2_CORSIE = 1;

// Limits on the settings read from a stored hash. A stored hash can come from another
// workstation or from an imported file; one asking for more is refused (verifies as
// false) rather than allowed to exhaust memory or time at sign-in.
inline constexpr std::uint32_t VERIFICA_MEMORIA_MASSIMA_KIB = 65536;  // 64 MiB
inline constexpr std::uint32_t VERIFICA_PASSAGGI_MASSIMI = 8;
inline constexpr std::uint32_t VERIFICA_CORSIE_MASSIME = 4;

// A new PHC string "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>" of the password's
// bytes as given; "auth.hash_failed" {detail} on failure.
Risultato<std::string> password_hash_calcola(std::string_view password);

// True when the password matches the stored PHC string (Argon2i, Argon2d or Argon2id,
// settings taken from the string within the limits above). Every failure is false.
bool password_verifica(std::string_view password, std::string_view hash_memorizzato);

// Does the work of one verification against a fixed hash of the default settings and
// discards the result: used where there is no hash to check (unknown user, inactive
// user, user without password) so that a refusal takes as long as a wrong password.
void password_verifica_fittizia(std::string_view password);
// The fixed hash that password_verifica_fittizia checks against (default settings).
std::string_view password_hash_fittizio();

// "auth.password_too_short" {min: 4} when the password has fewer than 4 characters.
Esito password_politica_verifica(std::string_view password);

// First failure among "user.uid_required", "user.name_required", "user.roles_required",
// "user.unknown_role" {role}. Reads nothing from the database.
Esito utente_dati_verifica(const DatiUtente& dati);

// True when a user other than `escluso` already has this user id (exact comparison).
Risultato<bool> utente_uid_conta(const Connessione& c, std::string_view uid, std::optional<std::int64_t> escluso);

// Makes the user's user_role rows equal to `ruoli` by difference: removed roles are
// marked changed then deleted, new ones inserted with a new global_uid then marked;
// unchanged roles keep their rows. A role named twice counts once. Runs inside the
// caller's transaction.
Esito utente_ruoli_imposta(const Connessione& c, std::int64_t utente, const std::vector<std::string>& ruoli);

// Number of active users holding `amministratore`.
Risultato<std::int64_t> amministratori_attivi_conta(const Connessione& c);

// Appends one login_attempt row. `motivo`: "" on success, else "unknown_user",
// "inactive" or "wrong_password".
Esito accesso_registra(const Connessione& c, std::string_view uid, bool riuscito, std::string_view motivo);

// The user that a sign-in admits.
struct UtenteAccesso {
  std::int64_t id = 0;
  std::string nome;       // display_name
  std::string globalUid;  // global_uid
};

// Checks a user id (already trimmed) and password against the file and records the
// attempt. Unknown, inactive and password-less users are refused after a verification
// against a fixed hash, so a refusal takes about the same time whatever its reason.
// Refusals give "auth.invalid_credentials"; a failure to record the attempt or to read
// the user gives the database error instead.
Risultato<UtenteAccesso> credenziali_verifica(const Connessione& c, std::string_view uid, std::string_view password);

// ---- Writing users (the user commands)

// "auth.user_not_active" unless the user exists and is active.
Esito utente_attivo_verifica(const Connessione& c, std::int64_t utente);

// Inserts a user with the hash and roles, marks the user and its roles changed, in one
// transaction; returns the new id. The data are checked by the caller.
Risultato<std::int64_t> utente_inserisci(const Connessione& c, const DatiUtente& dati, std::string_view hash);

// Writes a user's data and roles and marks them changed, in one transaction;
// "user.not_found" when there is no such user, "user.last_admin" when no active
// administrator would remain (nothing is written then).
Esito utente_modifica(const Connessione& c, std::int64_t utente, const DatiUtente& dati);

// The stored password hash of a user; none for a user without password or without row.
Risultato<std::optional<std::string>> utente_password_hash_leggi(const Connessione& c, std::int64_t utente);

// Stores a new password hash; "user.not_found" when there is no such user.
Esito utente_password_imposta(const Connessione& c, std::int64_t utente, std::string_view hash);

}  // namespace vlm
