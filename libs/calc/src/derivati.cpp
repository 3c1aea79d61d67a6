#include "calc/derivati.h"

#include <cmath>

namespace vlm {

namespace {

constexpr double kFit = 1e9;
constexpr double kOreMese = 720.0;
constexpr std::int64_t kMesiPredefiniti = 12;

// A present value below 0; NaN is not below 0.
bool negativo(const std::optional<double>& v) { return v.has_value() && *v < 0.0; }

}  // namespace

std::string rifiuto_derivati_testo(RifiutoDerivati r) {
  switch (r) {
    case RifiutoDerivati::LambdaNegativo:
      return errore_calcolo_testo(errore_calcolo_semplice(TipoErroreCalcolo::LambdaNegativo));
    case RifiutoDerivati::LambdaDuHdmNegativo:
      return errore_calcolo_testo(errore_calcolo_semplice(TipoErroreCalcolo::LambdaDuHdmNegativo));
    case RifiutoDerivati::IntervalloDiagnosticoNegativo:
      return errore_calcolo_testo(errore_calcolo_semplice(TipoErroreCalcolo::IntervalloDiagnosticoNegativo));
    case RifiutoDerivati::PfdNegativo: return "The PFD value cannot be negative.";
    case RifiutoDerivati::LambdaDdFuoriScala: return "The λDD value is too large to calculate with.";
    case RifiutoDerivati::LambdaDuFuoriScala: return "The λDU value is too large to calculate with.";
  }
  invariante_violata("rifiuto dei valori derivati sconosciuto");
}

Errore rifiuto_derivati_errore(RifiutoDerivati r) {
  switch (r) {
    case RifiutoDerivati::LambdaNegativo: return Errore("validation.lambda_negative");
    case RifiutoDerivati::LambdaDuHdmNegativo: return Errore("validation.lambda_du_hdm_negative");
    case RifiutoDerivati::IntervalloDiagnosticoNegativo: return Errore("validation.diagnostic_interval_negative");
    case RifiutoDerivati::PfdNegativo: return Errore("validation.pfd_negative");
    case RifiutoDerivati::LambdaDdFuoriScala:
      return errore_con_testo(Errore("validation.number_overflow"), "field", "lambda_dd");
    case RifiutoDerivati::LambdaDuFuoriScala:
      return errore_con_testo(Errore("validation.number_overflow"), "field", "lambda_du");
  }
  invariante_violata("rifiuto dei valori derivati sconosciuto");
}

std::optional<RifiutoDerivati> dispositivo_calcola_derivati(DispositivoCalcolo& d, bool pfd_a_mano, bool pfh_a_mano) {
  if (negativo(d.lambda_sd) || negativo(d.lambda_su) || negativo(d.lambda_dd) || negativo(d.lambda_du))
    return RifiutoDerivati::LambdaNegativo;
  if (negativo(d.lambda_du_hdm)) return RifiutoDerivati::LambdaDuHdmNegativo;
  if (negativo(d.diagnostic_test_interval_hours_hdm)) return RifiutoDerivati::IntervalloDiagnosticoNegativo;
  // A PFD value that stays as it is (entered by hand, or held by a composite)
  // must not be negative: the calculation reads it as λ = 2·PFD/T.
  if ((pfd_a_mano || d.is_composite) && d.pfd_value < 0.0) return RifiutoDerivati::PfdNegativo;

  if (d.is_composite) return std::nullopt;

  const double dd = d.lambda_dd.value_or(0.0);
  const double du = d.lambda_du.value_or(0.0);
  const double lambda_d = (dd + du) / kFit;
  std::int64_t mesi = d.test_interval.value_or(0);
  if (mesi < 1) mesi = kMesiPredefiniti;
  const double pfd = du > 0.0 ? static_cast<double>(mesi) * kOreMese * du / kFit * 0.5 : 0.0;
  // A failure rate near the largest double overflows the sums and products: the values
  // derived from it would not be numbers a file can hold, so the write is refused.
  if (!std::isfinite(lambda_d)) {
    return du >= dd ? RifiutoDerivati::LambdaDuFuoriScala : RifiutoDerivati::LambdaDdFuoriScala;
  }
  if (!pfd_a_mano && !std::isfinite(pfd)) return RifiutoDerivati::LambdaDuFuoriScala;

  d.lambda_d = lambda_d;
  if (lambda_d > 0.0) d.mtbf_hours = 1.0 / lambda_d;
  if (!pfd_a_mano) d.pfd_value = pfd;

  // An empty λDU gives no λDU for high demand: an empty rate stays empty (the high-demand
  // calculation names it as missing), where a 0 would read as a device that never fails.
  if (!d.lambda_du_hdm.has_value() && d.lambda_du.has_value()) d.lambda_du_hdm = du;
  if (!pfh_a_mano) {
    if (d.lambda_du_hdm.has_value())
      d.pfh_value_hdm = *d.lambda_du_hdm > 0.0 ? *d.lambda_du_hdm / kFit : 0.0;
    else
      d.pfh_value_hdm.reset();
  }
  return std::nullopt;
}

}  // namespace vlm
