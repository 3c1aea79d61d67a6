// The conformity check of a SIF read from a real project file: the systematic capability
// of plain and composite devices, the lists of each subsystem, the SIF's SRS with its
// optional values, a SIF without SRS, and stored values the reading refuses.
#include "ingresso_prova.h"

#include "calc/valuta.h"
#include "sif/conformita.h"
#include "sif/ingresso.h"

#include <algorithm>

using namespace vlm;
using namespace vlm::prove;

namespace {

// Checks the readers one at a time and then the whole path from stored rows to findings: input,
// evaluation, conformity check. The helpers write rows straight into the database, so a test can
// store values that the schema would refuse and see whether the reading turns them into an absent
// value, a default or an error. Findings are looked up by code and compared through their text
// parameters.
class ConformitaSif : public IngressoProva {
 protected:
  // An SRS for the SIF; `assegnazioni` is then SET without the schema's checks.
  void srs(std::int64_t sif_id, const std::string& assegnazioni = "") {
    const std::string n = std::to_string(sif_id);
    // The row is inserted with valid values first, so each test only has to name the columns it
    // alters. The SIF id is part of the uid and document number, which keeps them distinct when a
    // test creates several SRS.
    esegui(
        "INSERT INTO srs (global_uid, sif_id, document_number, title, sil_requirement, pfd_target, "
        "response_time_requirement, proof_test_interval, created_at, updated_at) VALUES ('srs-" +
        n + "', " + n + ", 'SRS-" + n + "', 'SRS', 2, 0.005, 2.5, 12, 'x', 'x')");
    if (!assegnazioni.empty()) esegui_senza_controlli("UPDATE srs SET " + assegnazioni + " WHERE sif_id = " + n);
  }

  std::optional<std::uint8_t> sc(std::int64_t dispositivo_id) {
    auto r = sif::capacita_sistematica_dispositivo(c, dispositivo_id);
    // The success check matters because a failed reading is returned as nullopt, the same value
    // that many cases expect.
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : std::nullopt;
  }

  // Each step needs the result of the one before it: the check receives both the input read from
  // the file and its evaluation. Only the check's own failure is turned into an empty Conformita.
  Conformita controlla(std::int64_t sif_id) {
    auto ingresso = sif::sif_ingresso_leggi(c, sif_id);
    EXPECT_TRUE(ingresso.ok()) << errore_di(ingresso);
    auto valutazione = sif_valuta(*ingresso);
    EXPECT_TRUE(valutazione.ok());
    auto r = sif::sif_conformita_controlla(c, sif_id, *ingresso, *valutazione);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? *r : Conformita{};
  }

  // Returns the first finding with that code, or null if there is none. The pointer refers to an
  // element of esito.controlli, so the caller must keep the Conformita in a variable for as long
  // as it uses the result.
  static const Controllo* trova(const Conformita& esito, std::string_view codice) {
    auto it = std::find_if(esito.controlli.begin(), esito.controlli.end(),
                           [&](const Controllo& k) { return k.codice == codice; });
    return it == esito.controlli.end() ? nullptr : &*it;
  }
};

TEST_F(ConformitaSif, SystematicCapabilityOfPlainAndCompositeDevices) {
  const std::int64_t sc3 = dispositivo("systematic_capability = 3");
  const std::int64_t sc2 = dispositivo("systematic_capability = 2");
  const std::int64_t sc_nessuna = dispositivo();
  struct Caso {
    const char* nome;
    std::int64_t id;
    std::optional<std::uint8_t> atteso;
  };
  const auto composito = [&](const std::string& proprie, std::vector<std::int64_t> componenti) {
    // The composite's own assignments come after is_composite = 1. The case with the flag stored
    // as text relies on this: the later assignment to the same column is the one that counts.
    const std::int64_t p = dispositivo("is_composite = 1" + (proprie.empty() ? "" : ", " + proprie));
    for (std::int64_t k : componenti) componente(p, k);
    return p;
  };
  // A stored number is cut to its integer part and kept only between 0 and 255, so 2.7 gives 2
  // while 300 and -1 give no value. A composite without a value of its own takes the lowest of its
  // components, but one component without a usable value leaves the whole composite without: 3 and
  // 256 give nothing, not 3.
  const Caso casi[] = {
      {"own value", sc3, 3},
      {"none stored", sc_nessuna, std::nullopt},
      {"zero is a value", dispositivo("systematic_capability = 0"), 0},
      {"real truncated", dispositivo("systematic_capability = 2.7"), 2},
      {"above 255", dispositivo("systematic_capability = 300"), std::nullopt},
      {"negative", dispositivo("systematic_capability = -1"), std::nullopt},
      {"text", dispositivo("systematic_capability = 'SC3'"), std::nullopt},
      {"components of a plain device ignored",
       [&] {
         // The component row exists, but without the composite flag it must have no effect,
         // otherwise the result would be 3.
         const std::int64_t d = dispositivo();
         componente(d, sc3);
         return d;
       }(),
       std::nullopt},
      {"composite's own value wins", composito("systematic_capability = 4", {sc2, sc_nessuna}), 4},
      {"composite: lowest component", composito("", {sc3, sc2}), 2},
      {"composite: a component without value", composito("", {sc3, sc_nessuna}), std::nullopt},
      {"composite without components", composito("", {}), std::nullopt},
      {"composite flag as text", composito("is_composite = 'true'", {sc3}), std::nullopt},
      {"composite with a component above 255", composito("", {sc3, dispositivo("systematic_capability = 256")}),
       std::nullopt},
      {"composite with a real component", composito("", {sc3, dispositivo("systematic_capability = 1.5")}), 1},
  };
  for (const Caso& caso : casi) EXPECT_EQ(sc(caso.id), caso.atteso) << caso.nome;

  // An unknown device is an error, unlike a known device without a value, which is a successful
  // empty result.
  EXPECT_EQ(errore_di(sif::capacita_sistematica_dispositivo(c, 999)),
            R"({"key":"db.not_found","params":{"entity":"device","id":999}})");
}

TEST_F(ConformitaSif, OneCapabilityPerAssignmentInSortOrder) {
  const std::int64_t s = sif();
  const std::int64_t sc3 = dispositivo("systematic_capability = 3");
  const std::int64_t sc1 = dispositivo("systematic_capability = 1");
  const std::int64_t nessuna = dispositivo();
  // The row with the highest sort order is inserted first, so plain insertion order would give 3,
  // 1, 3 instead of the expected 1, 3, 3.
  assegna(s, sc3, "input", 1, "", 2);
  assegna(s, sc1, "input", 1, "", 1);
  assegna(s, sc3, "input", 1, "", 1);  // listed twice, after the earlier row of equal order
  assegna(s, nessuna, "output");

  // The list has one entry per assignment: a subsystem without devices gives an empty list, while
  // a device without a value gives an entry that holds nothing.
  struct Caso {
    Sottosistema sottosistema;
    CapacitaSistematiche attese;
  } casi[] = {{Sottosistema::input, {1, 3, 3}}, {Sottosistema::logic, {}}, {Sottosistema::output, {std::nullopt}}};
  for (const Caso& caso : casi) {
    auto r = sif::capacita_sistematiche_sottosistema(c, s, caso.sottosistema);
    ASSERT_TRUE(r.ok()) << errore_di(r);
    EXPECT_EQ(*r, caso.attese) << sottosistema_testo(caso.sottosistema);
  }

  // The assignment still refers to the removed device. The reading fails and names it instead of
  // skipping the entry, which would make the list shorter than the assignments.
  rimuovi_dispositivo(nessuna);
  EXPECT_EQ(errore_di(sif::capacita_sistematiche_sottosistema(c, s, Sottosistema::output)),
            R"({"key":"db.not_found","params":{"entity":"device","id":)" + std::to_string(nessuna) + "}}");
}

TEST_F(ConformitaSif, RequirementsOfTheSrs) {
  const std::int64_t senza = sif();
  auto nessuna = sif::requisiti_srs_leggi(c, senza);
  ASSERT_TRUE(nessuna.ok()) << errore_di(nessuna);
  // A SIF without SRS is a normal state: the reading succeeds and its result is empty.
  EXPECT_EQ(*nessuna, std::nullopt);

  struct Caso {
    const char* assegnazioni;
    std::function<void(const RequisitiSrs&)> verifica;
  };
  const Caso casi[] = {
      {"",
       [](const RequisitiSrs& r) {
         EXPECT_EQ(r.sil_requirement, 2);
         EXPECT_EQ(r.pfd_target, 0.005);
         EXPECT_EQ(r.proof_test_interval, 12);
         EXPECT_EQ(r.response_time_requirement, 2.5);
         EXPECT_EQ(r.process_safety_time, std::nullopt);
         EXPECT_EQ(r.demand_rate, std::nullopt);
         EXPECT_EQ(r.max_spurious_trip_rate, std::nullopt);
       }},
      {"process_safety_time = 0, demand_rate = 0.1, max_spurious_trip_rate = 0.05, sil_requirement = 300",
       [](const RequisitiSrs& r) {
         // A stored zero stays a value, distinct from the absent one in the case above.
         EXPECT_EQ(r.process_safety_time, 0.0);
         EXPECT_EQ(r.demand_rate, 0.1);
         EXPECT_EQ(r.max_spurious_trip_rate, 0.05);
         // 300 does not fit the 0 to 255 range and is read as 0, not cut to 44 and not absent as a
         // systematic capability would be; the next case shows that 255 is still kept.
         EXPECT_EQ(r.sil_requirement, 0);
       }},
      {"sil_requirement = 255, proof_test_interval = 36",
       [](const RequisitiSrs& r) {
         EXPECT_EQ(r.sil_requirement, 255);
         EXPECT_EQ(r.proof_test_interval, 36);
       }},
  };
  for (const Caso& caso : casi) {
    // The expectations run inside the lambdas, so the trace is what tells which assignments a
    // failure belongs to.
    SCOPED_TRACE(caso.assegnazioni);
    const std::int64_t s = sif();
    srs(s, caso.assegnazioni);
    auto r = sif::requisiti_srs_leggi(c, s);
    ASSERT_TRUE(r.ok()) << errore_di(r);
    ASSERT_TRUE(r->has_value());
    caso.verifica(**r);
  }
}

// The SRS is read more strictly than the systematic capability: text or a real number in an
// integer column is an error here, where the capability reading gives no value or truncates.
TEST_F(ConformitaSif, SrsValuesOfAWrongTypeFail) {
  const char* casi[] = {"sil_requirement = 'two'",           "sil_requirement = 2.5",
                        "proof_test_interval = 'yearly'",    "pfd_target = 'low'",
                        "response_time_requirement = x'00'", "demand_rate = 'often'",
                        "max_spurious_trip_rate = 'rare'",   "process_safety_time = '10 s'"};
  for (const char* caso : casi) {
    const std::int64_t s = sif();
    srs(s, caso);
    EXPECT_EQ(chiave(sif::requisiti_srs_leggi(c, s)), "db.error") << caso;
    // Reading the input and evaluating it both succeed, so the error can only come from the
    // conformity check, which reads the SRS itself and must pass the failure on.
    auto ingresso = sif::sif_ingresso_leggi(c, s);
    ASSERT_TRUE(ingresso.ok());
    auto valutazione = sif_valuta(*ingresso);
    ASSERT_TRUE(valutazione.ok());
    EXPECT_EQ(chiave(sif::sif_conformita_controlla(c, s, *ingresso, *valutazione)), "db.error") << caso;
  }
}

TEST_F(ConformitaSif, SifWithoutSrsIsCheckedWithoutRequirements) {
  const std::int64_t s = sif();
  assegna(s, dispositivo("lambda_du = 50, systematic_capability = 3"), "input", 1, "PT-1");
  // Stored without a systematic capability, so that the list of findings below has an absent value
  // between two present ones.
  assegna(s, dispositivo("lambda_du = 5, device_type = 'logic'"), "logic");
  assegna(s, dispositivo("lambda_du = 100, systematic_capability = 1, device_type = 'output'"), "output", 1, "XV-1");

  const Conformita esito = controlla(s);
  const Controllo* srs_controllo = trova(esito, "srs_presente");
  ASSERT_NE(srs_controllo, nullptr);
  EXPECT_EQ(srs_controllo->messaggio, "srs_assente");
  // Without an SRS there is no requirement to compare, so the check on its SIL is left out
  // altogether and not reported as failed.
  EXPECT_EQ(trova(esito, "srs_sil"), nullptr);

  // One systematic-capability finding per device, in subsystem order, with its value.
  std::vector<std::string> valori;
  for (const Controllo& k : esito.controlli)
    if (k.codice == "capacita_sistematica") valori.push_back(k.parametri.at("sc"));
  EXPECT_EQ(valori, (std::vector<std::string>{"3", "\u2014", "1"}));
  // SC 1 below the target SIL 2 is not conforming, and that sets the overall outcome.
  EXPECT_EQ(esito.esito, EsitoControllo::non_conforme);
}

TEST_F(ConformitaSif, SrsRequirementsReachTheFindings) {
  const std::int64_t s = sif("proof_test_interval = 12");
  assegna(s, dispositivo("lambda_du = 50, systematic_capability = 3"), "input");
  // Raises the SIL requirement from the helper's 2 to 3, so the value in the finding can be traced
  // back to this SRS.
  srs(s, "sil_requirement = 3");

  const Conformita esito = controlla(s);
  // This code is used only to report a missing SRS; when one exists, no finding with it is
  // produced.
  EXPECT_EQ(trova(esito, "srs_presente"), nullptr);
  const Controllo* sil = trova(esito, "srs_sil");
  ASSERT_NE(sil, nullptr);
  EXPECT_EQ(sil->parametri.at("silSrs"), "3");
  EXPECT_EQ(sil->esito, EsitoControllo::non_conforme);
  const Controllo* prova = trova(esito, "srs_proof_test");
  ASSERT_NE(prova, nullptr);
  EXPECT_EQ(prova->parametri.at("mesiSif"), "12");
  // No maximum spurious trip rate stored: passed as absent, not as 0.
  const Controllo* spurio = trova(esito, "intervento_spurio");
  ASSERT_NE(spurio, nullptr);
  EXPECT_EQ(spurio->parametri.at("massimo"), "\u2014");
}

}  // namespace
