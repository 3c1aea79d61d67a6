/*
 * Writes a ZIP archive in one forward pass: each entry is deflated from memory and appended
 * through an 8192-byte buffer to an atomic file. The running byte count in Stato gives each entry
 * its offset, and the remembered entries become the central directory. Calls go crea, then
 * aggiungi per entry, then chiudi once; conferma comes last, after the final flush. One timestamp,
 * given to crea, is stamped on every entry.
 */
#include "zip/scrittore.h"

#include "core/file.h"
#include "formato.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

namespace vlm {

namespace {

constexpr std::size_t dimensione_buffer = 8192;
// ZIP reserves this value in 32-bit fields to mean "look in the Zip64 field", so a real value
// equal to it counts as too large and the checks use >=.
constexpr std::uint64_t pieno32 = 0xffffffffull;

Errore zip_invalido(std::string dettaglio) {
  Errore e("library.zip_invalid");
  e.imposta("detail", std::move(dettaglio));
  return e;
}

struct VoceScritta {
  std::string nome;
  std::uint32_t crc32;
  std::uint64_t compressa;
  std::uint64_t dimensione;
  std::uint64_t offset;
};

// The cast matters where char is signed: 0xc3 would otherwise be negative and never reach 0x80.
bool ha_byte_alti(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  return false;
}

}  // namespace

// Takes text that begins like "2026-12-14T19:36:47" and ignores what follows, such as a fraction
// or zone. The length test comes first because the later indexing relies on it.
std::optional<DataOraZip> data_ora_zip_da_testo(std::string_view t) {
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  auto numero = [&](std::size_t da, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = da; i < da + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      out = out * 10 + (t[i] - '0');
    }
    return true;
  };
  DataOraZip d;
  if (!numero(0, 4, d.anno) || !numero(5, 2, d.mese) || !numero(8, 2, d.giorno) || !numero(11, 2, d.ora) ||
      !numero(14, 2, d.minuto) || !numero(17, 2, d.secondo))
    return std::nullopt;
  // The DOS date keeps the year in 7 bits counted from 1980, hence 2107 at most. Second 60 is
  // allowed for leap seconds and still fits once halved.
  if (d.anno < 1980 || d.anno > 2107 || d.mese < 1 || d.mese > 12 || d.giorno < 1 || d.giorno > 31 || d.ora > 23 ||
      d.minuto > 59 || d.secondo > 60)
    return std::nullopt;
  return d;
}

// The buffer is always the tail of what was written, so the file itself holds scritti -
// buffer.size() bytes.
struct ScrittoreZip::Stato {
  std::optional<FileAtomico> file;
  std::uint16_t ora_dos = 0;
  std::uint16_t data_dos = 0;
  std::string buffer;
  std::uint64_t scritti = 0;  // bytes handed to the file or the buffer
  std::vector<VoceScritta> voci;
  bool chiuso = false;

  Esito svuota() {
    VLM_PROVA(file->scrivi(buffer));
    buffer.clear();
    return successo();
  }

  // Flushes as soon as the buffer is full, so there is room on each pass. With 8000 bytes buffered
  // and 500 arriving, 192 are copied, the buffer is flushed and 308 stay.
  Esito scrivi(std::string_view b) {
    scritti += b.size();
    while (!b.empty()) {
      const std::size_t n = std::min(b.size(), dimensione_buffer - buffer.size());
      buffer.append(b.data(), n);
      b.remove_prefix(n);
      if (buffer.size() == dimensione_buffer) VLM_PROVA(svuota());
    }
    return successo();
  }
};

ScrittoreZip::ScrittoreZip(std::unique_ptr<Stato> stato) : s_(std::move(stato)) {}
// Defaulted here rather than in the class because unique_ptr needs the complete Stato to destroy
// it.
ScrittoreZip::ScrittoreZip(ScrittoreZip&&) noexcept = default;
ScrittoreZip& ScrittoreZip::operator=(ScrittoreZip&&) noexcept = default;
ScrittoreZip::~ScrittoreZip() = default;

Risultato<ScrittoreZip> ScrittoreZip::crea(const std::filesystem::path& destinazione, const DataOraZip& m) {
  auto s = std::make_unique<Stato>();
  // What killed exports left beside the destination goes with the next one.
  file_atomici_abbandonati_rimuovi(destinazione);
  auto file = FileAtomico::crea(destinazione);
  if (!file.ok()) return std::move(file).errore();
  s->file.emplace(std::move(file).valore());
  // DOS time has two-second steps: 05:06:07 packs as 5<<11 | 6<<5 | 3 and reads back as 05:06:06.
  s->ora_dos = static_cast<std::uint16_t>((m.ora << 11) | (m.minuto << 5) | (m.secondo / 2));
  s->data_dos = static_cast<std::uint16_t>(((m.anno - 1980) << 9) | (m.mese << 5) | m.giorno);
  s->buffer.reserve(dimensione_buffer);
  return ScrittoreZip(std::move(s));
}

Esito ScrittoreZip::aggiungi(std::string_view nome, std::string_view byte) {
  Stato& s = *s_;
  if (s.chiuso) invariante_violata("ScrittoreZip::aggiungi dopo chiudi");
  if (nome.size() > 0xffff) return zip_invalido("entry name longer than 65535 bytes");
  if (byte.size() >= pieno32) return zip_invalido("entry of 4 GiB or more");
  // The offset is taken before the header is written, so it points at the local header's
  // signature.
  VoceScritta v{std::string(nome),
                static_cast<std::uint32_t>(::crc32_z(0, reinterpret_cast<const Bytef*>(byte.data()), byte.size())), 0,
                byte.size(), s.scritti};
  // Bit 11 declares the name to be UTF-8; plain ASCII names leave it clear.
  const std::uint16_t flag = ha_byte_alti(nome) ? 0x0800 : 0;

  std::string h;
  zip_metti32(h, 0x04034b50);
  zip_metti16(h, 20);
  zip_metti16(h, flag);
  zip_metti16(h, 8);
  zip_metti16(h, s.ora_dos);
  zip_metti16(h, s.data_dos);
  zip_metti32(h, v.crc32);
  zip_metti32(h, 0);  // compressed size: filled in once known
  zip_metti32(h, static_cast<std::uint32_t>(v.dimensione));
  zip_metti16(h, static_cast<std::uint32_t>(nome.size()));
  zip_metti16(h, 0);
  h += nome;
  VLM_PROVA(s.scrivi(h));

  z_stream z{};
  // Negative window bits give a raw Deflate stream without the zlib wrapper, as ZIP requires.
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return zip_invalido("the compressor cannot start");
  struct Fine {
    z_stream* z;
    ~Fine() { deflateEnd(z); }
  } fine{&z};
  std::array<char, dimensione_buffer> uscita{};
  std::string_view resto = byte;
  int esito = Z_OK;
  const std::uint64_t inizio_dati = s.scritti;
  // Input goes in pieces of at most 1 GiB because avail_in is a uInt. Once the last piece is
  // handed over, Z_FINISH is passed until the stream ends; an empty entry starts with it and still
  // yields a valid short stream.
  do {
    if (z.avail_in == 0 && !resto.empty()) {
      const std::size_t n = std::min<std::size_t>(resto.size(), 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(resto.data()));
      z.avail_in = static_cast<uInt>(n);
      resto.remove_prefix(n);
    }
    z.next_out = reinterpret_cast<Bytef*>(uscita.data());
    z.avail_out = static_cast<uInt>(uscita.size());
    esito = deflate(&z, resto.empty() ? Z_FINISH : Z_NO_FLUSH);
    if (esito == Z_STREAM_ERROR) return zip_invalido("compression failed");
    VLM_PROVA(s.scrivi(std::string_view(uscita.data(), uscita.size() - z.avail_out)));
  } while (esito != Z_STREAM_END);
  v.compressa = s.scritti - inizio_dati;
  if (v.compressa >= pieno32) return zip_invalido("compressed entry of 4 GiB or more");

  // The compressed size goes into the local header already handed on.
  std::string campo;
  zip_metti32(campo, static_cast<std::uint32_t>(v.compressa));
  // The compressed size follows the signature (4), five 16-bit fields (10) and the CRC (4), so it
  // sits at byte 18.
  const std::uint64_t posizione = v.offset + 18;
  const std::uint64_t nel_file = s.scritti - s.buffer.size();
  // The field may be in the buffer, in the file or split between them. With 8192 bytes in the file
  // and the field at 8190, two bytes are on each side, so the buffer is flushed before patching
  // the file.
  if (posizione >= nel_file) {
    s.buffer.replace(static_cast<std::size_t>(posizione - nel_file), 4, campo);
  } else {
    VLM_PROVA(s.svuota());
    VLM_PROVA(s.file->scrivi_a(posizione, campo));
  }
  s.voci.push_back(std::move(v));
  return successo();
}

Esito ScrittoreZip::chiudi() {
  Stato& s = *s_;
  if (s.chiuso) invariante_violata("ScrittoreZip::chiudi due volte");
  const std::uint64_t inizio_directory = s.scritti;
  for (const auto& v : s.voci) {
    // Only the offset can need 64 bits, as aggiungi refuses sizes that large. Its extra field
    // takes 2 + 2 + 8 = 12 bytes.
    const bool offset64 = v.offset >= pieno32;
    const std::uint16_t flag = ha_byte_alti(v.nome) ? 0x0800 : 0;
    std::string c;
    zip_metti32(c, 0x02014b50);
    zip_metti16(c, 0x0300 | (offset64 ? 45 : 20));  // made by Unix
    zip_metti16(c, offset64 ? 45 : 20);
    zip_metti16(c, flag);
    zip_metti16(c, 8);
    zip_metti16(c, s.ora_dos);
    zip_metti16(c, s.data_dos);
    zip_metti32(c, v.crc32);
    zip_metti32(c, static_cast<std::uint32_t>(v.compressa));
    zip_metti32(c, static_cast<std::uint32_t>(v.dimensione));
    zip_metti16(c, static_cast<std::uint32_t>(v.nome.size()));
    zip_metti16(c, offset64 ? 12 : 0);
    zip_metti16(c, 0);
    zip_metti16(c, 0);
    zip_metti16(c, 0);
    zip_metti32(c, 0100644u << 16);  // a regular file, rw-r--r--
    zip_metti32(c, offset64 ? static_cast<std::uint32_t>(pieno32) : static_cast<std::uint32_t>(v.offset));
    c += v.nome;
    if (offset64) {
      zip_metti16(c, 0x0001);
      zip_metti16(c, 8);
      zip_metti64(c, v.offset);
    }
    VLM_PROVA(s.scrivi(c));
  }
  const std::uint64_t fine_directory = s.scritti;
  const std::uint64_t dim_directory = fine_directory - inizio_directory;
  const std::uint64_t n = s.voci.size();
  // Exactly 65535 entries still go without Zip64 records; one more brings them in.
  const bool zip64 = n > 0xffff || inizio_directory >= pieno32 || dim_directory >= pieno32;
  std::string f;
  if (zip64) {
    zip_metti32(f, 0x06064b50);
    // This size leaves out the signature and itself: 2 + 2 + 4 + 4 + 4 * 8 = 44.
    zip_metti64(f, 44);
    zip_metti16(f, 0x032d);
    zip_metti16(f, 45);
    zip_metti32(f, 0);
    zip_metti32(f, 0);
    zip_metti64(f, n);
    zip_metti64(f, n);
    zip_metti64(f, dim_directory);
    zip_metti64(f, inizio_directory);
    zip_metti32(f, 0x07064b50);
    zip_metti32(f, 0);
    // The Zip64 end record starts right where the directory ends, so that position is what the
    // locator stores.
    zip_metti64(f, fine_directory);
    zip_metti32(f, 1);
  }
  zip_metti32(f, 0x06054b50);
  zip_metti16(f, 0);
  zip_metti16(f, 0);
  zip_metti16(f, n > 0xffff ? 0xffff : static_cast<std::uint32_t>(n));
  zip_metti16(f, n > 0xffff ? 0xffff : static_cast<std::uint32_t>(n));
  zip_metti32(f, dim_directory >= pieno32 ? static_cast<std::uint32_t>(pieno32)
                                          : static_cast<std::uint32_t>(dim_directory));
  zip_metti32(f, inizio_directory >= pieno32 ? static_cast<std::uint32_t>(pieno32)
                                             : static_cast<std::uint32_t>(inizio_directory));
  zip_metti16(f, 0);
  VLM_PROVA(s.scrivi(f));
  VLM_PROVA(s.svuota());
  VLM_PROVA(s.file->conferma());
  s.chiuso = true;
  return successo();
}

}  // namespace vlm
