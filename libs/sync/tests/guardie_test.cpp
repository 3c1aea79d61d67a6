// The guards of synchronisation over rows, each by a table of cases of its own: who may
// change users and roles (a version's author, followed through the rows), the versions set
// aside before a push and the set-aside rule, the two checks of the pusher, the roles rule and the roles that follow
// an excluded role row, the code a change leaves alone, and the codes a pull leaves on two records.
#include "codici_condivisi.h"
#include "flusso_prova.h"
#include "ruoli.h"

#include "db/codici.h"
#include "sync/autori.h"
#include "sync/raccolta.h"

#include <set>

namespace vlm::sync {
namespace {

using namespace prove_sync;
using namespace parametri;

// Takes the image after before the image before, the reverse of the order in which RigaPackage
// holds them, because most rows have just the former. A delete passes nullptr as dopo and the old
// image as prima; a JSON null stands for no image.
RigaPackage riga(std::string versione, std::string entita, std::string uid, std::string azione, Json dopo,
                 Json prima = nullptr) {
  return {
      0, std::move(versione), std::move(entita), std::move(uid), std::move(azione), std::move(prima), std::move(dopo)};
}
// The user is named by global uid, as a text, in user_profile_id. A delete carries user and role
// in the image before, since it has none after; the other actions carry them in the image after.
RigaPackage ruolo(std::string versione, std::string uid, std::string azione, const std::string& utente,
                  const std::string& parola) {
  Json img = {{"user_profile_id", utente}, {"role", parola}};
  if (azione == "delete") return riga(std::move(versione), "user_role", std::move(uid), "delete", nullptr, img);
  return riga(std::move(versione), "user_role", std::move(uid), std::move(azione), img);
}
// Time and message are the same for all versions made here, so cases can differ only by uid and
// author, and order comes from the position in the list.
VersionePackage versione(std::string uid, std::optional<std::string> autore) {
  return {std::move(uid), "2026-01-01T00:00:00Z", "x", std::move(autore), "m"};
}
// Turns a result into one string, "ok" or the error's JSON with key and parameters, so a table of
// cases can compare success and refusal alike.
std::string testo(const Esito& e) { return e.ok() ? "ok" : errore_json(e.errore()).dump(); }
// A row that names no record (as a row of a table without global uids would).
RigaPackage senza_uid(std::string versione, std::string entita, Json dopo) {
  // The empty uid passed to riga would still be a value; reset() is what leaves the row without
  // one.
  RigaPackage r = riga(std::move(versione), std::move(entita), "", "update", std::move(dopo));
  r.entityGlobalUid.reset();
  return r;
}

// The users of the cases: A an active administrator, N an active team member, D an
// administrator deactivated.
AutoritaUtenti autorita_base() {
  // A and D hold the same role and differ only in the active flag, so a refusal of D comes from
  // the flag and not from the role. A's flag is a boolean and N's the number 1, which must both
  // read as active.
  AutoritaUtenti a;
  for (const auto& r :
       {riga("v0", "user_profile", "A", "create", {{"active", true}}),
        ruolo("v0", "ra", "create", "A", "amministratore"), riga("v0", "user_profile", "N", "create", {{"active", 1}}),
        ruolo("v0", "rn", "create", "N", "team_member"), riga("v0", "user_profile", "D", "create", {{"active", false}}),
        ruolo("v0", "rd", "create", "D", "amministratore")})
    a.applica(r);
  return a;
}

// motivo gives no value when the author may change users, and otherwise the reason for the
// refusal. A missing author counts the same as one no row has made known.
TEST(Guardie, WhyAnAuthorMayNotChangeUsers) {
  const AutoritaUtenti a = autorita_base();
  const struct {
    std::optional<std::string> autore;
    std::optional<std::string> motivo;
  } casi[] = {
      {"A", std::nullopt},         {"N", "non_amministratore"},          {"D", "disattivato"},
      {"X", "autore_sconosciuto"}, {std::nullopt, "autore_sconosciuto"},
  };
  for (const auto& c : casi) EXPECT_EQ(a.motivo(c.autore), c.motivo) << c.autore.value_or("(none)");
  // A user row without the active flag makes an inactive user; one with it as a number reads it.
  AutoritaUtenti b = autorita_base();
  // X is unknown to the base, so this row makes the user. The administrator role that follows does
  // not make up for the missing flag.
  b.applica(riga("v", "user_profile", "X", "create", {{"user_uid", "x"}}));
  b.applica(ruolo("v", "rx", "create", "X", "amministratore"));
  EXPECT_EQ(b.motivo("X"), "disattivato");
  // Only the flag arrives here; the role given by rx earlier still counts, so X may now change
  // users.
  b.applica(riga("v", "user_profile", "X", "update", {{"active", 1}}));
  EXPECT_EQ(b.motivo("X"), std::nullopt);
  // Deleting the user makes X unknown again, though no row has deleted the role rx.
  b.applica(riga("v", "user_profile", "X", "delete", nullptr, {{"active", 1}}));
  EXPECT_EQ(b.motivo("X"), "autore_sconosciuto");
}

// What each row does to the authority of N, an active team member, and of A, an active
// administrator: the rows that change nothing leave both as they were.
TEST(Guardie, RowsFollowedByTheAuthority) {
  // A case holds one row, applied alone to a fresh base, so the reasons expected for N and A are
  // the effect of that row and no other.
  struct Caso {
    const char* nome;
    RigaPackage r;
    std::optional<std::string> n, a;  // the reasons of N and A after the row
  };
  // No value means "may change users". N starts with the reason no and A with none, so the pair
  // "no, ok" in a case says that the row changed nothing for either.
  const std::optional<std::string> ok;
  const std::string no = "non_amministratore";
  // A null image after removes the record even when the action says update: N becomes unknown, and
  // A without the row ra is an active user with no administrator role. Being inactive is reported
  // ahead of lacking the role: N, a team member, gets "disattivato" once the flag is the text "1".
  // The role row with user_profile_id 2 gives nobody the role, because users are followed by
  // global uid and a number is an id local to one file.
  const std::vector<Caso> casi{
      {"a row naming no record", senza_uid("v", "user_profile", {{"active", false}}), no, ok},
      {"a row of another table", riga("v", "hazard", "N", "update", {{"active", false}}), no, ok},
      {"a user row with no image after removes the user", riga("v", "user_profile", "N", "update", nullptr),
       "autore_sconosciuto", ok},
      {"the active flag as a text is no flag", riga("v", "user_profile", "N", "update", {{"active", "1"}}),
       "disattivato", ok},
      {"the active flag as zero", riga("v", "user_profile", "A", "update", {{"active", 0}}), no, "disattivato"},
      {"a role other than administrator", ruolo("v", "rn2", "create", "N", "project_manager"), no, ok},
      {"the administrator role named by a local id is no one's",
       riga("v", "user_role", "rn2", "create", {{"user_profile_id", 2}, {"role", "amministratore"}}), no, ok},
      {"the administrator role without its user", riga("v", "user_role", "rn2", "create", {{"role", "amministratore"}}),
       no, ok},
      {"the administrator role given to N", ruolo("v", "rn2", "create", "N", "amministratore"), ok, ok},
      {"A's administrator role changed to another role", ruolo("v", "ra", "update", "A", "team_member"), no, no},
      {"A's administrator role row with no image after", riga("v", "user_role", "ra", "update", nullptr), no, no},
  };
  for (const auto& c : casi) {
    // Built anew for each case, since applica changes the authority and an earlier row would
    // otherwise show in later cases.
    AutoritaUtenti a = autorita_base();
    a.applica(c.r);
    EXPECT_EQ(a.motivo("N"), c.n) << c.nome;
    EXPECT_EQ(a.motivo("A"), c.a) << c.nome;
  }
}

// Each version is decided at its first user or role row, against the roles as the rows of
// the versions taken before it leave them; a refused version's rows count for nothing.
TEST(Guardie, VersionsRefusedForTheirAuthor) {
  // Versions are listed in the order they are taken, and rows point to their version by uid. A
  // case with no refusals expects an empty list.
  struct Caso {
    const char* nome;
    std::vector<VersionePackage> versioni;
    std::vector<RigaPackage> righe;
    std::vector<std::string> rifiutate;  // "version:entity:reason"
  };
  // In the promotion case, v1 by A creates X and gives it the administrator role; those rows are
  // applied, so X passes when v2 is decided. In the next case N's v1 is refused and its role row
  // is not applied, so N is still a team member at v2 and is refused again. An administrator who
  // deactivates themselves is judged before the change: v1 passes, its row makes A inactive, and
  // v2 is refused as "disattivato".
  const std::vector<Caso> casi{
      {"an administrator's change",
       {versione("v1", "A")},
       {riga("v1", "user_profile", "N", "update", {{"display_name", "n"}})},
       {}},
      {"a user promoted by an administrator changes users in a later version",
       {versione("v1", "A"), versione("v2", "X")},
       {riga("v1", "user_profile", "X", "create", {{"active", true}}),
        ruolo("v1", "rx", "create", "X", "amministratore"),
        riga("v2", "user_profile", "N", "update", {{"display_name", "n"}})},
       {}},
      {"a team member who makes themselves administrator is refused, and so is their next version",
       {versione("v1", "N"), versione("v2", "N")},
       {ruolo("v1", "rn2", "create", "N", "amministratore"),
        riga("v2", "user_profile", "A", "update", {{"display_name", "a"}})},
       {"v1:user_role:non_amministratore", "v2:user_profile:non_amministratore"}},
      {"an administrator who deactivates themselves changes nothing after",
       {versione("v1", "A"), versione("v2", "A")},
       {riga("v1", "user_profile", "A", "update", {{"active", false}}),
        riga("v2", "user_profile", "N", "update", {{"display_name", "n"}})},
       {"v2:user_profile:disattivato"}},
      {"an administrator whose role goes changes nothing after",
       {versione("v1", "A"), versione("v2", "A")},
       {ruolo("v1", "ra", "delete", "A", "amministratore"), ruolo("v2", "rn", "delete", "N", "team_member")},
       {"v2:user_role:non_amministratore"}},
      {"a deactivated administrator, an unknown author and none",
       {versione("v1", "D"), versione("v2", "Y"), versione("v3", std::nullopt)},
       {ruolo("v1", "r1", "create", "N", "project_manager"), ruolo("v2", "r2", "create", "N", "project_manager"),
        riga("v3", "user_profile", "N", "update", {{"active", false}})},
       {"v1:user_role:disattivato", "v2:user_role:autore_sconosciuto", "v3:user_profile:autore_sconosciuto"}},
      {"records of other tables are anyone's",
       {versione("v1", "N")},
       {riga("v1", "hazard_category", "c", "create", {{"name", "c"}})},
       {}},
      {"the entity named is the version's first user or role table",
       {versione("v1", "N")},
       {riga("v1", "hazard_category", "c", "create", {{"name", "c"}}), ruolo("v1", "r1", "create", "N", "team_member"),
        riga("v1", "user_profile", "N", "update", {{"active", true}})},
       {"v1:user_role:non_amministratore"}},
      {"a version listed twice takes its later author",
       {versione("v1", "N"), versione("v1", "A")},
       {riga("v1", "user_profile", "N", "update", {{"display_name", "n"}})},
       {}},
  };
  for (const auto& c : casi) {
    // The authority carries the accepted rows from version to version, so it starts from the base
    // again for each case.
    AutoritaUtenti a = autorita_base();
    std::vector<std::string> rifiutate;
    for (const auto& r : autori_rifiutati(a, c.versioni, c.righe))
      rifiutate.push_back(r.versionUid + ":" + r.entita + ":" + r.motivo);
    // Comparing whole lists also checks the order of the refusals and that a version is refused
    // once, as in the case where v1 holds both a role row and a user row.
    EXPECT_EQ(rifiutate, c.rifiutate) << c.nome;
  }
}

// A user saved in the file, active, with its roles; returns its id.
std::int64_t utente(File& f, const char* uid, std::vector<std::string> ruoli) {
  // The uid set here is the user's own id in the program; the global uid, by which package rows
  // name the user, has to be read from user_profile afterwards. A failed insert is recorded as a
  // test failure and gives 0.
  DatiUtente d;
  d.uid = uid;
  d.nome = uid;
  d.attivo = true;
  d.ruoli = std::move(ruoli);
  auto id = utente_inserisci(f.c, d, *password_hash_calcola("password-lunga"));
  EXPECT_TRUE(id.ok());
  return id.ok() ? *id : 0;
}

// Two project files that never met: the administrator of one is unknown to the other.
struct DueFile {
  // The folder is declared first because both files are built from its path. Members are destroyed
  // in reverse order, so the two files go before the folder does.
  prove::CartellaTemporanea dir;
  File qui{dir / "qui.velmaro"};
  File hub{dir / "hub.velmaro"};
  std::string uid(File& f, const std::string& sql) { return f.intero_testo(sql); }
};

// The hub takes a package only from a user it holds active and with a role once the
// package's rows are applied, in order.
TEST(Guardie, PusherActiveWithARoleOnceTheRowsApply) {
  DueFile f;
  // h and rh are the hub administrator's user and role row, so rows naming them change records the
  // hub already holds. The uid qui belongs to the administrator of the other file, whom the hub
  // has never seen.
  const std::string h = f.uid(f.hub, "SELECT global_uid FROM user_profile WHERE id = 1");
  const std::string rh = f.uid(f.hub, "SELECT global_uid FROM user_role WHERE user_profile_id = 1");
  const std::string qui = f.qui.admin.globalUid;
  // The start of the expected refusal; a case adds the name and the closing brackets. The name is
  // the pusher's user id where the first file knows the user, as "admin" for qui, and the global
  // uid itself where it does not, as for h.
  const std::string rifiuto = R"({"key":"sync.pusher_disabled","params":{"user":")";
  struct Caso {
    const char* nome;
    std::optional<std::string> pusher;
    std::vector<RigaPackage> righe;
    std::string atteso;
  };
  // What counts is the state after the last row: h deactivated and then active again passes, and
  // so does h with one role deleted and another created. Handing rh to "altro" takes the role from
  // h just as deleting it does. A role given by the local id 1 does not count, even though 1 is
  // h's id in the hub, so h is left without a role. A user made by the push needs both the active
  // flag and a role.
  const std::vector<Caso> casi{
      {"a known active administrator", h, {}, "ok"},
      {"no pusher named", std::nullopt, {}, "ok"},
      {"deactivated by the push",
       h,
       {riga("v", "user_profile", h, "update", {{"active", false}})},
       rifiuto + h + "\"}}"},
      {"deactivated and active again",
       h,
       {riga("v", "user_profile", h, "update", {{"active", false}}),
        riga("v", "user_profile", h, "update", {{"active", true}})},
       "ok"},
      {"its only role taken away", h, {ruolo("v", rh, "delete", h, "amministratore")}, rifiuto + h + "\"}}"},
      {"its role given to another user",
       h,
       {ruolo("v", rh, "update", "altro", "amministratore")},
       rifiuto + h + "\"}}"},
      {"its role taken away and another given",
       h,
       {ruolo("v", rh, "delete", h, "amministratore"), ruolo("v", "r2", "create", h, "team_member")},
       "ok"},
      {"deleted by the push",
       h,
       {riga("v", "user_profile", h, "delete", nullptr, {{"active", true}})},
       rifiuto + h + "\"}}"},
      {"unknown to the hub, named by its user id here", qui, {}, rifiuto + "admin\"}}"},
      {"made by the push with a role",
       qui,
       {riga("v", "user_profile", qui, "create", {{"active", true}}), ruolo("v", "rq", "create", qui, "team_member")},
       "ok"},
      {"made by the push without a role",
       qui,
       {riga("v", "user_profile", qui, "create", {{"active", true}})},
       rifiuto + "admin\"}}"},
      {"made by the push without its active flag",
       qui,
       {riga("v", "user_profile", qui, "create", {{"user_uid", "admin"}}),
        ruolo("v", "rq", "create", qui, "team_member")},
       rifiuto + "admin\"}}"},
      {"renamed by the push, its flag left alone",
       h,
       {riga("v", "user_profile", h, "update", {{"user_uid", "x"}})},
       "ok"},
      {"a user row with no image after", h, {riga("v", "user_profile", h, "update", nullptr)}, rifiuto + h + "\"}}"},
      {"rows naming no record pass by",
       h,
       {senza_uid("v", "user_profile", {{"active", false}}), senza_uid("v", "user_role", {{"user_profile_id", h}})},
       "ok"},
      {"another user deactivated and given a role",
       h,
       {riga("v", "user_profile", "altro", "update", {{"active", false}}),
        ruolo("v", "r9", "create", "altro", "team_member")},
       "ok"},
      {"its only role taken away, a role given by a local id",
       h,
       {ruolo("v", rh, "delete", h, "amministratore"),
        riga("v", "user_role", "r2", "create", {{"user_profile_id", 1}, {"role", "team_member"}})},
       rifiuto + h + "\"}}"},
  };
  // The cases share both files, so the check must weigh the rows without storing them in the hub:
  // h is deactivated in an early case and must still be active there for "renamed by the push".
  // The first connection is the one that supplies the user's name.
  for (const auto& c : casi)
    EXPECT_EQ(testo(pusher_abilitato_verifica(f.qui.c, f.hub.c, c.pusher, c.righe)), c.atteso) << c.nome;
}

// Before a push: the user and role commits of a version whose author the hub would refuse
// are set aside, judged by the hub's users; the version's other commits stay to be pushed.
// Then a pusher the hub does not know, whose own creation is set aside here, is refused
// unless the rows make it.
TEST(Guardie, SetAsideVersionsAndThePusherTheyMake) {
  DueFile f;
  // Neither the category nor the user is saved on its own. The salva after them puts both into one
  // version, which is what lets the test see a version split between commits set aside and commits
  // left to push.
  const std::int64_t cat = f.qui.crea("hazard_category", {{"name", "C"}});
  const std::int64_t nuovo = utente(f.qui, "nuovo", {"team_member"});
  f.qui.salva("utente nuovo");
  ASSERT_GT(cat, 0);
  const std::string v = f.qui.intero_testo("SELECT version_uid FROM version WHERE message = 'utente nuovo'");
  const std::string un = f.qui.intero_testo("SELECT global_uid FROM user_profile WHERE id = " + std::to_string(nuovo));
  // Gathered once and used against both hubs below. That holds because the first call sets nothing
  // aside and so leaves the pending commits as they were gathered.
  auto raccolte = righe_locali_raccogli(f.qui.c);
  ASSERT_TRUE(raccolte.ok());
  // Against a copy of this file, whose administrator is this one, nothing is set aside.
  {
    // VACUUM INTO writes the whole database to a new file, global uids included, so the copy knows
    // this administrator as active and accepts the author of the pending versions. Opening it with
    // crea false keeps it as copied.
    ASSERT_TRUE(comando_esegui(f.qui.c, "VACUUM INTO ?1", {T((f.dir / "copia.velmaro").string())}).ok());
    File copia(f.dir / "copia.velmaro", false);
    auto niente = accantonamenti_esegui(f.qui.c, copia.c, raccolte->first, raccolte->second);
    ASSERT_TRUE(niente.ok()) << testo_errore(niente.errore());
    EXPECT_TRUE(niente->empty());
  }
  // This hub has another administrator, so the author of the pending versions is unknown to it and
  // that is the one reason expected.
  auto accantonate = accantonamenti_esegui(f.qui.c, f.hub.c, raccolte->first, raccolte->second);
  ASSERT_TRUE(accantonate.ok()) << testo_errore(accantonate.errore());
  // Other pending versions by the same author may be set aside as well, so the test asks that v is
  // among them and not that it stands alone.
  std::set<std::string> messe;
  for (const auto& x : *accantonate) {
    messe.insert(x.versione);
    EXPECT_EQ(x.motivo, "autore_sconosciuto");
  }
  EXPECT_TRUE(messe.count(v));
  // Of the version, its user and role commits wait; its category goes with the next push.
  const std::string della_versione = "SELECT COUNT(*) FROM audit_log WHERE version_uid = '" + v +
                                     "' AND pushed_in_package IS NULL AND local_seq IS NOT NULL AND entity ";
  // The query counts the version's commits still due to be pushed: in no package yet and with a
  // local sequence number. Setting a commit aside takes it out of that count, so the user and role
  // rows give 0 while the category still gives 1.
  EXPECT_EQ(f.qui.conta(della_versione + "IN ('user_profile', 'user_role')"), 0);
  EXPECT_EQ(f.qui.conta(della_versione + "= 'hazard_category'"), 1);

  const std::string h = f.uid(f.hub, "SELECT global_uid FROM user_profile WHERE id = 1");
  // The refusal names the version that made the pusher by author, message and uid, so the user can
  // tell which waiting version has to be dealt with first.
  const std::string messo =
      R"({"key":"sync.pusher_set_aside","params":{"author":"Administrator","message":"utente nuovo","version":")" + v +
      "\"}}";
  struct Caso {
    const char* nome;
    std::optional<std::string> pusher;
    std::vector<RigaPackage> righe;
    std::string atteso;
  };
  // The first two cases differ in whether the rows create the user: with a mere category change
  // the new user's creation is still waiting and the push is refused, with a create row for un it
  // passes. "sconosciuto" passes because this check looks just at users made by versions set
  // aside; refusing a user the hub does not know is left to pusher_abilitato_verifica.
  const std::vector<Caso> casi{
      {"made by a version set aside", un, {riga("w", "hazard_category", "c", "update", {{"name", "D"}})}, messo},
      {"made by the rows pushed", un, {riga("w", "user_profile", un, "create", {{"active", true}})}, "ok"},
      {"known to the hub", h, {}, "ok"},
      {"unknown, made by no version set aside", "sconosciuto", {}, "ok"},
      {"no pusher named", std::nullopt, {}, "ok"},
  };
  for (const auto& c : casi)
    EXPECT_EQ(testo(pusher_accantonato_verifica(f.qui.c, f.hub.c, c.pusher, c.righe)), c.atteso) << c.nome;
  // A version redone is set aside no longer: a second answer, and an answer to a version
  // never set aside, are refused naming it.
  ASSERT_TRUE(accantonata_rifai(f.qui.c, f.qui.admin, v).ok());
  for (const std::string& x : {v, std::string("nessuna")})
    EXPECT_EQ(testo(accantonata_rifai(f.qui.c, f.qui.admin, x)),
              R"({"key":"sync.set_aside_unknown","params":{"version":")" + x + "\"}}");
}

// An excluded incoming role row of a user this file holds keeps all that user's incoming
// role rows out; a user the pull makes takes its roles whole, unless the user is excluded.
// The set-aside rule over the facts of one row of a push, one row per history.
TEST(Guardie, SetAsidePolicy) {
  struct Caso {
    const char* nome;
    FattiAccantonamento fatti;
    bool accantonata;
  };
  // Facts not named keep their defaults, so {} is a row with nothing against it. The author's
  // reason weighs only together with tabellaUtenti: "non_amministratore" holds a role row back,
  // while "autore_sconosciuto" on another table lets it travel. The two facts about a waiting
  // record need no such company and hold back a row of another table too, since the hub could not
  // apply a row whose record, or whose required reference, it lacks.
  const std::vector<Caso> casi{
      {"nothing waits: the row travels", {}, false},
      {"a user changed by an active administrator travels", {.tabellaUtenti = true}, false},
      {"a role changed by a team member waits", {.tabellaUtenti = true, .motivoAutore = "non_amministratore"}, true},
      {"a user changed by a deactivated author waits", {.tabellaUtenti = true, .motivoAutore = "disattivato"}, true},
      {"another table changed by an unknown author travels", {.motivoAutore = "autore_sconosciuto"}, false},
      {"a later role change of a user whose roles a waiting version sets waits",
       {.tabellaUtenti = true, .ruoloDiUtenteInAttesa = true},
       true},
      {"a row of a record the hub lacks whose making waits waits", {.recordInAttesa = true}, true},
      {"a row naming such a record through a required key waits", {.nominaRecordInAttesa = true}, true},
  };
  for (const auto& c : casi) EXPECT_EQ(politica_accantonamento(c.fatti), c.accantonata) << c.nome;
}

// The roles rule over the facts of one record, one row per history.
TEST(Guardie, RolesPolicy) {
  struct Caso {
    const char* nome;
    FattiRuoli fatti;
    // tolto has a default, so only the cases of merged users, where a role may have to be removed,
    // need to give it.
    bool soloAmministratore, escluso, portatoDalPull, tolto = false;
  };
  // soloAmministratore is expected exactly where tenutoQui is set on a user or role record, even
  // if the role then comes in after all. Keeping a role here normally excludes it, but not when
  // its user is absorbed whole or made by the pull, as such a user takes its roles complete.
  // Another excluded role of the same user, ruoloDelUtenteEscluso, keeps this one out only if the
  // user is already in this file. portatoDalPull needs both no administrator and a user standing
  // as the hub holds it.
  const std::vector<Caso> casi{
      {"a record of another table kept here is anyone's answer",
       {.entita = "hazard_category", .tenutoQui = true},
       false,
       true,
       false},
      {"a user kept here is an administrator's answer",
       {.entita = "user_profile", .tenutoQui = true},
       true,
       true,
       false},
      {"a role kept here is an administrator's answer", {.entita = "user_role", .tenutoQui = true}, true, true, false},
      {"no administrator: a user standing as the hub holds it is carried by the pull",
       {.entita = "user_profile", .amministratore = false, .comeSulHub = true},
       false,
       false,
       true},
      {"no administrator: a user apart from the hub keeps its commits",
       {.entita = "user_profile", .amministratore = false},
       false,
       false,
       false},
      {"an administrator: a user standing as the hub holds it is recorded",
       {.entita = "user_profile", .comeSulHub = true},
       false,
       false,
       false},
      {"a role of a merged user taken whole comes with it, though excluded",
       {.entita = "user_role",
        .tenutoQui = true,
        .utenteAssorbito = true,
        .ruoloDelUtenteEscluso = true,
        .venuto = true},
       true,
       false,
       false},
      {"another role of a user held here excluded keeps this one out too",
       {.entita = "user_role", .ruoloDelUtenteEscluso = true, .utenteQui = true},
       false,
       true,
       false},
      {"a role excluded of a user the pull makes comes with the user",
       {.entita = "user_role", .tenutoQui = true, .ruoloDelUtenteEscluso = true, .utenteFattoDalPull = true},
       true,
       false,
       false},
      {"a role excluded of a user neither here nor made stays out",
       {.entita = "user_role", .tenutoQui = true, .ruoloDelUtenteEscluso = true},
       true,
       true,
       false},
      {"a role of a user neither here nor made, none of its roles kept, comes",
       {.entita = "user_role", .ruoloDelUtenteEscluso = true},
       false,
       false,
       false},
      {"no role of its user excluded: as the answers give it",
       {.entita = "user_role", .utenteQui = true},
       false,
       false,
       false},
      {"a merged user taken whole loses the role made here for it",
       {.entita = "user_role", .utenteAssorbito = true},
       false,
       false,
       false,
       true},
      {"a merged user taken whole keeps the role that came with it",
       {.entita = "user_role", .utenteAssorbito = true, .venuto = true},
       false,
       false,
       false,
       false},
      {"a merged user kept here loses the role that came with the other side's",
       {.entita = "user_role", .utenteUnificatoTenuto = true, .venuto = true},
       false,
       false,
       false,
       true},
      {"a merged user kept here keeps a role both sides gave",
       {.entita = "user_role", .utenteUnificatoTenuto = true, .venuto = true, .comune = true},
       false,
       false,
       false,
       false},
      {"a merged user kept here keeps the role made here",
       {.entita = "user_role", .utenteUnificatoTenuto = true},
       false,
       false,
       false,
       false},
  };
  for (const auto& c : casi) {
    // After a merge, tolto leaves the user with the roles of the side that was kept. If the other
    // side's user was taken, roles that did not come with it go; if the user here was kept, roles
    // that came go, unless both sides gave them (comune).
    const DecisioneRuoli d = politica_ruoli(c.fatti);
    EXPECT_EQ(d.soloAmministratore, c.soloAmministratore) << c.nome;
    EXPECT_EQ(d.escluso, c.escluso) << c.nome;
    EXPECT_EQ(d.portatoDalPull, c.portatoDalPull) << c.nome;
    EXPECT_EQ(d.tolto, c.tolto) << c.nome;
  }
}

TEST(Guardie, RolesFollowAnExcludedRoleRow) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  // Two roles, so that r1 can be picked out while the user holds another role that no incoming row
  // touches.
  const std::int64_t id = utente(f, "qui", {"team_member", "project_manager"});
  f.salva("utente");
  const std::string u = f.intero_testo("SELECT global_uid FROM user_profile WHERE id = " + std::to_string(id));
  const std::string r1 = f.intero_testo(
      "SELECT global_uid FROM user_role WHERE role = 'team_member' AND user_profile_id = " + std::to_string(id));
  // Three kinds of user: u is held by the file and gets a changed role r1 and a new one r3; V is
  // created by these same rows with two roles; W has two role rows, but is neither in the file nor
  // created here.
  const std::vector<RigaPackage> in_arrivo{
      ruolo("v", r1, "update", u, "safety_engineer"),
      ruolo("v", "r3", "create", u, "amministratore"),
      riga("v", "user_profile", "V", "create", {{"active", true}}),
      ruolo("v", "rv1", "create", "V", "team_member"),
      ruolo("v", "rv2", "create", "V", "project_manager"),
      ruolo("v", "rw1", "create", "W", "team_member"),
      ruolo("v", "rw2", "create", "W", "project_manager"),
  };
  using Insieme = std::set<ChiaveRecord>;
  struct Caso {
    const char* nome;
    // escluse is what the user chose, dopo the same set after the call, and aggiunte what the call
    // returns: the keys it added. Keys it took out are seen only by comparing the first two.
    Insieme escluse, dopo, aggiunte;
  };
  // Excluding r1 adds r3, the other incoming role of u; u's second stored role is not in the rows
  // and is not added. Excluding rv1 alone is undone, since V is made by the pull and must not
  // arrive with half its roles: the set ends empty and nothing is reported as added. With V
  // excluded too, rv1 stays out and rv2 is not added. For W the choice stands as it was made,
  // without rw2.
  const std::vector<Caso> casi{
      {"nothing excluded", {}, {}, {}},
      {"a role of a user held here keeps the user's other incoming roles out",
       {{"user_role", r1}},
       {{"user_role", r1}, {"user_role", "r3"}},
       {{"user_role", "r3"}}},
      {"a role of a user the pull makes comes with the user", {{"user_role", "rv1"}}, {}, {}},
      {"a role of an excluded user the pull makes stays out alone",
       {{"user_role", "rv1"}, {"user_profile", "V"}},
       {{"user_role", "rv1"}, {"user_profile", "V"}},
       {}},
      {"a role of a user neither here nor made stays as chosen", {{"user_role", "rw1"}}, {{"user_role", "rw1"}}, {}},
      {"a record of another table excluded", {{"hazard", "h"}}, {{"hazard", "h"}}, {}},
  };
  for (const auto& c : casi) {
    // The call changes scelte in place, so each case needs its own.
    SceltePull scelte;
    scelte.entitaEscluse = c.escluse;
    auto aggiunte = ruoli_esclusi_estendi(f.c, in_arrivo, scelte);
    ASSERT_TRUE(aggiunte.ok()) << testo_errore(aggiunte.errore());
    EXPECT_EQ(*aggiunte, c.aggiunte) << c.nome;
    EXPECT_EQ(scelte.entitaEscluse, c.dopo) << c.nome;
  }
}

// A change that leaves a record's code alone is taken even where another record holds that
// code (two workstations numbered alike); the code is checked again only when new or changed.
TEST(Guardie, ACodeLeftAlone) {
  // The stored row holds study_id as a number, so the case that sends it as the text "4" checks
  // that values are compared as text and not by JSON type.
  const Json memorizzata = {{"hazard_id", "HZ001"}, {"study_id", 4}, {"node_number", "N1"}};
  struct Caso {
    const char* nome;
    Json riga;
    // One column when the code itself is compared, two when its scope is: the study and the node
    // number together.
    std::vector<std::string_view> colonne;
    bool invariato;
  };
  // Surrounding white space does not count, so " HZ001 " is the stored HZ001. A column missing on
  // one side is a change, whether the code is taken away or newly given, while one missing on both
  // sides is not. For a scope both columns must agree: study 5 with the same node N1 is another
  // scope.
  const std::vector<Caso> casi{
      {"the same code", {{"hazard_id", "HZ001"}}, {"hazard_id"}, true},
      {"the same code with white space around it", {{"hazard_id", " HZ001 "}}, {"hazard_id"}, true},
      {"another code", {{"hazard_id", "HZ002"}}, {"hazard_id"}, false},
      {"the code taken away", {{"title", "x"}}, {"hazard_id"}, false},
      {"a scope as its text", {{"study_id", "4"}, {"node_number", "N1"}}, {"study_id", "node_number"}, true},
      {"another scope", {{"study_id", 5}, {"node_number", "N1"}}, {"study_id", "node_number"}, false},
      {"a code the stored row lacks given", {{"code", "X"}}, {"code"}, false},
      {"a code neither holds", {{"title", "x"}}, {"code"}, true},
  };
  for (const auto& c : casi) {
    bool invariato = false;
    // A braced list has its length fixed where it is written, so one and two columns need separate
    // calls. A case must therefore give one or two columns, as the second call reads colonne[1].
    if (c.colonne.size() == 1)
      invariato = codice_invariato(&memorizzata, c.riga, {c.colonne[0]});
    else
      invariato = codice_invariato(&memorizzata, c.riga, {c.colonne[0], c.colonne[1]});
    EXPECT_EQ(invariato, c.invariato) << c.nome;
  }
  // A record not yet stored has no code to leave alone.
  EXPECT_FALSE(codice_invariato(nullptr, Json{{"hazard_id", "HZ001"}}, {"hazard_id"}));
}

// The codes a pull leaves on two records: one an incoming record takes anew (made, or its
// code or scope changed) where a record of this file, or another incoming one, ends holding it.
TEST(Guardie, CodesAPullLeavesOnTwoRecords) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  const auto cat = f.crea("hazard_category", {{"name", "C"}});
  // The file ends with HZ001 held by h1 and HZ002 by h2, saved as a version. The cases name the
  // two by global uid, as u1 and u2.
  const auto h1 =
      f.crea("hazard",
             {{"hazard_id", "HZ001"}, {"title", "T1"}, {"category_id", cat}, {"severity", 2}, {"likelihood", 2}});
  const auto h2 =
      f.crea("hazard",
             {{"hazard_id", "HZ002"}, {"title", "T2"}, {"category_id", cat}, {"severity", 2}, {"likelihood", 2}});
  f.salva("base");
  const std::string u1 = f.intero_testo("SELECT global_uid FROM hazard WHERE id = " + std::to_string(h1));
  const std::string u2 = f.intero_testo("SELECT global_uid FROM hazard WHERE id = " + std::to_string(h2));
  // The images hold just the code and a title: the code for finding who shares it, the title so
  // that an incoming record has something to be shown by.
  auto pericolo = [](const char* codice, const char* titolo) { return Json{{"hazard_id", codice}, {"title", titolo}}; };
  struct Caso {
    const char* nome;
    std::vector<RigaPackage> in_arrivo;
    std::vector<std::string> condivisi;  // "code: holders' uids"
  };
  // Builds the expected text, such as "HZ009 x y". The uids are sorted here and the result is not,
  // so codici_condivisi_rileva has to list the holders in order of uid.
  auto tenuti = [](std::string codice, std::vector<std::string> uid) {
    std::sort(uid.begin(), uid.end());
    for (const auto& u : uid) codice += " " + u;
    return codice;
  };
  // Codes are judged as they stand after the last row. Where x takes HZ001 and a later row moves
  // u1 to HZ005, or deletes u1, nobody shares it; a record made and deleted in the same pull holds
  // nothing. In the last case u2 is updated but keeps HZ002, so it still shares that code with the
  // new x. An update of u1 that repeats HZ001 takes no code anew and reports nothing.
  const std::vector<Caso> casi{
      {"a record made there with a code held here",
       {riga("v", "hazard", "x", "create", pericolo("HZ001", "X"))},
       {tenuti("HZ001", {u1, "x"})}},
      {"a record made there with a free code", {riga("v", "hazard", "x", "create", pericolo("HZ009", "X"))}, {}},
      {"two records made there with one code",
       {riga("v", "hazard", "x", "create", pericolo("HZ009", "X")),
        riga("v", "hazard", "y", "create", pericolo("HZ009", "Y"))},
       {tenuti("HZ009", {"x", "y"})}},
      {"a change that leaves the code alone", {riga("v", "hazard", u1, "update", pericolo("HZ001", "nuovo"))}, {}},
      {"a code changed to one held here",
       {riga("v", "hazard", u2, "update", pericolo("HZ001", "T2"))},
       {tenuti("HZ001", {u1, u2})}},
      {"the holder here gives the code up in the same pull",
       {riga("v", "hazard", "x", "create", pericolo("HZ001", "X")),
        riga("v", "hazard", u1, "update", pericolo("HZ005", "T1"))},
       {}},
      {"the holder here deleted in the same pull",
       {riga("v", "hazard", "x", "create", pericolo("HZ001", "X")),
        riga("v", "hazard", u1, "delete", nullptr, pericolo("HZ001", "T1"))},
       {}},
      {"a record made and deleted there",
       {riga("v", "hazard", "x", "create", pericolo("HZ001", "X")),
        riga("v", "hazard", "x", "delete", nullptr, pericolo("HZ001", "X"))},
       {}},
      {"a row naming no record", {senza_uid("v", "hazard", pericolo("HZ001", "X"))}, {}},
      {"a record made there with no code", {riga("v", "hazard", "x", "create", {{"title", "X"}})}, {}},
      {"a record made there with the code of one here, its holder changed otherwise",
       {riga("v", "hazard", "x", "create", pericolo("HZ002", "X")),
        riga("v", "hazard", u2, "update", pericolo("HZ002", "nuovo"))},
       {tenuti("HZ002", {u2, "x"})}},
  };
  for (const auto& c : casi) {
    // The cases share one file, so the call must not apply the rows: x takes HZ001 in the first
    // case and must not be among its holders when u2 takes that code later.
    auto r = codici_condivisi_rileva(f.c, c.in_arrivo);
    ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
    std::vector<std::string> condivisi;
    for (const auto& x : *r) {
      EXPECT_EQ(x["entity"], "hazard");
      EXPECT_EQ(x["campo"], "hazard_id");
      std::string s = x["codice"].get<std::string>();
      for (const auto& t : x["record"]) {
        s += " " + t["entityGlobalUid"].get<std::string>();
        // The label has to be there for incoming records too, such as x, which this file does not
        // hold and whose text can come only from the rows.
        EXPECT_FALSE(t["etichetta"].get<std::string>().empty()) << c.nome;
      }
      condivisi.push_back(s);
    }
    // Compares the full list, so a code reported twice, or one reported where none is shared,
    // fails the case.
    EXPECT_EQ(condivisi, c.condivisi) << c.nome;
  }
}

}  // namespace
}  // namespace vlm::sync
