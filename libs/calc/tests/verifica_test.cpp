/*
 * Checks the catalogue of reference calculations against the engine, and checks the code that
 * judges and reports them. Data runs from the catalogue's CasoVerifica entries, through a judge
 * that calls each case's function and compares the result with the expected value, to EsitoCaso
 * records and then to JSON. The suite tests run the real catalogue, while the judging tests feed
 * hand-made cases with fixed results, so that a failure there points at the rule and not at the
 * engine. The last group tests the small builders and text routines directly. No state is shared
 * between tests.
 */
#include "calc/verifica.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "calc/moon.h"
#include "calc/verifica_casi.h"
#include "core/json.h"

namespace vlm {
namespace {

// Renders an expected or obtained value for failure messages. Text is put in quotes, so the number
// 1 and the text "1" stay distinguishable in the output.
std::string valore_testo(const ValoreIngresso& v) {
  if (const double* x = std::get_if<double>(&v.valore)) return json_numero_testo(*x);
  return "\"" + std::get<std::string>(v.valore) + "\"";
}

// The guard of the engine: every reference case must pass. A failure lists each
// failing case with what it expected and what the engine gave.
TEST(SuiteVerifica, OgniCasoDelCatalogoPassaConIlMotore) {
  const std::vector<EsitoCaso> esiti = casi_verifica_esegui();
  // Fatal on purpose: an empty or short result list would otherwise let the loop below pass
  // without checking anything.
  ASSERT_EQ(esiti.size(), NUMERO_CASI_VERIFICA);
  for (const EsitoCaso& e : esiti) {
    EXPECT_TRUE(e.superato && !e.errore) << e.id << ": expected " << valore_testo(e.atteso) << ", obtained "
                                         << (e.ottenuto ? valore_testo(*e.ottenuto) : std::string("-"))
                                         << ", deviation "
                                         << (e.scarto ? json_numero_testo(*e.scarto) : std::string("-")) << ", error "
                                         << e.errore.value_or("-");
  }
}

// Pins the catalogue's size, order, areas and tolerances. Adding, removing or moving a case means
// updating the totals and the table here, and the counts in RispostaCompletaNelFormatoAtteso.
TEST(SuiteVerifica, CatalogoInOrdineConAreeETolleranze) {
  const std::vector<CasoVerifica> casi = casi_verifica_catalogo();
  // The sum of the family counts in the table below. It is fatal because front() and back() need a
  // non-empty list.
  ASSERT_EQ(casi.size(), 129u);
  EXPECT_EQ(casi.front().id, "PFD-01");
  EXPECT_EQ(casi.back().id, "SPUR-07");

  struct Famiglia {
    std::string prefisso;
    int casi;
    AreaVerifica area;
  };
  // Row order is the expected catalogue order. HFT and SC are separate id families that share one
  // area, so the area alone cannot identify a family.
  const Famiglia famiglie[] = {
      {"PFD", 15, AreaVerifica::pfd},      {"PFH", 6, AreaVerifica::pfh},      {"SIF", 10, AreaVerifica::sif},
      {"UNIT", 5, AreaVerifica::unita},    {"BAND", 11, AreaVerifica::bande},  {"ARCH", 45, AreaVerifica::architettura},
      {"LOPA", 8, AreaVerifica::lopa},     {"RISK", 5, AreaVerifica::rischio}, {"HFT", 7, AreaVerifica::conformita},
      {"SC", 3, AreaVerifica::conformita}, {"EXT", 7, AreaVerifica::esteso},   {"SPUR", 7, AreaVerifica::spurio},
  };
  // Position in the whole catalogue, not reset between families: PFD takes 0 to 14, so PFH-01 is
  // expected at 15 and SPUR-01 at 122.
  std::size_t i = 0;
  for (const Famiglia& f : famiglie) {
    for (int n = 1; n <= f.casi; ++n, ++i) {
      ASSERT_LT(i, casi.size());
      const CasoVerifica& c = casi[i];
      char id[16];
      // Numbers are padded to two digits and restart at 01 in each family, as in "UNIT-05". The
      // buffer holds 15 characters plus the terminator, so a much longer prefix would be cut.
      std::snprintf(id, sizeof id, "%s-%02d", f.prefisso.c_str(), n);
      EXPECT_EQ(c.id, id);
      EXPECT_EQ(c.area, f.area) << c.id;
      EXPECT_FALSE(c.descrizione.empty()) << c.id;
      EXPECT_FALSE(c.descrizioneIt.empty()) << c.id;
      EXPECT_FALSE(c.ingressi.empty()) << c.id;
      EXPECT_FALSE(c.derivazione.empty()) << c.id;
      EXPECT_NE(c.funzione, nullptr) << c.id;
      // The tolerance follows from the kind of expected value: 1e-9 for numbers, and exactly 0 for
      // text, which has no deviation.
      EXPECT_EQ(c.tolleranza, c.atteso.numerico() ? 1e-9 : 0.0) << c.id;
      // A zero expected value would switch the judge from relative to absolute deviation, so the
      // catalogue must not contain one.
      if (c.atteso.numerico()) {
        EXPECT_NE(std::get<double>(c.atteso.valore), 0.0) << c.id;
      }
    }
  }
  EXPECT_EQ(i, casi.size());

  // Each numeric case adds 1, which leaves 129 - 53 = 76 text cases. Changing a case from one kind
  // to the other breaks this count even when the total stays the same.
  int numerici = 0;
  for (const CasoVerifica& c : casi) numerici += c.atteso.numerico();
  EXPECT_EQ(numerici, 53);
}

// ---- Judging rule --------------------------------------------------------------

CasoVerifica caso(ValoreIngresso atteso, double tolleranza, FunzioneCaso f) {
  // Only the expected value, tolerance and function vary between judging tests. The other fields
  // are filled with placeholders.
  CasoVerifica c;
  c.id = "TEST-01";
  c.descrizione = "Test";
  c.descrizioneIt = "Prova";
  c.ingressi = "x";
  c.derivazione = "y";
  c.atteso = std::move(atteso);
  c.tolleranza = tolleranza;
  c.area = AreaVerifica::lopa;
  c.funzione = f;
  return c;
}

// Sends one case through the same batch function that takes whole lists. The size check is
// non-fatal because GoogleTest's fatal assertions need a function returning void.
EsitoCaso giudica_uno(CasoVerifica c) {
  auto esiti = casi_verifica_giudica({std::move(c)});
  EXPECT_EQ(esiti.size(), 1u);
  return esiti.front();
}

// Deviation is |obtained - expected| / |expected|, and a case passes when it is less than or equal
// to the tolerance.
TEST(GiudizioCaso, ScartoRelativoConUguaglianzaInclusa) {
  // 1.5 against 1 deviates by exactly 0.5.
  EsitoCaso a =
      giudica_uno(caso(ValoreIngresso::numero(1), 0.5, [] { return UscitaCaso(ValoreIngresso::numero(1.5)); }));
  EXPECT_TRUE(a.superato);
  EXPECT_EQ(a.scarto, 0.5);
  EXPECT_FALSE(a.errore);

  // nextafter gives the smallest double above 1.5, so the deviation exceeds 0.5 by the least
  // possible step and must already fail.
  EsitoCaso b = giudica_uno(caso(ValoreIngresso::numero(1), 0.5,
                                 [] { return UscitaCaso(ValoreIngresso::numero(std::nextafter(1.5, 2.0))); }));
  EXPECT_FALSE(b.superato);

  // Negative values: the deviation is a magnitude.
  EsitoCaso c =
      giudica_uno(caso(ValoreIngresso::numero(-2), 0.1, [] { return UscitaCaso(ValoreIngresso::numero(-2.1)); }));
  EXPECT_TRUE(c.superato);
  // |-2.1 + 2| / |-2| = 0.05. It is compared with a margin because 2.1 has no exact binary form.
  EXPECT_NEAR(*c.scarto, 0.05, 1e-15);
}

// Dividing by an expected value of zero is impossible, so the deviation is then the size of the
// result itself: 5e-10 is within 1e-9, 2e-9 is not.
TEST(GiudizioCaso, ScartoAssolutoSoloConAttesoZero) {
  EsitoCaso a =
      giudica_uno(caso(ValoreIngresso::numero(0), 1e-9, [] { return UscitaCaso(ValoreIngresso::numero(5e-10)); }));
  EXPECT_TRUE(a.superato);
  EXPECT_EQ(a.scarto, 5e-10);
  EsitoCaso b =
      giudica_uno(caso(ValoreIngresso::numero(0), 1e-9, [] { return UscitaCaso(ValoreIngresso::numero(2e-9)); }));
  EXPECT_FALSE(b.superato);
  // A very small expected value stays relative: 1E-8 against 1.1E-8 is 10 %.
  EsitoCaso c =
      giudica_uno(caso(ValoreIngresso::numero(1e-8), 1e-9, [] { return UscitaCaso(ValoreIngresso::numero(1.1e-8)); }));
  EXPECT_FALSE(c.superato);
}

// A NaN or infinite result counts as a value that fails, not as an error, so errore stays empty.
// JSON has no notation for such numbers, hence null for the value and the deviation.
TEST(GiudizioCaso, NumeroNonFinitoFallisceEScriveNull) {
  EsitoCaso e =
      giudica_uno(caso(ValoreIngresso::numero(1), 1e-9, [] { return UscitaCaso(ValoreIngresso::numero(NAN)); }));
  EXPECT_FALSE(e.superato);
  EXPECT_FALSE(e.errore);
  const Json j = esito_caso_json(e);
  EXPECT_TRUE(j["ottenuto"]["valore"].is_null());
  EXPECT_EQ(j["ottenuto"]["tipo"], "numero");
  EXPECT_TRUE(j["scarto"].is_null());

  EsitoCaso inf =
      giudica_uno(caso(ValoreIngresso::numero(1), 1e-9, [] { return UscitaCaso(ValoreIngresso::numero(INFINITY)); }));
  EXPECT_FALSE(inf.superato);
  EXPECT_TRUE(esito_caso_json(inf)["scarto"].is_null());
}

// No trimming and no case folding: a trailing space or lower case is enough to fail. Text results
// carry no deviation even when they match.
TEST(GiudizioCaso, TestiUgualiByteAByte) {
  EsitoCaso a =
      giudica_uno(caso(ValoreIngresso::testo("SIL 2"), 0, [] { return UscitaCaso(ValoreIngresso::testo("SIL 2")); }));
  EXPECT_TRUE(a.superato);
  EXPECT_FALSE(a.scarto);
  EsitoCaso b =
      giudica_uno(caso(ValoreIngresso::testo("SIL 2"), 0, [] { return UscitaCaso(ValoreIngresso::testo("SIL 2 ")); }));
  EXPECT_FALSE(b.superato);
  EsitoCaso c =
      giudica_uno(caso(ValoreIngresso::testo("SIL 2"), 0, [] { return UscitaCaso(ValoreIngresso::testo("sil 2")); }));
  EXPECT_FALSE(c.superato);
}

// Separates two failures. A function that reports an error leaves no obtained value, while a
// result of the wrong kind is kept and shown with errore null. Text "1" is never converted to
// match the number 1, in either direction.
TEST(GiudizioCaso, ErroreDellaFunzioneEGenereDiverso) {
  EsitoCaso err = giudica_uno(caso(ValoreIngresso::numero(1), 1e-9, [] { return UscitaCaso(ErroreCaso{"none"}); }));
  EXPECT_FALSE(err.superato);
  EXPECT_FALSE(err.ottenuto);
  EXPECT_EQ(err.errore, "none");
  const Json je = esito_caso_json(err);
  EXPECT_TRUE(je["ottenuto"].is_null());
  EXPECT_TRUE(je["scarto"].is_null());
  EXPECT_EQ(je["superato"], false);
  EXPECT_EQ(je["errore"], "none");

  EsitoCaso tipo =
      giudica_uno(caso(ValoreIngresso::numero(1), 1e-9, [] { return UscitaCaso(ValoreIngresso::testo("1")); }));
  EXPECT_FALSE(tipo.superato);
  const Json jt = esito_caso_json(tipo);
  EXPECT_TRUE(jt["scarto"].is_null());
  EXPECT_TRUE(jt["errore"].is_null());
  EXPECT_EQ(json_scrivi(jt["ottenuto"]), R"({"tipo":"testo","valore":"1"})");

  EsitoCaso rovescio =
      giudica_uno(caso(ValoreIngresso::testo("1"), 0, [] { return UscitaCaso(ValoreIngresso::numero(1)); }));
  EXPECT_FALSE(rovescio.superato);
  EXPECT_FALSE(rovescio.scarto);
}

// Results keep the order and ids of the cases, and a failed case still takes its place in the
// list.
TEST(GiudizioCaso, UnErroreNonFermaICasiSeguenti) {
  std::vector<CasoVerifica> casi;
  casi.push_back(caso(ValoreIngresso::numero(1), 1e-9, [] { return UscitaCaso(ErroreCaso{"cell not found"}); }));
  casi.push_back(caso(ValoreIngresso::numero(1), 1e-9, [] { return UscitaCaso(ValoreIngresso::numero(1)); }));
  casi[1].id = "TEST-02";
  auto esiti = casi_verifica_giudica(casi);
  ASSERT_EQ(esiti.size(), 2u);
  EXPECT_FALSE(esiti[0].superato);
  EXPECT_TRUE(esiti[1].superato);
  EXPECT_EQ(esiti[1].id, "TEST-02");
}

// ---- Answer of the command -----------------------------------------------------

TEST(ValidazioneStrumento, RispostaCompletaNelFormatoAtteso) {
  const Json r = validazione_strumento_esegui();
  // Keys are collected in iteration order and compared as a list, so both presence and order are
  // checked. The expected order is not alphabetical, so Json has to keep insertion order.
  std::vector<std::string> membri;
  for (auto it = r.begin(); it != r.end(); ++it) membri.push_back(it.key());
  EXPECT_EQ(membri, (std::vector<std::string>{"versione", "data", "esiti"}));
  EXPECT_EQ(r["versione"], "0.1.0");

  // The timestamp changes on each run, so only its shape is tested: 10 characters of date, T, 8 of
  // time, a dot, 6 decimals and Z make 27.
  const std::string data = r["data"].get<std::string>();
  ASSERT_EQ(data.size(), 27u) << data;  // 2025-01-31T09:15:42.123456Z
  EXPECT_EQ(data[4], '-');
  EXPECT_EQ(data[10], 'T');
  EXPECT_EQ(data[19], '.');
  EXPECT_EQ(data.back(), 'Z');

  const Json& esiti = r["esiti"];
  ASSERT_EQ(esiti.size(), 129u);
  EXPECT_EQ(esiti.front()["id"], "PFD-01");
  EXPECT_EQ(esiti.back()["id"], "SPUR-07");
  const std::vector<std::string> attesi = {"id",       "area",     "descrizione", "descrizioneIt", "riferimento",
                                           "ingressi", "atteso",   "tolleranza",  "derivazione",   "ottenuto",
                                           "scarto",   "superato", "errore"};
  const std::vector<std::string> aree = {"pfd",  "pfh",     "sif",        "unita",  "bande", "architettura",
                                         "lopa", "rischio", "conformita", "esteso", "spurio"};
  std::size_t area_precedente = 0;
  std::map<std::string, int> per_area;
  for (const Json& e : esiti) {
    std::vector<std::string> chiavi;
    for (auto it = e.begin(); it != e.end(); ++it) chiavi.push_back(it.key());
    EXPECT_EQ(chiavi, attesi);
    // The position in aree serves as the rank for the order check. An unknown area must stop the
    // test here, because pos is dereferenced below.
    auto pos = std::find(aree.begin(), aree.end(), e["area"].get<std::string>());
    ASSERT_NE(pos, aree.end()) << e["id"];
    // Areas come in their listing order (HFT and SC share "conformita").
    const std::size_t indice = static_cast<std::size_t>(pos - aree.begin());
    EXPECT_GE(indice, area_precedente) << e["id"];
    area_precedente = indice;
    ++per_area[*pos];
    EXPECT_EQ(e["superato"], true) << e["id"];
    EXPECT_TRUE(e["errore"].is_null()) << e["id"];
    EXPECT_TRUE(e["ottenuto"].is_object()) << e["id"];
    // A float deviation is required exactly for numeric cases; text cases have null there.
    // Tolerance is a float in both.
    const bool numerico = e["atteso"]["tipo"] == "numero";
    EXPECT_EQ(e["scarto"].is_number_float(), numerico) << e["id"];
    EXPECT_TRUE(e["tolleranza"].is_number_float()) << e["id"];
  }
  EXPECT_EQ(per_area["architettura"], 45);
  // 7 HFT cases plus 3 SC cases.
  EXPECT_EQ(per_area["conformita"], 10);
}

TEST(ValidazioneStrumento, UnEsitoInJson) {
  const std::vector<EsitoCaso> esiti = casi_verifica_esegui();
  auto sc03 = std::find_if(esiti.begin(), esiti.end(), [](const EsitoCaso& e) { return e.id == "SC-03"; });
  ASSERT_NE(sc03, esiti.end());
  // Fixed version and date make the output repeatable. One numeric and one text result cover both
  // shapes of an entry.
  const Json r = validazione_strumento_json("0.1.0", "2025-01-31T09:15:42.123456Z", {esiti.front(), *sc03});
  // Compared as a whole string, so member order, number notation such as 1e-9 and 0.0, and
  // unescaped UTF-8 symbols are all part of the format.
  EXPECT_EQ(json_scrivi(r["esiti"][0]),
            R"({"id":"PFD-01","area":"pfd","descrizione":"PFDavg 1oo1","descrizioneIt":"PFDavg 1oo1",)"
            R"("riferimento":"IEC 61508-6 B.3.2.2.1","ingressi":"λDU = 1.0E-6 /h, T1 = 8760 h",)"
            R"("atteso":{"tipo":"numero","valore":0.00438},"tolleranza":1e-9,)"
            R"("derivazione":"λDU·T1/2 = 1.0E-6 × 8760 / 2 = 4.380E-3",)"
            R"("ottenuto":{"tipo":"numero","valore":0.00438},"scarto":0.0,"superato":true,"errore":null})");
  // A text case: tolerance 0 written as a float.
  EXPECT_EQ(r["esiti"][1]["id"], "SC-03");
  EXPECT_EQ(json_scrivi(r["esiti"][1]["atteso"]), R"({"tipo":"testo","valore":"non_conforme"})");
  EXPECT_EQ(json_scrivi(r["esiti"][1]["tolleranza"]), "0.0");
  EXPECT_TRUE(r["esiti"][1]["scarto"].is_null());
  EXPECT_EQ(r["data"], "2025-01-31T09:15:42.123456Z");
}

// ---- Fixtures and shared routines ----------------------------------------------

TEST(FixtureVerifica, DispositivoDiProva) {
  // The first argument sets both lambda_du and the model name, the second both sff_sil and
  // sil_capable. Other tests here rely on these values, for example "Validation D100" in the error
  // text.
  const DispositivoSif d = dispositivo_prova(500, 3);
  EXPECT_EQ(d.model, "D500");
  EXPECT_EQ(d.manufacturer, "Validation");
  EXPECT_EQ(dispositivo_etichetta(d), "Validation D500");
  EXPECT_EQ(d.sff_sil, 3);
  EXPECT_EQ(d.sil_capable, 3);
  EXPECT_EQ(d.lambda_du, 500.0);
  EXPECT_EQ(d.test_interval, 12);
  EXPECT_TRUE(d.arch_type);
  EXPECT_FALSE(d.route);
  EXPECT_FALSE(d.sff_hft0);
  EXPECT_EQ(dispositivo_prova(10, 1).model, "D10");
}

TEST(FixtureVerifica, TestiDiSilEMatrice) {
  // Zero is a valid answer with its own wording, while a missing level is an error. caso_sil_testo
  // has no such special case and writes "SIL 0".
  EXPECT_EQ(caso_sil_architetturale(0), UscitaCaso(ValoreIngresso::testo("not allowed")));
  EXPECT_EQ(caso_sil_architetturale(3), UscitaCaso(ValoreIngresso::testo("SIL 3")));
  EXPECT_EQ(caso_sil_architetturale(std::nullopt), UscitaCaso(ErroreCaso{"none"}));
  EXPECT_EQ(caso_sil_testo(0), "SIL 0");

  EXPECT_EQ(caso_matrice_rischio(2, 5), UscitaCaso(ValoreIngresso::testo("high / SIL 2")));
  EXPECT_EQ(caso_matrice_rischio(0, 3), UscitaCaso(ErroreCaso{"cell not found"}));
  EXPECT_EQ(caso_matrice_rischio(6, 1), UscitaCaso(ErroreCaso{"cell not found"}));
  // 261 is 256 + 5, so narrowing it to eight bits would turn it into 5. It has to be refused as it
  // stands.
  EXPECT_EQ(caso_matrice_rischio(261, 1), UscitaCaso(ErroreCaso{"cell not found"}));
}

TEST(FixtureVerifica, ConformitaSoloDelPrimoDispositivoDiIngresso) {
  IngressoSif i = ingresso_sif_base();
  i.proof_test_interval = 12;
  i.sil_target = 3;
  // A check present only on the output subsystem is not the input's.
  i.output = sottosistema_prova("1oo1", 0, {dispositivo_prova(100, 3)});
  EXPECT_EQ(caso_conformita_esito(i, {}, "capacita_sistematica"),
            UscitaCaso(ErroreCaso{"control capacita_sistematica not found"}));

  // The first input device counts, not the second.
  i.input = sottosistema_prova("1oo2", 0.1, {dispositivo_prova(100, 3), dispositivo_prova(100, 3)});
  // Both devices are built with level 3, so the differing outcomes come from the list: its first
  // number is weighed against sil_target 3, giving ok for 3 and non_conforme for 1.
  EXPECT_EQ(caso_conformita_esito(i, {3, 1}, "capacita_sistematica"), UscitaCaso(ValoreIngresso::testo("ok")));
  EXPECT_EQ(caso_conformita_esito(i, {1, 3}, "capacita_sistematica"),
            UscitaCaso(ValoreIngresso::testo("non_conforme")));
}

// In high demand mode a device without PFH data makes the calculation fail. The failure must come
// back as an ErroreCaso carrying the message, with the subsystem and device label in it.
TEST(FixtureVerifica, ErroreDelCalcoloComeTesto) {
  IngressoSif i = ingresso_sif_base();
  i.demand_mode = true;
  i.logic = sottosistema_prova("1oo1", 0, {dispositivo_prova(100, 3)});
  const UscitaCaso u = caso_pfd_totale(i);
  // Fatal because std::get would throw if the result held a value instead.
  ASSERT_TRUE(std::holds_alternative<ErroreCaso>(u));
  EXPECT_EQ(std::get<ErroreCaso>(u).testo,
            "Missing PFH data for High Demand calculation in logic subsystem. Configure PFH Value (HDM) for: "
            "Validation D100");
}

// A composite that is not allowed is still an ordinary text result, not an error. Here arch_type
// true reads as type B and 1oo1 gives HFT 0.
TEST(FixtureVerifica, CompositoNonAmmesso) {
  RigaComponente r;
  r.dispositivo.arch_type = true;
  r.dispositivo.sff_hft0 = 0.5;
  r.dispositivo.lambda_du = 10;
  r.v_componente = "1oo1";
  r.b_componente = 0;
  EXPECT_EQ(caso_composito_testo({r}), UscitaCaso(ValoreIngresso::testo("type B, HFT 0, not allowed")));
}

}  // namespace
}  // namespace vlm
