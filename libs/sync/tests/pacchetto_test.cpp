/*
 * Pins the package format down to its bytes: how a package is serialized, hashed, signed, read
 * back and verified. Most tests start from one fixed package, change a field or the finished text,
 * and look at the text or the error key that results. Signing yields the package with its content
 * hash and signature; reading takes the file text apart without checking either, and verification
 * then checks them together with project, format version, entity and action. Expected hashes and
 * texts are constants, so a change in number format, escaping or member order shows up here.
 */
#include "sync/pacchetto.h"

#include "core/file.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace vlm::sync {
namespace {

// All values are fixed, the time included, because the known hash and signature below depend on
// each of them. Tests take a copy and change only what they are about.
Package vuoto() {
  Package p;
  p.meta.packageUid = "01959a3c-7a10-7000-8000-000000000001";
  p.meta.projectFingerprint = "01959a3c-7a10-7000-8000-0000000000aa";
  p.meta.baseRevision = 9;
  p.meta.createdAt = "2025-03-14T10:00:00.000000Z";
  p.meta.schemaVersion = 1;
  return p;
}

const std::string SEGRETO = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(Pacchetto, PacchettoVuotoHaHashEFirmaNoti) {
  PackageFirmato f = pacchetto_firma(vuoto(), SEGRETO);
  // The members of "meta" keep this fixed order and are not sorted by name. An absent user is
  // written as null, and empty lists are written as [] and not left out.
  EXPECT_EQ(pacchetto_serializza(f.package),
            "{\"meta\":{\"packageUid\":\"01959a3c-7a10-7000-8000-000000000001\",\"projectFingerprint\":"
            "\"01959a3c-7a10-7000-8000-0000000000aa\",\"baseRevision\":9,\"fromUserGlobalUid\":null,\"createdAt\":"
            "\"2025-03-14T10:00:00.000000Z\",\"schemaVersion\":1},\"versioni\":[],\"righe\":[]}");
  // The hash depends on the serialized package alone; the signature also depends on the secret. If
  // either constant stops matching, files already signed would no longer verify.
  EXPECT_EQ(f.contentHash, "e97255c7dcb7073626af3ac2b1377ab151fd7de5932aa79cd5783ec5753ba0d9");
  EXPECT_EQ(f.signature, "8b22c758b0850f483cbbbe3e154e394a9042f528c1d4654ed307bb257fbb4421");
  EXPECT_TRUE(pacchetto_verifica(f, SEGRETO, "01959a3c-7a10-7000-8000-0000000000aa").ok());
}

TEST(Pacchetto, NumeriNelFormatoDelPacchetto) {
  // Whole doubles keep ".0" so that they read back as doubles. The exponent form starts at 1e16
  // and below 0.00001: 1e15 is written in full and 1e-6 is not. A positive exponent carries a plus
  // sign, and negative zero keeps its sign.
  const std::pair<double, const char*> casi[] = {{100.0, "100.0"},
                                                 {1e15, "1000000000000000.0"},
                                                 {1e16, "1e+16"},
                                                 {12.5, "12.5"},
                                                 {0.00001, "0.00001"},
                                                 {1e-6, "1e-6"},
                                                 {1.5e-7, "1.5e-7"},
                                                 {2.5e100, "2.5e+100"},
                                                 {-0.0, "-0.0"},
                                                 {0.0, "0.0"},
                                                 {7.0, "7.0"},
                                                 {-3.25, "-3.25"},
                                                 {123456.789, "123456.789"}};
  for (const auto& [d, t] : casi) EXPECT_EQ(numero_pacchetto_testo(d), t) << t;
}

TEST(Pacchetto, IntegriEDoppiRestanoDistintiEOrdinati) {
  Package p = vuoto();
  RigaPackage r;
  r.localSeq = 3;
  r.versionUid = "v";
  r.entity = "hazard";
  r.action = "update";
  r.after = Json::object();
  // The integer 7 and the double 7.0 must stay different in the text, since the hash is taken over
  // it. The names go in as z, a, m and come out sorted.
  r.after["z"] = 7;
  r.after["a"] = 7.0;
  r.after["m"] = Json::parse("{\"y\":1e16,\"b\":\"/\\u00e8\\u007f\\u0001\"}");
  p.righe.push_back(r);
  const std::string t = pacchetto_serializza(p);
  EXPECT_NE(t.find("\"after\":{\"a\":7.0,\"m\":{\"b\":\"/\xC3\xA8\x7F\\u0001\",\"y\":1e+16},\"z\":7}"),
            std::string::npos)
      << t;
}

TEST(Pacchetto, LetturaEVerificaDiFileAlterati) {
  Package p = vuoto();
  RigaPackage r;
  r.localSeq = 1;
  r.versionUid = "v";
  r.entity = "hazard";
  r.entityGlobalUid = "g";
  r.action = "create";
  r.after = Json::parse("{\"b\":1,\"a\":\"\xC3\xA8\",\"n\":1e16}");
  p.righe.push_back(r);
  PackageFirmato f = pacchetto_firma(p, SEGRETO);
  const std::string testo = pacchetto_file_testo(f);
  const std::string imp = p.meta.projectFingerprint;
  // Any reading fault is turned into one key, so the other keys expected below can only come from
  // verification.
  auto verifica = [&](const std::string& t, const std::string& segreto = SEGRETO) -> Esito {
    auto l = pacchetto_leggi(t);
    if (!l.ok()) return Errore("sync.malformed_package");
    return pacchetto_verifica(*l, segreto, imp);
  };
  EXPECT_TRUE(verifica(testo).ok());
  // Other white space, member order, escapes and extra members do not matter.
  std::string altro = testo;
  // The file text has the names of an image sorted, which is why "a" comes before "b" here
  // although the row was made with "b" first. The search needs this exact text.
  const std::string originale = "{\"a\":\"\xC3\xA8\",\"b\":1";
  altro.replace(altro.find(originale), originale.size(), "{ \"b\" : 1, \"a\":\"\\u00e8\"");
  // Position 1 is just after the opening brace, so the extra member lands beside "package",
  // outside the hashed part.
  altro.insert(1, "\"extra\": [1,2],\n");
  EXPECT_TRUE(verifica(altro).ok()) << altro;
  // One character changed inside the package.
  std::string mutato = testo;
  // This turns "hazard" into "Hazard", which is also an unknown entity, yet the broken hash is
  // what gets reported.
  mutato[mutato.find("hazard")] = 'H';
  EXPECT_EQ(verifica(mutato).errore().key(), "sync.corrupted_package");
  // A foreign secret.
  EXPECT_EQ(verifica(testo, std::string(64, 'f')).errore().key(), "sync.bad_signature");
  // Signature in capitals verifies; hash in capitals does not.
  std::string maiuscola = testo;
  // Raises the 64 hexadecimal digits in place; decimal digits do not change. The signature matches
  // whatever its letter case, while the hash, treated the same way below, has to match as text.
  for (std::size_t i = maiuscola.find(f.signature), n = 0; n < 64; ++n)
    maiuscola[i + n] = static_cast<char>(std::toupper(maiuscola[i + n]));
  EXPECT_TRUE(verifica(maiuscola).ok());
  std::string hash_maiuscolo = testo;
  for (std::size_t i = hash_maiuscolo.find(f.contentHash), n = 0; n < 64; ++n)
    hash_maiuscolo[i + n] = static_cast<char>(std::toupper(hash_maiuscolo[i + n]));
  EXPECT_EQ(verifica(hash_maiuscolo).errore().key(), "sync.corrupted_package");
  // Two digits or one too few, then one or two too many. The even lengths matter because they
  // still form whole bytes, so only a check of the length refuses them as such.
  for (std::size_t lunghezza : {62, 63, 65, 66}) {
    std::string s = testo;
    std::string firma = f.signature;
    firma.resize(lunghezza, 'a');
    s.replace(s.find(f.signature), 64, firma);
    EXPECT_EQ(verifica(s).errore().key(), "sync.bad_signature") << lunghezza;
  }
  EXPECT_EQ(pacchetto_verifica(f, SEGRETO, "altro").errore().key(), "sync.wrong_project");
  // Reading faults.
  const std::string difetti[] = {
      testo + "x", std::string(testo).replace(testo.find("\"baseRevision\":9"), 16, "\"baseRevision\":9.0"),
      std::string(testo).replace(testo.find("\"baseRevision\":9"), 16, "\"baseRevision\":\"9\""),
      std::string(testo).replace(testo.find("\"schemaVersion\":1"), 17, "\"schemaVersion\":1,\"schemaVersion\":1")};
  for (const auto& d : difetti) EXPECT_FALSE(pacchetto_leggi(d).ok()) << d;
}

TEST(Pacchetto, MenoZeroSiLeggeComeDoppio) {
  Package p = vuoto();
  RigaPackage r{1, "v", "hazard", "g", "update", nullptr, {{"x", 1}}};
  p.righe.push_back(r);
  std::string testo = pacchetto_file_testo(pacchetto_firma(p, SEGRETO));
  // The hash no longer fits the altered text, which does not matter because the test only reads
  // the package and does not verify it.
  testo.replace(testo.find("{\"x\":1}"), 7, "{\"x\":-0,\"y\":-0.0,\"x\":2}");
  auto f = pacchetto_leggi(testo);
  ASSERT_TRUE(f.ok());
  // Inside an image the later of two equal names wins; "-0" is the double negative zero.
  EXPECT_NE(pacchetto_serializza(f->package).find("\"after\":{\"x\":2,\"y\":-0.0}"), std::string::npos);
  testo.replace(testo.find("\"x\":2"), 5, "\"x\":-0");
  f = pacchetto_leggi(testo);
  ASSERT_TRUE(f.ok());
  EXPECT_NE(pacchetto_serializza(f->package).find("\"after\":{\"x\":-0.0,\"y\":-0.0}"), std::string::npos);
}

TEST(Pacchetto, VersioneDiFormatoEntitaEAzione) {
  const std::string imp = "01959a3c-7a10-7000-8000-0000000000aa";
  Package p = vuoto();
  // The package is signed after the change, so hash and signature are right and only the format
  // version can be refused.
  p.meta.schemaVersion = 2;
  auto e = pacchetto_verifica(pacchetto_firma(p, SEGRETO), SEGRETO, imp);
  EXPECT_EQ(errore_json(e.errore()).dump(),
            "{\"key\":\"sync.schema_version\",\"params\":{\"supported\":1,\"version\":2}}");
  p.meta.schemaVersion = 1;
  RigaPackage r;
  r.entity = "Hazard";
  r.action = "boh";
  p.righe = {r};
  // Both entity and action are wrong here, and the entity is the one reported. Once it is
  // corrected, the action in capitals is refused: names are compared with their letter case.
  EXPECT_EQ(pacchetto_verifica(pacchetto_firma(p, SEGRETO), SEGRETO, imp).errore().key(), "sync.unknown_entity");
  p.righe[0].entity = "hazard";
  p.righe[0].action = "DELETE";
  EXPECT_EQ(pacchetto_verifica(pacchetto_firma(p, SEGRETO), SEGRETO, imp).errore().key(), "sync.malformed_package");
}

// The file a push puts in the hub, byte for byte: a package of one version and one update
// written through pacchetto_scrivi. Workstations of other releases read these files.
TEST(Pacchetto, FileDelPacchettoByte) {
  Package p = vuoto();
  p.meta.fromUserGlobalUid = "01959a3c-7a10-7000-8000-0000000000bb";
  p.versioni.push_back({"01959a3c-7a10-7000-8000-0000000000cc", "2025-03-14T09:59:00.000000Z", "Administrator",
                        "01959a3c-7a10-7000-8000-0000000000bb", "Reviewed \"HZ-1\""});
  RigaPackage r;
  r.localSeq = 4;
  r.versionUid = "01959a3c-7a10-7000-8000-0000000000cc";
  r.entity = "hazard";
  r.entityGlobalUid = "01959a3c-7a10-7000-8000-0000000000dd";
  r.action = "update";
  // Written with "description" first; the expected text has "category_id" first, since the names
  // of an image are sorted. Severity goes from an integer to a double, so both number forms are in
  // the file.
  r.before = Json::parse(R"({"description":"Gas","severity":3,"category_id":"01959a3c-7a10-7000-8000-0000000000ee"})");
  r.after = Json::parse(R"({"description":"Gas blow-by","severity":4.5,"category_id":null})");
  p.righe.push_back(r);
  // A writable array, because mkdtemp puts the real name in place of the X characters.
  char modello[] = "/tmp/vlm-pacchetto-XXXXXX";
  ASSERT_NE(::mkdtemp(modello), nullptr);
  const std::filesystem::path cartella(modello);
  auto scritto = pacchetto_scrivi(cartella, pacchetto_firma(p, SEGRETO));
  ASSERT_TRUE(scritto.ok());
  auto testo = file_leggi(*scritto);
  // Removed before the text is checked, so a mismatch leaves no directory in /tmp.
  std::filesystem::remove_all(cartella);
  ASSERT_TRUE(testo.ok());
  EXPECT_EQ(*testo,
            R"x({"package":{"meta":{"packageUid":"01959a3c-7a10-7000-8000-000000000001","projectFingerprint":"01959a)x"
            R"x(3c-7a10-7000-8000-0000000000aa","baseRevision":9,"fromUserGlobalUid":"01959a3c-7a10-7000-8000-000000)x"
            R"x(0000bb","createdAt":"2025-03-14T10:00:00.000000Z","schemaVersion":1},"versioni":[{"versionUid":"0195)x"
            R"x(9a3c-7a10-7000-8000-0000000000cc","createdAt":"2025-03-14T09:59:00.000000Z","author":"Administrator")x"
            R"x(,"authorGlobalUid":"01959a3c-7a10-7000-8000-0000000000bb","message":"Reviewed \"HZ-1\""}],"righe":[{)x"
            R"x("localSeq":4,"versionUid":"01959a3c-7a10-7000-8000-0000000000cc","entity":"hazard","entityGlobalUid")x"
            R"x(:"01959a3c-7a10-7000-8000-0000000000dd","action":"update","before":{"category_id":"01959a3c-7a10-700)x"
            R"x(0-8000-0000000000ee","description":"Gas","severity":3},"after":{"category_id":null,"description":"Ga)x"
            R"x(s blow-by","severity":4.5}}]},"contentHash":"c5a7b9c0c13d5e29c41c00f41ada76a6ffb410798d7cddda313a9a9)x"
            R"x(bcc20f53d","signature":"4283b1ecc1705c50aeb3938cce5925dede20d4ff02cec83765c28081490a9400"})x");
}

}  // namespace
}  // namespace vlm::sync
