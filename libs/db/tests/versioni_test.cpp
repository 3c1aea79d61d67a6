/*
 * Checks how a save turns pending edits of a project file into one version with a log entry per
 * changed entity. Edits made through the entity functions queue their rows in dirty_entity; where
 * a test changes rows with plain SQL, it queues them through entita_segna_modificata.
 * versione_registra then compares each queued row with the last image logged for it, writes the
 * differences to audit_log and empties the queue. Each test starts from its own Progetto, and
 * commit_leggi reads the log back in id order so that commits can be checked by position.
 */
#include "db/versioni.h"

#include "db/cascata.h"
#include "db/entita.h"
#include "db/schema_progetto.h"
#include "db/utenti.h"
#include "prova/progetto.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

using namespace vlm;

namespace {

using prove::errore_testo;

// A migrated project file with one active administrator.
struct Progetto {
  // Declared before the connection so that it outlives it: members are destroyed in reverse order,
  // and the open file lies in this folder.
  prove::CartellaTemporanea dir;
  Connessione c;
  Attore admin;

  // ASSERT macros cannot be used in a constructor, so a setup step that fails aborts the run.
  Progetto() {
    c = prove::file_progetto_migrato(dir);
    if (!c.esegui("INSERT INTO user_profile (global_uid, user_uid, display_name, password_hash) "
                  "VALUES ('g-admin', 'admin', 'Anna Admin', '$argon2id$segreto')")
             .ok())
      std::abort();
    // The row id has to be read before the roles are set, since any further insert on this
    // connection would replace it. Name and global identifier repeat those of the inserted row,
    // because the tests look for them in versions and commits.
    admin = {sqlite3_last_insert_rowid(c.handle()), "admin", "Anna Admin", "g-admin", {"amministratore"}};
    if (!utente_ruoli_imposta(c, admin.id, {"amministratore"}).ok()) std::abort();
    // Setting the roles queues rows; the queue is emptied so that a test starts with nothing
    // pending.
    if (!c.esegui("DELETE FROM dirty_entity").ok()) std::abort();
  }

  std::int64_t conta(const std::string& sql) { return intero_seleziona(c, sql).valore(); }
  // Goes through the entity layer as the administrator, which also queues the new row for the next
  // save.
  std::int64_t crea(const char* tabella, Json dati) {
    auto r = entita_crea_esegui(c, admin, tabella, dati);
    if (!r.ok()) ADD_FAILURE() << errore_testo(r.errore());
    return (*r)["id"].get<std::int64_t>();
  }
  void aggiorna(const char* tabella, std::int64_t id, Json dati) {
    auto r = entita_aggiorna_esegui(c, admin, tabella, id, dati);
    if (!r.ok()) ADD_FAILURE() << errore_testo(r.errore());
  }
  void elimina(const char* tabella, std::int64_t id) {
    auto r = entita_elimina_esegui(c, admin, tabella, id);
    if (!r.ok()) ADD_FAILURE() << errore_testo(r.errore());
  }
  // The first call unwraps the result, the second the optional inside it, which is empty when the
  // row does not exist and then throws. Use it only for rows known to be there.
  Json istantanea(const char* tabella, std::int64_t id) { return entita_istantanea(c, tabella, id).valore().value(); }
};

// One row of audit_log. The optional members are the ones that may be NULL: a create has no before
// image and a delete has no after image.
struct Commit {
  std::string entity;
  std::int64_t entity_id;
  std::string action;
  std::optional<std::string> before, after, entity_global_uid, version_uid;
  std::int64_t local_seq;
  std::string ts, user;
  std::optional<std::string> user_global_uid;
};

std::vector<Commit> commit_leggi(const Connessione& c) {
  auto s = Istruzione::prepara(c,
                               "SELECT entity, entity_id, action, before_json, after_json, entity_global_uid, "
                               "version_uid, local_seq, ts, user, user_global_uid FROM audit_log ORDER BY id");
  std::vector<Commit> out;
  // Commit is filled by position, so the select list, these indexes and the order of its members
  // must change together.
  while (s->passo().valore())
    out.push_back({s->testo(0), s->intero(1), s->testo(2), s->testo_opzionale(3), s->testo_opzionale(4),
                   s->testo_opzionale(5), s->testo_opzionale(6), s->intero(7), s->testo(8), s->testo(9),
                   s->testo_opzionale(10)});
  return out;
}

// Puts a save's result in one short text: "v" or "null" for whether a version was made, then the
// entities versioned and those without a net change. "v 2 1" is a version with two changed
// entities and one that came to nothing.
std::string esito_testo(const EsitoVersione& e) {
  return (e.versionUid ? "v" : "null") + std::string(" ") + std::to_string(e.entitaVersionate) + " " +
         std::to_string(e.entitaSenzaModificheNette);
}

}  // namespace

TEST(Versioni, OneSaveGivesOneCommitPerChangedEntityAndOnlyRealChangesMakeAVersion) {
  Progetto p;
  // Nothing pending: no version at all.
  auto vuoto = versione_registra(p.c, p.admin, "niente");
  VLM_ATTESO_OK(vuoto);
  EXPECT_EQ(esito_testo(*vuoto), "null 0 0");
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM version"), 0);

  const auto a = p.crea("hazard_category", {{"name", "Incendio"}});
  p.aggiorna("hazard_category", a, {{"description", "uno"}});
  p.aggiorna("hazard_category", a, {{"description", "due"}, {"priority_order", 3}});
  const auto b = p.crea("document_category", {{"name", "Effimera"}});
  const auto s = p.crea("setting", {{"config_type", "general"}, {"key", "k"}, {"value", "v"}});
  p.elimina("document_category", b);  // created and deleted between saves: no trace
  // The queue holds an entity once, in the order of first touch: the category edited twice after
  // its creation appears a single time, and the deleted one is still listed.
  ASSERT_EQ(entita_modificate_leggi(p.c).valore(),
            (std::vector<EntitaModificata>{{"hazard_category", a}, {"document_category", b}, {"setting", s}}));

  // The message is stored without the white space around it, including the no-break space U+00A0,
  // which a trim limited to ASCII would leave in place.
  auto primo = versione_registra(p.c, p.admin, " \n\u00a0Primo salvataggio\t\n");
  VLM_ATTESO_OK(primo);
  // The category and the setting are versioned. The third entity has neither a row nor a logged
  // image, so it only counts as without net change.
  EXPECT_EQ(esito_testo(*primo), "v 2 1");
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  {
    // The block ends the life of v, which stays on its row after the one step, before the later
    // saves run.
    auto v =
        Istruzione::prepara(p.c,
                            "SELECT version_uid, created_at, author, author_global_uid, message, origin FROM version");
    ASSERT_TRUE(v->passo().valore());
    EXPECT_EQ(v->testo(0), *primo->versionUid);
    EXPECT_EQ(v->testo(2), "Anna Admin");
    EXPECT_EQ(v->testo(3), "g-admin");
    EXPECT_EQ(v->testo(4), "Primo salvataggio");
    EXPECT_EQ(v->testo(5), "locale");
    const std::string creata = v->testo(1);
    auto commits = commit_leggi(p.c);
    ASSERT_EQ(commits.size(), 2u);
    const Json snap_a = p.istantanea("hazard_category", a);
    const Json snap_s = p.istantanea("setting", s);
    EXPECT_EQ(commits[0].entity, "hazard_category");
    EXPECT_EQ(commits[0].entity_id, a);
    EXPECT_EQ(commits[0].action, "create");
    EXPECT_FALSE(commits[0].before);
    // Creation and two edits fold into one create that holds the final state of the row.
    EXPECT_EQ(commits[0].after, istantanea_testo(snap_a));
    EXPECT_EQ(commits[0].entity_global_uid, snap_a["global_uid"].get<std::string>());
    EXPECT_EQ(commits[1].entity, "setting");
    EXPECT_EQ(commits[1].after, istantanea_testo(snap_s));
    for (std::size_t i = 0; i < commits.size(); ++i) {
      // The sequence starts at 1 and goes on across versions: the later saves in this test get 3
      // and 4.
      EXPECT_EQ(commits[i].local_seq, static_cast<std::int64_t>(i + 1));
      EXPECT_EQ(commits[i].version_uid, primo->versionUid);
      EXPECT_EQ(commits[i].user, "Anna Admin");
      EXPECT_EQ(commits[i].user_global_uid, "g-admin");
      // Times are compared as text, so a commit's time must sort at or after its version's.
      EXPECT_GE(commits[i].ts, creata);
      // The stored image reads back equal to the row it came from.
      EXPECT_TRUE(json_uguali(json_leggi(*commits[i].after).valore(), i == 0 ? snap_a : snap_s));
    }
  }

  // A second save with no change returns no version.
  auto secondo = versione_registra(p.c, p.admin, "di nuovo");
  VLM_ATTESO_OK(secondo);
  EXPECT_EQ(esito_testo(*secondo), "null 0 0");
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM version"), 1);

  // Three edits make one update from the state of the previous save; a row changed and
  // changed back nets out (no stamp columns in this table).
  const std::string salvato_a = commit_leggi(p.c)[0].after.value();
  p.aggiorna("hazard_category", a, {{"name", "Fuoco"}});
  p.aggiorna("hazard_category", a, {{"color_code", "#00FF00"}});
  p.aggiorna("hazard_category", a, {{"name", "Fiamma"}});
  p.aggiorna("setting", s, {{"value", "w"}});
  p.aggiorna("setting", s, {{"value", "v"}});
  auto terzo = versione_registra(p.c, p.admin, "");
  VLM_ATTESO_OK(terzo);
  // The category had three edits and gives one commit; the setting went from v to w and back, so
  // it adds to the second count only.
  EXPECT_EQ(esito_testo(*terzo), "v 1 1");
  auto commits = commit_leggi(p.c);
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[2].action, "update");
  EXPECT_EQ(commits[2].before, salvato_a);
  EXPECT_EQ(commits[2].after, istantanea_testo(p.istantanea("hazard_category", a)));
  EXPECT_EQ(commits[2].local_seq, 3);
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM version WHERE message = ''"), 1);

  // Edited then deleted: the delete carries the last saved state, not the edited one.
  const std::string salvato_s = commits[1].after.value();
  p.aggiorna("setting", s, {{"value", "modificato"}});
  p.elimina("setting", s);
  auto quarto = versione_registra(p.c, p.admin, "elimina");
  VLM_ATTESO_OK(quarto);
  EXPECT_EQ(esito_testo(*quarto), "v 1 0");
  commits = commit_leggi(p.c);
  ASSERT_EQ(commits.size(), 4u);
  EXPECT_EQ(commits[3].action, "delete");
  EXPECT_EQ(commits[3].before, salvato_s);
  EXPECT_FALSE(commits[3].after);
  // The row is gone by the time of the save, so its global identifier can only come from the
  // logged image.
  EXPECT_EQ(commits[3].entity_global_uid, json_leggi(salvato_s).valore()["global_uid"].get<std::string>());
  EXPECT_EQ(commits[3].local_seq, 4);

  // Deleted again after a recorded delete: nothing.
  ASSERT_TRUE(entita_segna_modificata(p.c, "setting", s).ok());
  EXPECT_EQ(esito_testo(versione_registra(p.c, p.admin, "").valore()), "null 0 1");
}

TEST(Versioni, TheLogIsAppendOnlyExceptForTheShippedPackage) {
  Progetto p;
  for (const char* n : {"a", "b", "c"}) p.crea("hazard_category", {{"name", n}});
  VLM_ATTESO_OK(versione_registra(p.c, p.admin, "tre"));

  auto r = p.c.esegui("DELETE FROM audit_log");
  ASSERT_FALSE(r.ok());
  // The refusal comes back as a constraint error that carries the log's own message, for a delete
  // and for an update alike.
  EXPECT_EQ(errore_testo(r.errore()), R"({"key":"db.constraint","params":{"detail":"audit_log is append-only"}})");
  auto u = p.c.esegui("UPDATE audit_log SET after_json = '{}' WHERE id = 1");
  ASSERT_FALSE(u.ok());
  EXPECT_EQ(errore_testo(u.errore()), R"({"key":"db.constraint","params":{"detail":"audit_log is append-only"}})");
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM audit_log"), 3);

  ASSERT_TRUE(p.c.esegui("INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, "
                         "signature) VALUES ('pk1', 'f', 't', 'h', 's'), ('pk2', 'f', 't', 'h', 's')")
                  .ok());
  VLM_ATTESO_OK(audit_segna_inviati(p.c, "pk1", 0));  // below every commit: nothing
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package IS NOT NULL"), 0);
  // Marks the commits up to and including sequence 2.
  VLM_ATTESO_OK(audit_segna_inviati(p.c, "pk1", 2));
  // The limit 3 covers the first two commits as well, but they already have a package and keep it,
  // so only the third gets pk2.
  VLM_ATTESO_OK(audit_segna_inviati(p.c, "pk2", 3));
  auto s = Istruzione::prepara(p.c, "SELECT pushed_in_package FROM audit_log ORDER BY local_seq");
  std::vector<std::string> pacchetti;
  while (s->passo().valore()) pacchetti.push_back(s->testo(0));
  EXPECT_EQ(pacchetti, (std::vector<std::string>{"pk1", "pk1", "pk2"}));
}

TEST(Versioni, SnapshotsRedactSecretsAndKeepNumberKinds) {
  Progetto p;
  ASSERT_TRUE(p.c.esegui("INSERT INTO project (global_uid, name, project_code, sync_secret, created_at, updated_at) "
                         "VALUES ('g-p', 'P', 'C', 'abcdef', 't', 't');"
                         "INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) "
                         "VALUES ('g-l', 1, 2.0), ('g-l2', 2, 0.0001);"
                         "INSERT INTO user_profile (global_uid, user_uid, display_name) VALUES ('g-u', 'u', 'U')")
                  .ok());
  // The image shows the same marker whatever the column holds, so it cannot tell a set secret from
  // a missing one.
  EXPECT_EQ(p.istantanea("project", 1)["sync_secret"], "<redacted>");
  EXPECT_EQ(p.istantanea("user_profile", p.admin.id)["password_hash"], "<redacted>");
  // A NULL secret is redacted as well.
  EXPECT_EQ(p.istantanea("user_profile", p.admin.id + 1)["password_hash"], "<redacted>");
  ASSERT_TRUE(p.c.esegui("UPDATE project SET sync_secret = NULL").ok());
  EXPECT_EQ(p.istantanea("project", 1)["sync_secret"], "<redacted>");

  const Json l = p.istantanea("lopa_target_frequency", 1);
  // Number kinds survive in the text: the integer severity is written as 1 and the float as 2.0,
  // not 2.
  EXPECT_EQ(istantanea_testo(l), R"({"description":"","global_uid":"g-l","id":1,"severity":1,"target_frequency":2.0})");
  EXPECT_EQ(istantanea_testo(p.istantanea("lopa_target_frequency", 2)),
            R"({"description":"","global_uid":"g-l2","id":2,"severity":2,"target_frequency":0.0001})");
  // A missing row is a success with an empty optional, unlike an unknown table, which is an error.
  EXPECT_FALSE(entita_istantanea(p.c, "lopa_target_frequency", 99).valore());
  // Tables that exist but are not versioned entities are refused too, and names must match in
  // case: "project" is known, "Project" is not.
  for (const char* t : {"audit_log", "blob", "Project", "dirty_entity"}) {
    auto r = entita_istantanea(p.c, t, 1);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(errore_testo(r.errore()), std::string(R"({"key":"db.unknown_table","params":{"table":")") + t + "\"}}");
  }

  // Save everything, then a new password only: no commit, the hash never reaches the log.
  for (auto [t, id] : {std::pair{"project", 1}, {"lopa_target_frequency", 1}, {"user_profile", 1}})
    ASSERT_TRUE(entita_segna_modificata(p.c, t, id).ok());
  VLM_ATTESO_OK(versione_registra(p.c, p.admin, ""));
  // Plain SQL changes only the two secrets, and the rows are then queued by hand.
  ASSERT_TRUE(p.c.esegui("UPDATE user_profile SET password_hash = 'nuovo' WHERE id = 1; "
                         "UPDATE project SET sync_secret = 'altro'")
                  .ok());
  ASSERT_TRUE(entita_segna_modificata(p.c, "user_profile", 1).ok());
  ASSERT_TRUE(entita_segna_modificata(p.c, "project", 1).ok());
  // Both images carry the marker before and after, so the two queued rows compare equal and no
  // version is made.
  EXPECT_EQ(esito_testo(versione_registra(p.c, p.admin, "").valore()), "null 0 2");
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM audit_log WHERE after_json LIKE '%segreto%' OR after_json LIKE '%abcdef%' "
                    "OR after_json LIKE '%nuovo%'"),
            0);

  // The log recorded the integer 2 where the row now holds the float 2.0: that is a change.
  const Json salvato = json_leggi(commit_leggi(p.c)[1].after.value()).valore();
  Json intero = salvato;
  intero["target_frequency"] = 2;
  ASSERT_TRUE(p.c.esegui("BEGIN").ok());
  // Appends an image to the log without touching the row, so the last recorded state now differs
  // from the row in number kind alone.
  VLM_ATTESO_OK(audit_registra(p.c, "sync", std::nullopt, commit_leggi(p.c)[1].version_uid.value(),
                               "lopa_target_frequency", 1, "update", salvato, intero));
  ASSERT_TRUE(p.c.esegui("COMMIT").ok());
  ASSERT_TRUE(entita_segna_modificata(p.c, "lopa_target_frequency", 1).ok());
  EXPECT_EQ(esito_testo(versione_registra(p.c, p.admin, "").valore()), "v 1 0");
  auto ultimo = commit_leggi(p.c).back();
  EXPECT_EQ(ultimo.action, "update");
  EXPECT_EQ(ultimo.before, istantanea_testo(intero));
  // The closing brace is part of the searched text: without it, "2" would also match the start of
  // "2.0".
  EXPECT_NE(ultimo.before->find("\"target_frequency\":2}"), std::string::npos);
}

// Many snapshots read through one object: the same as one by one, a change between two
// reads seen, secrets redacted, unknown tables refused, and no statement left on a row
// (it would hold the file's read lock after the reader's transaction).
TEST(Versioni, RepeatedSnapshotsReadAsSingleOnesAndHoldNoRow) {
  Progetto p;
  ASSERT_TRUE(p.c.esegui("INSERT INTO lopa_target_frequency (global_uid, severity, target_frequency) "
                         "VALUES ('g-l', 1, 2.0), ('g-l2', 2, 0.0001)")
                  .ok());
  auto nessuna_in_corso = [&] {
    // Walks through the connection's open statements. SQLite calls one busy when it has been
    // stepped but has neither run to its end nor been reset, which is the state that keeps a read
    // open.
    for (sqlite3_stmt* s = sqlite3_next_stmt(p.c.handle(), nullptr); s; s = sqlite3_next_stmt(p.c.handle(), s))
      if (sqlite3_stmt_busy(s)) return false;
    return true;
  };
  IstantaneeRipetute r(p.c);
  // Checks for busy statements after every single read, missing rows included, so a failure names
  // the read that left one open.
  auto leggi = [&](const char* t, std::int64_t id) {
    auto x = r.leggi(t, id);
    if (!x.ok()) ADD_FAILURE() << errore_testo(x.errore());
    EXPECT_TRUE(nessuna_in_corso()) << t << " " << id;
    return x.ok() ? *x : std::nullopt;
  };
  // The second round repeats the reads on an object that has already served both tables and a
  // missing row; none of that may affect what it returns.
  for (int giro = 0; giro < 2; ++giro) {
    EXPECT_EQ(leggi("lopa_target_frequency", 1), p.istantanea("lopa_target_frequency", 1));
    EXPECT_EQ(leggi("user_profile", p.admin.id), p.istantanea("user_profile", p.admin.id));
    EXPECT_EQ(leggi("lopa_target_frequency", 2), p.istantanea("lopa_target_frequency", 2));
    EXPECT_FALSE(leggi("lopa_target_frequency", 99));
  }
  EXPECT_EQ((*leggi("user_profile", p.admin.id))["password_hash"], "<redacted>");
  // The same object has read this row before, so it must go back to the table and not answer with
  // the earlier value.
  ASSERT_TRUE(p.c.esegui("UPDATE lopa_target_frequency SET target_frequency = 0.5 WHERE id = 1").ok());
  EXPECT_EQ(istantanea_testo(*leggi("lopa_target_frequency", 1)),
            R"({"description":"","global_uid":"g-l","id":1,"severity":1,"target_frequency":0.5})");
  for (const char* t : {"audit_log", "Project"}) {
    auto x = r.leggi(t, 1);
    ASSERT_FALSE(x.ok());
    EXPECT_EQ(errore_testo(x.errore()), std::string(R"({"key":"db.unknown_table","params":{"table":")") + t + "\"}}");
  }
}

TEST(Versioni, AReusedRowIdIsLoggedAsADeleteAndACreate) {
  Progetto p;
  VLM_ATTESO_OK(versione_registra(p.c, p.admin, "utente"));  // nothing pending after setup
  // The setup emptied the queue, so the existing role row is queued by hand. This save logs it,
  // and its global identifier is then on record.
  ASSERT_TRUE(entita_segna_modificata(p.c, "user_role", 1).ok());
  VLM_ATTESO_OK(versione_registra(p.c, p.admin, "ruolo"));
  const std::string uid_vecchio = commit_leggi(p.c).back().entity_global_uid.value();

  // The only role row goes and a new one gets the same rowid (user_role has no AUTOINCREMENT).
  ASSERT_TRUE(p.c.esegui("BEGIN").ok());
  // Setting the roles queues what it changes by itself; no row is marked by hand before the next
  // save.
  VLM_ATTESO_OK(utente_ruoli_imposta(p.c, p.admin.id, {"project_manager"}));
  ASSERT_TRUE(p.c.esegui("COMMIT").ok());
  // The test depends on the new row having taken id 1 again; with another id, the save would not
  // meet a reused one.
  ASSERT_EQ(p.conta("SELECT rowid FROM user_role"), 1);
  auto e = versione_registra(p.c, p.admin, "");
  VLM_ATTESO_OK(e);
  // One table and id gives two versioned entities, because the logged image and the present row
  // have different global identifiers.
  EXPECT_EQ(esito_testo(*e), "v 2 0");
  auto commits = commit_leggi(p.c);
  ASSERT_EQ(commits.size(), 3u);
  EXPECT_EQ(commits[1].action, "delete");
  EXPECT_EQ(commits[1].entity_global_uid, uid_vecchio);
  EXPECT_EQ(commits[2].action, "create");
  EXPECT_NE(commits[2].entity_global_uid, uid_vecchio);
  // The delete must come before the create in the sequence: in the other order, replaying the log
  // would end with the row removed.
  EXPECT_EQ(commits[2].local_seq, commits[1].local_seq + 1);
}

TEST(Versioni, AFailedSaveLeavesEverythingAsItWas) {
  Progetto p;
  const auto a = p.crea("hazard_category", {{"name", "a"}});
  // The cases run one after the other on the same project. The first queues a table that is not an
  // entity, the second leaves a last image for the category that is not valid JSON.
  struct Caso {
    const char* preparazione;
    const char* errore;
  } casi[] = {
      {"INSERT INTO dirty_entity VALUES ('blob', 1)", R"({"key":"db.unknown_table","params":{"table":"blob"}})"},
      {"INSERT INTO version (version_uid, created_at, author) VALUES ('v0', 't', 'x');"
       "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, after_json) "
       "VALUES ('t', 'x', 'v0', 'hazard_category', 1, 'create', '{rotto')",
       "json.error"},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.preparazione);
    ASSERT_TRUE(p.c.esegui(k.preparazione).ok());
    // Counted after the preparation, since the second case inserts a version of its own.
    const auto versioni = p.conta("SELECT COUNT(*) FROM version");
    auto r = versione_registra(p.c, p.admin, "x");
    ASSERT_FALSE(r.ok());
    const std::string t = errore_testo(r.errore());
    // Searched as a part of the text, because the second case gives only the error key and not the
    // whole error.
    EXPECT_NE(t.find(k.errore), std::string::npos) << t;
    EXPECT_FALSE(p.c.in_transazione());
    EXPECT_EQ(p.conta("SELECT COUNT(*) FROM version"), versioni);
    // The pending category must still be queued after the failure, or its change would be missing
    // from the next save.
    EXPECT_GE(p.conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'hazard_category'"), 1);
    // Removes the unknown table from the queue; otherwise the second case would still fail for the
    // first one's reason.
    ASSERT_TRUE(p.c.esegui("DELETE FROM dirty_entity WHERE entity = 'blob'").ok());
  }
  (void)a;

  // Another connection holding the write lock: "db.busy" once the wait runs out, nothing
  // changed.
  p.c.attesa_blocchi_imposta(std::chrono::milliseconds(20));
  auto altra = Connessione::apri((p.dir / "p.velmaro").string(), SQLITE_OPEN_READWRITE).valore();
  // BEGIN IMMEDIATE takes SQLite's write lock at once, without waiting for a first write.
  ASSERT_TRUE(altra.esegui("BEGIN IMMEDIATE").ok());
  auto r = versione_registra(p.c, p.admin, "x");
  ASSERT_FALSE(r.ok());
  // The broken image is still in the log, so this key also shows that the save stops at the lock
  // before it reads that image.
  EXPECT_EQ(r.errore().key(), "db.busy");
  ASSERT_TRUE(altra.esegui("ROLLBACK").ok());
  EXPECT_EQ(p.conta("SELECT COUNT(*) FROM dirty_entity"), 1);
}

// The exact stored texts of a small history: the after images written from rows, the
// before images taken from the log (as they stand when the save wrote them, put in form
// when another writer stored them differently), the global identifiers and sequence.
TEST(Versioni, TheStoredTextsOfASmallHistoryStayAsTheyAre) {
  Progetto p;
  ASSERT_TRUE(
      p.c.esegui("INSERT INTO hazard_category (id, global_uid, name, description, priority_order) VALUES "
                 "(11, 'g-11', 'Fuoco \"vivo\" \\', 'riga uno\n\triga due ' || char(1) || ' é ' || char(127), 7),"
                 "(12, 'g-12', 'Café', 'a/b', 1.5),"
                 "(13, 'g-13', 'Gas', '', 2);"
                 "INSERT INTO lopa_target_frequency (id, global_uid, severity, target_frequency) VALUES "
                 "(21, 'g-21', 3, 1.5e-7), (22, 'g-22', 4, 0.0);"
                 // Images another writer stored: members out of order, spaces,
                 // escapes and a number the program writes otherwise.
                 "INSERT INTO version (version_uid, created_at, author) VALUES ('v-peer', 't', 'peer');"
                 "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, entity_global_uid, action, "
                 "after_json) VALUES "
                 "('t', 'peer', 'v-peer', 'hazard_category', 12, 'g-12', 'create', "
                 "' { \"name\" : \"Caf\\u00e9\", \"id\":12, \"global_uid\":\"g-12\", \"priority_order\": 1.50, "
                 "\"description\":\"a\\/b\",\"color_code\":\"#FF0000\"} '),"
                 "('t', 'peer', 'v-peer', 'hazard_category', 13, 'g-13', 'create', "
                 "'{\"priority_order\":2,\"name\":\"Gas\",\"id\":13,\"global_uid\":\"g-13\",\"description\":"
                 "\"vecchio\\u0009\",\"color_code\":\"#FF0000\"}'),"
                 "('t', 'peer', 'v-peer', 'lopa_target_frequency', 22, 'g-22', 'create', "
                 "'{\"description\":\"\",\"global_uid\":\"g-22\",\"id\":22,\"severity\":4,"
                 "\"target_frequency\":-0.0}')")
          .ok());
  for (auto [t, id] : {std::pair{"hazard_category", 11},
                       {"hazard_category", 12},
                       {"hazard_category", 13},
                       {"lopa_target_frequency", 21},
                       {"lopa_target_frequency", 22}})
    ASSERT_TRUE(entita_segna_modificata(p.c, t, id).ok());
  // 12 and 22 hold what the other writer recorded; 13 changed.
  EXPECT_EQ(esito_testo(versione_registra(p.c, p.admin, "primo").valore()), "v 3 2");

  // Gives a text column a blob, which the image shows as "<blob>", and a float large enough to be
  // written with an exponent. Row 12 is deleted with the other writer's image still the last one
  // logged for it.
  ASSERT_TRUE(p.c.esegui("UPDATE hazard_category SET description = X'00FF', priority_order = 2.5 WHERE id = 11;"
                         "UPDATE lopa_target_frequency SET target_frequency = 123456789012345680000.0 WHERE id = 21;"
                         "DELETE FROM hazard_category WHERE id = 12;")
                  .ok());
  // The order of marking is the order of the commits: the deleted category comes last, after the
  // frequency row.
  for (auto [t, id] : {std::pair{"hazard_category", 11}, {"lopa_target_frequency", 21}, {"hazard_category", 12}})
    ASSERT_TRUE(entita_segna_modificata(p.c, t, id).ok());
  EXPECT_EQ(esito_testo(versione_registra(p.c, p.admin, "secondo").valore()), "v 3 0");

  auto commits = commit_leggi(p.c);
  // Three entries from the other writer and three from each of the two saves.
  ASSERT_EQ(commits.size(), 9u);
  auto testo = [](const std::optional<std::string>& t) { return t.value_or("NULL"); };
  std::vector<std::string> visti;
  // Skips the other writer's entries, which were inserted without a sequence number; the program's
  // own commits are numbered from 1.
  for (std::size_t i = 3; i < commits.size(); ++i) {
    const auto& k = commits[i];
    visti.push_back(k.entity + " " + std::to_string(k.entity_id) + " " + k.action + " " + testo(k.entity_global_uid) +
                    " " + std::to_string(k.local_seq) + "\n" + testo(k.before) + "\n" + testo(k.after));
  }
  const std::vector<std::string> attesi = {
      R"(hazard_category 11 create g-11 1
NULL
{"color_code":"#FF0000","description":"riga uno\n\triga due \u0001 é )"
      "\x7f"
      R"(","global_uid":"g-11","id":11,"name":"Fuoco \"vivo\" \\","priority_order":7})",
      R"(hazard_category 13 update g-13 2
{"color_code":"#FF0000","description":"vecchio\t","global_uid":"g-13","id":13,"name":"Gas","priority_order":2}
{"color_code":"#FF0000","description":"","global_uid":"g-13","id":13,"name":"Gas","priority_order":2})",
      R"(lopa_target_frequency 21 create g-21 3
NULL
{"description":"","global_uid":"g-21","id":21,"severity":3,"target_frequency":1.5e-7})",
      R"(hazard_category 11 update g-11 4
{"color_code":"#FF0000","description":"riga uno\n\triga due \u0001 é )"
      "\x7f"
      R"(","global_uid":"g-11","id":11,"name":"Fuoco \"vivo\" \\","priority_order":7}
{"color_code":"#FF0000","description":"<blob>","global_uid":"g-11","id":11,"name":"Fuoco \"vivo\" \\","priority_order":2.5})",
      R"(lopa_target_frequency 21 update g-21 5
{"description":"","global_uid":"g-21","id":21,"severity":3,"target_frequency":1.5e-7}
{"description":"","global_uid":"g-21","id":21,"severity":3,"target_frequency":1.2345678901234568e20})",
      R"(hazard_category 12 delete g-12 6
{"color_code":"#FF0000","description":"a/b","global_uid":"g-12","id":12,"name":"Café","priority_order":1.5}
NULL)",
  };
  EXPECT_EQ(visti, attesi);
}

// The recorded state as another writer may have stored it: each text gives the commit
// that reading it and comparing the values gives (none when the values are equal), with
// the before image in the program's own form.
TEST(Versioni, ARecordedStateInAnyFormGivesTheCommitItsValuesGive) {
  Progetto p;
  ASSERT_TRUE(p.c.esegui("INSERT INTO hazard_category (id, global_uid, name, description, priority_order) "
                         "VALUES (31, 'g-31', 'N', 'd', 1);"
                         "INSERT INTO version (version_uid, created_at, author) VALUES ('v-peer', 't', 'peer')")
                  .ok());
  // The members that sort between description and priority_order, so that a text built around them
  // has its members in name order unless a case changes that on purpose.
  const std::string resto = R"("global_uid":"g-31","id":31,"name":"N")";
  const std::vector<std::string> testi = {
      // As this program writes it: equal, then with one member of another value or kind.
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1.0})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":2})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":123456789012345678})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1.5e-7})",
      R"({"color_code":"#FF0000","description":"d\n\u001f",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":null,"description":true,)" + resto + R"(,"priority_order":false})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + "}",
      "{}",
      // Written otherwise: the same values or others.
      R"({"color_code":"#FF0000","description":"\u0064",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000","description":"\u001F",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000","description":"\/",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1.50})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1E0})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":-0})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":12345678901234567890})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1234567890123456789})",
      R"({"color_code":"#FF0000","description":"d","description":"e",)" + resto + R"(,"priority_order":1})",
      R"({"description":"d","color_code":"#FF0000",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000", "description":"d",)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000","description":"d","global_uid":"g-\u00331","id":31,"name":"N","priority_order":1})",
      R"({"color_code":"#FF0000","description":"d","global_uid":"g-99","id":31,"name":"N","priority_order":1})",
      R"({"color_code":"#FF0000","description":"d","extra":{"b":1,"a":[2]},)" + resto + R"(,"priority_order":1})",
      R"({"color_code":"#FF0000","description":"d",)" + resto + R"(,"priority_order":1} )",
      "[1]",
      "5",
  };
  // The rounds share one row and one log. The row does not change; each round appends a new image,
  // which becomes the last recorded state and replaces what the previous round's save logged.
  for (const auto& testo : testi) {
    SCOPED_TRACE(testo);
    auto ins =
        Istruzione::prepara(p.c,
                            "INSERT INTO audit_log (ts, user, version_uid, entity, entity_id, action, after_json) "
                            "VALUES ('t', 'peer', 'v-peer', 'hazard_category', 31, 'update', ?1)");
    ASSERT_TRUE(ins->lega(1, ValoreSql::di_testo(testo)).ok());
    ASSERT_TRUE(ins->passo().ok());
    ASSERT_TRUE(entita_segna_modificata(p.c, "hazard_category", 31).ok());
    // Taken after the other writer's entry and before the save, so that what follows this position
    // was written by the save.
    const std::size_t prima_del_salvataggio = commit_leggi(p.c).size();

    // The expected commits are worked out here by parsing the whole text and comparing values, and
    // the save must agree with that for every spelling.
    const Json registrato = json_leggi(testo).valore();
    const Json riga = p.istantanea("hazard_category", 31);
    // Only an object with a string global_uid names an identity. For "{}", "[1]" and "5" there is
    // none, and the case is then treated as an update of the row.
    const std::optional<std::string> uid_registrato =
        registrato.is_object() && registrato.contains("global_uid") && registrato["global_uid"].is_string()
            ? std::optional(registrato["global_uid"].get<std::string>())
            : std::nullopt;
    std::vector<std::string> attesi;
    if (json_uguali(registrato, riga)) {
    } else if (uid_registrato && *uid_registrato != "g-31") {
      // An image with another identifier, as with g-99, belongs to a different entity: it is
      // closed with a delete under its own identifier and the present row is logged as a create.
      attesi = {"delete " + *uid_registrato + " " + istantanea_testo(registrato) + " NULL",
                "create g-31 NULL " + istantanea_testo(riga)};
    } else {
      // The identifier is the row's, so it is g-31 even when the recorded image has none. The
      // before image goes through istantanea_testo, which removes differences of spacing, escapes
      // and member order.
      attesi = {"update g-31 " + istantanea_testo(registrato) + " " + istantanea_testo(riga)};
    }

    auto e = versione_registra(p.c, p.admin, "");
    VLM_ATTESO_OK(e);
    // No commit for equal values, one for an update, two when the identifier differs.
    EXPECT_EQ(e->entitaVersionate, static_cast<std::int64_t>(attesi.size()));
    const auto commits = commit_leggi(p.c);
    std::vector<std::string> visti;
    for (std::size_t i = prima_del_salvataggio; i < commits.size(); ++i)
      visti.push_back(commits[i].action + " " + commits[i].entity_global_uid.value_or("NULL") + " " +
                      commits[i].before.value_or("NULL") + " " + commits[i].after.value_or("NULL"));
    EXPECT_EQ(visti, attesi);
  }
}
