#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "db/cascata.h"
#include "db/entita.h"
#include "db/registro.h"
#include "entita_prova.h"

using namespace vlm;
using prove::errore_di;

namespace {

Json J(const char* testo) { return json_leggi(testo).valore(); }

class EntitaScrittura : public ::testing::Test {
 protected:
  void SetUp() override { orologio_imposta_per_prove(&prove::orologio_a_scatti); }
  void TearDown() override { orologio_imposta_per_prove(nullptr); }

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
  crea_in("composito", "device",
          J(R"({"device_type":"input","manufacturer":"Acme","model":"Kit","sil_capable":2,"is_composite":1})"));
  crea_in("device_component", "device_component", {{"parent_id", id["composito"]}, {"device_id", id["device"]}});
  crea_in("sif", "sif", J(R"({"sif_id":"SIF001","title":"Alta pressione","sil_target":2})"));
  crea_in("sif_device", "sif_device", {{"sif_id", id["sif"]}, {"device_id", id["device"]}, {"subsystem", "input"}});
  {
    // Verification revisions are made by the SIF layer (their required columns are
    // protected from generic writes): stored through the unguarded insert.
    ASSERT_TRUE(p.c().esegui("BEGIN").ok());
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
  ASSERT_FALSE(HasFailure());

  // The fixed tables refuse create and delete with their keys, whoever asks.
  const std::map<std::string, std::string> fisse = {
      {"project", "SELECT id FROM project"},
      {"risk_matrix", "SELECT id FROM risk_matrix WHERE severity = 1 AND likelihood = 1"},
      {"lopa_target_frequency", "SELECT id FROM lopa_target_frequency WHERE severity = 1"},
      {"safety_document", "SELECT id FROM safety_document WHERE kind = 'fsmp'"},
  };
  for (const auto& [tabella, sql] : fisse) {
    id[tabella] = p.intero(sql);
    EXPECT_EQ(errore_di(entita_crea_esegui(p.c(), p.amministratore, tabella, json_oggetto())),
              R"({"key":"db.create_not_allowed","params":{"entity":")" + tabella + "\"}}");
    EXPECT_EQ(errore_di(entita_elimina_esegui(p.c(), p.amministratore, tabella, id[tabella])),
              R"({"key":"db.delete_not_allowed","params":{"entity":")" + tabella + "\"}}");
  }

  // Every create marked its row (once), and nothing else was marked.
  std::set<std::pair<std::string, std::int64_t>> creati;
  for (const auto& s : p.segnati()) creati.insert(s);
  EXPECT_EQ(creati.size(), id.size() - fisse.size());

  std::set<std::string> coperte;
  for (const auto& d : REGISTRO_ENTITA) {
    const std::string tabella(d.tabella);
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
    EXPECT_TRUE(json_uguali((*elenco)[0], *riga));

    // An update with no data still stamps and marks the row.
    p.svuota_segnati();
    auto aggiornata = entita_aggiorna_esegui(p.c(), p.amministratore, tabella, rowid, json_oggetto());
    VLM_ATTESO_OK(aggiornata);
    EXPECT_TRUE(p.segnato(tabella, rowid));
    if (riga->contains("updated_at")) EXPECT_GT((*aggiornata)["updated_at"], (*riga)["updated_at"]);
    if (riga->contains("updated_by")) EXPECT_EQ((*aggiornata)["updated_by"], admin);
    EXPECT_EQ((*aggiornata)["global_uid"], (*riga)["global_uid"]);
    if (riga->contains("created_at")) EXPECT_EQ((*aggiornata)["created_at"], (*riga)["created_at"]);
  }
  EXPECT_EQ(coperte.size(), 50u);

  // Delete every row, children first; each delete marks its row.
  std::vector<std::string> ordine;
  for (const auto& d : REGISTRO_ENTITA) {
    if (!d.fissa) ordine.emplace_back(d.tabella);
  }
  for (auto it = ordine.rbegin(); it != ordine.rend(); ++it) {
    SCOPED_TRACE(*it);
    p.svuota_segnati();
    VLM_ATTESO_OK(entita_elimina_esegui(p.c(), p.amministratore, *it, id[*it]));
    EXPECT_TRUE(p.segnato(*it, id[*it]));
    auto riga = riga_leggi(p.c(), *it, id[*it]);
    VLM_ATTESO_OK(riga);
    EXPECT_FALSE(riga->has_value());
  }
}
