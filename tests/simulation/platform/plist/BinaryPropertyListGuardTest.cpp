// Hostile binary property lists: each reads as unreadable, quickly, without crashing or
// ballooning, while every real file still reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/plist/BinaryPropertyListGuard.h"
#include "platform/plist/PropertyListCodec.h"
#include "tests/support/BinaryLayout.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Value;

// Lays objects out as a binary property list: header, objects, offset table, trailer.
std::string binary(const std::vector<std::string>& objects, unsigned refSize,
                   std::uint64_t top = 0) {
  return binaryLayout(objects, 8, refSize, top);
}
std::string ref(std::uint64_t r, unsigned size) {
  std::string s;
  for (unsigned i = size; i-- > 0;) s += static_cast<char>((r >> (8 * i)) & 0xFF);
  return s;
}

// An array object holding these references (fewer than 15).
std::string array(const std::vector<std::uint64_t>& refs, unsigned refSize) {
  std::string s(1, static_cast<char>(0xA0 | refs.size()));
  for (auto r : refs) s += ref(r, refSize);
  return s;
}

TEST(BinaryPropertyListGuardTest, RealFilesPass) {
  const Value history = platform::Dictionary{
      {"History",
       Value(platform::Array(1000, Value("2026-12-18 09:00 joined network-0001 (ch 11)")))},
      {"Version", Value(1)}};
  for (const Value& v :
       {history, Value(platform::Dictionary{}), Value(platform::Dictionary{{"a", Value(true)}})}) {
    const std::string bin = platform::binaryPlist(v);
    EXPECT_TRUE(platform::binaryPropertyListIsSafe(bin));
    EXPECT_EQ(platform::parsePropertyList(bin), v);
  }
}

TEST(BinaryPropertyListGuardTest, HostileFilesReadAsUnreadable) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  {  // 50,000 arrays, each holding the next: deeper than any reader should follow
    const unsigned rs = 4;
    std::vector<std::string> objects;
    for (std::uint64_t i = 0; i + 1 < 50000; ++i) objects.push_back(array({i + 1}, rs));
    objects.push_back(array({}, rs));
    cases.push_back({"deep nesting", binary(objects, rs)});
  }
  {  // 40 arrays, each holding the next one twice: 2^40 nodes from a few hundred bytes
    std::vector<std::string> objects;
    for (std::uint64_t i = 0; i + 1 < 40; ++i) objects.push_back(array({i + 1, i + 1}, 1));
    objects.push_back(std::string(1, '\x09'));  // true
    cases.push_back({"shared-reference bomb", binary(objects, 1)});
  }
  cases.push_back({"an array holding itself", binary({array({0}, 1)}, 1)});
  cases.push_back({"reference past the objects", binary({array({7}, 1)}, 1)});
  cases.push_back({"top object past the objects", binary({std::string(1, '\x09')}, 1, 3)});
  cases.push_back({"string longer than the file", binary({"\x5F\x10\xFF"
                                                          "abc"},
                                                         1)});
  cases.push_back({"array count longer than the file",
                   binary({"\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"}, 1)});
  cases.push_back({"unknown object type", binary({std::string(1, '\x70')}, 1)});
  {
    std::string b = binary({std::string(1, '\x09')}, 1);
    b[b.size() - 26] = 0;  // offset size 0
    cases.push_back({"zero offset size", b});
    std::string c = binary({std::string(1, '\x09')}, 1);
    c[c.size() - 2] = 0x7F;  // offset table far past the end
    cases.push_back({"offset table outside the file", c});
  }
  for (const auto& c : cases) {
    EXPECT_FALSE(platform::binaryPropertyListIsSafe(c.bytes)) << c.what;
    EXPECT_EQ(platform::parsePropertyList(c.bytes), std::nullopt) << c.what;
  }
}

TEST(BinaryPropertyListGuardTest, EveryTruncationOfARealFileIsHandled) {
  const std::string bin = platform::binaryPlist(
      platform::Dictionary{{"History", Value(platform::Array{Value("one"), Value("two")})},
                           {"n", Value(-5)},
                           {"r", Value(0.5)}});
  for (size_t n = 0; n < bin.size(); ++n) {
    auto v = platform::parsePropertyList(std::string_view(bin).substr(0, n));
    EXPECT_FALSE(v && v->isDictionary() && v->asDictionary().size() == 3) << n;
  }
}

}  // namespace
}  // namespace zephlo::test
