// Our binary reader held to libplist's, and the single-key reads of both forms held to a full
// read followed by a lookup.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/plist/BinaryPropertyList.h"
#include "platform/plist/PropertyListCodec.h"
#include "tests/simulation/platform/plist/ValueGenerator.h"
#include "tests/support/BinaryLayout.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

TEST(BinaryPropertyListTest, ReadsAGeneratedCorpusAsLibplistDoes) {
  Generator gen(1218);
  for (int i = 0; i < 300; ++i) {
    const Value v = gen.value(0);
    const std::string bin = platform::serializeBinaryWithLibplist(v);
    auto mine = platform::parseBinaryPropertyList(bin);
    ASSERT_TRUE(mine.has_value()) << platform::describe(v);
    EXPECT_EQ(*mine, v);
    EXPECT_EQ(platform::parseWithLibplist(bin), mine) << platform::describe(v);
  }
}

// Objects laid out by hand: header, objects, 1-byte offsets and references, trailer.
std::string layout(const std::vector<std::string>& objects) { return binaryLayout(objects); }

std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s += static_cast<char>(b);
  return s;
}

// Each kind of object, and where the platform's reader and the witnesses part, as decided in
// BinaryPropertyList.h.
TEST(BinaryPropertyListTest, ObjectKinds) {
  using platform::Null;
  using platform::Uid;
  struct Case {
    const char* what;
    std::vector<std::string> objects;
    std::optional<Value> expected;
  };
  const Case cases[] = {
      {"UTF-16 text with a surrogate pair",
       {bytes({0x63, 0x00, 0xE9, 0xD8, 0x3D, 0xDE, 0x00})},
       Value("é😀")},
      {"a date keeps its fraction",
       {bytes({0x33, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0})},
       Value(platform::Date{0.5})},
      {"a float", {bytes({0x22, 0x3F, 0xC0, 0x00, 0x00})}, Value(1.5)},
      {"-0.0", {bytes({0x23, 0x80, 0, 0, 0, 0, 0, 0, 0})}, Value(-0.0)},
      {"a 16-byte integer keeps its low half",
       {bytes({0x14, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2A})},
       Value(std::int64_t{42})},
      {"1, 2 and 4 bytes are unsigned",
       {bytes({0x12, 0xFF, 0xFF, 0xFF, 0xFF})},
       Value(std::int64_t{4294967295})},
      {"8 bytes are signed",
       {bytes({0x13, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
       Value(std::int64_t{-1})},
      {"a repeated key keeps the later value",
       {bytes({0xD2, 0x01, 0x01, 0x02, 0x03}), bytes({0x51, 'k'}), bytes({0x08}), bytes({0x09})},
       Value(Dictionary{{"k", Value(true)}})},
      {"a UID is no integer", {bytes({0x80, 0x07})}, Value(Uid{7})},
      {"a UID of 4 bytes", {bytes({0x83, 0xFF, 0xFF, 0xFF, 0xFF})}, Value(Uid{UINT32_MAX})},
      {"a UID of 16 bytes within 32 bits",
       {bytes({0x8F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02})},
       Value(Uid{258})},
      {"a UID past 32 bits", {bytes({0x84, 0x01, 0, 0, 0, 0})}, std::nullopt},  // plistlib: read
      {"a null", {bytes({0x00})}, Value(Null{})},                               // libplist: refused
      {"a null in an array",
       {bytes({0xA2, 0x01, 0x02}), bytes({0x00}), bytes({0x09})},
       Value(Array{Value(Null{}), Value(true)})},
      {"a NUL in a text and a key",
       {bytes({0xD1, 0x01, 0x02}), bytes({0x53, 'a', 0, 'b'}), bytes({0x53, 'c', 0, 'd'})},
       Value(Dictionary{{std::string("a\0b", 3), Value(std::string("c\0d", 3))}})},
      {"a fill byte", {bytes({0x0F})}, std::nullopt},                 // plistlib: empty data
      {"a set", {bytes({0xC1, 0x01}), bytes({0x09})}, std::nullopt},  // libplist: an array
      {"an empty set", {bytes({0xC0})}, std::nullopt},
      {"ASCII text with a byte above 0x7F", {bytes({0x52, 'a', 0xFF})}, std::nullopt},
      {"an unpaired high surrogate", {bytes({0x62, 0xD8, 0x3D, 0x00, 0x41})}, std::nullopt},
      {"a lone low surrogate", {bytes({0x61, 0xDC, 0x00})}, std::nullopt},
      {"a high surrogate at the end", {bytes({0x61, 0xD8, 0x00})}, std::nullopt},
      {"a 2-byte real", {bytes({0x21, 0x3F, 0xC0})}, std::nullopt},
      {"a key that is no text", {bytes({0xD1, 0x01, 0x01}), bytes({0x10, 0x01})}, std::nullopt},
      {"a UID as a key",
       {bytes({0xD1, 0x01, 0x02}), bytes({0x80, 0x01}), bytes({0x09})},
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parsePropertyList(layout(c.objects)), c.expected) << c.what;
  }
  // libplist's reader agrees on UIDs, and its writer writes them as we read them.
  EXPECT_EQ(platform::parseWithLibplist(layout({bytes({0x80, 0x07})})), Value(Uid{7}));
  const Value archive(Dictionary{{"$top", Value(Dictionary{{"root", Value(Uid{1})}})},
                                 {"$objects", Value(Array{Value("$null"), Value(Uid{0})})}});
  EXPECT_EQ(platform::parsePropertyList(platform::serializeBinaryWithLibplist(archive)), archive);
}

// A handful of arrays each holding the next many times over: a few hundred bytes standing for
// millions of nodes. Refused for standing for far more nodes than the file holds references.
TEST(BinaryPropertyListTest, SharedContainersCannotMultiplyTheTree) {
  std::vector<std::string> objects;
  for (int i = 0; i < 6; ++i) {
    std::string a = bytes({0xAF, 0x10, 14});
    a += std::string(14, static_cast<char>(i + 1));
    objects.push_back(a);
  }
  objects.push_back(bytes({0x09}));
  EXPECT_EQ(platform::parsePropertyList(layout(objects)), std::nullopt);
  // Sharing a text many times is what writers do, and reads.
  std::string many = bytes({0xAF, 0x10, 100});
  many += std::string(100, '\x01');
  const auto shared = platform::parsePropertyList(layout({many, bytes({0x51, 'x'})}));
  ASSERT_TRUE(shared && shared->isArray());
  EXPECT_EQ(shared->asArray().size(), 100u);
}

// The single-key read gives what a full read and a lookup give, for every key and for files
// that are unreadable somewhere away from the key.
TEST(BinaryPropertyListTest, SingleKeyReadsMatchAFullReadAndALookup) {
  const std::string head = "<plist version=\"1.0\"><dict>";
  const std::vector<std::string> xmlFiles = {
      head + "<key>a</key><true/><key>b</key><string>x</string></dict></plist>",
      head + "<key>a</key><true/><key>a</key><false/></dict></plist>",
      head + "<key>a</key><true/><key>b</key><date>garbage</date></dict></plist>",
      head + "<key>a</key><true/><key>b</key><data>!!</data></dict></plist>",
      head + "<key>a</key><true/><key>b</key><array><foo/></array></dict></plist>",
      head + "<key>a</key><true/><key>b</key></dict></plist>",
      head + "<key>a</key><true/><key>b</key><string>x<y/></string></dict></plist>",
      head + "<key>a<b/></key><true/></dict></plist>",
      head + "<key>a</key><true/>",
      "<plist><array><true/></array></plist>",
      "<plist><string>a</string></plist>",
      head + "<key>c</key><dict><key>a</key><true/></dict></dict></plist>",
      head + "<key>CF$UID</key><integer>1</integer></dict></plist>",
      head + "<key>CF$UID</key><integer>1</integer><key>a</key><true/></dict></plist>",
      head + "<key>a&amp;</key><true/><key>b</key><string>&bad;</string></dict></plist>",
      head + "<key>a</key><integer>1x</integer></dict></plist>",
  };
  std::vector<std::string> files = xmlFiles;
  Generator gen(77);
  for (int i = 0; i < 40; ++i) {
    Dictionary d;
    for (const char* k : {"a", "b", "c"}) {
      if (i % 3 != 0 || k[0] != 'b') d.insert_or_assign(k, gen.value(1));
    }
    files.push_back(platform::serializeXml(Value(d)));
    files.push_back(platform::binaryPlist(Value(d)));
  }
  files.push_back(layout({bytes({0xD1, 0x01, 0x02}), bytes({0x51, 'a'}), bytes({0x00})}));
  for (const auto& file : files) {
    const auto whole = platform::parsePropertyList(file);
    for (const char* key : {"a", "b", "c", "missing"}) {
      std::optional<Value> expected;
      if (whole && whole->isDictionary()) {
        if (const Value* v = platform::find(whole->asDictionary(), key)) expected = *v;
      }
      std::string copy = file;
      EXPECT_EQ(platform::parsePropertyListEntryInPlace(copy, key), expected)
          << key << " in " << file;
    }
  }
}

}  // namespace
}  // namespace zephlo::test
