#include "app/comandi.h"

#include <gtest/gtest.h>

using namespace vlm;

TEST(ComandiBase, TheProjectExtensionIsForcedOnTheFileName) {
  struct Caso {
    const char* dato;
    const char* atteso;
  } casi[] = {
      {"/d/impianto", "/d/impianto.velmaro"},
      {"/d/impianto.db", "/d/impianto.velmaro"},
      {"/d/impianto.VELMARO", "/d/impianto.velmaro"},
      {"/d/impianto.velmaro", "/d/impianto.velmaro"},
      {"/d/impianto.tar.gz", "/d/impianto.tar.velmaro"},
      {"/d/impianto.", "/d/impianto.velmaro"},
      // A leading dot does not start an extension.
      {"/d/.velmaro", "/d/.velmaro.velmaro"},
      {"/d/..velmaro", "/d/..velmaro"},
      {"/d.x/impianto", "/d.x/impianto.velmaro"},
      {"impianto", "impianto.velmaro"},
      // Trailing separators and "." components are not the file name.
      {"/d/impianto/", "/d/impianto.velmaro"},
      {"/d/impianto/.", "/d/impianto.velmaro"},
      {"/d/impianto.velmaro/", "/d/impianto.velmaro/"},
      // Paths that name no file are left as they are.
      {"/d/..", "/d/.."},
      {"/", "/"},
      {"", ""},
      {".", "."},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(estensione_forza(c.dato).string(), c.atteso) << c.dato;
  }
}
