// The hazard analysis on a real project file: the next hazard code up to HZ999, a HAZOP
// entry promoted to the hazard register (and promoted again), a cause-and-effect matrix
// copied as a draft, and a stored LOPA scenario evaluated.
#include "analisi/codici.h"
#include "analisi/pericoli.h"
#include "db/entita.h"
#include "db/valori.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace vlm;
using namespace vlm::prove;

namespace {

// The tests share a fixture that builds a fresh project file and holds one connection and two
// users with different roles. Each test writes its starting rows with plain SQL, calls the
// analysis function on that same connection, then checks the returned result and, where the call
// writes, the rows read back. The SQL is put together as text, so the timestamp constant carries
// its own quotes. Several inserts refer to row 1 of their parent table and so rely on that table
// being empty when the test starts.
constexpr const char* ISTANTE = "'2026-01-01T00:00:00Z'";

class Analisi : public ::testing::Test {
 protected:
  Analisi() {
    servizi_dispositivi_finti_registra();
    documenti_sicurezza_finti_registra();
    ProgettoProvaFile p = ProgettoProvaCostruttore(dir_ / "analisi.velmaro")
                              .creato(nuovo_progetto())
                              .senza_attese_disco()
                              .utente({.id = 2, .user_uid = "se", .ruoli = {"safety_engineer"}})
                              .utente({.id = 3, .user_uid = "tm", .ruoli = {"team_member"}})
                              .costruisci();
    c = std::move(p.c);
    ingegnere = p.utenti[0];
    membro = p.utenti[1];
  }

  // An ASSERT needs a function returning void, and on failure it leaves only this helper: the test
  // is marked failed but the caller goes on with its next line.
  void esegui(const std::string& sql) { ASSERT_EQ(esito_testo(c.esegui(sql)), "ok") << sql; }

  std::int64_t conta(const std::string& tabella) {
    // On a failed query the answer is -1, a value no row count can equal, so the caller's
    // comparison fails as well.
    auto r = righe_leggi(c, "SELECT COUNT(*) AS n FROM " + tabella);
    EXPECT_TRUE(r.ok());
    return r.ok() ? (*r)[0]["n"].get<std::int64_t>() : -1;
  }

  Json riga(const std::string& tabella, std::int64_t id) {
    auto r = entita_carica(c, tabella, id);
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? std::move(r).valore() : Json();
  }

  // A stored hazard with the given code, past the rules.
  void pericolo(const std::string& codice) {
    // The counter is static, so it keeps rising across calls and after the hazards are deleted:
    // every inserted row gets a different global_uid.
    static int n = 0;
    esegui(
        "INSERT INTO hazard (global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, "
        "created_at, updated_at) VALUES ('hz-" +
        std::to_string(++n) + "', '" + codice + "', 'x', 1, 1, 'low', 0, " + ISTANTE + ", " + ISTANTE + ")");
  }

  // A study "Compression" with node 1 "Suction drum" and one entry; returns the entry's id.
  std::int64_t voce(const std::string& colonne, const std::string& valori) {
    // Both arguments are spliced in after the fixed columns, so each is either empty or starts
    // with a comma, and they must list the same number of items. Call it once per test: the uids
    // are fixed, and the node and the entry name their parent as row 1.
    esegui(std::string("INSERT INTO hazop_study (global_uid, study_id, title, created_at, updated_at) VALUES "
                       "('st-1', 'HS-001', 'Compression', ") +
           ISTANTE + ", " + ISTANTE + ")");
    esegui(std::string("INSERT INTO hazop_node (global_uid, study_id, node_number, name, created_at, updated_at) "
                       "VALUES ('nd-1', 1, '1', 'Suction drum', ") +
           ISTANTE + ", " + ISTANTE + ")");
    esegui("INSERT INTO hazop_entry (global_uid, node_id, parameter, guide_word, created_at, updated_at" + colonne +
           ") VALUES ('en-1', 1, 'flow', 'more', " + ISTANTE + ", " + ISTANTE + valori + ")");
    return 1;
  }

  // Declared before the connection, so it is destroyed after it: the connection to the project
  // file goes first, then the folder object.
  CartellaTemporanea dir_;
  Connessione c;
  Attore ingegnere;
  Attore membro;
};

TEST_F(Analisi, TheNextHazardCodeFollowsTheHighestStoredNumberUpToHZ999) {
  struct Caso {
    std::vector<std::string> codici;
    std::string atteso;  // the next code, or the error's JSON text
  };
  // The number after the highest one counts, not the first gap: HZ002 with HZ999-A is exhausted
  // although HZ001 is free. A suffix does not hide a number, so HZ010-A leads to HZ011.
  const std::vector<Caso> casi = {
      {{}, "HZ001"},
      {{"HZ001", "HZ002"}, "HZ003"},
      {{"hz007-b"}, "HZ008"},                           // stored codes are upper-cased first
      {{"HZ010-A", "XYZ", "HZ1000", "HZ05"}, "HZ011"},  // codes outside the pattern are ignored
      {{"HZ998"}, "HZ999"},
      {{"HZ999"}, R"({"key":"validation.code_numbering_exhausted","params":{"last":"HZ999"}})"},
      {{"HZ002", "HZ999-A"}, R"({"key":"validation.code_numbering_exhausted","params":{"last":"HZ999"}})"},
  };
  for (const auto& caso : casi) {
    // Each case must see only its own codes; a HZ999 left from an earlier one would exhaust the
    // numbering for those after it.
    esegui("DELETE FROM hazard");
    for (const auto& codice : caso.codici) pericolo(codice);
    auto r = analisi::hazard_codice_prossimo(c);
    EXPECT_EQ(r.ok() ? *r : errore_di(r), caso.atteso) << ::testing::PrintToString(caso.codici);
  }
}

TEST_F(Analisi, APromotedEntryBecomesOneLinkedHazardAndAPromotionAgainRefreshesIt) {
  const std::int64_t e = voce(", deviation, possible_causes, consequences, existing_safeguards, severity, likelihood",
                              ", 'High flow', 'Valve fails open', 'Overpressure', 'PSV-1', 4, 3");
  // An unrelated hazard takes HZ004, so the promoted one must come out as HZ005, and the count at
  // the end is two.
  pericolo("HZ004");
  auto id = analisi::hazop_voce_promuovi(c, ingegnere, e);
  ASSERT_TRUE(id.ok()) << errore_di(id);
  Json h = riga("hazard", *id);
  EXPECT_EQ(h["hazard_id"], "HZ005");
  EXPECT_EQ(h["title"], "High flow");
  // With both causes and consequences present, each part gets a label and a blank line separates
  // them; once the causes are emptied below, the consequences stand alone without a label.
  EXPECT_EQ(h["description"], "Causes: Valve fails open\n\nConsequences: Overpressure");
  EXPECT_EQ(h["location"], "Compression / 1 - Suction drum");
  EXPECT_EQ(h["existing_safeguards"], "PSV-1");
  EXPECT_EQ(h["status"], "draft");
  EXPECT_EQ(riga("hazop_entry", e)["hazard_record_id"], *id);

  // Promoted again after a change: the same hazard, refreshed; no second hazard.
  esegui("UPDATE hazop_entry SET deviation = '', possible_causes = '', severity = 5 WHERE id = 1");
  auto ancora = analisi::hazop_voce_promuovi(c, ingegnere, e);
  ASSERT_TRUE(ancora.ok()) << errore_di(ancora);
  EXPECT_EQ(*ancora, *id);
  h = riga("hazard", *id);
  EXPECT_EQ(h["title"], "More Flow");  // from the guide word and parameter
  EXPECT_EQ(h["description"], "Overpressure");
  EXPECT_EQ(h["severity"], 5);
  EXPECT_EQ(h["hazard_id"], "HZ005");
  EXPECT_EQ(conta("hazard"), 2);
}

TEST_F(Analisi, APromotionWithoutRiskOrRightsWritesNothing) {
  const std::int64_t e = voce(", severity", ", 3");
  EXPECT_EQ(chiave(analisi::hazop_voce_promuovi(c, ingegnere, e)), "hazop.promote_requires_risk");
  // With the likelihood filled in, the entry meets the risk condition, so the next refusal can
  // only come from the member's rights.
  esegui("UPDATE hazop_entry SET likelihood = 2 WHERE id = 1");
  EXPECT_EQ(chiave(analisi::hazop_voce_promuovi(c, membro, e)), "auth.forbidden");
  EXPECT_EQ(conta("hazard"), 0);
  EXPECT_TRUE(riga("hazop_entry", e)["hazard_record_id"].is_null());
}

TEST_F(Analisi, AMatrixIsCopiedAsADraftUnderTheFirstFreeCodeWithItsRowsInOrder) {
  esegui(std::string("INSERT INTO ce_matrix (global_uid, matrix_id, status, approved_by, approval_date, "
                     "sil_target, created_at, updated_at) VALUES ('m-1', 'CE-01', 'approved', 1, '2026-01-02', 2, ") +
         ISTANTE + ", " + ISTANTE + ")");
  // The tags are neither alphabetical nor grouped by type (input, output, input), so a copy that
  // sorted or grouped its rows would fail the comparison below.
  for (const char* tag : {"PT-101", "XV-201", "PT-102"}) {
    esegui(std::string("INSERT INTO ce_io (global_uid, matrix_id, io_type, tag_number, created_at, updated_at) "
                       "VALUES ('io-") +
           tag + "', 1, '" + (tag[0] == 'X' ? "output" : "input") + "', '" + tag + "', " + ISTANTE + ", " + ISTANTE +
           ")");
  }
  // Each copy takes the first code not in use: -CPY, then -CPY2, -CPY3 …
  for (const std::string atteso : {"CE-01-CPY", "CE-01-CPY2", "CE-01-CPY3"}) {
    auto id = analisi::ce_matrice_copia_esegui(c, ingegnere, 1);
    ASSERT_TRUE(id.ok()) << errore_di(id);
    Json m = riga("ce_matrix", *id);
    EXPECT_EQ(m["matrix_id"], atteso);
    EXPECT_EQ(m["status"], "draft");
    // The approval belongs to the source matrix and is not carried over, while a design value such
    // as sil_target is.
    EXPECT_TRUE(m["approved_by"].is_null());
    EXPECT_TRUE(m["approval_date"].is_null());
    EXPECT_EQ(m["sil_target"], 2);
    auto tag = righe_leggi(c, "SELECT tag_number FROM ce_io WHERE matrix_id = " + std::to_string(*id) + " ORDER BY id");
    ASSERT_TRUE(tag.ok());
    EXPECT_EQ(json_scrivi(Json(*tag)), R"([{"tag_number":"PT-101"},{"tag_number":"XV-201"},{"tag_number":"PT-102"}])");
  }
  EXPECT_EQ(chiave(analisi::ce_matrice_copia_esegui(c, membro, 1)), "auth.forbidden");
  // The source and its three copies; the refused call added none.
  EXPECT_EQ(conta("ce_matrix"), 4);
}

TEST_F(Analisi, AStoredLopaScenarioIsEvaluatedWithItsLayersInSortOrder) {
  struct Caso {
    double iniziale;
    double target;
    std::vector<double> strati;  // PFD in sort order
    double mitigata;
    std::optional<bool> accettabile;
    std::optional<double> pfd_aggiuntiva;
    int sil;
  };
  // First case: 0.2 × 0.1 × 0.5 gives a mitigated frequency of 0.01, above the target 3e-5; the
  // further PFD needed is 3e-5 / 0.01 = 3e-3, which falls in SIL 2. In the fourth, 1.0 × 0.5 ×
  // 0.05 = 0.025 is within the target 0.05, so nothing more is asked.
  const std::vector<Caso> casi = {
      {0.2, 3e-5, {0.1, 0.5}, 0.01, false, 3e-3, 2},
      {0.5, 2e-3, {0.2}, 0.1, false, 0.02, 1},
      {0.5, 0.3, {}, 0.5, false, 0.6, 0},  // no layer: total PFD 1; a PFD above 0.1 needs no SIL
      {1.0, 5e-2, {0.5, 0.05}, 0.025, true, std::nullopt, 0},
      {0.3, 0.0, {0.5}, 0.15, std::nullopt, std::nullopt, 0},  // no target: no verdict
  };
  int n = 0;
  for (const auto& caso : casi) {
    ++n;
    // std::to_string writes six decimals, so 3e-5 is stored as 0.000030; a case with a value below
    // 5e-7 would reach the database as zero.
    esegui(
        "INSERT INTO lopa_scenario (id, global_uid, scenario_id, title, initiating_event_frequency, severity, "
        "target_frequency, created_at, updated_at) VALUES (" +
        std::to_string(n) + ", 'ls-" + std::to_string(n) + "', 'L" + std::to_string(n) + "', 't', " +
        std::to_string(caso.iniziale) + ", 3, " + std::to_string(caso.target) + ", " + ISTANTE + ", " + ISTANTE + ")");
    // Stored in reverse, numbered in order: the evaluation follows sort_order.
    for (std::size_t i = caso.strati.size(); i-- > 0;) {
      esegui(
          "INSERT INTO lopa_layer (global_uid, scenario_id, layer_type, pfd, sort_order, created_at, updated_at) "
          "VALUES ('ll-" +
          std::to_string(n) + "-" + std::to_string(i) + "', " + std::to_string(n) + ", 'bpcs', " +
          std::to_string(caso.strati[i]) + ", " + std::to_string(i) + ", " + ISTANTE + ", " + ISTANTE + ")");
    }
    auto r = analisi::lopa_scenario_valuta(c, n);
    ASSERT_TRUE(r.ok()) << errore_di(r);
    SCOPED_TRACE("scenario " + std::to_string(n));
    EXPECT_EQ(r->numeroIpl, static_cast<std::int64_t>(caso.strati.size()));
    // The tolerance is relative to the expected value, because products of decimal fractions are
    // not exact in binary.
    EXPECT_NEAR(r->esito.frequenzaMitigata, caso.mitigata, caso.mitigata * 1e-12);
    // Compared as optionals: a missing verdict equals only a missing verdict, never false.
    EXPECT_EQ(r->esito.rischioAccettabile, caso.accettabile);
    // An ASSERT, because the dereference below needs both sides to hold a value.
    ASSERT_EQ(r->esito.pfdAggiuntivaRichiesta.has_value(), caso.pfd_aggiuntiva.has_value());
    if (caso.pfd_aggiuntiva) {
      EXPECT_NEAR(*r->esito.pfdAggiuntivaRichiesta, *caso.pfd_aggiuntiva, 1e-15);
    }
    EXPECT_EQ(r->esito.silRichiesto, caso.sil);
    const Json j = analisi::esito_lopa_json(*r);
    EXPECT_EQ(j["silRichiesto"], caso.sil);
    EXPECT_EQ(j["rischioAccettabile"].is_null(), !caso.accettabile.has_value());
  }
  EXPECT_FALSE(analisi::lopa_scenario_valuta(c, 99).ok());
}

}  // namespace
