// The evaluation JSON: the answer members and the stored text, byte for byte.
#include "sif/valutazione_json.h"

#include "calc/valuta.h"
#include "core/chiavi_errore.h"
#include "core/errore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace vlm;

namespace {

// Pins down the JSON of a SIF evaluation, both as the answer object and as the text that is
// stored. Helpers build a small SIF and run the engine on it, and the first tests compare the
// result with literal text, so they depend on the engine's arithmetic as well as on the writer.
// Later tests fill a Valutazione by hand to control nulls, zeros, number formats and non-finite
// results one at a time. The last one goes back through the engine with an input that overflows.
DispositivoSif dispositivo(std::string modello, double lambda_du) {
  DispositivoSif d;
  d.manufacturer = "Acme";
  d.model = std::move(modello);
  d.tag_numbers = "TAG-" + d.model;
  // The rates are in FIT, failures per 1e9 hours, so a lambda_du of 300 comes out as 3e-7 per
  // hour. The two safe rates add up to the lambdaSafeFit of 150; with the detected dangerous 400
  // they give 550 FIT, the spurious rate of 5.5e-7 per hour in the expected texts.
  d.lambda_sd = 100;
  d.lambda_su = 50;
  d.lambda_dd = 400;
  d.lambda_du = lambda_du;
  // In months, which the engine counts as 720 hours each: 12 becomes an intervalloTestOre of 8640,
  // not the 8760 hours of a year.
  d.test_interval = 12;
  d.sff_sil = 3;
  d.sil_capable = 3;
  d.quantity = 1;
  d.diagnostic_test_interval_hours_hdm = 8;
  // In high demand this is the figure that counts: three devices at 1e-8 give the total of 3e-8,
  // whatever their lambda_du. In low demand the device's PFH is its lambda_du per hour instead,
  // 3e-7 for the transmitter.
  d.pfh_value_hdm = 1e-8;
  return d;
}

// One transmitter, one logic solver, one valve with a partial proof test.
IngressoSif sif_semplice() {
  IngressoSif s;
  // In low demand a target of 2 gives a misuraTarget of 0.01, the upper end of the band from
  // 1.0e-03 to 1.0e-02.
  s.sil_target = 2;
  s.input.dispositivi = {dispositivo("PT", 300)};
  s.logic.dispositivi = {dispositivo("LS", 10)};
  s.output.dispositivi = {dispositivo("XV", 200)};
  // The simplified model leaves this coverage out: the valve's PFD stays 2e-7 * 8640 / 2 =
  // 0.000864. That is why the expected texts name the valve among the assumptions under
  // avvisiModello, and why the extended model gives a higher figure for the output.
  s.output.dispositivi[0].proof_test_coverage = 90;
  return s;
}

// Takes the engine's value out of its result by move; a failed evaluation goes to
// invariante_violata, since the inputs here are meant to be accepted. An accepted evaluation may
// still hold figures that are not finite, as the last test shows.
Valutazione valuta(const IngressoSif& s) {
  auto v = sif_valuta(s);
  if (!v.ok()) invariante_violata("valutazione di prova fallita");
  return std::move(v).valore();
}

// A finding about the whole SIF, one about a device, with a parameter that needs escapes.
Conformita conformita_di_prova() {
  Conformita c;
  // Set by hand: controllo_aggiungi is given only the list, so it cannot raise the overall outcome
  // to that of the worst finding.
  c.esito = EsitoControllo::avviso;
  controllo_aggiungi(c.controlli, "srs_presente", "IEC 61511-1 10.3", EsitoControllo::info, "srs_mancante", {});
  // The returned reference is the entry inside the list, so what is set through it below shows up
  // in the expected text. Index 0 is a real device and must be written as 0, while the first
  // finding, which leaves both members unset, has null.
  Controllo& k = controllo_aggiungi(c.controlli, "capacita_sistematica", "IEC 61511-1 11.5.3", EsitoControllo::avviso,
                                    "sc_insufficiente", {{"sil", "2"}, {"dispositivo", "Acme \"XV\"\n"}});
  k.sottosistema = Sottosistema::output;
  k.indiceDispositivo = 0;
  return c;
}

// A macro rather than a constant, so that it joins the string literals next to it at compile time.
// The parameters stand in alphabetical order, dispositivo before sil, though they are given the
// other way round above. In the raw literals the backslashes are real characters: they are the
// JSON escapes for the quotes and the line feed in the parameter.
#define CONFORMITA_ATTESA                                                                            \
  R"({"esito":"avviso","controlli":[)"                                                               \
  R"({"codice":"srs_presente","riferimento":"IEC 61511-1 10.3","esito":"info","sottosistema":null,)" \
  R"("indiceDispositivo":null,"messaggio":"srs_mancante","parametri":{}},)"                          \
  R"({"codice":"capacita_sistematica","riferimento":"IEC 61511-1 11.5.3","esito":"avviso",)"         \
  R"("sottosistema":"output","indiceDispositivo":0,"messaggio":"sc_insufficiente",)"                 \
  R"("parametri":{"dispositivo":"Acme \"XV\"\n","sil":"2"}}]})"

// The text of one subsystem result as a default record writes it: every member, the
// optional ones as null, no devices.
constexpr const char* SOTTOSISTEMA_VUOTO =
    R"({"sottosistema":"logic","voting":"","disponibile":false,"m":0,"n":0,"beta":0.0,"betaConfigurato":0.0,)"
    R"("lambdaDuOra":0.0,"lambdaDuFit":0.0,"intervalloTestOre":0.0,"mttrOreHdm":0.0,"qInd":0.0,)"
    R"("termineIndipendente":0.0,"termineCausaComune":0.0,"pfhTermineIndipendente":0.0,)"
    R"("pfhTermineCausaComune":0.0,"kPfh":0,"pfhSottosistema":0.0,"pfdSottosistema":0.0,)"
    R"("espansionePfd":null,"espansionePfh":null,"dispositivi":[],"inSerie":false,"modello":"simplified",)"
    R"("esteso":null,"spurio":null})";

// Uses json_scrivi so that a part of an answer can be compared, character by character, with the
// stored text.
std::string testo_di(const Json& j, const char* membro) { return json_scrivi(j.at(membro)); }

// The names come in the order the object holds them, which is the order of insertion or of the
// parsed text. Comparing the whole vector therefore catches a moved member as well as one that is
// missing or added.
std::vector<std::string> chiavi(const Json& o) {
  std::vector<std::string> r;
  for (const auto& [k, v] : o.items()) r.push_back(k);
  return r;
}

}  // namespace

// Compares the whole text, so a change in member order, number format, formula text or engine
// result fails here. The literals use the delimiter j because the formulas contain a closing
// parenthesis followed by a quote, which would end a plain raw string early.
TEST(ValutazioneJson, TestoMemorizzatoInBassaDomanda) {
  // The PFD of each subsystem is lambda * T / 2: 3e-7 * 8640 / 2 = 0.001296 for the input,
  // 0.0000432 for the logic and 0.000864 for the output, 0.0022032 in all. That lies in the SIL 2
  // band while the architecture allows 3, so the loop gets 2 and the probability decides. With a
  // single channel beta is 0, and the 0.05 survives only as betaConfigurato. The last digits, such
  // as ...9998, are the rounding of the doubles and belong to the expected text.
  const std::string atteso =
      R"j({"dettaglio":{"ingresso":{"sottosistema":"input","voting":"1oo1","disponibile":true,"m":1,"n":1,)j"
      R"j("beta":0.0,"betaConfigurato":0.05,"lambdaDuOra":3e-7,"lambdaDuFit":300.0,"intervalloTestOre":8640.0,)j"
      R"j("mttrOreHdm":8.0,"qInd":0.0012959999999999998,"termineIndipendente":0.0012959999999999998,)j"
      R"j("termineCausaComune":0.0,"pfhTermineIndipendente":3e-7,"pfhTermineCausaComune":0.0,"kPfh":1,)j"
      R"j("pfhSottosistema":3e-7,"pfdSottosistema":0.0012959999999999998,)j"
      R"j("espansionePfd":{"indipendenteSimbolica":"C(1,1) * [(1-β)*λDU*T]^1 / (1+1)",)j"
      R"j("indipendenteNumerica":"1 * ((1-0.000)*3.000e-07*8640.0)^1 / 2","comuneSimbolica":"β*λDU*T/2",)j"
      R"j("comuneNumerica":"0.000*3.000e-07*8640.0/2","totaleSimbolica":"C(1,)j"
      R"j(1) * [(1-β)*λDU*T]^1 / (1+1) + β*λDU*T/2",)j"
      R"j("totaleNumerica":"1 * ((1-0.000)*3.000e-07*8640.0)^1 / 2 + 0.000*3.000e-07*8640.0/2",)j"
      R"j("qIndNumerica":"qind = (1-0.000)*8640.0*3.000e-07/2"},)j"
      R"j("espansionePfh":{"indipendenteSimbolica":"λDU","indipendenteNumerica":"3.000e-07",)j"
      R"j("comuneSimbolica":"β*λDU","comuneNumerica":"0.000*3.000e-07","totaleSimbolica":"λDU + β*λDU",)j"
      R"j("totaleNumerica":"3.000e-07 + 0.000*3.000e-07","mttrNumerica":"8.000e+00"},)j"
      R"j("dispositivi":[{"nome":"Acme PT","tag":"TAG-PT","quantita":1,"lambdaDuFit":300.0,"lambdaDuOra":3e-7,)j"
      R"j("intervalloTestOre":8640.0,"intervalloDiagnosticoOreHdm":8.0,"pfhDispositivo":3e-7,)j"
      R"j("pfdDispositivo":0.0012959999999999998,"lambdaDdFit":400.0,"lambdaSafeFit":150.0,)j"
      R"j("coperturaProofTest":null,"hft":0,"datoMancante":null}],"inSerie":true,"modello":"simplified","esteso":null,)j"
      R"j("spurio":{"m":1,"n":1,"beta":0.0,"lambdaSOra":5.5e-7,"strOra":5.5e-7}})j"
      R"j(,"logica":{"sottosistema":"logic","voting":"1oo1","disponibile":true,"m":1,"n":1,"beta":0.0,)j"
      R"j("betaConfigurato":0.05,"lambdaDuOra":1e-8,"lambdaDuFit":10.0,"intervalloTestOre":8640.0,)j"
      R"j("mttrOreHdm":8.0,"qInd":0.0000432,"termineIndipendente":0.0000432,"termineCausaComune":0.0,)j"
      R"j("pfhTermineIndipendente":1e-8,"pfhTermineCausaComune":0.0,"kPfh":1,"pfhSottosistema":1e-8,)j"
      R"j("pfdSottosistema":0.0000432,"espansionePfd":{"indipendenteSimbolica":"C(1,)j"
      R"j(1) * [(1-β)*λDU*T]^1 / (1+1)","indipendenteNumerica":"1 * ((1-0.000)*1.000e-08*8640.0)^1 / 2",)j"
      R"j("comuneSimbolica":"β*λDU*T/2","comuneNumerica":"0.000*1.000e-08*8640.0/2","totaleSimbolica":"C(1,)j"
      R"j(1) * [(1-β)*λDU*T]^1 / (1+1) + β*λDU*T/2",)j"
      R"j("totaleNumerica":"1 * ((1-0.000)*1.000e-08*8640.0)^1 / 2 + 0.000*1.000e-08*8640.0/2",)j"
      R"j("qIndNumerica":"qind = (1-0.000)*8640.0*1.000e-08/2"},)j"
      R"j("espansionePfh":{"indipendenteSimbolica":"λDU","indipendenteNumerica":"1.000e-08",)j"
      R"j("comuneSimbolica":"β*λDU","comuneNumerica":"0.000*1.000e-08","totaleSimbolica":"λDU + β*λDU",)j"
      R"j("totaleNumerica":"1.000e-08 + 0.000*1.000e-08","mttrNumerica":"8.000e+00"},)j"
      R"j("dispositivi":[{"nome":"Acme LS","tag":"TAG-LS","quantita":1,"lambdaDuFit":10.0,"lambdaDuOra":1e-8,)j"
      R"j("intervalloTestOre":8640.0,"intervalloDiagnosticoOreHdm":8.0,"pfhDispositivo":1e-8,)j"
      R"j("pfdDispositivo":0.0000432,"lambdaDdFit":400.0,"lambdaSafeFit":150.0,"coperturaProofTest":null,)j"
      R"j("hft":0,"datoMancante":null}],"inSerie":true,"modello":"simplified","esteso":null,"spurio":{"m":1,"n":1,"beta":0.0,)j"
      R"j("lambdaSOra":5.5e-7,"strOra":5.5e-7}})j"
      R"j(,"uscita":{"sottosistema":"output","voting":"1oo1","disponibile":true,"m":1,"n":1,"beta":0.0,)j"
      R"j("betaConfigurato":0.05,"lambdaDuOra":2e-7,"lambdaDuFit":200.0,"intervalloTestOre":8640.0,)j"
      R"j("mttrOreHdm":8.0,"qInd":0.000864,"termineIndipendente":0.000864,"termineCausaComune":0.0,)j"
      R"j("pfhTermineIndipendente":2e-7,"pfhTermineCausaComune":0.0,"kPfh":1,"pfhSottosistema":2e-7,)j"
      R"j("pfdSottosistema":0.000864,"espansionePfd":{"indipendenteSimbolica":"C(1,)j"
      R"j(1) * [(1-β)*λDU*T]^1 / (1+1)","indipendenteNumerica":"1 * ((1-0.000)*2.000e-07*8640.0)^1 / 2",)j"
      R"j("comuneSimbolica":"β*λDU*T/2","comuneNumerica":"0.000*2.000e-07*8640.0/2","totaleSimbolica":"C(1,)j"
      R"j(1) * [(1-β)*λDU*T]^1 / (1+1) + β*λDU*T/2",)j"
      R"j("totaleNumerica":"1 * ((1-0.000)*2.000e-07*8640.0)^1 / 2 + 0.000*2.000e-07*8640.0/2",)j"
      R"j("qIndNumerica":"qind = (1-0.000)*8640.0*2.000e-07/2"},)j"
      R"j("espansionePfh":{"indipendenteSimbolica":"λDU","indipendenteNumerica":"2.000e-07",)j"
      R"j("comuneSimbolica":"β*λDU","comuneNumerica":"0.000*2.000e-07","totaleSimbolica":"λDU + β*λDU",)j"
      R"j("totaleNumerica":"2.000e-07 + 0.000*2.000e-07","mttrNumerica":"8.000e+00"},)j"
      R"j("dispositivi":[{"nome":"Acme XV","tag":"TAG-XV","quantita":1,"lambdaDuFit":200.0,"lambdaDuOra":2e-7,)j"
      R"j("intervalloTestOre":8640.0,"intervalloDiagnosticoOreHdm":8.0,"pfhDispositivo":2e-7,)j"
      R"j("pfdDispositivo":0.000864,"lambdaDdFit":400.0,"lambdaSafeFit":150.0,"coperturaProofTest":90.0,)j"
      R"j("hft":0,"datoMancante":null}],"inSerie":true,"modello":"simplified","esteso":null,"spurio":{"m":1,"n":1,"beta":0.0,)j"
      R"j("lambdaSOra":5.5e-7,"strOra":5.5e-7}})j"
      R"j(,"pfhTotale":5.1e-7,"pfdTotale":0.0022031999999999998,"modello":"simplified",)j"
      R"j("spurio":{"calcolabile":true,"totaleOra":1.65e-6,"totaleAnno":0.014454000000000002,"mttrOre":8.0,)j"
      R"j("guastiRilevatiIntervento":true}},"modalitaDomanda":"low","etichettaMetrica":"PFDavg",)j"
      R"j("unitaMetrica":"","valoreMetrica":0.0022031999999999998,"misuraTarget":0.01,)j"
      R"j("intervalloRichiesto":"1.0e-03 <= PFDavg < 1.0e-02","silProbabilistico":2,"silArchitetturale":3,)j"
      R"j("silLoop":2,"vincoloDeterminante":"probability","avvisiModello":{"esposizioni":[],"norma":null,"esteso":{"ipotesi":)j"
      R"j([{"sottosistema":"output","voting":"1oo1","ipotesi":"copertura","dispositivi":[{"nome":"Acme XV",)j"
      R"j("valore":90.0}]}],"valoreMetrica":0.0022127999999999996,"silProbabilistico":2,)j"
      R"j("tempoMissioneDichiarato":false},"rilevati":{"contati":false,"mttrOre":8.0,)j"
      R"j("valoreNormaIntervento":0.00220728,"silNormaIntervento":2,"valoreNormaContati":0.00221688,)j"
      R"j("silNormaContati":2},"canali":[]},"conformita":)j" CONFORMITA_ATTESA "}";
  // The comparison figures add repair time to the total of 0.0022032. Three devices at 4e-7
  // detected failures per hour, down for 8 hours, add 0.0000096 and give the extended 0.0022128.
  // The undetected 5.1e-7 times 8 hours adds 0.00000408, which gives valoreNormaIntervento
  // 0.00220728; both additions together give valoreNormaContati 0.00221688. The spurious total per
  // year is 1.65e-6 * 8760 = 0.014454.
  auto testo = sif::valutazione_scrivi_json(valuta(sif_semplice()), conformita_di_prova());
  // The streamed error key is evaluated only when the assertion fails, which is when there is an
  // error to read.
  ASSERT_TRUE(testo.ok()) << testo.errore().key();
  EXPECT_EQ(*testo, atteso);
}

TEST(ValutazioneJson, AltaDomandaETargetSenzaBanda) {
  IngressoSif s = sif_semplice();
  // The metric becomes the sum of the PFH values, 3e-8, which is SIL 3. The architecture also
  // gives 3, so neither decides alone and the constraint is a tie. The PFD total is still
  // computed, from the same 1e-8 per device: 3 * 1e-8 * 8640 / 2 = 0.0001296.
  s.demand_mode = true;
  s.sil_target = 0;
  // A default conformity is still written, with outcome ok and an empty list, so the member is
  // there even when no check has been made.
  auto testo = sif::valutazione_scrivi_json(valuta(s), {});
  ASSERT_TRUE(testo.ok());
  // The metric is the PFH per hour; no band for a target SIL of 0, the band text still written.
  EXPECT_TRUE(testo->ends_with(
      R"(,"pfhTotale":3.0000000000000004e-8,"pfdTotale":0.0001296,"modello":"simplified",)"
      R"("spurio":{"calcolabile":true,"totaleOra":1.65e-6,"totaleAnno":0.014454000000000002,"mttrOre":8.0,)"
      R"("guastiRilevatiIntervento":true}},"modalitaDomanda":"high","etichettaMetrica":"PFH","unitaMetrica":"1/h",)"
      R"("valoreMetrica":3.0000000000000004e-8,"misuraTarget":null,"intervalloRichiesto":"",)"
      R"("silProbabilistico":3,"silArchitetturale":3,"silLoop":3,"vincoloDeterminante":"tie",)"
      R"("avvisiModello":{"esposizioni":[],"norma":null,"esteso":{"ipotesi":[{"sottosistema":"output","voting":"1oo1",)"
      R"("ipotesi":"copertura","dispositivi":[{"nome":"Acme XV","valore":90.0}]}],"valoreMetrica":3e-8,)"
      R"("silProbabilistico":3,"tempoMissioneDichiarato":false},"rilevati":null,"canali":[]},)"
      R"("conformita":{"esito":"ok","controlli":[]}})"))
      << *testo;
}

TEST(ValutazioneJson, ModelloEsteso) {
  IngressoSif s = sif_semplice();
  // Switches the whole SIF to the extended model, not just the valve whose coverage needs it; the
  // loop further down checks all three subsystems.
  s.pfd_model = true;
  // Ten years are 87600 hours, which hold ten test intervals of 8640 hours and a rest of 1200. The
  // mean age since the last test is (10 * 8640^2 + 1200^2) / 2 / 87600 = 4269.04 hours, not 4320.
  // For the valve, the 90 % found by the test gives 1.8e-7 * 4269.04 = 0.00076843, the other 10 %
  // gives 2e-8 * 87600 / 2 = 0.000876, and repairs give 4e-7 * 8 = 0.0000032. Together they make
  // the expected 0.0016476.
  s.mission_time_years = 10;
  s.mttr_hours = 8;
  auto testo = sif::valutazione_scrivi_json(valuta(s), {});
  ASSERT_TRUE(testo.ok());
  // The whole output subsystem: no formula expansions, the extended detail filled in.
  const std::string uscita =
      R"("uscita":{"sottosistema":"output","voting":"1oo1","disponibile":true,"m":1,"n":1,"beta":0.0,)"
      R"("betaConfigurato":0.05,"lambdaDuOra":2e-7,"lambdaDuFit":200.0,"intervalloTestOre":8640.0,)"
      R"("mttrOreHdm":8.0,"qInd":0.000864,"termineIndipendente":0.0016476273972602738,"termineCausaComune":0.0,)"
      R"("pfhTermineIndipendente":2.0000000000000002e-7,"pfhTermineCausaComune":0.0,"kPfh":1,)"
      R"("pfhSottosistema":2.0000000000000002e-7,"pfdSottosistema":0.0016476273972602738,)"
      R"("espansionePfd":null,"espansionePfh":null,"dispositivi":[{"nome":"Acme XV","tag":"TAG-XV",)"
      R"("quantita":1,"lambdaDuFit":200.0,"lambdaDuOra":2e-7,"intervalloTestOre":8640.0,)"
      R"("intervalloDiagnosticoOreHdm":8.0,"pfhDispositivo":2e-7,"pfdDispositivo":0.000864,"lambdaDdFit":400.0,)"
      R"("lambdaSafeFit":150.0,"coperturaProofTest":90.0,"hft":0,"datoMancante":null}],"inSerie":true,"modello":"extended",)"
      R"("esteso":{"tempoMissioneOre":87600.0,"tempoMissioneDichiarato":true,"mttrOre":8.0,"betaD":0.0,)"
      R"("coperturaProofTestMedia":90.0,"lambdaDdOra":4e-7,"canali":1},)"
      R"("spurio":{"m":1,"n":1,"beta":0.0,"lambdaSOra":5.5e-7,"strOra":5.5e-7}},)"
      R"("pfhTotale":5.099999999999998e-7,"pfdTotale":0.0029774301369863004,"modello":"extended",)";
  // A search for one piece, because the other subsystems and the notices are not under test here.
  // qInd and pfdDispositivo within it keep the simplified 0.000864; only the subsystem figures
  // follow the extended model.
  EXPECT_NE(testo->find(uscita), std::string::npos) << *testo;
  const Json j = Json::parse(*testo);
  for (const char* sotto : {"ingresso", "logica", "uscita"}) {
    EXPECT_EQ(j["dettaglio"][sotto]["modello"], "extended");
    EXPECT_TRUE(j["dettaglio"][sotto]["esteso"].is_object());
  }
  // And the simplified model has no extended detail anywhere.
  const Json semplice = Json::parse(*sif::valutazione_scrivi_json(valuta(sif_semplice()), {}));
  EXPECT_EQ(semplice["dettaglio"]["modello"], "simplified");
  for (const char* sotto : {"ingresso", "logica", "uscita"}) {
    EXPECT_EQ(semplice["dettaglio"][sotto]["modello"], "simplified");
    EXPECT_TRUE(semplice["dettaglio"][sotto]["esteso"].is_null());
  }
}

// Checks names and order without any values, so it still holds when the engine's figures change.
// The stored text is compared byte for byte elsewhere, which makes the order of the members part
// of the format.
TEST(ValutazioneJson, OrdineDeiMembri) {
  IngressoSif s = sif_semplice();
  // The extended model is needed here because only then is esteso an object with members to list.
  // It leaves both formula expansions null, so those are read further down from a second,
  // simplified evaluation.
  s.pfd_model = true;
  const Json j = Json::parse(*sif::valutazione_scrivi_json(valuta(s), conformita_di_prova()));
  using V = std::vector<std::string>;
  EXPECT_EQ(chiavi(j), (V{"dettaglio", "modalitaDomanda", "etichettaMetrica", "unitaMetrica", "valoreMetrica",
                          "misuraTarget", "intervalloRichiesto", "silProbabilistico", "silArchitetturale", "silLoop",
                          "vincoloDeterminante", "avvisiModello", "conformita"}));
  const Json& d = j["dettaglio"];
  EXPECT_EQ(chiavi(d), (V{"ingresso", "logica", "uscita", "pfhTotale", "pfdTotale", "modello", "spurio"}));
  EXPECT_EQ(chiavi(d["spurio"]), (V{"calcolabile", "totaleOra", "totaleAnno", "mttrOre", "guastiRilevatiIntervento"}));
  const Json& u = d["uscita"];
  EXPECT_EQ(chiavi(u), (V{"sottosistema",
                          "voting",
                          "disponibile",
                          "m",
                          "n",
                          "beta",
                          "betaConfigurato",
                          "lambdaDuOra",
                          "lambdaDuFit",
                          "intervalloTestOre",
                          "mttrOreHdm",
                          "qInd",
                          "termineIndipendente",
                          "termineCausaComune",
                          "pfhTermineIndipendente",
                          "pfhTermineCausaComune",
                          "kPfh",
                          "pfhSottosistema",
                          "pfdSottosistema",
                          "espansionePfd",
                          "espansionePfh",
                          "dispositivi",
                          "inSerie",
                          "modello",
                          "esteso",
                          "spurio"}));
  EXPECT_EQ(chiavi(u["dispositivi"][0]),
            (V{"nome", "tag", "quantita", "lambdaDuFit", "lambdaDuOra", "intervalloTestOre",
               "intervalloDiagnosticoOreHdm", "pfhDispositivo", "pfdDispositivo", "lambdaDdFit", "lambdaSafeFit",
               "coperturaProofTest", "hft", "datoMancante"}));
  EXPECT_EQ(chiavi(u["esteso"]), (V{"tempoMissioneOre", "tempoMissioneDichiarato", "mttrOre", "betaD",
                                    "coperturaProofTestMedia", "lambdaDdOra", "canali"}));
  EXPECT_EQ(chiavi(u["spurio"]), (V{"m", "n", "beta", "lambdaSOra", "strOra"}));
  EXPECT_EQ(chiavi(j["conformita"]), (V{"esito", "controlli"}));
  // The second finding is the one with a subsystem, an index and parameters; the first one has the
  // same members, with null for the two it lacks.
  EXPECT_EQ(chiavi(j["conformita"]["controlli"][1]),
            (V{"codice", "riferimento", "esito", "sottosistema", "indiceDispositivo", "messaggio", "parametri"}));
  // The two formula expansions of the simplified model, each with its own seventh text.
  const Json semplice = Json::parse(*sif::valutazione_scrivi_json(valuta(sif_semplice()), {}));
  const V comuni{"indipendenteSimbolica", "indipendenteNumerica", "comuneSimbolica",
                 "comuneNumerica",        "totaleSimbolica",      "totaleNumerica"};
  // Both expansions share the first six names and differ in the seventh: the PFD one ends with the
  // text for qInd, the PFH one with the text for the repair time.
  V pfd = comuni, pfh = comuni;
  pfd.push_back("qIndNumerica");
  pfh.push_back("mttrNumerica");
  EXPECT_EQ(chiavi(semplice["dettaglio"]["ingresso"]["espansionePfd"]), pfd);
  EXPECT_EQ(chiavi(semplice["dettaglio"]["ingresso"]["espansionePfh"]), pfh);
}

// Ties the two forms together: the answer keeps evaluation and conformity side by side, the stored
// text puts the conformity inside the evaluation. If one writer gains a member and the other does
// not, the last comparison fails.
TEST(ValutazioneJson, FormaDellaRispostaEFormaMemorizzata) {
  const Valutazione v = valuta(sif_semplice());
  const Conformita c = conformita_di_prova();
  Json risposta = Json::object();
  // Stands for what a caller has already put into the answer. The two calls below must add their
  // members after it and leave it in place.
  risposta["id"] = 7;
  ASSERT_TRUE(sif::valutazione_json(risposta, v).ok());
  sif::conformita_json(risposta, c);
  EXPECT_EQ(chiavi(risposta), (std::vector<std::string>{"id", "valutazione", "conformita"}));
  EXPECT_FALSE(risposta["valutazione"].contains("conformita"));
  EXPECT_EQ(testo_di(risposta, "conformita"), CONFORMITA_ATTESA);
  // The stored text is the answer's evaluation with the same conformity object as its last member.
  std::string valutazione = testo_di(risposta, "valutazione");
  // Drops the closing brace so that one more member can be appended: {"a":1} becomes {"a":1 and
  // then {"a":1,"conformita":...}.
  valutazione.pop_back();
  EXPECT_EQ(*sif::valutazione_scrivi_json(v, c), valutazione + R"(,"conformita":)" + CONFORMITA_ATTESA "}");
}

// Each case changes a default Valutazione and looks for one piece of its text. Optional members
// are written as null when absent and as a number when they hold zero, since a coverage of 0 and
// an unknown coverage mean different things to a reader.
TEST(ValutazioneJson, AssenteNonEZeroEOpzionaliANull) {
  struct Caso {
    const char* nome;
    std::function<void(Valutazione&)> modifica;
    std::string atteso;  // a piece of the evaluation object's text
  };
  // Shared by several cases, whose lambdas capture it by reference. They run in this same
  // function, so it must stay alive and unchanged until the loop at the end is done.
  RigaDispositivo riga;
  riga.nome = "Acme PT";
  // As a double it would be rounded to 9007199254740992, and the text would show that.
  riga.quantita = 9007199254740993;  // above 2^53: an integer stays exact
  riga.hft = 2;
  const std::vector<Caso> casi = {
      {"sottosistema vuoto", [](Valutazione&) {}, std::string(R"("logica":)") + SOTTOSISTEMA_VUOTO},
      {"copertura assente", [&](Valutazione& v) { v.logica.dispositivi = {riga}; },
       R"("coperturaProofTest":null,"hft":2,"datoMancante":null}])"},
      {"copertura zero",
       [&](Valutazione& v) {
         v.logica.dispositivi = {riga};
         // Set to zero explicitly; the case before uses the same row without it and must get null.
         v.logica.dispositivi[0].coperturaProofTest = 0.0;
       },
       R"("lambdaSafeFit":0.0,"coperturaProofTest":0.0,"hft":2,"datoMancante":null}])"},
      {"quantita intera", [&](Valutazione& v) { v.logica.dispositivi = {riga}; },
       R"("nome":"Acme PT","tag":"","quantita":9007199254740993,)"},
      {"target e SIL architetturale assenti", [](Valutazione&) {},
       R"("misuraTarget":null,"intervalloRichiesto":"","silProbabilistico":0,"silArchitetturale":null,"silLoop":0,)"},
      {"target e SIL architetturale a zero",
       [](Valutazione& v) {
         v.misuraTarget = 0.0;
         v.silArchitetturale = 0;
       },
       R"("misuraTarget":0.0,"intervalloRichiesto":"","silProbabilistico":0,"silArchitetturale":0,"silLoop":0,)"},
      {"espansione senza settimo testo",
       [](Valutazione& v) {
         // The last two fields are the optional seventh texts. For the PFH expansion only
         // mttrNumerica is written, as null when absent; the text for qInd does not appear at all.
         v.logica.espansionePfh = EspansioneFormula{"a", "b", "c", "d", "e", "f", std::nullopt, std::nullopt};
       },
       R"("espansionePfd":null,"espansionePfh":{"indipendenteSimbolica":"a","indipendenteNumerica":"b",)"
       R"("comuneSimbolica":"c","comuneNumerica":"d","totaleSimbolica":"e","totaleNumerica":"f",)"
       R"("mttrNumerica":null},)"},
      {"metrica ad alta domanda",
       [](Valutazione& v) {
         v.modalitaDomanda = ModalitaDomanda::high;
         v.etichettaMetrica = "PFH";
         v.unitaMetrica = "1/h";
         v.vincoloDeterminante = VincoloDeterminante::architecture;
       },
       R"("modalitaDomanda":"high","etichettaMetrica":"PFH","unitaMetrica":"1/h",)"},
      {"vincolo", [](Valutazione& v) { v.vincoloDeterminante = VincoloDeterminante::architecture; },
       R"("vincoloDeterminante":"architecture","avvisiModello":)"},
      {"avvisi del modello",
       [](Valutazione& v) {
         // One record is changed step by step and added three times, so each entry shows the state
         // at that moment: first an equivalent exposure without a reason, then two entries without
         // an exposure, each with its own reason. The figures are only carried into the text and
         // need not follow from each other.
         EsposizionePfhBreve e;
         e.sottosistema = Sottosistema::output;
         e.voting = "2oo4";
         e.m = 2;
         e.n = 4;
         e.k = 3;
         e.esposizioneOre = 8;
         e.intervalloTestOre = 8640;
         e.mttrOre = 8;
         e.lambdaDuOra = 5e-6;
         e.lambdaDdOra = 1e-7;
         e.beta = 0.01;
         e.betaD = 0.02;
         e.tempiStandardOre = {4328, 2888};
         e.esposizioneEquivalenteOre = 3536;
         e.pfhProgramma = 5e-8;
         e.silProgramma = 3;
         e.pfhStandard = 6e-8;
         e.silStandard = 3;
         v.avvisi.esposizioni = {e};
         e.modello = ModelloCalcolo::extended;
         // From here on the exposure is null and motivo says why. The clause set below stays for
         // the third entry too, since the record is not reset in between.
         e.esposizioneEquivalenteOre.reset();
         e.motivo = MotivoSenzaEsposizione::esteso;
         e.clausola = "B.3.3.2.5";
         v.avvisi.esposizioni.push_back(e);
         e.modello = ModelloCalcolo::simplified;
         e.motivo = MotivoSenzaEsposizione::oltre_intervallo;
         v.avvisi.esposizioni.push_back(e);
         // The fields are positional, so a new one in the struct shifts the values after it.
         // 4.39e-5 is written as 0.0000439 while 1e-7 keeps its exponent: the writer changes form
         // between these sizes.
         v.avvisi.rilevati = IpotesiRilevati{false, 72, 4.39e-5, 4, 1.15e-4, 3};
         // The two values lie on either side of 1e-7, the limit between SIL 3 and SIL 2 for a PFH,
         // so a figure that differs by less than a thousandth changes the SIL.
         v.avvisi.norma =
             ConfrontoNorma{9.9996e-8,
                            3,
                            1.0004e-7,
                            2,
                            true,
                            8,
                            {{Sottosistema::output, "2oo4", "", 9.9996e-8, 1.0004e-7, true, true, {"Acme BAR"}}}};
         // Three channels are averaged where the voting has only two, which is what oltreVoting
         // reports. The mean interval of 9720 hours lies halfway between 2160 and 17280.
         v.avvisi.canali = {CanaliMediati{Sottosistema::input, "1oo2", 1, 2, 3, true, 2160, 17280, 9720, true}};
         v.avvisi.esteso = ConfrontoEsteso{
             {{Sottosistema::input, "1oo2", IpotesiSemplificato::copertura, {{"Acme PT", 60.0}}}}, 0.02, 1, false};
       },
       R"("avvisiModello":{"esposizioni":[{"sottosistema":"output","voting":"2oo4","m":2,"n":4,"k":3,)"
       R"("modello":"simplified","esposizioneOre":8.0,"intervalloTestOre":8640.0,"mttrOre":8.0,)"
       R"("lambdaDuOra":5e-6,"lambdaDdOra":1e-7,"beta":0.01,"betaD":0.02,"tempiStandardOre":[4328.0,2888.0],)"
       R"("esposizioneEquivalenteOre":3536.0,"motivo":null,"pfhProgramma":5e-8,"silProgramma":3,)"
       R"("pfhStandard":6e-8,"silStandard":3,"clausola":null},{"sottosistema":"output","voting":"2oo4",)"
       R"("m":2,"n":4,"k":3,"modello":"extended","esposizioneOre":8.0,"intervalloTestOre":8640.0,"mttrOre":8.0,)"
       R"("lambdaDuOra":5e-6,"lambdaDdOra":1e-7,"beta":0.01,"betaD":0.02,"tempiStandardOre":[4328.0,2888.0],)"
       R"("esposizioneEquivalenteOre":null,"motivo":"esteso","pfhProgramma":5e-8,"silProgramma":3,)"
       R"("pfhStandard":6e-8,"silStandard":3,"clausola":"B.3.3.2.5"},{"sottosistema":"output","voting":"2oo4",)"
       R"("m":2,"n":4,"k":3,"modello":"simplified","esposizioneOre":8.0,"intervalloTestOre":8640.0,"mttrOre":8.0,)"
       R"("lambdaDuOra":5e-6,"lambdaDdOra":1e-7,"beta":0.01,"betaD":0.02,"tempiStandardOre":[4328.0,2888.0],)"
       R"("esposizioneEquivalenteOre":null,"motivo":"oltre_intervallo","pfhProgramma":5e-8,"silProgramma":3,)"
       R"("pfhStandard":6e-8,"silStandard":3,"clausola":"B.3.3.2.5"}],"norma":{"valoreProgramma":9.9996e-8,)"
       R"("silProgramma":3,"valoreNorma":1.0004e-7,"silNorma":2,"guastiRilevatiContati":true,"mttrOre":8.0,)"
       R"("sottosistemi":[{"sottosistema":"output","voting":"2oo4","clausola":null,"valoreProgramma":9.9996e-8,)"
       R"("valoreNorma":1.0004e-7,"intervalliPropri":true,"gruppoInSerie":true,"compositiPerRiga":["Acme BAR"]}]},)"
       R"("esteso":{"ipotesi":[{"sottosistema":"input",)"
       R"("voting":"1oo2","ipotesi":"copertura","dispositivi":[{"nome":"Acme PT","valore":60.0}]}],)"
       R"("valoreMetrica":0.02,"silProbabilistico":1,"tempoMissioneDichiarato":false},"rilevati":{"contati":false,)"
       R"("mttrOre":72.0,"valoreNormaIntervento":0.0000439,"silNormaIntervento":4,"valoreNormaContati":0.000115,)"
       R"("silNormaContati":3},"canali":[{"sottosistema":"input","voting":"1oo2","m":1,"n":2,"canali":3,)"
       R"("intervalliDiversi":true,"intervalloMinimoOre":2160.0,"intervalloMassimoOre":17280.0,)"
       R"("intervalloMedioOre":9720.0,"oltreVoting":true}]}})"},
  };
  for (const Caso& c : casi) {
    Valutazione v;
    // The expected text of the empty subsystem begins with the name logic, so the label is set
    // before the case makes its own changes.
    v.logica.sottosistema = Sottosistema::logic;
    c.modifica(v);
    const std::string testo = json_scrivi(sif::valutazione_oggetto(v));
    // Only a piece is compared, so a failure prints the case name and the full text to show what
    // was written instead.
    EXPECT_NE(testo.find(c.atteso), std::string::npos) << c.nome << "\n" << testo;
  }
}

// Covers the points where the number text changes form: whole numbers keep a .0, 1e15 is written
// out in full, 1e16 and above get an exponent, and so do very small values.
TEST(ValutazioneJson, FormaDeiNumeri) {
  struct Caso {
    double valore;
    const char* testo;
  } casi[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {2.0, "2.0"},
      {0.1, "0.1"},
      {0.000432, "0.000432"},
      {1e-7, "1e-7"},
      {-2.5e-9, "-2.5e-9"},
      {1e-300, "1e-300"},
      {5e-324, "5e-324"},  // the smallest subnormal
      {123456789.125, "123456789.125"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {0.0022031999999999998, "0.0022031999999999998"},  // shortest text that reads back the same
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const Caso& c : casi) {
    Valutazione v;
    v.valoreMetrica = c.valore;
    Json risposta = Json::object();
    ASSERT_TRUE(sif::valutazione_json(risposta, v).ok());
    const std::string testo = json_scrivi(risposta);
    // The name of the next member is part of the search, so that the number must end there.
    // Without it, an expected 0.1 would also match a written 0.12.
    EXPECT_NE(testo.find(std::string(R"("valoreMetrica":)") + c.testo + R"(,"misuraTarget")"), std::string::npos)
        << c.testo << "\n"
        << testo;
    // And it reads back as the same value, sign of zero included.
    const double letto = Json::parse(testo)["valutazione"]["valoreMetrica"].get<double>();
    EXPECT_EQ(letto, c.valore);
    // The comparison above takes 0.0 and -0.0 as equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(letto), std::signbit(c.valore));
  }
}

// JSON has no text for NaN or infinity, so such a result must be refused with the path of the
// offending field and not be written as null or as some number.
TEST(ValutazioneJson, RisultatoNonFinitoRifiutato) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Caso {
    std::function<void(Valutazione&)> modifica;
    const char* campo;
  };
  // The cases cover top-level figures, optional ones, totals and values inside device lists and
  // nested details. Where pfdTotale and valoreMetrica are both infinite, the error names
  // dettaglio.pfdTotale: the detail is checked before the metric and the first field found is
  // reported.
  const std::vector<Caso> casi = {
      {[&](Valutazione& v) { v.valoreMetrica = nan; }, "valoreMetrica"},
      {[&](Valutazione& v) { v.misuraTarget = inf; }, "misuraTarget"},
      {[&](Valutazione& v) { v.pfdTotale = v.valoreMetrica = -inf; }, "dettaglio.pfdTotale"},
      {[&](Valutazione& v) { v.spurio.totaleAnno = inf; }, "dettaglio.spurio.totaleAnno"},
      {[&](Valutazione& v) { v.ingresso.qInd = nan; }, "dettaglio.ingresso.qInd"},
      {[&](Valutazione& v) {
         // Two rows with the bad value in the second, so that the index in the path is really
         // counted; with one row a fixed 0 would pass.
         v.uscita.dispositivi.resize(2);
         v.uscita.dispositivi[1].pfdDispositivo = inf;
       },
       "dettaglio.uscita.dispositivi[1].pfdDispositivo"},
      {[&](Valutazione& v) {
         v.logica.dispositivi.resize(1);
         v.logica.dispositivi[0].coperturaProofTest = nan;
       },
       "dettaglio.logica.dispositivi[0].coperturaProofTest"},
      {[&](Valutazione& v) { v.logica.esteso = DatiEsteso{.betaD = -inf}; }, "dettaglio.logica.esteso.betaD"},
      {[&](Valutazione& v) { v.uscita.spurio = SpurioSottosistema{.strOra = nan}; }, "dettaglio.uscita.spurio.strOra"},
  };
  // Makes sure that the key is in the error catalogue; the texts compared below would match even
  // if it were not.
  ASSERT_NE(chiave_errore_cerca("sif.result_not_finite"), nullptr);
  for (const Caso& c : casi) {
    Valutazione v;
    c.modifica(v);
    const std::string atteso =
        std::string(R"({"key":"sif.result_not_finite","params":{"field":")") + c.campo + R"("}})";
    Json risposta = Json::object();
    // A member that is already there shows whether a refused evaluation leaves the answer as it
    // was. A writer that filled the object before checking would leave a partial evaluation beside
    // it.
    risposta["id"] = 1;
    Esito e = sif::valutazione_json(risposta, v);
    ASSERT_FALSE(e.ok()) << c.campo;
    EXPECT_EQ(json_scrivi(errore_json(e.errore())), atteso);
    EXPECT_EQ(json_scrivi(risposta), R"({"id":1})");  // nothing written
    // The stored text and the check on its own must refuse the same evaluation with the same
    // error, so a caller gets one message whichever way it goes.
    auto memorizzato = sif::valutazione_scrivi_json(v, {});
    ASSERT_FALSE(memorizzato.ok());
    EXPECT_EQ(json_scrivi(errore_json(memorizzato.errore())), atteso);
    Esito controllo = sif::valutazione_controlla_finita(v);
    ASSERT_FALSE(controllo.ok());
    EXPECT_EQ(json_scrivi(errore_json(controllo.errore())), atteso);
  }
  // A default evaluation passes, which shows that zeros and absent optionals are not taken for
  // values that are not finite.
  EXPECT_TRUE(sif::valutazione_controlla_finita(Valutazione{}).ok());
}

TEST(ValutazioneJson, IngressoEstremoNonDiventaUnNumero) {
  // Two channels with an absurd failure rate overflow the engine's arithmetic.
  IngressoSif s = sif_semplice();
  s.input.voting = "1oo2";
  // Each rate is a finite double, but their sum of 2e308 is above the largest one, about 1.8e308.
  // A single such rate per hour would be 1e299 and still fit, so it takes the two channels to
  // overflow.
  s.input.dispositivi = {dispositivo("PT", 1e308), dispositivo("PT", 1e308)};
  // The engine accepts this input and returns an evaluation, so it is left to the JSON writer to
  // stop the infinite figure.
  const Valutazione v = valuta(s);
  auto testo = sif::valutazione_scrivi_json(v, {});
  // The text is streamed only when the assertion fails, which is when there is a text to show.
  ASSERT_FALSE(testo.ok()) << *testo;
  // Several figures of the input may be affected, but one field is named: lambdaDuOra, which comes
  // before lambdaDuFit and the PFD and PFH terms in the order of the members.
  EXPECT_EQ(json_scrivi(errore_json(testo.errore())),
            R"({"key":"sif.result_not_finite","params":{"field":"dettaglio.ingresso.lambdaDuOra"}})");
}
