#pragma once
// Unicode text helpers (ICU, root locale) and small text utilities.
#include <optional>
#include <string>
#include <string_view>

namespace vlm {

// Removes Unicode White_Space at both ends.
std::string_view testo_rifila(std::string_view s);
std::string testo_rifilato(std::string_view s);
// True when the text is empty after trimming.
bool testo_vuoto(std::string_view s);
// Upper and lower case after Unicode's default mapping (root locale).
std::string testo_maiuscolo(std::string_view s);
std::string testo_minuscolo(std::string_view s);
// Unicode default case folding, for comparing texts without regard to case.
std::string testo_piegato(std::string_view s);
// Is the code point Unicode White_Space?
bool spazio_unicode(char32_t c);
// Removes every White_Space code point anywhere in the text.
std::string testo_senza_spazi(std::string_view s);

// A decimal floating-point number: optional sign, digits with optional fraction,
// optional exponent; the whole text must be used. No trimming, no comma handling.
std::optional<double> testo_in_reale(std::string_view s);
// An optional '+' or '-' followed by decimal digits only, within signed 64-bit range.
std::optional<long long> testo_in_intero(std::string_view s);

// Lower-case hexadecimal of bytes.
std::string esadecimale(const unsigned char* dati, std::size_t n);
// SHA-256 as 64 lower-case hexadecimal characters.
std::string sha256_esadecimale(std::string_view dati);

}  // namespace vlm
