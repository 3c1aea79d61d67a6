// The calculation input of a SIF read from a real project file: the strict readings of
// stored values (absent against zero, values of the wrong type), the subsystems with
// their devices, quantities, tags, votings and β, composites aggregated from their
// components, the SIF's proof-test interval beside the devices' own, and missing rows.
#include "ingresso_prova.h"

#include "calc/valuta.h"
#include "sif/ingresso.h"

#include <cmath>
#include <limits>

using namespace vlm;
using namespace vlm::prove;
using sif::json_campo_intero;
using sif::json_campo_reale;

namespace {

// Gives these tests a suite name of their own. The row-writing helpers and the connection c are
// inherited, and GoogleTest builds a new fixture object for each test, so the helpers' counters
// start again from zero.
class Ingresso : public IngressoProva {};

// One stored value goes through all three readers, because each accepts different types. Text
// comes only from strings, a real only from numbers, and an integer from numbers and booleans, so
// true gives 1 as an integer but no real.
TEST(LettureRiga, TextNumberAndIntegerReadingsOfOneMember) {
  // The numeric expectations are optional so that a case can tell absent from zero: a stored 0
  // must give 0.0 and 0, while null must give neither.
  struct Caso {
    Json valore;
    std::string testo;
    std::optional<double> reale;
    std::optional<std::int64_t> intero;
  };
  // These cover the integer reader's edges. Fractions are cut toward zero (-12.9 gives -12), NaN
  // gives 0, and values beyond 64 bits stop at the nearest limit. A bare C++ cast of 1e30 to a
  // 64-bit integer would be undefined behaviour.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::int64_t massimo = std::numeric_limits<std::int64_t>::max();
  const std::int64_t minimo = std::numeric_limits<std::int64_t>::min();
  const Caso casi[] = {
      {nullptr, "", std::nullopt, std::nullopt},
      {"  2oo3 \xC2\xA0", "2oo3", std::nullopt, std::nullopt},  // no-break space trimmed too
      {"12", "12", std::nullopt, std::nullopt},                 // numeric text is no number
      {true, "", std::nullopt, 1},
      {false, "", std::nullopt, 0},
      {0, "", 0.0, 0},
      {-7, "", -7.0, -7},
      {12.9, "", 12.9, 12},
      {-12.9, "", -12.9, -12},
      {nan, "", nan, 0},
      {1e30, "", 1e30, massimo},
      {-1e30, "", -1e30, minimo},
      {std::uint64_t{18446744073709551615u}, "", 18446744073709551615.0, massimo},
      {Json::array({1}), "", std::nullopt, std::nullopt},
  };
  for (const Caso& caso : casi) {
    const Json riga = {{"v", caso.valore}};
    EXPECT_EQ(json_testo_rifilato(riga, "v"), caso.testo) << caso.valore.dump();
    const auto reale = json_campo_reale(riga, "v");
    // Presence is asserted first because the block below dereferences both optionals.
    ASSERT_EQ(reale.has_value(), caso.reale.has_value()) << caso.valore.dump();
    // NaN is unequal even to itself, so an equality check would fail on a correct reading. For
    // that case only the presence of a value is checked.
    if (reale && !std::isnan(*caso.reale)) {
      EXPECT_EQ(*reale, *caso.reale) << caso.valore.dump();
    }
    EXPECT_EQ(json_campo_intero(riga, "v"), caso.intero) << caso.valore.dump();
  }
  // A missing member and a row that is no object read as absent.
  EXPECT_EQ(json_testo_rifilato(Json::object(), "v"), "");
  EXPECT_EQ(json_campo_intero(Json::array(), "v"), std::nullopt);
  EXPECT_EQ(json_campo_reale(Json(3), "v"), std::nullopt);
}

TEST(LettureRiga, SystemColumnsRemovedEverythingElseKept) {
  // The row mixes the five columns to drop with three to keep. sif_id must stay although it looks
  // like an identifier, and description must stay although it is null.
  const Json riga = {{"id", 4},         {"global_uid", "u"}, {"created_at", "t"}, {"updated_at", "t"},
                     {"updated_by", 1}, {"sif_id", "SIF-1"}, {"title", "Trip"},   {"description", nullptr}};
  // The remaining members keep their order.
  EXPECT_EQ(sif::riga_campi_sistema_rimuovi(riga).dump(), R"({"sif_id":"SIF-1","title":"Trip","description":null})");
  EXPECT_EQ(sif::riga_campi_sistema_rimuovi(Json::object()), Json::object());
}

// Each case writes its SET text to a new device row, reads the row back and converts it. SQLite
// keeps text that does not convert, such as '150 FIT', as text even in a numeric column, so the
// reader really does meet values of the wrong type.
TEST_F(Ingresso, StoredDeviceRowReadStrictly) {
  struct Caso {
    const char* assegnazioni;
    // A function per case lets it check just the fields it sets, instead of repeating the
    // expectations for a complete device.
    std::function<void(const DispositivoCalcolo&)> verifica;
  };
  const Caso casi[] = {
      // Defaults of the schema: rates stored as 0 are present, absent columns are absent.
      {"",
       [](const DispositivoCalcolo& d) {
         EXPECT_EQ(d.manufacturer, "Acme");
         EXPECT_TRUE(d.arch_type);
         EXPECT_FALSE(d.route);
         EXPECT_EQ(d.hft, 0);
         EXPECT_EQ(d.lambda_du, 0.0);
         EXPECT_EQ(d.sff_hft0, std::nullopt);
         EXPECT_EQ(d.mtbf_hours, std::nullopt);
         EXPECT_EQ(d.proof_test_coverage, std::nullopt);
         EXPECT_EQ(d.test_interval, 12);
         EXPECT_EQ(d.sff_sil, 1);
         EXPECT_EQ(d.sil_capable, 2);
         EXPECT_FALSE(d.sff_sil_manual);
         EXPECT_FALSE(d.is_composite);
       }},
      {"lambda_du = NULL, lambda_sd = 0, test_interval = NULL",
       [](const DispositivoCalcolo& d) {
         // A null rate and a rate of zero must stay distinct: λDU becomes absent here, while the
         // λSD set to 0 is present as 0.0.
         EXPECT_EQ(d.lambda_du, std::nullopt);
         EXPECT_EQ(d.lambda_sd, 0.0);
         EXPECT_EQ(d.test_interval, std::nullopt);
       }},
      // Text is not a number here: absent, and pfd_value falls back to 0.
      {"lambda_du = '150 FIT', pfd_value = 'n/a', test_interval = 'yearly', sil_capable = 'three', hft = 'one'",
       [](const DispositivoCalcolo& d) {
         EXPECT_EQ(d.lambda_du, std::nullopt);
         EXPECT_EQ(d.pfd_value, 0.0);
         EXPECT_EQ(d.test_interval, std::nullopt);
         EXPECT_EQ(d.sil_capable, std::nullopt);
         // Unlike the other unreadable integers in this case, hft does not become absent but falls
         // back to 0.
         EXPECT_EQ(d.hft, 0);
       }},
      {"test_interval = 18.7, hft = 1.9, lambda_dd = 40",
       [](const DispositivoCalcolo& d) {
         // Fractions are cut, not rounded: 18.7 months gives 18 and an hft of 1.9 gives 1.
         EXPECT_EQ(d.test_interval, 18);
         EXPECT_EQ(d.hft, 1);
         EXPECT_EQ(d.lambda_dd, 40.0);
       }},
      // Small integers only from 0 to 255.
      {"sff_sil = 0, sil_capable = 300",
       [](const DispositivoCalcolo& d) {
         EXPECT_EQ(d.sff_sil, 0);
         // Narrowing 300 to eight bits would wrap it to 44, and -1 in the next case to 255. Both
         // have to be rejected before any narrowing, while a real 255 is still accepted.
         EXPECT_EQ(d.sil_capable, std::nullopt);
       }},
      {"sff_sil = -1, sil_capable = 255",
       [](const DispositivoCalcolo& d) {
         EXPECT_EQ(d.sff_sil, std::nullopt);
         EXPECT_EQ(d.sil_capable, 255);
       }},
      // Flags only at exactly 1.
      {"sff_sil_manual = 2, is_composite = 'yes'",
       [](const DispositivoCalcolo& d) {
         EXPECT_FALSE(d.sff_sil_manual);
         EXPECT_FALSE(d.is_composite);
       }},
      {"sff_sil_manual = 1", [](const DispositivoCalcolo& d) { EXPECT_TRUE(d.sff_sil_manual); }},
      {"arch_type = ' A ', route = '2H', manufacturer = '  Emerson  '",
       [](const DispositivoCalcolo& d) {
         // Here false stands for type A and true for route 2H, so the two flags run in opposite
         // directions. Both texts are trimmed before the comparison, but case counts: the next
         // case shows that 'a' and '2h' do not match.
         EXPECT_FALSE(d.arch_type);
         EXPECT_TRUE(d.route);
         EXPECT_EQ(d.manufacturer, "Emerson");
       }},
      {"arch_type = 'a', route = '2h'",
       [](const DispositivoCalcolo& d) {
         EXPECT_TRUE(d.arch_type);
         EXPECT_FALSE(d.route);
       }},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.assegnazioni);
    // A new row per case keeps one case's SET from leaking into the next.
    const std::int64_t id = dispositivo(caso.assegnazioni);
    caso.verifica(sif::dispositivo_da_riga(leggi(id)));
  }
}

// The helper fills in only the identifiers, the title, the dates and a SIL target of 2. Every
// other value checked here therefore comes from a column default or from the reader's own
// fallback.
TEST_F(Ingresso, SifWithoutDevicesHasThreeEmptySubsystemsAndDefaults) {
  const std::int64_t id = sif();
  auto r = sif::sif_ingresso_leggi(c, id);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  // Looping over the three members holds input, logic and output to the same defaults, so a column
  // name mixed up for one subsystem has a chance to show.
  for (const IngressoSottosistema* s : {&r->input, &r->logic, &r->output}) {
    EXPECT_TRUE(s->dispositivi.empty());
    EXPECT_EQ(s->voting, "1oo1");
    EXPECT_EQ(s->beta_factor, 0.05);
    EXPECT_EQ(s->beta_d, std::nullopt);
    EXPECT_FALSE(s->sc_independence);
  }
  EXPECT_FALSE(r->demand_mode);
  EXPECT_FALSE(r->pfd_model);
  EXPECT_EQ(r->proof_test_interval, std::nullopt);
  EXPECT_EQ(r->mission_time_years, std::nullopt);
  EXPECT_EQ(r->mttr_hours, std::nullopt);
  EXPECT_TRUE(r->detected_failures_trip);
  // This 2 is the value the helper stored. The reader's own fallback is 1, as the unreadable
  // targets in the next test show.
  EXPECT_EQ(r->sil_target, 2);
  EXPECT_EQ(r->sc_justification, "");
}

TEST_F(Ingresso, StoredSifColumnsReadStrictly) {
  struct Caso {
    const char* assegnazioni;
    std::function<void(const IngressoSif&)> verifica;
  };
  // Fallbacks differ by column. sil_target becomes 1 for -1, 300 or text but keeps a stored 0.
  // detected_failures_trip is false at 0, while 5 and 'no' both read as true. demand_mode is
  // trimmed but case-sensitive, so ' high ' matches and 'HIGH' does not.
  const Caso casi[] = {
      {"demand_mode = ' high '", [](const IngressoSif& i) { EXPECT_TRUE(i.demand_mode); }},
      {"demand_mode = 'HIGH'", [](const IngressoSif& i) { EXPECT_FALSE(i.demand_mode); }},
      {"pfd_model = 'extended', mission_time_years = 20, mttr_hours = 0",
       [](const IngressoSif& i) {
         EXPECT_TRUE(i.pfd_model);
         EXPECT_EQ(i.mission_time_years, 20.0);
         // A stored 0 hours is a present value. The text '8 h' in the next case is absent instead,
         // with no attempt to read its leading digit.
         EXPECT_EQ(i.mttr_hours, 0.0);
       }},
      {"pfd_model = 'simplified', mttr_hours = '8 h'",
       [](const IngressoSif& i) {
         EXPECT_FALSE(i.pfd_model);
         EXPECT_EQ(i.mttr_hours, std::nullopt);
       }},
      {"proof_test_interval = 12.9", [](const IngressoSif& i) { EXPECT_EQ(i.proof_test_interval, 12); }},
      {"proof_test_interval = 0", [](const IngressoSif& i) { EXPECT_EQ(i.proof_test_interval, 0); }},
      {"detected_failures_trip = 0", [](const IngressoSif& i) { EXPECT_FALSE(i.detected_failures_trip); }},
      {"detected_failures_trip = 5", [](const IngressoSif& i) { EXPECT_TRUE(i.detected_failures_trip); }},
      {"detected_failures_trip = 'no'", [](const IngressoSif& i) { EXPECT_TRUE(i.detected_failures_trip); }},
      {"sil_target = 0", [](const IngressoSif& i) { EXPECT_EQ(i.sil_target, 0); }},
      {"sil_target = -1", [](const IngressoSif& i) { EXPECT_EQ(i.sil_target, 1); }},
      {"sil_target = 300", [](const IngressoSif& i) { EXPECT_EQ(i.sil_target, 1); }},
      {"sil_target = 'tre'", [](const IngressoSif& i) { EXPECT_EQ(i.sil_target, 1); }},
      {"sil_target = 4", [](const IngressoSif& i) { EXPECT_EQ(i.sil_target, 4); }},
      {"sc_justification = '  independent channels  '",
       [](const IngressoSif& i) { EXPECT_EQ(i.sc_justification, "independent channels"); }},
      {"input_voting = '2oo3 ', logic_voting = '', output_voting = '  '",
       [](const IngressoSif& i) {
         // Votings are trimmed, and one that is empty after trimming becomes 1oo1, so the
         // calculation input does not carry a blank voting.
         EXPECT_EQ(i.input.voting, "2oo3");
         EXPECT_EQ(i.logic.voting, "1oo1");
         EXPECT_EQ(i.output.voting, "1oo1");
       }},
      {"input_beta_factor = 'x', logic_beta_factor = 0, output_beta_factor = 0.1",
       [](const IngressoSif& i) {
         // Only an unreadable β takes the 0.05 default. A stored 0 is kept as 0, so the fallback
         // must test for absence and not for zero.
         EXPECT_EQ(i.input.beta_factor, 0.05);
         EXPECT_EQ(i.logic.beta_factor, 0.0);
         EXPECT_EQ(i.output.beta_factor, 0.1);
       }},
      {"input_beta_d = NULL, logic_beta_d = 0, output_beta_d = 0.02",
       [](const IngressoSif& i) {
         // beta_d has no default, unlike the β factor: null stays absent, and 0 remains a
         // separate, present value.
         EXPECT_EQ(i.input.beta_d, std::nullopt);
         EXPECT_EQ(i.logic.beta_d, 0.0);
         EXPECT_EQ(i.output.beta_d, 0.02);
       }},
      {"input_sc_independence = 1, logic_sc_independence = 2, output_sc_independence = 0",
       [](const IngressoSif& i) {
         // This flag is true only at exactly 1, so 2 reads as false. detected_failures_trip works
         // the other way round, where 5 reads as true.
         EXPECT_TRUE(i.input.sc_independence);
         EXPECT_FALSE(i.logic.sc_independence);
         EXPECT_FALSE(i.output.sc_independence);
       }},
  };
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.assegnazioni);
    auto r = sif::sif_ingresso_leggi(c, sif(caso.assegnazioni));
    // The result is asserted before the dereference below, and errore_di puts the error in the
    // failure message.
    ASSERT_TRUE(r.ok()) << errore_di(r);
    caso.verifica(*r);
  }
}

TEST_F(Ingresso, NullAndMissingMembersOfASifRowTakeTheirDefaults) {
  // Columns the schema keeps NOT NULL, read from a row object that holds nulls.
  const Json riga = {{"id", nullptr},           {"demand_mode", nullptr},       {"pfd_model", nullptr},
                     {"input_voting", nullptr}, {"input_beta_factor", nullptr}, {"detected_failures_trip", nullptr},
                     {"sil_target", nullptr},   {"sc_justification", 3}};
  // The row object is handed over directly, so it can hold nulls where the table would not. It
  // also has no logic_ or output_ members at all, and the build must still succeed.
  auto r = sif::sif_ingresso_da_riga(c, riga);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  EXPECT_FALSE(r->demand_mode);
  EXPECT_FALSE(r->pfd_model);
  EXPECT_EQ(r->input.voting, "1oo1");
  EXPECT_EQ(r->input.beta_factor, 0.05);
  EXPECT_TRUE(r->detected_failures_trip);
  EXPECT_EQ(r->sil_target, 1);
  // The number 3 is not turned into the text "3": a value that is not a string reads as empty.
  EXPECT_EQ(r->sc_justification, "");
}

TEST_F(Ingresso, DevicesOfEachSubsystemInSortOrderWithTheirOwnQuantityAndTags) {
  const std::int64_t s = sif("input_voting = '1oo2', output_beta_factor = 0.1");
  const std::int64_t pt = dispositivo("lambda_du = 100");
  const std::int64_t plc = dispositivo("lambda_du = 5, device_type = 'logic'");
  const std::int64_t xv = dispositivo("lambda_du = 300, device_type = 'output'");
  // The same transmitter twice, the later row sorted first; ties go by id.
  assegna(s, pt, "input", 1, "PT-102", 2);
  // Quantity and tags belong to the assignment and not to the device, so one transmitter appears
  // twice with different values. This row was inserted second but has sort_order 1 against 2, so
  // it must come out first.
  assegna(s, pt, "input", 3, " PT-101 , PT-103 ,", 1);
  assegna(s, plc, "logic", 1, "", 0);
  assegna(s, xv, "output", 2, "XV-1", 5);
  // The transmitter's device_type is 'input', yet this row must land under output: the
  // assignment's subsystem decides. Both output rows have sort_order 5, so XV-1 comes first by its
  // lower id.
  assegna(s, pt, "output", 1, "PT-9", 5);
  // Another SIF's rows are not read.
  assegna(sif(), xv, "input", 1, "XV-OTHER", 0);

  auto r = sif::sif_ingresso_leggi(c, s);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  ASSERT_EQ(r->input.dispositivi.size(), 2u);
  EXPECT_EQ(r->input.dispositivi[0].tag_numbers, " PT-101 , PT-103 ,");  // exactly as stored
  EXPECT_EQ(r->input.dispositivi[0].quantity, 3);
  EXPECT_EQ(r->input.dispositivi[1].tag_numbers, "PT-102");
  EXPECT_EQ(r->input.dispositivi[1].quantity, 1);
  EXPECT_EQ(r->input.dispositivi[1].lambda_du, 100.0);
  EXPECT_EQ(r->input.voting, "1oo2");
  ASSERT_EQ(r->logic.dispositivi.size(), 1u);
  EXPECT_EQ(r->logic.dispositivi[0].lambda_du, 5.0);
  ASSERT_EQ(r->output.dispositivi.size(), 2u);
  EXPECT_EQ(r->output.dispositivi[0].tag_numbers, "XV-1");
  EXPECT_EQ(r->output.dispositivi[0].quantity, 2);
  EXPECT_EQ(r->output.dispositivi[1].tag_numbers, "PT-9");
  EXPECT_EQ(r->output.beta_factor, 0.1);

  // The subsystem alone, from the SIF's row object.
  auto uscita = sif::sottosistema_dispositivi_leggi(c, leggi(s, "sif"), "output");
  ASSERT_TRUE(uscita.ok()) << errore_di(uscita);
  EXPECT_EQ(uscita->dispositivi.size(), 2u);
  // The 0.1 shows that the output_ columns of the given row were used, since the 0.05 default
  // would appear otherwise.
  EXPECT_EQ(uscita->beta_factor, 0.1);
}

// The device stays at 12 months in both cases. Without a SIF interval the calculation uses 12 ×
// 720 = 8640 hours; with 24 months on the SIF it uses 24 × 720 = 17280.
TEST_F(Ingresso, SifProofTestIntervalReplacesTheDevicesOwnInTheCalculation) {
  const std::int64_t pt = dispositivo("lambda_du = 100, test_interval = 12");
  struct Caso {
    const char* assegnazioni;
    std::optional<std::int64_t> mesi_sif;
    double ore_dispositivo;
  } casi[] = {{"", std::nullopt, 12 * 720.0}, {"proof_test_interval = 24", 24, 24 * 720.0}};
  for (const Caso& caso : casi) {
    SCOPED_TRACE(caso.assegnazioni);
    const std::int64_t s = sif(caso.assegnazioni);
    assegna(s, pt, "input");
    auto r = sif::sif_ingresso_leggi(c, s);
    ASSERT_TRUE(r.ok()) << errore_di(r);
    EXPECT_EQ(r->proof_test_interval, caso.mesi_sif);
    // The reading keeps both intervals side by side, and the replacement shows only in the result
    // of sif_valuta. Overwriting the device's interval while reading would fail here in the second
    // case.
    EXPECT_EQ(r->input.dispositivi[0].test_interval, 12);  // the device keeps its own
    auto v = sif_valuta(*r);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v->ingresso.dispositivi[0].intervalloTestOre, caso.ore_dispositivo);
  }
}

TEST_F(Ingresso, CompositeEntersTheCalculationAggregatedFromItsComponents) {
  const std::int64_t a = dispositivo("lambda_du = 160, lambda_su = 200, arch_type = 'A', sff_hft0 = 0.86");
  const std::int64_t b = dispositivo("lambda_du = 110, lambda_dd = 40, arch_type = 'A', sff_hft0 = 0.95");
  // The composite's own λDU of 5 and λDD of 0 are there to be replaced by its components' sums, so
  // a result still holding them would show that no aggregation took place.
  const std::int64_t p = dispositivo("is_composite = 1, lambda_du = 5, lambda_dd = 0");
  componente(p, a);
  componente(p, b);
  // A composite without components keeps its own stored values.
  const std::int64_t vuoto = dispositivo("is_composite = 1, lambda_du = 7");
  // Components are read one level deep: this composite's own components are not expanded.
  const std::int64_t interno = dispositivo("is_composite = 1, lambda_du = 1");
  // This component has a λDU of 160 while the inner composite stores 1. Expanding a second level
  // would bring the 160 into the outer result, which is how the test tells the two behaviours
  // apart.
  componente(interno, a);
  const std::int64_t esterno = dispositivo("is_composite = 1");
  componente(esterno, interno, "quantity = 2, voting = '1oo2', beta_factor = 0.1");

  const std::int64_t s = sif();
  // Sort orders 0, 1 and 2 fix the positions that the indexed checks below rely on.
  assegna(s, p, "output", 1, "", 0);
  assegna(s, vuoto, "output", 1, "", 1);
  assegna(s, esterno, "output", 1, "", 2);
  auto r = sif::sif_ingresso_leggi(c, s);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  ASSERT_EQ(r->output.dispositivi.size(), 3u);
  // The components' rates add up: 160 + 110 = 270 for λDU and 0 + 40 = 40 for λDD.
  EXPECT_EQ(r->output.dispositivi[0].lambda_du, 270.0);
  EXPECT_EQ(r->output.dispositivi[0].lambda_dd, 40.0);
  // Both components are type A, so the composite becomes type A too, although its own row was left
  // at the column default, which reads as the other type.
  EXPECT_FALSE(r->output.dispositivi[0].arch_type);
  EXPECT_EQ(r->output.dispositivi[1].lambda_du, 7.0);

  // The outer composite equals its one component row laid over it, with that row's
  // own quantity, voting and β, the inner composite taken as stored (λDU 1 FIT).
  RigaComponente riga;
  riga.dispositivo = sif::dispositivo_da_riga(leggi(interno));
  riga.q_componente = 2;
  riga.v_componente = "1oo2";
  riga.b_componente = 0.1;
  // The expected device starts as the stored outer row and is then changed in place by the
  // aggregation.
  DispositivoCalcolo atteso = sif::dispositivo_da_riga(leggi(esterno));
  // A false result would leave the expected device unaggregated and make the comparisons below
  // meaningless, so the test stops there.
  ASSERT_TRUE(dispositivo_applica_composito(atteso, std::span<const RigaComponente>(&riga, 1)));
  // The expected figures come from the same aggregation function, not from numbers worked out by
  // hand. These checks therefore cover which rows and parameters the reading passes on, not the
  // formula itself.
  EXPECT_EQ(r->output.dispositivi[2].lambda_du, atteso.lambda_du);
  EXPECT_EQ(r->output.dispositivi[2].pfd_value, atteso.pfd_value);
}

TEST_F(Ingresso, MissingRowsEndTheBuildWithNotFound) {
  EXPECT_EQ(errore_di(sif::sif_ingresso_leggi(c, 999)), R"({"key":"db.not_found","params":{"entity":"sif","id":999}})");

  const std::int64_t a = dispositivo("lambda_du = 10");
  const std::int64_t p = dispositivo("is_composite = 1");
  componente(p, a);
  const std::int64_t s = sif();
  // The intact input device shows that a readable subsystem does not hide a failure found in a
  // later one.
  assegna(s, dispositivo(), "input");
  assegna(s, p, "output");
  // The helper turns foreign keys off for the delete, so the component row stays behind and points
  // to nothing. SQLite ignores that switch inside an open transaction, so this step has to run
  // outside one.
  rimuovi_dispositivo(a);
  // The error must name the missing component's id, not the id of the composite that refers to it.
  EXPECT_EQ(errore_di(sif::sif_ingresso_leggi(c, s)),
            R"({"key":"db.not_found","params":{"entity":"device","id":)" + std::to_string(a) + "}}");

  // A second SIF repeats the check for a device assigned directly, apart from the broken composite
  // of the first one.
  const std::int64_t t = sif();
  const std::int64_t solo = dispositivo();
  assegna(t, solo, "logic");
  rimuovi_dispositivo(solo);
  EXPECT_EQ(errore_di(sif::sif_ingresso_leggi(c, t)),
            R"({"key":"db.not_found","params":{"entity":"device","id":)" + std::to_string(solo) + "}}");
}

TEST_F(Ingresso, ReadsInsideTheCallersTransactionAndWritesNothing) {
  const std::int64_t s = sif();
  const std::int64_t pt = dispositivo("lambda_du = 100");
  auto t = Transazione::inizia(c);
  ASSERT_TRUE(t.ok());
  assegna(s, pt, "input", 2, "PT-1");  // not yet committed
  // SQLite's total counts the rows inserted, updated or deleted since the connection was opened.
  // It is taken after the insert above; taken earlier, it would include that insert and the
  // comparison below would fail.
  const int cambi = sqlite3_total_changes(c.handle());
  auto r = sif::sif_ingresso_leggi(c, s);
  ASSERT_TRUE(r.ok()) << errore_di(r);
  ASSERT_EQ(r->input.dispositivi.size(), 1u);
  // The uncommitted row is visible because the reading runs on the same connection that wrote it.
  EXPECT_EQ(r->input.dispositivi[0].quantity, 2);
  EXPECT_EQ(sqlite3_total_changes(c.handle()), cambi);
  // The reading must neither commit nor roll back the transaction its caller opened.
  EXPECT_TRUE(c.in_transazione());
}

}  // namespace
