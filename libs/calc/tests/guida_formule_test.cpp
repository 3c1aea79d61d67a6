// The worked examples of the IEC guide recomputed by the engine. Each display formula
// of the guide that the engine also computes carries, for every example it is worked
// with, a comment line that the typesetting hides:
//
//   % calc: <what> key=value … => <result>=<value> …
//
// <what> names the engine path (a subsystem's PFDavg or PFH, a spurious trip rate, a
// LOPA scenario, the extended model of one channel, a whole SIF) and the values are
// those of the example. The test runs the engine on them and fails when its result,
// rounded to the digits the guide prints, differs from the guide; it also fails when
// the printed value is nowhere in the text, or when the two languages differ.
#include "calc/lopa.h"
#include "calc/moon.h"
#include "calc/valuta.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vlm {
namespace {

struct Esempio {
  std::string cosa;
  std::map<std::string, std::string> dati;
  std::map<std::string, std::string> attesi;
  std::string riga;
};

std::string leggi_guida(const std::string& lingua) {
  const char* radice = std::getenv("VLM_TEST_SOURCE_DIR");
  std::string percorso = std::string(radice ? radice : ".") + "/ui/docs/guida-iec/guida-iec." + lingua + ".md";
  std::ifstream f(percorso, std::ios::binary);
  if (!f) ADD_FAILURE() << "cannot read " << percorso;
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> parole(const std::string& testo) {
  std::vector<std::string> v;
  std::istringstream s(testo);
  for (std::string p; s >> p;) v.push_back(p);
  return v;
}

// The "% calc:" lines of a text, inside or outside callouts.
std::vector<Esempio> esempi(const std::string& testo) {
  std::vector<Esempio> out;
  std::istringstream righe(testo);
  for (std::string riga; std::getline(righe, riga);) {
    std::size_t i = riga.find("% calc:");
    if (i == std::string::npos) continue;
    std::string corpo = riga.substr(i + 7);
    std::size_t freccia = corpo.find("=>");
    if (freccia == std::string::npos) {
      ADD_FAILURE() << "no result in: " << riga;
      continue;
    }
    Esempio e;
    e.riga = riga;
    auto dati = parole(corpo.substr(0, freccia));
    if (dati.empty()) {
      ADD_FAILURE() << "no calculation in: " << riga;
      continue;
    }
    e.cosa = dati[0];
    auto coppia = [&](const std::string& p, std::map<std::string, std::string>& m) {
      std::size_t uguale = p.find('=');
      if (uguale == std::string::npos)
        ADD_FAILURE() << "not key=value: " << p << " in " << riga;
      else
        m[p.substr(0, uguale)] = p.substr(uguale + 1);
    };
    for (std::size_t k = 1; k < dati.size(); ++k) coppia(dati[k], e.dati);
    auto attesi = parole(corpo.substr(freccia + 2));
    // A single value stands for the main result.
    if (attesi.size() == 1 && attesi[0].find('=') == std::string::npos)
      e.attesi["valore"] = attesi[0];
    else
      for (const auto& p : attesi) coppia(p, e.attesi);
    out.push_back(std::move(e));
  }
  return out;
}

double numero(const Esempio& e, const std::string& chiave) {
  auto it = e.dati.find(chiave);
  if (it == e.dati.end()) {
    ADD_FAILURE() << "missing " << chiave << " in: " << e.riga;
    return 0;
  }
  return std::stod(it->second);
}

std::pair<std::uint32_t, std::uint32_t> voting(const std::string& testo) { return voting_interpreta(testo, 1); }

std::string voting_di(const Esempio& e) { return e.dati.at("m") + "oo" + e.dati.at("n"); }

// One subsystem of N equal devices with the given voting.
IngressoSottosistema sottosistema(const std::string& v, std::int64_t quantita, double beta) {
  IngressoSottosistema s;
  s.voting = v;
  s.beta_factor = beta;
  DispositivoSif d;
  d.manufacturer = "Guide";
  d.model = "example";
  d.quantity = quantita;
  s.dispositivi.push_back(d);
  return s;
}

// "1oo2:2x300:0.05": voting, channels x λDU in FIT, β.
IngressoSottosistema sottosistema_da_testo(const std::string& testo, std::int64_t mesi) {
  std::size_t a = testo.find(':');
  std::size_t x = testo.find('x', a);
  std::size_t b = testo.find(':', x);
  IngressoSottosistema s =
      sottosistema(testo.substr(0, a), std::stoll(testo.substr(a + 1, x - a - 1)), std::stod(testo.substr(b + 1)));
  s.dispositivi[0].lambda_du = std::stod(testo.substr(x + 1, b - x - 1));
  s.dispositivi[0].test_interval = mesi;
  return s;
}

// The engine's results of one example, by the names the guide uses.
std::map<std::string, double> calcola(const Esempio& e) {
  std::map<std::string, double> r;
  if (e.cosa == "pfd" || e.cosa == "pfh" || e.cosa == "str") {
    auto [m, n] = voting(voting_di(e));
    IngressoSottosistema s = sottosistema(voting_di(e), n, numero(e, "beta"));
    DispositivoSif& d = s.dispositivi[0];
    const bool alta = e.cosa == "pfh";
    if (e.cosa == "pfd") {
      d.lambda_du = numero(e, "lambda") * FIT_PER_ORA;
      d.test_interval = static_cast<std::int64_t>(std::llround(numero(e, "T") / ORE_PER_MESE));
      EXPECT_DOUBLE_EQ(static_cast<double>(*d.test_interval) * ORE_PER_MESE, numero(e, "T")) << e.riga;
    } else if (e.cosa == "pfh") {
      d.pfh_value_hdm = numero(e, "lambda");
      d.diagnostic_test_interval_hours_hdm = numero(e, "t");
    } else {
      d.lambda_du = 1;
      d.lambda_sd = numero(e, "lambda") * FIT_PER_ORA;
    }
    auto ris = sottosistema_calcola(0, s, alta, std::nullopt);
    if (!ris.ok()) {
      ADD_FAILURE() << errore_calcolo_testo(ris.errore()) << " in: " << e.riga;
      return r;
    }
    EXPECT_EQ(ris->m, m) << e.riga;
    EXPECT_EQ(ris->n, n) << e.riga;
    if (e.cosa == "pfd") r["valore"] = ris->pfdSottosistema;
    if (e.cosa == "pfh") r["valore"] = ris->pfhSottosistema;
    if (e.cosa == "str") {
      auto sp = sottosistema_spurio(*ris, false, numero(e, "mttr"));
      r["valore"] = sp ? sp->strOra : NAN;
    }
  } else if (e.cosa == "lopa") {
    std::vector<double> strati;
    std::istringstream s(e.dati.at("pfd"));
    for (std::string p; std::getline(s, p, ';');) strati.push_back(std::stod(p));
    EsitoLopa l = lopa_calcola(numero(e, "f0"), numero(e, "ft"), strati);
    r["fc"] = l.frequenzaMitigata;
    r["pfd"] = l.pfdAggiuntivaRichiesta.value_or(NAN);
    r["sil"] = l.silRichiesto;
  } else if (e.cosa == "esteso1") {
    // One channel with the extended model: λDU in FIT, T in months, PTC in percent,
    // mission time in years.
    IngressoSif sif;
    sif.pfd_model = true;
    sif.mission_time_years = numero(e, "mt");
    sif.input = sottosistema("1oo1", 1, 0.05);
    DispositivoSif& d = sif.input.dispositivi[0];
    d.lambda_du = numero(e, "lambda");
    d.test_interval = static_cast<std::int64_t>(numero(e, "T"));
    d.proof_test_coverage = numero(e, "ptc");
    auto ris = sif_calcola(sif);
    if (!ris.ok()) {
      ADD_FAILURE() << errore_calcolo_testo(ris.errore()) << " in: " << e.riga;
      return r;
    }
    r["valore"] = ris->pfdTotale;
  } else if (e.cosa == "sif") {
    IngressoSif sif;
    const auto mesi = static_cast<std::int64_t>(numero(e, "T"));
    sif.proof_test_interval = mesi;
    sif.input = sottosistema_da_testo(e.dati.at("in"), mesi);
    sif.logic = sottosistema_da_testo(e.dati.at("logic"), mesi);
    sif.output = sottosistema_da_testo(e.dati.at("out"), mesi);
    auto v = sif_valuta(sif);
    if (!v.ok()) {
      ADD_FAILURE() << errore_calcolo_testo(v.errore()) << " in: " << e.riga;
      return r;
    }
    r["valore"] = v->pfdTotale;
    r["sil"] = v->silProbabilistico;
  } else {
    ADD_FAILURE() << "unknown calculation " << e.cosa << " in: " << e.riga;
  }
  return r;
}

// The digits printed: "8.64e-3" has three significant digits; the engine's value must
// round to the printed one.
bool coincide(double motore, const std::string& stampato) {
  const double atteso = std::stod(stampato);
  std::string mantissa = stampato.substr(0, stampato.find_first_of("eE"));
  int cifre = 0;
  bool iniziate = false;
  for (char c : mantissa) {
    if (c < '0' || c > '9') continue;
    if (c != '0') iniziate = true;
    if (iniziate) ++cifre;
  }
  if (cifre == 0) return motore == 0;
  const double esponente = std::floor(std::log10(std::fabs(atteso)));
  const double mezza_unita = 0.5 * std::pow(10.0, esponente - (cifre - 1));
  return std::fabs(motore - atteso) <= mezza_unita * (1 + 1e-9);
}

// How the guide prints a value in its formulas and tables: "8.64 \times 10^{-3}" (with
// "{,}" for the decimal comma in Italian), or the plain number when it has no exponent.
std::vector<std::string> forme_stampate(const std::string& valore) {
  std::size_t e = valore.find_first_of("eE");
  std::string mantissa = valore.substr(0, e);
  std::vector<std::string> mantisse{mantissa};
  if (std::size_t punto = mantissa.find('.'); punto != std::string::npos) {
    mantisse.push_back(mantissa.substr(0, punto) + "{,}" + mantissa.substr(punto + 1));
  }
  if (e == std::string::npos) return mantisse;
  const std::string potenza = "10^{" + std::to_string(std::stoi(valore.substr(e + 1))) + "}";
  std::vector<std::string> forme;
  for (const auto& m : mantisse) forme.push_back(m + " \\times " + potenza);
  return forme;
}

TEST(GuidaIec, OgniEsempioSvoltoCoincideConIlMotore) {
  for (const std::string lingua : {"en", "it"}) {
    SCOPED_TRACE("guide in " + lingua);
    const std::string testo = leggi_guida(lingua);
    const auto lista = esempi(testo);
    // The guide works its engine formulas with more than twenty examples.
    EXPECT_GE(lista.size(), 20u);
    for (const Esempio& e : lista) {
      SCOPED_TRACE(e.riga);
      const auto motore = calcola(e);
      for (const auto& [nome, stampato] : e.attesi) {
        auto it = motore.find(nome);
        if (it == motore.end()) {
          ADD_FAILURE() << "the engine gives no " << nome;
          continue;
        }
        EXPECT_TRUE(coincide(it->second, stampato))
            << nome << ": the guide prints " << stampato << ", the engine computes " << it->second;
        if (nome == "sil") continue;
        // The value stands in the text the reader sees, not only in the hidden line.
        bool visibile = false;
        for (const auto& forma : forme_stampate(stampato))
          visibile = visibile || testo.find(forma) != std::string::npos;
        EXPECT_TRUE(visibile) << stampato << " is not printed in the guide";
      }
    }
  }
}

TEST(GuidaIec, LeDueLingueLavoranoGliStessiEsempi) {
  auto righe = [](const std::string& lingua) {
    std::vector<std::string> v;
    for (const Esempio& e : esempi(leggi_guida(lingua))) v.push_back(e.riga.substr(e.riga.find("% calc:")));
    return v;
  };
  EXPECT_EQ(righe("it"), righe("en"));
}

// The check itself: a value one unit off in its last printed digit is caught.
TEST(GuidaIec, IlConfrontoColgaUnaCifraSbagliata) {
  EXPECT_TRUE(coincide(8.64e-3, "8.64e-3"));
  EXPECT_TRUE(coincide(1.1351e-2, "1.14e-2"));
  EXPECT_FALSE(coincide(1.1349e-2, "1.14e-2"));
  EXPECT_FALSE(coincide(8.65e-3, "8.64e-3"));
  EXPECT_TRUE(coincide(4e-3, "4e-3"));
  EXPECT_FALSE(coincide(4.6e-3, "4e-3"));
  EXPECT_TRUE(coincide(2, "2"));
  EXPECT_EQ(forme_stampate("8.64e-3"), (std::vector<std::string>{"8.64 \\times 10^{-3}", "8{,}64 \\times 10^{-3}"}));
}

}  // namespace
}  // namespace vlm
