#include "report/composizione.h"
#include "report/sezioni.h"
#include "report/testi.h"

#include "entita_prova.h"
#include "prova/risultati.h"
#include "prova_pdf.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

const ColoreCella NESSUNO{};
const ColoreCella GRIGIO{true, 242, 244, 247}, VERDE{true, 212, 237, 218}, AMBRA{true, 255, 243, 205},
    ROSSO{true, 248, 215, 218};

// Blocks of one kind, in order.
template <class T>
std::vector<const T*> blocchi_di(const SezionePdf& s) {
  std::vector<const T*> out;
  for (const auto& b : s.blocchi)
    if (auto* x = std::get_if<T>(&b)) out.push_back(x);
  return out;
}

// The index of the first heading with this text, or the number of blocks.
[[maybe_unused]] std::size_t titolo_indice(const SezionePdf& s, const std::string& testo) {
  for (std::size_t i = 0; i < s.blocchi.size(); ++i)
    if (auto* t = std::get_if<BloccoTitolo>(&s.blocchi[i]); t && t->testo == testo) return i;
  return s.blocchi.size();
}

[[maybe_unused]] bool ha_testo(const SezionePdf& s, const std::string& testo) {
  for (const auto& b : s.blocchi) {
    if (auto* t = std::get_if<BloccoTitolo>(&b); t && t->testo == testo) return true;
    if (auto* n = std::get_if<BloccoNota>(&b); n && n->testo == testo) return true;
  }
  return false;
}

// SIFs with their matrix, devices, verification, validation, proof test and SRS, written
// straight into a real project file; the calculation is the SIF chain's own.
class SezioniSif : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Europe/Rome", 1);
    ::tzset();
    p.esegui(R"SQL(
INSERT INTO hazard (id, global_uid, hazard_id, title, severity, likelihood, risk_level, sil_target, created_at, updated_at)
  VALUES (1, 'h-1', 'HZ001', 'Overpressure', 4, 2, 'high', 2, 'T', 'T');
INSERT INTO ce_matrix (id, global_uid, hazard_id, matrix_id, sil_target, cause_description, response_time_required,
  created_at, updated_at) VALUES (1, 'm-1', 1, 'CE-01', 2, 'High pressure', 2.5, 'T', 'T');
INSERT INTO device (id, global_uid, device_type, manufacturer, model, description, lambda_sd, lambda_su, lambda_dd,
  lambda_du, sff_hft0, sff_sil, sil_capable, systematic_capability, diagnostic_test_interval_hours_hdm, lambda_du_hdm,
  pfh_value_hdm, created_at, updated_at) VALUES
  (1, 'd-1', 'input', 'Acme', 'PT3', 'Pressure transmitter', 0, 0, 300, 200, 0.6, 2, 2, 3, 1, 200, 2e-7, 'T', 'T'),
  (2, 'd-2', 'logic', 'Plcco', 'S7', 'Safety PLC', 0, 0, 0, 10, 0.99, 3, 3, 3, 1, 10, 1e-8, 'T', 'T'),
  (3, 'd-3', 'output', 'Valvco', 'XV', 'Shutdown valve', 100, 100, 0, 50, 0.8, 2, 2, 2, 1, 50, 5e-8, 'T', 'T');
INSERT INTO sif (id, global_uid, ce_matrix_id, sif_id, title, description, sil_target, demand_mode, input_voting,
  proof_test_interval, created_at, updated_at) VALUES
  (1, 's-1', 1, 'SIF001', 'High pressure trip', 'Closes **XV-101**', 2, 'low', '1oo2', 12, 'T', 'T'),
  (2, 's-2', NULL, 'SIF002', 'Extended', '', 3, 'low', '1oo1', 12, 'T', 'T'),
  (3, 's-3', NULL, 'SIF003', 'No devices', '', 1, 'high', '1oo1', 12, 'T', 'T');
UPDATE sif SET pfd_model = 'extended', mission_time_years = 10, mttr_hours = 8 WHERE id = 2;
INSERT INTO sif_device (global_uid, sif_id, device_id, subsystem, quantity, tag_numbers, trip_condition, trip_value,
  safe_state, sort_order) VALUES
  ('a-1', 1, 1, 'input', 2, 'PT-101, PT-102', '>=', 12.5, 'tripped', 0),
  ('a-2', 1, 2, 'logic', 1, 'PLC-1', '', NULL, '', 0),
  ('a-3', 1, 3, 'output', 1, 'XV-101', '', NULL, 'closed', 0),
  ('a-4', 2, 1, 'input', 1, 'PT-201', '', NULL, '', 0),
  ('a-5', 2, 3, 'output', 1, 'XV-201', '', NULL, '', 0);
)SQL");
  }
  Risultato<std::vector<SezionePdf>> sif(const Json& params, bool italiano = false) {
    return sezione_sif_report(ContestoReport{p.c(), italiano, italiano}, params);
  }
  SezionePdf una(std::int64_t id, bool italiano = false) {
    auto s = sif(Json{{"sif", id}}, italiano);
    EXPECT_TRUE(s.ok()) << (s.ok() ? "" : prove::errore_testo(s.errore()));
    return s.ok() && !s->empty() ? s->front() : SezionePdf{};
  }
  prove::ProgettoProva p;
};

const BloccoTabella& tabella_con(const SezionePdf& s, const std::string& prima_intestazione) {
  for (const auto* t : blocchi_di<BloccoTabella>(s))
    if (!t->intestazioni.empty() && t->intestazioni[0] == prima_intestazione) return *t;
  static const BloccoTabella vuota;
  ADD_FAILURE() << "no table headed " << prima_intestazione << " in " << s.titolo;
  return vuota;
}

// The table of SIL results: the one whose last header is "Target met".
const BloccoTabella& risultati_sil(const SezionePdf& s) {
  for (const auto* t : blocchi_di<BloccoTabella>(s))
    if (t->intestazioni.size() == 7 && t->intestazioni[6] == "Target met") return *t;
  static const BloccoTabella vuota;
  ADD_FAILURE() << "no SIL results in " << s.titolo;
  return vuota;
}

TEST_F(SezioniSif, NoSifGivesTitleAndNote) {
  p.esegui("DELETE FROM sif");
  auto s = sif(Json::object());
  VLM_ATTESO_OK(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ(s->at(0).titolo, "SIF report — architecture and SIL verification");
  EXPECT_FALSE(s->at(0).nuova_pagina);
  ASSERT_EQ(s->at(0).blocchi.size(), 1u);
  EXPECT_EQ(std::get<BloccoNota>(s->at(0).blocchi[0]).testo, "No items.");
  EXPECT_EQ(prove::chiave(sif(Json{{"sif", 99}})), "db.not_found");
}

TEST_F(SezioniSif, ComputedChainPerSif) {
  p.esegui("UPDATE sif SET pfd_total = 0.001, pfh_total = 1e-7");
  auto tutte = sif(Json::object());
  VLM_ATTESO_OK(tutte);
  ASSERT_EQ(tutte->size(), 3u);
  struct Caso {
    const char* titolo;
    std::vector<std::size_t> coppie_valori;  // per subsystem with devices
    const char* metrica;                     // header of the requirements pair kept
    std::vector<std::string> risultati;
    ColoreCella colore_loop, colore_target;
    bool matrice;
  } casi[] = {
      {"SIF001 — High pressure trip", {7, 7, 7}, "PFD total",
       {"3.03E-04", "1.0e-03 <= PFDavg < 1.0e-02", "SIL 3", "SIL 2", "SIL 2", "Architecture (HFT / SFF)", "Yes"},
       AMBRA, VERDE, true},
      // Extended model: ten values, twelve with spurious-trip data.
      {"SIF002 — Extended", {12, 12}, "PFD total",
       {"1.07E-03", "1.0e-04 <= PFDavg < 1.0e-03", "SIL 2", "SIL 2", "SIL 2", "Both (tie)", "No"}, AMBRA, ROSSO, false},
      // High demand, no device at all.
      {"SIF003 — No devices", {}, "PFH total",
       {"0.00E+00 1/h", "1.0e-06 <= PFH < 1.0e-05", "SIL 0", "—", "SIL 0", "Probability (PFDavg / PFH)", "No"}, GRIGIO,
       ROSSO, false},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& s = tutte->at(i);
    const auto& c = casi[i];
    EXPECT_EQ(s.titolo, c.titolo);
    EXPECT_TRUE(s.nuova_pagina);
    std::vector<std::size_t> coppie;
    for (const auto* v : blocchi_di<BloccoValori>(s)) coppie.push_back(v->coppie.size());
    EXPECT_EQ(coppie, c.coppie_valori) << c.titolo;
    // pfh_total only for a high-demand SIF.
    const auto& requisiti = *blocchi_di<BloccoCampi>(s).at(0);
    bool pfd = false, pfh = false;
    for (const auto& x : requisiti.coppie) {
      pfd = pfd || x.etichetta == testo_traduci(false, "field.sif.pfd_total");
      pfh = pfh || x.etichetta == testo_traduci(false, "field.sif.pfh_total");
    }
    EXPECT_EQ(pfh, std::string(c.metrica) == "PFH total") << c.titolo;
    EXPECT_EQ(pfd, !pfh) << c.titolo;
    const auto& r = risultati_sil(s);
    ASSERT_EQ(r.righe.size(), 1u);
    EXPECT_EQ(r.righe[0], c.risultati) << c.titolo;
    EXPECT_EQ(r.sfondi.at(0), (std::vector<ColoreCella>{NESSUNO, NESSUNO, NESSUNO, NESSUNO, c.colore_loop, NESSUNO,
                                                         c.colore_target}))
        << c.titolo;
    EXPECT_EQ(titolo_indice(s, "Cause & Effect matrix") < s.blocchi.size(), c.matrice) << c.titolo;
  }
  // SIF001: the device table, the formula, the matrix with its hazard.
  const auto& prima = tutte->at(0);
  EXPECT_EQ(tabella_con(prima, "Device").righe.at(0),
            (std::vector<std::string>{"Acme PT3", "PT-101, PT-102", "2", "200.00", "8,640", "1.73E-03"}));
  EXPECT_EQ(blocchi_di<BloccoValori>(prima).at(0)->coppie.at(0), (CoppiaCampo{"M / N", "1 / 2"}));
  const auto paragrafi = blocchi_di<BloccoParagrafo>(prima);
  ASSERT_EQ(paragrafi.size(), 3u);
  EXPECT_EQ(paragrafi[0]->frammenti.at(0), (FrammentoTesto{"PFD = ", true}));
  const auto& matrice = *blocchi_di<BloccoCampi>(prima).at(1);
  EXPECT_EQ(matrice.coppie.back(), (CoppiaCampo{"Hazard", "HZ001 — Overpressure"}));
  // A subsystem without devices: heading then "No items.", no values.
  const auto& seconda = tutte->at(1);
  const auto logica = titolo_indice(seconda, "Logic solver — 1oo1");
  ASSERT_LT(logica + 1, seconda.blocchi.size());
  EXPECT_EQ(std::get<BloccoNota>(seconda.blocchi[logica + 1]).testo, "No items.");
  // Mission time declared: no "(= T)".
  EXPECT_EQ(blocchi_di<BloccoValori>(seconda).at(0)->coppie.at(5), (CoppiaCampo{"Mission time", "87,600 h"}));
  // In Italian: decimal commas, the Italian texts.
  const auto it = una(1, true);
  EXPECT_EQ(tabella_con(it, "Dispositivo").righe.at(0).at(3), "200,00");
  EXPECT_LT(titolo_indice(it, "Architettura e calcolo"), it.blocchi.size());
}

TEST_F(SezioniSif, ArchitecturalSilZeroIsNotAllowed) {
  p.esegui("UPDATE device SET sff_sil = 0 WHERE id = 3");
  const auto s = una(1);
  const auto& r = risultati_sil(s);
  EXPECT_EQ(r.righe.at(0).at(3), "Not allowed");
  EXPECT_EQ(r.righe.at(0).at(4), "SIL 0");
  EXPECT_EQ(r.sfondi.at(0).at(4), GRIGIO);
  EXPECT_EQ(r.righe.at(0).at(6), "No");
}

TEST_F(SezioniSif, MissingTargetIsNotMet) {
  // A row whose target is not an integer (written past the checks, as a damaged or
  // foreign file could hold it): a dash, no colour, instead of a pass.
  p.esegui("PRAGMA ignore_check_constraints = ON");
  p.esegui("UPDATE sif SET sil_target = 'none' WHERE id = 1");
  p.esegui("PRAGMA ignore_check_constraints = OFF");
  const auto s = una(1);
  EXPECT_EQ(std::get<BloccoRiquadri>(s.blocchi.at(0)).voci.at(1).valore, "—");
  const auto& r = risultati_sil(s);
  EXPECT_EQ(r.righe.at(0).at(6), "—");
  EXPECT_EQ(r.sfondi.at(0).at(6), NESSUNO);
}

TEST_F(SezioniSif, MatrixReference) {
  // A matrix that is gone prints nothing of the matrix and no error.
  p.esegui("PRAGMA foreign_keys = OFF");
  p.esegui("UPDATE sif SET ce_matrix_id = 99 WHERE id = 1");
  auto s = una(1);
  EXPECT_EQ(titolo_indice(s, "Cause & Effect matrix"), s.blocchi.size());
  EXPECT_LT(titolo_indice(s, "Architecture and calculation"), s.blocchi.size());
  // Any other failure to read it still stops the report.
  p.esegui("UPDATE sif SET ce_matrix_id = 1 WHERE id = 1");
  p.esegui("ALTER TABLE ce_matrix RENAME TO ce_matrix_altrove");
  auto fallita = sif(Json{{"sif", 1}});
  ASSERT_FALSE(fallita.ok());
  EXPECT_NE(fallita.errore().key(), "db.not_found");
}

TEST_F(SezioniSif, CalculationFailureIsANote) {
  // A device row naming a device that is gone: the calculation fails, the section goes on.
  p.esegui("PRAGMA foreign_keys = OFF");
  p.esegui("UPDATE sif_device SET device_id = 99 WHERE sif_id = 1 AND subsystem = 'logic'");
  const auto s = una(1);
  bool nota = false;
  for (const auto* n : blocchi_di<BloccoNota>(s)) nota = nota || n->testo == "Calculation not available: db.not_found";
  EXPECT_TRUE(nota);
  EXPECT_LT(titolo_indice(s, "Current SIL verification"), s.blocchi.size());
  EXPECT_TRUE(blocchi_di<BloccoValori>(s).empty());
}

TEST_F(SezioniSif, VerificationValidationAndProofTests) {
  p.esegui("PRAGMA foreign_keys = OFF");  // an approver that no longer exists
  p.esegui(R"SQL(
INSERT INTO sil_verification (global_uid, sif_id, is_current, revision_number, pfd_calculated, sil_achieved,
  verification_date, approved, approved_by, probabilistic_constraint_confirmed, architecture_constraint_confirmed,
  device_data_confirmed, device_data_notes, assumptions, created_at, updated_at) VALUES
  ('v-1', 1, 0, 1, 1e-3, 2, '2024-01-01', 0, NULL, 0, 0, 0, '', '', 'T', 'T'),
  ('v-2', 1, 1, 3, 1e-3, 2, '2024-02-01', 1, 999, 1, 0, 1, 'Datasheets rev. B', 'Clean gas', 'T', 'T'),
  ('v-3', 1, 1, 2, 1e-3, 2, '2024-01-15', 0, NULL, 0, 0, 0, '', '', 'T', 'T');
INSERT INTO sil_validation (global_uid, sif_id, status, design_review, created_at, updated_at)
  VALUES ('sv-1', 1, 'completed', 1, 'T', 'T');
INSERT INTO proof_test (global_uid, sif_id, test_date, next_test_date, test_result, created_at, updated_at) VALUES
  ('pt-1', 1, '2024-01-10', '2025-01-10', 1, 'T', 'T'), ('pt-2', 1, '2024-06-10', '2025-06-10', 0, 'T', 'T');
)SQL");
  const auto s = una(1);
  const auto verifica = titolo_indice(s, "Current SIL verification");
  ASSERT_LT(verifica + 2, s.blocchi.size());
  // The highest current revision; its approver is no known user: no pair.
  const auto& campi = std::get<BloccoCampi>(s.blocchi[verifica + 1]);
  EXPECT_EQ(campi.coppie.at(0).valore, "3");
  for (const auto& c : campi.coppie) EXPECT_NE(c.etichetta, testo_traduci(false, "field.sil_verification.approved_by"));
  const auto& lista = std::get<BloccoTabella>(s.blocchi[verifica + 2]);
  EXPECT_EQ(lista.intestazioni, (std::vector<std::string>{"Verification checklist", "Confirmed", "Notes"}));
  EXPECT_EQ(lista.pesi, (std::vector<std::uint64_t>{40, 12, 48}));
  struct Riga {
    const char* confermato;
    ColoreCella colore;
    const char* note;
  } righe[] = {{"Yes", VERDE, ""}, {"No", ROSSO, ""}, {"Yes", VERDE, "Datasheets rev. B"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(lista.righe.at(i).at(1), righe[i].confermato) << i;
    EXPECT_EQ(lista.sfondi.at(i), (std::vector<ColoreCella>{NESSUNO, righe[i].colore, NESSUNO})) << i;
    EXPECT_EQ(lista.righe.at(i).at(2), righe[i].note) << i;
  }
  EXPECT_LT(titolo_indice(s, testo_traduci(false, "field.sil_verification.assumptions")), s.blocchi.size());
  ASSERT_LT(titolo_indice(s, "Validation and proof tests"), s.blocchi.size());
  const auto& prove_t = tabella_con(s, testo_traduci(false, "field.proof_test.test_date"));
  ASSERT_EQ(prove_t.righe.size(), 2u);
  // Newest first; the result cell only is filled.
  EXPECT_EQ(prove_t.righe[0].at(0), "2024-06-10");
  EXPECT_EQ(prove_t.sfondi[0], (std::vector<ColoreCella>{NESSUNO, NESSUNO, ROSSO, NESSUNO, NESSUNO, NESSUNO}));
  EXPECT_EQ(prove_t.sfondi[1].at(2), VERDE);
  const auto& val = tabella_con(s, testo_traduci(false, "field.sil_validation.status"));
  EXPECT_EQ(val.righe.size(), 1u);
  EXPECT_TRUE(val.sfondi.empty());
  EXPECT_TRUE(val.pesi.empty());
  // Without any: no heading.
  const auto altra = una(2);
  EXPECT_EQ(titolo_indice(altra, "Validation and proof tests"), altra.blocchi.size());
}

TEST(Controlli, TitlesMessagesAndWorstOutcome) {
  prove::ProgettoProva p;
  const ContestoReport en{p.c(), false, false}, it{p.c(), true, true};
  auto controllo = [](std::string codice, std::string messaggio, std::map<std::string, std::string> parametri,
                      std::optional<Sottosistema> s = std::nullopt) {
    Controllo c;
    c.codice = std::move(codice);
    c.messaggio = std::move(messaggio);
    c.parametri = std::move(parametri);
    c.sottosistema = s;
    return c;
  };
  struct Caso {
    Controllo c;
    const char* titolo;
    const char* messaggio;
  } casi[] = {
      {controllo("capacita_sistematica", "sc_ok", {{"dispositivo", "Acme PT3"}, {"tag", "  "}, {"sc", "3"},
                                                   {"silTarget", "2"}}),
       "Systematic capability — Acme PT3", "SC 3, at least SIL 2."},
      {controllo("capacita_sistematica", "sc_ok", {{"dispositivo", "Acme PT3"}, {"tag", " PT-1 "}}),
       "Systematic capability — Acme PT3 (PT-1)", "SC {sc}, at least SIL {silTarget}."},
      {controllo("capacita_sistematica", "sc_ok", {}), "Systematic capability", "SC {sc}, at least SIL {silTarget}."},
      {controllo("hft_minima", "hft_ok",
                 {{"voting", "1oo2"}, {"m", "1"}, {"n", "2"}, {"hft", "1"}, {"richiesta", "0"}, {"silTarget", "2"},
                  {"hftInterno", "1"}, {"hftVoting", "1oo2"}, {"altro", "x"}},
                 Sottosistema::output),
       "Minimum hardware fault tolerance — Final elements",
       "1oo2 (M=1, N=2): HFT 1, at least the 0 required for SIL 2. The voting 1oo2 gives the fault tolerance of the "
       "subsystem; the devices add an internal HFT of 1."},
      {controllo("hft_minima", "hft_ok",
                 {{"voting", "1oo1"}, {"m", "1"}, {"n", "1"}, {"hft", "0"}, {"richiesta", "0"}, {"silTarget", "1"},
                  {"hftInterno", "0"}},
                 Sottosistema::input),
       "Minimum hardware fault tolerance — Input", "1oo1 (M=1, N=1): HFT 0, at least the 0 required for SIL 1."},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(controllo_titolo(en, c.c), c.titolo);
    EXPECT_EQ(controllo_messaggio(en, c.c), c.messaggio);
  }
  // The demand mode parameter prints as its label, in the report language.
  Controllo modo = controllo("modo_domanda", "modo_domanda_ok", {{"frequenza", "0.1"}, {"modo", "high"}});
  EXPECT_EQ(controllo_messaggio(en, modo), "Demand rate 0.1 /yr, consistent with the SIF demand mode (" +
                                               etichetta_enum(false, "sif", "demand_mode", "high") + ").");
  EXPECT_NE(controllo_messaggio(it, modo).find(etichetta_enum(true, "sif", "demand_mode", "high")), std::string::npos)
      << controllo_messaggio(it, modo);

  struct Peggiore {
    std::vector<EsitoControllo> esiti;
    const char* testo;
  } peggiori[] = {
      {{EsitoControllo::ok, EsitoControllo::avviso}, "Warning"},
      {{EsitoControllo::info}, "Information"},
      {{EsitoControllo::ok, EsitoControllo::non_conforme, EsitoControllo::avviso}, "Not compliant"},
      {{EsitoControllo::da_verificare, EsitoControllo::info}, "To be checked"},
  };
  for (const auto& k : peggiori) {
    std::vector<Controllo> tutti;
    for (auto e : k.esiti) {
      Controllo c;
      c.esito = e;
      tutti.push_back(std::move(c));
    }
    std::vector<const Controllo*> ptr;
    for (const auto& c : tutti) ptr.push_back(&c);
    EXPECT_EQ(esito_testo(en, esito_peggiore(ptr)), k.testo);
  }
  EXPECT_EQ(colore_esito(EsitoControllo::avviso), AMBRA);
  EXPECT_EQ(colore_esito(EsitoControllo::info), NESSUNO);
  EXPECT_EQ(colore_esito(EsitoControllo::da_verificare), NESSUNO);
}

TEST(ValoriSottosistema, PairsByModelAndSpuriousTrips) {
  prove::ProgettoProva p;
  const ContestoReport ctx{p.c(), false, false};
  struct Caso {
    bool esteso, spurio, dichiarato;
    std::size_t coppie;
  } casi[] = {{false, false, true, 5}, {false, true, true, 7}, {true, false, true, 10}, {true, true, false, 12}};
  for (const auto& c : casi) {
    RisultatoSottosistema s;
    s.sottosistema = Sottosistema::logic;
    s.m = 2;
    s.n = 3;
    s.kPfh = 2;
    s.beta = 0.1;
    s.pfhSottosistema = 1.5e-8;
    if (c.esteso) s.esteso = DatiEsteso{.tempoMissioneOre = 8760, .tempoMissioneDichiarato = c.dichiarato};
    if (c.spurio) s.spurio = SpurioSottosistema{};
    const auto v = valori_sottosistema(ctx, s, true);
    ASSERT_EQ(v.coppie.size(), c.coppie);
    EXPECT_EQ(v.coppie[0], (CoppiaCampo{"M / N", "2 / 3"}));
    EXPECT_EQ(v.coppie[1], (CoppiaCampo{"k = N−M+1", "2"}));
    EXPECT_EQ(v.coppie[2], (CoppiaCampo{"β", "0.100"}));
    EXPECT_EQ(v.coppie[4], (CoppiaCampo{"PFH Logic solver", "1.50E-08"}));
    if (c.esteso) {
      EXPECT_EQ(v.coppie[5].valore, c.dichiarato ? "8,760 h" : "8,760 h (= T)");
    }
  }
}

TEST_F(SezioniSif, PrintedThroughTheComposer) {
  p.esegui("UPDATE device SET sff_sil = 0 WHERE id = 3");
  for (const char* lingua : {"en", "it"}) {
    auto sel = selezione_leggi(Json{{"sezioni", Json::array({Json{{"id", "sif.report"}, {"params", Json{{"sif", 1}}}}})},
                                    {"opzioni", Json{{"lingua", lingua}, {"copertina", false}}}});
    VLM_ATTESO_OK(sel);
    auto pdf = report_componi_pdf(p.c(), p.amministratore, *sel);
    VLM_ATTESO_OK(pdf);
    prove::PdfLetto l(*pdf);
    const std::string testo = l.testo();
    const bool it = std::string(lingua) == "it";
    for (const char* atteso :
         {"SIF001", it ? "Architettura e calcolo" : "Architecture and calculation", it ? "Non ammesso" : "Not allowed",
          it ? "Matrice causa-effetto" : "Cause & Effect matrix", "λDU [FIT]", "PT-101, PT-102", "HZ001 — Overpressure"})
      EXPECT_NE(testo.find(atteso), std::string::npos) << lingua << " " << atteso << "\n" << testo;
  }
}

}  // namespace
}  // namespace vlm
