/*
 * Checks how interface files held as Brotli data are found, decompressed, typed and served. Most
 * tests work on a small table: `comprimi` packs each text, `TabellaProva` sorts and owns the data,
 * and `prova` shares one instance among the tests. Requests then go through `risorsa_servi`, while
 * path decoding, content types, decompression and lookup are also tested one by one. The last test
 * compares the table compiled into the program with the build folder on disk, which must therefore
 * exist when the tests run.
 */
#include "shell/risorse.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

namespace vlm {
namespace {

namespace fs = std::filesystem;

std::string comprimi(std::string_view in) {
  // `n` goes in as the room available in `out` and comes back as the bytes written. Without the
  // resize below, the unused zeros would follow the stream, and `brotli_decomprimi` must refuse
  // trailing bytes.
  std::size_t n = BrotliEncoderMaxCompressedSize(in.size()) + 16;
  std::string out(n, '\0');
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(),
                                    reinterpret_cast<const uint8_t*>(in.data()), &n,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(n);
  return out;
}

// A small table built the way the generator builds the real one.
class TabellaProva {
 public:
  explicit TabellaProva(std::vector<std::pair<std::string, std::string>> file) {
    // Entries go in ascending key order, the same order that the last test demands of the real
    // table.
    std::sort(file.begin(), file.end());
    for (auto& [k, v] : file) {
      chiavi_.push_back(k);
      dati_.push_back(comprimi(v));
    }
    // A second loop, because the entries hold pointers into `dati_`: taken while that vector was
    // still growing, they could be left dangling by a reallocation.
    for (std::size_t i = 0; i < chiavi_.size(); ++i) {
      voci_.push_back({chiavi_[i], reinterpret_cast<const unsigned char*>(dati_[i].data()), dati_[i].size()});
    }
  }
  // The result only points into this object and must not outlive it.
  TabellaRisorse tabella() const { return {voci_.data(), voci_.size()}; }

 private:
  std::vector<std::string> chiavi_, dati_;
  std::vector<VoceRisorsa> voci_;
};

const std::string PAGINA = "<!doctype html><html lang=\"it\"><body><div id=\"root\"></div></body></html>";
// The length is given because the literal contains zero bytes: without it the string would stop
// after the first 8 of its 16 bytes.
const std::string PNG = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

const TabellaProva& prova() {
  // Static, so the files are compressed once, at the first call, and the tables handed out stay
  // valid for every test.
  static const TabellaProva t({
      {"/index.html", PAGINA},
      {"/assets/index-AbC_12-x.js", "console.log(1);"},
      {"/assets/stile-AbC_12-x.css", "body{}"},
      {"/assets/KaTeX_Main-Regular-1a2b3c4d.woff2", std::string("wOF2\0\1\0\0", 8)},
      {"/assets/KaTeX_Main-Regular-1a2b3c4d.woff", std::string("wOFF\0\1\0\0", 8)},
      {"/assets/KaTeX_Main-Regular-1a2b3c4d.ttf", std::string("\0\1\0\0\0\x10\0\x80", 8)},
      {"/assets/modello-v.it-1a2b3c4d.svg", "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
      {"/assets/home.it-1a2b3c4d.webp", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)},
      {"/favicon.png", PNG},
      {"/guida.html", "<p>guida</p>"},
      {"/aiuto/index.html", "<p>aiuto</p>"},
      {"/documenti/città e strade.txt", "testo"},
  });
  return t;
}

TEST(RisorseIncorporate, RequestPathsMapToFilesWithFallbacks) {
  struct Caso {
    const char* percorso;
    const char* chiave;
    const char* tipo;
  };
  // Paths without an entry of their own show the fallbacks: "/guida" is found with ".html" added,
  // "/aiuto" with "/index.html", and "/non/esiste" ends at the main page. Decoding comes before
  // the lookup: %69 is "i", so "/%69ndex.html" finds "/index.html".
  const Caso casi[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/non/esiste", "/index.html", "text/html"},
      {"/guida", "/guida.html", "text/html"},
      {"/aiuto", "/aiuto/index.html", "text/html"},
      {"/aiuto/", "/aiuto/index.html", "text/html"},
      {"/assets/index-AbC_12-x.js", "/assets/index-AbC_12-x.js", "text/javascript"},
      {"/assets/index-AbC_12-x.js/", "/assets/index-AbC_12-x.js", "text/javascript"},
      // A missing script serves the page with the type of the requested extension.
      {"/assets/manca-12345678.js", "/index.html", "text/javascript"},
      {"/assets/stile-AbC_12-x.css", "/assets/stile-AbC_12-x.css", "text/css"},
      {"/assets/KaTeX_Main-Regular-1a2b3c4d.woff2", "/assets/KaTeX_Main-Regular-1a2b3c4d.woff2",
       "application/font-woff"},
      {"/assets/KaTeX_Main-Regular-1a2b3c4d.woff", "/assets/KaTeX_Main-Regular-1a2b3c4d.woff", "application/font-woff"},
      {"/assets/KaTeX_Main-Regular-1a2b3c4d.ttf", "/assets/KaTeX_Main-Regular-1a2b3c4d.ttf", "application/font-sfnt"},
      {"/assets/modello-v.it-1a2b3c4d.svg", "/assets/modello-v.it-1a2b3c4d.svg", "image/svg+xml"},
      {"/assets/home.it-1a2b3c4d.webp", "/assets/home.it-1a2b3c4d.webp", "image/webp"},
      {"/favicon.png", "/favicon.png", "image/png"},
      {"/documenti/citt%C3%A0%20e%20strade.txt", "/documenti/città e strade.txt", "text/plain"},
      {"/%69ndex.html", "/index.html", "text/html"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.percorso);
    RispostaRisorsa r = risorsa_servi(prova().tabella(), c.percorso);
    EXPECT_EQ(r.chiave, c.chiave);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.byte, *risorsa_leggi(prova().tabella(), c.chiave));
  }
  // The loop compares two results read from the same table; this line ties one of them to the
  // original text.
  EXPECT_EQ(risorsa_servi(prova().tabella(), "/").byte, PAGINA);
}

TEST(RisorseIncorporate, PercentDecoding) {
  EXPECT_EQ(percorso_decodifica("/a%20b"), "/a b");
  // Hex digits count in either case, and the three decoded bytes together form one character.
  EXPECT_EQ(percorso_decodifica("/%e2%89%A4"), "/\xE2\x89\xA4");
  // A percent sign not followed by two hex digits stays as written, both at the end of the path
  // and before "zz" or a lone "4".
  EXPECT_EQ(percorso_decodifica("/100%"), "/100%");
  EXPECT_EQ(percorso_decodifica("/%zz%4"), "/%zz%4");
  // Bytes that are not UTF-8 become the replacement character.
  EXPECT_EQ(percorso_decodifica("/%FFx"), "/\xEF\xBF\xBDx");
}

TEST(RisorseIncorporate, ContentTypeByLeadingBytesThenExtension) {
  struct Caso {
    const char* nome;
    std::string byte;
    const char* tipo;
  };
  // Recognised leading bytes win over the name: "x.bin" holding a PNG is an image, while "a.bin"
  // falls back to its extension. A name without extension gives "application/octet-stream", but an
  // unknown extension gives "text/html".
  const Caso casi[] = {
      {"x.bin", PNG, "image/png"},
      {"immagine.jpg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"f.woff2", std::string("wOF2\0\1", 6), "application/font-woff"},
      {"f.ttf", std::string("\0\1\0\0\0\x10", 6), "application/font-sfnt"},
      {"f.otf", "OTTO\0\x10", "application/font-sfnt"},
      // An SVG is never typed by its bytes.
      {"disegno.svg", PNG, "image/svg+xml"},
      {"a.css", "body{}", "text/css"},
      {"a.less", "x", "text/css"},
      {"a.csv", "a;b", "text/csv"},
      {"a.mjs", "export{}", "text/javascript"},
      {"a.JS", "x", "text/javascript"},
      {"a.json", "{}", "application/json"},
      {"a.jsonld", "{}", "application/ld+json"},
      {"a.ico", "x", "image/vnd.microsoft.icon"},
      {"a.txt", "x", "text/plain"},
      {"a.rtf", "x", "application/rtf"},
      {"a.mp4", "x", "video/mp4"},
      {"a.bin", "x", "application/octet-stream"},
      {"senza-estensione", "x", "application/octet-stream"},
      {"a.xyz", "x", "text/html"},
  };
  for (const Caso& c : casi) {
    SCOPED_TRACE(c.nome);
    EXPECT_EQ(tipo_contenuto(c.nome, c.byte), c.tipo);
  }
}

TEST(RisorseIncorporate, BrokenBrotliIsRefused) {
  std::string buono = comprimi("contenuto del file");
  auto dec = [](const std::string& s) {
    return brotli_decomprimi(reinterpret_cast<const unsigned char*>(s.data()), s.size());
  };
  EXPECT_EQ(dec(buono), "contenuto del file");
  // Data that stops early, data with bytes after its end and data that is no stream at all each
  // give no value, rather than the part that could be read.
  EXPECT_FALSE(dec(buono.substr(0, buono.size() - 2)).has_value());
  EXPECT_FALSE(dec(buono + "coda").has_value());
  EXPECT_FALSE(dec("\xFF\xFF\xFF\xFF").has_value());
  // The pattern repeats every 1757 bytes (7 × 251), so it packs very small: the output is far
  // larger than the input and its size cannot be guessed from it.
  std::string grande(100000, 'a');
  for (std::size_t i = 0; i < grande.size(); i += 7) grande[i] = static_cast<char>(i % 251);
  EXPECT_EQ(dec(comprimi(grande)), grande);
}

TEST(RisorseIncorporate, LookupIsExact) {
  TabellaRisorse t = prova().tabella();
  // The fallbacks belong to `risorsa_servi`; here a missing letter, a missing slash or an extra
  // space finds nothing, and neither does an empty table.
  EXPECT_NE(risorsa_cerca(t, "/index.html"), nullptr);
  EXPECT_EQ(risorsa_cerca(t, "/index.htm"), nullptr);
  EXPECT_EQ(risorsa_cerca(t, "index.html"), nullptr);
  EXPECT_EQ(risorsa_cerca(t, "/index.html "), nullptr);
  EXPECT_EQ(risorsa_cerca(TabellaRisorse{}, "/index.html"), nullptr);
}

std::string leggi_file(const fs::path& p) {
  // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as empty,
  // which then shows up as a difference in the comparison.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table compiled into the program holds exactly the interface build output.
TEST(RisorseInterfaccia, EveryEntryDecompressesToTheBuiltFile) {
  fs::path dist = VLM_UI_DIST;
  ASSERT_TRUE(fs::is_directory(dist)) << dist;
  TabellaRisorse t = risorse_interfaccia();
  std::set<std::string> sul_disco;
  for (auto& e : fs::recursive_directory_iterator(dist)) {
    // Builds the key as the table has it: a leading slash and forward slashes on every platform,
    // so assets/x.js under the folder becomes "/assets/x.js".
    if (e.is_regular_file()) sul_disco.insert("/" + fs::relative(e.path(), dist).generic_string());
  }
  std::set<std::string> in_tabella;
  for (std::size_t i = 0; i < t.numero; ++i) {
    const VoceRisorsa& v = t.voci[i];
    if (i > 0) {
      // Strictly ascending, which rules out duplicate keys as well as disorder.
      EXPECT_LT(t.voci[i - 1].chiave, v.chiave);
    }
    in_tabella.insert(std::string(v.chiave));
    auto byte = brotli_decomprimi(v.dati, v.lunghezza);
    ASSERT_TRUE(byte.has_value()) << v.chiave;
    // The leading slash is removed first: joined to `dist` with it, the key would count as an
    // absolute path and replace the folder.
    EXPECT_EQ(*byte, leggi_file(dist / std::string(v.chiave.substr(1)))) << v.chiave;
    // Compares addresses: the lookup must return this very entry of the table, so each key is
    // shown to be reachable.
    EXPECT_EQ(risorsa_cerca(t, v.chiave), &v);
  }
  // Equality of the sets works both ways: it catches a built file left out of the table and an
  // entry whose file is gone.
  EXPECT_EQ(in_tabella, sul_disco);
  ASSERT_TRUE(in_tabella.count("/index.html"));
  ASSERT_TRUE(in_tabella.count("/favicon.png"));

  RispostaRisorsa pagina = risorsa_servi(t, "/");
  EXPECT_EQ(pagina.tipo, "text/html");
  EXPECT_EQ(pagina.byte, leggi_file(dist / "index.html"));
  // The page loads no inline script and declares its content-security policy.
  EXPECT_NE(pagina.byte.find("Content-Security-Policy"), std::string::npos);
  EXPECT_NE(pagina.byte.find("script-src 'self'"), std::string::npos);
  // Looks for the bare tag only, since a tag with attributes is how the page loads its script
  // files.
  EXPECT_EQ(pagina.byte.find("<script>"), std::string::npos);
  EXPECT_EQ(risorsa_servi(t, "/favicon.png").tipo, "image/png");
}

}  // namespace
}  // namespace vlm
