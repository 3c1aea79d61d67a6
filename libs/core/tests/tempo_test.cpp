/*
 * Checks the texts of instants and dates and the identifiers built from time, chance or a hash.
 * The tests that need a known time put a fixed clock in place through orologio_imposta_per_prove
 * and take it away with nullptr at the end, since the setting outlasts the test. Successive global
 * identifiers depend on those made before them.
 */
#include "core/tempo.h"

#include "core/regex.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using namespace vlm;

namespace {
// The clock hook is a plain function without arguments, so the instant it answers with is kept
// here, where a test can move it between calls.
IstanteSistema istante_fisso;
IstanteSistema orologio_fisso() { return istante_fisso; }
}  // namespace

TEST(Tempo, TimestampIsUtcTruncatedToMicroseconds) {
  // The nanoseconds are cut, not rounded: 123456999 gives .123456, where rounding would give
  // .123457.
  EXPECT_EQ(timestamp_testo(1738314942, 123456999), "2025-01-31T09:15:42.123456Z");
  EXPECT_EQ(timestamp_testo(0, 0), "1970-01-01T00:00:00.000000Z");
  // 23:30 UTC on 31 January is still 31 January, whatever the local zone.
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(data_testo(1738366200), "2025-01-31");
  std::string a = adesso_testo();
  EXPECT_EQ(a.size(), 27u);
  EXPECT_EQ(a.back(), 'Z');
  static const Regex forma(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z$)");
  EXPECT_TRUE(forma.trova(a));
  EXPECT_EQ(data_oggi().size(), 10u);
  unsetenv("TZ");
}

TEST(Tempo, GlobalIdentifiersStrictlyIncreaseEvenWhenTheClockGoesBack) {
  static const Regex v7(R"(^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)");
  istante_fisso = {1'700'000'000, 500'000'000};
  orologio_imposta_per_prove(orologio_fisso);
  std::string precedente = global_uid_nuovo();
  // The first twelve hexadecimal digits, with the hyphen skipped, are the 48 bits of milliseconds.
  // They must stay the same through the loop, even once the clock is an hour behind, so the order
  // rests on the counter alone.
  const std::string millisecondo = precedente.substr(0, 8) + precedente.substr(9, 4);
  for (int i = 0; i < 10000; ++i) {
    if (i == 5000) istante_fisso = {1'700'000'000 - 3600, 0};  // set back by an hour
    std::string u = global_uid_nuovo();
    ASSERT_TRUE(v7.trova(u)) << u;
    ASSERT_LT(precedente, u);
    EXPECT_EQ(u.substr(0, 8) + u.substr(9, 4), millisecondo);
    precedente = u;
  }
  orologio_imposta_per_prove(nullptr);
  EXPECT_LT(precedente.substr(0, 13), global_uid_nuovo().substr(0, 13));
}

namespace {
// Milliseconds (bytes 0 to 5) and the 42-bit counter (bytes 6 to 11 around the
// version and variant bits) of a version-7 identifier.
std::pair<std::uint64_t, std::uint64_t> campi_v7(const std::string& u) {
  std::string h;
  for (char c : u)
    if (c != '-') h += c;
  std::uint8_t b[16];
  for (int i = 0; i < 16; ++i) b[i] = static_cast<std::uint8_t>(std::stoi(h.substr(2 * i, 2), nullptr, 16));
  std::uint64_t ms = 0;
  for (int i = 0; i < 6; ++i) ms = (ms << 8) | b[i];
  // The version takes the upper four bits of byte 6 and the variant the upper two of byte 8, so
  // the counter gathers 4 + 8 + 6 + 8 + 8 + 8 = 42 bits. Bytes 12 to 15 are left out.
  std::uint64_t n = (std::uint64_t(b[6] & 0x0F) << 38) | (std::uint64_t(b[7]) << 30) |
                    (std::uint64_t(b[8] & 0x3F) << 24) | (std::uint64_t(b[9]) << 16) | (std::uint64_t(b[10]) << 8) |
                    b[11];
  return {ms, n};
}
}  // namespace

TEST(Tempo, GlobalIdentifierLayoutCarriesTheMillisecondAndACountingCounter) {
  istante_fisso = {1'800'000'000, 250'999'999};
  orologio_imposta_per_prove(orologio_fisso);
  auto [ms, n] = campi_v7(global_uid_nuovo());
  EXPECT_EQ(ms, 1'800'000'000'250u);
  EXPECT_LT(n, std::uint64_t{1} << 41);  // a new millisecond starts below the top bit
  // Three hundred steps exceed the 256 values of the lowest byte, so at least one carry into the
  // next byte is exercised.
  for (int i = 1; i <= 300; ++i) {
    auto [ms2, n2] = campi_v7(global_uid_nuovo());
    EXPECT_EQ(ms2, ms);
    EXPECT_EQ(n2, n + static_cast<std::uint64_t>(i));
  }
  orologio_imposta_per_prove(nullptr);
}

TEST(Tempo, SyncSecretIsTwoVersion4Uuids) {
  // Without hyphens each half is 32 digits, with the version at the thirteenth and the variant at
  // the seventeenth. The 27 digits in the middle are the last 15 of the first half and the first
  // 12 of the second.
  static const Regex forma(R"(^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{27}4[0-9a-f]{3}[89ab][0-9a-f]{15}$)");
  std::set<std::string> visti;
  for (int i = 0; i < 100; ++i) {
    auto s = sync_secret_nuovo();
    EXPECT_EQ(s.size(), 64u);
    EXPECT_TRUE(forma.trova(s)) << s;
    visti.insert(s);
  }
  EXPECT_EQ(visti.size(), 100u);
}

TEST(Tempo, SafetyDocumentIdentifierIsDerivedAndStable) {
  const char* progetto = "01890a5d-ac96-774b-bcce-b302099a8057";
  auto fsmp = global_uid_documento_sicurezza(progetto, "fsmp");
  EXPECT_EQ(fsmp, global_uid_documento_sicurezza(progetto, "fsmp"));
  EXPECT_NE(fsmp, global_uid_documento_sicurezza(progetto, "overall_srs"));
  static const Regex v8(R"(^[0-9a-f]{8}-[0-9a-f]{4}-8[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$)");
  EXPECT_TRUE(v8.trova(fsmp)) << fsmp;
  // First 16 bytes of SHA-256("<uid>/safety_document/fsmp") with version 8 and the variant set,
  // computed independently.
  EXPECT_EQ(fsmp, "7add96d8-7ad6-8efb-baf6-5850d9506bc6");
}
