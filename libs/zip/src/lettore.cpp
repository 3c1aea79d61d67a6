/*
 * Opens a ZIP file, checks its directory and decompresses single entries into memory. apri finds
 * the end record, lets Zip64 values replace the short ones, checks each directory record and fills
 * the entries and the name index of Stato, which the other methods only read. leggi compares the
 * local header with the directory, then sends the compressed range to inflate64_decodifica for
 * method 9 and through libarchive for the others; both deliver to one Uscita, which stops excess
 * output. The size and CRC-32 tests come last, so a caller gets the whole content or an error.
 */
#include "zip/lettore.h"

#include "formato.h"
#include "inflate64.h"

#include "core/dinamico.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <unordered_map>

namespace vlm {

namespace {

// Index value of a name that occurs more than once; no vector of entries can be long enough to
// have such a position.
constexpr std::size_t doppia_voce = static_cast<std::size_t>(-2);

Errore zip_invalido(std::string dettaglio) {
  Errore e("library.zip_invalid");
  e.imposta("detail", std::move(dettaglio));
  return e;
}

Errore troppo_grande(std::uint64_t massimo) {
  Errore e("file.too_large");
  // The error field is a signed 64-bit number, so a larger cap is reported as INT64_MAX instead of
  // turning negative.
  e.imposta("max", static_cast<std::int64_t>(std::min<std::uint64_t>(massimo, INT64_MAX)));
  return e;
}

// pread may return less than asked, so the loop goes on until all has come; an end of file before
// that is an error. A request for 0 bytes succeeds without reading.
Esito leggi_esatto(int fd, void* dest, std::size_t quanti, std::uint64_t offset) {
  auto* p = static_cast<char*>(dest);
  while (quanti > 0) {
    ssize_t n = ::pread(fd, p, quanti, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errore_da_io_errno(errno);
    }
    if (n == 0) return errore_da_io_testo("unexpected end of file");
    p += n;
    quanti -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return successo();
}

bool metodo_noto(std::uint16_t metodo) {
  switch (metodo) {
    case 0:
    case 8:
    case 9:
    case 12:
    case 14:
    case 93:
    case 95:
    case 98: return true;
    default: return false;
  }
}

// Where the output of one entry goes: the caller's cap and the declared size are applied
// at every piece, so a bomb never grows past either by more than one byte.
struct Uscita {
  std::string& dati;
  std::uint64_t massimo;
  std::uint64_t dichiarata;
  const std::string& nome;

  Esito aggiungi(const char* p, std::size_t n) {
    // The output never passes the smaller bound by more than one byte (no overflow at the
    // top cap).
    const std::uint64_t limite = std::min(massimo, dichiarata);
    // dati.size() is never above limite here: the call that passes it returns an error and the
    // decoders stop. With limite 10, 8 bytes held and a piece of 5, resto is 2 and 3 bytes go in,
    // which makes 11 and trips a test below.
    const std::uint64_t resto = limite - dati.size();
    dati.append(p, static_cast<std::size_t>(n <= resto ? n : resto + 1));
    if (dati.size() > massimo) return troppo_grande(massimo);
    if (dati.size() > dichiarata)
      return errore_da_io_testo("the entry \"" + nome + "\" gives more bytes than its directory record says (" +
                                std::to_string(dichiarata) + ")");
    return successo();
  }
};

// The compressed data of one entry behind a synthetic local header of its own, so that
// libarchive's streaming reader decodes exactly that entry with the central directory's
// sizes (a data descriptor is never needed).
struct SorgenteArchive {
  int fd;
  std::string intestazione;
  std::size_t inviati = 0;
  std::uint64_t posizione;
  std::uint64_t fine;
  std::vector<char> buffer = std::vector<char>(65536);
  bool errore_io = false;
  int errno_io = 0;
};

// The read callback given to libarchive: first the made-up header, then the file range block by
// block. 0 means the end and -1 a failure, whose cause is kept in s. The block handed out belongs
// to s and is not touched until the next call.
la_ssize_t sorgente_leggi(struct archive*, void* dati, const void** blocco) {
  auto* s = static_cast<SorgenteArchive*>(dati);
  if (s->inviati < s->intestazione.size()) {
    *blocco = s->intestazione.data() + s->inviati;
    auto n = s->intestazione.size() - s->inviati;
    s->inviati = s->intestazione.size();
    return static_cast<la_ssize_t>(n);
  }
  if (s->posizione >= s->fine) return 0;
  auto quanti = static_cast<std::size_t>(std::min<std::uint64_t>(s->buffer.size(), s->fine - s->posizione));
  for (;;) {
    ssize_t n = ::pread(s->fd, s->buffer.data(), quanti, static_cast<off_t>(s->posizione));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      s->errore_io = true;
      s->errno_io = n < 0 ? errno : 0;
      return -1;
    }
    s->posizione += static_cast<std::uint64_t>(n);
    *blocco = s->buffer.data();
    return n;
  }
}

std::string intestazione_sintetica(const VoceZip& v) {
  // When either size needs Zip64, both 32-bit fields are filled with 0xffffffff and the extra
  // field carries both, the uncompressed one first: 5 GiB packed into 5 MiB still writes two
  // 64-bit values. The result is 31 bytes long, or 51 with the extra field. The name is always x,
  // as the real one plays no part in decoding.
  const bool grande = v.dimensione >= 0xffffffffull || v.dimensione_compressa >= 0xffffffffull;
  std::string h;
  zip_metti32(h, 0x04034b50);
  zip_metti16(h, 63);
  // Bit 3 would announce a data descriptor after the data and bit 11 a UTF-8 name; neither holds
  // for this header. The other bits pass through.
  zip_metti16(h, static_cast<std::uint16_t>(v.flag & ~0x0008u & ~0x0800u));
  zip_metti16(h, v.metodo);
  zip_metti16(h, 0);
  zip_metti16(h, 0x21);
  zip_metti32(h, v.crc32);
  zip_metti32(h, grande ? 0xffffffffu : static_cast<std::uint32_t>(v.dimensione_compressa));
  zip_metti32(h, grande ? 0xffffffffu : static_cast<std::uint32_t>(v.dimensione));
  zip_metti16(h, 1);
  zip_metti16(h, grande ? 20 : 0);
  h += 'x';
  if (grande) {
    zip_metti16(h, 0x0001);
    zip_metti16(h, 16);
    zip_metti64(h, v.dimensione);
    zip_metti64(h, v.dimensione_compressa);
  }
  return h;
}

// libarchive, opened on the first entry it has to decode: only the methods zlib does not
// decode need it, and a program that never reads such an entry does not load it and the
// seven compression libraries behind it at its start. Each function keeps the header's
// prototype. soname 13 is the ABI of every libarchive 3.
static_assert(ARCHIVE_VERSION_NUMBER >= 3000000 && ARCHIVE_VERSION_NUMBER < 4000000);
struct FunzioniArchive {
  decltype(&archive_read_new) read_new = nullptr;
  decltype(&archive_read_free) read_free = nullptr;
  decltype(&archive_read_support_format_zip_streamable) support_format_zip_streamable = nullptr;
  decltype(&archive_read_set_options) set_options = nullptr;
  decltype(&archive_read_open) open = nullptr;
  decltype(&archive_read_next_header) next_header = nullptr;
  decltype(&archive_read_data) data = nullptr;
  decltype(&archive_error_string) error_string = nullptr;
  std::string errore;  // not empty: libarchive could not be loaded
};

// The loading runs once per process, even when several threads arrive together, and its outcome
// stays: after a failure later calls see the same errore. Callers must look at errore before they
// use a pointer.
const FunzioniArchive& libarchive() {
  static FunzioniArchive f;
  static std::once_flag una_volta;
  std::call_once(una_volta, [] {
    void* h = libreria_dinamica_apri("libarchive.so.13", &f.errore);
    if (!h) return;
    auto cerca = [&](auto& funzione, const char* nome) {
      if (f.errore.empty())
        funzione = libreria_dinamica_simbolo<std::remove_reference_t<decltype(funzione)>>(h, nome, &f.errore);
    };
    cerca(f.read_new, "archive_read_new");
    cerca(f.read_free, "archive_read_free");
    cerca(f.support_format_zip_streamable, "archive_read_support_format_zip_streamable");
    cerca(f.set_options, "archive_read_set_options");
    cerca(f.open, "archive_read_open");
    cerca(f.next_header, "archive_read_next_header");
    cerca(f.data, "archive_read_data");
    cerca(f.error_string, "archive_error_string");
  });
  return f;
}

// ": " and libarchive's description of its last fault, without the final line break.
std::string messaggio_archive(const FunzioniArchive& la, struct archive* a) {
  const char* msg = la.error_string(a);
  if (msg == nullptr) return {};
  std::string m = msg;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return ": " + m;
}

Esito decodifica_con_archive(int fd, const VoceZip& v, std::uint64_t inizio, Uscita& uscita) {
  const FunzioniArchive& la = libarchive();
  if (!la.errore.empty()) return errore_da_io_testo("the entry cannot be decoded: " + la.errore);
  // libarchive is given the address of s, so s must outlive the handle; chiudi is declared later
  // and is therefore destroyed first. The sum cannot wrap, because leggi has checked the range
  // against the start of the directory.
  SorgenteArchive s{fd, intestazione_sintetica(v), 0, inizio, inizio + v.dimensione_compressa};
  struct archive* a = la.read_new();
  if (a == nullptr) invariante_violata("archive_read_new");
  struct Chiudi {
    const FunzioniArchive& la;
    struct archive* a;
    ~Chiudi() { la.read_free(a); }
  } chiudi{la, a};
  // The streamable reader goes from front to back by local headers, which suits a source that has
  // no central directory and cannot seek.
  la.support_format_zip_streamable(a);
  // The CRC-32 is checked below, the same way for every method.
  la.set_options(a, "zip:ignorecrc32");
  auto fallimento = [&](std::string_view cosa) -> Errore {
    // From the callback libarchive learns only that reading failed, so the file error kept in s
    // goes before libarchive's own message.
    if (s.errore_io)
      return s.errno_io != 0 ? errore_da_io_errno(s.errno_io) : errore_da_io_testo("unexpected end of file");
    return errore_da_io_testo(std::string(cosa) + messaggio_archive(la, a));
  };
  if (la.open(a, &s, nullptr, sorgente_leggi, nullptr) != ARCHIVE_OK) return fallimento("cannot open the entry");
  struct archive_entry* voce = nullptr;
  int r = la.next_header(a, &voce);
  if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
    if (s.errore_io) return fallimento("");
    return zip_invalido("the entry cannot be opened" + messaggio_archive(la, a));
  }
  std::vector<char> blocco(65536);
  for (;;) {
    la_ssize_t n = la.data(a, blocco.data(), blocco.size());
    if (n < 0) return fallimento("damaged compressed data");
    if (n == 0) break;
    VLM_PROVA(uscita.aggiungi(blocco.data(), static_cast<std::size_t>(n)));
  }
  return successo();
}

}  // namespace

// One open archive. The keys of indice point into the names held by voci, so voci must not change
// once the index is built; moving an ArchivioZip moves only the pointer to this object, so the
// keys stay valid. The destructor closes fd, also when apri gives up halfway.
struct ArchivioZip::Stato {
  int fd = -1;
  std::uint64_t dimensione_file = 0;
  std::uint64_t inizio_directory = 0;
  std::vector<VoceZip> voci;
  std::unordered_map<std::string_view, std::size_t> indice;
  ~Stato() {
    if (fd >= 0) ::close(fd);
  }
};

ArchivioZip::ArchivioZip(std::unique_ptr<Stato> stato) : s_(std::move(stato)) {}
ArchivioZip::ArchivioZip(ArchivioZip&&) noexcept = default;
ArchivioZip& ArchivioZip::operator=(ArchivioZip&&) noexcept = default;
ArchivioZip::~ArchivioZip() = default;

const std::vector<VoceZip>& ArchivioZip::voci() const { return s_->voci; }

Risultato<ArchivioZip> ArchivioZip::apri(const std::filesystem::path& percorso, const OpzioniLetturaZip& opzioni) {
  auto s = std::make_unique<Stato>();
  // O_NONBLOCK keeps the opening of a FIFO from waiting for a writer; the S_ISREG test then
  // refuses it.
  s->fd = ::open(percorso.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (s->fd < 0) return errore_da_io_errno(errno);
  struct stat st {};
  if (::fstat(s->fd, &st) != 0) return errore_da_io_errno(errno);
  if (!S_ISREG(st.st_mode)) return errore_da_io_testo("not a regular file");
  s->dimensione_file = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t dim = s->dimensione_file;

  // The end of central directory record: searched backwards over the largest comment.
  constexpr std::uint64_t fine_minima = 22;
  if (dim < fine_minima) return zip_invalido("not a ZIP archive: no end of central directory record");
  // Room for the record, its longest comment and a 20-byte Zip64 locator before it: at most 65577
  // bytes.
  const std::uint64_t coda_n = std::min<std::uint64_t>(dim, fine_minima + 65535 + 20);
  std::string coda(static_cast<std::size_t>(coda_n), '\0');
  VLM_PROVA(leggi_esatto(s->fd, coda.data(), coda.size(), dim - coda_n));
  std::optional<std::size_t> pos_fine;
  // Starts at the last place where 22 bytes still fit: 78 in a tail of 100. Those 22 bytes also
  // cover the comment length read at i + 20.
  for (std::size_t i = coda.size() - fine_minima + 1; i-- > 0;) {
    if (zip_leggi32(coda, i) != 0x06054b50) continue;
    // The signature can also occur by chance inside a comment; a candidate whose own comment would
    // pass the end of the file is skipped.
    if (i + fine_minima + zip_leggi16(coda, i + 20) > coda.size()) continue;
    pos_fine = i;
    break;
  }
  if (!pos_fine) return zip_invalido("not a ZIP archive: no end of central directory record");
  const std::size_t f = *pos_fine;
  const std::uint64_t offset_fine = dim - coda_n + f;
  std::uint64_t disco = zip_leggi16(coda, f + 4);
  std::uint64_t disco_directory = zip_leggi16(coda, f + 6);
  std::uint64_t n_voci = zip_leggi16(coda, f + 10);
  std::uint64_t dim_directory = zip_leggi32(coda, f + 12);
  std::uint64_t off_directory = zip_leggi32(coda, f + 16);

  // Zip64: the locator just before the record, when present, is always read.
  if (offset_fine >= 20 && f >= 20 && zip_leggi32(coda, f - 20) == 0x07064b50) {
    const std::uint64_t off64 = zip_leggi64(coda, f - 20 + 8);
    // The 56-byte record must end at or before the locator: with the locator at 1000, off64 may be
    // 944 at most. The first test keeps the subtraction from wrapping.
    if (off64 > offset_fine - 20 || offset_fine - 20 - off64 < 56)
      return zip_invalido("damaged Zip64 end of central directory locator");
    std::string r64(56, '\0');
    VLM_PROVA(leggi_esatto(s->fd, r64.data(), r64.size(), off64));
    if (zip_leggi32(r64, 0) != 0x06064b50) return zip_invalido("damaged Zip64 end of central directory record");
    disco = zip_leggi32(r64, 16);
    disco_directory = zip_leggi32(r64, 20);
    n_voci = zip_leggi64(r64, 32);
    dim_directory = zip_leggi64(r64, 40);
    off_directory = zip_leggi64(r64, 48);
  } else if (n_voci == 0xffff || dim_directory == 0xffffffffull || off_directory == 0xffffffffull) {
    return zip_invalido("Zip64 end of central directory record missing");
  }
  if (disco != 0 || disco_directory != 0) return zip_invalido("archives split over several disks are not supported");
  if (n_voci > opzioni.voci_massime)
    return zip_invalido("too many entries: " + std::to_string(n_voci) + ", at most " +
                        std::to_string(opzioni.voci_massime));
  if (dim_directory > opzioni.directory_massima)
    return zip_invalido("central directory too large: " + std::to_string(dim_directory) + " bytes, at most " +
                        std::to_string(opzioni.directory_massima));
  // Compared by subtraction, because the sum of two 64-bit values taken from the file could wrap
  // around and look small.
  if (off_directory > offset_fine || dim_directory > offset_fine - off_directory)
    return zip_invalido("the central directory lies outside the file");
  // 46 bytes is a record with no name, extra field or comment. The test also ties the reserve
  // below to bytes that the file really holds. An archive with no entries passes.
  if (n_voci * 46 > dim_directory) return zip_invalido("the central directory is shorter than its entries");
  s->inizio_directory = off_directory;

  std::string dir(static_cast<std::size_t>(dim_directory), '\0');
  VLM_PROVA(leggi_esatto(s->fd, dir.data(), dir.size(), off_directory));
  s->voci.reserve(static_cast<std::size_t>(n_voci));
  std::size_t p = 0;
  for (std::uint64_t i = 0; i < n_voci; ++i) {
    const auto danneggiata = [&](std::string_view perche) {
      return zip_invalido("damaged central directory entry " + std::to_string(i + 1) + ": " + std::string(perche));
    };
    if (p + 46 > dir.size() || zip_leggi32(dir, p) != 0x02014b50) return danneggiata("no central header signature");
    VoceZip v;
    v.flag = zip_leggi16(dir, p + 8);
    v.metodo = zip_leggi16(dir, p + 10);
    v.crc32 = zip_leggi32(dir, p + 16);
    v.dimensione_compressa = zip_leggi32(dir, p + 20);
    v.dimensione = zip_leggi32(dir, p + 24);
    const std::size_t n_nome = zip_leggi16(dir, p + 28);
    const std::size_t n_extra = zip_leggi16(dir, p + 30);
    const std::size_t n_commento = zip_leggi16(dir, p + 32);
    std::uint64_t disco_voce = zip_leggi16(dir, p + 34);
    v.offset_locale = zip_leggi32(dir, p + 42);
    if (p + 46 + n_nome + n_extra + n_commento > dir.size())
      return danneggiata("the record passes the directory's end");
    v.nome.assign(dir, p + 46, n_nome);
    // The Zip64 extra field holds, in this order, the values whose 32-bit field is full.
    std::size_t e = p + 46 + n_nome;
    const std::size_t fine_extra = e + n_extra;
    while (e + 4 <= fine_extra) {
      const std::uint16_t id = zip_leggi16(dir, e);
      const std::size_t lung = zip_leggi16(dir, e + 2);
      if (e + 4 + lung > fine_extra) return danneggiata("an extra field passes its area");
      if (id == 0x0001) {
        std::size_t q = e + 4;
        const std::size_t fine_q = q + lung;
        // Takes the next 8 bytes and moves q on, but only for a field that is full: if the size
        // and the offset are full and the compressed size is not, bytes 0 to 7 are the size and 8
        // to 15 the offset. The order of the tests below must therefore stay.
        auto prendi = [&](std::uint64_t& campo) -> bool {
          if (q + 8 > fine_q) return false;
          campo = zip_leggi64(dir, q);
          q += 8;
          return true;
        };
        if (v.dimensione == 0xffffffffull && !prendi(v.dimensione)) return danneggiata("short Zip64 extra field");
        if (v.dimensione_compressa == 0xffffffffull && !prendi(v.dimensione_compressa))
          return danneggiata("short Zip64 extra field");
        if (v.offset_locale == 0xffffffffull && !prendi(v.offset_locale)) return danneggiata("short Zip64 extra field");
        if (disco_voce == 0xffff) {
          if (q + 4 > fine_q) return danneggiata("short Zip64 extra field");
          disco_voce = zip_leggi32(dir, q);
        }
      }
      e += 4 + lung;
    }
    if (disco_voce != 0) return danneggiata("the entry lies on another disk");
    // The data must end before the directory begins. The tests run from left to right, so that no
    // subtraction wraps. The length of the local extra field is not known yet, so leggi repeats
    // the test with the exact start.
    if (v.offset_locale > off_directory || off_directory - v.offset_locale < 30 + v.nome.size() ||
        v.dimensione_compressa > off_directory - v.offset_locale - 30 - v.nome.size())
      return danneggiata("the entry's data lies outside the file");
    p += 46 + n_nome + n_extra + n_commento;
    s->voci.push_back(std::move(v));
  }
  // The names point into the entries, which no longer move.
  s->indice.reserve(s->voci.size());
  // The first occurrence of a name enters the index and a later one turns its value into the mark.
  // trova then refuses the name, while leggi can still take either entry by position.
  for (std::size_t i = 0; i < s->voci.size(); ++i) {
    auto [it, nuova] = s->indice.emplace(s->voci[i].nome, i);
    if (!nuova) it->second = doppia_voce;
  }
  return ArchivioZip(std::move(s));
}

Risultato<std::optional<std::size_t>> ArchivioZip::trova(std::string_view nome) const {
  auto it = s_->indice.find(nome);
  if (it == s_->indice.end()) return std::optional<std::size_t>();
  if (it->second == doppia_voce) return zip_invalido("the archive holds the entry \"" + utf8_ripara(nome) + "\" twice");
  return std::optional<std::size_t>(it->second);
}

Risultato<std::string> ArchivioZip::leggi(std::size_t indice, std::uint64_t massimo) const {
  if (indice >= s_->voci.size()) invariante_violata("ArchivioZip::leggi fuori dalle voci");
  const VoceZip& v = s_->voci[indice];
  const std::string nome = utf8_ripara(v.nome);
  // These refusals and the cap below need only the directory, so they come before any read of the
  // entry.
  if ((v.flag & 0x0041) != 0 || v.metodo == 99) return zip_invalido("the entry \"" + nome + "\" is encrypted");
  if (!metodo_noto(v.metodo))
    return zip_invalido("the entry \"" + nome + "\" uses the unsupported compression method " +
                        std::to_string(v.metodo));
  if (v.dimensione > massimo) return troppo_grande(massimo);

  // The local header must agree with the central record on the name and the method.
  std::string locale(30, '\0');
  VLM_PROVA(leggi_esatto(s_->fd, locale.data(), locale.size(), v.offset_locale));
  if (zip_leggi32(locale, 0) != 0x04034b50) return zip_invalido("the entry \"" + nome + "\" has no local header");
  const std::uint64_t n_nome = zip_leggi16(locale, 26);
  const std::uint64_t n_extra = zip_leggi16(locale, 28);
  // The local header has its own name and extra lengths, and the extra field may differ from the
  // directory's: offset 100, name 8 and extra 28 put the data at 166.
  const std::uint64_t inizio = v.offset_locale + 30 + n_nome + n_extra;
  if (inizio > s_->inizio_directory || v.dimensione_compressa > s_->inizio_directory - inizio)
    return zip_invalido("the data of the entry \"" + nome + "\" lies outside the file");
  std::string nome_locale(static_cast<std::size_t>(n_nome), '\0');
  VLM_PROVA(leggi_esatto(s_->fd, nome_locale.data(), nome_locale.size(), v.offset_locale + 30));
  // The local sizes and CRC are not compared: they may be zero when a data descriptor follows the
  // data.
  if (nome_locale != v.nome || zip_leggi16(locale, 8) != v.metodo)
    return zip_invalido("the local header of the entry \"" + nome + "\" does not match its central record");

  std::string out;
  // The declared size is only a claim until the data is decoded, so at most 64 MiB is set aside at
  // once; an entry declaring 10 GiB grows past that only as bytes arrive.
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(v.dimensione, 64ull << 20)));
  Uscita uscita{out, massimo, v.dimensione, nome};
  if (v.metodo == 9) {
    VLM_PROVA(inflate64_decodifica(s_->fd, inizio, v.dimensione_compressa,
                                   [&](const char* p, std::size_t n) { return uscita.aggiungi(p, n); }));
  } else {
    VLM_PROVA(decodifica_con_archive(s_->fd, v, inizio, uscita));
  }
  // Only a shortfall can reach this test, as Uscita has already stopped any excess.
  if (out.size() != v.dimensione)
    return errore_da_io_testo("the entry \"" + nome + "\" has " + std::to_string(out.size()) +
                              " bytes, its directory record says " + std::to_string(v.dimensione));
  // crc32_z takes a size_t length, so an output of 4 GiB or more need not be split as it would for
  // crc32.
  const auto crc = static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(out.data()), out.size()));
  if (crc != v.crc32) return errore_da_io_testo("CRC-32 mismatch in the entry \"" + nome + "\"");
  return out;
}

Risultato<std::optional<std::string>> ArchivioZip::leggi_per_nome(std::string_view nome, std::uint64_t massimo) const {
  VLM_ASSEGNA(auto indice, trova(nome));
  // An absent entry gives an empty optional, an entry without content an optional that holds an
  // empty string.
  if (!indice) return std::optional<std::string>();
  VLM_ASSEGNA(auto byte, leggi(*indice, massimo));
  return std::optional<std::string>(std::move(byte));
}

std::string_view zip_nome_ultimo_componente(std::string_view nome) {
  // Both separators count on every platform, and a name that ends in one gives an empty view. The
  // result points into the characters of nome and must not outlive them.
  const auto p = nome.find_last_of("/\\");
  return p == std::string_view::npos ? nome : nome.substr(p + 1);
}

bool zip_nome_estensione_ammessa(std::string_view nome, std::span<const std::string_view> estensioni) {
  const auto ultimo = zip_nome_ultimo_componente(nome);
  // Only the last dot counts: a.tar.gz has the extension gz, so tar.gz in estensioni never
  // matches.
  const auto punto = ultimo.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return false;
  const auto ext = ultimo.substr(punto + 1);
  // Folds only A to Z, whatever the locale; other bytes must be equal.
  const auto minuscola = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (auto ammessa : estensioni) {
    if (ammessa.size() != ext.size()) continue;
    if (std::equal(ext.begin(), ext.end(), ammessa.begin(),
                   [&](char a, char b) { return minuscola(a) == minuscola(b); }))
      return true;
  }
  return false;
}

}  // namespace vlm
