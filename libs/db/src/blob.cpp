/*
 * Keeps file contents in the `blob` table under the SHA-256 of their bytes, and checks names and
 * sizes before a file is taken in. The extension drives both the admission check and the stored
 * MIME type; the bytes themselves are not inspected. Both save functions hash the content first
 * and share one insert, while reads look a content up by its hash. Files on disk are loaded
 * separately, and nothing there writes to the database.
 */
#include "db/blob.h"

#include "core/file.h"
#include "core/json.h"
#include "core/tempo.h"
#include "core/testo.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace vlm {

namespace {

struct TipoMime {
  std::string_view estensione;
  std::string_view mime;
};

// Keys are lower case and without the dot, because the look-up compares them exactly with what
// estensione_da_nome returns.
constexpr TipoMime TIPI_MIME[] = {
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"txt", "text/plain"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
};

constexpr std::string_view MIME_GENERICO = "application/octet-stream";

}  // namespace

// Entries must be lower case to match. The list is wider than the MIME table: "dwg" and "dxf" are
// admitted but get the generic type.
const std::vector<std::string_view>& ESTENSIONI_AMMESSE() {
  static const std::vector<std::string_view> v{"pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx",
                                               "dwg", "dxf", "png",  "jpg", "jpeg", "txt", "csv"};
  return v;
}

std::string sha256_hex(std::string_view byte) { return sha256_esadecimale(byte); }

// Works on the text alone and treats both slash styles as separators, whatever the platform.
// "C:\docs\a.pdf" gives "a.pdf", and "a/./" gives "a". A name with no usable last part, such as
// "", "C:" or "x/..", becomes "file".
std::string nome_file_finale(std::string_view nome) {
  std::string_view resto = nome;
  // A drive prefix may stand without a separator: "C:a.pdf" would otherwise keep its "C:".
  if (resto.size() >= 2 && resto[1] == ':' &&
      ((resto[0] >= 'A' && resto[0] <= 'Z') || (resto[0] >= 'a' && resto[0] <= 'z')))
    resto.remove_prefix(2);
  for (;;) {
    while (!resto.empty() && (resto.back() == '/' || resto.back() == '\\')) resto.remove_suffix(1);
    if (resto.empty()) return "file";
    auto pos = resto.find_last_of("/\\");
    std::string_view ultimo = pos == std::string_view::npos ? resto : resto.substr(pos + 1);
    if (ultimo == "..") return "file";
    if (ultimo != ".") return std::string(ultimo);
    // A "." part names nothing, so the search goes on with what precedes it; the text shrinks at
    // each pass, which ends the loop.
    resto = pos == std::string_view::npos ? std::string_view{} : resto.substr(0, pos);
  }
}

// Takes what follows the last dot, with ASCII letters lowered: "a.tar.GZ" gives "gz", ".pdf" gives
// "pdf", and "a." or "a" gives an empty text.
std::string estensione_da_nome(std::string_view nome) {
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto + 1 == nome.size()) return {};
  std::string e(nome.substr(punto + 1));
  for (char& ch : e)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return e;
}

std::string_view mime_da_nome(std::string_view nome) {
  const std::string e = estensione_da_nome(nome);
  for (const auto& t : TIPI_MIME)
    if (t.estensione == e) return t.mime;
  return MIME_GENERICO;
}

// Refuses control characters and returns the name in the error with each one replaced, so that the
// message can be displayed. An empty name passes here and is stopped by the extension check in
// file_caricabile_verifica.
Esito nome_file_verifica(std::string_view nome) {
  std::string mostrato;
  bool controlli = false;
  for (std::size_t i = 0; i < nome.size(); ++i) {
    const auto b = static_cast<unsigned char>(nome[i]);
    const bool c0 = b < 0x20 || b == 0x7F;
    // U+0080 to U+009F are two bytes in UTF-8, C2 then 80 to 9F. Both must be tested, since C2
    // also begins printable characters such as C2 A9.
    const bool c1 = b == 0xC2 && i + 1 < nome.size() && static_cast<unsigned char>(nome[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(nome[i + 1]) <= 0x9F;
    if (c0 || c1) {
      controlli = true;
      mostrato += "\xEF\xBF\xBD";  // U+FFFD in its place
      // Skips the second byte of the pair, which would otherwise be copied alone as broken UTF-8.
      if (c1) ++i;
    } else {
      mostrato += static_cast<char>(b);
    }
  }
  if (!controlli) return successo();
  return errore_con_stringa(Errore("file.invalid_name"), "name", utf8_ripara(mostrato));
}

// Reports the first failure in the order name, extension, size. A file of exactly the maximum size
// is accepted.
Esito file_caricabile_verifica(std::string_view nome, std::uint64_t dimensione) {
  VLM_PROVA(nome_file_verifica(nome));
  const std::string e = estensione_da_nome(nome);
  bool ammessa = false;
  if (!e.empty())
    for (auto a : ESTENSIONI_AMMESSE())
      if (a == e) ammessa = true;
  if (!ammessa) return errore_con_testo(Errore("file.extension_not_allowed"), "name", nome);
  if (dimensione > FILE_DIMENSIONE_MASSIMA)
    return errore_con_numero(Errore("file.too_large"), "max", static_cast<std::int64_t>(FILE_DIMENSIONE_MASSIMA));
  return successo();
}

namespace {

// Stores the content under its hash, already computed by the caller.
Esito blob_salva_con_hash(const Connessione& c, std::string_view nome, const std::string& hash,
                          std::string_view contenuto) {
  // A row that conflicts with a stored one is skipped without an error, so saving the same content
  // again under another name keeps the first MIME type and creation time.
  VLM_PROVA(
      comando_esegui(c,
                     "INSERT OR IGNORE INTO blob (sha256, size, mime, content, created_at) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     {ValoreSql::di_testo(hash), ValoreSql::di_intero(static_cast<std::int64_t>(contenuto.size())),
                      ValoreSql::di_testo(std::string(mime_da_nome(nome))), ValoreSql::di_blob(std::string(contenuto)),
                      ValoreSql::di_testo(adesso_testo())}));
  return successo();
}

}  // namespace

Risultato<std::string> blob_salva(const Connessione& c, std::string_view nome, std::string_view contenuto) {
  std::string hash = sha256_hex(contenuto);
  VLM_PROVA(blob_salva_con_hash(c, nome, hash, contenuto));
  return hash;
}

Esito blob_salva_verificato(const Connessione& c, std::string_view nome, std::string_view sha256_annunciato,
                            std::string_view contenuto) {
  const std::string hash = sha256_hex(contenuto);
  // The comparison comes before the insert, so mismatched content never reaches the table. It is
  // exact, letter case included.
  if (hash != sha256_annunciato) return errore_con_testo(Errore("file.hash_mismatch"), "sha256", sha256_annunciato);
  return blob_salva_con_hash(c, nome, hash, contenuto);
}

Risultato<std::string> blob_leggi(const Connessione& c, std::string_view sha256) {
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "SELECT content FROM blob WHERE sha256 = ?1"));
  VLM_PROVA(s.lega(1, ValoreSql::di_testo(std::string(sha256))));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return errore_con_testo(Errore("file.content_missing"), "sha256", sha256);
  // The bytes as stored, whatever storage class the value has.
  const void* p = sqlite3_column_blob(s.handle(), 0);
  // Asked after the pointer, because fetching the blob may convert the value and change its
  // length. SQLite gives a null pointer for an empty blob, which becomes an empty string. The
  // bytes are copied because the pointer dies with the statement.
  const int n = sqlite3_column_bytes(s.handle(), 0);
  return std::string(static_cast<const char*>(p), p ? static_cast<std::size_t>(n) : 0);
}

Risultato<bool> blob_esiste(const Connessione& c, std::string_view sha256) {
  VLM_ASSEGNA(std::int64_t n, intero_seleziona(c, "SELECT COUNT(*) FROM blob WHERE sha256 = ?1",
                                               {ValoreSql::di_testo(std::string(sha256))}));
  return n > 0;
}

// Returns the hashes that documents, attachments and the report logo refer to but that have no row
// in `blob`, not every referenced hash. UNION lists a hash once even when several rows share it;
// the order is unspecified.
Risultato<std::vector<std::string>> blob_referenziati(const Connessione& c) {
  VLM_ASSEGNA(Istruzione s,
              Istruzione::prepara(c,
                                  "SELECT h FROM ("
                                  "SELECT file_sha256 AS h FROM document WHERE file_sha256 IS NOT NULL "
                                  "UNION SELECT file_sha256 FROM srs_attachment WHERE file_sha256 IS NOT NULL "
                                  "UNION SELECT value FROM setting WHERE config_type = 'report' "
                                  "AND key = 'logo_sha256' AND value <> '') "
                                  "WHERE NOT EXISTS (SELECT 1 FROM blob b WHERE b.sha256 = h)"));
  std::vector<std::string> out;
  VLM_PROVA(s.per_riga([&] { out.push_back(s.testo(0)); }));
  return out;
}

Risultato<FileLocale> file_locale_leggi(const std::filesystem::path& percorso) {
  struct stat st {};
  if (::stat(percorso.c_str(), &st) != 0) return errore_da_io_errno(errno);
  // Checked from the file's metadata so that an oversized file is refused before reading. The read
  // below applies the limit again, as the file can grow in between.
  if (static_cast<std::uint64_t>(st.st_size) > FILE_DIMENSIONE_MASSIMA)
    return errore_con_numero(Errore("file.too_large"), "max", static_cast<std::int64_t>(FILE_DIMENSIONE_MASSIMA));
  const std::string ultimo = percorso.filename().string();
  if (ultimo.empty() || ultimo == "." || ultimo == "..") return Errore("file.invalid_path");
  FileLocale f;
  f.nome = utf8_ripara(ultimo);
  VLM_ASSEGNA(f.contenuto, file_leggi_limitato(percorso, FILE_DIMENSIONE_MASSIMA));
  return f;
}

}  // namespace vlm
