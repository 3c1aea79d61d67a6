/*
 * Computes SHA-256 digests and HMACs and compares memory through OpenSSL's libcrypto, which is
 * opened at run time. The first call of a public function loads the library and fills one shared
 * set of function pointers that later calls reuse. A failed load ends the process, so callers get
 * no error to handle.
 */
#include "core/cripto.h"

#include "core/dinamico.h"
#include "core/risultato.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>
#include <openssl/sha.h>

#include <mutex>
#include <string>
#include <type_traits>

namespace vlm {

namespace {

// Two steps are needed so that the version macro is expanded before it is quoted: a value of 3
// gives "libcrypto.so.3", while a single step would quote the macro's own name.
#define VLM_CRIPTO_NOME(x) VLM_CRIPTO_NOME_(x)
#define VLM_CRIPTO_NOME_(x) #x

// The four entry points used, each with the header's prototype.
struct FunzioniCripto {
  decltype(&SHA256) sha256 = nullptr;
  decltype(&HMAC) hmac = nullptr;
  decltype(&EVP_sha256) evp_sha256 = nullptr;
  decltype(&CRYPTO_memcmp) memcmp = nullptr;
};

const FunzioniCripto& libcrypto() {
  static FunzioniCripto f;
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    std::string errore;
    void* h = libreria_dinamica_apri("libcrypto.so." VLM_CRIPTO_NOME(OPENSSL_SHLIB_VERSION), &errore);
    auto cerca = [&](auto& funzione, const char* nome) {
      // After a first failure the remaining lookups are skipped, so the message names the symbol
      // that failed first.
      if (errore.empty())
        funzione = libreria_dinamica_simbolo<std::remove_reference_t<decltype(funzione)>>(h, nome, &errore);
    };
    if (h) {
      cerca(f.sha256, "SHA256");
      cerca(f.hmac, "HMAC");
      cerca(f.evp_sha256, "EVP_sha256");
      cerca(f.memcmp, "CRYPTO_memcmp");
    }
    if (!errore.empty()) invariante_violata(("libcrypto: " + errore).c_str());
  });
  return f;
}

}  // namespace

Digest256 sha256(std::string_view dati) {
  static_assert(SHA256_DIGEST_LENGTH == 32);
  Digest256 d{};
  libcrypto().sha256(reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), d.data());
  return d;
}

Digest256 hmac_sha256(std::string_view chiave, std::string_view dati) {
  const FunzioniCripto& f = libcrypto();
  Digest256 d{};
  unsigned int n = 0;
  // OpenSSL takes the key length as an int, so the key must fit in one.
  if (!f.hmac(f.evp_sha256(), chiave.data(), static_cast<int>(chiave.size()),
              reinterpret_cast<const unsigned char*>(dati.data()), dati.size(), d.data(), &n) ||
      n != d.size())
    invariante_violata("HMAC-SHA256 non disponibile");
  return d;
}

bool memoria_uguale_tempo_costante(const void* a, const void* b, std::size_t n) {
  return libcrypto().memcmp(a, b, n) == 0;
}

}  // namespace vlm
