#pragma once
// Revision labels of the controlled documents (the safety documents and the SRS of
// each SIF): two-digit decimal labels "01", "02", ... that follow each other.
#include <string>
#include <string_view>

namespace vlm {

// The label after `base`: the base trimmed and read as a signed 64-bit integer n gives
// n + 1 in decimal, zero-padded to at least two characters (a minus sign counts in the
// width): "01" gives "02", " 7 " gives "08", "99" gives "100". A base that is not such
// a number (empty, a lone sign, letters, a decimal point, out of range) gives "02".
std::string revisione_successiva(std::string_view base);

}  // namespace vlm
