/*
 * Handles user accounts: hashing and checking passwords with Argon2, validating user data, storing
 * roles and deciding a login. A stored hash is a PHC text that password_hash_calcola writes and
 * password_verifica reads back. Before any hashing, the check filters the text by its cost
 * settings, then either drives libargon2 through its context interface with memory mapped here or
 * hands the text to argon2_verify. credenziali_verifica ties this to the database: it reads the
 * profile, spends one verification even when no real hash can be checked, and records the outcome
 * through accesso_registra. The functions keep no state between calls, and the role and login
 * functions work on the connection they are given.
 */
#include "db/utenti.h"

#include "core/tempo.h"
#include "core/testo.h"
#include "db/entita.h"
#include "db/permessi.h"

#include <argon2.h>
#include <sys/mman.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>

namespace vlm {

namespace {

constexpr std::size_t SALE_BYTE = 16;
constexpr std::size_t HASH_BYTE = 32;
// Longer stored texts are refused before parsing (a default hash has 97 characters).
constexpr std::size_t HASH_TESTO_MASSIMO = 512;

// A hash of the default settings used only to spend the time of one verification.
constexpr const char* HASH_FITTIZIO =
    "$argon2id$v=19$m=19456,t=2,p=1$dmVsbWFyby1maXR0aXppbw$4LOQMFJJDJTws6aPkSRm/dy71upHI7DZUo88+yD70Qs";

Errore errore_hash(std::string detail) {
  return errore_con_stringa(Errore("auth.hash_failed"), "detail", std::move(detail));
}

// Turns a libargon2 code into the detail text of "auth.hash_failed". Lanes and threads share one
// text because both come from the single p setting of a hash.
std::string dettaglio_argon2(int codice) {
  switch (codice) {
    case ARGON2_MEMORY_ALLOCATION_ERROR: return "out of memory";
    case ARGON2_ENCODING_FAIL: return "invalid encoding";
    case ARGON2_OUTPUT_TOO_SHORT:
    case ARGON2_OUTPUT_TOO_LONG: return "password hash output size invalid";
    case ARGON2_PWD_TOO_LONG: return "invalid password";
    case ARGON2_SALT_TOO_SHORT:
    case ARGON2_SALT_TOO_LONG: return "invalid salt";
    case ARGON2_TIME_TOO_SMALL:
    case ARGON2_TIME_TOO_LARGE: return "invalid parameter: t_cost";
    case ARGON2_MEMORY_TOO_LITTLE:
    case ARGON2_MEMORY_TOO_MUCH: return "invalid parameter: m_cost";
    case ARGON2_LANES_TOO_FEW:
    case ARGON2_LANES_TOO_MANY:
    case ARGON2_THREADS_TOO_FEW:
    case ARGON2_THREADS_TOO_MANY: return "invalid parameter: p_cost";
    case ARGON2_INCORRECT_PARAMETER: return "invalid parameters";
    case ARGON2_INCORRECT_TYPE: return "unsupported algorithm";
    default: return "internal password hashing algorithm error";
  }
}

// Fills the whole buffer or returns false, in which case its content must not be used. getrandom
// may return fewer bytes than asked or be interrupted by a signal, so the loop continues from the
// bytes already obtained.
bool casuali(unsigned char* dest, std::size_t n) {
  std::size_t fatti = 0;
  while (fatti < n) {
    ssize_t r = getrandom(dest + fatti, n - fatti, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    fatti += static_cast<std::size_t>(r);
  }
  return true;
}

// Ten characters are enough for the largest 32-bit value, 4294967295. A ten-digit text above it,
// such as 9999999999, is refused by from_chars as out of range, and "12x" because not everything
// was consumed. Leading zeros pass here; decimale_stretto refuses them.
std::optional<std::uint32_t> decimale(std::string_view s) {
  if (s.empty() || s.size() > 10) return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

// Empty pieces are kept, so "a,,b" gives three pieces and an empty text gives one empty piece; the
// field counts checked by the callers rely on this. The pieces are views into the given text and
// are valid only as long as it is.
std::vector<std::string_view> dividi(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t inizio = 0;
  for (;;) {
    auto pos = s.find(sep, inizio);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(inizio));
      return out;
    }
    out.push_back(s.substr(inizio, pos - inizio));
    inizio = pos + 1;
  }
}

// The algorithm of a PHC string when its cost settings are within the limits.
std::optional<argon2_type> hash_ammissibile(std::string_view h) {
  // An embedded NUL would end the text early for libargon2, which reads a C string, so it would
  // judge a different text from the one examined here.
  if (h.size() > HASH_TESTO_MASSIMO || h.find('\0') != std::string_view::npos) return std::nullopt;
  auto campi = dividi(h, '$');
  // "", algorithm, [v=..], parameters, salt, hash
  if (campi.size() != 5 && campi.size() != 6) return std::nullopt;
  // The text starts with '$', so the piece before it must be empty.
  if (!campi[0].empty()) return std::nullopt;
  argon2_type tipo;
  if (campi[1] == "argon2id")
    tipo = Argon2_id;
  else if (campi[1] == "argon2i")
    tipo = Argon2_i;
  else if (campi[1] == "argon2d")
    tipo = Argon2_d;
  else
    return std::nullopt;
  // The version field is optional and shifts the parameters by one: with it there are six pieces
  // and they are at index 3, without it five and they are at index 2.
  std::string_view parametri = campi.size() == 6 ? campi[3] : campi[2];
  std::optional<std::uint32_t> m, t, p;
  for (auto coppia : dividi(parametri, ',')) {
    auto uguale = coppia.find('=');
    if (uguale == std::string_view::npos) return std::nullopt;
    auto nome = coppia.substr(0, uguale);
    auto valore = decimale(coppia.substr(uguale + 1));
    if (!valore) return std::nullopt;
    if (nome == "m")
      m = valore;
    else if (nome == "t")
      t = valore;
    else if (nome == "p")
      p = valore;
    else
      return std::nullopt;
  }
  // The three settings may come in any order here, but none may be missing. The upper limits are
  // applied before any hashing, because the stored text itself decides how much memory and time
  // its verification takes.
  if (!m || !t || !p) return std::nullopt;
  if (*m > VERIFICA_MEMORIA_MASSIMA_KIB || *t > VERIFICA_PASSAGGI_MASSIMI || *p > VERIFICA_CORSIE_MASSIME)
    return std::nullopt;
  return tipo;
}

// The working memory of one verification (19 MiB with the default settings). Taken from
// the allocator, it reaches a fresh process one 4 KiB page fault at a time, which costs
// more than the hash itself where faults are dear (virtual machines); mapped here in 2 MiB
// pages where the system gives them, and filled in one call, it costs a few faults. Any of
// the two hints may be refused: the memory is then the same, only slower to arrive.
constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;

// Rounds up to whole 2 MiB pages. The default 19456 KiB are 9.5 pages and become 10, that is
// 20971520 bytes.
std::size_t memoria_arrotondata(std::size_t byte) { return (byte + PAGINA_GRANDE - 1) / PAGINA_GRANDE * PAGINA_GRANDE; }

// Allocation callback for libargon2: it reports failure through its return code and leaves the
// pointer null. memoria_libera must release what it returns, since the memory comes from mmap and
// not from malloc.
int memoria_alloca(std::uint8_t** memoria, std::size_t byte) {
  *memoria = nullptr;
  const std::size_t lunghezza = memoria_arrotondata(byte);
  // One page more than needed is reserved, so that a stretch of the full length starting on a 2
  // MiB boundary fits wherever the system places the mapping.
  void* p = ::mmap(nullptr, lunghezza + PAGINA_GRANDE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return ARGON2_MEMORY_ALLOCATION_ERROR;
  // Only the part that starts on a 2 MiB boundary is kept.
  const auto inizio = reinterpret_cast<std::uintptr_t>(p);
  // With a mapping at 0x7f0000201000 the boundary is 0x7f0000400000: 0x1FF000 bytes are given back
  // in front and 0x1000 behind, together the extra page. A start already on the boundary gives
  // back the whole extra page behind. The two conditions avoid calling munmap with a length of
  // zero, which it refuses.
  const std::uintptr_t allineato = (inizio + PAGINA_GRANDE - 1) & ~(std::uintptr_t{PAGINA_GRANDE} - 1);
  if (allineato > inizio) ::munmap(p, allineato - inizio);
  const std::uintptr_t fine = inizio + lunghezza + PAGINA_GRANDE;
  if (fine > allineato + lunghezza)
    ::munmap(reinterpret_cast<void*>(allineato + lunghezza), fine - allineato - lunghezza);
  void* zona = reinterpret_cast<void*>(allineato);
  (void)::madvise(zona, lunghezza, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
  (void)::madvise(zona, lunghezza, MADV_POPULATE_WRITE);
#endif
  *memoria = static_cast<std::uint8_t*>(zona);
  return ARGON2_OK;
}

// The size must be the one passed to memoria_alloca: rounding it the same way yields the length
// that was kept, so nothing stays mapped.
void memoria_libera(std::uint8_t* memoria, std::size_t byte) { ::munmap(memoria, memoria_arrotondata(byte)); }

// Unpadded standard Base64 as PHC strings write it, strictly: the bits left over at the
// end must be zero.
std::optional<std::string> base64_decodifica(std::string_view s) {
  // A single character left after the groups of four carries 6 bits, too few for a byte.
  if (s.size() % 4 == 1) return std::nullopt;
  std::string out;
  std::uint32_t accumulo = 0;
  int bit = 0;
  for (char c : s) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      return std::nullopt;
    // Bits already written out may stay in the accumulator and are shifted off the top in time;
    // only the lowest `bit` bits are still pending. For "TQ" the values 19 and 16 give 1232;
    // shifted right by 4 that is 77, the letter M, and the 4 bits left are zero. "TR" would leave
    // a 1 there and is refused at the end.
    accumulo = (accumulo << 6) | static_cast<std::uint32_t>(v);
    bit += 6;
    if (bit >= 8) {
      bit -= 8;
      out.push_back(static_cast<char>((accumulo >> bit) & 0xFF));
    }
  }
  if ((accumulo & ((1u << bit) - 1)) != 0) return std::nullopt;
  return out;
}

// A decimal without sign or leading zero that fits 32 bits.
std::optional<std::uint32_t> decimale_stretto(std::string_view s) {
  if (s.size() > 1 && s.front() == '0') return std::nullopt;
  return decimale(s);
}

// The settings of a stored hash written exactly in the form this program writes
// ("$argon2id$v=19$m=…,t=…,p=…$salt$hash", any of the three algorithms), read the way
// libargon2 reads it. Any other form (no version field, other version, leading zeros…)
// is left to libargon2's own reading.
struct HashLetto {
  argon2_type tipo;
  // Memory in KiB, passes and lanes, as the context of password_verifica takes them.
  std::uint32_t m = 0;
  std::uint32_t t = 0;
  std::uint32_t p = 0;
  // Salt and hash as decoded bytes, which may include NUL; their sizes become the lengths given to
  // libargon2.
  std::string sale;
  std::string hash;
};

// An empty result means only that the text is not in this exact form, not that it is invalid:
// password_verifica then lets argon2_verify decide. Unlike in hash_ammissibile, the order m, t, p
// is fixed here.
std::optional<HashLetto> hash_canonico_leggi(std::string_view h, argon2_type tipo) {
  const auto campi = dividi(h, '$');
  if (campi.size() != 6 || !campi[0].empty() || campi[1] != argon2_type2string(tipo, 0) || campi[2] != "v=19")
    return std::nullopt;
  const auto parametri = dividi(campi[3], ',');
  if (parametri.size() != 3 || !parametri[0].starts_with("m=") || !parametri[1].starts_with("t=") ||
      !parametri[2].starts_with("p="))
    return std::nullopt;
  auto m = decimale_stretto(parametri[0].substr(2));
  auto t = decimale_stretto(parametri[1].substr(2));
  auto p = decimale_stretto(parametri[2].substr(2));
  auto sale = base64_decodifica(campi[4]);
  auto hash = base64_decodifica(campi[5]);
  if (!m || !t || !p || !sale || !hash) return std::nullopt;
  return HashLetto{tipo, *m, *t, *p, std::move(*sale), std::move(*hash)};
}

}  // namespace

// Each call draws a new salt, so the same password gives a different text every time; texts are
// compared through password_verifica, not with each other.
Risultato<std::string> password_hash_calcola(std::string_view password) {
  unsigned char sale[SALE_BYTE];
  if (!casuali(sale, sizeof sale)) return errore_hash("rng failure");
  // The length from argon2_encodedlen includes the terminating NUL, which the resize below
  // removes.
  std::string codificato(
      argon2_encodedlen(ARGON2_PASSAGGI, ARGON2_MEMORIA_KIB, ARGON2_CORSIE, SALE_BYTE, HASH_BYTE, Argon2_id), '\0');
  int rc = argon2id_hash_encoded(ARGON2_PASSAGGI, ARGON2_MEMORIA_KIB, ARGON2_CORSIE, password.data(), password.size(),
                                 sale, sizeof sale, HASH_BYTE, codificato.data(), codificato.size());
  if (rc != ARGON2_OK) return errore_hash(dettaglio_argon2(rc));
  codificato.resize(codificato.find('\0'));
  return codificato;
}

// Returns false for a wrong password as well as for a text that is refused or cannot be processed;
// the caller cannot tell these apart.
bool password_verifica(std::string_view password, std::string_view hash_memorizzato) {
  auto tipo = hash_ammissibile(hash_memorizzato);
  if (!tipo) return false;
  auto letto = hash_canonico_leggi(hash_memorizzato, *tipo);
  // The context holds the password length in 32 bits, so a longer password would be cut by the
  // conversion below. argon2_verify takes the full size and refuses it itself.
  if (!letto || password.size() > std::numeric_limits<std::uint32_t>::max()) {
    // The view need not end with a NUL, while argon2_verify expects a C string.
    const std::string codificato(hash_memorizzato);
    return argon2_verify(codificato.c_str(), password.data(), password.size(), *tipo) == ARGON2_OK;
  }
  // The same verification as argon2_verify makes of the same string, with the working
  // memory mapped as above.
  std::string calcolato(letto->hash.size(), '\0');
  // Zeroing the context leaves the optional secret and associated data absent, as in the hashes
  // made by password_hash_calcola.
  argon2_context c{};
  c.out = reinterpret_cast<std::uint8_t*>(calcolato.data());
  c.outlen = static_cast<std::uint32_t>(calcolato.size());
  // The context wants a pointer to writable bytes, so it gets a copy and not the caller's text.
  std::string copia_password(password);
  c.pwd = reinterpret_cast<std::uint8_t*>(copia_password.data());
  c.pwdlen = static_cast<std::uint32_t>(copia_password.size());
  c.salt = reinterpret_cast<std::uint8_t*>(letto->sale.data());
  c.saltlen = static_cast<std::uint32_t>(letto->sale.size());
  c.t_cost = letto->t;
  c.m_cost = letto->m;
  c.lanes = letto->p;
  c.threads = letto->p;
  // Matches the "v=19" that hash_canonico_leggi requires: 19 is 0x13.
  c.version = ARGON2_VERSION_13;
  c.allocate_cbk = memoria_alloca;
  c.free_cbk = memoria_libera;
  c.flags = ARGON2_DEFAULT_FLAGS;
  // Recomputes the hash into `calcolato` and compares it with the stored bytes, so the two must be
  // separate buffers of equal length.
  return argon2_verify_ctx(&c, letto->hash.data(), letto->tipo) == ARGON2_OK;
}

void password_verifica_fittizia(std::string_view password) { (void)password_verifica(password, HASH_FITTIZIO); }

std::string_view password_hash_fittizio() { return HASH_FITTIZIO; }

Esito password_politica_verifica(std::string_view password) {
  // Counts UTF-8 characters rather than bytes by skipping continuation bytes, those of the form
  // 10xxxxxx: "é" is C3 A9 and counts as one.
  const auto caratteri = std::count_if(password.begin(), password.end(),
                                       [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; });
  if (caratteri < PASSWORD_LUNGHEZZA_MINIMA)
    return errore_con_numero(Errore("auth.password_too_short"), "min", PASSWORD_LUNGHEZZA_MINIMA);
  return successo();
}

// Stops at the first problem, in the order identifier, name, roles. A role listed twice passes;
// utente_ruoli_imposta stores it once.
Esito utente_dati_verifica(const DatiUtente& d) {
  if (testo_vuoto(d.uid)) return Errore("user.uid_required");
  if (testo_vuoto(d.nome)) return Errore("user.name_required");
  if (d.ruoli.empty()) return Errore("user.roles_required");
  for (const auto& r : d.ruoli) {
    if (std::find(RUOLI_TUTTI.begin(), RUOLI_TUTTI.end(), r) == RUOLI_TUTTI.end())
      return errore_con_testo(Errore("user.unknown_role"), "role", r);
  }
  return successo();
}

// Tells whether another profile already has this identifier. IS NOT is needed for the case without
// an exclusion: `id IS NOT NULL` holds for each stored row, while `id <> NULL` would match none.
Risultato<bool> utente_uid_conta(const Connessione& c, std::string_view uid, std::optional<std::int64_t> escluso) {
  VLM_ASSEGNA(std::int64_t n,
              intero_seleziona(c, "SELECT COUNT(*) FROM user_profile WHERE user_uid = ?1 AND id IS NOT ?2",
                               {ValoreSql::di_testo(std::string(uid)),
                                escluso ? ValoreSql::di_intero(*escluso) : ValoreSql::nullo()}));
  return n > 0;
}

// Brings the stored roles to the given list by difference, so a kept role retains its row and
// global identifier. A user holding A and B who is given B, C, C loses A, keeps B and gains C
// once. An empty list removes every role. No transaction is opened here, so changes made before an
// error are the caller's to roll back.
Esito utente_ruoli_imposta(const Connessione& c, std::int64_t utente, const std::vector<std::string>& ruoli) {
  struct Attuale {
    std::int64_t rowid;
    std::string ruolo;
  };
  std::vector<Attuale> attuali;
  {
    // The rows are collected first, so the table is not modified while this query is still walking
    // it.
    VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT rowid, role FROM user_role WHERE user_profile_id = ?1"));
    VLM_PROVA(s.lega(1, ValoreSql::di_intero(utente)));
    VLM_PROVA(s.per_riga([&] { attuali.push_back({s.intero(0), s.testo(1)}); }));
  }
  for (const auto& a : attuali) {
    if (std::find(ruoli.begin(), ruoli.end(), a.ruolo) != ruoli.end()) continue;
    // Marked while the row still exists, then deleted.
    VLM_PROVA(entita_segna_modificata(c, "user_role", a.rowid));
    VLM_PROVA(comando_esegui_con_id(c, "DELETE FROM user_role WHERE rowid = ?1", a.rowid));
  }
  // Roles the user holds from here on: those kept and those inserted by this call, so a
  // role named twice in the list is inserted once.
  std::vector<std::string> presenti;
  for (const auto& a : attuali) presenti.push_back(a.ruolo);
  for (const auto& r : ruoli) {
    if (std::find(presenti.begin(), presenti.end(), r) != presenti.end()) continue;
    VLM_PROVA(comando_esegui(c, "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (?1, ?2, ?3)",
                             {ValoreSql::di_intero(utente), ValoreSql::di_testo(r),
                              ValoreSql::di_testo(global_uid_nuovo())}));
    // The row id must be read before anything else is inserted on this connection, since SQLite
    // keeps only the latest one.
    VLM_PROVA(entita_segna_modificata(c, "user_role", sqlite3_last_insert_rowid(c.handle())));
    presenti.push_back(r);
  }
  return successo();
}

// The join gives one row per user and role, so a user with several roles still counts once.
Risultato<std::int64_t> amministratori_attivi_conta(const Connessione& c) {
  return intero_seleziona(c,
                          "SELECT COUNT(*) FROM user_profile u JOIN user_role r ON r.user_profile_id = u.id\n"
                          "WHERE u.active = 1 AND r.role = ?1",
                          {ValoreSql::di_testo(std::string(RUOLO_AMMINISTRATORE))});
}

// The identifier is stored as it was given, even when no profile has it.
Esito accesso_registra(const Connessione& c, std::string_view uid, bool riuscito, std::string_view motivo) {
  VLM_PROVA(comando_esegui(c,
                           "INSERT INTO login_attempt (user_uid, ts, success, failure_reason) VALUES (?1, ?2, ?3, ?4)",
                           {ValoreSql::di_testo(std::string(uid)), ValoreSql::di_testo(adesso_testo()),
                            ValoreSql::di_intero(riuscito ? 1 : 0), ValoreSql::di_testo(std::string(motivo))}));
  return successo();
}

// An inactive account is refused before its password is considered, so even the right password is
// recorded as "inactive".
Risultato<UtenteAccesso> credenziali_verifica(const Connessione& c, std::string_view uid, std::string_view password) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c,
                                                "SELECT id, display_name, global_uid, password_hash, active "
                                                "FROM user_profile WHERE user_uid = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(uid))));
  VLM_ASSEGNA(bool trovato, s.passo());
  // The caller sees the same error for each refusal, and the actual reason goes only into
  // login_attempt. If that record cannot be written, the database error is returned instead.
  auto rifiuta = [&](const char* motivo) -> Risultato<UtenteAccesso> {
    VLM_PROVA(accesso_registra(c, uid, false, motivo));
    return Errore("auth.invalid_credentials");
  };
  if (!trovato) {
    // Takes about as long as checking a real password, so the response time does not reveal that
    // the user is unknown.
    password_verifica_fittizia(password);
    return rifiuta("unknown_user");
  }
  // The columns belong to the current row and are copied out before the statement is reset; the
  // reset ends the read before accesso_registra writes.
  UtenteAccesso u{s.intero(0), s.testo(1), s.testo(2)};
  const std::optional<std::string> hash = s.testo_opzionale(3);
  const bool attivo = s.intero(4) != 0;
  VLM_PROVA(s.reimposta());
  if (!attivo) {
    password_verifica_fittizia(password);
    return rifiuta("inactive");
  }
  // A profile without a stored hash cannot log in with any password, not even an empty one.
  if (!hash) {
    password_verifica_fittizia(password);
    return rifiuta("wrong_password");
  }
  if (!password_verifica(password, *hash)) return rifiuta("wrong_password");
  // The login succeeds only if its record could be written.
  VLM_PROVA(accesso_registra(c, uid, true, ""));
  return u;
}

}  // namespace vlm
