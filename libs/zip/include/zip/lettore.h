#pragma once
// Reading ZIP archives that come from elsewhere.
//
// The central directory is scanned by this module itself: entry names are kept as the
// exact bytes of the archive (never turned into paths), Zip64 records are always read,
// and every offset and size is checked against the file before it is used. Entries are
// decompressed one at a time, on demand, into memory, with a cap on their output:
// libarchive decodes stored, Deflate, bzip2, LZMA, XZ, Zstandard and PPMd data; Deflate64
// (method 9) is decoded here. The CRC-32 of every entry read is checked.
//
// An expansion bomb is stopped by absolute bounds, never by the ratio of output to input
// (a legal file of repeated characters compresses a thousand times and more): the
// caller's cap on each entry, checked against the declared size before anything is
// inflated and again on the streamed output, and the entry's declared size itself, past
// which the streamed output is refused at once, so that the whole archive never gives
// more than the sizes its directory declares.
//
// Errors: "library.zip_invalid" {detail} for a file that is not a readable ZIP archive,
// a damaged directory, an encrypted entry, an unknown method or a name looked up that the
// archive holds twice; "io.error" {detail} for a failure of the file and for damaged
// compressed data, an output longer than declared or a CRC fault; "file.too_large" {max}
// for an entry past the caller's cap.
#include "core/risultato.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlm {

// Bounds that keep a hostile archive from taking the machine's memory or time.
struct OpzioniLetturaZip {
  std::uint64_t voci_massime = 100000;            // entries in the central directory
  std::uint64_t directory_massima = 64ull << 20;  // bytes of the central directory
};

// One entry of the central directory, as the archive records it (Zip64 values applied).
struct VoceZip {
  std::string nome;          // the exact bytes of the name
  std::uint16_t metodo = 0;  // compression method
  std::uint16_t flag = 0;    // general purpose bit flag
  std::uint32_t crc32 = 0;
  std::uint64_t dimensione_compressa = 0;
  std::uint64_t dimensione = 0;     // declared size of the output
  std::uint64_t offset_locale = 0;  // offset of the local header
};

class ArchivioZip {
 public:
  // Opens the file and reads its central directory. A file that cannot be opened or
  // read gives "io.error"; one that is not a ZIP archive within the bounds gives
  // "library.zip_invalid".
  static Risultato<ArchivioZip> apri(const std::filesystem::path& percorso, const OpzioniLetturaZip& opzioni = {});

  ArchivioZip(ArchivioZip&&) noexcept;
  ArchivioZip& operator=(ArchivioZip&&) noexcept;
  ~ArchivioZip();

  // The entries in the order of the central directory; a name may occur more than once.
  const std::vector<VoceZip>& voci() const;

  // The position in `voci()` of the entry named exactly `nome`: nothing when there is
  // none; "library.zip_invalid" when the archive holds that name twice.
  Risultato<std::optional<std::size_t>> trova(std::string_view nome) const;

  // The decompressed bytes of one entry, at most `massimo`: an entry that declares more
  // is refused before it is inflated, and one that gives more stops at `massimo` + 1
  // bytes, with "file.too_large" {max: massimo}; an entry that gives more than it
  // declares stops one byte past its declared size with "io.error".
  Risultato<std::string> leggi(std::size_t indice, std::uint64_t massimo) const;

  // `trova` then `leggi`: nothing when the archive has no entry of that name.
  Risultato<std::optional<std::string>> leggi_per_nome(std::string_view nome, std::uint64_t massimo) const;

 private:
  struct Stato;
  explicit ArchivioZip(std::unique_ptr<Stato> stato);
  std::unique_ptr<Stato> s_;
};

// The last component of an entry name: what follows the last '/' or '\' (the whole
// name when it has neither). For callers that turn a name into a file name.
std::string_view zip_nome_ultimo_componente(std::string_view nome);

// True when the last component of `nome` ends with "." followed by one of `estensioni`
// (given without the dot, compared without regard to ASCII letter case) and has
// something before that dot.
bool zip_nome_estensione_ammessa(std::string_view nome, std::span<const std::string_view> estensioni);

}  // namespace vlm
