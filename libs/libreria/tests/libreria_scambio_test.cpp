#include "libreria/scambio.h"
#include "prova/risultati.h"

#include <gtest/gtest.h>

using namespace vlm;
using vlm::prove::errore_di;
using vlm::prove::J;

namespace {

std::string invalido(const std::string& dettaglio) {
  return R"({"key":"library.zip_invalid","params":{"detail":")" + dettaglio + "\"}}";
}

TEST(LibreriaScambio, ManifestEContenutoNeiByteAttesi) {
  Manifest m{"velmaro-device-library", 1, "2026-01-02T03:04:05.123456Z", "0.1.0", 0, 0, 0, 0};
  const std::string testo = manifest_scrivi(m);
  EXPECT_EQ(testo,
            "{\n  \"format\": \"velmaro-device-library\",\n  \"formatVersion\": 1,\n  \"createdAt\": "
            "\"2026-01-02T03:04:05.123456Z\",\n  \"appVersion\": \"0.1.0\",\n  \"devices\": 0,\n  \"components\": 0,\n"
            "  \"documents\": 0,\n  \"files\": 0\n}");
  EXPECT_EQ(testo.size(), 200u);
  EXPECT_EQ(
      json_scrivi(manifest_json(m)),
      R"({"format":"velmaro-device-library","formatVersion":1,"createdAt":"2026-01-02T03:04:05.123456Z","appVersion":"0.1.0","devices":0,"components":0,"documents":0,"files":0})");
  EXPECT_EQ(contenuto_zip_scrivi({}), "{\n  \"devices\": []\n}");

  ContenutoZip c;
  DispositivoZip d;
  d.global_uid = "u";
  d.dati = J(R"({"updated_at":"t","arch_type":"1oo1","lambda_du":1e-7,"certificate_expiry":null})");
  d.componenti.push_back({"k", "v", J(R"({"voting":"1oo1","quantity":2})")});
  d.documenti.push_back({"d", "a.pdf", "ab", 7, J(R"({"title":"T"})")});
  c.dispositivi.push_back(d);
  const std::string scritto = contenuto_zip_scrivi(c);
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

TEST(LibreriaScambio, LetturaDiDevicesJson) {
  const std::string doc = R"({"global_uid":"d","file_name":"f","file_sha256":"s")";
  const std::vector<std::pair<std::string, std::string>> errori = {
      {"{}", invalido("missing field `devices` at line 1 column 2")},
      {"[]", invalido("missing field `devices` at line 1 column 2")},
      {"{\n\"x\": 1\n}", invalido("missing field `devices` at line 3 column 1")},
      {R"({"devices": {}})", invalido("invalid type: map, expected a sequence for `devices` at line 1 column 13")},
      {R"({"devices": 3})", invalido("invalid type: number, expected a sequence for `devices` at line 1 column 14")},
      {R"({"devices": [], "devices": []})", invalido("duplicate field `devices` at line 1 column 25")},
      {R"([[], []])", invalido("trailing elements after the device list at line 1 column 6")},
      {R"({"devices": []} x)",
       invalido("syntax error while parsing value - invalid literal; expected end of input at line 1 column 17")},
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
  ASSERT_TRUE(r.ok()) << prove::errore_testo(r.errore());
  ASSERT_EQ(r->dispositivi.size(), 2u);
  EXPECT_EQ(r->dispositivi[0].global_uid, " a ");
  EXPECT_EQ(json_scrivi(r->dispositivi[0].dati), R"({"model":"2","zeta":[1,{"b":null}]})");
  ASSERT_EQ(r->dispositivi[0].documenti.size(), 2u);
  EXPECT_EQ(r->dispositivi[0].documenti[0].file_size, -5);
  EXPECT_EQ(r->dispositivi[0].documenti[1].file_size, 0);
  EXPECT_TRUE(r->dispositivi[1].componenti.empty());
}

TEST(LibreriaScambio, LimitiDiDevicesJson) {
  std::string profondo = R"({"devices": [{"global_uid": "a", "x": )";
  for (int i = 0; i < 29; ++i) profondo += "[";
  std::string chiuso = profondo;
  for (int i = 0; i < 29; ++i) chiuso += "]";
  EXPECT_TRUE(contenuto_zip_leggi(chiuso + "}]}").ok());
  EXPECT_EQ(errore_di(contenuto_zip_leggi(profondo + "[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}]}")),
            invalido("recursion limit exceeded at line 1 column 68"));

  std::string molti = R"({"devices": [], "x": [)";
  // The outer object, the two arrays and 1 999 997 numbers: 2 000 000 values.
  for (int i = 0; i < 1999996; ++i) molti += "0,";
  EXPECT_TRUE(contenuto_zip_leggi(molti + "0]}").ok());
  EXPECT_EQ(errore_di(contenuto_zip_leggi(molti + "0,0]}")),
            invalido("more than 2000000 values at line 1 column " + std::to_string(molti.size() + 4)));
}

}  // namespace
