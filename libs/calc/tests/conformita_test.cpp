/*
 * Checks the conformity findings drawn from a calculated SIF, the recorded systematic capabilities
 * and optional SRS requirements. The helpers build a small SIF, valuta runs sif_calcola and passes
 * its result to conformita_valuta, and trova or esito_di picks one finding by code. Tests compare
 * its outcome, message and parameters, mostly on both sides of a limit. The later tests cover the
 * overall outcome, the order of the findings, the JSON form and the tables of texts.
 */
#include "calc/conformita.h"

#include "calc/moon.h"
#include "core/json.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vlm {
namespace {

// Stands in the parameters for a value that is not there, such as a missing capability or
// interval.
const std::string kTrattino = "\u2014";

// Sets only λDU, with no safe or detected rates, so the spurious trip rate of a SIF made of these
// devices cannot be estimated. Tests that need that rate add λSU, as sif_srs does.
DispositivoSif dispositivo(double du, Sil sil) {
  DispositivoSif d;
  d.lambda_sd = d.lambda_su = d.lambda_dd = 0.0;
  d.lambda_du = du;
  d.lambda_du_hdm = 0.0;
  d.lambda_d = 0.0;
  d.test_interval = 12;
  d.manufacturer = "Validation";
  d.model = "D" + std::to_string(static_cast<int>(du));
  d.sff_sil = sil;
  d.sil_capable = sil;
  d.arch_type = true;
  d.quantity = 1;
  return d;
}

// The subsystems have a voting but no devices. Each one left empty gives a sottosistema_vuoto
// finding, which keeps the overall outcome from being ok.
IngressoSif sif_base(Sil target, bool alta = false) {
  IngressoSif s;
  s.proof_test_interval = 12;
  s.sil_target = target;
  s.demand_mode = alta;
  s.sc_justification = "";
  for (auto* p : {&s.input, &s.logic, &s.output}) {
    p->voting = "1oo1";
    p->beta_factor = 0.0;
  }
  return s;
}

// Fills only the input subsystem, with identical devices of 100 FIT, so the tests look at the
// findings of that subsystem.
IngressoSif sif_ingresso(Sil target, const std::string& voting, int quanti, Sil sil_dispositivo, double beta) {
  IngressoSif s = sif_base(target);
  s.input.voting = voting;
  s.input.beta_factor = beta;
  for (int i = 0; i < quanti; ++i) s.input.dispositivi.push_back(dispositivo(100.0, sil_dispositivo));
  return s;
}

RisultatoSif calcola(const IngressoSif& s) {
  auto r = sif_calcola(s);
  // ADD_FAILURE marks the test as failed and goes on; FAIL cannot be used in a function that
  // returns a value.
  if (!r.ok()) ADD_FAILURE() << errore_calcolo_testo(r.errore());
  return std::move(r).valore();
}

// The capabilities given by the test belong to the input devices, one per device and in the same
// order.
Conformita valuta(const IngressoSif& s, CapacitaSistematiche sc_ingresso = {},
                  const std::optional<RequisitiSrs>& srs = std::nullopt) {
  CapacitaSistematicheSif sc;
  sc.input = std::move(sc_ingresso);
  // The other subsystems get a capability of 4 for each device, which meets any target from 1 to
  // 4, so they add no capability problem of their own.
  sc.logic.assign(s.logic.dispositivi.size(), std::uint8_t{4});
  sc.output.assign(s.output.dispositivi.size(), std::uint8_t{4});
  return conformita_valuta(s, calcola(s), sc, srs);
}

// The first finding with the code (and the subsystem, when given).
const Controllo* trova(const Conformita& c, const std::string& codice,
                       std::optional<Sottosistema> sottosistema = std::nullopt, std::int64_t indice = 0) {
  // The pointer leads into c.controlli, so the caller must keep the Conformita in a variable while
  // using it. A temporary lasts only to the end of the full expression, enough for a check that
  // reads a member at once. A finding without a device index matches whatever index is asked for.
  for (const Controllo& k : c.controlli)
    if (k.codice == codice && (!sottosistema || k.sottosistema == sottosistema) &&
        (!k.indiceDispositivo || *k.indiceDispositivo == indice))
      return &k;
  return nullptr;
}

// Looks only at the input subsystem. A missing finding becomes a text, so the comparison fails
// with the name of the code instead of reading a null pointer.
std::string esito_di(const Conformita& c, const std::string& codice, std::int64_t indice = 0) {
  const Controllo* k = trova(c, codice, Sottosistema::input, indice);
  return k ? std::string(esito_controllo_testo(k->esito)) : "control " + codice + " not found";
}

// The flag changes the result only at SIL 2, where it raises the requirement from 0 to 1. SIL 3
// needs 1 either way, and values above 4 are treated like 4.
TEST(Conformita, RequiredHardwareFaultTolerance) {
  EXPECT_EQ(hft_richiesta(0, false), 0u);
  EXPECT_EQ(hft_richiesta(1, true), 0u);
  EXPECT_EQ(hft_richiesta(1, false), 0u);
  EXPECT_EQ(hft_richiesta(2, false), 0u);
  EXPECT_EQ(hft_richiesta(2, true), 1u);
  EXPECT_EQ(hft_richiesta(3, false), 1u);
  EXPECT_EQ(hft_richiesta(3, true), 1u);
  EXPECT_EQ(hft_richiesta(4, true), 2u);
  EXPECT_EQ(hft_richiesta(4, false), 2u);
  EXPECT_EQ(hft_richiesta(7, false), 2u);
}

TEST(Conformita, HftCheckOkWithItsParameters) {
  // With 2oo3 one channel may fail, 3 − 2 = 1, which is what SIL 3 requires.
  const Conformita c = valuta(sif_ingresso(3, "2oo3", 3, 3, 0.1), {3, 3, 3});
  EXPECT_EQ(esito_di(c, "hft_minima"), "ok");
  const Controllo* k = trova(c, "hft_minima", Sottosistema::input);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->messaggio, "hft_ok");
  EXPECT_EQ(k->riferimento, "IEC 61511-1 §11.4");
  EXPECT_FALSE(k->indiceDispositivo.has_value());
  // hft is the total for the subsystem; hftVoting and hftInterno show how much comes from the
  // voting and how much from the devices themselves.
  const std::map<std::string, std::string> attesi{{"voting", "2oo3"}, {"m", "2"},         {"n", "3"},
                                                  {"hft", "1"},       {"hftVoting", "1"}, {"hftInterno", "0"},
                                                  {"richiesta", "1"}, {"silTarget", "3"}, {"silArchitetturale", "3"}};
  EXPECT_EQ(k->parametri, attesi);
  // Parameters come out in byte order of key.
  const Json j = conformita_json(c);
  std::vector<std::string> chiavi;
  for (auto it = j["controlli"][0]["parametri"].begin(); it != j["controlli"][0]["parametri"].end(); ++it)
    chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"hft", "hftInterno", "hftVoting", "m", "n", "richiesta",
                                              "silArchitetturale", "silTarget", "voting"}));
}

TEST(Conformita, HftBelowRequirementAndTheIec61508Alternative) {
  // A single device has HFT 0 where SIL 3 requires 1. Its SIL of 2 is also below the target, so
  // the alternative is not open and the finding is not conforming.
  const Conformita insuff = valuta(sif_ingresso(3, "1oo1", 1, 2, 0.0), {3});
  EXPECT_EQ(esito_di(insuff, "hft_minima"), "non_conforme");
  const Controllo* k = trova(insuff, "hft_minima", Sottosistema::input);
  EXPECT_EQ(k->messaggio, "hft_insufficiente");
  EXPECT_EQ(k->parametri.at("silArchitetturale"), "2");
  EXPECT_EQ(k->parametri.count("alternativa"), 0u);

  // HFT is still 0, but the architectural SIL of 3 reaches the target. The finding softens to a
  // warning and names the alternative route in an extra parameter, which is absent in the case
  // above.
  const Conformita via = valuta(sif_ingresso(3, "1oo1", 1, 3, 0.0), {3});
  const Controllo* v = trova(via, "hft_minima", Sottosistema::input);
  EXPECT_EQ(v->esito, EsitoControllo::avviso);
  EXPECT_EQ(v->messaggio, "hft_via_61508");
  EXPECT_EQ(v->parametri.at("alternativa"), "IEC 61508-2 §7.4.4");

  // No device with a SIL: no alternative, and the architectural SIL is a dash.
  IngressoSif senza = sif_ingresso(3, "1oo1", 1, 3, 0.0);
  senza.input.dispositivi[0].sff_sil.reset();
  senza.input.dispositivi[0].sil_capable.reset();
  const Conformita conf_s = valuta(senza, {3});
  const Controllo* s = trova(conf_s, "hft_minima", Sottosistema::input);
  EXPECT_EQ(s->messaggio, "hft_insufficiente");
  EXPECT_EQ(s->parametri.at("silArchitetturale"), kTrattino);
}

TEST(Conformita, EmptySubsystemGivesOneFindingToVerify) {
  const Conformita c = valuta(sif_ingresso(1, "1oo1", 1, 3, 0.0), {3});
  const Controllo* k = trova(c, "hft_minima", Sottosistema::logic);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->esito, EsitoControllo::da_verificare);
  EXPECT_EQ(k->messaggio, "sottosistema_vuoto");
  EXPECT_TRUE(k->parametri.empty());
  EXPECT_EQ(trova(c, "capacita_sistematica", Sottosistema::logic), nullptr);
  // An empty subsystem must give one finding and no more; capability checks run per device and so
  // have nothing to report.
  int per_logica = 0;
  for (const Controllo& x : c.controlli) per_logica += x.sottosistema == Sottosistema::logic;
  EXPECT_EQ(per_logica, 1);
  // The comparison relies on the enumerators being ordered by severity.
  EXPECT_GE(c.esito, EsitoControllo::da_verificare);
}

TEST(Conformita, SystematicCapability) {
  EXPECT_EQ(esito_di(valuta(sif_ingresso(3, "1oo1", 1, 3, 0.0), {3}), "capacita_sistematica"), "ok");
  // A capability that is not recorded is something to verify, while one that is recorded but too
  // low, 2 against SIL 3 below, does not conform.
  const Conformita mancante = valuta(sif_ingresso(2, "1oo1", 1, 3, 0.0), {std::nullopt});
  EXPECT_EQ(esito_di(mancante, "capacita_sistematica"), "da_verificare");
  const Controllo* m = trova(mancante, "capacita_sistematica", Sottosistema::input);
  EXPECT_EQ(m->messaggio, "sc_mancante");
  EXPECT_EQ(m->parametri.at("sc"), kTrattino);
  EXPECT_EQ(m->riferimento, "IEC 61508-2 §7.4.2.2 / IEC 61511-1 §11.5");
  EXPECT_EQ(esito_di(valuta(sif_ingresso(3, "1oo1", 1, 3, 0.0), {2}), "capacita_sistematica"), "non_conforme");
  // A list shorter than the devices: the rest count as not recorded.
  EXPECT_EQ(esito_di(valuta(sif_ingresso(2, "1oo1", 1, 3, 0.0), {}), "capacita_sistematica"), "da_verificare");

  // Two devices in 1oo2 give HFT 1. With declared independence and a written justification, a
  // device with capability 2 may then serve in a SIL 3 subsystem, but only as a warning.
  IngressoSif ridondante = sif_ingresso(3, "1oo2", 2, 3, 0.1);
  ridondante.input.sc_independence = true;
  ridondante.sc_justification = "Diverse technology, separate impulse lines";
  const Conformita giustificata = valuta(ridondante, {2, 3});
  const Controllo* g = trova(giustificata, "capacita_sistematica", Sottosistema::input, 0);
  EXPECT_EQ(g->esito, EsitoControllo::avviso);
  EXPECT_EQ(g->messaggio, "sc_n_piu_1");
  EXPECT_EQ(g->riferimento, "IEC 61508-2 §7.4.3");
  EXPECT_EQ(*g->indiceDispositivo, 0);
  // The second device has capability 3 and passes by itself. Each device has its own finding, told
  // apart by the index.
  const Controllo* secondo = trova(giustificata, "capacita_sistematica", Sottosistema::input, 1);
  EXPECT_EQ(secondo->messaggio, "sc_ok");
  const std::map<std::string, std::string> attesi{{"combinazione", "IEC 61508-2 §7.4.3"},
                                                  {"dispositivo", "Validation D100"},
                                                  {"hft", "1"},
                                                  {"sc", "2"},
                                                  {"silTarget", "3"},
                                                  {"tag", ""}};
  EXPECT_EQ(g->parametri, attesi);

  // The text holds only white space, including the ideographic space U+3000, and counts as no
  // justification, just like the missing one below.
  ridondante.sc_justification = " \t\u3000";
  EXPECT_EQ(trova(valuta(ridondante, {2, 3}), "capacita_sistematica", Sottosistema::input)->messaggio,
            "sc_n_piu_1_senza_giustificazione");
  ridondante.sc_justification.reset();
  EXPECT_EQ(trova(valuta(ridondante, {2, 3}), "capacita_sistematica", Sottosistema::input)->messaggio,
            "sc_n_piu_1_senza_giustificazione");
  // Two levels lower never passes; nor one level lower without declared independence.
  EXPECT_EQ(trova(valuta(ridondante, {1, 3}), "capacita_sistematica", Sottosistema::input)->messaggio,
            "sc_non_conforme");
  // The justification is still missing here, yet the message is sc_non_conforme. Without declared
  // independence the combination is not considered, so the lack of a justification is not what
  // gets reported.
  ridondante.input.sc_independence = false;
  EXPECT_EQ(trova(valuta(ridondante, {2, 3}), "capacita_sistematica", Sottosistema::input)->messaggio,
            "sc_non_conforme");
}

// Five outcomes through the default arguments of esito_di. The third and the last differ only in
// the capability, 3 against 2, which turns ok into non_conforme.
TEST(Conformita, ReferenceOutcomes) {
  EXPECT_EQ(esito_di(valuta(sif_ingresso(3, "2oo3", 3, 3, 0.1), {3, 3, 3}), "hft_minima"), "ok");
  EXPECT_EQ(esito_di(valuta(sif_ingresso(3, "1oo1", 1, 2, 0.0), {3}), "hft_minima"), "non_conforme");
  EXPECT_EQ(esito_di(valuta(sif_ingresso(3, "1oo1", 1, 3, 0.0), {3}), "capacita_sistematica"), "ok");
  EXPECT_EQ(esito_di(valuta(sif_ingresso(2, "1oo1", 1, 3, 0.0), {std::nullopt}), "capacita_sistematica"),
            "da_verificare");
  EXPECT_EQ(esito_di(valuta(sif_ingresso(3, "1oo1", 1, 3, 0.0), {2}), "capacita_sistematica"), "non_conforme");
}

TEST(Conformita, HftOfASubsystemCountsTheDevicesOwnTolerance) {
  // Builds the result by hand instead of calculating it, so that negative, huge and zero values
  // can be tried on sottosistema_hft alone.
  auto risultato = [](std::uint32_t m, std::uint32_t n, std::vector<std::pair<std::int64_t, std::int64_t>> righe) {
    RisultatoSottosistema r;
    r.disponibile = true;
    r.m = m;
    r.n = n;
    for (auto [hft, q] : righe) {
      RigaDispositivo d;
      d.hft = hft;
      d.quantita = q;
      r.dispositivi.push_back(d);
    }
    return r;
  };
  // The subsystem is lost when N − M + 1 channels fail, and a channel needs its own HFT plus one
  // failures. For 2oo3 with plain devices that is 2 · 1 failures, so 1 is tolerated.
  EXPECT_EQ(sottosistema_hft(risultato(2, 3, {{0, 1}, {0, 1}, {0, 1}})), 1u);
  // Both channels must fail and each needs two failures: 2 · 2 − 1 = 3.
  EXPECT_EQ(sottosistema_hft(risultato(1, 2, {{1, 1}, {1, 1}})), 3u);
  // In 1oo1 one lost channel is enough, and the weakest counts: the device with HFT 0 fails at the
  // first fault, whatever the other tolerates.
  EXPECT_EQ(sottosistema_hft(risultato(1, 1, {{1, 1}, {0, 1}})), 0u);
  EXPECT_EQ(sottosistema_hft(risultato(1, 2, {{2, 1}, {0, 1}})), 3u);     // 1 + 3 − 1
  EXPECT_EQ(sottosistema_hft(risultato(1, 3, {{0, 2}})), 1u);             // fewer channels than the voting asks
  EXPECT_EQ(sottosistema_hft(risultato(1, 2, {})), 1u);                   // no channels: the voting alone
  EXPECT_EQ(sottosistema_hft(risultato(1, 2, {{-3, 2}})), 1u);            // negative counts as 0
  EXPECT_EQ(sottosistema_hft(risultato(1, 2, {{5000000000LL, 2}})), 1u);  // beyond 32 bits counts as 0
  EXPECT_EQ(sottosistema_hft(risultato(1, 2, {{1, 0}, {0, 2}})), 1u);     // quantity 0 adds no channel
  // A huge quantity is counted, not laid out channel by channel.
  EXPECT_EQ(sottosistema_hft(risultato(1, 3, {{1, 4000000000000LL}})), 5u);
}

// The values suit a SIL 2 SIF in low demand: the PFD target lies inside the band, the interval
// equals that of sif_base, and the response time is exactly half the process safety time. A test
// changes one value and sees the effect of that change.
RequisitiSrs srs_base() {
  RequisitiSrs s;
  s.sil_requirement = 2;
  s.pfd_target = 5e-3;
  s.proof_test_interval = 12;
  s.response_time_requirement = 2.0;
  s.process_safety_time = 4.0;
  s.demand_rate = 0.5;
  s.max_spurious_trip_rate = 0.1;
  return s;
}

IngressoSif sif_srs(Sil target = 2, bool alta = false) {
  IngressoSif s = sif_ingresso(target, "1oo1", 1, 3, 0.0);
  s.demand_mode = alta;
  // In high demand the device also gets a PFH and a diagnostic interval.
  if (alta) {
    s.input.dispositivi[0].pfh_value_hdm = 1e-8;
    s.input.dispositivi[0].diagnostic_test_interval_hours_hdm = 8.0;
  }
  // A safe undetected rate makes the spurious trip rate calculable; without it intervento_spurio
  // would be reported as not calculable.
  s.input.dispositivi[0].lambda_su = 100.0;
  return s;
}

// Returns copies of the outcome and the message, so the local Conformita may end with the
// function, unlike with the pointer from trova. No subsystem is given, because the SRS findings
// belong to the whole SIF.
std::pair<std::string, std::string> srs_esito(const IngressoSif& s, const RequisitiSrs& srs,
                                              const std::string& codice) {
  const Conformita c = valuta(s, {4}, srs);
  const Controllo* k = trova(c, codice);
  if (!k) return {"none", ""};
  return {std::string(esito_controllo_testo(k->esito)), k->messaggio};
}

using Coppia = std::pair<std::string, std::string>;

TEST(Conformita, WithoutSrsOnlyThePresenceFinding) {
  const Conformita c = valuta(sif_srs(), {4});
  const Controllo* k = trova(c, "srs_presente");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->esito, EsitoControllo::da_verificare);
  EXPECT_EQ(k->messaggio, "srs_assente");
  EXPECT_EQ(k->riferimento, "IEC 61511-1 §10.3");
  // Without an SRS there is nothing to compare with, so these checks must stay silent and leave
  // the single srs_assente finding.
  for (const char* codice : {"srs_sil", "srs_proof_test", "srs_tempo_risposta", "srs_misura_target", "modo_domanda"})
    EXPECT_EQ(trova(c, codice), nullptr) << codice;
  // The spurious trip rate can be estimated: no finding without SRS.
  EXPECT_EQ(trova(c, "intervento_spurio"), nullptr);
  // It cannot: reported even without SRS.
  const Conformita n = valuta(sif_ingresso(2, "1oo1", 1, 3, 0.0), {4});
  const Controllo* s = trova(n, "intervento_spurio");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->messaggio, "str_non_calcolabile");
  EXPECT_EQ(s->esito, EsitoControllo::da_verificare);
  EXPECT_EQ(s->parametri.at("massimo"), kTrattino);
}

TEST(Conformita, SrsSilAndProofTestInterval) {
  RequisitiSrs srs = srs_base();
  EXPECT_EQ(srs_esito(sif_srs(2), srs, "srs_sil"), Coppia("ok", "srs_sil_ok"));
  // The levels must be equal. A SIF aimed at SIL 3 against a required SIL 2 is reported as
  // different too, although it is the stricter one.
  EXPECT_EQ(srs_esito(sif_srs(3), srs, "srs_sil"), Coppia("non_conforme", "srs_sil_diverso"));
  struct Caso {
    std::optional<std::int64_t> mesi_sif;
    Coppia atteso;
    std::string mesi_param;
  };
  // The SRS asks for 12 months. Calculating with 24 is conservative and gives a warning, while 6
  // assumes tests more frequent than required and does not conform. An interval of 0 counts as
  // missing and is shown as a dash.
  for (const auto& c : std::vector<Caso>{{12, {"ok", "srs_pt_ok"}, "12"},
                                         {24, {"avviso", "srs_pt_conservativo"}, "24"},
                                         {6, {"non_conforme", "srs_pt_diverso"}, "6"},
                                         {std::nullopt, {"avviso", "srs_pt_sif_assente"}, kTrattino},
                                         {0, {"avviso", "srs_pt_sif_assente"}, kTrattino}}) {
    IngressoSif s = sif_srs();
    s.proof_test_interval = c.mesi_sif;
    EXPECT_EQ(srs_esito(s, srs, "srs_proof_test"), c.atteso) << c.mesi_param;
    const Conformita conf = valuta(s, {4}, srs);
    EXPECT_EQ(trova(conf, "srs_proof_test")->parametri.at("mesiSif"), c.mesi_param);
    EXPECT_EQ(trova(conf, "srs_proof_test")->parametri.at("mesiSrs"), "12");
  }
}

TEST(Conformita, ResponseTimeAgainstProcessSafetyTime) {
  struct Caso {
    double rt;
    std::optional<double> pst;
    Coppia atteso;
  };
  // The limit is half the process safety time, 4 / 2 = 2, and a response time equal to it still
  // passes. At 4 the whole time is already used up, so equality falls under oltre_pst. A response
  // time of 0 counts as missing and is reported before a missing process safety time.
  for (const auto& c : std::vector<Caso>{{2.0, 4.0, {"ok", "tempo_risposta_ok"}},
                                         {3.0, 4.0, {"avviso", "tempo_risposta_oltre_meta"}},
                                         {4.0, 4.0, {"avviso", "tempo_risposta_oltre_pst"}},
                                         {5.0, 4.0, {"avviso", "tempo_risposta_oltre_pst"}},
                                         {0.0, 4.0, {"da_verificare", "tempo_risposta_mancante"}},
                                         {0.0, std::nullopt, {"da_verificare", "tempo_risposta_mancante"}},
                                         {2.0, std::nullopt, {"da_verificare", "pst_mancante"}},
                                         {2.0, 0.0, {"da_verificare", "pst_mancante"}}}) {
    RequisitiSrs srs = srs_base();
    srs.response_time_requirement = c.rt;
    srs.process_safety_time = c.pst;
    EXPECT_EQ(srs_esito(sif_srs(), srs, "srs_tempo_risposta"), c.atteso) << c.rt;
  }
  RequisitiSrs srs = srs_base();
  const Conformita conf_k = valuta(sif_srs(), {4}, srs);
  const Controllo* k = trova(conf_k, "srs_tempo_risposta");
  EXPECT_EQ(k->parametri, (std::map<std::string, std::string>{{"limite", "2"}, {"pst", "4"}, {"tempoRisposta", "2"}}));
  srs.process_safety_time.reset();
  // Without a process safety time no limit can be derived, so both are dashes, while the response
  // time is still shown in plain form.
  srs.response_time_requirement = 0.25;
  const Conformita conf_m = valuta(sif_srs(), {4}, srs);
  const Controllo* m = trova(conf_m, "srs_tempo_risposta");
  EXPECT_EQ(m->parametri,
            (std::map<std::string, std::string>{{"limite", kTrattino}, {"pst", kTrattino}, {"tempoRisposta", "0.25"}}));
}

TEST(Conformita, TargetMeasureAgainstTheBandOfTheTargetSil) {
  struct Caso {
    double target;
    Coppia atteso;
  };
  // The SIL 2 band runs from 1e-3 to 1e-2 and both ends belong to it. The second case lies above
  // the upper end by half a part in 10^9 and still passes, so rounding does not decide the
  // outcome. A target below the band is only stricter and gives a warning; one above it does not
  // conform.
  for (const auto& c : std::vector<Caso>{{1e-2, {"ok", "misura_target_ok"}},
                                         {1e-2 * (1 + 5e-10), {"ok", "misura_target_ok"}},
                                         {5e-3, {"ok", "misura_target_ok"}},
                                         {1e-3, {"ok", "misura_target_ok"}},
                                         {1.5e-2, {"non_conforme", "misura_target_fuori_banda"}},
                                         {5e-4, {"avviso", "misura_target_piu_severa"}}}) {
    RequisitiSrs srs = srs_base();
    srs.pfd_target = c.target;
    EXPECT_EQ(srs_esito(sif_srs(2), srs, "srs_misura_target"), c.atteso) << c.target;
  }
  RequisitiSrs srs = srs_base();
  srs.pfd_target = 1.5e-2;
  const Conformita conf_k = valuta(sif_srs(2), {4}, srs);
  const Controllo* k = trova(conf_k, "srs_misura_target");
  EXPECT_EQ(
      k->parametri,
      (std::map<std::string, std::string>{
          {"massimo", "0.01"}, {"metrica", "PFDavg"}, {"minimo", "0.001"}, {"silTarget", "2"}, {"valore", "0.015"}}));
  EXPECT_EQ(k->riferimento, "IEC 61511-1 §9.2");
  // High demand reads the PFH bands.
  srs.pfd_target = 5e-8;
  const Conformita conf_h = valuta(sif_srs(3, true), {4}, srs);
  const Controllo* h = trova(conf_h, "srs_misura_target");
  EXPECT_EQ(h->messaggio, "misura_target_ok");
  EXPECT_EQ(h->parametri.at("metrica"), "PFH");
  // Very small limits are written in scientific form with two decimals, whereas the PFD limits
  // above appear as plain decimals.
  EXPECT_EQ(h->parametri.at("minimo"), "1.00e-08");
  // A target without a band gives no finding.
  EXPECT_EQ(trova(valuta(sif_srs(0), {4}, srs_base()), "srs_misura_target"), nullptr);
}

TEST(Conformita, DemandModeAgainstDemandRate) {
  struct Caso {
    bool alta;
    std::optional<double> frequenza;
    Coppia atteso;
  };
  // The threshold is one demand per year, and exactly 1 still counts as low. Treating a low rate
  // as high demand is only information, while the reverse, 2 per year in low demand, is a warning.
  for (const auto& c : std::vector<Caso>{{false, 1.0, {"ok", "modo_domanda_ok"}},
                                         {true, 1.0, {"info", "domanda_bassa_in_alta"}},
                                         {false, 2.0, {"avviso", "domanda_alta_in_bassa"}},
                                         {true, 2.0, {"ok", "modo_domanda_ok"}},
                                         {false, std::nullopt, {"da_verificare", "frequenza_domanda_mancante"}}}) {
    RequisitiSrs srs = srs_base();
    srs.demand_rate = c.frequenza;
    // The target follows the demand mode, so that it stays inside the SIL 2 band of PFH or PFD.
    srs.pfd_target = c.alta ? 5e-7 : 5e-3;
    EXPECT_EQ(srs_esito(sif_srs(2, c.alta), srs, "modo_domanda"), c.atteso) << c.alta;
  }
  RequisitiSrs srs = srs_base();
  srs.demand_rate.reset();
  const Conformita conf_k = valuta(sif_srs(), {4}, srs);
  const Controllo* k = trova(conf_k, "modo_domanda");
  EXPECT_EQ(k->parametri,
            (std::map<std::string, std::string>{{"frequenza", kTrattino}, {"modo", "low"}, {"soglia", "1"}}));
  EXPECT_EQ(k->riferimento, "IEC 61511-1 §3.2");
}

TEST(Conformita, SpuriousTripRateAgainstTheSrsMaximum) {
  const IngressoSif s = sif_srs();
  RisultatoSif r = calcola(s);
  // The calculated rate is overwritten with 0.01, so the limits below can be set exactly at and
  // under it. This works because conformita_valuta reads the result it is given.
  r.spurio.calcolabile = true;
  r.spurio.totaleAnno = 0.01;
  struct Caso {
    std::optional<double> massimo;
    Coppia atteso;
  };
  // A rate equal to the maximum passes. A maximum of 0 counts as not given, so it asks for
  // verification and is not read as a ban on spurious trips.
  for (const auto& c : std::vector<Caso>{{0.01, {"ok", "str_ok"}},
                                         {0.005, {"avviso", "str_oltre_massimo"}},
                                         {std::nullopt, {"da_verificare", "str_massimo_mancante"}},
                                         {0.0, {"da_verificare", "str_massimo_mancante"}}}) {
    RequisitiSrs srs = srs_base();
    srs.max_spurious_trip_rate = c.massimo;
    // The empty lists for logic and output match the empty subsystems of this SIF.
    const Conformita conf = conformita_valuta(s, r, {{4}, {}, {}}, srs);
    const Controllo* k = trova(conf, "intervento_spurio");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Coppia(std::string(esito_controllo_testo(k->esito)), k->messaggio), c.atteso);
    EXPECT_EQ(k->parametri.at("str"), "0.01");
    EXPECT_EQ(k->riferimento, "IEC 61511-1 §10.3.2");
  }
}

TEST(Conformita, OverallOutcomeIsTheWorstFinding) {
  // Everything in order except one warning.
  IngressoSif s = sif_srs(1);
  RequisitiSrs srs = srs_base();
  srs.sil_requirement = 1;
  // 5e-2 lies inside the SIL 1 band for PFD; the SIL requirement is lowered to 1 as well, so
  // neither check adds a finding of its own.
  srs.pfd_target = 5e-2;
  srs.proof_test_interval = 6;  // SIF uses 12: conservative → warning
  // Devices in logic and output are needed here, since an empty subsystem would raise the overall
  // outcome to da_verificare.
  for (auto* p : {&s.logic, &s.output}) p->dispositivi.push_back(dispositivo(10.0, 3));
  const Conformita c = valuta(s, {4}, srs);
  int avvisi = 0;
  for (const Controllo& k : c.controlli) {
    EXPECT_TRUE(k.esito == EsitoControllo::ok || k.esito == EsitoControllo::avviso)
        << k.codice << " " << esito_controllo_testo(k.esito);
    // The comparison yields 0 or 1, so the sum counts the warnings. Exactly one must remain, the
    // one from the proof test interval.
    avvisi += k.esito == EsitoControllo::avviso;
  }
  EXPECT_EQ(avvisi, 1);
  EXPECT_EQ(c.esito, EsitoControllo::avviso);

  // An information alone never raises the outcome above information.
  IngressoSif alta = sif_srs(1, true);
  for (auto* p : {&alta.logic, &alta.output}) {
    DispositivoSif d = dispositivo(10.0, 3);
    d.pfh_value_hdm = 1e-8;
    d.diagnostic_test_interval_hours_hdm = 8.0;
    p->dispositivi.push_back(d);
  }
  RequisitiSrs srs_alta = srs_base();
  srs_alta.sil_requirement = 1;
  srs_alta.pfd_target = 5e-6;
  // Half a demand per year in a high-demand SIF gives the information domanda_bassa_in_alta, the
  // only finding here that is not ok.
  srs_alta.demand_rate = 0.5;
  const Conformita i = valuta(alta, {4}, srs_alta);
  EXPECT_EQ(i.esito, EsitoControllo::info);
}

TEST(Conformita, FindingsComeInOrder) {
  IngressoSif s = sif_srs();
  s.output.dispositivi.push_back(dispositivo(10.0, 3));
  // Logic has no devices, so it appears among the three HFT findings but not among the capability
  // ones.
  const Conformita c = valuta(s, {4}, srs_base());
  std::vector<std::string> codici;
  for (const Controllo& k : c.controlli) codici.push_back(k.codice);
  // HFT comes first for the three subsystems, then the capability of each device, then the SRS
  // checks and the spurious trip rate. The positions read below depend on this order.
  EXPECT_EQ(codici, (std::vector<std::string>{"hft_minima", "hft_minima", "hft_minima", "capacita_sistematica",
                                              "capacita_sistematica", "srs_sil", "srs_proof_test", "srs_tempo_risposta",
                                              "srs_misura_target", "modo_domanda", "intervento_spurio"}));
  EXPECT_EQ(c.controlli[1].sottosistema, Sottosistema::logic);
  EXPECT_EQ(c.controlli[4].sottosistema, Sottosistema::output);
  EXPECT_FALSE(c.controlli[5].sottosistema.has_value());
}

TEST(Conformita, JsonForm) {
  IngressoSif s = sif_ingresso(2, "1oo1", 1, 3, 0.0);
  s.input.dispositivi[0].tag_numbers = "PT-101";
  const Conformita c = valuta(s, {std::nullopt});
  const Json j = conformita_json(c);
  std::vector<std::string> chiavi;
  for (auto it = j.begin(); it != j.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"esito", "controlli"}));
  EXPECT_EQ(j["esito"], "da_verificare");
  // Position 3 follows the three HFT findings and is the capability of the single input device.
  const Json& sc = j["controlli"][3];
  chiavi.clear();
  for (auto it = sc.begin(); it != sc.end(); ++it) chiavi.push_back(it.key());
  EXPECT_EQ(chiavi, (std::vector<std::string>{"codice", "riferimento", "esito", "sottosistema", "indiceDispositivo",
                                              "messaggio", "parametri"}));
  // The whole text is compared, which fixes the order of the members, the sorted parameters and
  // the dash written as a character, not as an escape.
  EXPECT_EQ(json_scrivi(sc),
            "{\"codice\":\"capacita_sistematica\",\"riferimento\":\"IEC 61508-2 §7.4.2.2 / IEC 61511-1 §11.5\","
            "\"esito\":\"da_verificare\",\"sottosistema\":\"input\",\"indiceDispositivo\":0,\"messaggio\":"
            "\"sc_mancante\",\"parametri\":{\"combinazione\":\"IEC 61508-2 §7.4.3\",\"dispositivo\":\"Validation "
            "D100\",\"hft\":\"0\",\"sc\":\"\u2014\",\"silTarget\":\"2\",\"tag\":\"PT-101\"}}");
  // The last finding is the spurious trip rate, not calculable for this device, so srs_presente
  // comes just before it. It has no subsystem, device or parameters: the first two must appear as
  // null, the third as an empty object.
  const Json& senza = j["controlli"][j["controlli"].size() - 2];
  EXPECT_EQ(senza["codice"], "srs_presente");
  EXPECT_TRUE(senza["sottosistema"].is_null());
  EXPECT_TRUE(senza["indiceDispositivo"].is_null());
  EXPECT_TRUE(senza["parametri"].is_object());
  EXPECT_TRUE(senza["parametri"].empty());
  EXPECT_TRUE(j["controlli"][0]["indiceDispositivo"].is_null());
}

TEST(Conformita, AppendingAFindingSortsItsParameters) {
  std::vector<Controllo> lista;
  // The returned reference points into the list and holds only until the list grows again. The key
  // "b" is given twice and the later value, 4, wins; "B" sorts before "a" because upper case comes
  // first in byte order.
  Controllo& c = controllo_aggiungi(lista, "srs_sil", "rif", EsitoControllo::ok, "srs_sil_ok",
                                    {{"b", "1"}, {"a", "2"}, {"B", "3"}, {"b", "4"}});
  EXPECT_FALSE(c.sottosistema.has_value());
  EXPECT_FALSE(c.indiceDispositivo.has_value());
  std::vector<std::pair<std::string, std::string>> ordine(c.parametri.begin(), c.parametri.end());
  EXPECT_EQ(ordine, (std::vector<std::pair<std::string, std::string>>{{"B", "3"}, {"a", "2"}, {"b", "4"}}));
}

TEST(Conformita, EveryCodeHasBothTexts) {
  std::set<std::string_view> messaggi;
  for (const auto& t : MESSAGGI_CONFORMITA) {
    EXPECT_FALSE(t.codice.empty());
    EXPECT_FALSE(t.en.empty()) << t.codice;
    EXPECT_FALSE(t.it.empty()) << t.codice;
    messaggi.insert(t.codice);
  }
  // The count and the list of names below work together: 33 different codes, with each of the 33
  // names present, leave no room for an unlisted one. A new message needs both changed.
  EXPECT_EQ(messaggi.size(), 33u);
  for (const char* m : {"sottosistema_vuoto",
                        "hft_ok",
                        "hft_via_61508",
                        "hft_insufficiente",
                        "sc_mancante",
                        "sc_ok",
                        "sc_n_piu_1",
                        "sc_n_piu_1_senza_giustificazione",
                        "sc_non_conforme",
                        "srs_assente",
                        "srs_sil_ok",
                        "srs_sil_diverso",
                        "srs_pt_ok",
                        "srs_pt_sif_assente",
                        "srs_pt_conservativo",
                        "srs_pt_diverso",
                        "tempo_risposta_ok",
                        "tempo_risposta_oltre_meta",
                        "tempo_risposta_oltre_pst",
                        "tempo_risposta_mancante",
                        "pst_mancante",
                        "misura_target_ok",
                        "misura_target_piu_severa",
                        "misura_target_fuori_banda",
                        "modo_domanda_ok",
                        "domanda_alta_in_bassa",
                        "domanda_bassa_in_alta",
                        "frequenza_domanda_mancante",
                        "str_ok",
                        "str_oltre_massimo",
                        "str_massimo_mancante",
                        "str_non_calcolabile",
                        "sc_insufficiente"})
    EXPECT_EQ(messaggi.count(m), 1u) << m;
  std::set<std::string_view> controlli;
  for (const auto& t : CONTROLLI_CONFORMITA) controlli.insert(t.codice);
  EXPECT_EQ(controlli.size(), 9u);
  // The table is read by the numeric value of the outcome, so its rows must stay in the order of
  // the enumerators.
  for (int e = 0; e <= 4; ++e)
    EXPECT_EQ(ESITI_CONTROLLO[e].codice, esito_controllo_testo(static_cast<EsitoControllo>(e)));
  // Every placeholder of a message is a parameter name the checks use.
  const std::set<std::string> parametri{"voting",
                                        "m",
                                        "n",
                                        "hft",
                                        "hftVoting",
                                        "hftInterno",
                                        "richiesta",
                                        "silTarget",
                                        "silArchitetturale",
                                        "alternativa",
                                        "dispositivo",
                                        "tag",
                                        "sc",
                                        "combinazione",
                                        "silSrs",
                                        "mesiSrs",
                                        "mesiSif",
                                        "tempoRisposta",
                                        "pst",
                                        "limite",
                                        "valore",
                                        "metrica",
                                        "minimo",
                                        "massimo",
                                        "frequenza",
                                        "soglia",
                                        "modo",
                                        "str"};
  // Walks through both languages and takes the text between each opening brace and the next
  // closing one as a parameter name. A misspelt placeholder would otherwise show up only in a
  // finished message.
  for (const auto& t : MESSAGGI_CONFORMITA)
    for (std::string_view testo : {t.en, t.it})
      for (std::size_t i = testo.find('{'); i != std::string_view::npos; i = testo.find('{', i + 1)) {
        const std::size_t f = testo.find('}', i);
        // An opening brace without its closing one stops the test here, before the length of the
        // name is worked out from a position that does not exist.
        ASSERT_NE(f, std::string_view::npos);
        EXPECT_EQ(parametri.count(std::string(testo.substr(i + 1, f - i - 1))), 1u) << t.codice;
      }
}

}  // namespace
}  // namespace vlm
