// Composite devices kept in step with their components through the entity layer, and
// the bulk recalculation of the SIL by architectural constraints when a file is opened.
#include "prova_progetto.h"

#include "db/cascata.h"
#include "db/progetto.h"
#include "db/servizi_dispositivi.h"

#include <cmath>

using namespace vlm;
using namespace vlm::prove;

namespace {

// Exercises recalculation against a real project database: the helpers create devices and
// component rows, SQL statements plant stale values where a test needs them, and the assertions
// read back what was stored. Composites take rates, PFD and architecture from their components,
// either when an entity is written or when the bulk recalculation runs. Tests that watch for side
// effects first call dimentica, because building the fixture data leaves marks and stamps of its
// own. After that, dirty_entity, updated_at and updated_by show which rows the observed step
// touched.
class Compositi : public ProgettoProva {
 protected:
  // Keys in extra are copied over the defaults, so a test can replace a default as well as add
  // fields. The composite starts without components; its values are taken from them only once
  // componente adds rows.
  std::int64_t composito(const std::string& modello, Json extra = json_oggetto()) {
    Json d = {{"device_type", "output"}, {"manufacturer", "Acme"}, {"model", modello}, {"is_composite", 1}};
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    return crea_id(d);
  }
  // The row goes through the entity layer and not through plain SQL, because that write is what
  // recalculates the parent composite. It is made as actor 1, which lets a test use actor 2 for
  // the write it observes.
  std::int64_t componente(std::int64_t padre, std::int64_t dispositivo, Json extra = json_oggetto()) {
    Json d = {{"parent_id", padre}, {"device_id", dispositivo}};
    for (auto it = extra.begin(); it != extra.end(); ++it) d[it.key()] = it.value();
    auto r = entita_crea_esegui(c, attore_di(1), "device_component", d);
    // An ASSERT macro cannot be used in a function that returns a value, so a failure is recorded
    // here, the id becomes 0 and the test carries on.
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : errore_json(r.errore()).dump());
    return r.ok() ? (*r)["id"].get<std::int64_t>() : 0;
  }
  // A clean slate for observing the next write: no change marks, old stamps.
  void dimentica() {
    // Plain SQL bypasses the entity layer, so the reset itself leaves no marks or new stamps. It
    // has to come after the setup and before the observed write. A failed ASSERT leaves only this
    // helper, not the calling test.
    ASSERT_TRUE(c.esegui("DELETE FROM dirty_entity; UPDATE device SET updated_at = 'prima', updated_by = NULL").ok());
  }
  // Two output devices in series: 160 FIT type A with SFF 86 % and a 24-month interval,
  // 110 FIT type A with SFF 95 % on the default interval.
  std::pair<std::int64_t, std::int64_t> due_componenti() {
    // The stored SFF deliberately differs from the ratio of the rates, 200 / 360 or about 56 %.
    // The tests can therefore tell the architectural limit, which uses the stored 86 %, from the
    // composite's SFF, which is computed from the summed rates.
    const std::int64_t a = crea_id(semplice({{"device_type", "output"},
                                             {"lambda_su", 200},
                                             {"lambda_du", 160},
                                             {"arch_type", "A"},
                                             {"sff_hft0", 0.86},
                                             {"test_interval", 24},
                                             {"sil_capable", 3}}));
    const std::int64_t b = crea_id(semplice({{"device_type", "output"},
                                             {"lambda_sd", 10},
                                             {"lambda_su", 250},
                                             {"lambda_dd", 40},
                                             {"lambda_du", 110},
                                             {"arch_type", "A"},
                                             {"sff_hft0", 0.95},
                                             {"sil_capable", 2}}));
    return {a, b};
  }
};

TEST_F(Compositi, CompositeTakesItsValuesFromItsComponents) {
  auto [a, b] = due_componenti();
  // The initial lambda_du of 5 and sff_sil of 4 must both be replaced; the SIL may be overwritten
  // because sff_sil_manual is 0.
  const std::int64_t p = composito("Valve set", {{"lambda_du", 5}, {"sff_sil", 4}, {"sff_sil_manual", 0}});
  componente(p, a);
  componente(p, b);

  const Json d = leggi(p);
  EXPECT_TRUE(vicino(d["lambda_sd"], 10));
  EXPECT_TRUE(vicino(d["lambda_su"], 450));
  EXPECT_TRUE(vicino(d["lambda_dd"], 40));
  // Rates in series add up, in FIT: 160 + 110 = 270 for lambda_du, and 200 + 250 = 450 for
  // lambda_su.
  EXPECT_TRUE(vicino(d["lambda_du"], 270));
  EXPECT_TRUE(vicino(d["lambda_du_hdm"], 270));
  // lambda_d is per hour while the other rates are in FIT: (40 + 270) * 1e-9 = 3.1e-7.
  EXPECT_TRUE(vicino(d["lambda_d"], 3.1e-7));
  // Everything except lambda_du counts towards the SFF: 10 + 450 + 40 = 500 out of 770, about 65
  // %. It is not an average of the components' stored 86 % and 95 %.
  EXPECT_TRUE(vicino(d["sff_hft0"], 500.0 / 770.0));
  // Each component contributes lambda_du * T / 2 with its own interval, a month counting as 720
  // hours: 24 months give 17280 h and 12 give 8640 h. Using the composite's single interval of 12
  // for both would understate the first term.
  EXPECT_TRUE(vicino(d["pfd_value"], 160e-9 * 17280 / 2 + 110e-9 * 8640 / 2));
  EXPECT_TRUE(vicino(d["pfh_value_hdm"], 2.7e-7));
  EXPECT_EQ(d["arch_type"], "A");
  EXPECT_EQ(d["route"], "1H");
  EXPECT_EQ(d["hft"], 0);
  EXPECT_EQ(d["sff_sil"], 2);  // the weaker component (SFF 86 %) sets the limit
  EXPECT_EQ(d["sil_capable"], 2);
  // The shorter of the two component intervals, 24 and 12 months, becomes the composite's own.
  EXPECT_EQ(d["test_interval"], 12);

  auto aggregato = sif::dispositivo_aggrega_componenti(c, p);
  ASSERT_TRUE(aggregato.ok());
  ASSERT_TRUE(aggregato->has_value());
  EXPECT_EQ((*aggregato)->righe.size(), 2u);
  // The limiting flag follows the component order: the first row, with SFF 86 %, allows SIL 2 and
  // holds the set back, while the second, with 95 %, does not.
  EXPECT_TRUE((*aggregato)->architettura.componenti[0].limitante);
  EXPECT_FALSE((*aggregato)->architettura.componenti[1].limitante);
}

// The same component sits in two composites, in one of them after another component, and a third
// composite lacks it. This shows that parents are found through the component rows, whatever the
// position or the number of siblings.
TEST_F(Compositi, ChangingAComponentRecalculatesEveryCompositeContainingIt) {
  auto [a, b] = due_componenti();
  const std::int64_t p1 = composito("Set 1");
  const std::int64_t p2 = composito("Set 2");
  const std::int64_t p3 = composito("Set 3");
  componente(p1, a);
  componente(p2, b);
  componente(p2, a, {{"sort_order", 1}});
  componente(p3, b);
  // Kept from before the write, so the later comparison proves that the figure did not move, in
  // addition to the missing mark and the old stamp.
  const double pfd3 = leggi(p3)["pfd_value"].get<double>();
  dimentica();

  // Actor 2 differs from the actor of the setup, and dimentica has cleared updated_by, so a 2 on
  // the composites can only come from this write being passed on to them.
  const Json x = aggiorna(a, {{"lambda_du", 320}}, attore_di(2));
  EXPECT_TRUE(vicino(x["pfd_value"], 320e-9 * 17280 / 2));

  for (std::int64_t p : {p1, p2}) {
    const Json d = leggi(p);
    EXPECT_EQ(d["updated_by"], 2) << p;
    EXPECT_NE(d["updated_at"], "prima") << p;
    EXPECT_TRUE(segnato(p)) << p;
  }
  EXPECT_TRUE(vicino(leggi(p1)["pfd_value"], 320e-9 * 17280 / 2));
  // Only the term of the changed component moves: 320e-9 * 8640 + 110e-9 * 4320 is about 3.24e-3.
  EXPECT_TRUE(vicino(leggi(p2)["pfd_value"], 320e-9 * 17280 / 2 + 110e-9 * 8640 / 2));
  EXPECT_TRUE(vicino(leggi(p2)["lambda_du"], 430));
  // A composite without that component is left alone.
  EXPECT_FALSE(segnato(p3));
  EXPECT_EQ(leggi(p3)["updated_at"], "prima");
  EXPECT_TRUE(vicino(leggi(p3)["pfd_value"], pfd3));

  // A failed recalculation fails the write that caused it, and nothing of it stays.
  ASSERT_TRUE(c.esegui("CREATE TEMP TRIGGER ferma BEFORE UPDATE ON device WHEN NEW.id = " + std::to_string(p2) +
                       " BEGIN SELECT RAISE(ABORT, 'stop'); END")
                  .ok());
  const Json prima = leggi(a);
  // The trigger blocks only p2, so the update of the component itself would succeed on its own. It
  // must still be undone, along with whatever was recalculated for p1, otherwise components and
  // composites would disagree.
  EXPECT_FALSE(entita_aggiorna_esegui(c, attore_di(2), "device", a, {{"lambda_du", 999}}).ok());
  EXPECT_TRUE(json_uguali(leggi(a), prima));
  EXPECT_TRUE(vicino(leggi(p1)["pfd_value"], 320e-9 * 17280 / 2));
}

TEST_F(Compositi, DeletingAComponentRowRecomputesEveryCompositeAndAnEmptyOneKeepsItsValues) {
  auto [a, b] = due_componenti();
  const std::int64_t p1 = composito("Set 1");
  const std::int64_t p2 = composito("Set 2");
  const std::int64_t ca = componente(p1, a);
  const std::int64_t cb = componente(p1, b);
  // p2 does not contain the row deleted below through p1. Its stale values can therefore be
  // corrected only if a deletion recalculates composites beyond the parent of the deleted row.
  componente(p2, b);
  // Values of p2 left stale by an older program.
  ASSERT_TRUE(c.esegui("UPDATE device SET lambda_du = 999, pfd_value = 0.5 WHERE id = " + std::to_string(p2)).ok());
  dimentica();

  ASSERT_TRUE(entita_elimina_esegui(c, attore_di(2), "device_component", cb).ok());
  EXPECT_TRUE(vicino(leggi(p1)["lambda_du"], 160));
  EXPECT_TRUE(vicino(leggi(p1)["pfd_value"], 160e-9 * 17280 / 2));
  // The planted 999 is replaced by the 110 FIT of p2's only component, and the planted PFD of 0.5
  // by the figure derived from it.
  EXPECT_TRUE(vicino(leggi(p2)["lambda_du"], 110));
  EXPECT_TRUE(vicino(leggi(p2)["pfd_value"], 110e-9 * 8640 / 2));
  EXPECT_EQ(leggi(p2)["updated_by"], 2);
  EXPECT_TRUE(segnato(p2));

  // Without any component the composite keeps the rates and figures it had: it does not
  // become a device that never fails. Its SIL follows the rule from its own SFF.
  const Json prima = leggi(p1);
  ASSERT_TRUE(entita_elimina_esegui(c, attore_di(2), "device_component", ca).ok());
  const Json dopo = leggi(p1);
  // sff_sil is left out of this list on purpose: it does change, from the limit set by the
  // component's stored 86 % to the one given by the composite's own SFF.
  for (const char* campo : {"lambda_su", "lambda_du", "lambda_du_hdm", "lambda_d", "mtbf_hours", "pfd_value",
                            "pfh_value_hdm", "sff_hft0", "test_interval", "sil_capable"})
    EXPECT_TRUE(json_uguali(dopo[campo], prima[campo])) << campo << " " << dopo[campo].dump();
  EXPECT_TRUE(vicino(dopo["lambda_du"], 160));
  // 200 / 360 is about 56 %, below the 60 % step, which for type A without fault tolerance allows
  // SIL 1.
  EXPECT_EQ(dopo["sff_sil"], 1);  // type A, SFF 200 / 360
  auto aggregato = sif::dispositivo_aggrega_componenti(c, p1);
  ASSERT_TRUE(aggregato.ok());
  // No components is a successful result without a value, not an error; callers must check both
  // levels before reading the aggregate.
  EXPECT_FALSE(aggregato->has_value());
}

TEST_F(Compositi, ProofTestIntervalsAtOrBelowZeroAreIgnoredByTheAggregate) {
  // Such intervals are refused at a write; a file written before that may still hold them.
  const std::int64_t a = crea_id(semplice({{"device_type", "output"}, {"lambda_du", 100}}));
  const std::int64_t b = crea_id(semplice({{"device_type", "output"}, {"lambda_du", 100}}));
  // Written with SQL because the entity layer would refuse the value. One device gets a negative
  // interval and the other zero, to cover both sides of the limit.
  ASSERT_TRUE(comando_esegui(c, "UPDATE device SET test_interval = -6 WHERE id = ?1", {ValoreSql::di_intero(a)}).ok());
  ASSERT_TRUE(comando_esegui(c, "UPDATE device SET test_interval = 0 WHERE id = ?1", {ValoreSql::di_intero(b)}).ok());
  const std::int64_t p = composito("Set", {{"test_interval", 36}});
  componente(p, a);
  componente(p, b);
  const Json d = leggi(p);
  // Both components fall back to 12 months, 8640 h, and not to the 36 months of the composite: 2 *
  // 100e-9 * 4320 = 8.64e-4.
  EXPECT_TRUE(vicino(d["pfd_value"], 2 * 100e-9 * 8640 / 2));
  EXPECT_EQ(d["test_interval"], 36);  // no component has a usable interval: its own stays
}

TEST_F(Compositi, RecalculatingAMissingOrUnchangedDeviceWritesNothing) {
  // A device that does not exist is not an error for the recalculation, which simply has nothing
  // to do.
  EXPECT_TRUE(sif::dispositivo_ricalcola(c, attore_di(1), 999).ok());
  auto [a, b] = due_componenti();
  const std::int64_t p = composito("Set");
  componente(p, a);
  componente(p, b);
  dimentica();
  // The values are already in step, so neither the pass over all composites nor the one on a
  // single device may write. A write without a change would mark the rows as modified and replace
  // their stamps.
  ASSERT_TRUE(sif::compositi_ricalcola_tutti(c, attore_di(2)).ok());
  ASSERT_TRUE(sif::dispositivo_ricalcola(c, attore_di(2), a).ok());
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device WHERE updated_at <> 'prima'"), 0);

  // The statement has a placeholder but gets no value. SQLite on its own would treat it as NULL
  // and return no rows; the reading reports an error instead, so the mistake cannot pass for an
  // empty result.
  EXPECT_EQ(chiave(righe_leggi(c, "SELECT * FROM device WHERE id = ?1")), "db.error");
}

TEST_F(Compositi, BulkRecalculationBringsStoredSilsInLineOnceAndMarksWhatChanged) {
  auto [a, b] = due_componenti();
  // A manual SIL protects only sff_sil. The architecture fields of this composite are still taken
  // from its components, so it counts as changed below although its SIL stays 4.
  const std::int64_t manuale_composto = composito("Manual set", {{"sff_sil_manual", 1}, {"sff_sil", 4}});
  componente(manuale_composto, a);
  componente(manuale_composto, b);
  const std::int64_t vuoto = composito("Empty set", {{"arch_type", "A"}, {"sff_hft0", 0.95}});
  const std::int64_t vecchio = crea_id(semplice({{"arch_type", "B"}, {"sff_hft0", 0.55}}));
  const std::int64_t manuale = crea_id(semplice({{"sff_sil", 4}, {"sff_sil_manual", 1}}));
  // Already in line with the rule when it was created, so the bulk run must leave it alone; it
  // covers route 2H with a fault tolerance above zero.
  const std::int64_t giusto = crea_id(semplice({{"route", "2H"}, {"hft", 1}}));
  // Values left by an older program: stale architecture and SILs.
  ASSERT_TRUE(c.esegui("UPDATE device SET arch_type = 'B', route = '2H', hft = 2, sff_hft0 = 0.1 WHERE id = " +
                       std::to_string(manuale_composto) + "; UPDATE device SET sff_sil = 1 WHERE id IN (" +
                       std::to_string(vuoto) + ", " + std::to_string(vecchio) + ")")
                  .ok());
  dimentica();
  // dimentica leaves updated_by NULL. With 1 stored instead, the test can notice both a new user
  // and a value reset to NULL.
  ASSERT_TRUE(c.esegui("UPDATE device SET updated_by = 1").ok());

  auto n = sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_PROGETTO);
  ASSERT_TRUE(n.ok()) << n.errore().key();
  // The result counts the devices changed, not those examined: the manual composite for its
  // architecture, the empty set for its SIL going from 1 to 3, and the old device for its SIL
  // going from 1 to 0.
  EXPECT_EQ(*n, 3);
  const Json mc = leggi(manuale_composto);
  EXPECT_EQ(mc["arch_type"], "A");
  EXPECT_EQ(mc["route"], "1H");
  EXPECT_EQ(mc["hft"], 0);
  EXPECT_TRUE(vicino(mc["sff_hft0"], 500.0 / 770.0));
  EXPECT_EQ(mc["sff_sil"], 4);
  EXPECT_EQ(leggi(vuoto)["sff_sil"], 3);
  // Type B with SFF 55 % and no fault tolerance lies below 60 %, where no SIL is allowed; this is
  // stored as 0.
  EXPECT_EQ(leggi(vecchio)["sff_sil"], 0);
  EXPECT_EQ(leggi(manuale)["sff_sil"], 4);
  for (std::int64_t id : {manuale_composto, vuoto, vecchio}) {
    EXPECT_TRUE(segnato(id)) << id;
    EXPECT_NE(leggi(id)["updated_at"], "prima") << id;
  }
  for (std::int64_t id : {a, b, manuale, giusto}) {
    EXPECT_FALSE(segnato(id)) << id;
    EXPECT_EQ(leggi(id)["updated_at"], "prima") << id;
  }
  // The bulk run renews updated_at but keeps the last user, since no user edited the device. IS
  // NOT also counts rows where updated_by is NULL, which <> would miss.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device WHERE updated_by IS NOT 1"), 0);
  // Compares the whole list inside SQL, because conta returns a number. It checks at once that
  // there are no extra or duplicate marks and that they are written in the order in which the
  // devices were created.
  EXPECT_EQ(conta("SELECT group_concat(entity_id, ',') = '" + std::to_string(manuale_composto) + "," +
                  std::to_string(vuoto) + "," + std::to_string(vecchio) +
                  "' FROM (SELECT entity_id FROM dirty_entity ORDER BY rowid)"),
            1);

  // A second run right after changes nothing; so does the entity layer's entry point.
  dimentica();
  auto di_nuovo = sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_PROGETTO);
  ASSERT_TRUE(di_nuovo.ok());
  EXPECT_EQ(*di_nuovo, 0);
  EXPECT_TRUE(dispositivi_ricalcola_sff_sil(c, "device").ok());
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM device WHERE updated_at <> 'prima'"), 0);
  // The entity layer's entry point takes a table name and accepts only tables that hold devices;
  // another existing table is refused with a key of its own.
  EXPECT_EQ(chiave(dispositivi_ricalcola_sff_sil(c, "sif")), "db.unknown_table");
}

// Both devices need the same correction, from 2 to 0, and the trigger stops the second. The first
// must go back to 2 too, so that a file is never left half recalculated.
TEST_F(Compositi, BulkRecalculationIsAllOrNothing) {
  const std::int64_t primo = crea_id(semplice({{"arch_type", "B"}, {"sff_hft0", 0.55}}));
  const std::int64_t secondo = crea_id(semplice({{"arch_type", "B"}, {"sff_hft0", 0.55}}));
  ASSERT_TRUE(c.esegui("UPDATE device SET sff_sil = 2").ok());
  dimentica();
  ASSERT_TRUE(c.esegui("CREATE TEMP TRIGGER ferma BEFORE UPDATE ON device WHEN NEW.id = " + std::to_string(secondo) +
                       " BEGIN SELECT RAISE(ABORT, 'stop'); END")
                  .ok());
  EXPECT_FALSE(sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_PROGETTO).ok());
  // Without a transaction of the caller the function opens its own, and must close it on failure
  // as well, otherwise later writes on this connection would end up inside it.
  EXPECT_FALSE(c.in_transazione());
  EXPECT_EQ(leggi(primo)["sff_sil"], 2);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 0);

  // Inside a caller's transaction it leaves that transaction open and intact.
  ASSERT_TRUE(
      c.esegui("DROP TRIGGER ferma; BEGIN; INSERT INTO dirty_entity (entity, entity_id) VALUES ('sif', 7)").ok());
  auto n = sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_PROGETTO);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2);
  EXPECT_TRUE(c.in_transazione());
  // The rollback belongs to the caller and still undoes the recalculation. Had the function
  // committed, the first device would read 0 here.
  ASSERT_TRUE(c.esegui("ROLLBACK").ok());
  EXPECT_EQ(leggi(primo)["sff_sil"], 2);
}

TEST_F(Compositi, LibraryDevicesAreRecalculatedButNeverMarked) {
  // These tables are built by hand with only some of the device columns; updated_by, for instance,
  // is absent, so the library recalculation must not depend on it.
  ASSERT_TRUE(c.esegui(R"SQL(
CREATE TABLE library_device (id INTEGER PRIMARY KEY, device_type TEXT, manufacturer TEXT NOT NULL, model TEXT NOT NULL,
  is_composite INTEGER NOT NULL DEFAULT 0, arch_type TEXT NOT NULL DEFAULT 'B', route TEXT NOT NULL DEFAULT '1H',
  hft INTEGER NOT NULL DEFAULT 0, lambda_sd REAL, lambda_su REAL, lambda_dd REAL, lambda_du REAL, sff_hft0 REAL,
  sff_sil INTEGER, sff_sil_manual INTEGER NOT NULL DEFAULT 0, test_interval INTEGER, sil_capable INTEGER, updated_at TEXT);
CREATE TABLE library_component (id INTEGER PRIMARY KEY, parent_id INTEGER, device_id INTEGER,
  quantity INTEGER, voting TEXT, beta_factor REAL, sort_order INTEGER NOT NULL DEFAULT 0);
INSERT INTO library_device (id, manufacturer, model, is_composite, arch_type, lambda_su, lambda_du, sff_hft0, sff_sil, updated_at)
  VALUES (1, 'Acme', 'Set', 1, 'A', NULL, NULL, NULL, 4, 'prima'),
         (2, 'Acme', 'XV', 0, 'A', 900, 100, 0.9, 4, 'prima'),
         (3, 'Acme', 'SOV', 0, 'A', 900, 100, 0.9, 4, 'prima');
INSERT INTO library_component (id, parent_id, device_id, quantity, voting, sort_order) VALUES
  (1, 1, 2, 2, '1oo2', 0), (2, 1, 3, 1, '1oo1', 1);
)SQL")
                  .ok());
  ASSERT_TRUE(c.esegui("DELETE FROM dirty_entity").ok());
  auto n = sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_LIBRERIA);
  ASSERT_TRUE(n.ok()) << n.errore().key();
  EXPECT_EQ(*n, 3);
  // The 1oo2 pair tolerates one fault and would allow a higher SIL, so the single device in the
  // second row sets the limit. An SFF of exactly 90 % already belongs to the band that gives SIL
  // 3.
  EXPECT_EQ(conta("SELECT sff_sil FROM library_device WHERE id = 1"), 3);  // the 1oo1 type A row, SFF 90 %
  EXPECT_EQ(conta("SELECT sff_sil FROM library_device WHERE id = 2"), 3);
  // Every component has the same proportions, so quantities do not alter the ratio: 900 / 1000,
  // with the NULL rates counting as zero. Scaling by 1000 lets conta compare it as an integer.
  EXPECT_EQ(conta("SELECT round(sff_hft0 * 1000) FROM library_device WHERE id = 1"), 900);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM library_device WHERE updated_at = 'prima'"), 0);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity"), 0);
  EXPECT_TRUE(dispositivi_ricalcola_sff_sil(c, "library_device").ok());
  EXPECT_EQ(*sif::dispositivi_ricalcola_sff_sil(c, sif::TABELLE_LIBRERIA), 0);
}

TEST_F(Compositi, OpeningAProjectFileCorrectsStaleSils) {
  const std::int64_t vecchio = crea_id(semplice({{"arch_type", "B"}, {"sff_hft0", 0.55}}));
  ASSERT_TRUE(c.esegui("UPDATE device SET sff_sil = 3; DELETE FROM dirty_entity; "
                       "INSERT INTO safety_document (global_uid, kind, title, created_at, updated_at) VALUES "
                       "('sd-1', 'fsmp', 'FSMP', 't', 't'), ('sd-2', 'srs_overall', 'SRS', 't', 't')")
                  .ok());
  // The connection is released before the same path is opened again, so the values checked below
  // come from the file as the opening leaves it.
  c = Connessione();
  auto aperto = progetto_apri_db(percorso);
  ASSERT_TRUE(aperto.ok()) << errore_json(aperto.errore()).dump();
  c = std::move(aperto).valore();
  // The planted 3 becomes 0, the limit for type B with SFF 55 %, without any call to the
  // recalculation in the test: opening the file is enough.
  EXPECT_EQ(leggi(vecchio)["sff_sil"], 0);
  EXPECT_TRUE(segnato(vecchio));
}

TEST_F(Compositi, OpeningAProjectFileLeavesDevicesInStepUntouched) {
  auto [a, b] = due_componenti();
  const std::int64_t insieme = composito("Valve set");
  componente(insieme, a);
  componente(insieme, b);
  // Its SIL of 4 is above what the rule would give, so it would be rewritten at opening if the
  // manual flag were ignored.
  const std::int64_t manuale = crea_id(semplice({{"sff_sil", 4}, {"sff_sil_manual", 1}}));
  ASSERT_TRUE(c.esegui("INSERT INTO safety_document (global_uid, kind, title, created_at, updated_at) VALUES "
                       "('sd-1', 'fsmp', 'FSMP', 't', 't'), ('sd-2', 'srs_overall', 'SRS', 't', 't')")
                  .ok());
  dimentica();
  c = Connessione();
  auto aperto = progetto_apri_db(percorso);
  ASSERT_TRUE(aperto.ok()) << errore_json(aperto.errore()).dump();
  c = std::move(aperto).valore();
  for (std::int64_t id : {a, b, insieme, manuale}) {
    EXPECT_EQ(leggi(id)["updated_at"], "prima") << id;
    EXPECT_FALSE(segnato(id)) << id;
  }
  // Counts device marks only; the test makes no claim about what opening may mark for other
  // entities.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'device'"), 0);
}

}  // namespace
