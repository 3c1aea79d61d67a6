/*
 * Reads and builds little-endian numbers of 16, 32 and 64 bits by shifting single bytes, so the
 * result does not depend on the host's byte order; each wider form is made of two of the next
 * narrower one.
 */
#pragma once
// Little-endian fields of ZIP records, shared by the reader and the writer.
#include <cstdint>
#include <string>
#include <string_view>

namespace vlm {

// The caller must have checked that p + 1 lies inside b. The casts keep bytes from 0x80 up from
// being sign-extended.
inline std::uint16_t zip_leggi16(std::string_view b, std::size_t p) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[p]) | (static_cast<unsigned char>(b[p + 1]) << 8));
}
inline std::uint32_t zip_leggi32(std::string_view b, std::size_t p) {
  return static_cast<std::uint32_t>(zip_leggi16(b, p)) | (static_cast<std::uint32_t>(zip_leggi16(b, p + 2)) << 16);
}
inline std::uint64_t zip_leggi64(std::string_view b, std::size_t p) {
  return static_cast<std::uint64_t>(zip_leggi32(b, p)) | (static_cast<std::uint64_t>(zip_leggi32(b, p + 4)) << 32);
}
inline void zip_metti16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v & 0xff);
  b += static_cast<char>((v >> 8) & 0xff);
}
inline void zip_metti32(std::string& b, std::uint32_t v) {
  zip_metti16(b, v & 0xffff);
  zip_metti16(b, v >> 16);
}
inline void zip_metti64(std::string& b, std::uint64_t v) {
  zip_metti32(b, static_cast<std::uint32_t>(v));
  zip_metti32(b, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace vlm
