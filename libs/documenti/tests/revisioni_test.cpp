/*
 * Checks how the next revision label is made: a whole number, with optional sign and outer spaces,
 * goes up by one and is padded to two digits, while other text gives 02.
 */
#include "documenti/revisioni.h"

#include <gtest/gtest.h>

namespace vlm {
namespace {

TEST(RevisioneSuccessiva, EtichetteNumericheENonNumeriche) {
  // The largest 64-bit integer still goes up by one, but the number after it no longer reads as a
  // number and gives 02.
  const struct {
    const char* base;
    const char* attesa;
  } casi[] = {
      {"01", "02"},
      {"1", "02"},
      {" 7 ", "08"},
      {"09", "10"},
      {"99", "100"},
      {"+3", "04"},
      {"009", "10"},
      {"-5", "-4"},
      {"-1", "00"},
      {"A", "02"},
      {"", "02"},
      {"1.5", "02"},
      {"+", "02"},
      {"-", "02"},
      {"9223372036854775807", "9223372036854775808"},
      {"9223372036854775808", "02"},
  };
  for (const auto& c : casi) EXPECT_EQ(revisione_successiva(c.base), c.attesa) << '"' << c.base << '"';
}

}  // namespace
}  // namespace vlm
