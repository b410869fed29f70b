#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/base/Expected.h"

namespace platform {
namespace {

Expected<int> half(int n) {
  if (n % 2 != 0) return Error{"", std::to_string(n) + " is odd", EINVAL};
  return n / 2;
}

// Halves twice through ZEPHLO_TRY: the first failure is the result, unchanged.
Expected<void> quarter(int n, int& out) {
  auto once = half(n);
  if (!once) return once.error();
  ZEPHLO_TRY(half(*once));
  out = *once / 2;
  return {};
}

TEST(ExpectedTest, HoldsAValueOrAnErrorAndPassesTheErrorOn) {
  struct Case {
    int input;
    bool ok;
    int value;
    std::string reason;
  };
  const Case cases[] = {
      {8, true, 2, ""},
      {0, true, 0, ""},
      {6, false, 0, "3 is odd"},  // fails at the second step
      {5, false, 0, "5 is odd"},  // fails at the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    int out = -1;
    Expected<void> r = quarter(c.input, out);
    ASSERT_EQ(static_cast<bool>(r), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.value);
    } else {
      EXPECT_EQ(r.error().reason, c.reason);
      EXPECT_EQ(r.error().code, EINVAL);
      EXPECT_EQ(out, -1);
    }
  }
}

TEST(ExpectedTest, DescribesAnErrorWithItsPathWhenItHasOne) {
  EXPECT_EQ((Error{"", "gone", 0}.describe()), "gone");
  EXPECT_EQ((Error{"/a/b", "gone", 0}.describe()), "/a/b: gone");
  const Error e = errorFromErrno(ENOENT, "/x");
  EXPECT_EQ(e.code, ENOENT);
  EXPECT_EQ(e.reason, "No such file or directory");
  EXPECT_EQ(e.describe(), "/x: No such file or directory");
}

TEST(ExpectedTest, MovesAValueOutWithoutCopying) {
  Expected<std::unique_ptr<int>> held = std::make_unique<int>(7);
  ASSERT_TRUE(held);
  std::unique_ptr<int> taken = *std::move(held);
  EXPECT_EQ(*taken, 7);
  Expected<std::string> text = std::string("abc");
  EXPECT_EQ(text->size(), 3u);
}

}  // namespace
}  // namespace platform
