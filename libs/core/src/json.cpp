/*
 * Reads JSON text strictly, either into a tree of values or as a stream of callbacks, and writes
 * trees back as compact or indented text. Both reading paths share one cursor and the same
 * scanners for strings and numbers; a false return travels up to the entry point, which turns the
 * recorded fault into an error with line and column. The tree path also handles repeated names and
 * leaves each object sorted by name, while the callback path does neither. Around these stand
 * number formatting, comparison, sorting, UTF-8 checking and repair, and lookups that tolerate a
 * missing or mistyped member.
 */
#include "core/json.h"

#include "core/risultato.h"
#include "core/testo.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

namespace vlm {

namespace {

// The UTF-8 sequence that starts at t[i]: its length when it is valid (no overlong
// forms, surrogates or code points above U+10FFFF), else the length of its maximal
// subpart (at least 1), which one U+FFFD replaces.
struct Sequenza {
  std::size_t lunghezza;
  bool valida;
};
// Needs i < t.size(), since the lead byte is read before any bounds check.
Sequenza sequenza_utf8(std::string_view t, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return {1, true};
  std::size_t n = 0;
  // Only the second byte has a range that depends on the lead. E0 and F0 raise its minimum to shut
  // out overlong forms, ED lowers its maximum to shut out surrogates, and F4 lowers it to stay
  // within U+10FFFF.
  unsigned char min2 = 0x80, max2 = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) min2 = 0xA0;
    if (c == 0xED) max2 = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) min2 = 0x90;
    if (c == 0xF4) max2 = 0x8F;
  }
  // Bytes 80 to C1 and F5 to FF cannot start a sequence, so each counts as a fault one byte long.
  if (n == 0) return {1, false};
  for (std::size_t k = 1; k < n; ++k) {
    if (i + k >= t.size()) return {k, false};
    const unsigned char d = b(i + k);
    // The offending byte is left out of the length and gets examined again as a possible start.
    // For E2 82 41 the loop stops at k = 2 and returns {2, false}, so the 41 survives as the
    // letter A.
    if (d < (k == 1 ? min2 : 0x80) || d > (k == 1 ? max2 : 0xBF)) return {k, false};
  }
  return {n, true};
}

// A small recursive-descent reader that knows the position of every fault,
// detects duplicate members and bounds the nesting depth.
class Lettore {
 public:
  Lettore(std::string_view t, OpzioniLetturaJson o) : t_(t), o_(o) {}

  // The values of the text into the callbacks of `g`, nesting at most `profondita_massima`.
  Esito leggi_eventi(GestoreJson& g) {
    if (!evento(g, 0)) return errore();
    spazi();
    if (p_ < t_.size()) {
      fallisci("trailing characters");
      return errore();
    }
    // The handler gets its last say only after the text has proved complete. A refusal here has no
    // token of its own, so it is placed on the last byte of the text, or at 0 when there is none.
    if (!g.fine()) {
      rifiutato(g, t_.empty() ? 0 : t_.size() - 1);
      return errore();
    }
    return successo();
  }

  Risultato<Json> leggi() {
    Json v;
    if (!valore(v, 0)) return errore();
    spazi();
    if (p_ < t_.size()) {
      fallisci("trailing characters");
      return errore();
    }
    return v;
  }

 private:
  // A view, not a copy: the text must outlive the reader.
  std::string_view t_;
  OpzioniLetturaJson o_;
  std::size_t p_ = 0;
  // Empty means that no fault has been recorded yet, which is why fallisci and rifiutato test it
  // before writing.
  std::string desc_;
  std::size_t pos_errore_ = 0;
  std::vector<std::string> cammino_;  // member names from the outermost object down

  Errore errore() const {
    // Line and column of the byte where the fault was found (1-based; the column
    // counts bytes since the last line break).
    std::int64_t riga = 1, colonna = 1;
    std::size_t fine = std::min(pos_errore_, t_.size());
    for (std::size_t i = 0; i < fine; ++i) {
      if (t_[i] == '\n') {
        ++riga;
        colonna = 1;
      } else {
        ++colonna;
      }
    }
    return errore_da_json(desc_, riga, colonna);
  }

  // A callback's refusal of the value at `pos`.
  bool rifiutato(const GestoreJson& g, std::size_t pos) {
    // The first fault wins: a description already recorded keeps its text and its position.
    if (desc_.empty()) {
      desc_ = g.errore.empty() ? std::string("value refused") : g.errore;
      pos_errore_ = pos;
    }
    return false;
  }

  // One value and everything inside it, as callbacks. Each callback comes once its token
  // has been read: p_ - 1 is then the token's last character (for a number, the reader has
  // looked at the character after it, as a streaming reader must).
  bool evento(GestoreJson& g, int profondita) {
    spazi();
    if (p_ >= t_.size()) return fallisci("EOF while parsing a value");
    const char c = t_[p_];
    switch (c) {
      case '{': {
        // Here profondita counts the containers already open. With a limit of 1, [1] passes, while
        // [[1]] is refused at the second bracket, before the handler hears of it.
        if (profondita + 1 > o_.profondita_massima) return fallisci("recursion limit exceeded");
        ++p_;
        if (!g.oggetto_inizio()) return rifiutato(g, p_ - 1);
        spazi();
        if (p_ < t_.size() && t_[p_] == '}') {
          ++p_;
          return g.oggetto_fine() || rifiutato(g, p_ - 1);
        }
        // One buffer serves the names of this object in turn, so its content is overwritten when
        // the next name is read. Repeated names are not detected on this path; the handler
        // receives each occurrence.
        std::string chiave;
        for (;;) {
          spazi();
          if (p_ >= t_.size()) return fallisci("EOF while parsing an object");
          if (t_[p_] != '"') return fallisci("key must be a string");
          chiave.clear();
          if (!stringa(chiave)) return false;
          if (!g.chiave(chiave)) return rifiutato(g, p_ - 1);
          spazi();
          if (p_ >= t_.size()) return fallisci("EOF while parsing an object");
          if (t_[p_] != ':') return fallisci("expected `:`");
          ++p_;
          if (!evento(g, profondita + 1)) return false;
          spazi();
          if (p_ >= t_.size()) return fallisci("EOF while parsing an object");
          if (t_[p_] == ',') {
            ++p_;
            // The loop now demands another name, so a comma before the closing brace fails with
            // "key must be a string".
            continue;
          }
          if (t_[p_] == '}') {
            ++p_;
            return g.oggetto_fine() || rifiutato(g, p_ - 1);
          }
          return fallisci("expected `,` or `}`");
        }
      }
      case '[': {
        if (profondita + 1 > o_.profondita_massima) return fallisci("recursion limit exceeded");
        ++p_;
        if (!g.vettore_inizio()) return rifiutato(g, p_ - 1);
        spazi();
        if (p_ < t_.size() && t_[p_] == ']') {
          ++p_;
          return g.vettore_fine() || rifiutato(g, p_ - 1);
        }
        for (;;) {
          if (!evento(g, profondita + 1)) return false;
          spazi();
          if (p_ >= t_.size()) return fallisci("EOF while parsing a list");
          if (t_[p_] == ',') {
            ++p_;
            continue;
          }
          if (t_[p_] == ']') {
            ++p_;
            return g.vettore_fine() || rifiutato(g, p_ - 1);
          }
          return fallisci("expected `,` or `]`");
        }
      }
      case '"': {
        std::string s;
        if (!stringa(s)) return false;
        return g.testo(s) || rifiutato(g, p_ - 1);
      }
      case 't':
      case 'f':
      case 'n': {
        // parola needs somewhere to put its value; here it serves just to check and skip the word,
        // and the callback gets the value from c.
        Json v;
        const bool ok = c == 't'   ? parola("true", v, Json(true))
                        : c == 'f' ? parola("false", v, Json(false))
                                   : parola("null", v, Json(nullptr));
        if (!ok) return false;
        return (c == 'n' ? g.nullo() : g.booleano(c == 't')) || rifiutato(g, p_ - 1);
      }
      default: {
        if (!(c == '-' || (c >= '0' && c <= '9'))) return fallisci("expected value");
        Json v;
        if (!numero(v)) return false;
        bool ok;
        if (v.is_number_unsigned()) {
          const auto u = v.get<std::uint64_t>();
          // Integers up to 9223372036854775807 reach the handler as signed, so it sees one
          // callback for the usual range. 9223372036854775808 and above go to senza_segno.
          ok = u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? g.intero(static_cast<std::int64_t>(u))
                   : g.senza_segno(u);
        } else if (v.is_number_integer()) {
          ok = g.intero(v.get<std::int64_t>());
        } else {
          ok = g.reale(v.get<double>());
        }
        // A number ends only where another character shows it, so a refusal points at that
        // following character, or at the last digit when the text stops there.
        return ok || rifiutato(g, p_ < t_.size() ? p_ : p_ - 1);
      }
    }
  }

  // Returns false in every case, so that callers can record and leave in one statement. The fault
  // is placed at p_ as it stands, so a caller that wants an earlier place must move p_ back first.
  bool fallisci(std::string d) {
    if (desc_.empty()) {
      desc_ = std::move(d);
      pos_errore_ = p_;
    }
    return false;
  }

  void spazi() {
    while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
  }

  // Skips the white space before the value but not after it; whoever called has to skip that
  // before looking for a comma, a bracket or the end.
  bool valore(Json& v, int profondita) {
    spazi();
    if (p_ >= t_.size()) return fallisci("EOF while parsing a value");
    char c = t_[p_];
    switch (c) {
      // The depth passed on is that of the container itself, so the outermost one has depth 1.
      // oggetto relies on this to recognise the root.
      case '{': return oggetto(v, profondita + 1);
      case '[': return vettore(v, profondita + 1);
      case '"': {
        std::string s;
        if (!stringa(s)) return false;
        v = std::move(s);
        return true;
      }
      case 't': return parola("true", v, Json(true));
      case 'f': return parola("false", v, Json(false));
      case 'n': return parola("null", v, Json(nullptr));
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return numero(v);
        return fallisci("expected value");
    }
  }

  // Compares just the letters of the word and does not look beyond them. For "truex" it succeeds,
  // and the x is then refused by the caller as a trailing character.
  bool parola(std::string_view w, Json& v, Json valore) {
    if (t_.substr(p_, w.size()) != w) return fallisci("expected value");
    p_ += w.size();
    v = std::move(valore);
    return true;
  }

  // Expects p_ on the opening brace and leaves it just past the closing one, with the names in v
  // unique and sorted.
  bool oggetto(Json& v, int profondita) {
    if (profondita > o_.profondita_massima) return fallisci("recursion limit exceeded");
    ++p_;
    v = Json::object();
    // The names seen, kept only once they come out of order: while each name sorts after the
    // one before (as every stored snapshot writes them), none can be a repeat.
    bool in_ordine = true;
    std::set<std::string> visti;
    spazi();
    if (p_ < t_.size() && t_[p_] == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      spazi();
      if (p_ >= t_.size()) return fallisci("EOF while parsing an object");
      if (t_[p_] != '"') return fallisci("key must be a string");
      std::size_t inizio_chiave = p_;
      std::string chiave;
      if (!stringa(chiave)) return false;
      spazi();
      if (p_ >= t_.size()) return fallisci("EOF while parsing an object");
      if (t_[p_] != ':') return fallisci("expected `:`");
      ++p_;
      Json membro;
      // The path is kept up only when someone collects duplicates. The early return below leaves a
      // name on it, which does no harm because a failure ends the whole read.
      if (o_.duplicati) cammino_.push_back(chiave);
      if (!valore(membro, profondita)) return false;
      if (o_.duplicati) cammino_.pop_back();
      auto& membri = v.get_ref<Json::object_t&>();
      bool nuova;
      // For the names a, c, b, c: a and c are appended without a set; b breaks the order, so a and
      // c are loaded into visti and b is added; the second c is then found there and counts as a
      // repeat.
      if (in_ordine && (membri.empty() || membri.back().first < chiave)) {
        nuova = true;
      } else {
        // Once the order has broken, in_ordine stays false and each later name passes through
        // visti. Going back to the quick comparison would leave names out of the set and let
        // repeats through.
        if (in_ordine) {
          in_ordine = false;
          for (const auto& m : membri) visti.insert(m.first);
        }
        nuova = visti.insert(chiave).second;
      }
      if (!nuova) {
        const auto* unici = o_.unici_alla_radice;
        const bool unico =
            profondita == 1 && unici != nullptr && std::find(unici->begin(), unici->end(), chiave) != unici->end();
        if (o_.rifiuta_duplicati || unico) {
          // The value has been read by now, so the cursor goes back to make the error point at the
          // opening quote of the repeated name. A fault inside that value is reported in
          // preference to the repetition.
          p_ = inizio_chiave;
          return fallisci("duplicate field `" + chiave + "`");
        }
        if (o_.duplicati) {
          // The path ends with the repeated name itself: a second k inside the object held by x is
          // recorded as x, k. Array positions leave no trace in it.
          o_.duplicati->push_back(cammino_);
          o_.duplicati->back().push_back(chiave);
        }
        v[chiave] = std::move(membro);  // the last one wins
      } else {
        // A new name: appended without looking it up again.
        membri.emplace_back(std::move(chiave), std::move(membro));
      }
      spazi();
      if (p_ >= t_.size()) return fallisci("EOF while parsing an object");
      if (t_[p_] == ',') {
        ++p_;
        continue;
      }
      if (t_[p_] == '}') {
        ++p_;
        // The early return for an empty object can skip this, having nothing to sort. Inner
        // objects were sorted when their own brace closed.
        json_ordina(v);
        return true;
      }
      return fallisci("expected `,` or `}`");
    }
  }

  bool vettore(Json& v, int profondita) {
    if (profondita > o_.profondita_massima) return fallisci("recursion limit exceeded");
    ++p_;
    v = Json::array();
    spazi();
    if (p_ < t_.size() && t_[p_] == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      // After a comma a value is required, so [1,] fails with "expected value" at the bracket.
      Json e;
      if (!valore(e, profondita)) return false;
      v.push_back(std::move(e));
      spazi();
      if (p_ >= t_.size()) return fallisci("EOF while parsing a list");
      if (t_[p_] == ',') {
        ++p_;
        continue;
      }
      if (t_[p_] == ']') {
        ++p_;
        return true;
      }
      return fallisci("expected `,` or `]`");
    }
  }

  static int esa(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Moves p_ only after four good digits. A bad digit is therefore reported at the first of the
  // four, while a text that is too short is reported at its end.
  bool quattro_esa(unsigned& u) {
    if (p_ + 4 > t_.size()) {
      p_ = t_.size();
      return fallisci("EOF while parsing a string");
    }
    u = 0;
    for (int i = 0; i < 4; ++i) {
      int h = esa(t_[p_ + i]);
      if (h < 0) return fallisci("invalid escape");
      u = u * 16 + static_cast<unsigned>(h);
    }
    p_ += 4;
    return true;
  }

  // Expects a code point that is not a surrogate; stringa has refused or combined those
  // beforehand. U+20AC takes the three-byte branch and becomes E2 82 AC.
  static void aggiungi_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else if (c < 0x800) {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      s += static_cast<char>(0xE0 | (c >> 12));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (c >> 18));
      s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  // Length of a valid UTF-8 sequence starting at i, or 0.
  std::size_t utf8_valido(std::size_t i) const {
    const Sequenza q = sequenza_utf8(t_, i);
    return q.valida ? q.lunghezza : 0;
  }

  // Appends to s without clearing it, so a reused buffer must be emptied first. Needs p_ on the
  // opening quote and leaves it after the closing one; when it fails, s may hold part of the text.
  bool stringa(std::string& s) {
    ++p_;  // opening quote
    for (;;) {
      if (p_ >= t_.size()) return fallisci("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(t_[p_]);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return fallisci("control character (\\u0000-\\u001F) found while parsing a string");
      if (c == '\\') {
        ++p_;
        if (p_ >= t_.size()) return fallisci("EOF while parsing a string");
        char e = t_[p_++];
        switch (e) {
          case '"': s += '"'; break;
          case '\\': s += '\\'; break;
          case '/': s += '/'; break;
          case 'b': s += '\b'; break;
          case 'f': s += '\f'; break;
          case 'n': s += '\n'; break;
          case 'r': s += '\r'; break;
          case 't': s += '\t'; break;
          case 'u': {
            unsigned u;
            if (!quattro_esa(u)) return false;
            char32_t cp = u;
            if (u >= 0xD800 && u <= 0xDBFF) {
              if (p_ + 2 > t_.size() || t_[p_] != '\\' || t_[p_ + 1] != 'u')
                return fallisci("unexpected end of hex escape");
              p_ += 2;
              unsigned basso;
              if (!quattro_esa(basso)) return false;
              if (basso < 0xDC00 || basso > 0xDFFF) return fallisci("lone leading surrogate in hex escape");
              // Each half carries ten bits. D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
              cp = 0x10000 + ((u - 0xD800) << 10) + (basso - 0xDC00);
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
              return fallisci("lone trailing surrogate in hex escape");
            }
            aggiungi_utf8(s, cp);
            break;
          }
          // The cursor had already passed the unknown letter; stepping back puts the fault on it.
          default: --p_; return fallisci("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        // A run of plain ASCII bytes is appended whole.
        std::size_t fine = p_ + 1;
        // The run stops at anything the outer loop treats specially: control characters, the
        // quote, the backslash and bytes from 0x80 up.
        while (fine < t_.size()) {
          const unsigned char d = static_cast<unsigned char>(t_[fine]);
          if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
          ++fine;
        }
        s.append(t_.data() + p_, fine - p_);
        p_ = fine;
        continue;
      }
      std::size_t n = utf8_valido(p_);
      // Malformed bytes make the read fail here, whereas scrivi_stringa replaces them when
      // writing.
      if (n == 0) return fallisci("invalid unicode code point");
      s.append(t_.substr(p_, n));
      p_ += n;
    }
  }

  // First walks the JSON grammar by hand, because the conversion functions accept forms that JSON
  // forbids, and then converts exactly the range walked. Needs p_ on a minus sign or a digit.
  bool numero(Json& v) {
    std::size_t inizio = p_;
    bool negativo = false;
    if (t_[p_] == '-') {
      negativo = true;
      ++p_;
    }
    if (p_ >= t_.size()) return fallisci("EOF while parsing a value");
    if (t_[p_] == '0') {
      ++p_;
      // A zero must stand alone before the point or the exponent, so 0.5 passes and 05 is refused.
      if (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') return fallisci("invalid number");
    } else if (t_[p_] >= '1' && t_[p_] <= '9') {
      while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
    } else {
      return fallisci("invalid number");
    }
    bool reale = false;
    if (p_ < t_.size() && t_[p_] == '.') {
      reale = true;
      ++p_;
      if (p_ >= t_.size() || !(t_[p_] >= '0' && t_[p_] <= '9')) return fallisci("invalid number");
      while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
    }
    if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      reale = true;
      ++p_;
      if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (p_ >= t_.size() || !(t_[p_] >= '0' && t_[p_] <= '9')) return fallisci("invalid number");
      while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9') ++p_;
    }
    const char* a = t_.data() + inizio;
    const char* b = t_.data() + p_;
    if (!reale) {
      // The sign decides the stored type: -1 becomes a signed integer and 1 an unsigned one.
      // json_uguali and json_intero have to cope with both.
      if (negativo) {
        std::int64_t x;
        auto r = std::from_chars(a, b, x);
        if (r.ec == std::errc() && r.ptr == b) {
          // An integer cannot hold the sign of -0, so the option stores it as a floating-point
          // number instead.
          if (x == 0 && o_.meno_zero_reale) {
            v = -0.0;
            return true;
          }
          v = x;
          return true;
        }
      } else {
        std::uint64_t x;
        auto r = std::from_chars(a, b, x);
        if (r.ec == std::errc() && r.ptr == b) {
          v = x;
          return true;
        }
      }
      // Too large for 64 bits: read as a float.
    }
    // 18446744073709551616, one above the unsigned limit, arrives here and loses exactness but not
    // its magnitude.
    double d;
    auto r = std::from_chars(a, b, d);
    if (r.ec == std::errc::result_out_of_range) {
      // Underflow reads as zero; overflow is refused.
      if (std::strpbrk(std::string(a, b).c_str(), "eE") != nullptr) {
        // strtod needs a terminated string, which a slice of the text is not.
        std::string s(a, b);
        // from_chars reports the same error for too large and too small. strtod tells them apart:
        // 1e400 gives infinity and is refused, 1e-400 gives zero and is kept.
        double x = std::strtod(s.c_str(), nullptr);
        if (std::isinf(x)) {
          p_ = inizio;
          return fallisci("number out of range");
        }
        v = x;
        return true;
      }
      p_ = inizio;
      return fallisci("number out of range");
    }
    if (r.ec != std::errc() || r.ptr != b) {
      p_ = inizio;
      return fallisci("invalid number");
    }
    if (std::isinf(d)) {
      p_ = inizio;
      return fallisci("number out of range");
    }
    v = d;
    return true;
  }
};

void scrivi_stringa(std::string& out, std::string_view s) {
  out += '"';
  std::string riparata;
  std::string_view testo = s;
  // Repair only when needed: almost every text is valid already.
  if (!utf8_valido(s)) {
    riparata = utf8_ripara(s);
    testo = riparata;
  }
  // Runs of bytes that need no escape are appended whole.
  std::size_t inizio = 0;
  // inizio marks the first byte not yet copied. Bytes of multi-byte characters are all 0x80 or
  // above, so they never match an escape and stay whole inside a run.
  for (std::size_t i = 0; i < testo.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(testo[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(testo.data() + inizio, i - inizio);
    inizio = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static const char* h = "0123456789abcdef";
        out += "\\u00";
        out += h[c >> 4];
        out += h[c & 15];
      }
    }
  }
  out.append(testo.data() + inizio, testo.size() - inizio);
  out += '"';
}

// A negative rientro gives compact output; otherwise it is the number of spaces per level. livello
// is the depth of v itself, so its children are indented by livello + 1 and its closing bracket by
// livello.
void scrivi(std::string& out, const Json& v, int rientro, int livello) {
  auto a_capo = [&](int l) {
    if (rientro < 0) return;
    out += '\n';
    out.append(static_cast<std::size_t>(l * rientro), ' ');
  };
  switch (v.type()) {
    case Json::value_t::null:
    // JSON has no form for these kinds, nor for binary below; writing null keeps the output well
    // formed.
    case Json::value_t::discarded: out += "null"; break;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Json::value_t::number_float: out += json_numero_testo(v.get<double>()); break;
    case Json::value_t::string: scrivi_stringa(out, v.get_ref<const std::string&>()); break;
    case Json::value_t::binary: out += "null"; break;
    case Json::value_t::array: {
      out += '[';
      bool primo = true;
      for (const auto& e : v) {
        if (!primo) out += ',';
        primo = false;
        a_capo(livello + 1);
        scrivi(out, e, rientro, livello + 1);
      }
      // An empty container stays closed on one line, as [] even in indented output.
      if (!v.empty()) a_capo(livello);
      out += ']';
      break;
    }
    case Json::value_t::object: {
      out += '{';
      bool primo = true;
      // Members come out in the order they are stored. Sorted output depends on the tree having
      // been sorted beforehand, as json_leggi does.
      for (const auto& [k, e] : v.items()) {
        if (!primo) out += ',';
        primo = false;
        a_capo(livello + 1);
        scrivi_stringa(out, k);
        out += rientro < 0 ? ":" : ": ";
        scrivi(out, e, rientro, livello + 1);
      }
      if (!v.empty()) a_capo(livello);
      out += '}';
      break;
    }
  }
}

}  // namespace

Risultato<Json> json_leggi(std::string_view testo, OpzioniLetturaJson opzioni) {
  Lettore l(testo, opzioni);
  return l.leggi();
}

Esito json_leggi_eventi(std::string_view testo, GestoreJson& gestore, int profondita_massima) {
  OpzioniLetturaJson o;
  // The depth is the one option that the callback path consults; the settings for duplicates have
  // no effect on it.
  o.profondita_massima = profondita_massima;
  Lettore l(testo, o);
  return l.leggi_eventi(gestore);
}

std::string json_scrivi(const Json& valore) {
  std::string out;
  scrivi(out, valore, -1, 0);
  return out;
}

// Adds to the end of out and keeps what is there, so larger texts can be built in one buffer.
void json_aggiungi(std::string& out, const Json& valore) { scrivi(out, valore, -1, 0); }

void json_aggiungi_stringa(std::string& out, std::string_view testo) { scrivi_stringa(out, testo); }

std::string json_scrivi_indentato(const Json& valore) {
  std::string out;
  scrivi(out, valore, 2, 0);
  return out;
}

// Takes the shortest digits that read back as the same double and places the point itself, so that
// whole numbers keep a ".0". Needs a finite value: infinity and NaN have no exponent to find, and
// the callers filter them out.
std::string reale_breve_testo(double valore, int esponente_minimo, bool piu_all_esponente) {
  std::string out;
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss; the result
  // is then "-0.0".
  if (std::signbit(valore)) {
    out += '-';
    valore = -valore;
  }
  if (valore == 0) return out + "0.0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, valore, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(r.ptr - buf));
  auto e = s.find('e');
  std::string cifre;
  for (char c : s.substr(0, e))
    if (c != '.') cifre += c;
  int esp = 0;
  // from_chars accepts a minus sign but not a plus, so the plus must be skipped by hand.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), esp);
  const int n = static_cast<int>(cifre.size());
  const int k = esp - (n - 1);  // value = cifre * 10^k
  const int kk = n + k;         // position of the decimal point: value = 0.cifre × 10^kk
  // 1500 gives the digits 15 with k = 2 and kk = 4, hence "1500.0". The limit of 16 lets 1e15 be
  // written out in full and sends 1e16 to the exponent form.
  if (k >= 0 && kk <= 16) {
    out += cifre;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls among the digits: 12.5 gives 125 with kk = 2, so "12" and "5" go on either
    // side.
    out += cifre.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += cifre.substr(static_cast<std::size_t>(kk));
  } else if (kk > esponente_minimo && kk <= 0) {
    // 0.000015 gives the digits 15 with kk = -4. With esponente_minimo at -5 it is written
    // "0.000015"; with -4 the test fails and it becomes "1.5e-5".
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += cifre;
  } else {
    out += cifre[0];
    if (n > 1) {
      out += '.';
      out += cifre.substr(1);
    }
    out += 'e';
    // The plus is optional because to_string writes a sign only for negative exponents: 1e16 or
    // 1e+16.
    if (piu_all_esponente && kk - 1 >= 0) out += '+';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string json_numero_testo(double valore) {
  // JSON cannot express infinity or NaN, so such a value comes back as null when the text is read
  // again.
  if (!std::isfinite(valore)) return "null";
  return reale_breve_testo(valore, -5);
}

std::string reale_csv_testo(double valore) {
  // A value that is not finite leaves the field empty instead of writing null.
  if (!std::isfinite(valore)) return "";
  return reale_breve_testo(valore, -4);
}

bool json_uguali(const Json& a, const Json& b) {
  auto intero = [](const Json& j) { return j.is_number_integer(); };  // signed or unsigned
  if (intero(a) && intero(b)) {
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_unsigned()) {
      auto x = a.get<std::uint64_t>();
      auto y = b.get<std::int64_t>();
      // A negative number can equal no unsigned one; testing this first keeps the cast from
      // turning -1 into a huge match.
      return y >= 0 && static_cast<std::uint64_t>(y) == x;
    }
    // Swapping the sides makes the unsigned one come first, so the call lands in the branch above
    // and recurses no further.
    if (b.is_number_unsigned()) return json_uguali(b, a);
    return a.get<std::int64_t>() == b.get<std::int64_t>();
  }
  // Integers were dealt with above, so an integer never equals a floating-point number here: 1 and
  // 1.0 differ.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    // By value, not by bits: 0.0 equals -0.0, and NaN differs even from itself.
    case Json::value_t::number_float: return a.get<double>() == b.get<double>();
    case Json::value_t::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!json_uguali(a[i], b[i])) return false;
      return true;
    }
    case Json::value_t::object: {
      if (a.size() != b.size()) return false;
      for (const auto& [k, v] : a.items()) {
        // Looked up by name, so the order of members does not matter. With equal sizes and unique
        // names, checking one direction is enough.
        auto it = b.find(k);
        if (it == b.end() || !json_uguali(v, *it)) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

// Sorts one level only, by the bytes of the names; values inside are left alone. A value that is
// not an object is ignored.
void json_ordina(Json& oggetto) {
  if (!oggetto.is_object()) return;
  auto& membri = oggetto.get_ref<Json::object_t&>();
  auto in_ordine = [](const auto& x, const auto& y) { return x.first < y.first; };
  if (std::is_sorted(membri.begin(), membri.end(), in_ordine)) return;
  // The members' names are unique: the sorted members go straight into a new object.
  std::vector<std::size_t> ordine(membri.size());
  for (std::size_t i = 0; i < ordine.size(); ++i) ordine[i] = i;
  auto m = membri.begin();  // the map's own [] takes a name, not a position
  // Positions are sorted, not members, so membri stays untouched while m is used to read from it.
  std::stable_sort(ordine.begin(), ordine.end(), [&](std::size_t a, std::size_t b) { return in_ordine(m[a], m[b]); });
  Json::object_t nuovo;
  nuovo.reserve(membri.size());
  for (std::size_t i : ordine) nuovo.emplace_back(m[i].first, std::move(m[i].second));
  // Must come last: until here m still points into the old members, whose values have been moved
  // out one by one.
  membri = std::move(nuovo);
}

// Goes down through arrays as well as objects, so objects nested at any depth end up sorted.
void json_ordina_tutto(Json& valore) {
  if (valore.is_object()) {
    for (auto& [k, v] : valore.items()) json_ordina_tutto(v);
    json_ordina(valore);
  } else if (valore.is_array()) {
    for (auto& e : valore) json_ordina_tutto(e);
  }
}

Json json_oggetto() { return Json::object(); }

bool utf8_valido(std::string_view t) {
  for (std::size_t i = 0; i < t.size();) {
    // Plain ASCII runs are the common case.
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++i;
      continue;
    }
    const Sequenza q = sequenza_utf8(t, i);
    if (!q.valida) return false;
    i += q.lunghezza;
  }
  return true;
}

// Valid sequences are copied unchanged and each faulty stretch becomes one U+FFFD: E2 82 41 turns
// into the replacement character followed by A.
std::string utf8_ripara(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    const Sequenza q = sequenza_utf8(t, i);
    if (q.valida)
      out.append(t.substr(i, q.lunghezza));
    else
      out += "\xEF\xBF\xBD";
    i += q.lunghezza;
  }
  return out;
}

// Returns nullptr both for a missing name and for a value that is not an object; a member that
// holds null still gives a pointer. The pointer leads into oggetto and must not be used after that
// has been changed or destroyed.
const Json* json_membro(const Json& oggetto, std::string_view nome) {
  if (!oggetto.is_object()) return nullptr;
  const auto it = oggetto.find(nome);
  return it == oggetto.end() ? nullptr : &*it;
}

// An absent member, one of another type and a stored empty text all give the same empty result;
// use json_membro where the difference matters.
std::string json_testo(const Json& oggetto, std::string_view nome) {
  const Json* v = json_membro(oggetto, nome);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::string json_testo_rifilato(const Json& oggetto, std::string_view nome) {
  const Json* v = json_membro(oggetto, nome);
  return v && v->is_string() ? testo_rifilato(v->get_ref<const std::string&>()) : std::string();
}

// No conversion from other types: 3.0 and "3" both give nullopt.
std::optional<std::int64_t> json_intero(const Json& oggetto, std::string_view nome) {
  const Json* v = json_membro(oggetto, nome);
  if (!v) return std::nullopt;
  if (v->is_number_unsigned()) {
    const auto u = v->get<std::uint64_t>();
    // Refused before the cast, which would otherwise turn a value above the signed maximum into a
    // negative number.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v->is_number_integer()) return v->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace vlm
