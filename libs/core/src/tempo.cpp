/*
 * Reads the system clock, writes instants as UTC text and builds identifiers and secrets from
 * random bytes or a hash. Clock readings pass through one function that tests can replace, so the
 * current texts and the new identifiers follow the replacement. Identifiers are assembled as 16
 * bytes, given their version and variant bits, then written by one shared formatter.
 */
#include "core/tempo.h"

#include "core/cripto.h"
#include "core/risultato.h"

#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>

#include <fmt/format.h>

namespace vlm {

namespace {

std::atomic<OrologioFn> orologio_prove{nullptr};

IstanteSistema orologio_leggi() {
  if (auto fn = orologio_prove.load()) return fn();
  timespec ts{};
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0) invariante_violata("system clock unreadable");
  if (ts.tv_sec < 0) invariante_violata("system clock before 1970");
  return {static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec)};
}

struct DataCivile {
  int anno;
  unsigned mese, giorno;
  std::int64_t secondi_del_giorno;
};

DataCivile civile(std::int64_t secondi) {
  using namespace std::chrono;
  // Division truncates toward zero, so instants before 1970 need the remainder moved into
  // 0..86399: -1 gives day 0 and remainder -1, corrected to day -1 and 86399, that is 1969-12-31
  // 23:59:59.
  std::int64_t giorni = secondi / 86400;
  std::int64_t resto = secondi % 86400;
  if (resto < 0) {
    resto += 86400;
    --giorni;
  }
  year_month_day ymd{sys_days{days{giorni}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), resto};
}

}  // namespace

void orologio_imposta_per_prove(OrologioFn fn) { orologio_prove.store(fn); }

// Digits below the microsecond are cut, not rounded: 1999 ns is written as .000001.
std::string timestamp_testo(std::int64_t secondi, std::uint32_t nanosecondi) {
  auto d = civile(secondi);
  auto s = d.secondi_del_giorno;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", d.anno, d.mese, d.giorno, s / 3600, (s / 60) % 60,
                     s % 60, nanosecondi / 1000);
}

std::string data_testo(std::int64_t secondi) {
  auto d = civile(secondi);
  return fmt::format("{:04}-{:02}-{:02}", d.anno, d.mese, d.giorno);
}

std::string adesso_testo() {
  auto t = orologio_leggi();
  return timestamp_testo(t.secondi, t.nanosecondi);
}

std::string data_oggi() { return data_testo(orologio_leggi().secondi); }

// getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop goes on
// from where it stopped.
void byte_casuali(void* destinazione, std::size_t quanti) {
  auto* p = static_cast<unsigned char*>(destinazione);
  while (quanti > 0) {
    ssize_t n = getrandom(p, quanti, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      invariante_violata("system random generator failed");
    }
    p += n;
    quanti -= static_cast<std::size_t>(n);
  }
}

std::string uuid_testo(const std::array<std::uint8_t, 16>& b) {
  static const char* h = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += h[b[i] >> 4];
    s += h[b[i] & 15];
  }
  return s;
}

// UUID version 7: 48 bits of milliseconds, a 42-bit counter in bytes 6 to 11, then 32 random bits.
// Within the process each identifier sorts after the previous one, because the pair ultimo_ms,
// contatore only grows under the mutex, even when the clock stands still or steps back.
std::string global_uid_nuovo() {
  static std::mutex m;
  static std::uint64_t ultimo_ms = 0;
  static std::uint64_t contatore = 0;
  constexpr std::uint64_t massimo = (std::uint64_t{1} << 42) - 1;
  auto contatore_iniziale = [] {
    std::uint64_t r;
    byte_casuali(&r, sizeof r);
    // Starting below 2^41 leaves at least 2^41 increments before massimo.
    return r & ((std::uint64_t{1} << 41) - 1);
  };

  // The identifiers' random tails are drawn from a small reserve refilled from the
  // system generator, not one system call per identifier: an import makes thousands.
  static std::array<std::uint8_t, 512> riserva{};
  // Starting at the full size forces a refill on the first call; 512 bytes then serve 128
  // identifiers.
  static std::size_t usati = riserva.size();

  std::uint64_t ms, cnt;
  std::array<std::uint8_t, 16> b{};
  {
    std::lock_guard<std::mutex> lock(m);
    if (usati + 4 > riserva.size()) {
      byte_casuali(riserva.data(), riserva.size());
      usati = 0;
    }
    std::copy_n(riserva.begin() + static_cast<std::ptrdiff_t>(usati), 4, b.begin() + 12);
    usati += 4;
    auto t = orologio_leggi();
    std::uint64_t adesso = static_cast<std::uint64_t>(t.secondi) * 1000 + t.nanosecondi / 1000000;
    if (adesso > ultimo_ms) {
      ultimo_ms = adesso;
      contatore = contatore_iniziale();
    } else if (contatore >= massimo) {
      // A full counter borrows the next millisecond, so ultimo_ms may run ahead of the clock.
      ++ultimo_ms;
      contatore = contatore_iniziale();
    } else {
      ++contatore;
    }
    ms = ultimo_ms;
    cnt = contatore;
  }
  for (int i = 0; i < 6; ++i) b[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
  b[6] = static_cast<std::uint8_t>(0x70 | ((cnt >> 38) & 0x0F));
  b[7] = static_cast<std::uint8_t>((cnt >> 30) & 0xFF);
  b[8] = static_cast<std::uint8_t>(0x80 | ((cnt >> 24) & 0x3F));
  b[9] = static_cast<std::uint8_t>((cnt >> 16) & 0xFF);
  b[10] = static_cast<std::uint8_t>((cnt >> 8) & 0xFF);
  b[11] = static_cast<std::uint8_t>(cnt & 0xFF);
  return uuid_testo(b);
}

// Two version 4 UUIDs without hyphens: 64 hex digits, of which 244 bits are random.
std::string sync_secret_nuovo() {
  std::string s;
  for (int k = 0; k < 2; ++k) {
    std::array<std::uint8_t, 16> b{};
    byte_casuali(b.data(), b.size());
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    for (char c : uuid_testo(b))
      if (c != '-') s += c;
  }
  return s;
}

// Depends only on its two arguments, so the same pair gives the same identifier on every call: the
// first 16 digest bytes, marked as UUID version 8.
std::string global_uid_documento_sicurezza(std::string_view global_uid_progetto, std::string_view tipo) {
  std::string testo(global_uid_progetto);
  testo += "/safety_document/";
  testo += tipo;
  const Digest256 digest = sha256(testo);
  std::array<std::uint8_t, 16> b{};
  for (int i = 0; i < 16; ++i) b[i] = digest[i];
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x80);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  return uuid_testo(b);
}

}  // namespace vlm
