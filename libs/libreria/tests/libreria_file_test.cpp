/*
 * Exercises library files on disk through the public commands: opening and migrating them,
 * creating, changing and deleting devices and components, listing with filters and reading stored
 * contents. Each test opens its own database in a temporary folder, writes through the commands or
 * with direct SQL, then compares returned rows, counts and the exact JSON text of errors. The
 * local helpers build a basic device record and turn a failed open or insert into a test failure.
 * The service registration done once per suite comes before any of these calls.
 */
#include "db/progetto.h"
#include "libreria/dispositivi.h"
#include "libreria/file.h"
#include "libreria/progetto.h"
#include "libreria/righe.h"
#include "prova/cartella.h"
#include "prova/progetto.h"
#include "prova/risultati.h"
#include "sif/dispositivi.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vlm;
using vlm::prove::conta;
using vlm::prove::errore_di;
using vlm::prove::J;

namespace {

// ADD_FAILURE records the error but does not leave the function, and without a connection there is
// nothing to return. The abort therefore ends the whole test program, not just the current test.
Connessione apri(const std::filesystem::path& p) {
  auto c = libreria_apri_db(p);
  if (!c.ok()) {
    ADD_FAILURE() << prove::errore_testo(c.errore());
    std::abort();
  }
  return std::move(c).valore();
}

// Binary mode keeps line ends untranslated, so two results can be compared byte for byte.
std::string byte_di(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The common starting record. Tests add fields such as is_composite or lambda_du to it, and must
// vary the manufacturer or model within one library, because a repeated pair is refused as a
// duplicate.
Json dispositivo(const char* costruttore, const char* modello) {
  Json d = json_oggetto();
  d["device_type"] = "input";
  d["manufacturer"] = costruttore;
  d["model"] = modello;
  d["sil_capable"] = 2;
  return d;
}

// After a failure the caller goes on with id 0, so later checks in the same test may fail as a
// consequence. The first recorded failure is the one to read.
std::int64_t crea(const Connessione& c, const char* tabella, const Json& dati) {
  auto r = libreria_riga_crea_comando(c, tabella, dati);
  if (!r.ok()) {
    ADD_FAILURE() << prove::errore_testo(r.errore());
    return 0;
  }
  return r.valore()["id"].get<std::int64_t>();
}

// GoogleTest builds a new fixture object for each test, and with it a new dir, so many tests can
// use the same name "l.vlmlib" without meeting each other's rows.
class LibreriaFile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sif_servizi_registra(); }
  prove::CartellaTemporanea dir;
};

TEST_F(LibreriaFile, NuovoFileHaSchemaIdentitaEMetadati) {
  // The path lies two folders deep and the test creates neither, so opening has to make the
  // missing parents.
  const auto p = dir / "a/b/libreria.vlmlib";
  Connessione c = apri(p);
  EXPECT_EQ(conta(c, "PRAGMA application_id"), 1447841100);
  EXPECT_EQ(conta(c, "PRAGMA user_version"), 4);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_meta WHERE key = 'created_at'"), 1);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_meta"), 1);
  auto colonne = colonne_libreria_leggi(c, "library_device");
  ASSERT_TRUE(colonne.ok());
  ASSERT_EQ(colonne.valore().size(), 39u);
  // The expected order is 2 leading columns, 33 from the shared list and 4 at the end, 39 in all.
  // The last two data columns come after the timestamps, so they must not be looked for among the
  // 33.
  std::vector<std::string> attese = {"id", "global_uid"};
  for (std::size_t i = 0; i < 33; ++i) attese.emplace_back(COLONNE_DISPOSITIVO_LIBRERIA[i]);
  attese.insert(attese.end(), {"created_at", "updated_at", "systematic_capability", "proof_test_coverage"});
  for (std::size_t i = 0; i < 39; ++i) EXPECT_EQ(colonne.valore()[i].nome, attese[i]) << i;
  // SQLite stores a null sql for the indexes it makes itself for UNIQUE and PRIMARY KEY. The
  // condition leaves those out, so the count covers only indexes and triggers created by a
  // statement.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM sqlite_master WHERE type IN ('index', 'trigger') AND sql IS NOT NULL"), 0);
}

// A file that exists with zero bytes is accepted and brought to the current version, but it does
// not get the created_at entry that a newly created file gets.
TEST_F(LibreriaFile, FileVuotoRiceveLoSchemaSenzaCreatedAt) {
  const auto p = dir / "vuoto.vlmlib";
  std::ofstream(p).close();
  Connessione c = apri(p);
  EXPECT_EQ(conta(c, "PRAGMA user_version"), 4);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_meta"), 0);
}

TEST_F(LibreriaFile, FileDiProgettoRifiutatoIntatto) {
  const auto p = dir / "p.velmaro";
  { prove::file_progetto_migrato(p); }
  // Comparing the full contents before and after shows that the refusal comes before any write: a
  // version number or table added first would change the bytes.
  const std::string prima = byte_di(p);
  EXPECT_EQ(errore_di(libreria_apri_db(p)), R"({"key":"file.wrong_type"})");
  EXPECT_EQ(byte_di(p), prima);
}

TEST_F(LibreriaFile, NomeConPrefissoFileNonELettoComeUri) {
  // "file:x" would be a URI to SQLite: the library takes it as a plain name.
  std::error_code ec;
  // The name must begin with "file:", so it has to be relative and the working folder has to
  // change. That folder belongs to the whole process. The check below is an EXPECT, because a
  // failing ASSERT would return before the folder is put back.
  const auto prima = std::filesystem::current_path();
  std::filesystem::current_path(dir.percorso());
  { Connessione c = apri("file:x.vlmlib?mode=memory"); }
  EXPECT_TRUE(std::filesystem::exists(dir / "file:x.vlmlib?mode=memory"));
  std::filesystem::current_path(prima, ec);
}

TEST_F(LibreriaFile, Versione3ConservaContatoreERiferimenti) {
  const auto p = dir / "v3.vlmlib";
  {
    // Opened directly, since libreria_apri_db would bring the file to version 4 at once. Dropping
    // the last migration from the set leaves a version 3 file, and the enclosing block closes this
    // connection before the library opens the file again.
    auto c = Connessione::apri(p.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    ASSERT_TRUE(c.ok());
    VLM_ATTESO_OK(chiavi_esterne_imposta(c.valore(), true));
    InsiemeMigrazioni tre = MIGRAZIONI_LIBRERIA();
    tre.migrazioni.pop_back();
    VLM_ATTESO_OK(migrazioni_applica(c.valore(), tre));
    // Id 3 is inserted and then deleted, so the highest id left is 2 while the table's counter has
    // reached 3. A migration that lost the counter would hand out 3 again; the new device below
    // must get 4.
    VLM_ATTESO_OK(c.valore().esegui(
        "INSERT INTO library_device (id, global_uid, device_type, manufacturer, model, sil_capable, is_composite, "
        "created_at, updated_at) VALUES "
        "(1, 'u1', 'input', 'M', 'C', 2, 1, 't', 't'), (2, 'u2', 'input', 'M', 'X', 2, 0, 't', 't'), "
        "(3, 'u3', 'input', 'M', 'Y', 2, 0, 't', 't');"
        "INSERT INTO blob (sha256, size, content, created_at) VALUES ('h', 1, x'00', 't');"
        "INSERT INTO library_component (global_uid, parent_id, device_id) VALUES ('k1', 1, 2);"
        "INSERT INTO library_document (global_uid, device_id, title, file_name, file_sha256, created_at, updated_at) "
        "VALUES ('d1', 2, 'T', 'a.pdf', 'h', 't', 't');"
        "DELETE FROM library_device WHERE id = 3;"));
  }
  Connessione c = apri(p);
  EXPECT_EQ(conta(c, "PRAGMA user_version"), 4);
  // The rows that refer to devices must come through the migration with the same ids. The foreign
  // key check returns one row per broken reference, so zero means that none is left dangling.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_component WHERE parent_id = 1 AND device_id = 2"), 1);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_document WHERE device_id = 2"), 1);
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM pragma_foreign_key_check"), 0);
  const std::int64_t id = crea(c, "library_device", dispositivo("N", "Z"));
  EXPECT_EQ(id, 4);
}

TEST_F(LibreriaFile, CreaDispositivoConPredefinitiEDoppioneRifiutato) {
  Connessione c = apri(dir / "l.vlmlib");
  auto r = libreria_riga_crea_comando(c, "library_device", dispositivo("Acme", "T1"));
  VLM_ATTESO_OK(r);
  const Json& d = r.valore();
  EXPECT_EQ(d["arch_type"], "B");
  EXPECT_EQ(d["route"], "1H");
  EXPECT_EQ(d["test_interval"], 12);
  // On creation both timestamps hold the same value, so a row that was never changed can be told
  // by their equality.
  EXPECT_EQ(d["created_at"], d["updated_at"]);
  EXPECT_TRUE(prove::uid_v7(d["global_uid"]));
  // The pair of manufacturer and model identifies the duplicate, and the error carries both
  // values. The count that follows shows that the refused row was not stored.
  EXPECT_EQ(errore_di(libreria_riga_crea_comando(c, "library_device", dispositivo("Acme", "T1"))),
            R"({"key":"validation.duplicate_device","params":{"manufacturer":"Acme","model":"T1"}})");
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_device"), 1);
  EXPECT_EQ(errore_di(libreria_riga_crea_comando(c, "library_device", J("[]"))), R"({"key":"json.object_expected"})");
}

TEST_F(LibreriaFile, FiltroDatiECasiDiRiga) {
  Connessione c = apri(dir / "l.vlmlib");
  // For a device, id, global_uid and created_at are dropped silently, while created_at on a
  // component is an unknown field. With two unknown names the error gives "alfa", although "zeta"
  // is written first. The table "device" is refused before its empty data matter.
  struct Caso {
    const char* tabella;
    const char* dati;
    const char* atteso;
  } casi[] = {
      {"library_device", R"({"id":1,"global_uid":"x","created_at":"y","model":"m"})", R"({"model":"m"})"},
      {"library_component", R"({"created_at":"y"})", R"({"key":"db.unknown_field","params":{"field":"created_at"}})"},
      {"library_device", R"({"zeta":1,"alfa":2})", R"({"key":"db.unknown_field","params":{"field":"alfa"}})"},
      {"device", R"({})", R"({"key":"db.unknown_entity","params":{"entity":"device"}})"},
  };
  for (const Caso& k : casi) {
    auto r = libreria_dati_valida(c, k.tabella, J(k.dati));
    // One expected column serves both outcomes: the filtered data when validation succeeds, the
    // error text when it fails.
    EXPECT_EQ(r.ok() ? json_scrivi(r.valore()) : prove::errore_testo(r.errore()), k.atteso) << k.dati;
  }
  EXPECT_EQ(errore_di(riga_libreria_leggi(c, "library_device", 999)),
            R"({"key":"db.not_found","params":{"entity":"library_device","id":999}})");
  // A given global_uid is kept untrimmed; a blank one gets a new uid.
  Json a = dispositivo("A", "1");
  a["global_uid"] = " abc ";
  auto ida = libreria_riga_crea(c, "library_device", a);
  VLM_ATTESO_OK(ida);
  EXPECT_EQ(riga_libreria_leggi(c, "library_device", ida.valore()).valore()["global_uid"], " abc ");
  Json b = dispositivo("B", "1");
  b["global_uid"] = "   ";
  auto idb = libreria_riga_crea(c, "library_device", b);
  VLM_ATTESO_OK(idb);
  EXPECT_TRUE(prove::uid_v7(riga_libreria_leggi(c, "library_device", idb.valore()).valore()["global_uid"]));
}

TEST_F(LibreriaFile, ComponentiEliminazioniEDettaglio) {
  Connessione c = apri(dir / "l.vlmlib");
  Json comp = dispositivo("Acme", "Composito");
  comp["is_composite"] = 1;
  const std::int64_t padre = crea(c, "library_device", comp);
  Json semplice = dispositivo("Acme", "Sensore");
  semplice["lambda_du"] = 100;
  const std::int64_t figlio = crea(c, "library_device", semplice);
  // With quantity 1 and voting 1oo1 the composite behaves as its single component: m and n are
  // both 1, no beta is applied, and the rate of 100 is copied up unchanged.
  const std::int64_t riga = crea(c, "library_component",
                                 J(("{\"parent_id\":" + std::to_string(padre) +
                                    ",\"device_id\":" + std::to_string(figlio) + ",\"quantity\":1,\"voting\":\"1oo1\"}")
                                       .c_str()));
  auto componenti = libreria_componenti_elenca(c, padre);
  VLM_ATTESO_OK(componenti);
  ASSERT_EQ(componenti.valore().size(), 1u);
  EXPECT_EQ(componenti.valore()[0]["device_model"], "Sensore");
  auto dettaglio = libreria_dettaglio_composito(c, padre);
  VLM_ATTESO_OK(dettaglio);
  const Json& r0 = dettaglio.valore()["righe"][0];
  EXPECT_EQ(r0["m"], 1);
  EXPECT_EQ(r0["n"], 1);
  EXPECT_EQ(r0["kPfh"], 1);
  EXPECT_EQ(r0["betaApplicato"], 0.0);
  // The composite took its component's rate.
  EXPECT_TRUE(prove::vicino(riga_libreria_leggi(c, "library_device", padre).valore()["lambda_du"], 100));

  // A device used in a composite cannot be deleted. The order below matters: once the component
  // row is gone, the same deletion succeeds.
  EXPECT_EQ(errore_di(libreria_dispositivo_elimina(c, figlio)), R"({"key":"library.device_in_composite"})");
  // This request breaks two rules, since the parent is not composite and the component is. The
  // error reported is the one about the parent.
  EXPECT_EQ(
      errore_di(libreria_riga_crea_comando(
          c, "library_component",
          J(("{\"parent_id\":" + std::to_string(figlio) + ",\"device_id\":" + std::to_string(padre) + "}").c_str()))),
      R"({"key":"validation.parent_not_composite"})");
  VLM_ATTESO_OK(libreria_componente_elimina(c, riga));
  // A composite left without components has a null detail and an empty component list, and neither
  // call is an error.
  EXPECT_EQ(libreria_dettaglio_composito(c, padre).valore(), Json(nullptr));
  EXPECT_EQ(libreria_componenti_elenca(c, padre).valore(), Json::array());
  VLM_ATTESO_OK(libreria_dispositivo_elimina(c, figlio));
  EXPECT_EQ(errore_di(libreria_componente_elimina(c, riga)),
            "{\"key\":\"db.not_found\",\"params\":{\"entity\":\"library_component\",\"id\":" + std::to_string(riga) +
                "}}");
}

TEST_F(LibreriaFile, ElencoConFiltro) {
  Connessione c = apri(dir / "l.vlmlib");
  Json a = dispositivo("Zeta", "xabcx");
  crea(c, "library_device", a);
  Json b = dispositivo("alfa", "m");
  b["device_type"] = "logic";
  crea(c, "library_device", b);
  crea(c, "library_device", dispositivo("Élan", "q"));
  // An error becomes the returned text, so a failed listing shows up as a mismatch with its cause
  // in the message.
  auto nomi = [&](FiltroLibreria f) {
    std::string s;
    auto righe = dispositivi_libreria_elenca(c, f);
    if (!righe.ok()) return prove::errore_testo(righe.errore());
    for (const Json& r : righe.valore()) s += r["manufacturer"].get<std::string>() + ";";
    return s;
  };
  // The order agrees with byte values: "Z" is 0x5A, "a" is 0x61, and "É" begins with 0xC3 in
  // UTF-8, so it comes last.
  EXPECT_EQ(nomi({}), "Zeta;alfa;Élan;");
  // The search text is trimmed and matched without regard to case anywhere in the model, so " ABC
  // " finds "xabcx".
  EXPECT_EQ(nomi({" ABC ", std::nullopt, false}), "Zeta;");
  // An empty device type means no filter, just like an absent one, but a single space is taken
  // literally and matches nothing.
  EXPECT_EQ(nomi({"", std::string(""), false}), "Zeta;alfa;Élan;");
  EXPECT_EQ(nomi({"", std::string(" "), false}), "");
  EXPECT_EQ(nomi({"", std::string("logic"), false}), "alfa;");
  // Case is ignored only for ASCII letters: "é" does not find "Élan", while "lan" does, which also
  // shows that the manufacturer is searched.
  EXPECT_EQ(nomi({"é", std::nullopt, false}), "");
  EXPECT_EQ(nomi({"lan", std::nullopt, false}), "Élan;");
}

}  // namespace

namespace {

TEST_F(LibreriaFile, ContenutoMemorizzatoTroppoGrandeRifiutatoPrimaDiLeggerlo) {
  Connessione c = apri(dir / "l.vlmlib");
  // The content of "grande" is 209715201 bytes, one more than the maximum, while its size column
  // says 1. The refusal must therefore rest on the real length of the content and not on the
  // recorded size.
  VLM_ATTESO_OK(
      c.esegui("INSERT INTO blob (sha256, size, content, created_at) "
               "VALUES ('grande', 1, zeroblob(209715201), 't'), ('giusto', 3, x'414243', 't')"));
  EXPECT_EQ(errore_di(blob_libreria_leggi(c, "grande")), R"({"key":"file.too_large","params":{"max":209715200}})");
  EXPECT_EQ(errore_di(blob_libreria_leggi(c, "manca")),
            R"({"key":"file.content_missing","params":{"sha256":"manca"}})");
  EXPECT_EQ(blob_libreria_leggi(c, "giusto").valore(), "ABC");
}

}  // namespace

namespace {

TEST_F(LibreriaFile, SpostareUnComponenteRicalcolaEntrambiICompositi) {
  Connessione c = apri(dir / "l.vlmlib");
  Json ca = dispositivo("Acme", "A");
  ca["is_composite"] = 1;
  Json cb = dispositivo("Acme", "B");
  cb["is_composite"] = 1;
  const std::int64_t a = crea(c, "library_device", ca);
  const std::int64_t b = crea(c, "library_device", cb);
  Json s = dispositivo("Acme", "S");
  s["lambda_du"] = 50;
  const std::int64_t figlio = crea(c, "library_device", s);
  // Quantity and voting are left out here, and the composite still takes the component's rate of
  // 50 as it is.
  const std::int64_t riga =
      crea(c, "library_component",
           J(("{\"parent_id\":" + std::to_string(a) + ",\"device_id\":" + std::to_string(figlio) + "}").c_str()));
  EXPECT_TRUE(prove::vicino(riga_libreria_leggi(c, "library_device", a).valore()["lambda_du"], 50));
  // The update names only parent_id; the row keeps its device, and the new parent B has its rate
  // computed from it.
  VLM_ATTESO_OK(libreria_riga_aggiorna_comando(c, "library_component", riga,
                                               J(("{\"parent_id\":" + std::to_string(b) + "}").c_str())));
  EXPECT_TRUE(prove::vicino(riga_libreria_leggi(c, "library_device", b).valore()["lambda_du"], 50));
  // An update of the component device with equal values leaves the composite as it was.
  const Json prima = riga_libreria_leggi(c, "library_device", b).valore();
  VLM_ATTESO_OK(libreria_riga_aggiorna_comando(c, "library_device", figlio, J("{\"lambda_du\":50}")));
  EXPECT_EQ(riga_libreria_leggi(c, "library_device", b).valore()["updated_at"], prima["updated_at"]);
  // A failing write leaves nothing behind: the component rules refuse a composite as component.
  EXPECT_EQ(errore_di(libreria_riga_crea_comando(
                c, "library_component",
                J(("{\"parent_id\":" + std::to_string(b) + ",\"device_id\":" + std::to_string(a) + "}").c_str()))),
            R"({"key":"validation.nested_composite"})");
  // The one remaining row is the component moved to B; a stored trace of the refused insert would
  // make it two.
  EXPECT_EQ(conta(c, "SELECT COUNT(*) FROM library_component"), 1);
}

}  // namespace
