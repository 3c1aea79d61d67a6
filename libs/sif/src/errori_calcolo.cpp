/*
 * Translates a calculation error into an application error with a message key and, where the case
 * has them, the subsystem and the devices concerned.
 */
#include "sif/errori_calcolo.h"

#include "core/risultato.h"

namespace vlm::sif {

namespace {

// Joins the device names with a comma, so "A" and "B" give "A, B"; an empty list gives an empty
// text.
Errore con_dispositivi(const char* chiave, const ErroreCalcolo& e) {
  std::string elenco;
  for (const auto& d : e.dispositivi) elenco += (elenco.empty() ? "" : ", ") + d;
  return errore_con_stringa(errore_con_testo(Errore(chiave), "subsystem", sottosistema_testo(e.sottosistema)),
                            "devices", std::move(elenco));
}

}  // namespace

Errore errore_calcolo_converti(const ErroreCalcolo& e) {
  switch (e.tipo) {
    case TipoErroreCalcolo::PfhMancante: return con_dispositivi("sif.missing_pfh", e);
    case TipoErroreCalcolo::IntervalloDiagnosticoMancante: return con_dispositivi("sif.missing_diagnostic_interval", e);
    case TipoErroreCalcolo::LambdaNegativo: return Errore("sif.negative_lambda");
    case TipoErroreCalcolo::LambdaDuHdmNegativo: return Errore("sif.negative_lambda_du_hdm");
    case TipoErroreCalcolo::IntervalloDiagnosticoNegativo: return Errore("sif.negative_diagnostic_interval");
    case TipoErroreCalcolo::EstesoTroppoOneroso:
      return errore_con_testo(Errore("sif.extended_model_too_large"), "subsystem", sottosistema_testo(e.sottosistema));
  }
  // Reached only by a value outside the listed cases. Having no default branch lets the compiler
  // warn when a new kind is left out of the switch.
  invariante_violata("tipo di errore di calcolo sconosciuto");
}

}  // namespace vlm::sif
