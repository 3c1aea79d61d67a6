// The device services are registered by a higher layer: a program that forgot to
// register them must stop, not store devices without their derived values.
#include "db/servizi_dispositivi.h"

#include "prova/risultati.h"
#include "prova/servizi.h"

#include <gtest/gtest.h>

using namespace vlm;

namespace {

using prove::J;

// Calls each of the four services with nothing registered and expects the process to end with the
// same message. The lambdas delay the calls, so each runs only inside EXPECT_DEATH.
TEST(ServiziDispositiviDeathTest, ACallWithNothingRegisteredAborts) {
  // Each death test runs again in a fresh process, where nothing is registered yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Connessione c = Connessione::apri_memoria().valore();
  const Attore attore;
  Json riga = J(R"({"model":"x"})");
  struct Caso {
    const char* nome;
    std::function<Esito()> chiama;
  } casi[] = {
      {"completa_derivati",
       [&] { return dispositivo_completa_derivati(c, TABELLE_DISPOSITIVI_PROGETTO, nullptr, riga); }},
      {"ricalcola", [&] { return dispositivo_ricalcola(c, attore, 1); }},
      {"compositi_ricalcola_tutti", [&] { return compositi_ricalcola_tutti(c, attore); }},
      {"ricalcola_sff_sil", [&] { return dispositivi_ricalcola_sff_sil(c, "device"); }},
  };
  for (const auto& k : casi) {
    // The call dies in a child process, so the loop goes on to the next service in this one.
    EXPECT_DEATH((void)k.chiama(), "internal invariant violated: device services not registered") << k.nome;
  }
}

// One missing service is enough for a refusal: the first registration lacks only the sff_sil
// service, the second lacks all of them. The check happens at registration, before a call could
// reach the gap.
TEST(ServiziDispositiviDeathTest, AnIncompleteRegistrationAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ServiziDispositivi senza_sff;
  senza_sff.completa_derivati = [](const Connessione&, TabelleDispositivi, const Json*, Json&) { return successo(); };
  senza_sff.ricalcola = [](const Connessione&, const Attore&, std::int64_t) { return successo(); };
  senza_sff.compositi_ricalcola_tutti = [](const Connessione&, const Attore&) { return successo(); };
  EXPECT_DEATH(servizi_dispositivi_registra(senza_sff), "device services registered incomplete");
  EXPECT_DEATH(servizi_dispositivi_registra({}), "device services registered incomplete");
}

// Gtest runs suites whose names end in DeathTest first, so the fakes registered here come after
// them.
TEST(ServiziDispositivi, RegisteredServicesReceiveEveryCall) {
  // Registration must precede the calls below, which would abort without it. The returned
  // reference is read after them to see what the fakes recorded.
  auto& chiamate = prove::servizi_dispositivi_finti_registra();
  const Connessione c = Connessione::apri_memoria().valore();
  Json riga = J(R"({"model":"x"})");
  EXPECT_TRUE(dispositivo_completa_derivati(c, TABELLE_DISPOSITIVI_PROGETTO, nullptr, riga).ok());
  EXPECT_TRUE(dispositivo_ricalcola(c, Attore{}, 4).ok());
  EXPECT_TRUE(compositi_ricalcola_tutti(c, Attore{}).ok());
  EXPECT_TRUE(dispositivi_ricalcola_sff_sil(c, "device").ok());
  EXPECT_EQ(chiamate.derivati, 1);
  // The recorded arguments, here the id 4, show that the call was passed on with its values.
  EXPECT_EQ(chiamate.ricalcolati, std::vector<std::int64_t>{4});
  EXPECT_EQ(chiamate.compositi_tutti, 1);
  EXPECT_EQ(chiamate.sff_sil, std::vector<std::string>{"device"});
}

}  // namespace
