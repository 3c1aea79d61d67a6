#include "core/testo.h"

#include <openssl/sha.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <charconv>
#include <cmath>

namespace vlm {

bool spazio_unicode(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

namespace {
// Decodes the code point at byte i; invalid bytes count as one non-space unit.
UChar32 punto_a(std::string_view s, std::int32_t& i) {
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
  return c;
}
}  // namespace

std::string_view testo_rifila(std::string_view s) {
  // Leading white space.
  std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
  std::int32_t inizio = n;
  while (i < n) {
    std::int32_t prima = i;
    UChar32 c = punto_a(s, i);
    if (c < 0 || !spazio_unicode(static_cast<char32_t>(c))) {
      inizio = prima;
      break;
    }
  }
  if (inizio >= n) return s.substr(s.size());
  // Trailing white space: walk forward remembering the end of the last non-space.
  std::int32_t fine = inizio;
  i = inizio;
  while (i < n) {
    UChar32 c = punto_a(s, i);
    if (c < 0 || !spazio_unicode(static_cast<char32_t>(c))) fine = i;
  }
  return s.substr(static_cast<std::size_t>(inizio), static_cast<std::size_t>(fine - inizio));
}

std::string testo_rifilato(std::string_view s) { return std::string(testo_rifila(s)); }

bool testo_vuoto(std::string_view s) { return testo_rifila(s).empty(); }

std::string testo_senza_spazi(std::string_view s) {
  std::string out;
  std::int32_t i = 0, n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    std::int32_t prima = i;
    UChar32 c = punto_a(s, i);
    if (c >= 0 && spazio_unicode(static_cast<char32_t>(c))) continue;
    out.append(s.substr(static_cast<std::size_t>(prima), static_cast<std::size_t>(i - prima)));
  }
  return out;
}

std::string testo_maiuscolo(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toUpper(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string testo_minuscolo(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string testo_piegato(std::string_view s) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
  u.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::optional<double> testo_in_reale(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  std::size_t cifre = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++cifre;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++cifre;
  }
  if (cifre == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t esp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++esp;
    if (esp == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  std::string_view corpo = s;
  if (!corpo.empty() && corpo[0] == '+') corpo.remove_prefix(1);
  double d = 0;
  auto r = std::from_chars(corpo.data(), corpo.data() + corpo.size(), d);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow reads as infinity, underflow as zero, as a decimal reader does.
    std::string t(corpo);
    d = std::strtod(t.c_str(), nullptr);
  } else if (r.ec != std::errc() || r.ptr != corpo.data() + corpo.size()) {
    return std::nullopt;
  }
  return d;
}

std::optional<long long> testo_in_intero(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i >= s.size()) return std::nullopt;
  for (std::size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return std::nullopt;
  std::string t = (neg ? "-" : "") + std::string(s.substr(i));
  long long v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
  return v;
}

std::string esadecimale(const unsigned char* dati, std::size_t n) {
  static const char* h = "0123456789abcdef";
  std::string s;
  s.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    s += h[dati[i] >> 4];
    s += h[dati[i] & 15];
  }
  return s;
}

std::string sha256_esadecimale(std::string_view dati) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), d);
  return esadecimale(d, sizeof d);
}

}  // namespace vlm
