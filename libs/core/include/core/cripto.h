#pragma once
// SHA-256 and HMAC-SHA-256 from OpenSSL's libcrypto, opened on the first hash: most
// commands hash nothing, and libcrypto is the heaviest library to map at a start.
// libcrypto is a dependency of the package: a missing one is a broken installation,
// which stops the program with the loader's reason.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vlm {

using Digest256 = std::array<std::uint8_t, 32>;

Digest256 sha256(std::string_view dati);
Digest256 hmac_sha256(std::string_view chiave, std::string_view dati);

// Equal bytes, compared in a time that does not depend on where they differ.
bool memoria_uguale_tempo_costante(const void* a, const void* b, std::size_t n);

}  // namespace vlm
