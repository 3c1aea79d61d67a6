/*
 * Pins down the text of a device library's export archive and the reader that takes it back. The
 * tests build manifest and content records in memory, or fill a temporary library database with
 * SQL rows, and compare what the writers produce with literal text. The reader is fed the writer's
 * own output as well as malformed, deeply nested and oversized JSON, and its errors are matched to
 * the line and column. Since the comparisons are exact, a change in member order, number layout,
 * indentation or error wording shows up here as a failure.
 */
#include "libreria/file.h"
#include "libreria/righe.h"
#include "libreria/scambio.h"
#include "prova/cartella.h"
#include "prova/risultati.h"
#include "zip/lettore.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vlm;
using vlm::prove::errore_di;
using vlm::prove::J;

namespace {

// The entries of the exports of the library below, as the program has always written them.
const char* const ESPORTAZIONE_TUTTO = R"ATTESO(== manifest.json
{
  "format": "velmaro-device-library",
  "formatVersion": 1,
  "createdAt": "T",
  "appVersion": "0.1.0",
  "devices": 3,
  "components": 2,
  "documents": 3,
  "files": 2
}
== devices.json
{
  "devices": [
    {
      "global_uid": "uid-logica",
      "components": [
        {
          "global_uid": "comp-a",
          "device_uid": "uid-sensore",
          "beta_factor": 0.05,
          "quantity": 1,
          "sort_order": 0,
          "voting": "2oo3"
        },
        {
          "global_uid": "comp-b",
          "device_uid": "uid-valvola",
          "beta_factor": 0.1,
          "quantity": 2,
          "sort_order": 1,
          "voting": "1oo2"
        }
      ],
      "documents": [
        {
          "global_uid": "doc-3",
          "file_name": "copia.pdf",
          "file_sha256": "480b8462bc0ca2b5631250ae532f97c374512c09e86b30b3d41a267b11b520c9",
          "file_size": 13,
          "certificate_number": "",
          "created_at": "2026-01-07T00:00:00Z",
          "description": "",
          "document_type": "certificate",
          "issue_date": null,
          "issuing_authority": "",
          "title": "Copia",
          "updated_at": "2026-01-07T00:00:00Z",
          "valid_until": "2031-12-31"
        }
      ],
      "arch_type": "B",
      "certificate_expiry": null,
      "certificate_number": "",
      "certification": "",
      "certification_body": "",
      "confidence_level": null,
      "created_at": "2026-01-03T00:00:00Z",
      "description": "A�B",
      "device_type": "logic",
      "diagnostic_test_interval_hours_hdm": null,
      "firmware_version": "",
      "hft": 0,
      "is_composite": 1,
      "lambda_d": 0.0,
      "lambda_dd": 0.0,
      "lambda_du": 0.0,
      "lambda_du_hdm": 0.0,
      "lambda_sd": 0.0,
      "lambda_su": 0.0,
      "manufacturer": "Acme",
      "model": "LS-9",
      "mtbf_hours": 87600.0,
      "operational_hours": null,
      "operational_years": 3.0,
      "part_number": "",
      "pfd_value": 0.0,
      "pfh_value_hdm": null,
      "proof_test_coverage": null,
      "proven_in_use_standard": "",
      "route": "1H",
      "sff_hft0": null,
      "sff_sil": 1,
      "sff_sil_manual": 0,
      "sil_capable": 3,
      "systematic_capability": null,
      "test_interval": null,
      "updated_at": "2026-01-03T00:00:00Z"
    },
    {
      "global_uid": "uid-sensore",
      "components": [],
      "documents": [
        {
          "global_uid": "doc-1",
          "file_name": "cert.pdf",
          "file_sha256": "480b8462bc0ca2b5631250ae532f97c374512c09e86b30b3d41a267b11b520c9",
          "file_size": 13,
          "certificate_number": "C-1",
          "created_at": "2026-01-05T00:00:00Z",
          "description": "Tab\there",
          "document_type": "certificate",
          "issue_date": "2025-01-01",
          "issuing_authority": "",
          "title": "Certificato",
          "updated_at": "2026-01-05T00:00:00Z",
          "valid_until": null
        }
      ],
      "arch_type": "B",
      "certificate_expiry": "2030-01-01",
      "certificate_number": "",
      "certification": "",
      "certification_body": "",
      "confidence_level": 95.5,
      "created_at": "2026-01-01T00:00:00.000001Z",
      "description": "Quote \" \\ / and a line\nbreak, λ ≤ 1e-3\u0001",
      "device_type": "input",
      "diagnostic_test_interval_hours_hdm": null,
      "firmware_version": "",
      "hft": 0,
      "is_composite": 0,
      "lambda_d": 0.000025,
      "lambda_dd": 100.0,
      "lambda_du": "n/a",
      "lambda_du_hdm": 0.0,
      "lambda_sd": 1e-7,
      "lambda_su": 0.1,
      "manufacturer": "Acme",
      "model": "PT-1",
      "mtbf_hours": null,
      "operational_hours": null,
      "operational_years": null,
      "part_number": "",
      "pfd_value": 1.5e16,
      "pfh_value_hdm": null,
      "proof_test_coverage": 80.0,
      "proven_in_use_standard": "",
      "route": "1H",
      "sff_hft0": 0.9,
      "sff_sil": 1,
      "sff_sil_manual": 0,
      "sil_capable": 2,
      "systematic_capability": 3,
      "test_interval": 12,
      "updated_at": "2026-01-02T00:00:00.000002Z"
    },
    {
      "global_uid": "uid-valvola",
      "components": [],
      "documents": [
        {
          "global_uid": "doc-2",
          "file_name": "manual.pdf",
          "file_sha256": "8a4a860302cf0b0002dc4541cd88e0a06700a8a521b0b5aa6b8d9f2ae686f023",
          "file_size": 13,
          "certificate_number": "",
          "created_at": "2026-01-06T00:00:00Z",
          "description": "",
          "document_type": "manual",
          "issue_date": null,
          "issuing_authority": "",
          "title": "Manuale",
          "updated_at": "2026-01-06T00:00:00Z",
          "valid_until": null
        }
      ],
      "arch_type": "B",
      "certificate_expiry": null,
      "certificate_number": "",
      "certification": "",
      "certification_body": "",
      "confidence_level": null,
      "created_at": "2026-01-04T00:00:00Z",
      "description": "",
      "device_type": "output",
      "diagnostic_test_interval_hours_hdm": null,
      "firmware_version": "",
      "hft": 0,
      "is_composite": 0,
      "lambda_d": 0.0,
      "lambda_dd": 0.0,
      "lambda_du": 2.5e-6,
      "lambda_du_hdm": 0.0,
      "lambda_sd": 0.0,
      "lambda_su": 0.0,
      "manufacturer": "Bolt",
      "model": "XV 1",
      "mtbf_hours": null,
      "operational_hours": null,
      "operational_years": null,
      "part_number": "",
      "pfd_value": 0.000432,
      "pfh_value_hdm": null,
      "proof_test_coverage": null,
      "proven_in_use_standard": "",
      "route": "1H",
      "sff_hft0": null,
      "sff_sil": 1,
      "sff_sil_manual": 0,
      "sil_capable": 1,
      "systematic_capability": null,
      "test_interval": 24,
      "updated_at": "2026-01-04T00:00:00Z"
    }
  ]
}
== files/480b8462bc0ca2b5631250ae532f97c374512c09e86b30b3d41a267b11b520c9
contenuto uno
== files/8a4a860302cf0b0002dc4541cd88e0a06700a8a521b0b5aa6b8d9f2ae686f023
contenuto due
)ATTESO";
// The export of device 3 alone. The manifest counts only what was selected, the composite that
// uses this valve as a component is not drawn in, and the content shared by the other two
// documents is left out, so one file remains instead of two.
const char* const ESPORTAZIONE_VALVOLA = R"ATTESO(== manifest.json
{
  "format": "velmaro-device-library",
  "formatVersion": 1,
  "createdAt": "T",
  "appVersion": "0.1.0",
  "devices": 1,
  "components": 0,
  "documents": 1,
  "files": 1
}
== devices.json
{
  "devices": [
    {
      "global_uid": "uid-valvola",
      "components": [],
      "documents": [
        {
          "global_uid": "doc-2",
          "file_name": "manual.pdf",
          "file_sha256": "8a4a860302cf0b0002dc4541cd88e0a06700a8a521b0b5aa6b8d9f2ae686f023",
          "file_size": 13,
          "certificate_number": "",
          "created_at": "2026-01-06T00:00:00Z",
          "description": "",
          "document_type": "manual",
          "issue_date": null,
          "issuing_authority": "",
          "title": "Manuale",
          "updated_at": "2026-01-06T00:00:00Z",
          "valid_until": null
        }
      ],
      "arch_type": "B",
      "certificate_expiry": null,
      "certificate_number": "",
      "certification": "",
      "certification_body": "",
      "confidence_level": null,
      "created_at": "2026-01-04T00:00:00Z",
      "description": "",
      "device_type": "output",
      "diagnostic_test_interval_hours_hdm": null,
      "firmware_version": "",
      "hft": 0,
      "is_composite": 0,
      "lambda_d": 0.0,
      "lambda_dd": 0.0,
      "lambda_du": 2.5e-6,
      "lambda_du_hdm": 0.0,
      "lambda_sd": 0.0,
      "lambda_su": 0.0,
      "manufacturer": "Bolt",
      "model": "XV 1",
      "mtbf_hours": null,
      "operational_hours": null,
      "operational_years": null,
      "part_number": "",
      "pfd_value": 0.000432,
      "pfh_value_hdm": null,
      "proof_test_coverage": null,
      "proven_in_use_standard": "",
      "route": "1H",
      "sff_hft0": null,
      "sff_sil": 1,
      "sff_sil_manual": 0,
      "sil_capable": 1,
      "systematic_capability": null,
      "test_interval": 24,
      "updated_at": "2026-01-04T00:00:00Z"
    }
  ]
}
== files/8a4a860302cf0b0002dc4541cd88e0a06700a8a521b0b5aa6b8d9f2ae686f023
contenuto due
)ATTESO";

// Builds the whole error text that errore_di is expected to return, so a case needs to give only
// its detail. The detail is pasted in without JSON escaping: it must hold no double quote or
// backslash, which is why the field names in the messages stand between backticks.
std::string invalido(const std::string& dettaglio) {
  return R"({"key":"library.zip_invalid","params":{"detail":")" + dettaglio + "\"}}";
}

// Checks the writers without a database: first the manifest, then the content with no devices,
// then one device with a component and a document, which is also read back and compared with the
// record it came from.
TEST(LibreriaScambio, ManifestEContenutoNeiByteAttesi) {
  // Positional initialisation: the values follow the order of the struct's fields, which ends with
  // the four counts for devices, components, documents and files. Reordering the fields in the
  // struct would silently shift these values.
  Manifest m{"velmaro-device-library", 1, "2026-01-02T03:04:05.123456Z", "0.1.0", 0, 0, 0, 0};
  const std::string testo = manifest_scrivi(m);
  EXPECT_EQ(testo,
            "{\n  \"format\": \"velmaro-device-library\",\n  \"formatVersion\": 1,\n  \"createdAt\": "
            "\"2026-01-02T03:04:05.123456Z\",\n  \"appVersion\": \"0.1.0\",\n  \"devices\": 0,\n  \"components\": 0,\n"
            "  \"documents\": 0,\n  \"files\": 0\n}");
  // The length is checked apart from the text; 200 bytes leaves no room for a newline after the
  // closing brace.
  EXPECT_EQ(testo.size(), 200u);
  // The same manifest in compact form. Its members keep the order format, formatVersion, createdAt
  // and so on, which is not alphabetical, unlike the data members of the records further down.
  EXPECT_EQ(
      json_scrivi(manifest_json(m)),
      R"({"format":"velmaro-device-library","formatVersion":1,"createdAt":"2026-01-02T03:04:05.123456Z","appVersion":"0.1.0","devices":0,"components":0,"documents":0,"files":0})");
  // With no devices the list is still written, as [] on a single line, because the reader treats a
  // missing "devices" as an error.
  EXPECT_EQ(contenuto_zip_scrivi({}), "{\n  \"devices\": []\n}");

  ContenutoZip c;
  DispositivoZip d;
  d.global_uid = "u";
  // The members are given out of alphabetical order on purpose for the check below: updated_at
  // comes first here and last in the written text.
  d.dati = J(R"({"updated_at":"t","arch_type":"1oo1","lambda_du":1e-7,"certificate_expiry":null})");
  d.componenti.push_back({"k", "v", J(R"({"voting":"1oo1","quantity":2})")});
  // The fields are global_uid, file_name, file_sha256 and file_size, then the free data. "ab" is
  // no full SHA-256 digest, yet the text reads back below: contenuto_zip_leggi does not check the
  // digest's form.
  d.documenti.push_back({"d", "a.pdf", "ab", 7, J(R"({"title":"T"})")});
  // Copied, not moved, because d is compared with the record read back at the end of the test.
  c.dispositivi.push_back(d);
  const std::string scritto = contenuto_zip_scrivi(c);
  // In each record the fixed fields come first, in a set order, and the data members follow sorted
  // by name. For the device that means global_uid, components and documents, then arch_type,
  // certificate_expiry, lambda_du and updated_at. The null is written out, not dropped, and 1e-7
  // keeps its short exponent.
  EXPECT_EQ(
      scritto,
      "{\n  \"devices\": [\n    {\n      \"global_uid\": \"u\",\n      \"components\": [\n        {\n"
      "          \"global_uid\": \"k\",\n          \"device_uid\": \"v\",\n          \"quantity\": 2,\n"
      "          \"voting\": \"1oo1\"\n        }\n      ],\n      \"documents\": [\n        {\n"
      "          \"global_uid\": \"d\",\n          \"file_name\": \"a.pdf\",\n          \"file_sha256\": \"ab\",\n"
      "          \"file_size\": 7,\n          \"title\": \"T\"\n        }\n      ],\n"
      "      \"arch_type\": \"1oo1\",\n      \"certificate_expiry\": null,\n      \"lambda_du\": 1e-7,\n"
      "      \"updated_at\": \"t\"\n    }\n  ]\n}");
  // What is written reads back as the same records.
  auto letto = contenuto_zip_leggi(scritto);
  // ASSERT rather than EXPECT, since the lines below reach into the result and the test has to
  // stop if there is none. The size checks further down guard the [0] accesses in the same way.
  ASSERT_TRUE(letto.ok()) << prove::errore_testo(letto.errore());
  ASSERT_EQ(letto->dispositivi.size(), 1u);
  const DispositivoZip& r = letto->dispositivi[0];
  EXPECT_EQ(r.global_uid, "u");
  EXPECT_TRUE(json_uguali(r.dati, d.dati));
  ASSERT_EQ(r.componenti.size(), 1u);
  EXPECT_EQ(r.componenti[0].device_uid, "v");
  EXPECT_TRUE(json_uguali(r.componenti[0].dati, d.componenti[0].dati));
  ASSERT_EQ(r.documenti.size(), 1u);
  EXPECT_EQ(r.documenti[0].file_size, 7);
  EXPECT_TRUE(json_uguali(r.documenti[0].dati, d.documenti[0].dati));
}

// A library whose rows hold the values that are easy to write wrongly: texts to escape,
// to trim and to repair, reals of every layout, nulls, a text in a REAL column, a
// composite with its components, two documents sharing one content.
const char* const LIBRERIA_DI_PROVA = R"SQL(
INSERT INTO blob (sha256, size, mime, content, created_at) VALUES
 ('480b8462bc0ca2b5631250ae532f97c374512c09e86b30b3d41a267b11b520c9', 13, 'application/pdf', CAST('contenuto uno' AS BLOB), 't'),
 ('8a4a860302cf0b0002dc4541cd88e0a06700a8a521b0b5aa6b8d9f2ae686f023', 13, 'application/pdf', CAST('contenuto due' AS BLOB), 't');
INSERT INTO library_device (id, global_uid, device_type, manufacturer, model, description, is_composite, lambda_sd,
  lambda_su, lambda_dd, lambda_du, sff_hft0, operational_years, confidence_level, pfd_value, lambda_d, test_interval,
  mtbf_hours, sil_capable, certificate_expiry, created_at, updated_at, systematic_capability, proof_test_coverage)
 VALUES
 (1, '  uid-sensore ', 'input', 'Acme', 'PT-1', 'Quote " \ / and a line' || char(10) || 'break, λ ≤ 1e-3' || char(1), 0,
  1e-7, 0.1, 100, 'n/a', 0.9, NULL, 95.5, 1.5e16, 2.5e-05, 12, NULL, 2, '2030-01-01', '2026-01-01T00:00:00.000001Z',
  '2026-01-02T00:00:00.000002Z', 3, 80),
 (2, 'uid-logica', 'logic', 'Acme', 'LS-9', CAST(X'41FF42' AS TEXT), 1, 0, 0, 0, 0, NULL, 3, NULL, 0, 0, NULL, 87600,
  3, NULL, '2026-01-03T00:00:00Z', '2026-01-03T00:00:00Z', NULL, NULL),
 (3, 'uid-valvola', 'output', 'Bolt', 'XV 1', '', 0, 0, 0, 0, 2.5e-6, NULL, NULL, NULL, 0.000432, 0, 24, NULL, 1, NULL,
  '2026-01-04T00:00:00Z', '2026-01-04T00:00:00Z', NULL, NULL);
INSERT INTO library_component (id, global_uid, parent_id, device_id, quantity, voting, beta_factor, sort_order) VALUES
 (1, ' comp-b ', 2, 3, 2, '1oo2', 0.1, 1),
 (2, 'comp-a', 2, 1, 1, '2oo3', 0.05, 0);
INSERT INTO library_document (id, global_uid, device_id, document_type, title, description, file_name, file_sha256,
  file_size, certificate_number, issue_date, valid_until, created_at, updated_at) VALUES
 (1, 'doc-1', 1, 'certificate', 'Certificato', 'Tab	here', ' cert.pdf ',
  '480b8462bc0ca2b5631250ae532f97c374512c09e86b30b3d41a267b11b520c9', 13, 'C-1', '2025-01-01', NULL, '2026-01-05T00:00:00Z',
  '2026-01-05T00:00:00Z'),
 (2, 'doc-2', 3, 'manual', 'Manuale', '', 'manual.pdf',
  '8a4a860302cf0b0002dc4541cd88e0a06700a8a521b0b5aa6b8d9f2ae686f023', 13, '', NULL, NULL, '2026-01-06T00:00:00Z',
  '2026-01-06T00:00:00Z'),
 (3, 'doc-3', 2, 'certificate', 'Copia', '', 'copia.pdf',
  '480b8462bc0ca2b5631250ae532f97c374512c09e86b30b3d41a267b11b520c9', 13, '', NULL, '2031-12-31', '2026-01-07T00:00:00Z',
  '2026-01-07T00:00:00Z');
)SQL";

// The archive an export writes, in bytes that readers and earlier exports rely on: every
// entry in its order with its exact text (the manifest's moment of export aside).
TEST(LibreriaScambio, EsportazioneNeiByteDiSempre) {
  // Declared before the database connection and therefore destroyed after it, as locals go in
  // reverse order.
  prove::CartellaTemporanea cartella;
  const auto libreria = cartella / "libreria.vlmlib";
  auto c = libreria_apri_db(libreria);
  ASSERT_TRUE(c.ok()) << prove::errore_testo(c.errore());
  // The export is expected to normalise these rows: '  uid-sensore ' and ' cert.pdf ' lose their
  // outer spaces, the invalid byte in X'41FF42' becomes the replacement character, an integer 100
  // in lambda_dd is written 100.0, and the text 'n/a' stays a string. Components follow
  // sort_order, so comp-a (id 2, order 0) precedes comp-b (id 1, order 1).
  ASSERT_TRUE(c->esegui(LIBRERIA_DI_PROVA).ok());
  // No list of ids means the whole library. Device 2 is the composite, and selecting it brings in
  // its component devices 1 and 3 with their documents, so it gives the same text as the full
  // export. Device 3 has no components and goes out alone.
  for (const auto& [ids, atteso] : std::vector<std::pair<std::optional<std::vector<std::int64_t>>, std::string>>{
           {std::nullopt, ESPORTAZIONE_TUTTO},
           {std::vector<std::int64_t>{2}, ESPORTAZIONE_TUTTO},
           {std::vector<std::int64_t>{3}, ESPORTAZIONE_VALVOLA}}) {
    // The same path is used on every turn, so the later exports must also succeed where an archive
    // already exists and leave none of its entries behind. The reader opened below is destroyed at
    // the end of each turn, before the next export writes.
    const auto archivio = cartella / "uscita.zip";
    auto m = libreria_esporta_zip(*c, archivio, libreria, ids);
    ASSERT_TRUE(m.ok()) << prove::errore_testo(m.errore());
    auto a = ArchivioZip::apri(archivio, opzioni_zip_libreria());
    ASSERT_TRUE(a.ok()) << prove::errore_testo(a.errore());
    std::string voci;
    for (const auto& v : a->voci()) {
      auto byte = a->leggi_per_nome(v.nome, 1 << 20);
      // Two layers to check: the read must have succeeded, and it must hold a value for that name.
      // The double dereference below relies on both.
      ASSERT_TRUE(byte.ok() && *byte);
      // Entries are joined in the order the archive lists them, so their order is tested along
      // with their text. The newline is added here and is not part of the entry, which is why the
      // expected texts end with one after the last file.
      voci += "== " + v.nome + "\n" + **byte + "\n";
    }
    // The export's moment is the one value that differs from run to run.
    const std::string chiave = "\"createdAt\": \"";
    // Only the manifest's "createdAt" matches this key; the records spell theirs "created_at", so
    // their moments are still compared exactly. The replacement changes the length of the text but
    // only after i, so searching on from i + 1 stays valid.
    for (auto i = voci.find(chiave); i != std::string::npos; i = voci.find(chiave, i + 1)) {
      const auto inizio = i + chiave.size();
      const auto fine = voci.find('"', inizio);
      // Without a closing quote the count passed to replace would run to the end of the text and
      // wipe out everything after the key.
      if (fine == std::string::npos) break;
      voci.replace(inizio, fine - inizio, "T");
    }
    EXPECT_EQ(voci, atteso);
  }
}

// Goes through the errors of the reader with their positions, then through unusual input it must
// accept.
TEST(LibreriaScambio, LetturaDiDevicesJson) {
  // A document record left open, without its closing brace, so that each case can append its own
  // file_size or close it at once.
  const std::string doc = R"({"global_uid":"d","file_name":"f","file_sha256":"s")";
  // Positions count from 1. A wrong map is reported at its opening brace, a wrong number at the
  // character after it: 3 stands in column 13 and is reported at 14. A duplicate is reported at
  // the closing quote of the second name. Faults inside a component or document are reported at
  // the closing brace of the enclosing device: 12.5 fills columns 114 to 117, and the device
  // closes at 120. The value 9223372036854775808 is one above the largest signed 64-bit integer.
  const std::vector<std::pair<std::string, std::string>> errori = {
      {"{}", invalido("missing field `devices` at line 1 column 2")},
      {"[]", invalido("missing field `devices` at line 1 column 2")},
      {"{\n\"x\": 1\n}", invalido("missing field `devices` at line 3 column 1")},
      {R"({"devices": {}})", invalido("invalid type: map, expected a sequence for `devices` at line 1 column 13")},
      {R"({"devices": 3})", invalido("invalid type: number, expected a sequence for `devices` at line 1 column 14")},
      {R"({"devices": [], "devices": []})", invalido("duplicate field `devices` at line 1 column 25")},
      {R"([[], []])", invalido("trailing elements after the device list at line 1 column 6")},
      {R"({"devices": []} x)", invalido("trailing characters at line 1 column 17")},
      {R"({"devices": [1]})", invalido("invalid type: number, expected a device record at line 1 column 15")},
      {R"({"devices": [{}]})", invalido("missing field `global_uid` at line 1 column 15")},
      {R"({"devices": [{"global_uid": 5}]})",
       invalido("invalid type: number, expected a string for `global_uid` at line 1 column 30")},
      {R"({"devices": [{"global_uid": "a", "global_uid": "b"}]})",
       invalido("duplicate field `global_uid` at line 1 column 45")},
      {R"({"devices": [{"global_uid": "a", "components": {}}]})",
       invalido("invalid type: map, expected a sequence for `components` at line 1 column 48")},
      {R"({"devices": [{"global_uid": "a", "components": [{"global_uid": "k"}]}]})",
       invalido("missing field `device_uid` at line 1 column 69")},
      {R"({"devices": [{"global_uid": "a", "documents": [)" + doc + R"(, "file_size": 12.5}]}]})",
       invalido("invalid type: number, expected a 64-bit integer for `file_size` at line 1 column 120")},
      {R"({"devices": [{"global_uid": "a", "documents": [)" + doc + R"(, "file_size": "5"}]}]})",
       invalido("invalid type: string, expected a 64-bit integer for `file_size` at line 1 column 119")},
      {R"({"devices": [{"global_uid": "a", "documents": [)" + doc + R"(, "file_size": 9223372036854775808}]}]})",
       invalido("invalid type: number, expected a 64-bit integer for `file_size` at line 1 column 135")},
  };
  for (const auto& [testo, errore] : errori) EXPECT_EQ(errore_di(contenuto_zip_leggi(testo)), errore) << testo;

  // Other members are kept as data; a repeated data member keeps its last value.
  auto r = contenuto_zip_leggi(R"([[{"global_uid": " a ", "zeta": [1, {"b": null}], "model": "1", "model": "2",
     "documents": [)" + doc + R"(, "file_size": -5}, )" +
                               doc + R"(}]}, {"global_uid": ""}]])");
  // The text above uses the other accepted form, an outer array whose first element is the device
  // list. The reader checks shape and not meaning: the spaces in " a ", an empty global_uid and a
  // negative file_size all pass, and a missing file_size or component list reads as 0 or empty.
  ASSERT_TRUE(r.ok()) << prove::errore_testo(r.errore());
  ASSERT_EQ(r->dispositivi.size(), 2u);
  EXPECT_EQ(r->dispositivi[0].global_uid, " a ");
  EXPECT_EQ(json_scrivi(r->dispositivi[0].dati), R"({"model":"2","zeta":[1,{"b":null}]})");
  ASSERT_EQ(r->dispositivi[0].documenti.size(), 2u);
  EXPECT_EQ(r->dispositivi[0].documenti[0].file_size, -5);
  EXPECT_EQ(r->dispositivi[0].documenti[1].file_size, 0);
  EXPECT_TRUE(r->dispositivi[1].componenti.empty());
}

// Tries the nesting and value limits from both sides: the largest input that passes and the
// smallest step beyond it.
TEST(LibreriaScambio, LimitiDiDevicesJson) {
  std::string profondo = R"({"devices": [{"global_uid": "a", "x": )";
  // The outer object, the device list and the device are already three levels, so 29 arrays make
  // 32, the deepest nesting accepted.
  for (int i = 0; i < 29; ++i) profondo += "[";
  std::string chiuso = profondo;
  for (int i = 0; i < 29; ++i) chiuso += "]";
  EXPECT_TRUE(contenuto_zip_leggi(chiuso + "}]}").ok());
  // The opening text is 38 characters and the 29 brackets reach column 67, so the first extra
  // bracket, level 33, is the one refused at column 68.
  EXPECT_EQ(errore_di(contenuto_zip_leggi(profondo + "[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]}")),
            invalido("recursion limit exceeded at line 1 column 68"));

  std::string molti = R"({"devices": [], "x": [)";
  // The outer object, the two arrays and 1 999 997 numbers: 2 000 000 values.
  for (int i = 0; i < 1999996; ++i) molti += "0,";
  EXPECT_TRUE(contenuto_zip_leggi(molti + "0]}").ok());
  // One number more makes 2 000 001 values. It sits at molti.size() + 3, and as with other numbers
  // the position reported is the character after it. The text is about 4 MB, so one value for
  // every eight bytes would allow only some 500 000; the fixed limit applies because it is the
  // larger.
  EXPECT_EQ(errore_di(contenuto_zip_leggi(molti + "0,0]}")),
            invalido("more than 2000000 values at line 1 column " + std::to_string(molti.size() + 4)));

  // A longer text may hold more values, one for every eight bytes: 17 MiB packed with
  // values of two bytes each is still refused, at the value beyond its share.
  std::string lungo = R"({"devices": [], "x": [)";
  while (lungo.size() < 17 * 1024 * 1024) lungo += "0,";
  lungo += "0]}";
  // The text ends up 17 825 795 bytes long, which gives 2 228 224 values after integer division.
  const std::uint64_t ammessi = lungo.size() / 8;
  // Makes sure that the text is long enough for its length, not the fixed limit, to decide;
  // otherwise the check below would test the wrong rule.
  EXPECT_GT(ammessi, ZIP_JSON_VALORI_MASSIMI);
  // Three containers come before the numbers, so the first value too many, ammessi + 1, is number
  // ammessi - 2. The opening text takes 22 columns and each number two with its comma, so the
  // character after number k is at 22 + 2k, here column 4 456 466.
  EXPECT_EQ(errore_di(contenuto_zip_leggi(lungo)),
            invalido("more than " + std::to_string(ammessi) + " values at line 1 column " +
                     std::to_string(22 + 2 * (ammessi - 2))));
}

// The program's own "devices.json" never packs values closer than the reader allows: its
// devices, even with every value as short as it can be, take more than
// ZIP_JSON_BYTE_PER_VALORE bytes a value, so any library it holds reads back.
TEST(LibreriaScambio, IlTestoDelProgrammaStaNeiLimitiDeiValori) {
  ContenutoZip c;
  for (int i = 0; i < 10; ++i) {
    DispositivoZip d;
    d.global_uid = "u";
    // Walking the program's own column lists keeps the test in step with them: a column added
    // there is measured here too. A 0 takes a single byte, so almost all of the length comes from
    // names and layout.
    for (auto colonna : COLONNE_DISPOSITIVO_LIBRERIA) d.dati[std::string(colonna)] = 0;
    d.dati["created_at"] = 0;
    d.dati["updated_at"] = 0;
    ComponenteZip k;
    k.global_uid = k.device_uid = "u";
    for (auto colonna : COLONNE_COMPONENTE) k.dati[std::string(colonna)] = 0;
    d.componenti.push_back(k);
    DocumentoZip x;
    x.global_uid = x.file_name = x.file_sha256 = "u";
    for (auto colonna : COLONNE_METADATI_DOCUMENTO) x.dati[std::string(colonna)] = 0;
    d.documenti.push_back(x);
    c.dispositivi.push_back(std::move(d));
  }
  const std::string testo = contenuto_zip_scrivi(c);
  std::uint64_t valori = 0;
  // A std::function, because the lambda calls itself and needs a name to capture. It counts
  // containers as well as plain values but not member names, the same way of counting that gives
  // exactly 2 000 000 in the limits test.
  const std::function<void(const Json&)> conta = [&](const Json& v) {
    ++valori;
    if (v.is_structured())
      for (const auto& x : v) conta(x);
  };
  conta(json_leggi(testo).valore());
  // The indentation and the names provide the margin. A device member such as "hft" with value 0
  // takes 16 bytes with its six spaces, comma and newline, but would take only 8 if written
  // compactly, so a tighter layout or shorter names could bring the program's own exports near the
  // reader's limit.
  EXPECT_GT(testo.size(), valori * ZIP_JSON_BYTE_PER_VALORE) << valori << " values in " << testo.size() << " bytes";
}

}  // namespace
