/*
 * Follows an exported zip from opening to its two uses, the building of a new project file and the
 * preview. The tests write small archives into the fixture's directory, run the import on them and
 * check the resulting database, the error key or the warnings. Folder listings taken around a call
 * show that no working file stays behind. Where a failure has to happen in the middle of a build,
 * a callback given to quorvan_file_costruisci causes it on the open connection.
 */
#include "core/file.h"
#include "db/blob.h"
#include "importa_prova.h"
#include "zip/scrittore.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vlm;
using namespace vlm::prove;

namespace {

// Returns void because the ASSERT macros need it. A failed assertion leaves only this helper, and
// the calling test runs on. Entry names are passed on as given, so a test can ask for backslashes
// or "..".
void zip_crea(const std::filesystem::path& p, const std::vector<std::pair<std::string, std::string>>& voci) {
  auto z = ScrittoreZip::crea(p, DataOraZip{});
  ASSERT_TRUE(z.ok());
  for (const auto& [nome, byte] : voci) ASSERT_TRUE(z->aggiungi(nome, byte).ok());
  ASSERT_TRUE(z->chiudi().ok());
}

// Sorted because directory_iterator gives the entries in no fixed order, and the tests compare
// whole lists.
std::vector<std::string> cartella_elenco(const std::filesystem::path& p) {
  std::vector<std::string> nomi;
  for (const auto& e : std::filesystem::directory_iterator(p)) nomi.push_back(e.path().filename().string());
  std::sort(nomi.begin(), nomi.end());
  return nomi;
}

// The two hazards share the code HZ001, so the import has to renumber one and raise a warning.
// "se" becomes a user without a password. The comparison of preview and import therefore has
// warnings and users to work on.
const char* DATI = R"({"project":{"name":"Plant","project_code":"PL-1","safety_engineer":"se"},
  "hazards":[{"hazard_id":"HZ001","title":"A","severity":2,"likelihood":2},{"hazard_id":"HZ001","title":"B","severity":1,"likelihood":1}]})";

class Archivio : public ProgettoImport {};

}  // namespace

// Goes through three stages: a file that is no zip fails on opening, a zip without the data file
// at its root opens but fails on reading, and a good one gives its project name.
TEST_F(Archivio, OpeningAndReadingTheDataFile) {
  std::ofstream(dir / "testo.zip") << "not a zip";
  auto r = export_apri_zip(dir / "testo.zip");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "quorvan.zip_invalid");
  EXPECT_TRUE(r.errore().params().count("detail"));

  // The data file lies under "export/", not at the root. The archive itself is sound, so the error
  // comes from export_leggi_dati and not from the opening.
  zip_crea(dir / "cartella.zip", {{"export/project_data.json", R"({"project":{}})"}});
  auto a = export_apri_zip(dir / "cartella.zip");
  ASSERT_TRUE(a.ok());
  auto d = export_leggi_dati(*a);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.errore().key(), "quorvan.not_an_export");

  zip_crea(dir / "buono.zip", {{"project_data.json", R"({"project":{"name":"N"}})"}});
  auto b = export_apri_zip(dir / "buono.zip");
  ASSERT_TRUE(b.ok());
  auto dati = export_leggi_dati(*b);
  ASSERT_TRUE(dati.ok());
  EXPECT_EQ(export_intestazione_leggi(*dati).name, "N");
}

// Attachments: the limit holds at N and N+1 bytes; names are reduced to their last
// component and only the allowed types are stored; equal contents are stored once.
TEST_F(Archivio, AttachmentsReadWithinTheirLimitAndTypes) {
  // Exactly the limit of 100 bytes passed below; big.pdf has 101 and is the first size refused.
  const std::string pdf(100, 'x');
  zip_crea(dir / "a.zip", {{"project_data.json", "{\"project\":{}}"},
                           {"files/a.pdf", pdf},
                           {"files/b.PDF", pdf},
                           {"files/big.pdf", std::string(101, 'y')},
                           {"files/run.sh", "echo"},
                           {"files/noext", "z"},
                           {"..\\..\\evil.txt", "t"}});
  auto z = export_apri_zip(dir / "a.zip");
  ASSERT_TRUE(z.ok());
  ArchivioExport zip = std::move(z).valore();
  Json dati = Json::object();
  auto a = amministratore_carica(conn);
  StatoImport s(*a, "now", conn, dati, zip);
  // The blobs stored from here on belong to this transaction, and the ROLLBACK near the end drops
  // them.
  ASSERT_TRUE(conn.esegui("BEGIN").ok());
  struct Caso {
    const char* percorso;
    std::optional<std::string> nome;  // none: not read, with the warning
    const char* avviso;
  } casi[] = {
      {"files/a.pdf", "a.pdf", ""},
      {"files/b.PDF", "b.PDF", ""},
      {"files/big.pdf", std::nullopt, "file_too_large"},
      {"files/run.sh", std::nullopt, "file_type_not_allowed"},
      {"files/noext", std::nullopt, "file_type_not_allowed"},
      {"files\\a.pdf", std::nullopt, "file_missing"},
      {"..\\..\\evil.txt", "evil.txt", ""},
  };
  // A refused attachment is not an error: the result is ok but empty, and exactly one warning is
  // added. An accepted one adds none. Entries are looked up by their exact name, so "files\a.pdf"
  // is missing although "files/a.pdf" exists, while the evil.txt entry is found under its full
  // stored name and only then shortened.
  for (const auto& c : casi) {
    const std::size_t prima = s.avvisi.size();
    auto r = import_allegato_leggi(s, "DOC-1", c.percorso, 100);
    ASSERT_TRUE(r.ok()) << c.percorso;
    ASSERT_EQ(r->has_value(), c.nome.has_value()) << c.percorso;
    if (c.nome) {
      EXPECT_EQ((*r)->nome, *c.nome);
      EXPECT_EQ(s.avvisi.size(), prima);
      continue;
    }
    ASSERT_EQ(s.avvisi.size(), prima + 1) << c.percorso;
    // Compared as whole text, which also fixes the order of the parameters. The path appears as it
    // was asked for, not reduced to its last component.
    EXPECT_EQ(json_scrivi(problema_import_json(s.avvisi.back())),
              std::string(R"({"chiave":"quorvan.warning.)") + c.avviso +
                  R"(","parametri":{"code":"DOC-1","entity":"document","path":)" + json_scrivi(Json(c.percorso)) +
                  "}}");
  }
  auto a1 = import_allegato_leggi(s, "D", "files/a.pdf", 100);
  EXPECT_EQ((*a1)->sha256, sha256_hex(pdf));
  EXPECT_EQ((*a1)->dimensione, 100u);
  EXPECT_EQ(righe("SELECT COUNT(*) FROM blob WHERE sha256 = '" + sha256_hex(pdf) + "'"), J("[[1]]"));
  // Four reads have succeeded, but three of them had the same 100 bytes. That leaves one row for
  // those and one for evil.txt.
  EXPECT_EQ(righe("SELECT COUNT(*) FROM blob"), J("[[2]]"));
  // The preview hashes and stores nothing.
  ASSERT_TRUE(conn.esegui("DELETE FROM blob").ok());
  // With this switch off, the read still returns the hash, and the emptied blob table has to stay
  // empty.
  s.salva_allegati = false;
  auto p = import_allegato_leggi(s, "D", "files/a.pdf", 100);
  EXPECT_EQ((*p)->sha256, sha256_hex(pdf));
  EXPECT_EQ(righe("SELECT COUNT(*) FROM blob"), J("[[0]]"));
  ASSERT_TRUE(conn.esegui("ROLLBACK").ok());
  // The attachments' own limit: exactly 200 MiB passes.
  EXPECT_EQ(LIMITE_ALLEGATO_EXPORT, 209715200u);
}

TEST_F(Archivio, TheNewFileIsBuiltAsideAndPutInPlace) {
  zip_crea(dir / "plant.zip", {{"project_data.json", DATI}});
  auto e = quorvan_file_costruisci(dir / "plant.zip", dir / "plant.velmaro", OpzioniImport{});
  ASSERT_TRUE(e.ok()) << json_scrivi(errore_json(e.errore()));
  EXPECT_FALSE(e->versionUid.empty());
  EXPECT_EQ(e->utentiSenzaPassword, (std::vector<std::string>{"se"}));
  // p.velmaro was there before the build. Only the destination is new, so the private file used
  // while building is gone.
  EXPECT_EQ(cartella_elenco(dir.percorso()), (std::vector<std::string>{"p.velmaro", "plant.velmaro", "plant.zip"}));
  auto c = progetto_apri_db(dir / "plant.velmaro");
  ASSERT_TRUE(c.ok());
  auto q = Istruzione::prepara(*c, "SELECT message, author FROM version");
  // The first step must give a row and the one after the two checks must give none, which proves
  // there is exactly one version.
  ASSERT_TRUE(q.ok() && *q->passo());
  EXPECT_EQ(q->testo(0), "Import from Quorvan");
  EXPECT_EQ(q->testo(1), "Administrator");
  EXPECT_FALSE(*q->passo());
  EXPECT_EQ(*intero_seleziona(*c, "SELECT COUNT(*) FROM dirty_entity"), 0);
  // Both hazards arrive although they share a code, since a duplicate is renumbered and not
  // dropped.
  EXPECT_EQ(*intero_seleziona(*c, "SELECT COUNT(*) FROM hazard"), 2);
  // Built without a journal on disk, it is whole and keeps the usual journal.
  auto integro = Istruzione::prepara(*c, "PRAGMA integrity_check");
  ASSERT_TRUE(integro.ok() && *integro->passo());
  EXPECT_EQ(integro->testo(0), "ok");
  auto modo = Istruzione::prepara(*c, "PRAGMA journal_mode");
  ASSERT_TRUE(modo.ok() && *modo->passo());
  EXPECT_EQ(modo->testo(0), "delete");

  // An existing destination is refused and left byte for byte as it was.
  const std::string prima = *file_leggi(dir / "plant.velmaro");
  auto di_nuovo = quorvan_file_costruisci(dir / "plant.zip", dir / "plant.velmaro", OpzioniImport{});
  ASSERT_FALSE(di_nuovo.ok());
  EXPECT_EQ(json_scrivi(errore_json(di_nuovo.errore())), R"({"key":"project.file_exists","params":{"path":)" +
                                                             json_scrivi(Json((dir / "plant.velmaro").string())) +
                                                             "}}");
  EXPECT_EQ(*file_leggi(dir / "plant.velmaro"), prima);
}

// A failure inside the sections (a database that refuses the savepoint) leaves no file,
// neither at the destination nor under the private name.
TEST_F(Archivio, AFailedImportLeavesNoFile) {
  zip_crea(dir / "plant.zip", {{"project_data.json", DATI}});
  const auto prima = cartella_elenco(dir.percorso());
  // The callback gets the connection before the sections run. SQLite reports BEGIN to the
  // authorizer as another action than SAVEPOINT, so the transaction can still start and the
  // failure comes at the first item.
  auto e = quorvan_file_costruisci(dir / "plant.zip", dir / "plant.velmaro", OpzioniImport{}, [](const Connessione& c) {
    sqlite3_set_authorizer(
        c.handle(),
        [](void*, int azione, const char*, const char*, const char*, const char*) {
          return azione == SQLITE_SAVEPOINT ? SQLITE_DENY : SQLITE_OK;
        },
        nullptr);
    return successo();
  });
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.errore().key(), "db.error");
  // The listing is compared as a whole, so a leftover under any name would show.
  EXPECT_EQ(cartella_elenco(dir.percorso()), prima);
  // An unreadable archive creates nothing either.
  std::ofstream(dir / "rotto.zip") << "no";
  auto r = quorvan_file_costruisci(dir / "rotto.zip", dir / "x.velmaro", OpzioniImport{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.errore().key(), "quorvan.zip_invalid");
  EXPECT_FALSE(std::filesystem::exists(dir / "x.velmaro"));
}

// A name taken while the file was being built is never replaced, and a link at the
// destination is never followed.
TEST_F(Archivio, TheDestinationIsNeverReplacedNorFollowed) {
  zip_crea(dir / "plant.zip", {{"project_data.json", DATI}});
  const auto destinazione = dir / "plant.velmaro";
  // The destination does not exist when the build starts, so a check made only at the beginning
  // would pass. The file appears during the build, and the refusal has to come when the finished
  // file is put in place.
  auto e = quorvan_file_costruisci(dir / "plant.zip", destinazione, OpzioniImport{}, [&](const Connessione&) {
    std::ofstream(destinazione) << "someone else's";
    return successo();
  });
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.errore().key(), "project.file_exists");
  EXPECT_EQ(*file_leggi(destinazione), "someone else's");
  EXPECT_EQ(cartella_elenco(dir.percorso()), (std::vector<std::string>{"p.velmaro", "plant.velmaro", "plant.zip"}));

  // The link's target does not exist. A plain exists() follows links and would call this name
  // free, and creating the file through it would make target.velmaro.
  std::filesystem::create_symlink(dir / "target.velmaro", dir / "link.velmaro");
  auto l = quorvan_file_costruisci(dir / "plant.zip", dir / "link.velmaro", OpzioniImport{});
  ASSERT_FALSE(l.ok());
  EXPECT_EQ(l.errore().key(), "project.file_exists");
  EXPECT_FALSE(std::filesystem::exists(dir / "target.velmaro"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.velmaro"));
}

// The preview is the same import on a database in memory: its counts and warnings are
// the import's, and nothing is written.
TEST_F(Archivio, PreviewEqualsTheImport) {
  zip_crea(dir / "plant.zip", {{"project_data.json", DATI}});
  const auto prima = cartella_elenco(dir.percorso());
  auto a = quorvan_anteprima_esegui(dir / "plant.zip");
  ASSERT_TRUE(a.ok());
  // Checked before the real import below, which adds plant.velmaro to the folder.
  EXPECT_EQ(cartella_elenco(dir.percorso()), prima);
  auto e = quorvan_file_costruisci(dir / "plant.zip", dir / "plant.velmaro", OpzioniImport{});
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(a->conteggi, e->conteggi);
  EXPECT_EQ(avvisi_testo(a->problemi), avvisi_testo(e->avvisi));
  EXPECT_EQ(a->utenti, (std::vector<std::string>{"se"}));
  EXPECT_EQ(a->nomeProgetto, "Plant");
  // DATI gives no format version, and the preview reports that as no value.
  EXPECT_EQ(a->versioneFormato, std::nullopt);
}
