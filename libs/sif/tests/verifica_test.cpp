// SIL verification revisions on a real project file: numbering and the current flag,
// the values stored and written back to the SIF, the status rule, the roles, a failing
// calculation that writes nothing, and the preview.
#include "ingresso_prova.h"

#include "sif/valutazione_json.h"
#include "sif/verifica.h"

#include <cmath>

using namespace vlm;
using namespace vlm::prove;

namespace {

// Tests build a SIF and its devices through SQL, run the creation as user 1, then read the stored
// rows back and compare them with the returned result. The tests that expect no write take a text
// image of the project before the call and compare it with one taken afterwards.
class VerificaSil : public IngressoProva {
 protected:
  // A SIF whose code the validation of a write accepts.
  std::int64_t nuova_sif(const std::string& assegnazioni = "") {
    const std::int64_t s = sif(assegnazioni);
    // The code comes from the row id, known only after the insert, so each SIF of a test gets its
    // own: id 7 becomes SIF007. The three-digit form holds up to id 999.
    esegui("UPDATE sif SET sif_id = printf('SIF%03d', id) WHERE id = " + std::to_string(s));
    return s;
  }

  // A low-demand SIF with one input device of λDU 100 FIT and λSU 50 FIT tested yearly.
  std::int64_t sif_bassa_domanda(const std::string& assegnazioni = "") {
    const std::int64_t s = nuova_sif(assegnazioni);
    // Logic and output are left without devices on purpose. Tests that expect a stored SIL of 0,
    // or a list of empty subsystems, depend on that.
    assegna(s, dispositivo("lambda_du = 100, lambda_su = 50, test_interval = 12"), "input", 1, "PT-101");
    return s;
  }

  sif::RisultatoVerifica verifica(std::int64_t sif_id) {
    auto r = sif::verifica_sil_crea(c, attore_di(1), sif_id);
    // A fatal assertion cannot be used in a function that returns a value, so a failure is
    // recorded and a default result goes back. The calling test runs on, and its later mismatches
    // follow from this first one.
    EXPECT_TRUE(r.ok()) << errore_di(r);
    return r.ok() ? std::move(r).valore() : sif::RisultatoVerifica{};
  }

  Json riga(const std::string& tabella, std::int64_t id) { return leggi(id, tabella); }

  // Everything a failed call must leave as it was.
  std::string stato_file() {
    // The two tables are packed into JSON arrays so that one row holds everything and a plain
    // string comparison finds a difference. Only the listed columns are watched: a changed title
    // or device rate does not show. Of the dirty entries only the number counts, not which rows
    // they name.
    auto righe =
        righe_leggi(c,
                    "SELECT (SELECT json_group_array(json_array(id, is_current, revision_number, approved)) FROM "
                    "sil_verification) AS v, (SELECT json_group_array(json_array(id, status, sil_achieved, pfd_total, "
                    "updated_at)) FROM sif) AS s, (SELECT COUNT(*) FROM dirty_entity) AS d");
    EXPECT_TRUE(righe.ok());
    return righe.ok() ? json_scrivi(Json(*righe)) : "";
  }
};

TEST_F(VerificaSil, RevisionsAreNumberedAndOnlyTheNewOneIsCurrent) {
  const std::int64_t s = sif_bassa_domanda();
  const auto prima = verifica(s);
  EXPECT_EQ(prima.revisione, 1);
  EXPECT_FALSE(prima.approvazioneInvalidata);
  const Json r1 = riga("sil_verification", prima.verificaId);
  EXPECT_EQ(r1["revision_number"], 1);
  EXPECT_EQ(r1["is_current"], 1);
  EXPECT_EQ(r1["approved"], 0);
  EXPECT_EQ(r1["verified_by"], 1);
  EXPECT_EQ(r1["created_by"], 1);
  EXPECT_EQ(r1["demand_mode"], "low");
  EXPECT_EQ(r1["verification_method"], "General MooN Method IEC 61508 (Full Formula)");
  EXPECT_EQ(r1["governing_constraint"], std::string(vincolo_testo(prima.valutazione.vincoloDeterminante)));
  // Only an input device: the engine's loop SIL stays in the snapshot, the SIL stored
  // for the user is none.
  EXPECT_EQ(prima.valutazione.silLoop, 1);
  EXPECT_EQ(r1["sil_achieved"], 0);
  EXPECT_EQ(r1["sil_by_probability"], prima.valutazione.silProbabilistico);
  EXPECT_DOUBLE_EQ(r1["pfd_calculated"].get<double>(), prima.valutazione.pfdTotale);
  EXPECT_DOUBLE_EQ(r1["pfd_input"].get<double>(), prima.valutazione.ingresso.pfdSottosistema);
  EXPECT_DOUBLE_EQ(r1["probability_metric_value"].get<double>(), prima.valutazione.valoreMetrica);
  // The returned result is serialised again and compared as text with the stored column. This
  // holds only while serialisation is deterministic and the revision is stored from the same
  // figures that are returned.
  auto snapshot = sif::valutazione_scrivi_json(prima.valutazione, prima.conformita);
  ASSERT_TRUE(snapshot.ok());
  EXPECT_EQ(r1["calculation_breakdown_snapshot"], *snapshot);

  const Json s1 = riga("sif", s);
  EXPECT_EQ(s1["status"], "verification");
  EXPECT_EQ(s1["sil_achieved"], 0);
  // Guards the reciprocal two lines below, since a zero PFD has no finite reduction factor. As an
  // example, a PFD of 0.0005 gives a factor of 2000.
  EXPECT_GT(prima.valutazione.pfdTotale, 0);
  EXPECT_DOUBLE_EQ(s1["pfd_total"].get<double>(), prima.valutazione.pfdTotale);
  EXPECT_DOUBLE_EQ(s1["rrf_achieved"].get<double>(), 1.0 / prima.valutazione.pfdTotale);
  EXPECT_TRUE(s1["pfh_total"].is_null());
  ASSERT_TRUE(prima.valutazione.spurio.calcolabile);
  EXPECT_DOUBLE_EQ(s1["spurious_trip_rate"].get<double>(), prima.valutazione.spurio.totaleAnno);
  // The count must be exactly one, so a revision marked twice fails just as one not marked at all.
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'sil_verification' AND entity_id = " +
                  std::to_string(prima.verificaId)),
            1);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM dirty_entity WHERE entity = 'sif' AND entity_id = " + std::to_string(s)), 1);

  // A design change, then the second revision supersedes the first.
  esegui("UPDATE device SET lambda_du = 1000");
  // The device rate was raised tenfold, from 100 to 1000, so the second PFD must be strictly
  // larger. That shows the revision is calculated from the present design and not copied from the
  // first.
  const auto seconda = verifica(s);
  EXPECT_EQ(seconda.revisione, 2);
  EXPECT_FALSE(seconda.approvazioneInvalidata);
  EXPECT_EQ(riga("sil_verification", prima.verificaId)["is_current"], 0);
  // Clearing the current flag counts as an edit of the old row, so it carries the id of the user
  // who made the new revision.
  EXPECT_EQ(riga("sil_verification", prima.verificaId)["updated_by"], 1);
  EXPECT_EQ(riga("sil_verification", seconda.verificaId)["is_current"], 1);
  EXPECT_GT(seconda.valutazione.pfdTotale, prima.valutazione.pfdTotale);
  EXPECT_DOUBLE_EQ(riga("sif", s)["pfd_total"].get<double>(), seconda.valutazione.pfdTotale);
  EXPECT_EQ(conta("SELECT COUNT(*) FROM sil_verification WHERE is_current = 1"), 1);

  // Numbering follows the largest stored number of the SIF, not the count; another SIF
  // starts at 1.
  esegui("UPDATE sil_verification SET revision_number = 7 WHERE id = " + std::to_string(seconda.verificaId));
  // Two rows exist at this point and the largest number is 7, so the next is 8; counting rows
  // would give 3.
  EXPECT_EQ(verifica(s).revisione, 8);
  EXPECT_EQ(verifica(sif_bassa_domanda()).revisione, 1);
}

TEST_F(VerificaSil, EmptySubsystemsCurrentRevisionAndChangedFigures) {
  const std::int64_t s = sif_bassa_domanda();
  auto nessuna = sif::verifica_corrente_di_sif(c, s);
  ASSERT_TRUE(nessuna.ok());
  // A SIF without revisions is a successful answer holding an empty optional, not an error, so
  // callers must check both levels.
  EXPECT_FALSE(nessuna->has_value());

  const auto prima = verifica(s);
  // The vectors are compared element by element, so the order logic, then output is part of what
  // is expected.
  EXPECT_EQ(sif::sottosistemi_vuoti(prima.valutazione), (std::vector{Sottosistema::logic, Sottosistema::output}));
  auto corrente = sif::verifica_corrente_di_sif(c, s);
  ASSERT_TRUE(corrente.ok() && corrente->has_value());
  EXPECT_EQ((**corrente)["id"], prima.verificaId);
  EXPECT_EQ(sif::sottosistemi_vuoti_snapshot((**corrente)["calculation_breakdown_snapshot"].get<std::string>()),
            (std::vector{Sottosistema::logic, Sottosistema::output}));
  // Text that cannot be read as a snapshot gives no value at all. An empty list would mean
  // something else: that every subsystem has devices.
  for (const char* testo : {"", "{}", "[1]", "{\"dettaglio\":{}}", "not json"})
    EXPECT_FALSE(sif::sottosistemi_vuoti_snapshot(testo).has_value()) << testo;

  // The same data give the same figures; a changed rate changes them.
  auto anteprima = sif::sif_valutazione_completa(c, s);
  ASSERT_TRUE(anteprima.ok());
  EXPECT_FALSE(sif::figure_diverse(anteprima->valutazione, **corrente));
  esegui("UPDATE device SET lambda_du = 101");
  anteprima = sif::sif_valutazione_completa(c, s);
  ASSERT_TRUE(anteprima.ok());
  // The stored row was read before the rate changed and is reused here, so only the fresh
  // calculation moved. A step from 100 to 101 is already enough to count as different.
  EXPECT_TRUE(sif::figure_diverse(anteprima->valutazione, **corrente));

  // With every subsystem filled the SIF claims its loop SIL.
  assegna(s, dispositivo("lambda_du = 10"), "logic", 1, "PLC-1");
  assegna(s, dispositivo("lambda_du = 10"), "output", 1, "XV-1");
  const auto completa = verifica(s);
  EXPECT_TRUE(sif::sottosistemi_vuoti(completa.valutazione).empty());
  EXPECT_EQ(riga("sil_verification", completa.verificaId)["sil_achieved"], completa.valutazione.silLoop);
  EXPECT_EQ(riga("sif", s)["sil_achieved"], completa.valutazione.silLoop);
}

TEST_F(VerificaSil, StatusRuleAndSupersededApproval) {
  struct Caso {
    const char* stato;
    int approvata;  // -1: no earlier revision
    const char* stato_atteso;
    bool invalidata;
  };
  // An approved earlier revision is always reported as invalidated, but the status goes back only
  // from validation: an operational SIF stays operational. An unapproved one leaves validation
  // alone. Design moves on to verification even when stored with a leading space, and
  // decommissioned is kept.
  const Caso casi[] = {
      {"design", -1, "verification", false},           {" design", -1, "verification", false},
      {"validation", 1, "verification", true},         {"validation", 0, "validation", false},
      {"operational", 1, "operational", true},         {"verification", 1, "verification", true},
      {"decommissioned", -1, "decommissioned", false},
  };
  for (const Caso& k : casi) {
    SCOPED_TRACE(k.stato);
    const std::int64_t s = sif_bassa_domanda(std::string("status = '") + k.stato + "'");
    std::int64_t vecchia = 0;
    if (k.approvata >= 0) {
      // All cases share one project file, so the SIF id is built into the global uid to keep the
      // inserted rows distinct.
      esegui(
          "INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, "
          "sil_achieved, verification_date, approved, created_at, updated_at) VALUES ('v-" +
          std::to_string(s) + "', " + std::to_string(s) + ", 1, 1, 0.01, 1, 'x', " + std::to_string(k.approvata) +
          ", 'x', 'x')");
      // Must be read straight after the insert, before the verification adds a row of its own.
      // Zero stays the mark for no earlier revision.
      vecchia = ultimo_id();
    }
    const auto r = verifica(s);
    EXPECT_EQ(r.approvazioneInvalidata, k.invalidata);
    EXPECT_EQ(r.revisione, k.approvata >= 0 ? 2 : 1);
    EXPECT_EQ(riga("sif", s)["status"], k.stato_atteso);
    if (vecchia) {
      const Json v = riga("sil_verification", vecchia);
      EXPECT_EQ(v["is_current"], 0);
      // The old row keeps its approval mark as history; the loss of approval shows in the returned
      // flag and, from validation, in the SIF's status.
      EXPECT_EQ(v["approved"], k.approvata);
    }
  }
}

TEST_F(VerificaSil, RefusalsAndFailingCalculationsWriteNothing) {
  const std::int64_t bassa = sif_bassa_domanda();
  const std::int64_t prima = verifica(bassa).verificaId;
  const std::int64_t alta = nuova_sif("demand_mode = 'high'");
  assegna(alta,
          dispositivo("lambda_du = 100, test_interval = 12, pfh_value_hdm = 1e-8, "
                      "diagnostic_test_interval_hours_hdm = 24"),
          "input", 1, "PT-201");
  // This device has no PFH value while the one before it has, so the refusal must name only this
  // one. It is the third device made in the test, which the expected name M-3 relies on; adding a
  // device earlier would shift it.
  assegna(alta, dispositivo("lambda_du = 100, test_interval = 12, diagnostic_test_interval_hours_hdm = 24"), "input", 1,
          "PT-202");
  const std::string prima_stato = stato_file();

  // A team member is refused before anything is read.
  auto negato = sif::verifica_sil_crea(c, attore_di(3), bassa);
  ASSERT_FALSE(negato.ok());
  EXPECT_EQ(negato.errore().key(), "auth.forbidden");
  EXPECT_EQ(negato.errore().params().at("roles"), "amministratore, safety_engineer");

  auto pfh = sif::verifica_sil_crea(c, attore_di(1), alta);
  ASSERT_FALSE(pfh.ok());
  EXPECT_EQ(pfh.errore().key(), "sif.missing_pfh");
  EXPECT_EQ(pfh.errore().params().at("subsystem"), "input");
  EXPECT_EQ(pfh.errore().params().at("devices"), "Acme M-3");

  auto mancante = sif::verifica_sil_crea(c, attore_di(1), 999);
  ASSERT_FALSE(mancante.ok());
  EXPECT_EQ(mancante.errore().key(), "db.not_found");

  // A failure after the earlier revision was flagged non-current (the new row cannot be
  // stored) rolls that flag back as well.
  esegui("CREATE TRIGGER rifiuta BEFORE INSERT ON sil_verification BEGIN SELECT RAISE(ABORT, 'no'); END");
  EXPECT_FALSE(sif::verifica_sil_crea(c, attore_di(1), bassa).ok());
  // Dropped before the next block, so that the failure there can only come from the missing PFH.
  esegui("DROP TRIGGER rifiuta");
  // One comparison covers all the failed calls above, since the image was taken after the setup
  // and before the first refusal.
  EXPECT_EQ(stato_file(), prima_stato);
  EXPECT_EQ(riga("sil_verification", prima)["is_current"], 1);

  // Inside a caller's transaction the revision is a savepoint: a failure undoes only it.
  {
    auto t = Transazione::inizia(c);
    ASSERT_TRUE(t.ok());
    esegui("UPDATE sif SET title = 'Renamed' WHERE id = " + std::to_string(bassa));
    EXPECT_FALSE(sif::verifica_sil_crea(c, attore_di(1), alta).ok());
    EXPECT_EQ(riga("sif", bassa)["title"], "Renamed");
    // The commit must still succeed, which shows that the failed revision left the caller's
    // transaction open.
    ASSERT_TRUE(t->conferma().ok());
  }
}

TEST_F(VerificaSil, ACalculationThatCannotBeStoredWritesNothing) {
  struct Caso {
    const char* nome;
    const char* modifica;  // the design change after a first revision; ?1 is the SIF's id
    const char* errore;
  };
  // The rate 1e308 is still a finite double, below the limit of about 1.8e308, so it can be
  // stored; the non-finite value arises only during the calculation.
  const Caso casi[] = {
      {"result that overflows",
       "UPDATE sif SET input_voting = '1oo2' WHERE id = ?1; UPDATE device SET lambda_du = 1e308; "
       "UPDATE sif_device SET quantity = 2 WHERE sif_id = ?1",
       R"({"key":"sif.result_not_finite","params":{"field":"dettaglio.ingresso.lambdaDuOra"}})"},
      {"extended model beyond its bounds",
       "UPDATE sif SET pfd_model = 'extended' WHERE id = ?1; UPDATE sif_device SET quantity = 100001 WHERE sif_id = ?1",
       R"({"key":"sif.extended_model_too_large","params":{"subsystem":"input"}})"},
  };
  for (const Caso& k : casi) {
    SCOPED_TRACE(k.nome);
    const std::int64_t s = sif_bassa_domanda();
    const std::int64_t prima = verifica(s).verificaId;
    std::string sql = k.modifica;
    // Each placeholder is replaced by the id as text. An id holds only digits, so no new
    // placeholder can appear and the loop ends.
    for (std::size_t i; (i = sql.find("?1")) != std::string::npos;) sql.replace(i, 2, std::to_string(s));
    esegui(sql);
    const std::string stato = stato_file();
    auto r = sif::verifica_sil_crea(c, attore_di(1), s);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(json_scrivi(errore_json(r.errore())), k.errore);
    EXPECT_EQ(stato_file(), stato);
    EXPECT_EQ(riga("sil_verification", prima)["is_current"], 1);
    // Link rows go before the devices they refer to. The SIF rows stay, and the next case makes
    // its own.
    esegui("DELETE FROM sil_verification; DELETE FROM sif_device; DELETE FROM device");
  }
}

TEST_F(VerificaSil, PreviewBandsAndReductionFactorWithoutWriting) {
  const std::int64_t bassa = sif_bassa_domanda();
  const std::int64_t zero = nuova_sif();
  assegna(zero, dispositivo(), "input");
  const std::int64_t alta = nuova_sif("demand_mode = 'high', sil_target = 3");
  assegna(alta,
          dispositivo("lambda_du = 100, test_interval = 12, pfh_value_hdm = 1e-8, "
                      "diagnostic_test_interval_hours_hdm = 24"),
          "input");
  const std::string prima = stato_file();

  auto b = sif::sif_valutazione_completa(c, bassa);
  ASSERT_TRUE(b.ok()) << errore_di(b);
  ASSERT_TRUE(b->rrf.has_value());
  EXPECT_DOUBLE_EQ(*b->rrf, 1.0 / b->valutazione.pfdTotale);
  EXPECT_EQ(b->silTarget, 2);
  // The bands run from SIL 1 at index 0 to SIL 4 at index 3, so the probabilities fall as the
  // index rises. In low demand SIL 1 starts at 1e-2 and SIL 4 ends at 1e-4.
  EXPECT_DOUBLE_EQ(b->bande[0].minimo, 1e-2);
  EXPECT_DOUBLE_EQ(b->bande[3].massimo, 1e-4);

  auto z = sif::sif_valutazione_completa(c, zero);
  ASSERT_TRUE(z.ok()) << errore_di(z);
  EXPECT_EQ(z->valutazione.pfdTotale, 0);
  // The device has no failure rates set, so the PFD is exactly 0 and its reciprocal would be
  // infinite. The factor is left out, and a stored revision writes null for it.
  EXPECT_FALSE(z->rrf.has_value());

  auto a = sif::sif_valutazione_completa(c, alta);
  ASSERT_TRUE(a.ok()) << errore_di(a);
  EXPECT_FALSE(a->rrf.has_value());
  EXPECT_EQ(a->silTarget, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a->bande[i].sil, i + 1);
  EXPECT_DOUBLE_EQ(a->bande[0].minimo, 1e-6);
  EXPECT_DOUBLE_EQ(a->bande[3].massimo, 1e-8);

  // Has to come before the revisions below, which do write.
  EXPECT_EQ(stato_file(), prima);

  // A high-demand revision stores the PFH and no reduction factor.
  const auto r = verifica(alta);
  const Json riga_alta = riga("sif", alta);
  EXPECT_DOUBLE_EQ(riga_alta["pfh_total"].get<double>(), r.valutazione.pfhTotale);
  EXPECT_TRUE(riga_alta["rrf_achieved"].is_null());
  EXPECT_EQ(riga("sil_verification", r.verificaId)["demand_mode"], "high");

  verifica(zero);
  EXPECT_TRUE(riga("sif", zero)["rrf_achieved"].is_null());
}

}  // namespace
