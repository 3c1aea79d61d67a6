#include "flusso_prova.h"
#include "sync/applica.h"
#include "sync/autori.h"
#include "sync/raccolta.h"

#include "core/file.h"
#include "core/ganci_prova.h"
#include "db/file_verificati.h"

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vlm::sync {
namespace {

using namespace prove_sync;

struct Flusso : ::testing::Test {
  prove::CartellaTemporanea dir;
  std::string cartella = (dir / "hub").string();
  std::unique_ptr<File> a;

  void SetUp() override {
    ganci_prova_abilita();
    setenv("VLM_PROVA_HUB", "pausa=1", 1);
    a = std::make_unique<File>(dir / "a.velmaro");
    auto r = sync_pubblica_esegui(a->c, a->admin.globalUid, cartella);
    ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  }
  void TearDown() override { unsetenv("VLM_PROVA_HUB"); }

  std::unique_ptr<File> clona(const std::string& nome) {
    auto e = sync_clona_esegui(cartella, dir / nome);
    if (!e.ok()) ADD_FAILURE() << testo_errore(e.errore());
    return std::make_unique<File>(dir / nome, false);
  }
  std::int64_t hub_conta(const std::string& sql) {
    auto h = hub_db_apri_lettura(cartella);
    return intero_seleziona(*h, sql).valore();
  }
};

TEST_F(Flusso, PubblicareCreaIlHub) {
  EXPECT_EQ(elenco(dir / "hub"),
            (std::vector<std::string>{"applied", "blobs", "hub.velmaro", "hub_state.json", "incoming"}));
  EXPECT_EQ(stato_hub_leggi(cartella)->revision, 0);
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM sync_package WHERE base_revision IS NULL AND hub_revision = 0 AND "
                      "content_hash = '' AND signature = ''"),
            1);
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM dirty_entity") + hub_conta("SELECT COUNT(*) FROM login_attempt"), 0);
  auto s = sync_stato_leggi(a->c);
  EXPECT_EQ(stato_sync_json(*s)["revisioneHub"], 0);
  EXPECT_EQ(s->commitInAttesa, 0);
  // Linked to a live hub: no second publish.
  EXPECT_EQ(sync_pubblica_esegui(a->c, a->admin.globalUid, (dir / "altro").string()).errore().key(),
            "sync.already_connected");
}

TEST(Pubblica, RifiutiPrimaDiScrivere) {
  prove::CartellaTemporanea dir;
  File registra_servizi(dir / "servizi.velmaro");
  auto r = progetto_crea_db(dir / "p.velmaro", prove::nuovo_progetto());
  ASSERT_TRUE(r.ok());
  // Changes not saved yet, then the initial password of the administrator.
  EXPECT_EQ(sync_pubblica_esegui(*r, std::nullopt, (dir / "h").string()).errore().key(), "sync.unsaved_changes");
  Attore admin{1, "admin", "Administrator", "", {"amministratore"}};
  ASSERT_TRUE(versione_registra(*r, admin, "v").ok());
  EXPECT_EQ(testo_errore(sync_pubblica_esegui(*r, std::nullopt, (dir / "h").string()).errore()),
            R"({"key":"sync.initial_password","params":{"user":"admin"}})");
  EXPECT_FALSE(fs::exists(dir / "h"));
}

TEST_F(Flusso, PushDiTreCommitInDueVersioni) {
  // The hub at revision 9, this file knowing it.
  ASSERT_TRUE(stato_hub_scrivi(cartella, 9).ok());
  ASSERT_TRUE(a->c.esegui("UPDATE hub_sync_state SET last_known_hub_revision = 9").ok());
  a->crea("hazard_category", {{"name", "Uno"}});
  a->salva("prima");
  a->crea("hazard_category", {{"name", "Due"}});
  a->crea("hazard_category", {{"name", "Tre"}});
  a->salva("seconda");
  auto r = a->push();
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  EXPECT_EQ(esito_push_json(*r).dump(),
            R"({"inviato":true,"nuovaRevisione":10,"versioni":2,"righe":3,"allegati":0,"accantonate":[]})");
  const std::string uid = a->intero_testo("SELECT package_uid FROM sync_package WHERE hub_revision = 10");
  EXPECT_EQ(elenco(dir / "hub" / "applied"), std::vector<std::string>{"0000000010_" + uid + ".json"});
  EXPECT_TRUE(elenco(dir / "hub" / "incoming").empty());
  EXPECT_EQ(stato_hub_leggi(cartella)->revision, 10);
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package = '" + uid + "'"), 3);
  EXPECT_EQ(*revisione_nota_leggi(a->c), 10);
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM hazard_category WHERE name IN ('Uno', 'Due', 'Tre')"), 3);
  EXPECT_EQ(hub_conta("SELECT hub_revision FROM sync_package WHERE package_uid = '" + uid + "'"), 10);
  // Nothing left: a second push sends nothing, even with the hub gone.
  fs::rename(dir / "hub", dir / "via");
  EXPECT_EQ(esito_push_json(*a->push()).dump(),
            R"({"inviato":false,"nuovaRevisione":null,"versioni":0,"righe":0,"allegati":0,"accantonate":[]})");
}

TEST_F(Flusso, PushRifiutatoSeIlHubEAvanti) {
  ASSERT_TRUE(stato_hub_scrivi(cartella, 5).ok());
  ASSERT_TRUE(a->c.esegui("UPDATE hub_sync_state SET last_known_hub_revision = 4").ok());
  a->crea("hazard_category", {{"name", "Uno"}});
  a->salva("prima");
  EXPECT_EQ(testo_errore(a->push().errore()), R"({"key":"sync.push_rejected","params":{"base":4,"hub":5}})");
  EXPECT_TRUE(elenco(dir / "hub" / "incoming").empty());
  EXPECT_TRUE(elenco(dir / "hub" / "applied").empty());
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM sync_package"), 1);  // the genesis row only
}

TEST_F(Flusso, ClonareCopiaELegaAllaRevisioneDellaCopia) {
  a->crea("hazard_category", {{"name", "Uno"}});
  a->salva("prima");
  ASSERT_TRUE(a->push().ok());
  // The state file lags behind the database: the copy's own record decides.
  ASSERT_TRUE(stato_hub_scrivi(cartella, 0).ok());
  auto b = clona("b.velmaro");
  EXPECT_EQ(*revisione_nota_leggi(b->c), 1);
  EXPECT_EQ(b->conta("SELECT COUNT(*) FROM hazard_category WHERE name = 'Uno'"), 1);
  EXPECT_EQ(b->conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  EXPECT_EQ(sync_stato_leggi(b->c)->commitInAttesa, 0);
  EXPECT_EQ(sync_clona_esegui(cartella, dir / "b.velmaro").errore().key(), "project.file_exists");
  EXPECT_EQ(sync_clona_esegui((dir / "nulla").string(), dir / "c.velmaro").errore().key(), "sync.hub_not_found");
}

// A holder slower than the stale age loses the lock: it writes nothing, and the one that
// took the lock over consolidates.
TEST_F(Flusso, BloccoPresoDaAltriNonScriveNulla) {
  auto b = clona("b.velmaro");
  a->crea("hazard_category", {{"name", "Lento"}});
  a->salva("lento");
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "pausa=1,stale=100,sospendi=400", 1);
  std::thread altro([&] {
    // Meanwhile another workstation waits for the lock, finds it stale while its holder
    // sleeps, takes it and keeps it a while.
    for (int i = 0; i < 10000 && !fs::exists(dir / "hub" / "hub.lock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 100; ++i) {
      auto blocco = hub_blocca(cartella);
      if (!blocco.ok()) continue;
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      return;
    }
    ADD_FAILURE() << "the lock was never taken over";
  });
  auto r = a->push();
  altro.join();
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "pausa=1", 1);
  EXPECT_EQ(testo_errore(r.errore()), R"({"key":"sync.hub_busy"})");
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM hazard_category WHERE name = 'Lento'"), 0);
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM sync_package"), 1);
  EXPECT_TRUE(elenco(dir / "hub" / "incoming").empty());
  EXPECT_TRUE(elenco(dir / "hub" / "applied").empty());
  // The pending record was dropped: the push simply runs again.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM sync_package WHERE hub_revision IS NULL"), 0);
  auto di_nuovo = a->push();
  ASSERT_TRUE(di_nuovo.ok()) << testo_errore(di_nuovo.errore());
  EXPECT_EQ(*di_nuovo->nuovaRevisione, 1);
}

// After the hub commit the package file and the state file may lag; the next holder of
// the lock brings them up to the database, so the revision is never given twice.
TEST_F(Flusso, IlProssimoDetentoreRiallineaAppliedEStato) {
  auto b = clona("b.velmaro");
  a->crea("hazard_category", {{"name", "Uno"}});
  a->salva("prima");
  ASSERT_TRUE(a->push().ok());
  const std::string uid = a->intero_testo("SELECT package_uid FROM sync_package WHERE hub_revision = 1");
  // As if the holder had stopped right after its commit.
  fs::rename(dir / "hub" / "applied" / nome_applicato(1, uid), dir / "hub" / "incoming" / (uid + ".json"));
  ASSERT_TRUE(stato_hub_scrivi(cartella, 0).ok());
  // A stale claim of a holder that never committed.
  std::ofstream(dir / "hub" / "applied" / "0000000002.claim").put('x');
  b->crea("hazard_category", {{"name", "Due"}});
  b->salva("seconda");
  EXPECT_EQ(testo_errore(b->push().errore()), R"({"key":"sync.push_rejected","params":{"base":0,"hub":1}})");
  EXPECT_EQ(elenco(dir / "hub" / "applied"), std::vector<std::string>{nome_applicato(1, uid)});
  EXPECT_EQ(stato_hub_leggi(cartella)->revision, 1);
  EXPECT_TRUE(elenco(dir / "hub" / "incoming").empty());
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM hazard_category WHERE name = 'Due'"), 0);
}

// A push that stopped after the hub accepted its package: the next push completes the
// bookkeeping instead of sending the commits again; a package the hub never got is dropped.
TEST_F(Flusso, ContabilitaPersaVieneCompletata) {
  a->crea("hazard_category", {{"name", "Uno"}});
  a->salva("prima");
  auto raccolte = *righe_locali_raccogli(a->c);
  Package p;
  p.meta = {global_uid_nuovo(), *sync_fingerprint_leggi(a->c), 0, a->admin.globalUid, adesso_testo(), 1};
  p.versioni = raccolte.first;
  p.righe = raccolte.second;
  PackageFirmato f = pacchetto_firma(p, *sync_secret_leggi(a->c));
  ASSERT_TRUE(a->c.esegui("INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, created_at, "
                          "content_hash, signature) VALUES ('" +
                          p.meta.packageUid + "', 0, 'x', '" + p.meta.createdAt + "', '" + f.contentHash + "', '')")
                  .ok());
  ASSERT_TRUE(pacchetto_scrivi(cartella, f).ok());
  ASSERT_TRUE(hub_consolida_pacchetto(cartella, p.meta.packageUid).ok());
  // A second pending package that never reached the hub.
  ASSERT_TRUE(a->c.esegui("INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, created_at, "
                          "content_hash, signature) VALUES ('perso', 1, 'x', '" +
                          adesso_testo() + "', '', '')")
                  .ok());
  a->crea("hazard_category", {{"name", "Due"}});
  a->salva("seconda");
  auto r = a->push();
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  EXPECT_EQ(r->righe, 1);  // only the new commit
  EXPECT_EQ(*r->nuovaRevisione, 2);
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package = '" + p.meta.packageUid + "'"), 1);
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM sync_package WHERE package_uid = 'perso'"), 0);
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM hazard_category WHERE name = 'Uno'"), 1);
}

TEST_F(Flusso, CollegareRichiedeLaGenesiDelHub) {
  // A copy made before publishing: same fingerprint, none of the hub's history.
  prove::CartellaTemporanea altra;
  File prima(altra / "prima.velmaro");
  const std::string cartella2 = (altra / "hub").string();
  fs::copy_file(prima.percorso, altra / "copia.velmaro");
  ASSERT_TRUE(sync_pubblica_esegui(prima.c, prima.admin.globalUid, cartella2).ok());
  File copia(altra / "copia.velmaro", false);
  EXPECT_EQ(testo_errore(sync_collega_esegui(copia.c, cartella2).errore()), R"({"key":"sync.not_from_hub"})");
  EXPECT_EQ(copia.conta("SELECT COUNT(*) FROM hub_sync_state"), 0);
  // Another project's hub.
  EXPECT_EQ(sync_collega_esegui(copia.c, cartella).errore().key(), "sync.wrong_project");
  EXPECT_EQ(sync_collega_esegui(copia.c, (altra / "nulla").string()).errore().key(), "sync.hub_not_found");
  // A clone connects to another folder keeping its known revision.
  auto b = clona("b.velmaro");
  auto s = sync_collega_esegui(b->c, cartella);
  ASSERT_TRUE(s.ok()) << testo_errore(s.errore());
  EXPECT_TRUE(s->collegato);
}

TEST(Pubblica, DuePubblicazioniContemporanee) {
  prove::CartellaTemporanea dir;
  File x(dir / "x.velmaro"), y(dir / "y.velmaro");
  const std::string cartella = (dir / "hub").string();
  Risultato<StatoSync> rx = Errore("x"), ry = Errore("x");
  std::thread tx([&] { rx = sync_pubblica_esegui(x.c, x.admin.globalUid, cartella); });
  std::thread ty([&] { ry = sync_pubblica_esegui(y.c, y.admin.globalUid, cartella); });
  tx.join();
  ty.join();
  ASSERT_NE(rx.ok(), ry.ok());
  File& perdente = rx.ok() ? y : x;
  const Errore& e = rx.ok() ? ry.errore() : rx.errore();
  EXPECT_EQ(e.key(), "sync.hub_exists");
  EXPECT_EQ(perdente.conta("SELECT COUNT(*) FROM sync_package"), 0);
  EXPECT_EQ(perdente.conta("SELECT COUNT(*) FROM hub_sync_state"), 0);
  EXPECT_EQ(perdente.conta("SELECT COUNT(*) FROM audit_log WHERE pushed_in_package IS NOT NULL"), 0);
  File& vincitore = rx.ok() ? x : y;
  auto h = hub_db_apri_lettura(cartella);
  EXPECT_EQ(*sync_fingerprint_leggi(*h), *sync_fingerprint_leggi(vincitore.c));
}

// The signature proves only that the sender holds the secret: consolidation checks the
// pusher and the author of changes to users and roles against the hub database.
TEST_F(Flusso, ControlliDiSicurezzaNellaConsolidazione) {
  auto consolida = [&](Package p) {
    auto h = hub_db_apri_lettura(cartella);
    p.meta.projectFingerprint = *sync_fingerprint_leggi(*h);
    p.meta.createdAt = adesso_testo();
    p.meta.packageUid = global_uid_nuovo();
    EXPECT_TRUE(pacchetto_scrivi(cartella, pacchetto_firma(p, *sync_secret_leggi(*h))).ok());
    return hub_consolida_pacchetto(cartella, p.meta.packageUid);
  };
  Package p;
  p.meta.fromUserGlobalUid = "sconosciuto";
  RigaPackage r{1, "v1", "hazard_category", "hc-1", "create", nullptr, {{"name", "X"}}};
  p.righe = {r};
  p.versioni = {{"v1", "2025-01-01T00:00:00.000000Z", "x", std::nullopt, ""}};
  auto e = consolida(p);
  EXPECT_EQ(e.errore().key(), "sync.forbidden_change");
  EXPECT_EQ(errore_json(e.errore())["params"]["entity"], "user_profile");
  // A team member creating a user.
  ASSERT_TRUE(
      a->c.esegui("INSERT INTO user_profile (global_uid, user_uid, display_name, active) VALUES ('tm', 'tm', 'T', 1);"
                  "INSERT INTO user_role (user_profile_id, role, global_uid) VALUES (last_insert_rowid(), "
                  "'team_member', 'tm-r');"
                  "INSERT INTO dirty_entity SELECT 'user_profile', id FROM user_profile WHERE global_uid = 'tm';"
                  "INSERT INTO dirty_entity SELECT 'user_role', rowid FROM user_role WHERE global_uid = 'tm-r'")
          .ok());
  a->salva("membro");
  ASSERT_TRUE(a->push().ok());
  p.meta.baseRevision = 1;
  p.meta.fromUserGlobalUid = "tm";
  p.versioni[0].authorGlobalUid = "tm";
  p.righe = {{1, "v1", "user_profile", "nuovo", "create", nullptr, {{"user_uid", "nuovo"}, {"display_name", "N"}}}};
  e = consolida(p);
  EXPECT_EQ(errore_json(e.errore())["params"]["entity"], "user_profile");
  EXPECT_EQ(e.errore().key(), "sync.forbidden_change");
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM user_profile WHERE user_uid = 'nuovo'"), 0);
  // The team member may push ordinary rows; the administrator may add users.
  p.righe = {r};
  ASSERT_TRUE(consolida(p).ok());
  p.meta.baseRevision = 2;
  p.versioni[0].authorGlobalUid = a->admin.globalUid;
  p.righe = {{1, "v1", "user_profile", "nuovo", "create", nullptr, {{"user_uid", "nuovo"}, {"display_name", "N"}}}};
  ASSERT_TRUE(consolida(p).ok());
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM user_profile WHERE user_uid = 'nuovo'"), 1);
  // The roles follow the package: a promotion in an earlier version counts for the later
  // ones, and so does a demotion.
  const std::string admin = a->admin.globalUid;
  p.meta.baseRevision = 3;
  p.versioni = {{"v1", "2025-01-01T00:00:00.000000Z", "A", admin, ""},
                {"v2", "2025-01-01T00:00:01.000000Z", "T", std::string("tm"), ""}};
  p.righe = {{1,
              "v1",
              "user_role",
              "tm-admin",
              "create",
              nullptr,
              {{"user_profile_id", "tm"}, {"role", "amministratore"}, {"global_uid", "tm-admin"}}},
             {2, "v2", "user_profile", "nuovo", "update", nullptr, {{"display_name", "Da tm"}}}};
  ASSERT_TRUE(consolida(p).ok());
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM user_profile WHERE display_name = 'Da tm'"), 1);
  p.meta.baseRevision = 4;
  p.righe = {{1, "v1", "user_role", "tm-admin", "delete", nullptr, nullptr},
             {2, "v2", "user_profile", "nuovo", "update", nullptr, {{"display_name", "Ancora"}}}};
  e = consolida(p);
  EXPECT_EQ(e.errore().key(), "sync.forbidden_change");
  EXPECT_EQ(hub_conta("SELECT COUNT(*) FROM user_role WHERE global_uid = 'tm-admin'"), 1);
}

}  // namespace
}  // namespace vlm::sync

namespace vlm::sync {
namespace {

using namespace prove_sync;

// Connecting only reads the hub file; consolidation never creates the initial
// administrator in it (nor repairs anything else).
TEST(HubIntatto, CollegareEConsolidareNonRiparanoIlHub) {
  ganci_prova_abilita();
  setenv("VLM_PROVA_HUB", "pausa=1", 1);
  prove::CartellaTemporanea dir;
  File a(dir / "a.velmaro");
  const std::string cartella = (dir / "hub").string();
  ASSERT_TRUE(sync_pubblica_esegui(a.c, a.admin.globalUid, cartella).ok());
  {
    auto h = Connessione::apri((dir / "hub" / "hub.velmaro").string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(h->esegui("DELETE FROM user_role; DELETE FROM user_profile;").ok());
  }
  const std::string prima = *file_leggi(dir / "hub" / "hub.velmaro");
  auto s = sync_collega_esegui(a.c, cartella);
  ASSERT_TRUE(s.ok()) << testo_errore(s.errore());
  EXPECT_EQ(*file_leggi(dir / "hub" / "hub.velmaro"), prima);
  a.crea("hazard_category", {{"name", "Uno"}});
  a.salva("v");
  // The hub knows no user: the push is refused before the package is written.
  EXPECT_EQ(a.push().errore().key(), "sync.pusher_disabled");
  auto h = hub_db_apri_lettura(cartella);
  EXPECT_EQ(intero_seleziona(*h, "SELECT COUNT(*) FROM user_profile").valore(), 0);
  EXPECT_EQ(intero_seleziona(*h, "SELECT COUNT(*) FROM hazard_category WHERE name = 'Uno'").valore(), 0);
  unsetenv("VLM_PROVA_HUB");
}

}  // namespace
}  // namespace vlm::sync

namespace vlm::sync {
namespace {

bool hub_registrato(const fs::path& db) {
  auto h = hub_db_apri_lettura(db.parent_path().string());
  if (!h.ok()) return false;
  auto id = identita_file_db_leggi(*h, db);
  return id.ok() && identita_registrata(*id);
}

// The lines of the test hooks' event log, emptied.
std::vector<std::string> eventi_presi(const fs::path& p) {
  std::vector<std::string> righe;
  auto testo = file_leggi(p);
  if (testo.ok()) {
    std::size_t inizio = 0;
    for (std::size_t a; (a = testo->find('\n', inizio)) != std::string::npos; inizio = a + 1)
      righe.push_back(testo->substr(inizio, a - inizio));
  }
  std::filesystem::remove(p);
  return righe;
}

// A hub on a file server whose clock runs 5 s ahead of this workstation's: the push never
// waits for this workstation's clock, nothing reads a clock while the team's lock is held,
// and the hub is recorded all the same, by the file system's own clock once the lock is
// released: the next push opens it without the whole check.
TEST_F(Flusso, UnOrologioIndietroNonFaMaiAttendereIlPush) {
  ganci_prova_abilita();
  const fs::path eventi = dir / "eventi";
  setenv("VLM_PROVA_EVENTI", eventi.c_str(), 1);
  file_verificati_imposta(dir / "config" / "file-verificati");
  file_verificati_orologio_sposta(std::chrono::seconds(-5));
  const fs::path hub = dir / "hub" / "hub.velmaro";
  for (const char* nome : {"Uno", "Due"}) {
    a->crea("hazard_category", {{"name", nome}});
    a->salva(nome);
    const auto attese = identita_attese_contate();
    auto r = a->push();
    ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
    EXPECT_EQ(identita_attese_contate(), attese) << nome;
    const auto righe = eventi_presi(eventi);
    const auto preso = std::find(righe.begin(), righe.end(), "blocco hub preso");
    const auto rilasciato = std::find(preso, righe.end(), "blocco hub rilasciato");
    ASSERT_NE(rilasciato, righe.end()) << nome;
    for (auto it = preso; it != rilasciato; ++it)
      EXPECT_TRUE(it->rfind("attesa", 0) != 0 && it->rfind("orologio", 0) != 0) << nome << ": " << *it;
    EXPECT_TRUE(hub_registrato(hub)) << nome;
    if (std::string(nome) == "Due") {
      EXPECT_EQ(std::count(righe.begin(), righe.end(), "controllo intero hub.velmaro"), 0);
    }
  }
  file_verificati_orologio_sposta(std::chrono::nanoseconds(0));
  unsetenv("VLM_PROVA_EVENTI");
  file_verificati_imposta({});
}

// The commits waiting with a set-aside version, read from the set-aside records, are those the
// read of the whole history in saving order finds, over histories drawn from a fixed seed:
// set-aside records waiting or decided, hub packages, commits pushed, waiting or unpushed,
// with or without a record uid, roles of users held here or not.
TEST(CommitInAttesa, SonoQuelliDellaLetturaDiTuttaLaStoria) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  const char* PRIMA =
      "SELECT a.local_seq, a.entity, a.entity_global_uid, s.package_uid, a.action, "
      "(SELECT u.global_uid FROM user_profile u WHERE a.entity = 'user_role' AND u.id = "
      "json_extract(COALESCE(a.after_json, a.before_json), '$.user_profile_id')) "
      "FROM audit_log a JOIN sync_package s ON s.package_uid = a.pushed_in_package WHERE s.package_uid LIKE "
      "'accantonata/%' AND s.applied_at IS NULL AND a.entity_global_uid IS NOT NULL ORDER BY a.local_seq";
  std::mt19937 caso(107);
  auto tira = [&](int n) { return static_cast<int>(caso() % static_cast<unsigned>(n)); };
  const std::int64_t seq0 = f.conta("SELECT COALESCE(MAX(local_seq), 0) FROM audit_log");
  std::int64_t seq = seq0;
  for (int storia = 0; storia < 40; ++storia) {
    ASSERT_TRUE(f.c.esegui("BEGIN").ok());
    std::vector<std::string> pacchetti;
    for (int i = 0, n = 1 + tira(5); i < n; ++i) {
      const bool accantonato = tira(3) > 0;
      const std::string uid = accantonato ? "accantonata/non_amministratore/" + global_uid_nuovo() : global_uid_nuovo();
      const bool deciso = tira(3) == 0;
      ASSERT_TRUE(
          comando_esegui(f.c,
                         "INSERT INTO sync_package (package_uid, base_revision, project_fingerprint, created_at, "
                         "content_hash, signature, applied_at) VALUES (?1, NULL, 'f', 'x', '', '', ?2)",
                         {parametri::T(uid), deciso ? parametri::T("ieri") : ValoreSql::nullo()})
              .ok());
      pacchetti.push_back(uid);
    }
    for (int i = 0, n = 5 + tira(30); i < n; ++i) {
      static const char* ENTITA[] = {"user_role", "user_profile", "hazard", "user_role"};
      static const char* AZIONI[] = {"create", "update", "delete"};
      const std::string entita = ENTITA[tira(4)];
      const std::string azione = AZIONI[tira(3)];
      Json img = Json::object();
      img["user_profile_id"] = 1 + tira(3);  // user 1 exists, the others do not
      const bool dopo = azione != "delete";
      const int dove = tira(static_cast<int>(pacchetti.size()) + 2);
      ValoreSql pacchetto =
          dove < static_cast<int>(pacchetti.size()) ? parametri::T(pacchetti[dove]) : ValoreSql::nullo();
      ASSERT_TRUE(
          comando_esegui(f.c,
                         "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, action, "
                         "before_json, after_json, local_seq, pushed_in_package) VALUES ('x', 'u', ?1, 1, ?2, ?3, "
                         "?4, ?5, ?6, ?7)",
                         {parametri::T(entita), tira(6) ? parametri::T(global_uid_nuovo()) : ValoreSql::nullo(),
                          parametri::T(azione), dopo ? ValoreSql::nullo() : parametri::T(img.dump()),
                          dopo ? parametri::T(img.dump()) : ValoreSql::nullo(), parametri::I(++seq), pacchetto})
              .ok());
    }
    ASSERT_TRUE(f.c.esegui("COMMIT").ok());
    auto lette = commit_in_attesa_leggi(f.c);
    ASSERT_TRUE(lette.ok()) << testo_errore(lette.errore());
    std::vector<CommitInAttesa> attese;
    auto s = Istruzione::prepara(f.c, PRIMA);
    ASSERT_TRUE(s.ok());
    ASSERT_TRUE(
        s->per_riga([&] {
           attese.push_back({s->intero(0), s->testo(1), s->testo(2), s->testo(3), s->testo(4), s->testo_opzionale(5)});
         }).ok());
    ASSERT_EQ(lette->size(), attese.size()) << "history " << storia;
    for (std::size_t i = 0; i < attese.size(); ++i) {
      const auto& x = (*lette)[i];
      const auto& y = attese[i];
      EXPECT_EQ(std::tie(x.seq, x.entita, x.uid, x.segno, x.azione, x.utente),
                std::tie(y.seq, y.entita, y.uid, y.segno, y.azione, y.utente))
          << "history " << storia << ", commit " << i;
    }
  }
  // The histories held commits waiting, and roles whose user is held here.
  EXPECT_GT(f.conta("SELECT COUNT(*) FROM audit_log a JOIN sync_package s ON s.package_uid = a.pushed_in_package "
                    "WHERE s.package_uid LIKE 'accantonata/%' AND s.applied_at IS NULL AND a.entity = 'user_role'"),
            20);
}

// The commits waiting are reached from the set-aside records: the read costs the same
// number of SQLite's steps over a short history and over one of 5,000 pushed commits.
TEST(CommitInAttesa, NonScorronoLaStoria) {
  prove::CartellaTemporanea dir;
  File f(dir / "p.velmaro");
  ASSERT_TRUE(
      comando_esegui(f.c,
                     "INSERT INTO sync_package (package_uid, project_fingerprint, created_at, content_hash, "
                     "signature, applied_at) VALUES ('accantonata/non_amministratore/v', 'f', 'x', '', '', NULL), "
                     "('pacchetto', 'f', 'x', '', '', 'ieri')",
                     {})
          .ok());
  auto passi = [&] {
    std::int64_t n = 0;
    sqlite3_progress_handler(
        f.c.handle(), 1, [](void* p) { return ++*static_cast<std::int64_t*>(p), 0; }, &n);
    auto r = commit_in_attesa_leggi(f.c);
    sqlite3_progress_handler(f.c.handle(), 0, nullptr, nullptr);
    EXPECT_TRUE(r.ok());
    return n;
  };
  const std::int64_t corta = passi();
  ASSERT_TRUE(
      comando_esegui(f.c,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                     "INSERT INTO audit_log (ts, user, entity, entity_id, entity_global_uid, action, after_json, "
                     "local_seq, pushed_in_package) SELECT 'x', 'u', 'hazard', i, 'g' || i, 'update', '{}', "
                     "100000 + i, 'pacchetto' FROM n",
                     {})
          .ok());
  EXPECT_EQ(passi(), corta);
}

// A long value written as text of `lettere` only: its pages beyond the first hold nothing else.
std::string valore_lungo(char lettera) { return std::string(12000, lettera); }

// Damages in the file `db` a page that a long value of `lettera` (see valore_lungo) runs on
// to and past: its link to the next page points beyond the file's end, so reading the value
// meets the damage. True when such a page was found.
bool pagina_del_valore_danneggia(const fs::path& db, char lettera) {
  std::string byte = file_leggi(db).valore();
  const std::size_t pagina = [&] {
    const std::size_t d = (static_cast<unsigned char>(byte[16]) << 8) | static_cast<unsigned char>(byte[17]);
    return d == 1 ? std::size_t{65536} : d;
  }();
  for (std::size_t inizio = pagina; inizio + pagina <= byte.size(); inizio += pagina) {
    const std::string_view dati(byte.data() + inizio + 4, pagina - 4);
    if (dati.find_first_not_of(lettera) != std::string_view::npos) continue;
    if (byte.compare(inizio, 4, std::string(4, '\0')) == 0) continue;  // the value's last page
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(inizio));
    f.write("\x7f\xff\xff\x00", 4);
    return true;
  }
  return false;
}

// A consolidation after another workstation's pushes reads what they added, not the whole
// hub: damage in a record another workstation added is found and named as the hub's, while
// a record this workstation's last check had already seen is not read again.
struct AggiunteHub : Flusso {
  fs::path eventi = dir / "eventi";
  fs::path hub = dir / "hub" / "hub.velmaro";
  std::unique_ptr<File> b;

  void SetUp() override {
    // A publishes the hub: its record of the hub is made there.
    setenv("VLM_PROVA_EVENTI", eventi.c_str(), 1);
    file_verificati_imposta(dir / "config-a" / "file-verificati");
    Flusso::SetUp();
    b = clona("b.velmaro");
  }
  void TearDown() override {
    unsetenv("VLM_PROVA_EVENTI");
    file_verificati_imposta({});
    Flusso::TearDown();
  }
  // A push of `f` with a category named `nome`, long description `descrizione`.
  Risultato<EsitoPush> push_categoria(File& f, const char* nome, const std::string& descrizione = "") {
    f.crea("hazard_category", {{"name", nome}, {"description", descrizione}});
    f.salva(nome);
    return f.push();
  }
  // B's push, from a workstation of its own (its own record of files left clean).
  void push_di_b(const char* nome, const std::string& descrizione) {
    file_verificati_imposta(dir / "config-b" / "file-verificati");
    auto p = b->pull();
    ASSERT_TRUE(p.ok()) << testo_errore(p.errore());
    auto r = push_categoria(*b, nome, descrizione);
    ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
    file_verificati_imposta(dir / "config-a" / "file-verificati");
    auto q = a->pull();
    ASSERT_TRUE(q.ok()) << testo_errore(q.errore());
  }
  std::vector<std::string> eventi_svuota() {
    auto righe = eventi_presi(eventi);
    return righe;
  }
  static std::int64_t conta(const std::vector<std::string>& righe, const std::string& evento) {
    return std::count(righe.begin(), righe.end(), evento);
  }
};

TEST_F(AggiunteHub, DopoIPushDegliAltriSiLeggeSoloCioCheHannoAggiunto) {
  ASSERT_TRUE(push_categoria(*a, "Prima di A", valore_lungo('Q')).ok());
  push_di_b("Di B", "");
  push_di_b("Ancora di B", "");
  (void)eventi_svuota();
  // Damage in a record A's last check saw: A's next push does not read it again.
  ASSERT_TRUE(pagina_del_valore_danneggia(hub, 'Q'));
  auto r = push_categoria(*a, "Di A");
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  const auto righe = eventi_svuota();
  EXPECT_EQ(conta(righe, "controllo aggiunte hub.velmaro"), 1);
  EXPECT_EQ(conta(righe, "controllo intero hub.velmaro"), 0);
}

// The same from the hub as A published it, before any push of A's own.
TEST_F(AggiunteHub, DopoLaPubblicazioneSiLeggeSoloCioCheGliAltriHannoAggiunto) {
  push_di_b("Di B", "");
  (void)eventi_svuota();
  auto r = push_categoria(*a, "Di A");
  ASSERT_TRUE(r.ok()) << testo_errore(r.errore());
  const auto righe = eventi_svuota();
  EXPECT_EQ(conta(righe, "controllo aggiunte hub.velmaro"), 1);
  EXPECT_EQ(conta(righe, "controllo intero hub.velmaro"), 0);
}

TEST_F(AggiunteHub, UnDannoInCioCheGliAltriHannoAggiuntoVieneTrovato) {
  ASSERT_TRUE(push_categoria(*a, "Prima di A").ok());
  push_di_b("Di B", valore_lungo('W'));
  (void)eventi_svuota();
  ASSERT_TRUE(pagina_del_valore_danneggia(hub, 'W'));
  const auto prima = file_leggi(a->percorso).valore();
  auto r = push_categoria(*a, "Di A");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "sync.hub_damaged") << testo_errore(r.errore());
  const auto righe = eventi_svuota();
  EXPECT_EQ(conta(righe, "controllo aggiunte hub.velmaro"), 1);
  EXPECT_EQ(conta(righe, "controllo intero hub.velmaro"), 0);
  // A's work is still to push.
  EXPECT_EQ(a->conta("SELECT COUNT(*) FROM audit_log WHERE local_seq IS NOT NULL AND pushed_in_package IS NULL"), 1);
}

// A hub changed otherwise than by the commits of consolidated packages (here another
// program's commit) is checked whole.
TEST_F(AggiunteHub, UnHubCambiatoAltrimentiVieneControllatoIntero) {
  ASSERT_TRUE(push_categoria(*a, "Prima di A").ok());
  {
    auto c = Connessione::apri(hub.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    ASSERT_TRUE(c.ok());
    ASSERT_TRUE(c->esegui("UPDATE hazard_category SET description = 'altro' WHERE name = 'Prima di A'").ok());
  }
  (void)eventi_svuota();
  ASSERT_TRUE(push_categoria(*a, "Di A").ok());
  const auto righe = eventi_svuota();
  EXPECT_EQ(conta(righe, "controllo intero hub.velmaro"), 1);
}

}  // namespace
}  // namespace vlm::sync
