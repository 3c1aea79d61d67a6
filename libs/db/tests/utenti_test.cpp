/*
 * Checks password hashing, the validation of user data, role changes and sign-in. The password
 * tests need no database: they compute hashes directly with libargon2 at low cost, damage or vary
 * the text, and compare what password_verifica answers. The user and sign-in tests each open their
 * own migrated project, insert users with plain SQL, and then look at the rows that role changes
 * and sign-in attempts leave behind. The default cost appears in two patterns here, for new hashes
 * and for the fixed hash used when a user has none, and the two have to stay equal.
 */
#include "db/utenti.h"

#include "core/regex.h"
#include "prova/progetto.h"
#include "prova/risultati.h"

#include <argon2.h>
#include <gtest/gtest.h>

using namespace vlm;

namespace {

using prove::conta;
using prove::errore_testo;
using prove::file_progetto_migrato;

// Stores NULL when no hash is given, which makes a user without a password, and assigns no role.
// The global identifier and display name are derived from uid, as "g-mrossi" and "Nome mrossi",
// and the sign-in test relies on that. A failed insert aborts the whole program, since ASSERT
// cannot be used in a function that returns a value.
std::int64_t utente_inserisci(const Connessione& c, const std::string& uid, bool attivo,
                              std::optional<std::string> hash = std::nullopt) {
  auto r =
      comando_esegui(c,
                     "INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash, active) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     {ValoreSql::di_testo("g-" + uid), ValoreSql::di_testo(uid), ValoreSql::di_testo("Nome " + uid),
                      hash ? ValoreSql::di_testo(*hash) : ValoreSql::nullo(), ValoreSql::di_intero(attivo)});
  if (!r.ok()) std::abort();
  // Must follow the insert on the same connection: SQLite keeps the last rowid for each
  // connection.
  return sqlite3_last_insert_rowid(c.handle());
}

// A PHC string made directly with libargon2 with the given settings.
std::string hash_con(argon2_type tipo, std::uint32_t t, std::uint32_t m, std::uint32_t p, const std::string& pw,
                     std::uint32_t versione = ARGON2_VERSION_13) {
  // The salt is fixed, so equal settings give equal text, and its base64 form starts with "MDEy",
  // which a later test searches for. The array also has a terminator; only 16 bytes are passed.
  const char sale[] = "0123456789abcdef";
  std::string out(argon2_encodedlen(t, m, p, 16, 32, tipo), '\0');
  std::string grezzo(32, '\0');
  int rc =
      argon2_hash(t, m, p, pw.data(), pw.size(), sale, 16, grezzo.data(), 32, out.data(), out.size(), tipo, versione);
  if (rc != ARGON2_OK) std::abort();
  // argon2_encodedlen counts the terminating zero, and a std::string would keep it as part of the
  // text. A hash followed by a zero byte must not verify, so the result is cut at the first one.
  out.resize(out.find('\0'));
  return out;
}

// The defaulted comparison lets a whole vector of attempts be checked at once, order included.
struct Tentativo {
  std::string uid;
  std::int64_t successo;
  std::string motivo;
  bool operator==(const Tentativo&) const = default;
};

// Sorted by id, the order in which the attempts were recorded.
std::vector<Tentativo> tentativi(const Connessione& c) {
  auto s = Istruzione::prepara(c, "SELECT user_uid, success, failure_reason FROM login_attempt ORDER BY id");
  std::vector<Tentativo> out;
  while (s->passo().valore()) out.push_back({s->testo(0), s->intero(1), s->testo(2)});
  return out;
}

}  // namespace

TEST(Password, NewHashesUseTheDefaultSettingsAndVerify) {
  // Base64 without padding: 22 characters hold the 16-byte salt and 43 the 32-byte hash. m is in
  // KiB, so 19456 is 19 MiB.
  static const Regex phc(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{22}\$[A-Za-z0-9+/]{43}$)");
  auto a = password_hash_calcola("segreto è");
  auto b = password_hash_calcola("segreto è");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(phc.trova(*a)) << *a;
  EXPECT_TRUE(phc.trova(*b)) << *b;
  EXPECT_NE(*a, *b);  // a new salt every time
  EXPECT_TRUE(password_verifica("segreto è", *a));
  EXPECT_TRUE(password_verifica("segreto è", *b));
  EXPECT_FALSE(password_verifica("segreto e", *a));
  EXPECT_FALSE(password_verifica(" segreto è", *a));  // passwords are never trimmed
}

TEST(Password, MalformedHashesNeverVerify) {
  const std::string buono = hash_con(Argon2_id, 1, 8, 1, "pw");
  // Proves that the base string verifies before it is damaged, so each refusal below comes from
  // the damage and not from a wrong password or setting.
  ASSERT_TRUE(password_verifica("pw", buono));
  // Covers missing parts, an unknown algorithm, another scheme, text added or cut at the end, a
  // memory cost that is not a plain number, an extra parameter and a far too long salt. The final
  // zero byte matters because a reader of C strings would stop there and see the valid hash.
  const std::string casi[] = {
      "",
      "non un hash",
      "$argon2id$",
      "$argon2x$v=19$m=8,t=1,p=1$MDEyMzQ1Njc4OWFiY2RlZg$AAAA",
      "$scrypt$ln=4,r=8,p=1$c2FsdA$aGFzaA",
      buono + "$",
      buono.substr(0, buono.size() - 3),
      std::string(buono).replace(buono.find("m=8"), 3, "m=x"),
      std::string(buono).replace(buono.find("m=8"), 3, "m=-8"),
      std::string(buono).insert(buono.find(",t="), ",q=1"),
      std::string("$argon2id$v=19$m=8,t=1,p=1$") + std::string(600, 'A') + "$" + std::string(43, 'A'),
      buono + std::string(1, '\0'),
  };
  for (const auto& h : casi) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(password_verifica("pw", h));
  }
}

TEST(Password, OtherArgonSettingsVerifyWithinTheLimits) {
  // Other algorithms, the older version and other costs keep working.
  EXPECT_TRUE(password_verifica("pw", hash_con(Argon2_i, 3, 32, 2, "pw")));
  EXPECT_TRUE(password_verifica("pw", hash_con(Argon2_d, 1, 16, 1, "pw")));
  // The constant is hexadecimal 0x10, so the string says v=16; ARGON2_VERSION_13 is likewise
  // written as v=19.
  const std::string v16 = hash_con(Argon2_id, 2, 16, 1, "pw", ARGON2_VERSION_10);
  EXPECT_TRUE(password_verifica("pw", v16));
  // Without a version field the string means version 16.
  EXPECT_TRUE(password_verifica("pw", std::string(v16).erase(v16.find("$v=16"), 5)));
  // At the limits: 8 passes, 4 lanes.
  EXPECT_TRUE(password_verifica("pw", hash_con(Argon2_id, VERIFICA_PASSAGGI_MASSIMI, 32, 1, "pw")));
  // Argon2 needs at least 8 KiB for each lane, so 4 lanes take 32 KiB here, and the 5 lanes just
  // beyond the limit take 40 below.
  EXPECT_TRUE(password_verifica("pw", hash_con(Argon2_id, 1, 32, VERIFICA_CORSIE_MASSIME, "pw")));
  // Real hashes that ask for more than the limits are refused, so a crafted stored
  // hash cannot make a sign-in exhaust memory or time.
  EXPECT_FALSE(password_verifica("pw", hash_con(Argon2_id, VERIFICA_PASSAGGI_MASSIMI + 1, 32, 1, "pw")));
  EXPECT_FALSE(password_verifica("pw", hash_con(Argon2_id, 1, 40, VERIFICA_CORSIE_MASSIME + 1, "pw")));
  // Memory is used in multiples of 4 KiB per lane, so +4 is the first real step past the limit
  // with one lane. The password is the right one, so only the limit can cause the refusal.
  EXPECT_FALSE(password_verifica("pw", hash_con(Argon2_id, 1, VERIFICA_MEMORIA_MASSIMA_KIB + 4, 1, "pw")));
  // These costs ask for about 4 TiB of memory and could not be computed here, so the string is a
  // literal. It has to be refused from its numbers, before any hashing starts.
  EXPECT_FALSE(password_verifica("pw",
                                 "$argon2id$v=19$m=4294967295,t=4294967295,p=16777215$"
                                 "MDEyMzQ1Njc4OWFiY2RlZg$4LOQMFJJDJTws6aPkSRm/dy71upHI7DZUo88+yD70Qs"));
}

TEST(Password, VerificationAgreesWithLibargon2OnEveryFormOfTheString) {
  // The strings this program writes are read by the program itself; every other form is
  // left to libargon2. Either way the answer is libargon2's own.
  const std::string buono = hash_con(Argon2_id, 2, 64, 1, "pw");
  const std::string hash = buono.substr(buono.rfind('$') + 1);
  // 43 base64 characters carry 258 bits for a 256-bit hash, so the last one holds four bits of the
  // hash and two spare ones. Changing it tests how strictly the tail is read; the expected answer
  // comes from libargon2 in the loop.
  std::string ultimo_bit = buono;
  ultimo_bit.back() = ultimo_bit.back() == 'A' ? 'B' : 'A';
  // Alongside valid strings of the three algorithms come small departures: a leading zero in m,
  // swapped parameters, a changed or missing version, a cut hash, a different salt, and "QUFB" put
  // in front of the hash, which makes it three bytes longer.
  const std::string casi[] = {
      buono,
      hash_con(Argon2_i, 1, 32, 2, "pw"),
      hash_con(Argon2_d, 1, 16, 1, "pw"),
      std::string(buono).replace(buono.find("m=64"), 4, "m=064"),
      std::string(buono).replace(buono.find("m=64,t=2"), 8, "t=2,m=64"),
      std::string(buono).replace(buono.find("v=19"), 4, "v=16"),
      std::string(buono).erase(buono.find("$v=19"), 5),
      ultimo_bit,
      buono.substr(0, buono.size() - 1),
      std::string(buono).replace(buono.size() - hash.size(), hash.size(), hash.substr(0, 6)),
      std::string(buono).replace(buono.find("$MDEy"), 5, "$MDEz"),
      std::string(buono).insert(buono.size() - hash.size(), "QUFB"),
  };
  for (const auto& h : casi) {
    for (const std::string pw : {"pw", "px", ""}) {
      SCOPED_TRACE(h + " / " + pw);
      // argon2_verify fails when the string names another algorithm than the one passed, so trying
      // all three and accepting one success gives the library's answer whatever the string
      // declares.
      EXPECT_EQ(password_verifica(pw, h), argon2_verify(h.c_str(), pw.data(), pw.size(), Argon2_id) == ARGON2_OK ||
                                              argon2_verify(h.c_str(), pw.data(), pw.size(), Argon2_i) == ARGON2_OK ||
                                              argon2_verify(h.c_str(), pw.data(), pw.size(), Argon2_d) == ARGON2_OK);
    }
  }
  // The loop would also pass if both sides refused everything; these two lines fix the real
  // answers for the plain string.
  EXPECT_TRUE(password_verifica("pw", buono));
  EXPECT_FALSE(password_verifica("px", buono));
}

// The minimum is four code points. "ab\xC3\xA8" has four bytes but three characters and is
// refused; two emoji and an x make nine bytes, or five UTF-16 units, and are still only three.
// Four spaces pass, since blanks count like any other character.
TEST(Password, PolicyCountsCharactersNotBytes) {
  struct Caso {
    const char* pw;
    bool ok;
  } casi[] = {{"", false},
              {"abc", false},
              {"ab\xC3\xA8", false},
              {"abcd", true},
              {"\xC3\xA0\xC3\xA8\xC3\xAC\xC3\xB2", true},
              {"    ", true},
              {"\xF0\x9F\x94\x92\xF0\x9F\x94\x92x", false}};
  for (const auto& k : casi) {
    SCOPED_TRACE(k.pw);
    auto r = password_politica_verifica(k.pw);
    EXPECT_EQ(r.ok(), k.ok);
    if (!r.ok()) {
      EXPECT_EQ(errore_testo(r.errore()), R"({"key":"auth.password_too_short","params":{"min":4}})");
    }
  }
}

// The order is user id, name, presence of a role, then each role in turn. The first case is wrong
// in all three parts and reports only the id. Ids and names made of Unicode blanks such as U+00A0
// or U+3000 count as empty. Role names must match exactly, in case and spacing, the first unknown
// one is reported, and a repeated role is accepted.
TEST(Utenti, UserDataChecksStopAtTheFirstFailure) {
  auto dati = [](std::string uid, std::string nome, std::vector<std::string> ruoli) {
    DatiUtente d;
    d.uid = std::move(uid);
    d.nome = std::move(nome);
    d.ruoli = std::move(ruoli);
    return d;
  };
  struct Caso {
    DatiUtente d;
    const char* atteso;
  } casi[] = {
      {dati(" \u00a0\t", "", {"Amministratore"}), R"({"key":"user.uid_required"})"},
      {dati("mrossi", "\u3000", {}), R"({"key":"user.name_required"})"},
      {dati("mrossi", "Mario", {}), R"({"key":"user.roles_required"})"},
      {dati("mrossi", "Mario", {"team_member", "Amministratore", "x"}),
       R"({"key":"user.unknown_role","params":{"role":"Amministratore"}})"},
      {dati("mrossi", "Mario", {" team_member"}), R"({"key":"user.unknown_role","params":{"role":" team_member"}})"},
      {dati("mrossi", "Mario", {"amministratore", "project_manager", "safety_engineer", "team_member", "team_member"}),
       ""},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.atteso);
    auto r = utente_dati_verifica(k.d);
    EXPECT_EQ(r.ok() ? std::string() : errore_testo(r.errore()), k.atteso);
  }
}

// The optional id is the row being edited: a user may keep their own id (mrossi excluding itself
// finds nothing), while excluding a different row still finds the clash. The comparison is
// case-sensitive.
TEST(Utenti, UserIdUniquenessExcludesTheGivenRow) {
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  const auto id = utente_inserisci(c, "mrossi", true);
  EXPECT_TRUE(utente_uid_conta(c, "mrossi", std::nullopt).valore());
  EXPECT_FALSE(utente_uid_conta(c, "mrossi", id).valore());
  EXPECT_TRUE(utente_uid_conta(c, "mrossi", id + 1).valore());
  EXPECT_FALSE(utente_uid_conta(c, "MRossi", std::nullopt).valore());
}

TEST(Utenti, RolesAreSetByDifferenceAndMarked) {
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  const auto id = utente_inserisci(c, "mrossi", true);
  // team_member first, so the row that goes away is not the last rowid (which SQLite
  // would hand out again to the new row).
  ASSERT_TRUE(utente_ruoli_imposta(c, id, {"team_member", "safety_engineer"}).ok());
  // Clears the marks left by the setup, so that only those of the change under test are read
  // later.
  ASSERT_TRUE(c.esegui("DELETE FROM dirty_entity").ok());
  auto uid_di = [&](const char* ruolo) {
    // Needs no filter on the user, because this project holds only one. It returns the global
    // identifier together with the rowid, so that a row deleted and inserted again would be
    // noticed.
    auto s = Istruzione::prepara(c, "SELECT global_uid, rowid FROM user_role WHERE role = ?1");
    (void)s->lega(1, ValoreSql::di_testo(ruolo));
    return s->passo().valore() ? std::optional(std::pair(s->testo(0), s->intero(1))) : std::nullopt;
  };
  const auto b = uid_di("safety_engineer");
  const auto vecchio_c = uid_di("team_member");
  ASSERT_TRUE(b && vecchio_c);

  // [a, b] on a user holding [b, c]; `a` named twice counts once.
  auto r = utente_ruoli_imposta(c, id, {"project_manager", "safety_engineer", "project_manager"});
  ASSERT_TRUE(r.ok()) << errore_testo(r.errore());
  // The kept role must be the very same row. Replacing the whole list would give it a new identity
  // and record a change that never happened.
  EXPECT_EQ(uid_di("safety_engineer"), b);
  EXPECT_FALSE(uid_di("team_member"));
  const auto a = uid_di("project_manager");
  ASSERT_TRUE(a);
  EXPECT_NE(a->first, b->first);
  auto s = Istruzione::prepara(c, "SELECT entity, entity_id FROM dirty_entity ORDER BY rowid");
  std::vector<std::pair<std::string, std::int64_t>> segnati;
  while (s->passo().valore()) segnati.emplace_back(s->testo(0), s->intero(1));
  // The removed row is marked first and then the added one. The removal needs its mark although
  // the row is gone, or it would never be recorded; the kept role gets none.
  EXPECT_EQ(segnati, (std::vector<std::pair<std::string, std::int64_t>>{{"user_role", vecchio_c->second},
                                                                        {"user_role", a->second}}));

  // The same list again changes and marks nothing.
  ASSERT_TRUE(c.esegui("DELETE FROM dirty_entity").ok());
  ASSERT_TRUE(utente_ruoli_imposta(c, id, {"safety_engineer", "project_manager"}).ok());
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM dirty_entity"), 0);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM user_role"), 2);
}

// An administrator counts only if active as well as holding the role. The count runs on the
// connection that made the change, so inside the open transaction it already sees the new roles,
// and the change can still be undone if the answer is 0.
TEST(Utenti, TheLastActiveAdministratorIsDetectedInsideTheChange) {
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  const auto admin = utente_inserisci(c, "admin", true);
  const auto altro = utente_inserisci(c, "altro", false);
  ASSERT_TRUE(utente_ruoli_imposta(c, admin, {"amministratore"}).ok());
  ASSERT_TRUE(utente_ruoli_imposta(c, altro, {"amministratore"}).ok());
  EXPECT_EQ(amministratori_attivi_conta(c).valore(), 1);  // the second one is inactive

  // Taking the role from the only active administrator leaves none: the caller rolls back.
  ASSERT_TRUE(c.esegui("BEGIN").ok());
  ASSERT_TRUE(utente_ruoli_imposta(c, admin, {"project_manager"}).ok());
  EXPECT_EQ(amministratori_attivi_conta(c).valore(), 0);
  ASSERT_TRUE(c.esegui("ROLLBACK").ok());
  // The rollback must bring the role row back, not only the count; the second part of the test
  // starts from it.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM user_role WHERE role = 'amministratore' AND user_profile_id = " +
                         std::to_string(admin)),
            1);

  // With a second active administrator the same change leaves one.
  ASSERT_TRUE(c.esegui("UPDATE user_profile SET active = 1 WHERE user_uid = 'altro'").ok());
  ASSERT_TRUE(c.esegui("BEGIN").ok());
  ASSERT_TRUE(utente_ruoli_imposta(c, admin, {"project_manager"}).ok());
  EXPECT_EQ(amministratori_attivi_conta(c).valore(), 1);
  ASSERT_TRUE(c.esegui("COMMIT").ok());
}

TEST(Accesso, EveryAttemptIsRecordedWithItsReason) {
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  // The inactive user gets the same valid hash, so with the right password only the inactive flag
  // can explain the refusal.
  const std::string hash = password_hash_calcola("giusta").valore();
  const auto attivo = utente_inserisci(c, "mrossi", true, hash);
  utente_inserisci(c, "spento", false, hash);
  utente_inserisci(c, "senzapw", true);

  auto ok = credenziali_verifica(c, "mrossi", "giusta");
  ASSERT_TRUE(ok.ok()) << errore_testo(ok.errore());
  EXPECT_EQ(ok->id, attivo);
  EXPECT_EQ(ok->nome, "Nome mrossi");
  EXPECT_EQ(ok->globalUid, "g-mrossi");

  // Four different causes, one identical error: the caller learns nothing about which part was
  // wrong. The precise reason goes only into login_attempt, where a user without a password is
  // filed as "wrong_password".
  for (auto [uid, pw] :
       {std::pair{"mrossi", "sbagliata"}, {"spento", "giusta"}, {"senzapw", "giusta"}, {"nessuno", "giusta"}}) {
    auto r = credenziali_verifica(c, uid, pw);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(errore_testo(r.errore()), R"({"key":"auth.invalid_credentials"})");
  }
  EXPECT_EQ(tentativi(c), (std::vector<Tentativo>{{"mrossi", 1, ""},
                                                  {"mrossi", 0, "wrong_password"},
                                                  {"spento", 0, "inactive"},
                                                  {"senzapw", 0, "wrong_password"},
                                                  {"nessuno", 0, "unknown_user"}}));
  static const Regex ts(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)");
  auto orari = Istruzione::prepara(c, "SELECT ts FROM login_attempt");
  while (orari->passo().valore()) EXPECT_TRUE(ts.trova(orari->testo(0))) << orari->testo(0);

  // A failure to record the attempt is returned instead of the refusal.
  ASSERT_TRUE(c.esegui("DROP TABLE login_attempt").ok());
  // Without the table the attempt cannot be written, and the database error must take the place of
  // auth.invalid_credentials, so that no attempt goes unrecorded in silence.
  auto r = credenziali_verifica(c, "nessuno", "x");
  EXPECT_EQ(r.errore().key(), "db.error");
}

TEST(Accesso, RefusalsWithoutAHashStillSpendAFullVerification) {
  // The fixed hash that unknown, inactive and password-less users are checked against
  // must be a real hash of the default cost, or those refusals would answer at once
  // and tell which user ids exist.
  EXPECT_TRUE(password_verifica("velmaro", password_hash_fittizio()));
  // Verification takes its cost from the string itself, so the fixed hash must name the same
  // memory, passes and lanes as a new one. If the default cost changes, that hash has to be made
  // again with it, or the two kinds of refusal would differ in time.
  static const Regex costo(R"(^\$argon2id\$v=19\$m=19456,t=2,p=1\$)");
  EXPECT_TRUE(costo.trova(std::string(password_hash_fittizio())));
}
