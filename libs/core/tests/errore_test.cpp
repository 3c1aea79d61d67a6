/*
 * Pins the exact text that errors and their parameters take when written as JSON, and the wording
 * of details made from errno values and JSON faults.
 */
#include "core/errore.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace vlm;

TEST(Errore, ParamsAreSortedAndASecondValueReplacesTheFirst) {
  Errore e = errore_con_numero(errore_con_testo(Errore("file.migration_foreign_keys"), "version", "x"), "count", 3);
  // Replacing works across kinds: the text "x" gives way to the number -4, leaving one "version",
  // written after "count".
  e = errore_con_numero(std::move(e), "version", -4);
  EXPECT_EQ(json_scrivi(errore_json(e)), R"({"key":"file.migration_foreign_keys","params":{"count":3,"version":-4}})");
  EXPECT_EQ(json_scrivi(errore_json(Errore("db.busy"))), R"({"key":"db.busy"})");
}

TEST(Errore, IoAndJsonDetails) {
  auto e = errore_da_io_errno(ENOENT);
  EXPECT_EQ(e.key(), "io.error");
  EXPECT_EQ(e.params().at("detail"), "No such file or directory (os error 2)");
  EXPECT_EQ(errore_da_json("invalid type: string, expected u8").params().at("detail"),
            "invalid type: string, expected u8");
  EXPECT_EQ(errore_da_json("expected value", 3, 7).params().at("detail"), "expected value at line 3 column 7");
}
