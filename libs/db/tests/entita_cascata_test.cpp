/*
 * Checks which rows are marked as modified when an entity is deleted, and when a deletion or
 * change must be refused. Each test creates its rows through the entity functions, empties the
 * list of marks, performs one operation and compares the marks with the rows that the foreign keys
 * delete or alter. Device calculations are replaced by a fake that records its calls and can be
 * told to fail. The order matters: creating rows leaves marks of its own, so the list has to be
 * cleared after the setup and before the operation under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "db/cascata.h"
#include "db/entita.h"
#include "db/servizi_dispositivi.h"
#include "prova/entita.h"
#include "prova/servizi.h"

using namespace vlm;
using prove::errore_di;

namespace {

using prove::J;

// Shared setup for the tests below. GoogleTest builds a new object for each test, so rows and
// marks do not carry over from one to the next.
class Cascata : public ::testing::Test {
 protected:
  // The fake must be registered before the first entity is created, since creating a component
  // link already calls it.
  void SetUp() override { chiamate = &prove::servizi_dispositivi_finti_registra(); }

  // Returns the new id, or -1 after recording a failure. ADD_FAILURE does not stop the test, which
  // is why the tests check HasFailure() before they rely on the ids.
  std::int64_t crea(const std::string& tabella, const Json& dati) {
    auto r = entita_crea_esegui(p.c(), p.amministratore, tabella, dati);
    if (!r.ok()) {
      ADD_FAILURE() << "create " << tabella << ": " << errore_di(r);
      return -1;
    }
    return (*r)["id"].get<std::int64_t>();
  }
  // Turns the marks into a set so that tests can ignore their order. The size comparison comes
  // first because the set would silently hide an entity marked twice.
  std::set<std::pair<std::string, std::int64_t>> segnati_insieme() {
    auto v = p.segnati();
    std::set<std::pair<std::string, std::int64_t>> s(v.begin(), v.end());
    EXPECT_EQ(s.size(), v.size()) << "an entity is listed once";
    return s;
  }

  prove::ProgettoProva p;
  // Borrowed from the fake registration, not owned; null until SetUp has run.
  prove::ChiamateDispositivi* chiamate = nullptr;
};

}  // namespace

TEST_F(Cascata, DeletingAHazopStudyMarksEverythingItTakesOrChanges) {
  const auto studio = crea("hazop_study", J(R"({"study_id":"HS-1","title":"S"})"));
  const auto altro = crea("hazop_study", J(R"({"study_id":"HS-2","title":"Altro"})"));
  const auto membro = crea("hazop_study_member", {{"study_id", studio}, {"user_profile_id", p.amministratore.id}});
  const auto n1 = crea("hazop_node", {{"study_id", studio}, {"node_number", "1"}, {"name", "A"}});
  const auto n2 = crea("hazop_node", {{"study_id", studio}, {"node_number", "2"}, {"name", "B"}});
  // The second study, with its node and entry, is the control: none of its rows may be marked or
  // deleted.
  const auto n_altro = crea("hazop_node", {{"study_id", altro}, {"node_number", "1"}, {"name", "C"}});
  const auto e1 = crea("hazop_entry", {{"node_id", n1}, {"parameter", "flow"}, {"guide_word", "no"}});
  const auto e2 = crea("hazop_entry", {{"node_id", n2}, {"parameter", "level"}, {"guide_word", "more"}});
  crea("hazop_entry", {{"node_id", n_altro}, {"parameter", "level"}, {"guide_word", "less"}});
  // The scenario only refers to the entry e2. It has to outlive the study but still be marked,
  // because its reference is cleared.
  const auto scenario = crea("lopa_scenario", {{"scenario_id", "LS-1"},
                                               {"title", "L"},
                                               {"severity", 2},
                                               {"initiating_event_frequency", 0.1},
                                               {"hazop_entry_id", e2}});
  ASSERT_FALSE(HasFailure());
  // A row already marked before the delete stays listed once.
  p.svuota_segnati();
  // Marks a node that the deletion will reach again, to show that a second mark neither repeats it
  // nor moves it.
  ASSERT_TRUE(entita_segna_modificata(p.c(), "hazop_node", n2).ok());

  VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.project_manager, "hazop_study", studio));
  // The deletion goes three levels down, from study to nodes to entries, and then sideways to the
  // scenario.
  const std::set<std::pair<std::string, std::int64_t>> attesi = {
      {"hazop_study", studio},    {"hazop_study_member", membro},
      {"hazop_node", n1},         {"hazop_node", n2},
      {"hazop_entry", e1},        {"hazop_entry", e2},
      {"lopa_scenario", scenario}};
  EXPECT_EQ(segnati_insieme(), attesi);
  // The node marked beforehand is still first, so its original place in the list was kept.
  EXPECT_EQ(p.segnati().front(), (std::pair<std::string, std::int64_t>("hazop_node", n2)));
  // Only the entry of the other study is left, out of three.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM hazop_entry"), 1);
  // The scenario still exists, and only its reference to the deleted entry is empty.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM lopa_scenario WHERE hazop_entry_id IS NULL"), 1);
}

TEST_F(Cascata, DeletingAHazardMarksTheRowsThatOnlyPointedToIt) {
  const auto pericolo = crea("hazard", J(R"({"hazard_id":"HZ001","title":"P","severity":2,"likelihood":2})"));
  const auto studio = crea("hazop_study", J(R"({"study_id":"HS-1","title":"S"})"));
  const auto nodo = crea("hazop_node", {{"study_id", studio}, {"node_number", "1"}, {"name", "A"}});
  const auto voce = crea("hazop_entry", {{"node_id", nodo}, {"parameter", "flow"}, {"guide_word", "no"}});
  // The reference is written with plain SQL. No WHERE is needed because the table holds a single
  // entry.
  p.esegui("UPDATE hazop_entry SET hazard_record_id = " + std::to_string(pericolo));
  const auto matrice = crea("ce_matrix", {{"matrix_id", "CE-1"}, {"hazard_id", pericolo}});
  const auto doc = crea("document", J(R"({"title":"D","document_type":"other"})"));
  const auto link = crea("document_hazard", {{"document_id", doc}, {"hazard_id", pericolo}});
  ASSERT_FALSE(HasFailure());
  // The rows created above are marked too; without this they would mix with the marks of the
  // deletion.
  p.svuota_segnati();

  VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.amministratore, "hazard", pericolo));
  // The study and the node are absent although the entry belongs to them: marks go from the
  // deleted row to those that refer to it, not up to their parents.
  const std::set<std::pair<std::string, std::int64_t>> attesi = {
      {"hazard", pericolo}, {"hazop_entry", voce}, {"ce_matrix", matrice}, {"document_hazard", link}};
  EXPECT_EQ(segnati_insieme(), attesi);
  // The entry stays with an empty reference, while the link row checked next is deleted.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM hazop_entry WHERE hazard_record_id IS NULL"), 1);
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM document_hazard"), 0);
}

// The fake keeps two records: compositi_tutti counts recalculations of all composites, and
// ricalcolati lists the ids of composites recalculated one by one. Changes to links raise the
// first, and changes to a device add to the second.
TEST_F(Cascata, DeviceGuardsAndCompositeRecalculation) {
  const auto sensore = crea("device", J(R"({"device_type":"input","manufacturer":"A","model":"PT","sil_capable":2})"));
  const auto libero =
      crea("device", J(R"({"device_type":"input","manufacturer":"A","model":"Libero","sil_capable":2})"));
  const auto kit =
      crea("device", J(R"({"device_type":"input","manufacturer":"A","model":"Kit","sil_capable":2,"is_composite":1})"));
  ASSERT_FALSE(HasFailure());
  // Creating devices, even a composite one, does not start a recalculation of all composites.
  EXPECT_EQ(chiamate->compositi_tutti, 0);
  const auto componente = crea("device_component", {{"parent_id", kit}, {"device_id", sensore}});
  EXPECT_EQ(chiamate->compositi_tutti, 1) << "creating a component link recalculates the composites";
  VLM_ATTESO_OK(
      entita_aggiorna_esegui(p.c(), p.amministratore, "device_component", componente, J(R"({"quantity":2})")));
  EXPECT_EQ(chiamate->compositi_tutti, 2);

  // Updating a component device recalculates the composites that contain it.
  chiamate->ricalcolati.clear();
  VLM_ATTESO_OK(
      entita_aggiorna_esegui(p.c(), p.amministratore, "device", sensore, J(R"({"description":"Trasmettitore"})")));
  EXPECT_EQ(chiamate->ricalcolati, (std::vector<std::int64_t>{kit}));
  VLM_ATTESO_OK(entita_aggiorna_esegui(p.c(), p.amministratore, "device", libero, J(R"({"description":"x"})")));
  // The list was not cleared in between, so its unchanged size shows that a device contained in no
  // composite triggers nothing.
  EXPECT_EQ(chiamate->ricalcolati.size(), 1u);

  const auto sif = crea("sif", J(R"({"sif_id":"SIF001","title":"S","sil_target":1})"));
  crea("sif_device", {{"sif_id", sif}, {"device_id", libero}, {"subsystem", "input"}});
  ASSERT_FALSE(HasFailure());

  // A device used by a SIF or as a component cannot go, and nothing is marked.
  p.svuota_segnati();
  // The two devices are held for different reasons, sensore as a component of the kit and libero
  // through the SIF, yet both give the same error.
  for (auto usato : {sensore, libero}) {
    EXPECT_EQ(errore_di(entita_elimina_esegui(p.c(), p.amministratore, "device", usato)), R"({"key":"device.in_use"})");
  }
  EXPECT_TRUE(p.segnati().empty());
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM device"), 3);

  // A failing recalculation rolls the link change back.
  chiamate->errore_compositi = Errore("validation.device_data");
  // The fake's error reaches the caller unchanged.
  EXPECT_EQ(errore_di(entita_aggiorna_esegui(p.c(), p.amministratore, "device_component", componente,
                                             J(R"({"quantity":3})"))),
            R"({"key":"validation.device_data"})");
  // The quantity is still 2 from the earlier update, so the link change and the recalculation
  // succeed or fail together. The mark is undone with them.
  EXPECT_EQ(p.intero("SELECT quantity FROM device_component"), 2);
  EXPECT_TRUE(p.segnati().empty());
  // The injected error would otherwise make the link changes below fail as well.
  chiamate->errore_compositi.reset();

  // A composite goes with its links; deleting a link recalculates every composite.
  const int prima = chiamate->compositi_tutti;
  VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.safety_engineer, "device_component", componente));
  EXPECT_EQ(chiamate->compositi_tutti, prima + 1);
  // The first link was just deleted, so a new one is needed to see a composite take its link
  // along.
  const auto secondo = crea("device_component", {{"parent_id", kit}, {"device_id", sensore}});
  p.svuota_segnati();
  VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.safety_engineer, "device", kit));
  // The component itself is not marked: deleting the kit removes the link and leaves the sensor as
  // it was.
  const std::set<std::pair<std::string, std::int64_t>> attesi = {{"device", kit}, {"device_component", secondo}};
  EXPECT_EQ(segnati_insieme(), attesi);
  // The same device was refused earlier as in use. With the kit and its link gone, nothing holds
  // it any more.
  VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.safety_engineer, "device", sensore));
}

// Two statuses block deletion, while "tested" is the counterexample that must go through.
TEST_F(Cascata, ReleasedOrSupersededProgramsRefuseDeletion) {
  const auto sif = crea("sif", J(R"({"sif_id":"SIF001","title":"S","sil_target":1})"));
  for (const char* stato : {"released", "superseded", "tested"}) {
    SCOPED_TRACE(stato);
    const auto programma = crea("application_program", {{"code", std::string("AP-") + stato}, {"name", "P"}});
    const auto link = crea("application_program_sif", {{"application_program_id", programma}, {"sif_id", sif}});
    ASSERT_FALSE(HasFailure());
    // The status is set by plain SQL once the link exists, so the program changes state without
    // going through the entity functions.
    p.esegui(std::string("UPDATE application_program SET status = '") + stato +
             "' WHERE id = " + std::to_string(programma));
    p.svuota_segnati();
    // Converted to std::string because comparing two char pointers would compare addresses, not
    // text.
    if (std::string(stato) == "tested") {
      VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.amministratore, "application_program_sif", link));
      VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.amministratore, "application_program", programma));
      continue;
    }
    // The two refusals differ: removing a link counts as editing the program, so it reports
    // not_editable, while the program itself reports not_deletable.
    EXPECT_EQ(errore_di(entita_elimina_esegui(p.c(), p.amministratore, "application_program_sif", link)),
              std::string(R"({"key":"application_program.not_editable","params":{"status":")") + stato + "\"}}");
    EXPECT_EQ(errore_di(entita_elimina_esegui(p.c(), p.amministratore, "application_program", programma)),
              std::string(R"({"key":"application_program.not_deletable","params":{"status":")") + stato + "\"}}");
    EXPECT_TRUE(p.segnati().empty());
  }
  // Three programs were created and only the tested one was deleted.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM application_program"), 2);
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM application_program_sif"), 2);
}

TEST_F(Cascata, MarkingFollowsTheForeignKeysOfTrackedTablesOnly) {
  // The table that is not tracked is refused by name before any row is looked at, so the id 1 does
  // not have to exist.
  EXPECT_EQ(errore_di(cascata_segna(p.c(), "dirty_entity", 1)),
            R"({"key":"db.unknown_table","params":{"table":"dirty_entity"}})");
  auto chiavi = chiavi_esterne(p.c());
  VLM_ATTESO_OK(chiavi);
  // Finds a foreign key by child table and column. It returns the end iterator when there is none,
  // so callers check that before reading the key.
  auto trova = [&](const char* figlia, const char* colonna) {
    return std::find_if((*chiavi)->begin(), (*chiavi)->end(),
                        [&](const ChiaveEsterna& k) { return k.tabella == figlia && k.colonna == colonna; });
  };
  auto k = trova("hazop_entry", "node_id");
  ASSERT_NE(k, (*chiavi)->end());
  EXPECT_EQ(k->tabellaRiferita, "hazop_node");
  // CASCADE means that the child row is deleted together with the row it refers to, as the entries
  // of a study's nodes are above.
  EXPECT_EQ(k->suCancellazione, "CASCADE");
  k = trova("sif_device", "device_id");
  ASSERT_NE(k, (*chiavi)->end());
  // RESTRICT makes the database refuse to delete a device that a SIF still uses.
  EXPECT_EQ(k->suCancellazione, "RESTRICT");
  // The keys of document_access are left out of the list, so marking does not follow them.
  EXPECT_EQ(trova("document_access", "document_id"), (*chiavi)->end());

  // Users are tracked: marking a user marks the role rows that go with it.
  ASSERT_TRUE(p.c().esegui("BEGIN").ok());
  // This only marks, without deleting anything, so the user and the role row can still be queried
  // afterwards.
  VLM_ATTESO_OK(cascata_segna(p.c(), "user_profile", p.membro.id));
  EXPECT_TRUE(p.segnato("user_profile", p.membro.id));
  // The mark of a role row carries its rowid, which is read here with a query to build the
  // expected pair.
  EXPECT_TRUE(p.segnato("user_role", p.intero("SELECT rowid FROM user_role WHERE user_profile_id = " +
                                              std::to_string(p.membro.id))));
  // Ends the transaction opened for the marking and discards the marks with it.
  ASSERT_TRUE(p.c().esegui("ROLLBACK").ok());
}
