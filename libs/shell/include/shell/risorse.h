#pragma once
// The interface files compiled into the program, and how a request path of the
// application's own scheme is answered from them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vlm {

// One interface file: its path from the root ("/index.html",
// "/assets/index-1a2b3c4d.js") and its bytes compressed with Brotli.
struct VoceRisorsa {
  std::string_view chiave;
  const unsigned char* dati;
  std::size_t lunghezza;
};

// A table of files in ascending byte order of key, generated at build time.
struct TabellaRisorse {
  const VoceRisorsa* voci = nullptr;
  std::size_t numero = 0;
};

// The interface's own files (generated from the interface build output).
TabellaRisorse risorse_interfaccia();

// The entry with exactly this key, or nullptr.
const VoceRisorsa* risorsa_cerca(TabellaRisorse tabella, std::string_view chiave);

// Brotli-decompressed bytes; nothing when the data are not a complete Brotli stream.
std::optional<std::string> brotli_decomprimi(const unsigned char* dati, std::size_t lunghezza);

// The decompressed bytes of one file (a new copy every time), or nothing.
std::optional<std::string> risorsa_leggi(TabellaRisorse tabella, std::string_view chiave);

// Percent-decodes a request path; a "%" not followed by two hexadecimal digits is kept
// as it is and invalid UTF-8 becomes U+FFFD.
std::string percorso_decodifica(std::string_view percorso);

// Content type of a served file: first by its leading bytes (images, fonts, archives),
// unless the name ends in ".svg"; else by the extension of the name.
std::string tipo_contenuto(std::string_view nome, std::string_view byte);

struct RispostaRisorsa {
  std::string chiave;  // the entry served
  std::string byte;    // its decompressed bytes
  std::string tipo;    // content type
};

// Answers a request path: one trailing "/" dropped, percent-decoded, looked up as
// "/name", "/name.html", "/name/index.html", and finally "/index.html".
RispostaRisorsa risorsa_servi(TabellaRisorse tabella, std::string_view percorso);

}  // namespace vlm
