/*
 * Gives the text of the calculation enums, and builds and words the calculation errors. The
 * builder functions pack a kind, a subsystem and, where needed, device labels into an
 * ErroreCalcolo, and errore_calcolo_testo later turns that into the message. Labels are sorted and
 * made unique when the error is built, so the message can join them as they stand.
 */
#include "calc/record.h"

#include <algorithm>

namespace vlm {

std::string_view sottosistema_testo(Sottosistema s) {
  switch (s) {
    case Sottosistema::input: return "input";
    case Sottosistema::logic: return "logic";
    case Sottosistema::output: return "output";
  }
  // Reached only with a value outside the enumerators, for example one cast from an integer; there
  // is no fallback text.
  invariante_violata("sottosistema sconosciuto");
}

// A two-way choice: a value other than extended reads as simplified.
std::string_view modello_testo(ModelloCalcolo m) { return m == ModelloCalcolo::extended ? "extended" : "simplified"; }

std::string_view modalita_domanda_testo(ModalitaDomanda m) { return m == ModalitaDomanda::high ? "high" : "low"; }

std::string_view vincolo_testo(VincoloDeterminante v) {
  switch (v) {
    case VincoloDeterminante::probability: return "probability";
    case VincoloDeterminante::architecture: return "architecture";
    case VincoloDeterminante::tie: return "tie";
  }
  invariante_violata("vincolo sconosciuto");
}

namespace {

// std::unique drops only adjacent repeats, so the sort must come first: {"B", "A", "B"} becomes
// {"A", "B"}.
std::vector<std::string> ordinate_uniche(std::vector<std::string> etichette) {
  std::sort(etichette.begin(), etichette.end());
  etichette.erase(std::unique(etichette.begin(), etichette.end()), etichette.end());
  return etichette;
}

std::string unite(const std::vector<std::string>& etichette) {
  std::string r;
  for (std::size_t i = 0; i < etichette.size(); ++i) {
    // The separator goes before each label but the first, so one label has no comma and an empty
    // list gives an empty string.
    if (i > 0) r += ", ";
    r += etichette[i];
  }
  return r;
}

}  // namespace

ErroreCalcolo errore_pfh_mancante(Sottosistema s, std::vector<std::string> etichette) {
  return ErroreCalcolo{TipoErroreCalcolo::PfhMancante, s, ordinate_uniche(std::move(etichette))};
}

ErroreCalcolo errore_intervallo_diagnostico_mancante(Sottosistema s, std::vector<std::string> etichette) {
  return ErroreCalcolo{TipoErroreCalcolo::IntervalloDiagnosticoMancante, s, ordinate_uniche(std::move(etichette))};
}

// The subsystem is a filler here, since the messages about negative values do not name one. Kinds
// whose text names a subsystem or devices go through the other builders.
ErroreCalcolo errore_calcolo_semplice(TipoErroreCalcolo tipo) { return ErroreCalcolo{tipo, Sottosistema::input, {}}; }

ErroreCalcolo errore_esteso_troppo_oneroso(Sottosistema s) {
  return ErroreCalcolo{TipoErroreCalcolo::EstesoTroppoOneroso, s, {}};
}

std::string errore_calcolo_testo(const ErroreCalcolo& e) {
  std::string r;
  switch (e.tipo) {
    case TipoErroreCalcolo::PfhMancante:
      r = "Missing PFH data for High Demand calculation in ";
      r += sottosistema_testo(e.sottosistema);
      r += " subsystem. Configure PFH Value (HDM) for: ";
      r += unite(e.dispositivi);
      return r;
    case TipoErroreCalcolo::IntervalloDiagnosticoMancante:
      r = "Missing diagnostic interval (HDM) for High Demand calculation in ";
      r += sottosistema_testo(e.sottosistema);
      r += " subsystem. Configure Diagnostic Test Interval (h) for: ";
      r += unite(e.dispositivi);
      return r;
    case TipoErroreCalcolo::LambdaNegativo: return "λ values cannot be negative.";
    case TipoErroreCalcolo::LambdaDuHdmNegativo: return "The λDU HDM value cannot be negative.";
    case TipoErroreCalcolo::IntervalloDiagnosticoNegativo:
      return "The HDM diagnostic test interval cannot be negative.";
    case TipoErroreCalcolo::EstesoTroppoOneroso:
      r = "The extended model cannot be calculated for the ";
      r += sottosistema_testo(e.sottosistema);
      r += " subsystem: too many channels, or too many proof tests within the mission time.";
      return r;
  }
  invariante_violata("tipo di errore di calcolo sconosciuto");
}

}  // namespace vlm
