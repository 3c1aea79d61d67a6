// The engine's failures as error keys with their params.
#include "sif/errori_calcolo.h"

#include "core/chiavi_errore.h"

#include <gtest/gtest.h>

using namespace vlm;

// The first case gives the devices as XV-2, XV-1, XV-2 and expects "XV-1, XV-2", so the conversion
// has to sort the names and drop repeats before joining them.
TEST(ErroriCalcolo, OgniTipoHaLaSuaChiave) {
  struct Caso {
    ErroreCalcolo errore;
    const char* json;
  } casi[] = {
      {errore_pfh_mancante(Sottosistema::output, {"XV-2", "XV-1", "XV-2"}),
       R"({"key":"sif.missing_pfh","params":{"devices":"XV-1, XV-2","subsystem":"output"}})"},
      {errore_intervallo_diagnostico_mancante(Sottosistema::input, {"PT-1"}),
       R"({"key":"sif.missing_diagnostic_interval","params":{"devices":"PT-1","subsystem":"input"}})"},
      {errore_calcolo_semplice(TipoErroreCalcolo::LambdaNegativo), R"({"key":"sif.negative_lambda"})"},
      {errore_calcolo_semplice(TipoErroreCalcolo::LambdaDuHdmNegativo), R"({"key":"sif.negative_lambda_du_hdm"})"},
      {errore_calcolo_semplice(TipoErroreCalcolo::IntervalloDiagnosticoNegativo),
       R"({"key":"sif.negative_diagnostic_interval"})"},
      {errore_esteso_troppo_oneroso(Sottosistema::logic),
       R"({"key":"sif.extended_model_too_large","params":{"subsystem":"logic"}})"},
  };
  for (const auto& c : casi) {
    Errore e = sif::errore_calcolo_converti(c.errore);
    // Comparing the whole text also pins that a failure without details has no params member at
    // all.
    EXPECT_EQ(json_scrivi(errore_json(e)), c.json);
    // A key can match the expected text and still be unknown to the key lookup, so it is looked up
    // as well.
    EXPECT_NE(chiave_errore_cerca(e.key()), nullptr) << e.key();
  }
}
