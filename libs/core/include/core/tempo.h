#pragma once
// Clock and identifiers: timestamp text, today's date, UUID v7 global identifiers,
// synchronisation secrets and the derived v8 identifiers of the safety documents.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vlm {

// Current UTC time as "YYYY-MM-DDTHH:MM:SS.ffffffZ" (27 characters), the
// fraction truncated to microseconds.
std::string adesso_testo();
// Today's UTC date as "YYYY-MM-DD".
std::string data_oggi();
// A new UUID version 7 (48-bit millisecond, 42-bit monotonic counter, 32 random bits)
// as 36 lower-case characters; strictly increasing within the process.
std::string global_uid_nuovo();
// 64 lower-case hexadecimal characters: two random UUID v4 without hyphens.
std::string sync_secret_nuovo();
// UUID v8 from the first 16 bytes of SHA-256(project global_uid + "/safety_document/" + kind).
std::string global_uid_documento_sicurezza(std::string_view global_uid_progetto, std::string_view tipo);

// Formatting of a Unix time given in nanoseconds (used by the two functions above).
std::string timestamp_testo(std::int64_t secondi, std::uint32_t nanosecondi);
std::string data_testo(std::int64_t secondi);

// Lower-case hyphenated text of 16 bytes (8-4-4-4-12).
std::string uuid_testo(const std::array<std::uint8_t, 16>& byte);

// Fills the buffer from the system's cryptographic random source; a failure ends the process.
void byte_casuali(void* destinazione, std::size_t quanti);

// The clock read by the functions above: (seconds, nanoseconds) of Unix time.
// Tests replace it to set the clock back; nullptr restores the system clock.
struct IstanteSistema {
  std::int64_t secondi;
  std::uint32_t nanosecondi;
};
using OrologioFn = IstanteSistema (*)();
void orologio_imposta_per_prove(OrologioFn fn);

}  // namespace vlm
