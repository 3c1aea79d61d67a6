#pragma once
// The engine's number texts. Each layout is pinned: these texts end up in
// formula read-outs, band texts and findings, byte for byte.
#include <string>

namespace vlm {

// Exponent form with `decimali` decimals in the mantissa (correctly rounded) and
// a signed exponent of at least two digits: 4.380e-03, 8.6e+03, 0.000e+00.
// NaN gives "nan", infinities "inf" and "-inf".
std::string numero_esponenziale(double x, int decimali);

// Fixed notation with `decimali` decimals (correctly rounded): 0.100, 8640.0.
// NaN gives "nan", infinities "inf" and "-inf".
std::string numero_fisso(double x, int decimali);

// General number text: exponent form with two decimals when x is finite, not 0,
// and |x| < 0.001 or |x| >= 1e5; otherwise four decimals without trailing zeros
// (0.25, 12, 0, 1234.5678). NaN gives "NaN", infinities "inf" and "-inf".
std::string numero_formatta(double x);

}  // namespace vlm
