/*
 * Checks the store that keeps file contents in the project database under their SHA-256, and the
 * rules that a file's name, extension and size must meet. The tests that need a database each
 * migrate a project file in a temporary folder of their own, so no rows pass from one to another.
 * What is saved through one function is then read back through another or counted with plain SQL,
 * so that a wrong row shows even when the call succeeds. Refusals are compared by error key,
 * mostly with the parameters as JSON text, which fixes what the user is told as well as the
 * refusal itself.
 */
#include "db/blob.h"

#include "prova/progetto.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

using namespace vlm;

namespace {

using prove::conta;
using prove::errore_testo;
using prove::file_progetto_migrato;

}  // namespace

TEST(Blob, SameBytesAreStoredOnceAndKeepTheirFirstType) {
  // The folder is declared before the connection, so it is destroyed after it: the database is
  // closed by the time its folder goes.
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  // The explicit length carries the bytes past the embedded NUL; built from the bare literal, the
  // string would end after the 8 bytes of "%PDF-1.7".
  const std::string byte("%PDF-1.7\0\x01\xff binario", 18);
  // The same bytes come in under two names with different types. The hash alone identifies them,
  // so the second save returns the first hash, adds no row and leaves the type at application/pdf
  // instead of text/plain.
  auto h1 = blob_salva(c, "a.pdf", byte);
  auto h2 = blob_salva(c, "b.txt", byte);
  ASSERT_TRUE(h1.ok() && h2.ok());
  EXPECT_EQ(*h1, *h2);
  EXPECT_EQ(*h1, sha256_hex(byte));
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM blob"), 1);
  auto s = Istruzione::prepara(c, "SELECT mime, size FROM blob");
  ASSERT_TRUE(s->passo().valore());
  EXPECT_EQ(s->testo(0), "application/pdf");
  EXPECT_EQ(s->intero(1), 18);

  // Read back byte for byte (embedded NUL included).
  auto letto = blob_leggi(c, *h1);
  ASSERT_TRUE(letto.ok());
  EXPECT_EQ(*letto, byte);
  EXPECT_TRUE(blob_esiste(c, *h1).valore());

  // Zero bytes are content like any other.
  auto vuoto = blob_salva(c, "vuoto.txt", "");
  ASSERT_TRUE(vuoto.ok());
  EXPECT_EQ(*vuoto, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(blob_leggi(c, *vuoto).valore(), "");
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM blob WHERE size = 0"), 1);
}

TEST(Blob, VerifiedStoreComparesTheAnnouncedHashExactly) {
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  const std::string byte = "contenuto";
  const std::string giusto = sha256_hex(byte);
  std::string maiuscolo = giusto;
  // Upper case spells the same digest with other characters, so the refusal below shows that the
  // announced hash is compared as text, without folding case.
  std::transform(maiuscolo.begin(), maiuscolo.end(), maiuscolo.begin(), [](char ch) { return std::toupper(ch); });

  auto r = blob_salva_verificato(c, "x.txt", maiuscolo, byte);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(errore_testo(r.errore()), R"({"key":"file.hash_mismatch","params":{"sha256":")" + maiuscolo + "\"}}");
  // The mismatch is found before anything is kept: a refused save leaves no row behind.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM blob"), 0);

  ASSERT_TRUE(blob_salva_verificato(c, "x.txt", giusto, byte).ok());
  EXPECT_EQ(blob_leggi(c, giusto).valore(), byte);
}

TEST(Blob, MissingContentIsReportedAndListed) {
  prove::CartellaTemporanea dir;
  auto c = file_progetto_migrato(dir);
  const std::string presente = blob_salva(c, "logo.png", "png").valore();
  // Has the 64 characters of a SHA-256 in hex, but no content was ever saved under it.
  const std::string mancante(64, 'a');
  const std::string mancante_logo(64, 'b');

  auto r = blob_leggi(c, mancante);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(errore_testo(r.errore()), R"({"key":"file.content_missing","params":{"sha256":")" + mancante + "\"}}");
  EXPECT_FALSE(blob_esiste(c, mancante).valore());

  ASSERT_TRUE(c.esegui("INSERT INTO document_category (global_uid, name) VALUES ('g-cat', 'C')").ok());
  // Two documents name the same missing file, one names present content.
  for (auto [n, h] : {std::pair{"1", mancante}, {"2", mancante}, {"3", presente}}) {
    // Category 1 is the row inserted just above, which gets its id from the database.
    auto esito = comando_esegui(c,
                                "INSERT INTO document (global_uid, document_number, title, document_type, category_id, "
                                "file_sha256, revision_date, created_at, updated_at) "
                                "VALUES (?1, ?2, 'T', 'report', 1, ?3, '2024-01-01', 't', 't')",
                                {ValoreSql::di_testo(std::string("g-doc") + n),
                                 ValoreSql::di_testo(std::string("D") + n), ValoreSql::di_testo(h)});
    ASSERT_TRUE(esito.ok()) << errore_testo(esito.errore());
  }
  // An ASSERT inside a lambda leaves only the lambda, so a failed insert is recorded while the
  // test goes on. The group is part of global_uid because both settings below share one key.
  auto impostazione = [&](const char* chiave, const std::string& valore, const char* gruppo) {
    auto e = comando_esegui(c, "INSERT INTO setting (global_uid, config_type, key, value) VALUES (?1, ?2, ?3, ?4)",
                            {ValoreSql::di_testo(std::string("g-") + gruppo + chiave), ValoreSql::di_testo(gruppo),
                             ValoreSql::di_testo(chiave), ValoreSql::di_testo(valore)});
    ASSERT_TRUE(e.ok()) << errore_testo(e.errore());
  };
  // An empty value means that no logo is set and must not turn up in the list as a missing file.
  impostazione("logo_sha256", "", "report");
  impostazione("logo_sha256", mancante_logo, "general");  // not the report logo

  auto elenco = blob_referenziati(c);
  ASSERT_TRUE(elenco.ok()) << errore_testo(elenco.errore());
  // Two documents name this hash, yet it is listed once; the hash whose content is present is left
  // out, and so is the logo of the general group.
  EXPECT_EQ(*elenco, std::vector<std::string>{mancante});

  // The report setting now takes the hash that the general one already held, and only this makes
  // it count as missing.
  ASSERT_TRUE(c.esegui("UPDATE setting SET value = '" + mancante_logo + "' WHERE config_type = 'report'").ok());
  auto dopo = blob_referenziati(c).valore();
  // Sorted first, so that the test does not depend on the order in which the hashes are returned.
  std::sort(dopo.begin(), dopo.end());
  EXPECT_EQ(dopo, (std::vector<std::string>{mancante, mancante_logo}));
}

TEST(Blob, TypesAndUploadRulesFollowTheExtension) {
  struct Caso {
    const char* nome;
    const char* mime;
    bool caricabile;
  };
  // Only what follows the last dot counts, in any case: "doppio.pdf.exe" is judged as exe, and
  // "pdf" without a dot has no extension. The type does not decide the upload, since dwg and dxf
  // files are accepted with the same generic type that refused names get.
  const Caso casi[] = {
      {"a.PDF", "application/pdf", true},
      {"report.pdf", "application/pdf", true},
      {"REPORT.PDF", "application/pdf", true},
      {"foto.Jpeg", "image/jpeg", true},
      {"foto.jpg", "image/jpeg", true},
      {"tabella.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", true},
      {"note.txt", "text/plain", true},
      {"dati.csv", "text/csv", true},
      {"drawing.dwg", "application/octet-stream", true},
      {"pianta.DXF", "application/octet-stream", true},
      {"x.tar.gz", "application/octet-stream", false},
      {"archive.tar.gz", "application/octet-stream", false},
      {"senza_estensione", "application/octet-stream", false},
      {"finisce.", "application/octet-stream", false},
      {"", "application/octet-stream", false},
      {"pdf", "application/octet-stream", false},
      {"doppio.pdf.exe", "application/octet-stream", false},
  };
  for (const auto& k : casi) {
    SCOPED_TRACE(k.nome);
    EXPECT_EQ(mime_da_nome(k.nome), k.mime);
    // Ten bytes are far below the size limit, so the name alone decides.
    auto r = file_caricabile_verifica(k.nome, 10);
    EXPECT_EQ(r.ok(), k.caricabile);
    if (!r.ok()) {
      EXPECT_EQ(errore_testo(r.errore()),
                std::string(R"({"key":"file.extension_not_allowed","params":{"name":")") + k.nome + "\"}}");
    }
  }
}

TEST(Blob, AFileNameWithAControlCharacterIsRefusedWholeBeforeItsExtension) {
  using namespace std::string_literals;
  // Each name ends in .pdf, so only the control character can cause the refusal. The message shows
  // U+FFFD (bytes EF BF BD) in its place, one for the whole character: the two bytes C2 85 become
  // a single mark. The s suffix keeps the name past its NUL, and the split literal stops the b of
  // "b.pdf" from being read as a further hex digit of the escape.
  struct Caso {
    std::string nome;
    const char* mostrato;
  } casi[] = {
      {"evil.sh\0.pdf"s, "evil.sh\xEF\xBF\xBD.pdf"},
      {"a\nb.pdf",
       "a\xEF\xBF\xBD"
       "b.pdf"},
      {"\x1B[2J.pdf", "\xEF\xBF\xBD[2J.pdf"},
      {"x\x7F.pdf", "x\xEF\xBF\xBD.pdf"},
      {"c1\xC2\x85.pdf", "c1\xEF\xBF\xBD.pdf"},  // U+0085, next line
  };
  for (const auto& k : casi) {
    auto r = file_caricabile_verifica(k.nome, 10);
    ASSERT_FALSE(r.ok()) << k.mostrato;
    EXPECT_EQ(errore_testo(r.errore()),
              std::string(R"({"key":"file.invalid_name","params":{"name":")") + k.mostrato + "\"}}");
  }
  // Letters beyond ASCII are no control characters.
  EXPECT_TRUE(file_caricabile_verifica("relazione \xC3\xA8 \xC2\xA9.pdf", 10).ok());
  // The check of the name alone asks for no extension; that demand belongs to the upload check.
  EXPECT_TRUE(nome_file_verifica("senza estensione").ok());
}

TEST(Blob, UploadSizeLimitIsInclusiveAndComesAfterTheExtension) {
  // 209715200 bytes are 200 MiB (200 * 1024 * 1024), the largest size accepted.
  EXPECT_TRUE(file_caricabile_verifica("a.pdf", 209715200).ok());
  EXPECT_TRUE(file_caricabile_verifica("a.pdf", 0).ok());
  auto r = file_caricabile_verifica("a.pdf", 209715201);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(errore_testo(r.errore()), R"({"key":"file.too_large","params":{"max":209715200}})");
  // The largest 64-bit size must still compare as too large and not wrap to a small or negative
  // number.
  EXPECT_EQ(file_caricabile_verifica("a.pdf", UINT64_MAX).errore().key(), "file.too_large");
  // Both rules are broken here, and the extension is the one reported.
  EXPECT_EQ(file_caricabile_verifica("a.exe", 209715201).errore().key(), "file.extension_not_allowed");
}

TEST(Blob, LocalFileIsReadWithinTheUploadLimitAndOnlyWhenRegular) {
  prove::CartellaTemporanea dir;
  const std::string byte("a\0b", 3);
  {
    // The byte FF is never valid in UTF-8. The file is still opened by its raw name, while the
    // name handed back carries U+FFFD instead.
    std::ofstream f(dir / "Relazione \xff.pdf", std::ios::binary);
    f << byte;
  }
  auto letto = file_locale_leggi(dir / "Relazione \xff.pdf");
  ASSERT_TRUE(letto.ok());
  EXPECT_EQ(letto->nome, "Relazione \xEF\xBF\xBD.pdf");
  EXPECT_EQ(letto->contenuto, byte);

  // At the limit passes, one byte more is refused before anything is read: the file
  // is sparse, so its size costs no disk.
  std::ofstream(dir / "grande.pdf").close();
  std::filesystem::resize_file(dir / "grande.pdf", FILE_DIMENSIONE_MASSIMA + 1);
  EXPECT_EQ(prove::errore_di(file_locale_leggi(dir / "grande.pdf")),
            R"({"key":"file.too_large","params":{"max":209715200}})");
  // Shrunk by one byte to the exact limit, the file is now read whole, so this step holds 200 MiB
  // in memory.
  std::filesystem::resize_file(dir / "grande.pdf", FILE_DIMENSIONE_MASSIMA);
  auto al_limite = file_locale_leggi(dir / "grande.pdf");
  ASSERT_TRUE(al_limite.ok());
  EXPECT_EQ(al_limite->contenuto.size(), FILE_DIMENSIONE_MASSIMA);

  // Paths without a last component, folders, pipes and missing files.
  std::filesystem::create_directory(dir / "cartella");
  // Nothing ever writes to this pipe, so an open that waits for a writer would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "tubo.pdf").c_str(), 0600), 0);
  // A path ending in ".." or in a slash names no file and is refused as a path; the others have a
  // usable last component and fail as input errors.
  const struct {
    std::filesystem::path percorso;
    const char* chiave;
  } casi[] = {
      {dir / "cartella" / "..", "file.invalid_path"},
      {dir.percorso().string() + "/", "file.invalid_path"},
      {dir / "cartella", "io.error"},
      {dir / "tubo.pdf", "io.error"},
      {dir / "assente.pdf", "io.error"},
  };
  for (const auto& c : casi) {
    auto r = file_locale_leggi(c.percorso);
    ASSERT_FALSE(r.ok()) << c.percorso;
    EXPECT_EQ(r.errore().key(), c.chiave) << c.percorso;
  }
}
