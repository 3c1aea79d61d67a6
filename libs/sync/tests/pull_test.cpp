/*
 * Runs pulls between two real project files that share one hub, then tests conflict detection
 * alone on rows made by hand. In most pull tests "b" saves and pushes, which adds a revision to
 * the hub, and "a" previews or pulls it; the assertions read the returned JSON and the database of
 * "a". Tests of faulty hubs change the hub's files directly or place a specially signed package
 * there. A recurring check is that a refused pull leaves the file as it was, with its known
 * revision, rows and history unchanged. Revision numbers in the tests count the pushes since
 * publication, which is revision 0.
 */
#include "core/ganci_prova.h"
#include "db/blob.h"
#include "db/cascata.h"
#include "flusso_prova.h"
#include "sync/conflitti.h"
#include "sync/raccolta.h"

namespace vlm::sync {
namespace {

using namespace prove_sync;

// Two workstations on one hub: "a" published it, "b" is a clone.
struct Pull : ::testing::Test {
  // Declared first and so destroyed last: the two files inside this directory go before it does.
  prove::CartellaTemporanea dir;
  std::string cartella = (dir / "hub").string();
  std::unique_ptr<File> a, b;

  void SetUp() override {
    // The hooks are enabled and the variable is set before publishing, the first step here that
    // works on the hub.
    ganci_prova_abilita();
    setenv("VLM_PROVA_HUB", "pausa=1", 1);
    a = std::make_unique<File>(dir / "a.velmaro");
    auto r = sync_pubblica_esegui(a->c, a->admin.globalUid, cartella);
    ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
    ASSERT_TRUE(sync_clona_esegui(cartella, dir / "b.velmaro").ok());
    // The clone has just written this file, so it is opened with false, unlike "a", which starts
    // from a file that does not exist yet.
    b = std::make_unique<File>(dir / "b.velmaro", false);
  }
  void TearDown() override { unsetenv("VLM_PROVA_HUB"); }

  // Row ids belong to one file, while the global uid is the same in both. Tests therefore carry
  // the uid around and look up the id in the file they are about to change.
  std::string uid_di(File& f, const std::string& tabella, std::int64_t id) {
    return f.intero_testo("SELECT global_uid FROM " + tabella + " WHERE id = " + std::to_string(id));
  }
  std::int64_t id_di(File& f, const std::string& tabella, const std::string& uid) {
    return f.conta("SELECT id FROM " + tabella + " WHERE global_uid = '" + uid + "'");
  }
  // A team member saved in the file; returns its id.
  std::int64_t membro(File& f) {
    DatiUtente d;
    d.uid = "tm";
    d.nome = "T";
    d.attivo = true;
    d.ruoli = {"team_member"};
    auto id = utente_inserisci(f.c, d, *password_hash_calcola("membro"));
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns nothing.
    // After a failure the caller gets 0.
    EXPECT_TRUE(id.ok());
    f.salva("utente");
    return id.ok() ? *id : 0;
  }
  // b creates a category, saves and pushes; returns its global uid.
  std::string b_crea(const std::string& nome) {
    const std::int64_t id = b->crea("hazard_category", {{"name", nome}});
    // The name doubles as the commit message, which the preview test later finds as "messaggio".
    // Each call adds exactly one revision to the hub, and the tests count on that when they name
    // revision numbers.
    b->salva(nome.c_str());
    auto r = b->push();
    EXPECT_TRUE(r.ok()) << testo_errore(r.errore());
    return uid_di(*b, "hazard_category", id);
  }
  void aggiorna(File& f, const std::string& uid, Json dati, const char* messaggio) {
    // The id is looked up in the file being changed. A failing ASSERT only leaves this helper, so
    // the calling test goes on with the record unchanged.
    auto r = entita_aggiorna_esegui(f.c, f.admin, "hazard_category", id_di(f, "hazard_category", uid), dati);
    ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
    f.salva(messaggio);
  }
  // For pulls that have to succeed. An error is recorded with its text and an empty result is
  // returned, so that the caller does not read a value that is not there.
  EsitoPull pull_ok(File& f, const std::vector<Risoluzione>& risposte = {},
                    const std::vector<EntitaEsclusa>& escludi = {}) {
    auto r = f.pull(risposte, escludi);
    EXPECT_TRUE(r.ok()) << testo_errore(r.errore());
    return r.ok() ? *r : EsitoPull{};
  }
  // Gives the preview or the error as text, so a test can compare either one with a single string.
  std::string anteprima(File& f) {
    auto r = anteprima_pull_calcola(f.c);
    return r.ok() ? r->dump() : testo_errore(r.errore());
  }
  // Finds the applied file by its ten-digit number and underscore, so revision 1 looks for
  // "0000000001_". The result is empty when there is none.
  std::string applicato(std::int64_t rev) {
    for (const auto& n : elenco(dir / "hub" / "applied"))
      if (n.rfind(revisione_dieci_cifre(rev) + "_", 0) == 0) return n;
    return {};
  }
  // Writes a package signed with the project's secret straight into "applied".
  void forgia(Package p, std::int64_t rev, const std::string& nome = "") {
    // Fingerprint and secret come from "a", and hash and signature are computed after these
    // changes. The package therefore passes those checks, and a test reaches the rule it is about.
    // Without a given name, the file is named after the revision and the package uid.
    p.meta.projectFingerprint = *sync_fingerprint_leggi(a->c);
    p.meta.createdAt = adesso_testo();
    PackageFirmato f = pacchetto_firma(std::move(p), *sync_secret_leggi(a->c));
    const std::string file = nome.empty() ? nome_applicato(rev, f.package.meta.packageUid) : nome;
    ASSERT_TRUE(file_scrivi_atomico_hub(dir / "hub" / "applied" / file, pacchetto_file_testo(f)).ok());
  }
};

TEST_F(Pull, NienteDiNuovoEModificheNonSalvate) {
  // With nothing to apply the new revision is null, not the current number, and the time of the
  // last pull stays unset.
  EXPECT_EQ(esito_pull_json(pull_ok(*a)).dump(),
            R"({"pacchettiApplicati":0,"nuovaRevisione":null,"righeApplicate":0,"versioniRisoluzione":0,)"
            R"("verificheNormalizzate":0,"allegatiCopiati":0,"conflitti":[],"riparati":[]})");
  EXPECT_FALSE(stato_hub_locale_leggi(a->c)->value().last_pull_at.has_value());
  EXPECT_EQ(anteprima(*a),
            R"({"pacchetti":0,"revisioneHub":null,"versioni":[],"righe":[],"conflitti":[],"modificheNonSalvate":0})");
  a->crea("hazard_category", {{"name", "Non salvata"}});
  // One unsaved change is enough to refuse the pull, even though the hub has nothing new. The
  // count tells the user how many there are.
  EXPECT_EQ(testo_errore(a->pull().errore()), R"({"key":"sync.unsaved_changes","params":{"count":1}})");
}

TEST_F(Pull, PacchettiApplicatiInOrdineEAnteprima) {
  // Three pushes make revisions 1 to 3, and one pull takes them all in order. The two that follow
  // become 4 and 5.
  for (int i = 1; i <= 3; ++i) b_crea("Cat " + std::to_string(i));
  EXPECT_EQ(pull_ok(*a).nuovaRevisione, 3);
  const std::string quattro = b_crea("Cat 4");
  const std::string cinque = b_crea("Cat 5");
  // The preview writes nothing and shows every incoming record.
  const std::string prima = anteprima(*a);
  // Only the two packages after the known revision 3 are listed, oldest first, with the commit
  // message and the label of the record.
  auto j = json_leggi(prima).valore();
  EXPECT_EQ(j["pacchetti"], 2);
  EXPECT_EQ(j["revisioneHub"], 5);
  ASSERT_EQ(j["versioni"].size(), 2u);
  EXPECT_EQ(j["versioni"][0]["revisione"], 4);
  EXPECT_EQ(j["versioni"][0]["messaggio"], "Cat 4");
  ASSERT_EQ(j["righe"].size(), 2u);
  EXPECT_EQ(j["righe"][0]["entityGlobalUid"], quattro);
  EXPECT_EQ(j["righe"][0]["etichetta"], "Cat 4");
  EXPECT_EQ(j["righe"][0]["eNuova"], true);
  // The record is new here, so no field has an earlier value, and the two identifying columns are
  // left out of the list.
  for (const auto& c : j["righe"][0]["campi"]) {
    EXPECT_TRUE(c["valorePrima"].is_null()) << c.dump();
    EXPECT_NE(c["campo"], "global_uid");
    EXPECT_NE(c["campo"], "id");
  }
  // The preview has not moved the known revision, and a second preview gives the same text.
  EXPECT_EQ(*revisione_nota_leggi(a->c), 3);
  EXPECT_EQ(anteprima(*a), prima);
  auto e = pull_ok(*a);
  EXPECT_EQ(e.pacchettiApplicati, 2);
  EXPECT_EQ(e.nuovaRevisione, 5);
  EXPECT_EQ(e.righeApplicate, 2);
  EXPECT_EQ(*revisione_nota_leggi(a->c), 5);
  EXPECT_TRUE(stato_hub_locale_leggi(a->c)->value().last_pull_at.has_value());
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM hazard_category WHERE global_uid IN ('" + quattro + "', '" + cinque + "')"),
            2);
  // Pulled commits are history from elsewhere: never pushed again.
  EXPECT_EQ(sync_stato_leggi(a->c)->commitInAttesa, 0);
  // Each pulled package is recorded with its revision. This record is also what lets a package
  // that comes back under a later revision be recognized.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM sync_package WHERE hub_revision IN (4, 5)"), 2);
  // Now a can push on top of b's packages.
  a->crea("hazard_category", {{"name", "Da A"}});
  a->salva("da a");
  // The push builds on revision 5, which "a" has just reached, and so becomes 6.
  EXPECT_EQ(a->push()->nuovaRevisione, 6);
}

// What the preview shows of foreign keys and what it never shows.
TEST_F(Pull, AnteprimaRiferimentiESegreti) {
  const std::string progetto = uid_di(*a, "project", 1);
  Package p;
  p.meta.packageUid = global_uid_nuovo();
  // The package will stand as revision 1, so its base has to be 0, the revision at publication.
  p.meta.baseRevision = 0;
  p.versioni.push_back({"v1", adesso_testo(), "B", std::nullopt, "m"});
  auto aggiungi = [&](const char* entita, std::string uid, const char* azione, Json prima, Json dopo) {
    RigaPackage r;
    r.versionUid = "v1";
    r.entity = entita;
    r.entityGlobalUid = std::move(uid);
    r.action = azione;
    r.before = std::move(prima);
    r.after = std::move(dopo);
    p.righe.push_back(std::move(r));
  };
  aggiungi("user_profile", "u-nuovo", "create", nullptr,
           {{"user_uid", "nuovo"}, {"display_name", "Nuovo"}, {"password_hash", "x"}, {"global_uid", "u-nuovo"}});
  // This role points to the user created one row earlier in the same package, and the next one to
  // a user that is known nowhere.
  aggiungi("user_role", "r-1", "create", nullptr, {{"user_profile_id", "u-nuovo"}, {"role", "team_member"}});
  aggiungi("user_role", "r-2", "create", nullptr, {{"user_profile_id", "0123456789abcdef"}, {"role", "team_member"}});
  aggiungi("project", progetto, "update", {{"sync_secret", "a"}, {"name", "P"}}, {{"sync_secret", "b"}, {"name", "Q"}});
  forgia(p, 1);
  auto j = Json::parse(anteprima(*a));
  ASSERT_EQ(j["righe"].size(), 4u) << j.dump();
  // The password hash and the global uid of the new user are missing from the fields, and the rest
  // is sorted by name.
  EXPECT_EQ(j["righe"][0]["campi"].dump(), R"([{"campo":"display_name","valorePrima":null,"valoreDopo":"Nuovo"},)"
                                           R"({"campo":"user_uid","valorePrima":null,"valoreDopo":"nuovo"}])");
  // The user is not in the database of "a" yet, so the readable name has to come from the package
  // itself.
  EXPECT_EQ(j["righe"][1]["campi"][1].dump(),
            R"({"campo":"user_profile_id","valorePrima":null,"valoreDopo":"nuovo — Nuovo"})");
  // A reference that cannot be resolved is shown as the first eight characters of its uid:
  // "0123456789abcdef" becomes "01234567".
  EXPECT_EQ(j["righe"][2]["campi"][1].dump(),
            R"({"campo":"user_profile_id","valorePrima":null,"valoreDopo":"01234567"})");
  EXPECT_EQ(j["righe"][3]["eNuova"], false);
  // The earlier value is the name "a" holds now, not the "P" that the package claims. The secret
  // changes from "a" to "b" in the same row and is not shown.
  EXPECT_EQ(j["righe"][3]["campi"].dump(), R"([{"campo":"name","valorePrima":")" +
                                               a->intero_testo("SELECT name FROM project") + R"(","valoreDopo":"Q"}])");
  // Searches the whole text, so the names must not turn up in any other part of the preview
  // either.
  EXPECT_EQ(j.dump().find("password_hash"), std::string::npos);
  EXPECT_EQ(j.dump().find("sync_secret"), std::string::npos);
}

TEST_F(Pull, ConflittoSenzaRispostaNonCambiaNulla) {
  const std::string uid = b_crea("Comune");
  // Both sides now start from the same record. Without this pull "a" would not have it, and its
  // own edit below could not be made.
  pull_ok(*a);
  // B changes name and description, "a" will change only the name. Only the name is then in
  // conflict.
  aggiorna(*b, uid, {{"name", "Di B"}, {"description", "b"}}, "b");
  ASSERT_TRUE(b->push().ok());
  const std::string altra = b_crea("Solo B");
  aggiorna(*a, uid, {{"name", "Di A"}}, "a");
  // Counted after the edit on "a", so an unchanged number shows that the pull wrote no history.
  const std::int64_t audit = a->conta("SELECT COUNT(*) FROM audit_log");
  auto e = pull_ok(*a);
  EXPECT_EQ(
      esito_pull_json(e).dump(),
      R"({"pacchettiApplicati":0,"nuovaRevisione":null,"righeApplicate":0,"versioniRisoluzione":0,)"
      R"("verificheNormalizzate":0,"allegatiCopiati":0,"conflitti":[{"entity":"hazard_category","entityGlobalUid":")" +
          uid +
          R"(","tipo":{"tipo":"campoDiverso","campo":"name","valoreMio":"Di A","valoreLoro":"Di B"}}],"riparati":[]})");
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM audit_log"), audit);
  // The other record is in no conflict, yet it is not applied either: one open conflict holds back
  // the whole pull, and the known revision stays 1.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM hazard_category WHERE global_uid = '" + altra + "'"), 0);
  EXPECT_EQ(*revisione_nota_leggi(a->c), 1);
  // The preview marks the record; the other one is listed too.
  auto j = Json::parse(anteprima(*a));
  EXPECT_EQ(j["conflitti"].size(), 1u);
  EXPECT_EQ(j["righe"][0]["inConflitto"], true);
  EXPECT_EQ(j["righe"][1]["inConflitto"], false);
}

// One table of answers to the same field conflict.
TEST_F(Pull, RisposteAlConflittoDiCampo) {
  struct Caso {
    // The flag is true to keep the value of "a" and false to take the one from the hub.
    std::vector<std::pair<std::string, bool>> risposte;  // campo, mio
    const char* nome_finale;
    // Number of commits written to settle the conflict. Taking the hub's value needs one, because
    // it changes "Di A" to "Di B" in this file. Keeping the own value needs none, since the local
    // change already gives that result.
    std::int64_t versioni;
  };
  const std::vector<Caso> casi = {
      {{{"name", false}}, "Di B", 1},
      {{{"name", true}}, "Di A", 0},
      {{{"name", true}, {"name", false}}, "Di A", 0},  // the first answer decides
      {{{"name", false}, {"name", true}}, "Di B", 1},
  };
  int n = 0;
  for (const auto& caso : casi) {
    SCOPED_TRACE(n);
    // A new category for each case, so that an earlier answer has no bearing on it. The trace
    // above keeps the number from before the increment.
    const std::string uid = b_crea("C" + std::to_string(n++));
    pull_ok(*a);
    aggiorna(*b, uid, {{"name", "Di B"}, {"description", "da b"}}, "b");
    ASSERT_TRUE(b->push().ok());
    aggiorna(*a, uid, {{"name", "Di A"}}, "a");
    std::vector<Risoluzione> risposte;
    for (const auto& [campo, mio] : caso.risposte) risposte.push_back({"hazard_category", uid, campo, mio});
    auto e = pull_ok(*a, risposte);
    EXPECT_TRUE(e.conflitti.empty());
    EXPECT_EQ(e.versioniRisoluzione, caso.versioni);
    const std::int64_t id = id_di(*a, "hazard_category", uid);
    EXPECT_EQ(a->intero_testo("SELECT name FROM hazard_category WHERE id = " + std::to_string(id)), caso.nome_finale);
    // Only B touched the description, so it arrives whichever way the name is answered.
    EXPECT_EQ(a->intero_testo("SELECT description FROM hazard_category WHERE id = " + std::to_string(id)), "da b");
    if (caso.versioni == 1) {
      // The newest history row is the resolution. Its origin is "locale", as for a commit made
      // here, so that it goes out with the next push and the other workstation learns of the
      // choice. Its images run from the own value to the one taken.
      auto s = Istruzione::prepara(a->c,
                                   "SELECT v.message, v.origin, l.action, l.before_json, l.after_json FROM audit_log l "
                                   "JOIN version v ON v.version_uid = l.version_uid WHERE l.id = (SELECT MAX(id) FROM "
                                   "audit_log)");
      ASSERT_TRUE(s->passo().valore());
      EXPECT_EQ(s->testo(0), "Sync conflict resolution");
      EXPECT_EQ(s->testo(1), "locale");
      EXPECT_EQ(s->testo(2), "update");
      EXPECT_EQ(json_leggi(s->testo(3)).valore()["name"], "Di A");
      EXPECT_EQ(json_leggi(s->testo(4)).valore()["name"], "Di B");
    }
    // a's pending commits (and the resolution) go up with the next push.
    ASSERT_TRUE(a->push().ok());
    // Brings B up to what "a" has just pushed, so the next case starts with both files at the same
    // revision.
    pull_ok(*b);
  }
}

TEST_F(Pull, EliminaControModifica) {
  const std::string uid = b_crea("Da togliere");
  pull_ok(*a);
  aggiorna(*b, uid, {{"description", "cambiata"}}, "b");
  ASSERT_TRUE(b->push().ok());
  ASSERT_TRUE(entita_elimina_esegui(a->c, a->admin, "hazard_category", id_di(*a, "hazard_category", uid)).ok());
  a->salva("via");
  auto e = pull_ok(*a);
  ASSERT_EQ(e.conflitti.size(), 1u);
  // The side is named from the point of view of the file that pulls: "mio" because "a" deleted the
  // record and B changed it.
  EXPECT_EQ(conflitto_json(e.conflitti[0])["tipo"].dump(), R"({"tipo":"eliminaVsModifica","latoElimina":"mio"})");
  // Keeping the deletion: nothing differs from the replayed state, no commit.
  e = pull_ok(*a, {{"hazard_category", uid, std::nullopt, true}});
  EXPECT_EQ(e.nuovaRevisione, 2);
  EXPECT_EQ(e.versioniRisoluzione, 0);
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM hazard_category WHERE global_uid = '" + uid + "'"), 0);
}

// Excluding a record that only the hub changed keeps the local state and writes nothing
// that would put it back over the other workstation's saved edit: the hub and B keep it.
TEST_F(Pull, EsclusioneTieneLoStatoLocale) {
  const std::string uid = b_crea("Tenuta");
  pull_ok(*a);
  aggiorna(*b, uid, {{"name", "Cambiata da B"}}, "b");
  ASSERT_TRUE(b->push().ok());
  // There is no conflict here, since only B changed the record. The exclusion alone keeps "Tenuta"
  // in "a".
  auto e = pull_ok(*a, {}, {{"hazard_category", uid}});
  EXPECT_EQ(e.versioniRisoluzione, 0);
  EXPECT_EQ(a->intero_testo("SELECT name FROM hazard_category WHERE global_uid = '" + uid + "'"), "Tenuta");
  // No commit is waiting, so the push sends nothing. A commit that restored "Tenuta" would travel
  // to B and undo its edit, which the last two lines check.
  EXPECT_EQ(sync_stato_leggi(a->c)->commitInAttesa, 0);
  EXPECT_FALSE(a->push()->inviato);
  pull_ok(*b);
  EXPECT_EQ(b->intero_testo("SELECT name FROM hazard_category WHERE global_uid = '" + uid + "'"), "Cambiata da B");
}

TEST_F(Pull, SoloUnAmministratoreTieneUtentiERuoli) {
  const std::string uid = b_crea("X");
  const std::int64_t id = membro(*a);
  // The attore is built by hand with the single role "team_member", and passed to the pull in
  // place of the administrator that the File helper uses.
  Attore tm{id, "tm", "T", uid_di(*a, "user_profile", id), {"team_member"}};
  for (const auto& entita : {"user_profile", "user_role"}) {
    // Refused by the name of the table alone: no record "x" exists and nothing is in conflict.
    // Keeping the own version of such a record, tested next, is refused in the same way.
    EXPECT_EQ(testo_errore(pull_applica(a->c, tm, {}, {{entita, "x"}}).errore()),
              R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})");
    EXPECT_EQ(pull_applica(a->c, tm, {{entita, "x", std::nullopt, true}}, {}).errore().key(), "auth.forbidden");
  }
  // Answering "loro" and excluding other records is open to every role.
  auto r = pull_applica(a->c, tm, {{"user_role", "x", std::nullopt, false}}, {{"hazard_category", uid}});
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
}

TEST_F(Pull, IlPacchettoProprioTornaIndietro) {
  const std::string uid = b_crea("Base");
  pull_ok(*a);
  aggiorna(*a, uid, {{"name", "Da A"}}, "a");
  ASSERT_EQ(a->push()->nuovaRevisione, 2);
  // The uid of the package that "a" pushed as revision 2, read before the bookkeeping is undone
  // below.
  const std::string proprio = a->intero_testo("SELECT package_uid FROM sync_package WHERE hub_revision = 2");
  pull_ok(*b);
  b_crea("Dopo");
  // As if this file's bookkeeping had been lost after the hub accepted the package.
  ASSERT_TRUE(a->c.esegui("UPDATE audit_log SET pushed_in_package = NULL WHERE pushed_in_package = '" + proprio +
                          "'; UPDATE hub_sync_state SET last_known_hub_revision = 1")
                  .ok());
  // A later edit of the same field. If the returning package were treated as foreign, "Da A" would
  // clash with it.
  aggiorna(*a, uid, {{"name", "Ancora A"}}, "a2");
  auto j = Json::parse(anteprima(*a));
  EXPECT_TRUE(j["conflitti"].empty()) << j.dump();
  auto e = pull_ok(*a);
  EXPECT_TRUE(e.conflitti.empty());
  // The pull marks the commit as pushed again, in the package it really went out with, so it will
  // not be sent twice.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package = '" + proprio + "'"), 1);
  EXPECT_EQ(sync_stato_leggi(a->c)->commitInAttesa, 1);  // only the later commit
  EXPECT_EQ(a->intero_testo("SELECT name FROM hazard_category WHERE global_uid = '" + uid + "'"), "Ancora A");
}

TEST_F(Pull, HubIncoerente) {
  b_crea("Uno");
  b_crea("Due");
  b_crea("Tre");
  const fs::path applied = dir / "hub" / "applied";
  const std::string uno = applicato(1), due = applicato(2), tre = applicato(3);
  // Preview and pull must give the same error with the same revision. Revision 1 is in order in
  // all these cases, yet "Uno" must not be applied: the fault in a later revision refuses the pull
  // as a whole.
  auto verifica = [&](const char* caso, std::int64_t revisione) {
    SCOPED_TRACE(caso);
    const std::string atteso =
        R"({"key":"sync.hub_inconsistent","params":{"revision":)" + std::to_string(revisione) + "}}";
    EXPECT_EQ(anteprima(*a), atteso);
    EXPECT_EQ(testo_errore(a->pull().errore()), atteso);
    EXPECT_EQ(*revisione_nota_leggi(a->c), 0);
    EXPECT_EQ(a->conta("SELECT COUNT(*) FROM hazard_category WHERE name = 'Uno'"), 0);
  };
  // A gap, also when the missing revision is the newest one.
  fs::rename(applied / due, dir / "due");
  verifica("gap", 2);
  // Only file 1 is left, with no later file to betray the gap. The first missing revision is
  // named, 2 and not 3.
  fs::rename(applied / tre, dir / "tre");
  verifica("newest missing", 2);
  fs::rename(dir / "due", applied / due);
  fs::rename(dir / "tre", applied / tre);
  // Two files for one revision.
  fs::copy_file(applied / due, applied / ("2" + due.substr(10)));
  verifica("doubled", 2);
  fs::remove(applied / ("2" + due.substr(10)));
  // A copy of a package under another revision and name.
  fs::copy_file(applied / tre, applied / "0000000004_copia.json");
  verifica("renamed", 4);
  fs::remove(applied / "0000000004_copia.json");
  // A package whose base is not the revision before it.
  const auto letto = pacchetto_leggi(*file_leggi(applied / tre))->package;
  Package spostato = letto;
  // A new uid and a matching file name leave the base as the only fault: it says 1 where revision
  // 4 needs 3.
  spostato.meta.packageUid = global_uid_nuovo();
  spostato.meta.baseRevision = 1;
  forgia(spostato, 4);
  verifica("base", 4);
  fs::remove(applied / applicato(4));
  // Applied here already: a re-signed copy with a right base and name is a replay.
  ASSERT_EQ(pull_ok(*a).nuovaRevisione, 3);
  Package replica = letto;
  // Base, name and signature are all right for revision 4. What gives the copy away is the uid,
  // already recorded for revision 3.
  replica.meta.baseRevision = 3;
  forgia(replica, 4);
  EXPECT_EQ(testo_errore(a->pull().errore()), R"({"key":"sync.hub_inconsistent","params":{"revision":4}})");
}

TEST_F(Pull, RuoloFalsificatoRifiutato) {
  b_crea("Prima");
  // The member is created in B and pushed as revision 2, so the hub itself carries the proof that
  // this user is no administrator.
  const std::string tm = uid_di(*b, "user_profile", membro(*b));
  ASSERT_TRUE(b->push().ok());
  // A package signed with the secret, granting a role in the name of a non-administrator.
  Package p;
  p.meta.packageUid = global_uid_nuovo();
  p.meta.baseRevision = 2;
  // The package names the member as its sender, and its version names the same uid as author. The
  // signature is valid, so it is the role of that user that has to refuse the change.
  p.meta.fromUserGlobalUid = tm;
  p.meta.schemaVersion = 1;
  p.versioni.push_back({"v-falsa", adesso_testo(), "T", tm, "mi promuovo"});
  RigaPackage r;
  r.localSeq = 1;
  r.versionUid = "v-falsa";
  r.entity = "user_role";
  r.entityGlobalUid = "ruolo-falso";
  r.action = "create";
  r.before = nullptr;
  r.after = {{"user_profile_id", tm}, {"role", "amministratore"}, {"global_uid", "ruolo-falso"}};
  p.righe.push_back(r);
  forgia(p, 3);
  EXPECT_EQ(testo_errore(a->pull().errore()),
            R"({"key":"sync.forbidden_change","params":{"entity":"user_role","package":")" + p.meta.packageUid +
                R"("}})");
  // Neither the role nor the two honest revisions before it are applied: "Prima" came with
  // revision 1 and is missing as well.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM user_role WHERE global_uid = 'ruolo-falso'"), 0);
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM hazard_category WHERE name = 'Prima'"), 0);
  EXPECT_EQ(*revisione_nota_leggi(a->c), 0);
}

TEST_F(Pull, AllegatoCorrottoAnnullaTutto) {
  auto hash = blob_salva(b->c, "logo.png", "contenuto del logo");
  ASSERT_TRUE(hash.ok());
  // The setting refers to the blob by its hash. That reference is what makes the pull look for the
  // content in the hub.
  b->crea("setting", {{"config_type", "report"}, {"key", "logo_sha256"}, {"value", *hash}});
  b->salva("logo");
  ASSERT_TRUE(b->push().ok());
  {
    // Replaces the content under the same name. The braces close the stream, so the bytes are
    // written before the pull reads them.
    std::ofstream f(dir / "hub" / "blobs" / *hash, std::ios::binary | std::ios::trunc);
    f << "altro";
  }
  const std::int64_t impostazioni = a->conta("SELECT COUNT(*) FROM setting");
  EXPECT_EQ(testo_errore(a->pull().errore()), R"({"key":"file.hash_mismatch","params":{"sha256":")" + *hash + R"("}})");
  // The package itself was sound, but its setting is not kept either: a blob that does not match
  // its hash undoes the rows, the record of the package and the revision.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM setting"), impostazioni);
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM sync_package"), 1);
  EXPECT_EQ(*revisione_nota_leggi(a->c), 0);
  // Repaired, the pull copies it with the type of its file name.
  {
    std::ofstream f(dir / "hub" / "blobs" / *hash, std::ios::binary | std::ios::trunc);
    f << "contenuto del logo";
  }
  // The failed pull left nothing behind that stands in the way, so the same pull works once the
  // content is right.
  EXPECT_EQ(pull_ok(*a).allegatiCopiati, 1);
  EXPECT_EQ(a->intero_testo("SELECT content FROM blob WHERE sha256 = '" + *hash + "'"), "contenuto del logo");
}

TEST_F(Pull, AllegatiDalHub) {
  // Hashes the project refers to and lacks: one in "blobs" without a name, one only in the
  // hub database, one nowhere, and values that are no hash.
  const std::string in_blobs = sha256_hex("in blobs");
  const std::string in_db = sha256_hex("nel database");
  const std::string da_nessuna = sha256_hex("da nessuna parte");
  ASSERT_TRUE(blob_hub_scrivi(cartella, in_blobs, "in blobs").ok());
  {
    // Put straight into the hub's database and not into "blobs", to test the second place where
    // content is looked for. The size 12 is the length of "nel database".
    auto hub = Connessione::apri((dir / "hub" / "hub.velmaro").string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(
        comando_esegui(*hub,
                       "INSERT INTO blob (sha256, size, mime, content, created_at) VALUES (?1, 12, 'image/png', "
                       "?2, '2026-01-01')",
                       {ValoreSql::di_testo(in_db), ValoreSql::di_blob("nel database")})
            .ok());
  }
  // Seen from "blobs", both "../x" and "../../hub/x" lead to this file. If a value were used as a
  // path without a check, its content would be found.
  std::ofstream(dir / "hub" / "x") << "fuori";
  int n = 0;
  for (const std::string& h : {in_blobs, in_db, da_nessuna, std::string("../x"), std::string("../../hub/x")}) {
    auto e = a->c.esegui(
        "INSERT INTO document (global_uid, document_number, title, document_type, file_sha256, "
        "revision_date, created_at, updated_at) VALUES ('d" +
        std::to_string(n++) + "', 'D', 'T', 'report', '" + h + "', '2026-01-01', '2026-01-01', '2026-01-01')");
    ASSERT_TRUE(e.ok()) << testo_errore(e.errore());
  }
  auto r = allegati_hub_importa(a->c, cartella, {});
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  // Two are copied, one from each place. The hash found nowhere and the two values that are no
  // hash are passed over without an error.
  EXPECT_EQ(*r, 2);
  // With no file name to go by, the general type is used. The blob from the hub's database keeps
  // the type stored in its row.
  EXPECT_EQ(a->intero_testo("SELECT mime FROM blob WHERE sha256 = '" + in_blobs + "'"), "application/octet-stream");
  EXPECT_EQ(a->intero_testo("SELECT mime FROM blob WHERE sha256 = '" + in_db + "'"), "image/png");
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM blob WHERE sha256 IN ('" + da_nessuna + "', '../x', '../../hub/x')"), 0);
}

// ---------------------------------------------------------------------------------------
// Conflict detection on rows made by hand.

RigaPackage riga(std::string entita, std::string uid, std::string azione, Json prima, Json dopo) {
  // Sequence number and version are left at their defaults; these tests set just the record, the
  // action and the two images.
  RigaPackage r;
  r.entity = std::move(entita);
  r.entityGlobalUid = std::move(uid);
  r.action = std::move(azione);
  r.before = std::move(prima);
  r.after = std::move(dopo);
  return r;
}

TEST(Conflitti, CasiDiRilevazione) {
  // The common image before the change. Its status "approved" is what turns an overlap on this
  // table into a conflict of the whole row.
  const Json srs_approvata = {{"status", "approved"}, {"title", "T"}, {"revision", "01"}};
  struct Caso {
    const char* nome;
    // The changes of the two sides since they last agreed. A side may have several rows for one
    // record, and their changed fields are taken together.
    std::vector<RigaPackage> mie, loro;
    const char* atteso;
  };
  // For an approved SRS the listed fields are those that either side changed, not just the shared
  // ones: "x" is changed by one side only, and so are "status" and "title" in the later case. For
  // other records a field counts only if both sides changed it to different values, and 1 and 1.0
  // are different. Two deletions, equal changes and differing time stamps give no conflict.
  const std::vector<Caso> casi = {
      {"delete against update",
       {riga("hazard", "h1", "delete", {{"title", "A"}}, nullptr)},
       {riga("hazard", "h1", "update", {{"title", "A"}}, {{"title", "B"}})},
       R"([{"entity":"hazard","entityGlobalUid":"h1","tipo":{"tipo":"eliminaVsModifica","latoElimina":"mio"}}])"},
      {"both deleted",
       {riga("hazard", "h1", "delete", {{"t", 1}}, nullptr)},
       {riga("hazard", "h1", "delete", {{"t", 1}}, nullptr)},
       "[]"},
      {"approved SRS changed on both sides",
       {riga("srs", "s1", "update", srs_approvata, {{"status", "approved"}, {"title", "Mia"}, {"revision", "02"}})},
       {riga("srs", "s1", "update", srs_approvata, {{"status", "approved"}, {"title", "Loro"}, {"revision", "02"}}),
        riga("srs", "s1", "update", srs_approvata,
             {{"status", "approved"}, {"title", "T"}, {"revision", "03"}, {"x", 1}})},
       R"([{"entity":"srs","entityGlobalUid":"s1","tipo":{"tipo":"rigaIntera","campiSovrapposti":["revision","title","x"]}}])"},
      {"identical changes",
       {riga("srs", "s1", "update", srs_approvata, {{"status", "approved"}, {"title", "X"}, {"revision", "01"}})},
       {riga("srs", "s1", "update", srs_approvata, {{"status", "approved"}, {"title", "X"}, {"revision", "01"}})},
       "[]"},
      {"1 against 1.0",
       {riga("hazard", "h1", "update", {{"s", 2}}, {{"s", 1}})},
       {riga("hazard", "h1", "update", {{"s", 2}}, {{"s", 1.0}})},
       R"([{"entity":"hazard","entityGlobalUid":"h1","tipo":{"tipo":"campoDiverso","campo":"s","valoreMio":1,"valoreLoro":1.0}}])"},
      {"sorted by table, then uid",
       {riga("sif", "b", "update", {{"n", 0}}, {{"n", 1}}), riga("hazard", "z", "update", {{"n", 0}}, {{"n", 1}}),
        riga("sif", "a", "update", {{"n", 0}}, {{"n", 1}})},
       {riga("sif", "a", "update", {{"n", 0}}, {{"n", 2}}), riga("sif", "b", "update", {{"n", 0}}, {{"n", 2}}),
        riga("hazard", "z", "update", {{"n", 0}}, {{"n", 2}})},
       R"([{"entity":"hazard","entityGlobalUid":"z","tipo":{"tipo":"campoDiverso","campo":"n","valoreMio":1,"valoreLoro":2}},)"
       R"({"entity":"sif","entityGlobalUid":"a","tipo":{"tipo":"campoDiverso","campo":"n","valoreMio":1,"valoreLoro":2}},)"
       R"({"entity":"sif","entityGlobalUid":"b","tipo":{"tipo":"campoDiverso","campo":"n","valoreMio":1,"valoreLoro":2}}])"},
      // Approved before this side's change: the record counts as approved all the same.
      {"approved before the change here",
       {riga("srs", "s1", "update", srs_approvata, {{"status", "draft"}, {"title", "T"}, {"revision", "01"}})},
       {riga("srs", "s1", "update", {{"status", "draft"}, {"title", "T"}, {"revision", "01"}},
             {{"status", "draft"}, {"title", "Loro"}, {"revision", "01"}})},
       R"([{"entity":"srs","entityGlobalUid":"s1","tipo":{"tipo":"rigaIntera","campiSovrapposti":["status","title"]}}])"},
      // An image may hold its members in another order than the image before it: each
      // member is compared with the member of its name.
      {"members in another order",
       {riga("hazard", "h1", "update", {{"a", 1}, {"b", 2}}, {{"b", 2}, {"a", 3}})},
       {riga("hazard", "h1", "update", {{"a", 1}, {"b", 2}}, {{"a", 1}, {"b", 4}})},
       "[]"},
      {"stamps only",
       {riga("hazard", "h1", "update", {{"updated_at", "1"}}, {{"updated_at", "2"}})},
       {riga("hazard", "h1", "update", {{"updated_at", "1"}}, {{"updated_at", "3"}})},
       "[]"},
  };
  for (const auto& c : casi) {
    // Compared as text, so the order of the conflicts is checked too: "hazard" before "sif", and
    // within "sif" uid "a" before "b", although the rows come in another order.
    EXPECT_EQ(conflitti_json(conflitti_rileva(c.mie, c.loro)).dump(), c.atteso) << c.nome;
  }
}

// The time and author of a change are one stamp: a change by the user of the change before
// carries its author with its time, so that whoever applies the change names its author.
TEST(Conflitti, IlTimbroDiUnaModificaViaggiaIntero) {
  struct Caso {
    const char* nome;
    Json prima, dopo;
    const char* atteso;
  };
  // In "same author" only the time differs, yet "updated_by" is listed with it; in "same time" it
  // is the other way round. If neither differs, as in "a field alone", the stamp is left out.
  // Without an author column only the time is listed.
  const std::vector<Caso> casi = {
      {"same author",
       {{"title", "A"}, {"updated_at", "1"}, {"updated_by", "u1"}},
       {{"title", "B"}, {"updated_at", "2"}, {"updated_by", "u1"}},
       R"(["title","updated_at","updated_by"])"},
      {"same time",
       {{"title", "A"}, {"updated_at", "1"}, {"updated_by", "u1"}},
       {{"title", "B"}, {"updated_at", "1"}, {"updated_by", "u2"}},
       R"(["title","updated_at","updated_by"])"},
      {"other author",
       {{"updated_at", "1"}, {"updated_by", "u1"}},
       {{"updated_at", "2"}, {"updated_by", "u2"}},
       R"(["updated_at","updated_by"])"},
      {"nothing changed",
       {{"title", "A"}, {"updated_at", "1"}, {"updated_by", "u1"}},
       {{"title", "A"}, {"updated_at", "1"}, {"updated_by", "u1"}},
       "[]"},
      {"a field alone",
       {{"title", "A"}, {"updated_at", "1"}, {"updated_by", "u1"}},
       {{"title", "B"}, {"updated_at", "1"}, {"updated_by", "u1"}},
       R"(["title"])"},
      {"a table without an author",
       {{"title", "A"}, {"updated_at", "1"}},
       {{"title", "A"}, {"updated_at", "2"}},
       R"(["updated_at"])"},
  };
  for (const auto& c : casi) {
    Json nomi = Json::array();
    // Only the names are compared here, in the order the function gives them, which in these cases
    // is alphabetical.
    for (const auto& [nome, _] : riga_modifiche_elenca(riga("srs", "s1", "update", c.prima, c.dopo)))
      nomi.push_back(nome);
    EXPECT_EQ(nomi.dump(), c.atteso) << c.nome;
  }
}

TEST(Conflitti, LaPrimaRispostaDecide) {
  ConflittoSync k;
  k.entity = "hazard";
  k.entityGlobalUid = "h1";
  k.tipo = TipoConflitto::CampoDiverso;
  k.campo = "title";
  // Two opposite answers to one field. The first keeps the own value, so the field ends up among
  // the own ones, and the second has no effect.
  auto e = scelte_pull_costruisci({k}, {{"hazard", "h1", "title", true}, {"hazard", "h1", "title", false}}, {});
  EXPECT_TRUE(e.irrisolti.empty());
  EXPECT_EQ(e.scelte.campiMiei.size(), 1u);
  // An answer with a field never matches a whole-record conflict.
  k.tipo = TipoConflitto::EliminaVsModifica;
  // The conflict now concerns the whole record, though its field is still set to "title". The kind
  // decides, so an answer for that field leaves it open.
  EXPECT_EQ(scelte_pull_costruisci({k}, {{"hazard", "h1", "title", true}}, {}).irrisolti.size(), 1u);
  // Excluding the record settles the conflict without an answer.
  EXPECT_TRUE(scelte_pull_costruisci({k}, {}, {{"hazard", "h1"}}).irrisolti.empty());
}

}  // namespace
}  // namespace vlm::sync
