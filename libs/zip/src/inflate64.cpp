/*
 * Turns a Deflate64 stream, read from a range of an open file, into pieces of output given to a
 * callback. LettoreBit supplies the bits; Decodificatore runs the blocks one after another, builds
 * their Huffman codes and appends to buf_. That string is both the pending output and the history
 * that distances copy from: svuota hands on the new part and trims the rest to the last 64 KiB. An
 * error from the data, the file or the callback ends the run through the returned Esito.
 */
#include "inflate64.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace vlm {

namespace {

constexpr int bit_massimi = 15;
// Also the largest distance: code 31 gives at most 49153 + 16383 = 65536.
constexpr std::size_t finestra = 65536;

struct Danno {
  const char* perche;
};

// Bits of the compressed data, least significant first, read from the file in blocks.
class LettoreBit {
 public:
  LettoreBit(int fd, std::uint64_t offset, std::uint64_t quanti) : fd_(fd), posizione_(offset), resto_(quanti) {}

  // 0 or 1; past the end of the data it reports damage.
  Esito carica() {
    if (indice_ < pieno_) return successo();
    if (resto_ == 0) return errore_da_io_testo("damaged Deflate64 data: unexpected end of the compressed data");
    const auto quanti = static_cast<std::size_t>(std::min<std::uint64_t>(blocco_.size(), resto_));
    for (;;) {
      ssize_t n = ::pread(fd_, blocco_.data(), quanti, static_cast<off_t>(posizione_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errore_da_io_errno(errno);
      if (n == 0) return errore_da_io_testo("unexpected end of file");
      posizione_ += static_cast<std::uint64_t>(n);
      resto_ -= static_cast<std::uint64_t>(n);
      pieno_ = static_cast<std::size_t>(n);
      indice_ = 0;
      return successo();
    }
  }

  // Loads whole bytes while there is room, so that at least 32 bits are at hand unless
  // the data ends first.
  Esito riempi() {
    // With 56 bits or fewer there is room for one more byte in the 64-bit accumulator. Running out
    // of input is no error here, since the last code may be shorter than the look-ahead; simbolo
    // checks its length against disponibili().
    while (conta_ <= 56) {
      if (indice_ >= pieno_) {
        if (resto_ == 0) return successo();
        VLM_PROVA(carica());
      }
      accumulo_ |= static_cast<std::uint64_t>(blocco_[indice_++]) << conta_;
      conta_ += 8;
    }
    return successo();
  }
  // The next bits without taking them (zeros past the end of the data).
  std::uint64_t guarda() const { return accumulo_; }
  int disponibili() const { return conta_; }
  void consuma(int n) {
    accumulo_ >>= n;
    conta_ -= n;
  }

  // Takes n bits as a number, the first bit read being the lowest: from the byte 10110101, bit(3)
  // gives 101, that is 5, and leaves 10110. n is at most 16 here and may be 0, which reads nothing
  // and gives 0.
  Risultato<std::uint32_t> bit(int n) {
    while (conta_ < n) {
      VLM_PROVA(carica());
      accumulo_ |= static_cast<std::uint64_t>(blocco_[indice_++]) << conta_;
      conta_ += 8;
    }
    const auto v = static_cast<std::uint32_t>(accumulo_ & ((1ull << n) - 1));
    accumulo_ >>= n;
    conta_ -= n;
    return v;
  }

  // Bytes enter the accumulator whole, so conta_ modulo 8 is what is left of the current byte:
  // with 13 bits at hand 5 are dropped and the whole byte loaded ahead stays.
  void allinea() {
    accumulo_ >>= (conta_ & 7);
    conta_ -= (conta_ & 7);
  }

 private:
  int fd_;
  std::uint64_t posizione_;
  std::uint64_t resto_;
  std::vector<unsigned char> blocco_ = std::vector<unsigned char>(65536);
  std::size_t pieno_ = 0;
  std::size_t indice_ = 0;
  // The low conta_ bits are valid and those above are zero, which lets new bytes be joined with
  // OR.
  std::uint64_t accumulo_ = 0;
  int conta_ = 0;
};

// A canonical Huffman code: how many codes of each length and the symbols in code order.
constexpr int bit_tabella = 10;

struct Huffman {
  std::array<std::uint16_t, bit_massimi + 1> conta{};
  std::vector<std::uint16_t> simboli;
  // Codes of up to `bit_tabella` bits found by one look-up of the next bits (as read,
  // least significant first): symbol and length, length 0 for a longer or unused code.
  std::array<std::uint16_t, 1 << bit_tabella> simbolo_rapido{};
  std::array<std::uint8_t, 1 << bit_tabella> lunghezza_rapida{};

  // False when the lengths over-subscribe the code space.
  bool costruisci(const std::uint8_t* lunghezze, std::size_t n) {
    conta.fill(0);
    lunghezza_rapida.fill(0);
    for (std::size_t i = 0; i < n; ++i) ++conta[lunghezze[i]];
    // No symbol has a code, as for the distances of a block of literals alone. If the data uses
    // such a code after all, simbolo finds no match and reports damage.
    if (conta[0] == n) {
      simboli.clear();
      return true;
    }
    int sinistra = 1;
    for (int l = 1; l <= bit_massimi; ++l) {
      // sinistra counts the codes still free at length l: it doubles with each bit and loses those
      // assigned. Three codes of length 1 give 2 - 3 = -1, which is refused. Codes left free at
      // the end are accepted.
      sinistra <<= 1;
      sinistra -= conta[l];
      if (sinistra < 0) return false;
    }
    std::array<std::uint16_t, bit_massimi + 2> offs{};
    for (int l = 1; l < bit_massimi; ++l) offs[l + 1] = static_cast<std::uint16_t>(offs[l] + conta[l]);
    simboli.assign(n, 0);
    // Symbols sorted by code length, then by value: lengths {2, 1, 3, 3} give simboli {1, 0, 2,
    // 3}.
    for (std::size_t i = 0; i < n; ++i)
      if (lunghezze[i] != 0) simboli[offs[lunghezze[i]]++] = static_cast<std::uint16_t>(i);
    // The canonical code of each symbol, bit-reversed into the look-up table.
    std::array<std::uint32_t, bit_massimi + 2> prossimo{};
    std::uint32_t codice = 0;
    for (int l = 1; l <= bit_massimi; ++l) {
      prossimo[l] = codice;
      codice = (codice + conta[l]) << 1;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const int l = lunghezze[i];
      if (l == 0) continue;
      const std::uint32_t c = prossimo[l]++;
      if (l > bit_tabella) continue;
      std::uint32_t rovescio = 0;
      for (int b = 0; b < l; ++b) rovescio |= ((c >> b) & 1u) << (l - 1 - b);
      // The index bits above the code belong to whatever follows it, so each index ending in the
      // reversed code gets the symbol: code 10 of length 2 reverses to 01 and fills 1, 5, 9 and so
      // on up to 1021.
      for (std::uint32_t riempi = rovescio; riempi < (1u << bit_tabella); riempi += 1u << l) {
        simbolo_rapido[riempi] = static_cast<std::uint16_t>(i);
        lunghezza_rapida[riempi] = static_cast<std::uint8_t>(l);
      }
    }
    return true;
  }
};

// Indexed by the length symbol minus 257. The last one, 285, adds its 16 extra bits to base 3 and
// so spans 3 to 65538.
const std::array<std::uint16_t, 29> base_lunghezza = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
const std::array<std::uint8_t, 29> extra_lunghezza = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
const std::array<std::uint32_t, 32> base_distanza = {1,    2,    3,    4,     5,     7,     9,     13,
                                                     17,   25,   33,   49,    65,    97,    129,   193,
                                                     257,  385,  513,  769,   1025,  1537,  2049,  3073,
                                                     4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
const std::array<std::uint8_t, 32> extra_distanza = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Holds references to the bit reader and the callback, which must both outlive it.
class Decodificatore {
 public:
  Decodificatore(LettoreBit& in, const std::function<Esito(const char*, std::size_t)>& uscita)
      : in_(in), uscita_(uscita) {}

  Esito esegui() {
    for (;;) {
      VLM_ASSEGNA(const auto ultimo, in_.bit(1));
      VLM_ASSEGNA(const auto tipo, in_.bit(2));
      if (tipo == 0) {
        VLM_PROVA(memorizzato());
      } else if (tipo == 1) {
        VLM_PROVA(fisso());
      } else if (tipo == 2) {
        VLM_PROVA(dinamico());
      } else {
        return danno("invalid block type");
      }
      if (ultimo != 0) break;
    }
    return svuota(true);
  }

 private:
  static Errore danno(std::string_view perche) {
    return errore_da_io_testo("damaged Deflate64 data: " + std::string(perche));
  }

  // Hands on what the window no longer needs, keeping the last 64 KiB for distances.
  Esito svuota(bool tutto) {
    // emesso_ is how many bytes at the front of buf_ have already gone out. They stay as history,
    // so only those after it are new.
    if (buf_.size() > emesso_) VLM_PROVA(uscita_(buf_.data() + emesso_, buf_.size() - emesso_));
    emesso_ = buf_.size();
    if (!tutto && buf_.size() > finestra) {
      buf_.erase(0, buf_.size() - finestra);
      emesso_ = buf_.size();
    }
    return successo();
  }

  Esito forse_svuota() {
    // Waiting for 256 KiB means that erase moves its 64 KiB only after at least 192 KiB of new
    // output, not at each match.
    if (buf_.size() >= 4 * finestra) return svuota(false);
    return successo();
  }

  Risultato<int> simbolo(const Huffman& h) {
    VLM_PROVA(in_.riempi());
    const std::uint64_t prossimi = in_.guarda();
    const auto k = static_cast<std::size_t>(prossimi & ((1u << bit_tabella) - 1));
    const int rapida = h.lunghezza_rapida[k];
    if (rapida != 0) {
      // Past the end of the data guarda() shows zeros, which may look like a valid code; one
      // longer than the bits really at hand is refused.
      if (rapida > in_.disponibili()) return danno("unexpected end of the compressed data");
      in_.consuma(rapida);
      return static_cast<int>(h.simbolo_rapido[k]);
    }
    // A longer code: canonical decoding bit by bit from the bits at hand.
    int codice = 0, primo = 0, indice = 0;
    // primo is the first code of length l and indice the place of its symbol in simboli. With
    // lengths {2, 1, 3, 3} the bits 110 fail at lengths 1 and 2, then give codice 6, primo 6 and
    // indice 2: simboli[2], symbol 2. The walk starts at length 1 because these sums build on the
    // shorter lengths.
    for (int l = 1; l <= bit_massimi; ++l) {
      if (l > in_.disponibili()) return danno("unexpected end of the compressed data");
      codice |= static_cast<int>((prossimi >> (l - 1)) & 1u);
      const int conta = h.conta[l];
      if (codice - conta < primo) {
        in_.consuma(l);
        return static_cast<int>(h.simboli[indice + (codice - primo)]);
      }
      indice += conta;
      primo += conta;
      primo <<= 1;
      codice <<= 1;
    }
    return danno("invalid Huffman code");
  }

  Esito memorizzato() {
    // A stored block starts on a byte boundary. Bytes that riempi loaded ahead are still in the
    // accumulator, so the content must come through bit(8) and not straight from the file.
    in_.allinea();
    VLM_ASSEGNA(const auto lung, in_.bit(16));
    VLM_ASSEGNA(const auto negato, in_.bit(16));
    if (lung != (~negato & 0xffffu)) return danno("stored block length does not match its complement");
    for (std::uint32_t i = 0; i < lung; ++i) {
      VLM_ASSEGNA(const auto b, in_.bit(8));
      buf_ += static_cast<char>(b);
    }
    return forse_svuota();
  }

  Esito codici(const Huffman& lit, const Huffman& dist) {
    for (;;) {
      VLM_ASSEGNA(const int s, simbolo(lit));
      if (s < 256) {
        buf_ += static_cast<char>(s);
      } else if (s == 256) {
        return forse_svuota();
      } else {
        const int i = s - 257;
        if (i >= 29) return danno("invalid length code");
        VLM_ASSEGNA(const auto extra, in_.bit(extra_lunghezza[i]));
        const std::size_t lung = base_lunghezza[i] + extra;
        VLM_ASSEGNA(const int d, simbolo(dist));
        if (d >= 32) return danno("invalid distance code");
        VLM_ASSEGNA(const auto extra_d, in_.bit(extra_distanza[d]));
        const std::size_t distanza = base_distanza[d] + extra_d;
        // Before the first trim buf_ is the whole output so far; after it at least 64 KiB remain,
        // as much as the largest distance.
        if (distanza > buf_.size()) return danno("distance before the start of the output");
        std::size_t da = buf_.size() - distanza;
        // One byte at a time, since source and destination may overlap: distance 1 and length 5
        // repeat the last byte five times, each copy reading the one before.
        for (std::size_t k = 0; k < lung; ++k) buf_ += buf_[da + k];
        if (buf_.size() >= 4 * finestra) VLM_PROVA(forse_svuota());
      }
    }
  }

  Esito fisso() {
    // The fixed codes depend on nothing in the data, so they are built once per stream. Their
    // lengths fill the code space exactly, so costruisci cannot fail on them.
    if (!fissi_pronti_) {
      std::array<std::uint8_t, 288> l{};
      for (int i = 0; i < 144; ++i) l[i] = 8;
      for (int i = 144; i < 256; ++i) l[i] = 9;
      for (int i = 256; i < 280; ++i) l[i] = 7;
      for (int i = 280; i < 288; ++i) l[i] = 8;
      lit_fisso_.costruisci(l.data(), l.size());
      std::array<std::uint8_t, 32> d{};
      d.fill(5);
      dist_fisso_.costruisci(d.data(), d.size());
      fissi_pronti_ = true;
    }
    return codici(lit_fisso_, dist_fisso_);
  }

  Esito dinamico() {
    VLM_ASSEGNA(const auto hlit, in_.bit(5));
    VLM_ASSEGNA(const auto hdist, in_.bit(5));
    VLM_ASSEGNA(const auto hclen, in_.bit(4));
    const std::size_t nlen = hlit + 257, ndist = hdist + 1, ncode = hclen + 4;
    if (nlen > 286) return danno("too many length codes");
    static constexpr std::array<std::uint8_t, 19> ordine = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};
    // At most 286 + 32 = 318 lengths are stored, which fit here.
    std::array<std::uint8_t, 320> lunghezze{};
    for (std::size_t i = 0; i < ncode; ++i) {
      VLM_ASSEGNA(const auto v, in_.bit(3));
      lunghezze[ordine[i]] = static_cast<std::uint8_t>(v);
    }
    Huffman hl;
    if (!hl.costruisci(lunghezze.data(), 19)) return danno("invalid code lengths code");
    std::size_t i = 0;
    lunghezze.fill(0);
    // The literal and distance lengths form one run, so a repeat may start in the first group and
    // end in the second; they are split at nlen afterwards.
    while (i < nlen + ndist) {
      VLM_ASSEGNA(const int s, simbolo(hl));
      if (s < 16) {
        lunghezze[i++] = static_cast<std::uint8_t>(s);
        continue;
      }
      std::uint8_t valore = 0;
      std::uint32_t ripeti = 0;
      if (s == 16) {
        if (i == 0) return danno("repeat with no previous length");
        valore = lunghezze[i - 1];
        VLM_ASSEGNA(const auto r, in_.bit(2));
        ripeti = 3 + r;
      } else if (s == 17) {
        VLM_ASSEGNA(const auto r, in_.bit(3));
        ripeti = 3 + r;
      } else {
        VLM_ASSEGNA(const auto r, in_.bit(7));
        ripeti = 11 + r;
      }
      if (i + ripeti > nlen + ndist) return danno("too many code lengths");
      while (ripeti-- > 0) lunghezze[i++] = valore;
    }
    if (lunghezze[256] == 0) return danno("no end-of-block code");
    Huffman lit, dist;
    if (!lit.costruisci(lunghezze.data(), nlen)) return danno("invalid literal/length code");
    if (!dist.costruisci(lunghezze.data() + nlen, ndist)) return danno("invalid distance code");
    return codici(lit, dist);
  }

  LettoreBit& in_;
  const std::function<Esito(const char*, std::size_t)>& uscita_;
  std::string buf_;
  std::size_t emesso_ = 0;
  Huffman lit_fisso_, dist_fisso_;
  bool fissi_pronti_ = false;
};

}  // namespace

Esito inflate64_decodifica(int fd, std::uint64_t offset, std::uint64_t quanti,
                           const std::function<Esito(const char*, std::size_t)>& uscita) {
  LettoreBit in(fd, offset, quanti);
  Decodificatore d(in, uscita);
  return d.esegui();
}

}  // namespace vlm
