/*
 * Finds, decompresses and types the interface files built into the program. A request path goes
 * through risorsa_servi, which normalises and decodes it, tries a fixed series of keys in the
 * sorted table, decompresses the first entry found and picks a content type from the name and the
 * bytes. Nothing is cached, so each request decompresses its file again. A path that matches no
 * file still gets the root page.
 */
#include "shell/risorse.h"

#include "core/json.h"
#include "core/risultato.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace vlm {

// Binary search, so a table out of order would hide entries that exist. The comparison is bytewise
// and case matters. An empty table gives nullptr.
const VoceRisorsa* risorsa_cerca(TabellaRisorse tabella, std::string_view chiave) {
  const VoceRisorsa* inizio = tabella.voci;
  const VoceRisorsa* fine = tabella.voci + tabella.numero;
  auto it =
      std::lower_bound(inizio, fine, chiave, [](const VoceRisorsa& v, std::string_view k) { return v.chiave < k; });
  if (it == fine || it->chiave != chiave) return nullptr;
  return it;
}

std::optional<std::string> brotli_decomprimi(const unsigned char* dati, std::size_t lunghezza) {
  BrotliDecoderState* stato = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (stato == nullptr) return std::nullopt;
  std::string uscita;
  // Only a first guess: the text usually grows beyond its compressed size, and the string grows
  // with it.
  uscita.reserve(lunghezza);
  std::array<std::uint8_t, 4096> blocco;
  std::size_t disponibili_in = lunghezza;
  const std::uint8_t* prossimo_in = dati;
  BrotliDecoderResult esito = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // Each turn offers the whole block again and appends just the bytes the decoder wrote. The input
  // pointer and count carry over between turns, so decoding resumes where it stopped. All the
  // input is given at the start, hence a request for more input ends the loop as a failure.
  while (true) {
    std::size_t disponibili_out = blocco.size();
    std::uint8_t* prossimo_out = blocco.data();
    esito =
        BrotliDecoderDecompressStream(stato, &disponibili_in, &prossimo_in, &disponibili_out, &prossimo_out, nullptr);
    uscita.append(reinterpret_cast<const char*>(blocco.data()), blocco.size() - disponibili_out);
    if (esito != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) break;
  }
  BrotliDecoderDestroyInstance(stato);
  // A truncated stream asks for more input; trailing bytes after the stream are refused too.
  if (esito != BROTLI_DECODER_RESULT_SUCCESS || disponibili_in != 0) return std::nullopt;
  return uscita;
}

std::optional<std::string> risorsa_leggi(TabellaRisorse tabella, std::string_view chiave) {
  const VoceRisorsa* voce = risorsa_cerca(tabella, chiave);
  // A missing entry and a damaged one look the same to the caller; risorsa_servi does the two
  // steps itself to tell them apart.
  if (voce == nullptr) return std::nullopt;
  return brotli_decomprimi(voce->dati, voce->lunghezza);
}

namespace {

int valore_esadecimale(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool inizia(std::string_view byte, std::string_view firma, std::size_t da = 0) {
  // The size is checked first because substr throws when the offset is past the end.
  return byte.size() >= da + firma.size() && byte.substr(da, firma.size()) == firma;
}

using namespace std::string_view_literals;

// Types recognised by their leading bytes: the binary formats the interface can hold.
std::optional<std::string_view> tipo_da_firma(std::string_view b) {
  if (inizia(b, "\x89PNG\r\n\x1a\n"sv)) return "image/png";
  if (inizia(b, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (inizia(b, "GIF87a"sv) || inizia(b, "GIF89a"sv)) return "image/gif";
  // RIFF is a container shared with other formats such as WAV; the 4 bytes after it hold a size,
  // and the format's name starts at offset 8.
  if (inizia(b, "RIFF"sv) && inizia(b, "WEBP"sv, 8)) return "image/webp";
  // The sv suffix keeps the zero bytes. As a plain C string this signature would end at its first
  // byte, be empty and match every file.
  if (inizia(b, "\x00\x00\x01\x00"sv) && b.size() > 6) return "image/vnd.microsoft.icon";
  if (inizia(b, "wOFF"sv) || inizia(b, "wOF2"sv)) return "application/font-woff";
  if (inizia(b, "\x00\x01\x00\x00\x00"sv) || inizia(b, "OTTO"sv)) return "application/font-sfnt";
  if (inizia(b, "%PDF-"sv)) return "application/pdf";
  if (inizia(b, "PK\x03\x04"sv)) return "application/zip";
  if (inizia(b, "\x1F\x8B\x08"sv)) return "application/gzip";
  // The literal is split because "a" is a hexadecimal digit: joined, "\x00a" would be read as the
  // single byte 0x0A.
  if (inizia(b,
             "\x00"
             "asm"sv))
    return "application/wasm";
  return std::nullopt;
}

// A name without a dot gives plain bytes, while an unknown extension gives "text/html". That exact
// string is what su_richiesta_schema compares to add the content policy, so adding a charset to it
// would leave pages without the policy.
std::string_view tipo_da_estensione(std::string_view nome) {
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos) return "application/octet-stream";
  std::string est(nome.substr(punto + 1));
  std::transform(est.begin(), est.end(), est.begin(), [](unsigned char c) { return std::tolower(c); });
  if (est == "css" || est == "less" || est == "sass" || est == "styl") return "text/css";
  if (est == "csv") return "text/csv";
  if (est == "html") return "text/html";
  if (est == "ico") return "image/vnd.microsoft.icon";
  if (est == "js" || est == "mjs") return "text/javascript";
  if (est == "json") return "application/json";
  if (est == "jsonld") return "application/ld+json";
  if (est == "mp4") return "video/mp4";
  if (est == "rtf") return "application/rtf";
  if (est == "svg") return "image/svg+xml";
  if (est == "txt") return "text/plain";
  if (est == "bin") return "application/octet-stream";
  return "text/html";
}

// Only the last segment counts: "v1.2/guida" has no extension, "v1.2/guida.js" has one.
bool ha_estensione(std::string_view nome) {
  auto barra = nome.rfind('/');
  auto ultimo = barra == std::string_view::npos ? nome : nome.substr(barra + 1);
  return ultimo.find('.') != std::string_view::npos;
}

}  // namespace

std::string percorso_decodifica(std::string_view percorso) {
  std::string byte;
  byte.reserve(percorso.size());
  for (std::size_t i = 0; i < percorso.size(); ++i) {
    // Both digits must lie within the path. Decoding is a single pass: "%2541" becomes "%41" and
    // is not decoded again.
    if (percorso[i] == '%' && i + 2 < percorso.size()) {
      int alto = valore_esadecimale(percorso[i + 1]);
      int basso = valore_esadecimale(percorso[i + 2]);
      if (alto >= 0 && basso >= 0) {
        byte.push_back(static_cast<char>(alto * 16 + basso));
        i += 2;
        continue;
      }
    }
    byte.push_back(percorso[i]);
  }
  // Repaired only once all bytes are in place, since one character may span several escapes:
  // "%C3%A8" is a single "è".
  return utf8_ripara(byte);
}

std::string tipo_contenuto(std::string_view nome, std::string_view byte) {
  bool svg = nome.size() >= 4 && nome.substr(nome.size() - 4) == ".svg";
  if (!svg) {
    if (auto t = tipo_da_firma(byte)) return std::string(*t);
  }
  return std::string(tipo_da_estensione(nome));
}

RispostaRisorsa risorsa_servi(TabellaRisorse tabella, std::string_view percorso) {
  std::string_view p = percorso;
  // Dropped before decoding, so an escaped slash at the end ("%2F") stays in the name.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string nome = percorso_decodifica(p);
  if (nome.empty()) {
    nome = "index.html";
  } else if (nome.front() == '/') {
    nome.erase(0, 1);
  }
  // "/guida/" has become "guida" here and tries "/guida", "/guida.html", "/guida/index.html", then
  // the root page. The order matters: the first key found wins.
  const std::string candidati[] = {"/" + nome, "/" + nome + ".html", "/" + nome + "/index.html", "/index.html"};
  for (const std::string& chiave : candidati) {
    const VoceRisorsa* voce = risorsa_cerca(tabella, chiave);
    if (voce == nullptr) continue;
    auto byte = brotli_decomprimi(voce->dati, voce->lunghezza);
    // The lines below dereference the result, so they rely on this call not returning.
    if (!byte) invariante_violata("interface file in the program is not a valid Brotli stream");
    RispostaRisorsa r;
    r.chiave = chiave;
    // The type follows the requested name when it has an extension (a missing script
    // still answers as a script); a name without one takes the type of the file served.
    r.tipo = tipo_contenuto(ha_estensione(nome) ? std::string_view(nome) : std::string_view(chiave), *byte);
    // Moved only after the type is chosen, which reads the leading bytes.
    r.byte = std::move(*byte);
    return r;
  }
  invariante_violata("the interface has no /index.html");
}

}  // namespace vlm
