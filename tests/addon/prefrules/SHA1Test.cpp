/*
 * Compares SHA1 with a table of expected digests as whole strings, so length, letter case and zero
 * padding all count: the byte 09 in 2509c6 must keep its zero.
 */
#include <gtest/gtest.h>

#include "prefrules/SHA1.h"

namespace {

TEST(SHA1Test, DigestOfTheUtf8BytesAsFortyLowerCaseHexDigits) {
  struct Case {
    const char* text;
    const char* digest;
  };
  const Case cases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},  // zero bytes still give 40 digits
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"Kitchen Speaker", "b7f59e1aa999f2c92b12ac18ea3eb0df56e58a75"},
      {"Café – 東京", "2509c61b88ef8fddd7b1d57ca44139e4c17b961d"},  // leading-zero bytes inside
  };
  for (const auto& c : cases) EXPECT_EQ(*zephlo::SHA1(c.text), c.digest) << c.text;
}

}  // namespace
