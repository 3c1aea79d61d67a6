#pragma once
// The plain decimal layout of a number, for texts read by people and by other programs
// that expect no exponent (lists exported as CSV, for instance).
#include <string>

namespace vlm {

// A finite double in the shortest plain decimal text that reads back as the same value:
// never an exponent, no fraction for whole numbers (50, 1.2, 0, 0.0000001). A value that
// is not finite gives "".
std::string reale_decimale_testo(double valore);

}  // namespace vlm
