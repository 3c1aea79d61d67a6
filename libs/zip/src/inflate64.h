#pragma once
// Decoder of Deflate64 ("enhanced deflate", ZIP method 9): Deflate with a 64 KiB window,
// length code 285 carrying 16 extra bits and the distance codes 30 and 31. No Debian
// library decodes it, so the module has its own.
#include "core/risultato.h"

#include <cstdint>
#include <functional>

namespace vlm {

// Decodes `quanti` compressed bytes read from `fd` at `offset`, handing the output to
// `uscita` piece by piece (its error ends the decoding). Damaged data gives "io.error".
Esito inflate64_decodifica(int fd, std::uint64_t offset, std::uint64_t quanti,
                           const std::function<Esito(const char*, std::size_t)>& uscita);

}  // namespace vlm
