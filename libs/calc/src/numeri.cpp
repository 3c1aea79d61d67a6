/*
 * Turns doubles into text with std::to_chars, so the digits do not depend on the process locale.
 * The exponential and fixed forms share one buffer helper, and the general form picks between them
 * by magnitude and then trims. Non-finite values are answered before any digits are produced.
 */
#include "calc/numeri.h"

#include "core/risultato.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace vlm {

namespace {

// Text of a value that is not finite, in the engine's lower-case spelling.
std::string non_finito(double x) {
  if (std::isnan(x)) return "nan";
  return x > 0 ? "inf" : "-inf";
}

std::string con_to_chars(double x, std::chars_format formato, int decimali) {
  char buf[512];
  auto [fine, ec] = std::to_chars(buf, buf + sizeof buf, x, formato, decimali);
  // In fixed form 1e308 needs 309 digits before the point, which fits, but a large enough decimali
  // can still overflow the buffer and ends here.
  if (ec != std::errc()) invariante_violata("numero troppo lungo per il testo");
  return std::string(buf, fine);
}

}  // namespace

std::string numero_esponenziale(double x, int decimali) {
  if (!std::isfinite(x)) return non_finito(x);
  if (decimali < 0) decimali = 0;
  std::string s = con_to_chars(x, std::chars_format::scientific, decimali);
  // Rewrite the exponent as "e", its sign, and at least two digits.
  auto pos = s.find('e');
  if (pos == std::string::npos) invariante_violata("forma esponenziale senza esponente");
  std::string_view esp(s.data() + pos + 1, s.size() - pos - 1);
  bool negativo = false;
  if (!esp.empty() && (esp.front() == '+' || esp.front() == '-')) {
    negativo = esp.front() == '-';
    esp.remove_prefix(1);
  }
  while (esp.size() > 1 && esp.front() == '0') esp.remove_prefix(1);
  std::string r = s.substr(0, pos);
  r += 'e';
  r += negativo ? '-' : '+';
  // One digit is left once leading zeros are stripped: 5e-7 reaches this line as "7" and leaves as
  // "e-07", while an exponent of 100 keeps its three digits.
  if (esp.size() < 2) r += '0';
  r += esp;
  return r;
}

std::string numero_fisso(double x, int decimali) {
  if (!std::isfinite(x)) return non_finito(x);
  if (decimali < 0) decimali = 0;
  return con_to_chars(x, std::chars_format::fixed, decimali);
}

std::string numero_formatta(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  double a = std::fabs(x);
  // Zero stays in the fixed form; 0.0005 gives "5.00e-04" and 100000 gives "1.00e+05".
  if (x != 0 && (a < 0.001 || a >= 1e5)) return numero_esponenziale(x, 2);
  std::string s = numero_fisso(x, 4);
  while (!s.empty() && s.back() == '0') s.pop_back();
  // The four decimals put a point in s, so the zero trimming stops there and 100 stays "100".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace vlm
