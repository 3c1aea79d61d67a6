#include "core/testo.h"

#include "core/cripto.h"
#include "core/dinamico.h"
#include "core/risultato.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <type_traits>

namespace vlm {

namespace {

#define VLM_ICU_NOME(x) VLM_ICU_NOME_(x)
#define VLM_ICU_NOME_(x) #x

// ICU's character properties and case mappings, opened on first use: most texts are
// ASCII, answered without it, and a program that never meets another character does not
// load ICU and its data at its start. ICU's C entry points carry the major version in
// their names (u_strToUpper is u_strToUpper_72), as its soname does; each keeps the
// header's prototype. ICU is a dependency of the package: a missing one is a broken
// installation, which the program cannot work around.
struct FunzioniIcu {
  decltype(&u_hasBinaryProperty) proprieta = nullptr;
  decltype(&u_strFromUTF8WithSub) da_utf8 = nullptr;
  decltype(&u_strToUTF8WithSub) a_utf8 = nullptr;
  decltype(&u_strToUpper) maiuscole = nullptr;
  decltype(&u_strToLower) minuscole = nullptr;
  decltype(&u_strFoldCase) piega = nullptr;
};

const FunzioniIcu& icu() {
  static FunzioniIcu f;
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    std::string errore;
    void* h = libreria_dinamica_apri("libicuuc.so." VLM_ICU_NOME(U_ICU_VERSION_MAJOR_NUM), &errore);
    auto cerca = [&](auto& funzione, const char* nome) {
      if (errore.empty())
        funzione = libreria_dinamica_simbolo<std::remove_reference_t<decltype(funzione)>>(h, nome, &errore);
    };
    if (h) {
      cerca(f.proprieta, VLM_ICU_NOME(u_hasBinaryProperty));
      cerca(f.da_utf8, VLM_ICU_NOME(u_strFromUTF8WithSub));
      cerca(f.a_utf8, VLM_ICU_NOME(u_strToUTF8WithSub));
      cerca(f.maiuscole, VLM_ICU_NOME(u_strToUpper));
      cerca(f.minuscole, VLM_ICU_NOME(u_strToLower));
      cerca(f.piega, VLM_ICU_NOME(u_strFoldCase));
    }
    if (!errore.empty()) invariante_violata(("ICU: " + errore).c_str());
  });
  return f;
}

// UTF-8 as UTF-16, each ill-formed sequence as U+FFFD (as ICU's UnicodeString reads it).
std::u16string utf16_da(std::string_view s) {
  const FunzioniIcu& f = icu();
  // A UTF-16 text never has more units than its UTF-8 form has bytes.
  std::u16string out(s.size() + 1, u'\0');
  std::int32_t n = 0;
  UErrorCode e = U_ZERO_ERROR;
  f.da_utf8(out.data(), static_cast<std::int32_t>(out.size()), &n, s.data(), static_cast<std::int32_t>(s.size()),
            0xFFFD, nullptr, &e);
  if (U_FAILURE(e)) invariante_violata("conversione UTF-8 -> UTF-16");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// UTF-16 as UTF-8, an unpaired surrogate as U+FFFD.
std::string utf8_da(std::u16string_view u) {
  const FunzioniIcu& f = icu();
  std::string out(u.size() * 3 + 1, '\0');
  std::int32_t n = 0;
  UErrorCode e = U_ZERO_ERROR;
  f.a_utf8(out.data(), static_cast<std::int32_t>(out.size()), &n, u.data(), static_cast<std::int32_t>(u.size()), 0xFFFD,
           nullptr, &e);
  if (U_FAILURE(e)) invariante_violata("conversione UTF-16 -> UTF-8");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// A full case mapping of the text: `mappa(dest, capacity, src, length, &errore)` as ICU's
// u_strTo… functions; the result may be longer than the source ("ß" becomes "SS").
template <typename Mappa>
std::string caso_applica(std::string_view s, Mappa mappa) {
  const std::u16string u = utf16_da(s);
  std::u16string out(u.size() + 8, u'\0');
  for (int giro = 0; giro < 2; ++giro) {
    UErrorCode e = U_ZERO_ERROR;
    const std::int32_t n =
        mappa(out.data(), static_cast<std::int32_t>(out.size()), u.data(), static_cast<std::int32_t>(u.size()), &e);
    if (e == U_BUFFER_OVERFLOW_ERROR && giro == 0) {
      out.assign(static_cast<std::size_t>(n) + 1, u'\0');
      continue;
    }
    if (U_FAILURE(e)) break;
    out.resize(static_cast<std::size_t>(n));
    return utf8_da(out);
  }
  invariante_violata("mappatura di maiuscole e minuscole");
}

}  // namespace

bool spazio_unicode(char32_t c) {
  // The ASCII white space of Unicode: tab, line feed, vertical tab, form feed, carriage return, space.
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return icu().proprieta(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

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

// Case mappings of the root locale, the same in every interface language.
namespace {

// A text of ASCII characters maps as ICU maps it in the root locale, letter by letter:
// most codes and names are such, and need no conversion to UTF-16 and back.
bool solo_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

std::string ascii_mappato(std::string_view s, char da, char a) {
  std::string out(s);
  for (char& ch : out) {
    if (ch >= da && ch <= a) ch = static_cast<char>(ch ^ 0x20);
  }
  return out;
}

}  // namespace

std::string testo_maiuscolo(std::string_view s) {
  if (solo_ascii(s)) return ascii_mappato(s, 'a', 'z');
  const FunzioniIcu& f = icu();
  return caso_applica(s, [&](UChar* d, std::int32_t cap, const UChar* o, std::int32_t n, UErrorCode* e) {
    return f.maiuscole(d, cap, o, n, "", e);
  });
}

std::string testo_minuscolo(std::string_view s) {
  if (solo_ascii(s)) return ascii_mappato(s, 'A', 'Z');
  const FunzioniIcu& f = icu();
  return caso_applica(s, [&](UChar* d, std::int32_t cap, const UChar* o, std::int32_t n, UErrorCode* e) {
    return f.minuscole(d, cap, o, n, "", e);
  });
}

std::string testo_piegato(std::string_view s) {
  if (solo_ascii(s)) return ascii_mappato(s, 'A', 'Z');
  const FunzioniIcu& f = icu();
  return caso_applica(s, [&](UChar* d, std::int32_t cap, const UChar* o, std::int32_t n, UErrorCode* e) {
    return f.piega(d, cap, o, n, U_FOLD_CASE_DEFAULT, e);
  });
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
  const Digest256 d = sha256(dati);
  return esadecimale(d.data(), d.size());
}

}  // namespace vlm
