/*
 * Exercises the generic write layer for registered entities on a test project: create, update,
 * delete, load and filtered list, with the errors they give. The fixture owns the project and
 * replaces the clock, so that stamps can be compared between calls. The tests mostly go through
 * the entita_*_esegui functions, then look at the returned row, the stored row, the change marks
 * and whether a transaction is still open. Raw SQL and the inner functions entita_inserisci and
 * entita_modifica are used where a value can't pass the generic path.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "db/cascata.h"
#include "db/entita.h"
#include "db/registro.h"
#include "prova/entita.h"

using namespace vlm;
using prove::errore_di;

namespace {

using prove::J;

// googletest builds a new fixture object for each test, so each test has its own project. The
// member p is constructed before SetUp installs the test clock and destroyed after TearDown
// removes it. TearDown has to pass nullptr because the clock is set through a free function, whose
// effect would otherwise outlive the fixture.
class EntitaScrittura : public ::testing::Test {
 protected:
  void SetUp() override { orologio_imposta_per_prove(&prove::orologio_a_scatti); }
  void TearDown() override { orologio_imposta_per_prove(nullptr); }

  // Creates a row as administrator and returns its id, or its document_id for a subtype table
  // whose row has no id. The ASSERT macros return without a value and can't be used in a function
  // that returns one, so a failure is recorded with ADD_FAILURE and gives -1. The caller goes on
  // after that: the ids mean something only while HasFailure is false.
  std::int64_t crea(const std::string& tabella, Json dati) {
    auto r = entita_crea_esegui(p.c(), p.amministratore, tabella, dati);
    if (!r.ok()) {
      ADD_FAILURE() << "create " << tabella << ": " << errore_di(r);
      return -1;
    }
    return (*r)[r->contains("id") ? "id" : "document_id"].get<std::int64_t>();
  }

  prove::ProgettoProva p;
};

}  // namespace

// Create, list, read, update and delete through the layer on each of the 50 tables:
// stamps, a v7 global_uid, change marks and the fixed-table refusals.
TEST_F(EntitaScrittura, EveryRegisteredTableGoesThroughTheWholeCycle) {
  // Ids of the sample rows, normally under the table's own name. Extra rows take other keys, such
  // as composito and doc_procedure, and the count of marks further down relies on one key per
  // created row. Parents have to be created before their children: operator[] on a key not yet set
  // quietly gives 0 as the foreign key.
  std::map<std::string, std::int64_t> id;
  auto crea_in = [&](const std::string& chiave, const std::string& tabella, Json dati) {
    id[chiave] = crea(tabella, std::move(dati));
  };
  const Json admin = p.amministratore.id;
  crea_in("setting", "setting", J(R"({"config_type":"general","key":"lingua","value":"it"})"));
  crea_in("hazard_category", "hazard_category", J(R"({"name":"Incendio"})"));
  crea_in("hazard", "hazard",
          {{"hazard_id", "HZ001"},
           {"title", "Sovrapressione"},
           {"severity", 3},
           {"likelihood", 2},
           {"category_id", id["hazard_category"]}});
  crea_in("hazop_study", "hazop_study", J(R"({"study_id":"HS-01","title":"Compressione"})"));
  crea_in("hazop_study_member", "hazop_study_member", {{"study_id", id["hazop_study"]}, {"user_profile_id", admin}});
  crea_in("hazop_node", "hazop_node",
          {{"study_id", id["hazop_study"]}, {"node_number", "N1"}, {"name", "Aspirazione"}});
  crea_in("hazop_entry", "hazop_entry",
          {{"node_id", id["hazop_node"]}, {"parameter", "pressure"}, {"guide_word", "more"}});
  crea_in("lopa_scenario", "lopa_scenario",
          {{"scenario_id", "LS-01"}, {"title", "Rottura"}, {"severity", 3}, {"initiating_event_frequency", 0.1}});
  crea_in("lopa_layer", "lopa_layer", {{"scenario_id", id["lopa_scenario"]}, {"layer_type", "bpcs"}, {"pfd", 0.1}});
  crea_in("ce_matrix", "ce_matrix", J(R"({"matrix_id":"CE-01"})"));
  crea_in("ce_io", "ce_io", {{"matrix_id", id["ce_matrix"]}, {"io_type", "input"}, {"tag_number", "PT-101"}});
  crea_in("device", "device", J(R"({"device_type":"input","manufacturer":"Acme","model":"PT100","sil_capable":2})"));
  // A second device, flagged as composite, is kept under its own key so that id["device"] still
  // names the plain one. The component row then joins them, with the composite as parent_id and
  // the plain device as the part.
  crea_in("composito", "device",
          J(R"({"device_type":"input","manufacturer":"Acme","model":"Kit","sil_capable":2,"is_composite":1})"));
  crea_in("device_component", "device_component", {{"parent_id", id["composito"]}, {"device_id", id["device"]}});
  crea_in("sif", "sif", J(R"({"sif_id":"SIF001","title":"Alta pressione","sil_target":2})"));
  crea_in("sif_device", "sif_device", {{"sif_id", id["sif"]}, {"device_id", id["device"]}, {"subsystem", "input"}});
  {
    // Verification revisions are made by the SIF layer (their required columns are
    // protected from generic writes): stored through the unguarded insert.
    ASSERT_TRUE(p.c().esegui("BEGIN").ok());
    // The test supplies the transaction around entita_inserisci, which the entita_*_esegui calls
    // don't ask of their caller. The result is the new id, not the row, so it goes straight into
    // the map.
    auto r = entita_inserisci(
        p.c(), p.amministratore, "sil_verification",
        {{"sif_id", id["sif"]}, {"pfd_calculated", 0.004}, {"sil_achieved", 2}, {"verification_date", "2024-01-10"}});
    VLM_ATTESO_OK(r);
    ASSERT_TRUE(p.c().esegui("COMMIT").ok());
    id["sil_verification"] = *r;
  }
  crea_in("sil_validation", "sil_validation", {{"sif_id", id["sif"]}});
  crea_in("proof_test", "proof_test", {{"sif_id", id["sif"]}, {"test_date", "2024-01-31"}});
  crea_in("srs", "srs",
          {{"sif_id", id["sif"]},
           {"document_number", "SRS-001"},
           {"title", "SRS"},
           {"sil_requirement", 2},
           {"pfd_target", 0.01},
           {"response_time_requirement", 2.0},
           {"proof_test_interval", 12}});
  crea_in("srs_revision", "srs_revision",
          {{"srs_id", id["srs"]}, {"revision_number", "A"}, {"revision_date", "2024-01-01"}});
  crea_in("srs_comment", "srs_comment", {{"srs_id", id["srs"]}, {"comment", "Verificare"}});
  {
    // The attachment takes the same inner insert, again between BEGIN and COMMIT. Sixty-four
    // letters "a" have the length and the alphabet of a hexadecimal SHA-256 digest.
    ASSERT_TRUE(p.c().esegui("BEGIN").ok());
    auto r = entita_inserisci(p.c(), p.amministratore, "srs_attachment",
                              {{"srs_id", id["srs"]},
                               {"attachment_type", "other"},
                               {"title", "Schema"},
                               {"file_name", "a.pdf"},
                               {"file_sha256", std::string(64, 'a')}});
    VLM_ATTESO_OK(r);
    ASSERT_TRUE(p.c().esegui("COMMIT").ok());
    id["srs_attachment"] = *r;
  }
  crea_in("srs_cross_reference", "srs_cross_reference",
          {{"srs_id", id["srs"]}, {"reference_type", "pid"}, {"reference_number", "P-1"}, {"reference_title", "PID"}});
  crea_in("document_category", "document_category", J(R"({"name":"Procedure"})"));
  crea_in("document", "document", {{"title", "Avviamento"}, {"document_type", "other"}});
  crea_in("document_sif", "document_sif", {{"document_id", id["document"]}, {"sif_id", id["sif"]}});
  crea_in("document_hazard", "document_hazard", {{"document_id", id["document"]}, {"hazard_id", id["hazard"]}});
  // Each subtype gets a parent document whose document_type is the subtype's name. The loop
  // creates that document first, keeps it as doc_procedure, doc_fsmp and so on, and only then
  // creates the subtype row. The data listed here leaves out document_id because it isn't known
  // until then.
  const std::pair<const char*, Json> sottotipi[] = {
      {"procedure", J(R"({"procedure_type":"operating"})")},
      {"fsmp", J("{}")},
      {"io_list", J(R"({"list_type":"complete"})")},
      {"certificate", J(R"({"certificate_type":"conformity"})")},
      {"manual", J(R"({"manual_type":"user"})")},
      {"drawing", J(R"({"drawing_type":"pid"})")},
  };
  for (const auto& [tipo, dati] : sottotipi) {
    std::string doc = std::string("doc_") + tipo;
    crea_in(doc, "document", {{"title", tipo}, {"document_type", tipo}});
    // The listed data is const, so it is copied before document_id is added, and json_ordina runs
    // on the completed object.
    Json d = dati;
    d["document_id"] = id[doc];
    json_ordina(d);
    crea_in(std::string("document_") + tipo, std::string("document_") + tipo, d);
    EXPECT_EQ(id[std::string("document_") + tipo], id[doc]) << "a subtype row is addressed by its document";
  }
  crea_in("document_distribution", "document_distribution",
          {{"document_id", id["document"]},
           {"recipient_id", admin},
           {"distribution_date", "2024-01-01"},
           {"distribution_method", "email"}});
  crea_in("pdf_preset", "pdf_preset", J(R"({"name":"Completo","selection":"[]"})"));
  crea_in("fs_assessment", "fs_assessment", J(R"({"stage":1,"title":"FSA 1"})"));
  crea_in("competence_record", "competence_record", J(R"({"person_name":"Mario Rossi"})"));
  crea_in("modification_request", "modification_request", J(R"({"title":"Nuovo trasmettitore"})"));
  crea_in("sif_demand", "sif_demand", {{"sif_id", id["sif"]}, {"event_date", "2024-02-01"}, {"event_type", "test"}});
  crea_in("sif_bypass", "sif_bypass", {{"sif_id", id["sif"]}, {"start_date", "2024-02-01"}});
  crea_in("sif_failure", "sif_failure",
          {{"sif_id", id["sif"]},
           {"detected_date", "2024-02-01"},
           {"failure_mode", "safe_detected"},
           {"detected_by", "other"}});
  crea_in("fs_audit", "fs_audit", J(R"({"title":"Audit annuale"})"));
  crea_in("cyber_zone", "cyber_zone", J(R"({"code":"Z1","name":"Rete SIS"})"));
  crea_in("cyber_risk", "cyber_risk", {{"threat", "malware"}, {"zone_id", id["cyber_zone"]}});
  crea_in("application_program", "application_program", J(R"({"code":"AP-1","name":"Logica"})"));
  crea_in("application_program_sif", "application_program_sif",
          {{"application_program_id", id["application_program"]}, {"sif_id", id["sif"]}});
  // A failed parent leaves -1 in the map and makes its children fail too, so the test stops here
  // instead of checking rows that don't exist.
  ASSERT_FALSE(HasFailure());

  // The fixed tables refuse create and delete with their keys, whoever asks.
  const std::map<std::string, std::string> fisse = {
      {"project", "SELECT id FROM project"},
      {"risk_matrix", "SELECT id FROM risk_matrix WHERE severity = 1 AND likelihood = 1"},
      {"lopa_target_frequency", "SELECT id FROM lopa_target_frequency WHERE severity = 1"},
      {"safety_document", "SELECT id FROM safety_document WHERE kind = 'fsmp'"},
  };
  // The rows of the fixed tables come with the project and are looked up by SQL, since no create
  // can supply their ids. Asking as administrator shows that the refusal doesn't depend on roles.
  // The ids join the map so that the loop over the registry can load and update these rows as
  // well.
  for (const auto& [tabella, sql] : fisse) {
    id[tabella] = p.intero(sql);
    EXPECT_EQ(errore_di(entita_crea_esegui(p.c(), p.amministratore, tabella, json_oggetto())),
              R"({"key":"db.create_not_allowed","params":{"entity":")" + tabella + "\"}}");
    EXPECT_EQ(errore_di(entita_elimina_esegui(p.c(), p.amministratore, tabella, id[tabella])),
              R"({"key":"db.delete_not_allowed","params":{"entity":")" + tabella + "\"}}");
  }

  // Every create marked its row (once), and nothing else was marked.
  std::set<std::pair<std::string, std::int64_t>> creati;
  // The map now holds 57 keys: 46 tables that allow create, the composite device, six parent
  // documents and four fixed rows. Leaving out the four, 53 distinct pairs of table and id must be
  // marked. The refused calls above ran before this count, so a mark left by one of them would
  // show up in it.
  for (const auto& s : p.segnati()) creati.insert(s);
  EXPECT_EQ(creati.size(), id.size() - fisse.size());

  std::set<std::string> coperte;
  for (const auto& d : REGISTRO_ENTITA) {
    const std::string tabella(d.tabella);
    // Asks with count because operator[] would insert 0 for a registry table that has no sample
    // row. A table added to the registry stops the test here until a create for it is added above.
    ASSERT_TRUE(id.count(tabella)) << tabella;
    const std::int64_t rowid = id[tabella];
    coperte.insert(tabella);
    SCOPED_TRACE(tabella);

    auto riga = entita_carica(p.c(), tabella, rowid);
    VLM_ATTESO_OK(riga);
    EXPECT_TRUE(prove::uid_v7((*riga)["global_uid"]));
    EXPECT_FALSE(riga->contains("sync_secret"));
    if (!d.fissa) {
      EXPECT_TRUE(creati.count({tabella, rowid}));
      if (riga->contains("created_at")) {
        // A create gives both stamps the same time. The length of 27 fits a UTC stamp with six
        // decimals: 10 characters for the date, 1 for the T, 15 for the time and 1 for the Z. A
        // fixed length matters because the later checks compare stamps as text.
        EXPECT_EQ((*riga)["created_at"], (*riga)["updated_at"]);
        EXPECT_EQ((*riga)["created_at"].get<std::string>().size(), 27u);
      }
      if (riga->contains("created_by")) {
        EXPECT_EQ((*riga)["created_by"], admin);
        EXPECT_EQ((*riga)["updated_by"], admin);
      }
    }

    // The list holds the row, alone when filtered by its rowid column.
    const char* chiave = riga->contains("id") ? "id" : "document_id";
    Json filtro = {{chiave, rowid}};
    auto elenco = entita_elenca(p.c(), tabella, &filtro);
    VLM_ATTESO_OK(elenco);
    ASSERT_EQ(elenco->size(), 1u);
    // The filtered list and the single load must agree on the whole row, so neither may hide or
    // convert a column differently from the other.
    EXPECT_TRUE(json_uguali((*elenco)[0], *riga));

    // An update with no data still stamps and marks the row.
    p.svuota_segnati();
    // The marks have just been cleared, so one found afterwards comes from this update. The fixed
    // tables pass through here too, since only create and delete are closed to them.
    auto aggiornata = entita_aggiorna_esegui(p.c(), p.amministratore, tabella, rowid, json_oggetto());
    VLM_ATTESO_OK(aggiornata);
    EXPECT_TRUE(p.segnato(tabella, rowid));
    if (riga->contains("updated_at")) {
      // A strict increase needs a clock that moves between two calls; with the real one, two quick
      // calls might read the same instant.
      EXPECT_GT((*aggiornata)["updated_at"], (*riga)["updated_at"]);
    }
    if (riga->contains("updated_by")) {
      EXPECT_EQ((*aggiornata)["updated_by"], admin);
    }
    EXPECT_EQ((*aggiornata)["global_uid"], (*riga)["global_uid"]);
    if (riga->contains("created_at")) {
      EXPECT_EQ((*aggiornata)["created_at"], (*riga)["created_at"]);
    }
  }
  EXPECT_EQ(coperte.size(), 50u);

  // Delete every row, children first; each delete marks its row.
  std::vector<std::string> ordine;
  for (const auto& d : REGISTRO_ENTITA) {
    if (!d.fissa) ordine.emplace_back(d.tabella);
  }
  // Walking the registry backwards reaches children before parents, so the registry order is part
  // of what is tested: a row that had already gone with its parent would fail with db.not_found.
  // Only the row kept under the table's own name is deleted; the composite device and the parent
  // documents of the subtypes stay.
  for (auto it = ordine.rbegin(); it != ordine.rend(); ++it) {
    SCOPED_TRACE(*it);
    p.svuota_segnati();
    VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.amministratore, *it, id[*it]));
    EXPECT_TRUE(p.segnato(*it, id[*it]));
    // riga_leggi reports a missing row as an empty optional and not as an error, so the absence
    // can be told apart from a failed read.
    auto riga = riga_leggi(p.c(), *it, id[*it]);
    VLM_ATTESO_OK(riga);
    EXPECT_FALSE(riga->has_value());
  }
}

// The checks before the transaction come in a fixed order and leave nothing behind.
TEST_F(EntitaScrittura, ChecksBeforeTheTransactionComeInOrder) {
  // This user holds the administrator role but is inactive, so the refusal further down comes from
  // the inactive state and not from a missing role.
  auto inattivo = p.utente("ex", {"amministratore"}, false);
  const std::int64_t progetto = p.intero("SELECT id FROM project");
  // Two unknown members around one valid title. zeta is written first, yet beta is the one
  // reported, because it comes first in byte order. The same data sent by a user without the role
  // must give auth.forbidden instead, which fixes the order of the two checks.
  const Json sconosciuti = J(R"({"zeta":1,"beta":2,"title":"x"})");
  struct Caso {
    // Each call is wrapped in a function so that it runs in the loop below and not while the table
    // is built. That lets the transaction state be checked right after each one.
    std::function<std::string()> operazione;
    std::string atteso;
  } casi[] = {
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.amministratore, "user_profile", json_oggetto())); },
       R"({"key":"db.unknown_entity","params":{"entity":"user_profile"}})"},
      {[&] { return errore_di(entita_aggiorna_esegui(p.c(), p.amministratore, "user_role", 1, json_oggetto())); },
       R"({"key":"db.unknown_entity","params":{"entity":"user_role"}})"},
      // A fixed table is refused before the roles are looked at...
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.membro, "project", json_oggetto())); },
       R"({"key":"db.create_not_allowed","params":{"entity":"project"}})"},
      {[&] { return errore_di(entita_elimina_esegui(p.c(), p.membro, "safety_document", 1)); },
       R"({"key":"db.delete_not_allowed","params":{"entity":"safety_document"}})"},
      // ...but may be updated, by the table's roles only.
      {[&] { return errore_di(entita_aggiorna_esegui(p.c(), p.membro, "project", progetto, json_oggetto())); },
       R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})"},
      // Roles come before the members of the data.
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.membro, "hazard", sconosciuti)); },
       R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})"},
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.project_manager, "device", json_oggetto())); },
       R"({"key":"auth.forbidden","params":{"roles":"amministratore, safety_engineer"}})"},
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.safety_engineer, "setting", json_oggetto())); },
       R"({"key":"auth.forbidden","params":{"roles":"amministratore"}})"},
      {[&] { return errore_di(entita_elimina_esegui(p.c(), p.membro, "hazard", 999)); },
       R"({"key":"auth.forbidden","params":{"roles":"amministratore, project_manager, safety_engineer"}})"},
      {[&] { return errore_di(entita_crea_esegui(p.c(), inattivo, "hazard", sconosciuti)); },
       R"({"key":"auth.user_not_active"})"},
      // The first unknown member in byte order.
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.amministratore, "hazard", sconosciuti)); },
       R"({"key":"db.unknown_field","params":{"field":"beta"}})"},
      {[&] { return errore_di(entita_aggiorna_esegui(p.c(), p.amministratore, "hazard", 999, sconosciuti)); },
       R"({"key":"db.unknown_field","params":{"field":"beta"}})"},
      {[&] { return errore_di(entita_crea_esegui(p.c(), p.amministratore, "hazard", Json(5))); },
       R"({"key":"json.object_expected"})"},
      // Inside the transaction.
      {[&] { return errore_di(entita_aggiorna_esegui(p.c(), p.amministratore, "hazard", 999, json_oggetto())); },
       R"({"key":"db.not_found","params":{"entity":"hazard","id":999}})"},
      {[&] { return errore_di(entita_elimina_esegui(p.c(), p.amministratore, "hazard", 999)); },
       R"({"key":"db.not_found","params":{"entity":"hazard","id":999}})"},
      {[&] {
         // The only fault is the text in a numeric column: the user, the table and the member
         // names all pass, so the call gets as far as converting the values.
         return errore_di(entita_crea_esegui(p.c(), p.amministratore, "hazard_category",
                                             J(R"({"name":"A","priority_order":"alta"})")));
       },
       R"({"key":"db.not_a_number","params":{"field":"priority_order"}})"},
      {[&] {
         // All members are known and the numbers are valid, so only the form of hazard_id is left
         // to refuse; HZ001 in the first test is a value that passes.
         return errore_di(entita_crea_esegui(p.c(), p.amministratore, "hazard",
                                             J(R"({"hazard_id":"X1","title":"t","severity":1,"likelihood":1})")));
       },
       R"({"key":"validation.hazard_id_format","params":{"value":"X1"}})"},
  };
  for (const auto& caso : casi) {
    EXPECT_EQ(caso.operazione(), caso.atteso);
    // This covers both kinds of case: those refused before the transaction starts and those
    // refused inside it, which have to roll back. The cases share one connection, so a transaction
    // left open would also disturb the ones after it.
    EXPECT_FALSE(p.c().in_transazione()) << caso.atteso;
  }
  // A constraint failure rolls the row and its mark back.
  auto e = entita_crea_esegui(p.c(), p.amministratore, "setting", J(R"({"config_type":"altro","key":"k"})"));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.errore().key(), "db.invalid_value");
  EXPECT_FALSE(p.c().in_transazione());
  // No create has succeeded in this test so far, so the zero counts also cover the cases above,
  // for instance the category named A whose priority was refused. For the same reason the whole
  // list of marks has to be empty, not just the marks of setting.
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM setting"), 0);
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM hazard_category"), 0);
  EXPECT_EQ(p.intero("SELECT COUNT(*) FROM hazard"), 0);
  EXPECT_TRUE(p.segnati().empty());

  // The team member may write comments and report presets.
  EXPECT_TRUE(entita_crea_esegui(p.c(), p.membro, "pdf_preset", J(R"({"name":"Mio","selection":"[]"})")).ok());
}

// Members that the caller may not set are ignored in these writes, not reported: the call succeeds
// and the other members are stored. The test follows this through a create, a table without user
// stamps, the project row and a subtype row.
TEST_F(EntitaScrittura, SystemAndProtectedMembersAreDroppedAndStampsFilled) {
  auto studio = entita_crea_esegui(p.c(), p.amministratore, "hazop_study", J(R"({"study_id":"HS-1","title":"S"})"));
  VLM_ATTESO_OK(studio);
  auto nodo = entita_crea_esegui(p.c(), p.amministratore, "hazop_node",
                                 {{"study_id", (*studio)["id"]}, {"node_number", "1"}, {"name", "N"}});
  VLM_ATTESO_OK(nodo);
  // The first three members are ordinary input and the last five are values the layer must not
  // take over. The entry is created as project manager, so a created_by equal to that user's id
  // can be neither the 999 sent here nor the administrator who made the study and the node.
  Json dati = {{"node_id", (*nodo)["id"]},
               {"parameter", "flow"},
               {"guide_word", "no"},
               {"risk_level", "very_high"},
               {"created_by", 999},
               {"created_at", "1999-01-01T00:00:00Z"},
               {"id", 77},
               {"global_uid", "mio"}};
  auto voce = entita_crea_esegui(p.c(), p.project_manager, "hazop_entry", dati);
  VLM_ATTESO_OK(voce);
  EXPECT_NE((*voce)["id"], 77);
  EXPECT_TRUE(prove::uid_v7((*voce)["global_uid"]));
  EXPECT_EQ((*voce)["risk_level"], "");
  EXPECT_EQ((*voce)["created_by"], p.project_manager.id);
  EXPECT_EQ((*voce)["updated_by"], p.project_manager.id);
  EXPECT_EQ((*voce)["created_at"], (*voce)["updated_at"]);
  EXPECT_NE((*voce)["created_at"], "1999-01-01T00:00:00Z");

  // A table without user stamps gets only the times; an update refreshes updated_at.
  auto preset = entita_crea_esegui(p.c(), p.membro, "pdf_preset", J(R"({"name":"P","selection":"[]"})"));
  VLM_ATTESO_OK(preset);
  EXPECT_EQ((*preset)["created_at"], (*preset)["updated_at"]);
  EXPECT_FALSE(preset->contains("created_by"));
  auto preset2 =
      entita_aggiorna_esegui(p.c(), p.membro, "pdf_preset", (*preset)["id"].get<std::int64_t>(), J(R"({"name":"Q"})"));
  VLM_ATTESO_OK(preset2);
  EXPECT_EQ((*preset2)["name"], "Q");
  EXPECT_EQ((*preset2)["created_at"], (*preset)["created_at"]);
  EXPECT_GT((*preset2)["updated_at"], (*preset)["updated_at"]);

  // The project row never shows its secret and an update leaves it alone.
  const std::int64_t progetto = p.intero("SELECT id FROM project");
  // One update mixes an allowed member with two that are dropped: the name changes, while
  // is_archived stays 0 and the secret is neither written nor returned.
  auto r = entita_aggiorna_esegui(p.c(), p.project_manager, "project", progetto,
                                  J(R"({"name":"Nuovo","sync_secret":"rubato","is_archived":1})"));
  VLM_ATTESO_OK(r);
  EXPECT_EQ((*r)["name"], "Nuovo");
  EXPECT_EQ((*r)["is_archived"], 0);
  EXPECT_FALSE(r->contains("sync_secret"));
  // The layer removes sync_secret from the rows it returns, so the stored value has to be read
  // with a plain statement. ok() is tested before passo() because there is nothing to step through
  // if the preparation failed.
  auto s = Istruzione::prepara(p.c(), "SELECT sync_secret FROM project");
  ASSERT_TRUE(s.ok() && s->passo().valore());
  EXPECT_EQ(s->testo(0), "segreto-locale");

  // A subtype row is addressed by its document and its key is never rewritten.
  auto doc1 =
      entita_crea_esegui(p.c(), p.amministratore, "document", J(R"({"title":"A","document_type":"procedure"})"));
  auto doc2 =
      entita_crea_esegui(p.c(), p.amministratore, "document", J(R"({"title":"B","document_type":"procedure"})"));
  VLM_ATTESO_OK(doc1);
  VLM_ATTESO_OK(doc2);
  const std::int64_t d1 = (*doc1)["id"].get<std::int64_t>();
  auto proc = entita_crea_esegui(p.c(), p.amministratore, "document_procedure",
                                 {{"document_id", d1}, {"procedure_type", "testing"}});
  VLM_ATTESO_OK(proc);
  EXPECT_EQ((*proc)["document_id"], d1);
  // Both documents are of type procedure, so the type can't be what keeps the row from moving to
  // the second one. The row is found through the d1 argument; the document_id in the data is
  // ignored, while purpose is stored.
  auto proc2 = entita_aggiorna_esegui(p.c(), p.amministratore, "document_procedure", d1,
                                      {{"document_id", (*doc2)["id"]}, {"purpose", "Prove"}});
  VLM_ATTESO_OK(proc2);
  EXPECT_EQ((*proc2)["document_id"], d1);
  EXPECT_EQ((*proc2)["purpose"], "Prove");
}

// A stored value that its column's conversion refuses (arrived from an import or another
// workstation) does not make the row uneditable; sent by the caller it is still refused.
TEST_F(EntitaScrittura, StoredValuesTheColumnRefusesAreKeptWhenNotSent) {
  auto sif = entita_crea_esegui(p.c(), p.amministratore, "sif", J(R"({"sif_id":"SIF001","title":"T","sil_target":1})"));
  VLM_ATTESO_OK(sif);
  const std::int64_t id = (*sif)["id"].get<std::int64_t>();
  // Raw SQL gets around the layer's conversion. SQLite column affinity doesn't reject text that
  // isn't a number, it stores it as text, so both values come back unchanged later on.
  p.esegui("UPDATE sif SET rrf_required = 'n/d', proof_test_interval = 'mensile' WHERE id = " + std::to_string(id));
  auto cat = entita_crea_esegui(p.c(), p.amministratore, "hazard_category", J(R"({"name":"C"})"));
  VLM_ATTESO_OK(cat);
  const std::int64_t cid = (*cat)["id"].get<std::int64_t>();
  p.esegui("UPDATE hazard_category SET priority_order = 1.5 WHERE id = " + std::to_string(cid));

  // Only the title is sent. The row still holds two texts where numbers belong, and they must come
  // back as they were: neither refused, nor cleared, nor converted.
  auto r = entita_aggiorna_esegui(p.c(), p.amministratore, "sif", id, J(R"({"title":"Nuovo titolo"})"));
  VLM_ATTESO_OK(r);
  EXPECT_EQ((*r)["title"], "Nuovo titolo");
  EXPECT_EQ((*r)["rrf_required"], "n/d");
  EXPECT_EQ((*r)["proof_test_interval"], "mensile");
  auto c = entita_aggiorna_esegui(p.c(), p.amministratore, "hazard_category", cid, J(R"({"name":"D"})"));
  VLM_ATTESO_OK(c);
  EXPECT_TRUE(json_uguali((*c)["priority_order"], Json(1.5)));

  // The same kind of value is refused once the caller sends it. The title read afterwards is the
  // one from the previous update, so the refused call changed nothing there.
  EXPECT_EQ(errore_di(entita_aggiorna_esegui(p.c(), p.amministratore, "sif", id, J(R"({"rrf_required":"molto"})"))),
            R"({"key":"db.not_a_number","params":{"field":"rrf_required"}})");
  EXPECT_EQ((*entita_carica(p.c(), "sif", id))["title"], "Nuovo titolo");
  // A numeric text is converted on the way in: "150" is stored as 150.0. The update goes through
  // although proof_test_interval still holds mensile, which wasn't sent.
  auto corretto = entita_aggiorna_esegui(p.c(), p.amministratore, "sif", id, J(R"({"rrf_required":"150"})"));
  VLM_ATTESO_OK(corretto);
  EXPECT_TRUE(json_uguali((*corretto)["rrf_required"], Json(150.0)));
}

// Builds three links for one SIF and one for another, then lists them with different filters.
// Results are compared as ordered lists of ids, so both the selection and the sort order are
// checked.
TEST_F(EntitaScrittura, ListsFilterByColumnsAndSortByTheRegistryOrder) {
  auto dev_in = entita_crea_esegui(p.c(), p.amministratore, "device",
                                   J(R"({"device_type":"input","manufacturer":"A","model":"1","sil_capable":2})"));
  auto dev_out = entita_crea_esegui(p.c(), p.amministratore, "device",
                                    J(R"({"device_type":"output","manufacturer":"A","model":"2","sil_capable":2})"));
  auto sif1 =
      entita_crea_esegui(p.c(), p.amministratore, "sif", J(R"({"sif_id":"SIF001","title":"a","sil_target":1})"));
  auto sif2 =
      entita_crea_esegui(p.c(), p.amministratore, "sif", J(R"({"sif_id":"SIF002","title":"b","sil_target":1})"));
  VLM_ATTESO_OK(dev_in);
  VLM_ATTESO_OK(dev_out);
  VLM_ATTESO_OK(sif1);
  VLM_ATTESO_OK(sif2);
  // Links a device to a SIF and returns the new id, or -1 after recording a failure. A null soglia
  // leaves trip_value null, which the null filter below depends on.
  auto collega = [&](const Json& sif, const Json& dev, const char* sub, int ordine, Json soglia) {
    auto r = entita_crea_esegui(p.c(), p.amministratore, "sif_device",
                                {{"sif_id", sif["id"]},
                                 {"device_id", dev["id"]},
                                 {"subsystem", sub},
                                 {"sort_order", ordine},
                                 {"trip_value", soglia}});
    if (!r.ok()) ADD_FAILURE() << errore_di(r);
    return r.ok() ? (*r)["id"].get<std::int64_t>() : -1;
  };
  // Created on purpose out of list order: a has the lowest id and sort_order 0, yet it is listed
  // last because output follows input. Between the two inputs, c with sort_order 1 comes before b
  // with 5, although b is older.
  auto a = collega(*sif1, *dev_out, "output", 0, nullptr);
  auto b = collega(*sif1, *dev_in, "input", 5, 3.5);
  auto c = collega(*sif1, *dev_in, "input", 1, nullptr);
  // The link of the second SIF must not appear in the filtered lists; only the unfiltered count of
  // 4 includes it.
  collega(*sif2, *dev_in, "input", 0, nullptr);
  ASSERT_FALSE(HasFailure());

  auto ids = [](const std::vector<Json>& righe) {
    std::vector<std::int64_t> out;
    for (const auto& r : righe) out.push_back(r["id"].get<std::int64_t>());
    return out;
  };
  Json per_sif = {{"sif_id", (*sif1)["id"]}};
  auto r = entita_elenca(p.c(), "sif_device", &per_sif);
  VLM_ATTESO_OK(r);
  EXPECT_EQ(ids(*r), (std::vector<std::int64_t>{c, b, a}));  // subsystem, sort_order, id
  // A filter value is converted to the column's type like written data, so the id sent as text
  // selects the same rows as the number.
  Json testo_intero = {{"sif_id", std::to_string((*sif1)["id"].get<std::int64_t>())}};
  EXPECT_EQ(ids(*entita_elenca(p.c(), "sif_device", &testo_intero)), ids(*r));
  // A null filter has to be turned into an IS NULL test, since in SQL a comparison with = NULL is
  // never true. Of the three links of this SIF, b has a trip_value and drops out.
  Json nullo = {{"trip_value", nullptr}, {"sif_id", (*sif1)["id"]}};
  EXPECT_EQ(ids(*entita_elenca(p.c(), "sif_device", &nullo)), (std::vector<std::int64_t>{c, a}));
  Json vuoto_reale = {{"trip_value", " "}};
  EXPECT_TRUE(entita_elenca(p.c(), "sif_device", &vuoto_reale)->empty());
  // A decimal comma is accepted in text: "3,5" becomes 3.5 and finds b.
  Json reale = {{"trip_value", "3,5"}};
  EXPECT_EQ(ids(*entita_elenca(p.c(), "sif_device", &reale)), (std::vector<std::int64_t>{b}));
  Json nessuno = json_oggetto();
  EXPECT_EQ(entita_elenca(p.c(), "sif_device", &nessuno)->size(), 4u);

  // Column names are matched with their exact case, so Sif_id is unknown although sif_id exists.
  // It is reported before zz because an upper-case S precedes the lower-case letters in byte
  // order.
  Json cattivi = {{"zz", 1}, {"Sif_id", 1}, {"sif_id", 1}};
  EXPECT_EQ(errore_di(entita_elenca(p.c(), "sif_device", &cattivi)),
            R"({"key":"db.unknown_field","params":{"field":"Sif_id"}})");
  Json non_numero = {{"sif_id", "uno"}};
  EXPECT_EQ(errore_di(entita_elenca(p.c(), "sif_device", &non_numero)),
            R"({"key":"db.not_a_number","params":{"field":"sif_id"}})");
  Json lista = Json::array();
  EXPECT_EQ(errore_di(entita_elenca(p.c(), "sif_device", &lista)), R"({"key":"json.object_expected"})");
  EXPECT_EQ(errore_di(entita_elenca(p.c(), "sif_devices", nullptr)),
            R"({"key":"db.unknown_entity","params":{"entity":"sif_devices"}})");

  // Rows read through the layer never carry the project's secret.
  auto progetti = entita_elenca(p.c(), "project", nullptr);
  VLM_ATTESO_OK(progetti);
  ASSERT_EQ(progetti->size(), 1u);
  EXPECT_FALSE((*progetti)[0].contains("sync_secret"));
}

// Sign-off columns: the generic create drops them, the generic update refuses a change and
// writes nothing, lets the stored value through unchanged; the workflow's own write passes.
TEST_F(EntitaScrittura, WorkflowColumnsChangeOnlyThroughTheirWorkflow) {
  // The create asks for operational and succeeds, but the row starts as design: the member is
  // dropped without an error, unlike in the updates below.
  const std::int64_t sif =
      crea("sif", J(R"({"sif_id":"SIF001","title":"Trip","sil_target":1,"status":"operational"})"));
  auto riga = entita_carica(p.c(), "sif", sif);
  VLM_ATTESO_OK(riga);
  EXPECT_EQ((*riga)["status"], "design");

  struct Caso {
    const char* dati;
    const char* errore;  // nullptr: accepted
  } casi[] = {
      {R"({"status":"validation"})", R"({"key":"db.protected_field","params":{"entity":"sif","field":"status"}})"},
      {R"({"title":"Other","status":"operational"})",
       R"({"key":"db.protected_field","params":{"entity":"sif","field":"status"}})"},
      {R"({"title":"Trip 2","status":" design"})",
       R"({"key":"db.protected_field","params":{"entity":"sif","field":"status"}})"},
      {R"({"title":"Trip 2","status":"design"})", nullptr},
  };
  // The four cases run on the same row, which the three refusals must leave as it was. The second
  // shows that a valid title isn't stored when status is refused with it. In the third, " design"
  // with a leading space counts as a change, as the value isn't trimmed. The fourth sends the
  // stored value and is accepted.
  for (const auto& k : casi) {
    auto prima = entita_carica(p.c(), "sif", sif);
    auto r = entita_aggiorna_esegui(p.c(), p.safety_engineer, "sif", sif, J(k.dati));
    if (k.errore) {
      EXPECT_EQ(errore_di(r), k.errore) << k.dati;
      // The whole row is compared with the copy read just before the call, so a refused update may
      // not even refresh a stamp.
      EXPECT_EQ(*entita_carica(p.c(), "sif", sif), *prima) << k.dati;
    } else {
      VLM_ATTESO_OK(r);
      EXPECT_EQ(((*r)["title"]), "Trip 2");
      EXPECT_EQ(((*r)["status"]), "design");
    }
  }
  EXPECT_FALSE(p.c().in_transazione());
  // The same user and the same column as in the refused cases, so the difference lies in the
  // function: entita_modifica doesn't apply the check on workflow columns that
  // entita_aggiorna_esegui does. Code that calls it has to decide for itself whether the change is
  // allowed.
  VLM_ATTESO_OK(entita_modifica(p.c(), p.safety_engineer, "sif", sif, J(R"({"status":"verification"})")));
  EXPECT_EQ((*entita_carica(p.c(), "sif", sif))["status"], "verification");
}
