#include "progetto_controlli.h"

#include "db/migrazioni.h"
#include "db/schema_progetto.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace vlm {

Esito schema_oggetti_verifica(const Connessione& c, std::int64_t versione) {
  VLM_ASSEGNA(std::optional<std::string> estraneo,
              schema_estraneo_trova(c, MIGRAZIONI_PROGETTO(), versione, &SCHEMA_PROGETTO_INCORPORATO));
  if (!estraneo) return successo();
  Errore e("project.unexpected_schema");
  // A version between the known ones never existed: nothing to compare it with. The
  // version is also named as the object, the one parameter the message shows.
  if (estraneo->rfind("schema version ", 0) == 0) e = errore_con_numero(std::move(e), "version", versione);
  return errore_con_stringa(std::move(e), "object", *estraneo);
}

namespace {

Errore danno(std::string detail) { return errore_con_stringa(Errore("project.damaged"), "detail", std::move(detail)); }

std::uint32_t intero_be(const unsigned char* b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// The header of an SQLite file records its page size (offset 16) and, when the two
// change counters at 24 and 92 agree, its length in pages (offset 28).
Esito lunghezza_verifica(const std::filesystem::path& percorso) {
  std::FILE* f = std::fopen(percorso.c_str(), "rb");
  if (!f) return successo();  // opening will say what is wrong
  unsigned char h[100];
  const std::size_t letti = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  std::error_code ec;
  const auto lunghezza = std::filesystem::file_size(percorso, ec);
  if (ec || letti < sizeof h || std::memcmp(h, "SQLite format 3", 16) != 0) return successo();
  std::uint64_t pagina = (std::uint32_t{h[16]} << 8) | h[17];
  if (pagina == 1) pagina = 65536;
  if (pagina < 512 || (pagina & (pagina - 1)) != 0) return danno("the page size in the header is not valid");
  if (lunghezza % pagina != 0) return danno("the file does not end at a page boundary: it was cut short");
  const std::uint64_t pagine = intero_be(h + 28);
  if (intero_be(h + 24) == intero_be(h + 92) && pagine * pagina > lunghezza)
    return danno("the file is shorter than its header records: it was cut short");
  return successo();
}

}  // namespace

Esito lunghezza_file_verifica(const std::filesystem::path& percorso) { return lunghezza_verifica(percorso); }

Esito integrita_verifica(const Connessione& c, const std::filesystem::path& percorso) {
  VLM_PROVA(lunghezza_verifica(percorso));
  VLM_ASSEGNA(Istruzione s, Istruzione::prepara(c, "PRAGMA quick_check(1)"));
  VLM_ASSEGNA(bool riga, s.passo());
  if (!riga) return danno("no answer from the integrity check");
  std::string esito = s.testo(0);
  if (esito != "ok") return danno(esito);
  return successo();
}

Esito scrivibile_verifica(const Connessione& c, const std::filesystem::path& percorso) {
  // SQLite falls back to reading only when the file cannot be opened for writing; and a
  // folder that cannot be written holds no journal, so no write could commit either.
  const std::filesystem::path cartella = percorso.has_parent_path() ? percorso.parent_path() : ".";
  if (sqlite3_db_readonly(c.handle(), "main") == 1 || ::access(percorso.c_str(), W_OK) != 0 ||
      ::access(cartella.c_str(), W_OK | X_OK) != 0) {
    return errore_con_stringa(Errore("project.read_only"), "path", utf8_ripara(percorso.string()));
  }
  return successo();
}

std::optional<Errore> errore_danno(const Connessione& c) {
  if (!c) return std::nullopt;
  const int codice = sqlite3_extended_errcode(c.handle()) & 0xFF;
  if (codice != SQLITE_CORRUPT && codice != SQLITE_NOTADB) return std::nullopt;
  return errore_con_stringa(Errore("project.damaged"), "detail", sqlite3_errmsg(c.handle()));
}

}  // namespace vlm
