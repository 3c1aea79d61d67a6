/*
 * Compiles a pattern once per Regex and matches it against UTF-8 text through PCRE2. Searches use
 * match data held per thread, so the offsets of a match last only until that thread's next one,
 * and the groups are copied into strings at once.
 */
#include "core/regex.h"

#include "core/risultato.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

namespace vlm {

namespace {
// Bounds on backtracking: passing either makes pcre2_match return a negative code, which callers
// see as no match.
constexpr uint32_t LIMITE_CORRISPONDENZE = 1'000'000;
constexpr uint32_t LIMITE_PROFONDITA = 10'000;

// Room for the groups of every pattern of the program.
constexpr uint32_t COPPIE_GRUPPI = 32;

// The match data and limits, made once per thread and used by every pattern: a scan of
// thousands of codes matches thousands of times.
struct Dati {
  pcre2_match_data* md;
  pcre2_match_context* ctx;
  Dati() {
    md = pcre2_match_data_create(COPPIE_GRUPPI, nullptr);
    ctx = pcre2_match_context_create(nullptr);
    if (!md || !ctx) invariante_violata("pcre2 out of memory");
    pcre2_set_match_limit(ctx, LIMITE_CORRISPONDENZE);
    pcre2_set_depth_limit(ctx, LIMITE_PROFONDITA);
  }
  ~Dati() {
    pcre2_match_data_free(md);
    pcre2_match_context_free(ctx);
  }
  Dati(const Dati&) = delete;
  Dati& operator=(const Dati&) = delete;
};

Dati& dati_del_filo() {
  thread_local Dati d;
  return d;
}

// rc is one more than the highest group that took part, so later groups stay empty strings, as do
// unset ones before it: (a)|(b) on "a" gives rc 2 and {"a", "a", ""}.
std::vector<std::string> gruppi(const pcre2_code* c, pcre2_match_data* md, std::string_view t, int rc) {
  PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  uint32_t n = 0;
  pcre2_pattern_info(c, PCRE2_INFO_CAPTURECOUNT, &n);
  std::vector<std::string> out(n + 1);
  for (uint32_t i = 0; i <= n && static_cast<int>(i) < rc; ++i) {
    if (ov[2 * i] == PCRE2_UNSET) continue;
    out[i] = std::string(t.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]));
  }
  return out;
}
}  // namespace

Regex::Regex(std::string_view modello, bool ignora_maiuscole) {
  int err = 0;
  PCRE2_SIZE off = 0;
  uint32_t opz = PCRE2_UTF | PCRE2_UCP;
  if (ignora_maiuscole) opz |= PCRE2_CASELESS;
  codice_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(modello.data()), modello.size(), opz, &err, &off, nullptr);
  if (!codice_) invariante_violata("regular expression of the program does not compile");
  uint32_t gruppi = 0;
  pcre2_pattern_info(static_cast<const pcre2_code*>(codice_), PCRE2_INFO_CAPTURECOUNT, &gruppi);
  // Group 0, the whole match, takes a pair too, so at most 31 groups fit; with more, pcre2_match
  // could return 0 and gruppi would copy nothing.
  if (gruppi >= COPPIE_GRUPPI) invariante_violata("regular expression of the program has too many groups");
}

Regex::~Regex() { pcre2_code_free(static_cast<pcre2_code*>(codice_)); }

bool Regex::trova(std::string_view testo) const { return cattura(testo).has_value(); }

std::optional<std::vector<std::string>> Regex::cattura(std::string_view testo) const {
  auto* c = static_cast<const pcre2_code*>(codice_);
  Dati& d = dati_del_filo();
  // Invalid UTF-8 never matches (PCRE2 reports an error, treated as no match).
  int rc = pcre2_match(c, reinterpret_cast<PCRE2_SPTR>(testo.data()), testo.size(), 0, 0, d.md, d.ctx);
  if (rc < 0) return std::nullopt;
  return gruppi(c, d.md, testo, rc);
}

std::vector<std::vector<std::string>> Regex::tutte(std::string_view testo) const {
  auto* c = static_cast<const pcre2_code*>(codice_);
  Dati& d = dati_del_filo();
  std::vector<std::vector<std::string>> out;
  PCRE2_SIZE inizio = 0;
  while (inizio <= testo.size()) {
    // The whole text is passed with an offset, not a suffix, so that lookbehind and \b still see
    // what precedes inizio.
    int rc = pcre2_match(c, reinterpret_cast<PCRE2_SPTR>(testo.data()), testo.size(), inizio, 0, d.md, d.ctx);
    if (rc < 0) break;
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(d.md);
    out.push_back(gruppi(c, d.md, testo, rc));
    // Restarting at ov[1] would find the same empty match forever; at the end of the text the step
    // passes size() and ends the loop.
    if (ov[1] == ov[0]) {
      // Empty match: step over one whole code point.
      PCRE2_SIZE p = ov[1] + 1;
      while (p < testo.size() && (static_cast<unsigned char>(testo[p]) & 0xC0) == 0x80) ++p;
      inizio = p;
    } else {
      inizio = ov[1];
    }
  }
  return out;
}

}  // namespace vlm
