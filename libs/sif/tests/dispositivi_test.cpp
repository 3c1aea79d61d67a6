// Derived columns of a device row, written through the entity layer into a real project
// file: failure-rate figures, entered values that are kept or recomputed, refusals of
// impossible data, the SIL by architectural constraints and its manual override.
#include "prova_progetto.h"

#include "db/valori.h"

#include <cmath>

using namespace vlm;
using namespace vlm::prove;

namespace {

class Dispositivi : public ProgettoProva {};

TEST_F(Dispositivi, NewDeviceGetsItsDerivedReliabilityValues) {
  Json d = crea(semplice({{"lambda_du", 100}}));
  EXPECT_TRUE(vicino(d["pfd_value"], 4.32e-4));
  EXPECT_TRUE(vicino(d["lambda_du_hdm"], 100));
  EXPECT_TRUE(vicino(d["pfh_value_hdm"], 1e-7));
  EXPECT_TRUE(vicino(d["lambda_d"], 1e-7));
  EXPECT_TRUE(vicino(d["mtbf_hours"], 1e7));

  Json e = crea(semplice({{"lambda_dd", 300}, {"lambda_du", 100}, {"lambda_du_hdm", 50}}));
  EXPECT_TRUE(vicino(e["lambda_d"], 4e-7));
  EXPECT_TRUE(vicino(e["mtbf_hours"], 2.5e6));
  EXPECT_TRUE(vicino(e["pfh_value_hdm"], 5e-8));
}

TEST_F(Dispositivi, ProofTestIntervalAbsentCountsAsTwelveMonthsAndBelowOneIsRefused) {
  struct Caso {
    Json intervallo;
    double pfd;
  } casi[] = {{nullptr, 4.32e-4}, {1, 3.6e-5}, {36, 1.296e-3}};
  for (const auto& caso : casi) {
    Json d = crea(semplice({{"lambda_du", 100}, {"test_interval", caso.intervallo}}));
    EXPECT_TRUE(vicino(d["pfd_value"], caso.pfd)) << caso.intervallo.dump();
  }
  // An interval of no months would be read as 12 without a word: refused, naming the field.
  for (int mesi : {0, -3}) {
    auto r = entita_crea_esegui(c, attore_di(1), "device", semplice({{"lambda_du", 100}, {"test_interval", mesi}}));
    ASSERT_FALSE(r.ok()) << mesi;
    EXPECT_EQ(r.errore().key(), "validation.minimum");
    EXPECT_EQ(r.errore().params().at("field"), "test_interval");
    EXPECT_EQ(r.errore().params().at("min"), 1);
  }
}

TEST_F(Dispositivi, RequiredFieldsAreCheckedInOrder) {
  struct Caso {
    Json dati;
    const char* campo;
  } casi[] = {
      {{{"manufacturer", "Acme"}, {"model", "PT"}, {"sil_capable", 2}}, "device_type"},
      {{{"device_type", "input"}, {"manufacturer", "  "}, {"model", "PT"}, {"sil_capable", 2}}, "manufacturer"},
      {{{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", nullptr}, {"sil_capable", 2}}, "model"},
      {{{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "PT"}}, "sil_capable"},
      {{{"device_type", "input"}, {"manufacturer", "Acme"}, {"model", "PT"}, {"sil_capable", " "}}, "sil_capable"},
  };
  for (const auto& caso : casi) {
    auto r = entita_crea_esegui(c, attore_di(1), "device", caso.dati);
    ASSERT_FALSE(r.ok()) << caso.dati.dump();
    EXPECT_EQ(r.errore().key(), "validation.required");
    EXPECT_EQ(r.errore().params().at("field"), caso.campo);
  }
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device"), 0);

  // A composite takes its capability from its components: SIL 1 until it has some.
  Json composito = crea(
      {{"device_type", "output"}, {"manufacturer", " Acme "}, {"model", "\tValve set\u00a0"}, {"is_composite", 1}});
  EXPECT_EQ(composito["sil_capable"], 1);
  EXPECT_EQ(composito["manufacturer"], "Acme");
  EXPECT_EQ(composito["model"], "Valve set");
}

TEST_F(Dispositivi, WithoutDangerousRatesLambdaDIsZeroAndMtbfStaysAsGiven) {
  Json senza = crea(semplice({{"lambda_dd", 0}, {"lambda_du", 0}}));
  EXPECT_TRUE(vicino(senza["lambda_d"], 0));
  EXPECT_TRUE(senza["mtbf_hours"].is_null());
  EXPECT_TRUE(vicino(senza["pfd_value"], 0));
  EXPECT_TRUE(vicino(senza["pfh_value_hdm"], 0));

  Json data = crea(semplice({{"lambda_du", 0}, {"mtbf_hours", 50000}}));
  EXPECT_TRUE(vicino(data["mtbf_hours"], 50000));
}

TEST_F(Dispositivi, EnteredValuesAreKeptUnlessTheirSourcesChangeUnderThem) {
  const std::int64_t id = crea_id(semplice({{"lambda_du", 100}}));

  // Only λDU changes: PFD and PFH follow, the stored λDU HDM stays.
  Json d = aggiorna(id, {{"lambda_du", 200}});
  EXPECT_TRUE(vicino(d["pfd_value"], 8.64e-4));
  EXPECT_TRUE(vicino(d["lambda_du_hdm"], 100));
  EXPECT_TRUE(vicino(d["pfh_value_hdm"], 1e-7));

  // A PFD typed together with λDU is the user's value.
  d = aggiorna(id, {{"lambda_du", 300}, {"pfd_value", 2e-3}});
  EXPECT_TRUE(vicino(d["pfd_value"], 2e-3));
  // A later write that leaves PFD and its sources alone keeps it.
  d = aggiorna(id, {{"description", "Transmitter"}});
  EXPECT_TRUE(vicino(d["pfd_value"], 2e-3));
  // The interval changes under the stored PFD: it is computed again.
  d = aggiorna(id, {{"test_interval", 24}});
  EXPECT_TRUE(vicino(d["pfd_value"], 24 * 720 * 300e-9 * 0.5));

  // λDU HDM typed by the user drives the PFH; a typed PFH wins over it.
  d = aggiorna(id, {{"lambda_du_hdm", 40}});
  EXPECT_TRUE(vicino(d["pfh_value_hdm"], 4e-8));
  d = aggiorna(id, {{"pfh_value_hdm", 9e-9}});
  EXPECT_TRUE(vicino(d["pfh_value_hdm"], 9e-9));
}

TEST_F(Dispositivi, PfdEnteredAsTextIsReadWithADecimalComma) {
  Json d = crea(semplice({{"lambda_du", 100}, {"pfd_value", "1,5e-4"}}));
  EXPECT_TRUE(vicino(d["pfd_value"], 1.5e-4));
  Json e = crea(semplice({{"lambda_du", 100}, {"pfd_value", "n.d."}}));
  EXPECT_TRUE(vicino(e["pfd_value"], 4.32e-4));
}

TEST_F(Dispositivi, ImpossibleReliabilityDataIsRefusedAndNothingIsWritten) {
  struct Caso {
    Json extra;
    const char* chiave;
    const char* campo;  // the negative rate named, nullptr for a refusal without params
  } casi[] = {
      {{{"lambda_sd", -1}}, "validation.lambda_negative", "lambda_sd"},
      {{{"lambda_su", -0.5}}, "validation.lambda_negative", "lambda_su"},
      {{{"lambda_dd", -1}}, "validation.lambda_negative", "lambda_dd"},
      {{{"lambda_du", "-1"}, {"lambda_du_hdm", -1}}, "validation.lambda_negative", "lambda_du"},
      {{{"lambda_su", -1}, {"lambda_du", -1}}, "validation.lambda_negative", "lambda_su"},
      {{{"lambda_du_hdm", -1}}, "validation.lambda_du_hdm_negative", nullptr},
      {{{"diagnostic_test_interval_hours_hdm", -24}}, "validation.diagnostic_interval_negative", nullptr},
      {{{"pfd_value", -1e-4}}, "validation.pfd_negative", nullptr},
      {{{"pfd_value", "-1,0e-4"}}, "validation.pfd_negative", nullptr},
  };
  for (const auto& caso : casi) {
    auto r = entita_crea_esegui(c, attore_di(1), "device", semplice(caso.extra));
    EXPECT_EQ(chiave(r), caso.chiave) << caso.extra.dump();
    if (!r.ok()) {
      if (caso.campo) {
        EXPECT_EQ(json_scrivi(Json(r.errore().params())),
                  std::string(R"({"entity":"device","field":")") + caso.campo + R"("})")
            << caso.extra.dump();
      } else {
        EXPECT_TRUE(r.errore().params().empty());
      }
    }
  }
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device"), 0);

  // A composite's own PFD typed by hand is refused the same way.
  auto composito = entita_crea_esegui(c, attore_di(1), "device",
                                      {{"device_type", "output"},
                                       {"manufacturer", "Acme"},
                                       {"model", "Set"},
                                       {"is_composite", 1},
                                       {"pfd_value", -0.1}});
  EXPECT_EQ(chiave(composito), "validation.pfd_negative");

  // On an update the stored row stays as it was.
  const std::int64_t id = crea_id(semplice({{"lambda_du", 100}}));
  const Json prima = leggi(id);
  EXPECT_EQ(chiave(entita_aggiorna_esegui(c, attore_di(1), "device", id, {{"pfd_value", -2e-4}})),
            "validation.pfd_negative");
  EXPECT_EQ(chiave(entita_aggiorna_esegui(c, attore_di(1), "device", id, {{"lambda_du", -5}})),
            "validation.lambda_negative");
  EXPECT_TRUE(json_uguali(leggi(id), prima));
  // Zero is a valid rate.
  EXPECT_TRUE(vicino(aggiorna(id, {{"lambda_du", 0}})["pfd_value"], 0));
}

TEST_F(Dispositivi, TypedSffSilDifferentFromTheRuleMakesTheDeviceManual) {
  const Json architettura = {{"arch_type", "B"}, {"route", "1H"}, {"hft", 0}, {"sff_hft0", 0.55}};
  Json d = crea(semplice(architettura));
  EXPECT_EQ(d["sff_sil"], 0);
  EXPECT_EQ(d["sff_sil_manual"], 0);

  // The same value as the rule's stays automatic.
  d = aggiorna(d["id"].get<std::int64_t>(), {{"sff_sil", 0}});
  EXPECT_EQ(d["sff_sil_manual"], 0);

  d = aggiorna(d["id"].get<std::int64_t>(), {{"sff_sil", 2}});
  EXPECT_EQ(d["sff_sil"], 2);
  EXPECT_EQ(d["sff_sil_manual"], 1);
  // A manual value survives later changes of the data it would follow.
  d = aggiorna(d["id"].get<std::int64_t>(), {{"sff_hft0", 0.995}});
  EXPECT_EQ(d["sff_sil"], 2);
  // Back to automatic: the rule applies again.
  d = aggiorna(d["id"].get<std::int64_t>(), {{"sff_sil_manual", 0}});
  EXPECT_EQ(d["sff_sil"], 3);  // type B, HFT 0, SFF 99.5 %
  EXPECT_EQ(d["sff_sil_manual"], 0);

  // On a new row a manual flag sent as 0 counts as set by the user: the rule wins.
  Json extra = architettura;
  extra["sff_sil"] = 2;
  extra["sff_sil_manual"] = 0;
  Json nuovo = crea(semplice(extra));
  EXPECT_EQ(nuovo["sff_sil"], 0);
  EXPECT_EQ(nuovo["sff_sil_manual"], 0);
  // Without the flag the typed value makes it manual.
  extra.erase("sff_sil_manual");
  nuovo = crea(semplice(extra));
  EXPECT_EQ(nuovo["sff_sil"], 2);
  EXPECT_EQ(nuovo["sff_sil_manual"], 1);
  // A manual row sent as such keeps its value.
  extra["sff_sil"] = 3;
  extra["sff_sil_manual"] = 1;
  nuovo = crea(semplice(extra));
  EXPECT_EQ(nuovo["sff_sil"], 3);
}

TEST_F(Dispositivi, RoutesAndTypesGiveTheirSil) {
  struct Caso {
    Json architettura;
    int sil;
  } casi[] = {
      {{{"arch_type", "A"}, {"hft", 0}, {"sff_hft0", 0.5}}, 1},
      {{{"arch_type", "A"}, {"hft", 1}, {"sff_hft0", 0.95}}, 4},
      {{{"arch_type", "B"}, {"hft", 1}, {"sff_hft0", 0.6}}, 2},
      {{{"arch_type", "B"}, {"hft", 0}}, 0},  // no SFF counts as below 60 %
      {{{"route", "2H"}, {"hft", 0}}, 2},
      {{{"route", "2H"}, {"hft", 1}}, 3},
      {{{"route", "2H"}, {"hft", 2}}, 4},
  };
  for (const auto& caso : casi)
    EXPECT_EQ(crea(semplice(caso.architettura))["sff_sil"], caso.sil) << caso.architettura.dump();
}

TEST_F(Dispositivi, RecordReadingOfARow) {
  const Json riga = {{"manufacturer", " Acme "}, {"model", 7},          {"arch_type", "a"},     {"hft", "1"},
                     {"lambda_du", "2,5"},       {"lambda_dd", true},   {"test_interval", 6.0}, {"sff_sil", 300},
                     {"sil_capable", "3"},       {"is_composite", "0"}, {"sff_sil_manual", 1}};
  const DispositivoCalcolo d = sif::dispositivo_da_json(riga);
  EXPECT_EQ(d.manufacturer, "Acme");
  EXPECT_EQ(d.model, "");
  EXPECT_TRUE(d.arch_type);  // only "A" is type A
  EXPECT_FALSE(d.route);     // missing route is 1H
  EXPECT_EQ(d.hft, 1);
  EXPECT_EQ(d.lambda_du, 2.5);
  EXPECT_FALSE(d.lambda_dd.has_value());
  EXPECT_EQ(d.test_interval, 6);
  EXPECT_FALSE(d.sff_sil.has_value());
  EXPECT_EQ(d.sil_capable, Sil{3});
  EXPECT_FALSE(d.is_composite);
  EXPECT_TRUE(d.sff_sil_manual);
  EXPECT_EQ(d.pfd_value, 0.0);
}

TEST_F(Dispositivi, ChangedAndKeptValues) {
  const Json prima = {{"pfd_value", 1e-3}, {"lambda_du", 100}, {"test_interval", 12}, {"note", nullptr}};
  // A new row: any non-null value is a change.
  EXPECT_TRUE(sif::campo_cambiato(nullptr, prima, "pfd_value"));
  EXPECT_FALSE(sif::campo_cambiato(nullptr, prima, "note"));
  EXPECT_FALSE(sif::campo_cambiato(nullptr, prima, "assente"));
  // Null and blank text, and numbers within 1e-12, are the same value.
  Json dopo = prima;
  dopo["note"] = " ";
  dopo["lambda_du"] = "100,0";
  EXPECT_FALSE(sif::campo_cambiato(&prima, dopo, "note"));
  EXPECT_FALSE(sif::campo_cambiato(&prima, dopo, "lambda_du"));
  dopo["test_interval"] = 24;
  EXPECT_TRUE(sif::campo_cambiato(&prima, dopo, "test_interval"));

  EXPECT_TRUE(sif::valore_inserito_conserva(nullptr, prima, "pfd_value", "lambda_du", "test_interval"));
  EXPECT_FALSE(sif::valore_inserito_conserva(&prima, dopo, "pfd_value", "lambda_du", "test_interval"));
  dopo["pfd_value"] = 2e-3;
  EXPECT_TRUE(sif::valore_inserito_conserva(&prima, dopo, "pfd_value", "lambda_du", "test_interval"));
  dopo["pfd_value"] = "x";
  EXPECT_FALSE(sif::valore_inserito_conserva(&prima, dopo, "pfd_value", "lambda_du", "test_interval"));
}

TEST_F(Dispositivi, SameManufacturerAndModelIsOneDeviceOnlyInTheLibrary) {
  ASSERT_TRUE(c.esegui(R"SQL(
CREATE TABLE library_device (id INTEGER PRIMARY KEY, manufacturer TEXT NOT NULL, model TEXT NOT NULL,
  is_composite INTEGER NOT NULL DEFAULT 0, arch_type TEXT, route TEXT, hft INTEGER, sff_hft0 REAL,
  sff_sil INTEGER, sff_sil_manual INTEGER NOT NULL DEFAULT 0, updated_at TEXT);
CREATE TABLE library_component (id INTEGER PRIMARY KEY, parent_id INTEGER, device_id INTEGER,
  quantity INTEGER, voting TEXT, beta_factor REAL, sort_order INTEGER NOT NULL DEFAULT 0);
INSERT INTO library_device (id, manufacturer, model) VALUES (1, 'Acme', 'PT-100');
)SQL")
                  .ok());
  Json riga = semplice({{"manufacturer", " Acme"}, {"model", "PT-100"}});
  auto doppio = sif::dispositivo_completa_derivati(c, sif::TABELLE_LIBRERIA, nullptr, riga);
  ASSERT_EQ(chiave(doppio), "validation.duplicate_device");
  EXPECT_EQ(doppio.errore().params().at("manufacturer"), "Acme");
  EXPECT_EQ(doppio.errore().params().at("model"), "PT-100");

  // The library row itself, updated with its own id, passes.
  Json se_stesso = semplice({{"id", 1}, {"model", "PT-100"}});
  EXPECT_TRUE(sif::dispositivo_completa_derivati(c, sif::TABELLE_LIBRERIA, &se_stesso, se_stesso).ok());

  // A project may hold the same device type several times.
  ASSERT_TRUE(
      c.esegui("INSERT INTO device (global_uid, device_type, manufacturer, model, sil_capable, created_at, updated_at) "
               "VALUES ('d-x', 'input', 'Acme', 'PT-100', 2, 't', 't')")
          .ok());
  Json progetto = semplice({{"model", "PT-100"}});
  EXPECT_TRUE(sif::dispositivo_completa_derivati(c, sif::TABELLE_PROGETTO, nullptr, progetto).ok());

  // Any other pair of tables is refused before it reaches a statement.
  Json altra = semplice();
  EXPECT_EQ(chiave(sif::dispositivo_completa_derivati(c, {"device", "library_component"}, nullptr, altra)),
            "db.unknown_table");
  EXPECT_EQ(chiave(sif::componenti_leggi(c, {"sif", "device_component"}, 1)), "db.unknown_table");
}

TEST_F(Dispositivi, ACompositeIsOneLevelDeep) {
  const std::int64_t padre =
      crea_id({{"device_type", "output"}, {"manufacturer", "Acme"}, {"model", "Set"}, {"is_composite", 1}});
  const std::int64_t figlio = crea_id(semplice({{"device_type", "output"}, {"model", "XV"}}));
  ASSERT_TRUE(
      entita_crea_esegui(c, attore_di(1), "device_component", {{"parent_id", padre}, {"device_id", figlio}}).ok());
  const Json prima = leggi(figlio);
  EXPECT_EQ(chiave(entita_aggiorna_esegui(c, attore_di(1), "device", figlio, {{"is_composite", 1}})),
            "validation.nested_composite");
  EXPECT_TRUE(json_uguali(leggi(figlio), prima));
}

TEST_F(Dispositivi, CompositeWithoutComponentsIsCompletedFromItsOwnData) {
  Json d = crea({{"device_type", "output"},
                 {"manufacturer", "Acme"},
                 {"model", "Set"},
                 {"is_composite", 1},
                 {"lambda_dd", 50},
                 {"lambda_du", 100},
                 {"lambda_su", 200},
                 {"arch_type", "A"},
                 {"sff_hft0", 0.93}});
  EXPECT_TRUE(vicino(d["lambda_du"], 100));
  EXPECT_TRUE(vicino(d["lambda_su"], 200));
  EXPECT_TRUE(vicino(d["pfd_value"], 4.32e-4));
  EXPECT_TRUE(vicino(d["lambda_d"], 1.5e-7));
  EXPECT_TRUE(vicino(d["sff_hft0"], 0.93));
  EXPECT_EQ(d["arch_type"], "A");
  EXPECT_EQ(d["sff_sil"], 3);

  // Recomputing it changes nothing.
  const std::int64_t id = d["id"].get<std::int64_t>();
  ASSERT_TRUE(sif::dispositivo_ricalcola(c, attore_di(2), id).ok());
  EXPECT_TRUE(json_uguali(leggi(id), d));
}

}  // namespace
