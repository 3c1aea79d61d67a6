/*
 * Checks the ZIP reader and writer against each other, against archives made by Python and against
 * a checked-in fixture. Most tests build an archive in a temporary folder, open it with
 * ArchivioZip and compare contents or the exact error JSON; the damage tests patch single header
 * bytes of a good archive. The generated contents have known sizes that later expectations depend
 * on. Running them needs python3 on the path, and the fixture is found through VLM_TEST_SOURCE_DIR
 * or the current directory.
 */
#include "prova/cartella.h"
#include "prova/risultati.h"
#include "zip/lettore.h"
#include "zip/scrittore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace vlm;
using vlm::prove::errore_di;

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// instead of throwing.
std::string byte_di(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void scrivi_byte(const std::filesystem::path& p, const std::string& b) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

// The generator of the checked-in fixture's contents (same sequence as its script).
std::string casuali(std::size_t n, std::uint64_t x) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // The product stays below 2^62, so 64 bits hold it before the reduction modulo 2^31.
    x = (x * 1103515245 + 12345) % (1ull << 31);
    // Takes bits 16 to 23, since the low bits of such a generator repeat after short periods.
    // Starting from 7, the first state is 1282168116 and the first byte 0x6c.
    out += static_cast<char>((x >> 16) & 0xff);
  }
  return out;
}
// Gives 3 * 3000 + 100 * 8 = 9800 bytes. The damaged-size cases below spell out 9799, 9800 and
// 9801, so changing this length breaks them.
std::string corto() {
  auto a = casuali(3000, 7);
  std::string s = a + a + a;
  for (int i = 0; i < 100; ++i) s += "velmaro ";
  return s;
}
// The second half repeats the first at a distance of 40000 bytes. That is beyond Deflate's 32 KiB
// window but inside the 64 KiB one of Deflate64, so the long distances get used.
std::string lungo() {
  auto a = casuali(40000, 12345);
  return a + a;
}

// Without the environment variable the path is relative to the current directory, so the tests
// must then run from the source root.
std::filesystem::path dati(const std::string& nome) {
  const char* radice = std::getenv("VLM_TEST_SOURCE_DIR");
  return std::filesystem::path(radice != nullptr ? radice : ".") / "libs/zip/tests/dati" / nome;
}

// Returns the status from std::system, which is 0 when the script ends normally; a failed Python
// assert makes it nonzero. The script receives the folder as its first argument and stays there as
// script.py, which counts when a test lists the folder.
int python(const std::filesystem::path& dir, const std::string& script) {
  const auto file = dir / "script.py";
  scrivi_byte(file, script);
  return std::system(("python3 " + file.string() + " " + dir.string()).c_str());
}

// Writes an archive with our writer; aborts the test on a failure.
void scrivi_archivio(const std::filesystem::path& p, const std::vector<std::pair<std::string, std::string>>& voci,
                     DataOraZip quando = {2026, 3, 4, 5, 6, 7}) {
  auto w = ScrittoreZip::crea(p, quando);
  ASSERT_TRUE(w.ok()) << prove::errore_testo(w.errore());
  for (const auto& [n, b] : voci) VLM_ATTESO_OK(w->aggiungi(n, b));
  VLM_ATTESO_OK(w->chiudi());
}

// Stores the value little-endian, as ZIP headers do: 9799 is 0x2647 and becomes 0x47, 0x26. The
// string must already reach past p + 1.
void scrivi16(std::string& b, std::size_t p, std::uint16_t v) {
  b[p] = static_cast<char>(v & 0xff);
  b[p + 1] = static_cast<char>(v >> 8);
}

constexpr std::uint64_t mib = 1 << 20;

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder.
class Zip : public ::testing::Test {
 protected:
  prove::CartellaTemporanea dir;
};

TEST_F(Zip, OgniMetodoSiLeggeByteEsatto) {
  auto a = ArchivioZip::apri(dati("metodi.zip"));
  ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
  const std::vector<std::pair<std::string, std::uint16_t>> casi = {{"stored.bin", 0},    {"deflate.bin", 8},
                                                                   {"deflate64.bin", 9}, {"bzip2.bin", 12},
                                                                   {"lzma.bin", 14},     {"zstd.bin", 93},
                                                                   {"xz.bin", 95},       {"ppmd.bin", 98}};
  ASSERT_EQ(a->voci().size(), casi.size());
  for (const auto& [nome, metodo] : casi) {
    // The lookup has two layers: the result fails on an error, while the optional inside is empty
    // when the name is absent. Hence the double dereference to reach the index.
    auto i = a->trova(nome);
    ASSERT_TRUE(i.ok() && i->has_value()) << nome;
    EXPECT_EQ(a->voci()[**i].metodo, metodo) << nome;
    auto b = a->leggi(**i, 200 * mib);
    ASSERT_TRUE(b.ok()) << nome << ": " << prove::errore_testo(b.errore());
    EXPECT_TRUE(*b == (nome == "deflate64.bin" ? lungo() : corto())) << nome;
  }
  // The same caps hold for every method: one byte less than the entry is refused.
  for (const auto& [nome, metodo] : casi) {
    // The refusal must name the cap that was passed, n - 1, and a cap equal to the entry's size
    // must be enough.
    const auto n = nome == "deflate64.bin" ? lungo().size() : corto().size();
    EXPECT_EQ(errore_di(a->leggi_per_nome(nome, n - 1)),
              R"({"key":"file.too_large","params":{"max":)" + std::to_string(n - 1) + "}}")
        << nome;
    auto esatto = a->leggi_per_nome(nome, n);
    ASSERT_TRUE(esatto.ok()) << nome;
  }
}

TEST_F(Zip, ArchivioDiPythonNomiEsattiEDoppioni) {
  ASSERT_EQ(python(dir.percorso(), R"(
import sys, zipfile, warnings
warnings.simplefilter("ignore")
d = sys.argv[1]
with zipfile.ZipFile(d + "/p.zip", "w") as z:
    z.writestr("a/stored.txt", b"uno", compress_type=zipfile.ZIP_STORED)
    z.writestr("deflate.txt", b"due" * 1000, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr("bzip2.txt", b"tre" * 1000, compress_type=zipfile.ZIP_BZIP2)
    z.writestr("lzma.txt", b"quattro" * 1000, compress_type=zipfile.ZIP_LZMA)
    z.writestr("dir/", b"")
    z.writestr("doppio", b"1")
    z.writestr("doppio", b"2")
    z.writestr("caff\u00e8.txt", b"utf-8 name")
)"),
            0);
  auto a = ArchivioZip::apri(dir / "p.zip");
  ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
  // The folder entry and both copies of "doppio" count: duplicates do not stop the archive from
  // opening.
  EXPECT_EQ(a->voci().size(), 8u);
  auto b = a->leggi_per_nome("a/stored.txt", 100);
  ASSERT_TRUE(b.ok() && b->has_value());
  EXPECT_EQ(**b, "uno");
  for (const auto& [nome, ripetuto] : std::vector<std::pair<std::string, std::string>>{
           {"deflate.txt", "due"}, {"bzip2.txt", "tre"}, {"lzma.txt", "quattro"}}) {
    std::string atteso;
    for (int i = 0; i < 1000; ++i) atteso += ripetuto;
    auto r = a->leggi_per_nome(nome, mib);
    ASSERT_TRUE(r.ok() && r->has_value()) << nome << (r.ok() ? "" : prove::errore_testo(r.errore()));
    EXPECT_EQ(**r, atteso) << nome;
  }
  auto u = a->leggi_per_nome("caff\xc3\xa8.txt", 100);
  ASSERT_TRUE(u.ok() && u->has_value());
  EXPECT_EQ(**u, "utf-8 name");
  // Names match as exact bytes: no folding of case, slashes or the folder part.
  for (const char* assente : {"STORED.TXT", "stored.txt", "a\\stored.txt", "/a/stored.txt", "dir", "caffe.txt"}) {
    auto r = a->leggi_per_nome(assente, 100);
    ASSERT_TRUE(r.ok()) << assente;
    EXPECT_FALSE(r->has_value()) << assente;
  }
  // A lookup by name refuses a repeated entry instead of picking one of the two.
  EXPECT_EQ(errore_di(a->leggi_per_nome("doppio", 100)),
            R"({"key":"library.zip_invalid","params":{"detail":"the archive holds the entry \"doppio\" twice"}})");
}

TEST_F(Zip, ScrittoreScriveCiòCheZipfileSiAspetta) {
  const std::string contenuto = corto();
  scrivi_archivio(dir / "w.zip", {{"manifest.json", "{}"}, {"files/ab", contenuto}, {"vuoto", ""}});
  auto a = ArchivioZip::apri(dir / "w.zip");
  ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
  ASSERT_EQ(a->voci().size(), 3u);
  auto b = a->leggi_per_nome("files/ab", mib);
  ASSERT_TRUE(b.ok() && b->has_value());
  EXPECT_TRUE(**b == contenuto);
  // A cap of 0 still admits an empty entry, which comes back as a present but empty value.
  auto v = a->leggi_per_nome("vuoto", 0);
  ASSERT_TRUE(v.ok() && v->has_value());
  EXPECT_EQ(**v, "");
  // zipfile must see method 8 even for the empty entry, the entries in the order they were added,
  // and no extra fields or comments. The second is 6 although 7 was given, because DOS time keeps
  // only even seconds.
  ASSERT_EQ(python(dir.percorso(), R"(
import sys, zipfile
d = sys.argv[1]
with zipfile.ZipFile(d + "/w.zip") as z:
    assert z.comment == b"", z.comment
    assert [i.filename for i in z.infolist()] == ["manifest.json", "files/ab", "vuoto"]
    for i in z.infolist():
        assert i.compress_type == 8 and i.extra == b"" and i.comment == b"", i
        assert i.date_time == (2026, 3, 4, 5, 6, 6), i.date_time
    assert z.read("manifest.json") == b"{}"
    assert z.testzip() is None
)"),
            0);
  // No temporary file is left beside the archive.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.percorso()), {}), 2);
}

TEST_F(Zip, ScrittoreNonChiusoLasciaIlFileDiPrima) {
  scrivi_byte(dir / "vecchio.zip", "old bytes");
  {
    auto w = ScrittoreZip::crea(dir / "vecchio.zip", {});
    ASSERT_TRUE(w.ok());
    VLM_ATTESO_OK(w->aggiungi("a", "b"));
  }
  EXPECT_EQ(byte_di(dir / "vecchio.zip"), "old bytes");
  // Only vecchio.zip may remain; a leftover temporary file would make the count 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.percorso()), {}), 1);
  // The parent folder does not exist, so creation itself must fail.
  EXPECT_EQ(prove::chiave(ScrittoreZip::crea(dir / "manca" / "x.zip", {})), "io.error");
  auto t = data_ora_zip_da_testo("2026-12-14T19:36:47.123456Z");
  ASSERT_TRUE(t.has_value());
  // Packs the six fields into one decimal number so that a single comparison covers them all. The
  // LL suffixes are needed because 2026 * 10^10 does not fit in 32 bits. The fraction and the zone
  // at the end of the text are ignored.
  EXPECT_EQ(t->anno * 10000000000LL + t->mese * 100000000LL + t->giorno * 1000000LL + t->ora * 10000 + t->minuto * 100 +
                t->secondo,
            20261214193647LL);
  // A year before 1980 has no DOS form, and a date without a time is shorter than the 19
  // characters required.
  EXPECT_FALSE(data_ora_zip_da_testo("1970-01-01T00:00:00Z").has_value());
  EXPECT_FALSE(data_ora_zip_da_testo("2026-12-14").has_value());
}

TEST_F(Zip, Zip64OltreIlLimiteDelleVociECapDelleVoci) {
  std::vector<std::pair<std::string, std::string>> voci;
  // 65536 is one more than the 16-bit count field can hold, so the writer must add Zip64 records.
  // Only the last entry has content, which shows that the end of the directory is reached
  // correctly.
  for (int i = 0; i < 65536; ++i) voci.emplace_back("v" + std::to_string(i), "");
  voci.back().second = "ultima";
  scrivi_archivio(dir / "z64.zip", voci);
  auto a = ArchivioZip::apri(dir / "z64.zip");
  ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
  EXPECT_EQ(a->voci().size(), 65536u);
  auto b = a->leggi_per_nome("v65535", 10);
  ASSERT_TRUE(b.ok() && b->has_value());
  EXPECT_EQ(**b, "ultima");
  ASSERT_EQ(python(dir.percorso(), R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/z64.zip") as z:
    assert len(z.infolist()) == 65536
    assert z.read("v65535") == b"ultima"
)"),
            0);
  // Up to 65 535 entries no Zip64 record is written.
  voci.resize(65535);
  scrivi_archivio(dir / "z32.zip", voci);
  // Looks for the signature of the Zip64 end record. The explicit length builds the string from
  // exactly those four bytes.
  EXPECT_EQ(byte_di(dir / "z32.zip").find(std::string("PK\x06\x06", 4)), std::string::npos);

  voci.clear();
  // One entry over the reader's default limit: writing it succeeds and opening it is refused.
  // Raising voci_massime to the exact count lets the same file open.
  for (int i = 0; i < 100001; ++i) voci.emplace_back(std::to_string(i), "");
  scrivi_archivio(dir / "troppe.zip", voci);
  EXPECT_EQ(errore_di(ArchivioZip::apri(dir / "troppe.zip")),
            R"({"key":"library.zip_invalid","params":{"detail":"too many entries: 100001, at most 100000"}})");
  OpzioniLetturaZip larghe;
  larghe.voci_massime = 100001;
  EXPECT_TRUE(ArchivioZip::apri(dir / "troppe.zip", larghe).ok());
}

// The 70000 random bytes exceed the 65535 a stored block can hold, so that entry needs more than
// one block. The script builds the headers by hand to declare method 9. Both header kinds share
// the packed fields from the version needed to the extra length; the central record only puts its
// "made by" version before them.
TEST_F(Zip, Deflate64BlocchiMemorizzatiEFissi) {
  // A Deflate stream without matches of length 258 is also a Deflate64 stream: zlib's
  // stored blocks and fixed Huffman codes exercise the decoder's other two block kinds.
  ASSERT_EQ(python(dir.percorso(), R"(
import random, struct, sys, zlib
random.seed(5)
dati = random.randbytes(70000)
voci = []
for nome, livello, strategia in [(b"stored", 0, zlib.Z_DEFAULT_STRATEGY), (b"fixed", 6, zlib.Z_FIXED)]:
    c = zlib.compressobj(livello, zlib.DEFLATED, -15, 8, strategia)
    voci.append((nome, c.compress(dati) + c.flush()))
out, centrale = bytearray(), bytearray()
for nome, comp in voci:
    campi = struct.pack("<HHHHHIIIHH", 21, 0, 9, 0, 0x21, zlib.crc32(dati), len(comp), len(dati), len(nome), 0)
    centrale += b"PK\x01\x02" + struct.pack("<H", 21) + campi + struct.pack("<HHHII", 0, 0, 0, 0, len(out)) + nome
    out += b"PK\x03\x04" + campi + nome + comp
fine = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 2, 2, len(centrale), len(out), 0)
open(sys.argv[1] + "/d64.zip", "wb").write(bytes(out + centrale + fine))
open(sys.argv[1] + "/dati.bin", "wb").write(dati)
)"),
            0);
  const std::string dati = byte_di(dir / "dati.bin");
  auto a = ArchivioZip::apri(dir / "d64.zip");
  ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
  for (const char* nome : {"stored", "fixed"}) {
    auto b = a->leggi_per_nome(nome, mib);
    ASSERT_TRUE(b.ok() && b->has_value()) << nome << (b.ok() ? "" : prove::errore_testo(b.errore()));
    EXPECT_TRUE(**b == dati) << nome;
  }
}

// The local extra field is 4 + 16 = 20 bytes, with two sizes, and the central one 4 + 24 = 28,
// with the offset as well. The 32-bit fields hold 0xFFFFFFFF, so the reader has to take the real
// values from there. The script first checks that zipfile reads the archive too.
TEST_F(Zip, ValoriZip64NelleVociSiLeggonoSempre) {
  // Sizes and offset in the Zip64 extra field of the central record, with the Zip64 end
  // records, although the values would fit in 32 bits.
  ASSERT_EQ(python(dir.percorso(), R"(
import struct, sys, zipfile, zlib
dati = b"zip64 " * 50
crc, n = zlib.crc32(dati), b"voce.txt"
out = bytearray()
out += b"PK\x03\x04" + struct.pack("<HHHHHIIIHH", 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(n), 20)
out += n + struct.pack("<HHQQ", 1, 16, len(dati), len(dati)) + dati
cd = len(out)
out += b"PK\x01\x02" + struct.pack("<HHHHHHIIIHHHHHII", 45, 45, 0, 0, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF,
                                     len(n), 28, 0, 0, 0, 0, 0xFFFFFFFF)
out += n + struct.pack("<HHQQQ", 1, 24, len(dati), len(dati), 0)
fine = len(out)
out += b"PK\x06\x06" + struct.pack("<QHHIIQQQQ", 44, 45, 45, 0, 0, 1, 1, fine - cd, cd)
out += b"PK\x06\x07" + struct.pack("<IQI", 0, fine, 1)
out += b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
open(sys.argv[1] + "/z.zip", "wb").write(out)
assert zipfile.ZipFile(sys.argv[1] + "/z.zip").read("voce.txt") == dati
)"),
            0);
  auto a = ArchivioZip::apri(dir / "z.zip");
  ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
  ASSERT_EQ(a->voci().size(), 1u);
  // 50 repetitions of 6 bytes; the read below uses exactly this size as its cap.
  EXPECT_EQ(a->voci()[0].dimensione, 300u);
  auto b = a->leggi_per_nome("voce.txt", 300);
  ASSERT_TRUE(b.ok() && b->has_value()) << (b.ok() ? "" : prove::errore_testo(b.errore()));
  std::string atteso;
  for (int i = 0; i < 50; ++i) atteso += "zip64 ";
  EXPECT_EQ(**b, atteso);
}

TEST_F(Zip, BombeCifraturaMetodiEDanni) {
  const std::string zeri(8 * mib, '\0');
  scrivi_archivio(dir / "bomba.zip", {{"zeri", zeri}});
  const std::string bomba = byte_di(dir / "bomba.zip");
  // Field positions in the central record are counted from this signature.
  const auto centrale = bomba.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(centrale, std::string::npos);

  // The declared size alone is refused, and a declared size that lies stops one byte past
  // what it declares, long before the cap.
  auto a = ArchivioZip::apri(dir / "bomba.zip");
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(errore_di(a->leggi(0, mib)), R"({"key":"file.too_large","params":{"max":1048576}})");
  std::string bugiarda = bomba;
  // Bytes 24 to 27 of the central record hold the uncompressed size. Writing 10 in the low half
  // and 0 in the high half turns 8 MiB into 10 while the compressed data stays as it was.
  scrivi16(bugiarda, centrale + 24, 10);
  scrivi16(bugiarda, centrale + 26, 0);
  scrivi_byte(dir / "bugiarda.zip", bugiarda);
  auto aperta = ArchivioZip::apri(dir / "bugiarda.zip");
  ASSERT_TRUE(aperta.ok());
  EXPECT_EQ(
      errore_di(aperta->leggi(0, 200 * mib)),
      R"x({"key":"io.error","params":{"detail":"the entry \"zeri\" gives more bytes than its directory record says (10)"}})x");
  // A legal entry that compresses more than a thousand times reads whole within the cap,
  // from our writer and from Python's zipfile at its highest level.
  auto c = ArchivioZip::apri(dir / "bomba.zip");
  ASSERT_TRUE(c.ok());
  auto letti = c->leggi(0, 200 * mib);
  ASSERT_TRUE(letti.ok()) << prove::errore_testo(letti.errore());
  EXPECT_EQ(*letti, zeri);
  // Makes sure the entry really passes the ratio of 1000, so the read above covers that case: the
  // 8 MiB must have shrunk to at most 8388 bytes.
  ASSERT_GT(zeri.size(), 1000 * c->voci()[0].dimensione_compressa);
  ASSERT_EQ(python(dir.percorso(),
                   "import sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1] + '/py.zip', 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:\n"
                   "    z.writestr('a.txt', 'a' * (5 * 1024 * 1024))\n"),
            0);
  auto py = ArchivioZip::apri(dir / "py.zip");
  ASSERT_TRUE(py.ok());
  ASSERT_GT(py->voci()[0].dimensione, 1000 * py->voci()[0].dimensione_compressa);
  auto testo = py->leggi_per_nome("a.txt", 200 * mib);
  ASSERT_TRUE(testo.ok() && testo->has_value());
  EXPECT_EQ(**testo, std::string(5 * mib, 'a'));

  // Changes of single fields of a small archive: (what, central offset, local offset, value, expected error).
  scrivi_archivio(dir / "base.zip", {{"nome.txt", corto()}});
  // With one entry named "nome.txt", the local header takes bytes 0 to 29, the name 30 to 37, and
  // the compressed data starts at 38. The patches below depend on this layout.
  const std::string base = byte_di(dir / "base.zip");
  const auto cd = base.find(std::string("PK\x01\x02", 4));
  struct Caso {
    const char* cosa;
    std::function<void(std::string&)> cambia;
    std::string errore;
  };
  // Each change aims at one check. In the central record, offset 8 is the flags, 10 the method, 16
  // the CRC and 24 the uncompressed size; byte 30 of the file is the first letter of the local
  // name.
  const std::vector<Caso> casi = {
      {"encrypted",
       [&](std::string& b) {
         // Bit 0 of the flags marks encryption. It is set in the central and in the local header
         // so that the two still agree.
         scrivi16(b, cd + 8, 1);
         scrivi16(b, 6, 1);
       },
       R"({"key":"library.zip_invalid","params":{"detail":"the entry \"nome.txt\" is encrypted"}})"},
      {"unknown method",
       [&](std::string& b) {
         // The method, too, is changed in both headers, at offset 10 in the central one and 8 in
         // the local one.
         scrivi16(b, cd + 10, 77);
         scrivi16(b, 8, 77);
       },
       R"({"key":"library.zip_invalid","params":{"detail":"the entry \"nome.txt\" uses the unsupported compression method 77"}})"},
      {"local name differs", [&](std::string& b) { b[30] = 'N'; },
       R"({"key":"library.zip_invalid","params":{"detail":"the local header of the entry \"nome.txt\" does not match its central record"}})"},
      {"crc", [&](std::string& b) { b[cd + 16] ^= 1; },
       R"({"key":"io.error","params":{"detail":"CRC-32 mismatch in the entry \"nome.txt\""}})"},
      {"size", [&](std::string& b) { scrivi16(b, cd + 24, 9799); },
       R"x({"key":"io.error","params":{"detail":"damaged compressed data: ZIP uncompressed data is wrong size (read 9800, expected 9799)"}})x"},
      {"size short", [&](std::string& b) { scrivi16(b, cd + 24, 9801); },
       R"x({"key":"io.error","params":{"detail":"damaged compressed data: ZIP uncompressed data is wrong size (read 9800, expected 9801)"}})x"},
  };
  // Each case starts from a fresh copy of the base archive, so changes do not add up. Opening must
  // succeed; the error is expected only when the entry is read.
  for (const auto& caso : casi) {
    std::string b = base;
    caso.cambia(b);
    scrivi_byte(dir / "caso.zip", b);
    auto r = ArchivioZip::apri(dir / "caso.zip");
    ASSERT_TRUE(r.ok()) << caso.cosa;
    EXPECT_EQ(errore_di(r->leggi(0, mib)), caso.errore) << caso.cosa;
  }
  // Damaged compressed data is a read failure.
  std::string danneggiato = base;
  // Byte 40 is the third byte of compressed data, so the headers stay intact and only the stream
  // is damaged.
  for (std::size_t i = 40; i < 60; ++i) danneggiato[i] = static_cast<char>(0xff);
  scrivi_byte(dir / "danno.zip", danneggiato);
  auto d = ArchivioZip::apri(dir / "danno.zip");
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(prove::chiave(d->leggi(0, mib)), "io.error");

  // Files that are no archive, or whose directory points outside the file.
  std::string fuori = base;
  // Moves the local header offset from 0 to 112. The file is only 38 + 54 + 22 = 114 bytes longer
  // than the compressed data, so a 30-byte header at 112 followed by that data would run past the
  // end.
  fuori[cd + 42] = static_cast<char>(0x70);
  const std::vector<std::pair<std::string, std::string>> file = {
      {"",
       R"({"key":"library.zip_invalid","params":{"detail":"not a ZIP archive: no end of central directory record"}})"},
      {"just some text that is long enough to be searched",
       R"({"key":"library.zip_invalid","params":{"detail":"not a ZIP archive: no end of central directory record"}})"},
      {fuori,
       R"({"key":"library.zip_invalid","params":{"detail":"damaged central directory entry 1: the entry's data lies outside the file"}})"},
      {base.substr(0, base.size() - 30) + base.substr(base.size() - 22),
       R"({"key":"library.zip_invalid","params":{"detail":"the central directory lies outside the file"}})"},
  };
  // Unlike the cases above, these must already fail on opening. The last one cuts the 8 bytes
  // before the 22-byte end record, so the directory is shorter than the 54 bytes that record
  // declares.
  for (const auto& [b, errore] : file) {
    scrivi_byte(dir / "f.zip", b);
    EXPECT_EQ(errore_di(ArchivioZip::apri(dir / "f.zip")), errore);
  }
  // The directory holds one record of 46 fixed bytes plus the 8 of the name, which gives the 54 in
  // the message.
  OpzioniLetturaZip piccola;
  piccola.directory_massima = 10;
  EXPECT_EQ(errore_di(ArchivioZip::apri(dir / "base.zip", piccola)),
            R"({"key":"library.zip_invalid","params":{"detail":"central directory too large: 54 bytes, at most 10"}})");
  EXPECT_EQ(prove::chiave(ArchivioZip::apri(dir / "assente.zip")), "io.error");
  // A folder given in place of a file must fail as a read error, just like a missing path.
  EXPECT_EQ(prove::chiave(ArchivioZip::apri(dir.percorso())), "io.error");
}

TEST(ZipNomi, UltimoComponenteEEstensione) {
  const std::vector<std::string_view> ammesse = {"pdf", "png"};
  // Each case gives the entry name, its expected last component and whether the extension is
  // accepted. Slash and backslash both separate, case is ignored in the extension, and only the
  // final extension counts. A name that ends in a slash has an empty last component, and ".pdf"
  // alone has no accepted extension.
  const std::vector<std::tuple<std::string, std::string, bool>> casi = {
      {"a.pdf", "a.pdf", true},
      {"../../etc/x.PDF", "x.PDF", true},
      {"c:\\dir\\y.png", "y.png", true},
      {"dir/", "", false},
      {".pdf", ".pdf", false},
      {"x.pdf.exe", "x.pdf.exe", false},
      {"noext", "noext", false},
      {"a/b\\c.Png", "c.Png", true},
      {"x.pdf/", "", false},
  };
  for (const auto& [nome, ultimo, ammesso] : casi) {
    EXPECT_EQ(zip_nome_ultimo_componente(nome), ultimo) << nome;
    EXPECT_EQ(zip_nome_estensione_ammessa(nome, ammesse), ammesso) << nome;
  }
}

}  // namespace
