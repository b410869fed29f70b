/*
 * Exercises Expected, which holds a value or an Error, through small functions that chain steps
 * able to fail. A chain stops at its first failing step and returns that step's error, so the
 * reason text tells which step it was. The later tests build Error values directly to check their
 * kind, holder and description, and move a value out of an Expected.
 */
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
  // Only the check matters here: the halved value is dropped and computed again below. For 6, once
  // is 3, so half(3) fails and the function returns before out is written.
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
    // No case yields -1, so finding it after a failure shows that out was left untouched.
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

// Halves three times, each value handed back by ZEPHLO_TRY_ASSIGN, into a declaration and into
// a variable declared before.
Expected<int> eighth(int n) {
  // For 12 the steps give 6, then 3, and the third fails with "3 is odd".
  ZEPHLO_TRY_ASSIGN(const int once, half(n));
  int twice = 0;
  ZEPHLO_TRY_ASSIGN(twice, half(once));
  ZEPHLO_TRY_ASSIGN(int thrice, half(twice));
  return thrice;
}

// A value that can only be moved, handed back through the macro.
Expected<std::unique_ptr<int>> boxed(int n) {
  if (n < 0) return Error{"/box", "negative", ERANGE};
  return std::make_unique<int>(n);
}

// The box is moved out of the result, and a failure returns before it is dereferenced.
Expected<int> unboxed(int n) {
  ZEPHLO_TRY_ASSIGN(std::unique_ptr<int> box, boxed(n));
  return *box + 1;
}

TEST(ExpectedTest, TryAssignHandsTheValueBackOrPassesTheFirstErrorOn) {
  struct Case {
    int input;
    bool ok;
    int value;
    std::string reason;
  };
  const Case cases[] = {
      {16, true, 2, ""},
      {12, false, 0, "3 is odd"},  // the third step
      {4, false, 0, "1 is odd"},   // the second
      {7, false, 0, "7 is odd"},   // the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Expected<int> r = eighth(c.input);
    ASSERT_EQ(r.hasValue(), c.ok);
    if (c.ok) {
      EXPECT_EQ(*r, c.value);
    } else {
      EXPECT_EQ(r.error().reason, c.reason);
    }
  }
  ASSERT_TRUE(unboxed(41));
  EXPECT_EQ(*unboxed(41), 42);
  const auto failed = unboxed(-1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().describe(), "/box: negative");
  EXPECT_EQ(failed.error().code, ERANGE);
}

TEST(ExpectedTest, AnErrorKeepsItsKindAndHolderApartFromItsText) {
  // The code is 0 here, so the kind and the holder alone tell a caller, without parsing the text,
  // that a lock timed out and who holds it.
  const Error held{".x.lock", "the writers' lock .x.lock is still held after 1 s by process 42 (w)",
                   0, ErrorKind::LockTimedOut, ErrorProcess{42, "w"}};
  EXPECT_EQ(held.message(), held.reason);
  EXPECT_EQ(held.kind, ErrorKind::LockTimedOut);
  EXPECT_EQ(held.holder.pid, 42);
  EXPECT_EQ(held.holder.describe(), "process 42 (w)");
  EXPECT_EQ((ErrorProcess{42, ""}.describe()), "process 42");
  EXPECT_EQ(ErrorProcess{}.describe(), "");
  EXPECT_EQ(errorFromErrno(EACCES).kind, ErrorKind::System);
  EXPECT_EQ((Error{"", "plain"}.kind), ErrorKind::Failed);
}

// An empty path leaves out the "path: " prefix.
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
  // Moving held makes the dereference an rvalue, which a unique_ptr needs because it cannot be
  // copied.
  std::unique_ptr<int> taken = *std::move(held);
  EXPECT_EQ(*taken, 7);
  Expected<std::string> text = std::string("abc");
  EXPECT_EQ(text->size(), 3u);
}

}  // namespace
}  // namespace platform
