// A file another writer made, then a read-modify-write of one other key: every other entry comes
// back with its type and value, or the write is refused and the file left byte for byte; a file
// that is no property list is replaced.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "tests/support/BinaryLayout.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Date;
using platform::Dictionary;
using platform::Uid;
using platform::Value;

constexpr std::string_view kFile = "/var/mobile/Library/Preferences/test.plist";

// Binary objects, byte for byte.
std::string ascii(std::string_view s) {
  return static_cast<char>(0x50 | s.size()) + std::string(s);
}
std::string eightBytes(char marker, double d) {
  std::string out(1, marker);
  const auto bits = std::bit_cast<std::uint64_t>(d);
  for (int i = 7; i >= 0; --i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}
std::string real(double d) { return eightBytes('\x23', d); }
std::string date(double d) { return eightBytes('\x33', d); }
std::string integer(unsigned char n) { return std::string("\x10", 1) + static_cast<char>(n); }
std::string sixteenBytes(std::uint64_t high, std::uint64_t low) {
  std::string out("\x14");
  for (const std::uint64_t half : {high, low}) {
    for (int i = 7; i >= 0; --i) out += static_cast<char>((half >> (8 * i)) & 0xFF);
  }
  return out;
}
const std::string kTrue = "\x09";
const std::string kNull(1, '\0');
const std::string kFill = "\x0F";

// A binary file of one dictionary: its header, the dictionary, the keys, the values, one-byte
// offsets and references, and the trailer.
std::string binaryDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
  const auto n = static_cast<int>(entries.size());
  std::vector<std::string> objects{std::string(1, static_cast<char>(0xD0 | entries.size()))};
  for (int i = 0; i < 2 * n; ++i) objects[0] += static_cast<char>(i + 1);
  for (const auto& e : entries) objects.push_back(ascii(e.first));
  for (const auto& e : entries) objects.push_back(e.second);
  return binaryLayout(objects);
}

std::string xmlDictionary(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries +
         "</dict></plist>\n";
}

class WriteBackTest : public TempDeviceTest {
 protected:
  platform::DictionaryUpdate addKey() {
    return platform::updateDictionary(kFile, [](Dictionary& d) {
      d.insert_or_assign("added", Value(true));
      return true;
    });
  }
};

TEST_F(WriteBackTest, AWriteOfAnotherKeyKeepsEveryEntryOrChangesNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double y1600 = -12654403200;  // 1600-01-01T00:00:00Z
  const Value archive(Dictionary{{"$top", Value(Dictionary{{"root", Value(Uid{1})}})},
                                 {"$objects", Value(Array{Value("$null"), Value(Uid{0})})}});
  struct Case {
    const char* what;
    std::string file;
    // The file's entries after the write, "added" aside; nullopt: the write is refused naming
    // `refusedKey`, and the file stays as it was.
    std::optional<Dictionary> after;
    std::string refusedKey = {};
  };
  const Case cases[] = {
      {"a keyed archive's UIDs", platform::serializeBinaryWithLibplist(archive),
       archive.asDictionary()},
      {"UIDs in the XML form",
       xmlDictionary("<key>u</key><dict><key>CF$UID</key><integer>3</integer></dict>"),
       Dictionary{{"u", Value(Uid{3})}}},
      {"an integer with a leading zero", xmlDictionary("<key>n</key><integer>0123</integer>"),
       Dictionary{{"n", Value(123)}}},
      {"-0.0 in XML", xmlDictionary("<key>z</key><real>-0.0</real>"),
       Dictionary{{"z", Value(-0.0)}}},
      {"-0.0 in binary", binaryDictionary({{"z", real(-0.0)}}), Dictionary{{"z", Value(-0.0)}}},
      // XML keeps whole seconds, rounded down as the platform writes them.
      {"a fractional date before 2001", binaryDictionary({{"d", date(y1600 + 0.5)}}),
       Dictionary{{"d", Value(Date{y1600})}}},
      {"a fractional date after 2001", binaryDictionary({{"d", date(0.75)}}),
       Dictionary{{"d", Value(Date{0})}}},
      {"a NUL in a text", binaryDictionary({{"s", ascii(std::string("a\0b", 3))}, {"t", kTrue}}),
       std::nullopt, "s"},
      {"a NUL in a key beside the key it would become",
       binaryDictionary({{std::string("a\0b", 3), kTrue}, {"a", integer(1)}}), std::nullopt,
       std::string("a\0b", 3)},
      {"a date past the year 9999", binaryDictionary({{"d", date(1e13)}}), std::nullopt, "d"},
      {"a date before the year 1", binaryDictionary({{"d", date(-1e12)}}), std::nullopt, "d"},
      {"a NaN date", binaryDictionary({{"d", date(nan)}}), std::nullopt, "d"},
      {"a null", binaryDictionary({{"n", kNull}, {"t", kTrue}}), std::nullopt, "n"},
      // What XML 1.0 has no characters for: another writer's file keeps it (plistlib writes an
      // ESC in binary, careless writers raw bytes in XML), but XML written from it would be
      // refused by xmllint, plistlib and the platform.
      {"an ESC in a binary text", binaryDictionary({{"s", ascii("Home\x1b[2J")}, {"t", kTrue}}),
       std::nullopt, "s"},
      {"a control character in a binary key", binaryDictionary({{"k\x01", kTrue}}), std::nullopt,
       "k\x01"},
      {"bytes that are no UTF-8 in an XML text",
       xmlDictionary("<key>s</key><string>caf\xe9</string>"), std::nullopt, "s"},
      {"a surrogate encoded alone", xmlDictionary("<key>s</key><string>\xed\xa0\x80</string>"),
       std::nullopt, "s"},
      {"U+FFFF in an XML key", xmlDictionary("<key>a\xef\xbf\xbf</key><true/>"), std::nullopt,
       "a\xef\xbf\xbf"},
      {"tab, line feed, carriage return, DEL and U+FFFD",
       xmlDictionary("<key>s</key><string>a\tb\nc&#13;d\x7f\xef\xbf\xbd\xc2\x85</string>"),
       Dictionary{{"s", Value("a\tb\nc\rd\x7f\xef\xbf\xbd\xc2\x85")}}},
      // Integers the engine cannot hold exactly: read as the nearest end, never written so.
      {"an XML integer above 2^64-1",
       xmlDictionary("<key>n</key><integer>18446744073709551616</integer>"), std::nullopt, "n"},
      {"an XML integer below -2^63 in an array",
       xmlDictionary("<key>a</key><array><integer>-9223372036854775809</integer></array>"),
       std::nullopt, "a"},
      {"a 16-byte integer past 64 bits",
       binaryDictionary({{"n", sixteenBytes(1, 0)}, {"t", kTrue}}), std::nullopt, "n"},
      {"a 16-byte integer of 2^64-1", binaryDictionary({{"n", sixteenBytes(0, UINT64_MAX)}}),
       Dictionary{{"n", Value(UINT64_MAX)}}},
      {"a 16-byte -1", binaryDictionary({{"n", sixteenBytes(UINT64_MAX, UINT64_MAX)}}),
       Dictionary{{"n", Value(-1)}}},
      {"a dictionary of CF$UID alone, in binary",
       platform::serializeBinaryWithLibplist(
           Value(Dictionary{{"u", Value(Dictionary{{"CF$UID", Value(5)}})}})),
       std::nullopt, "u"},
      // Not property lists (BinaryPropertyList.h, XmlPropertyList.h): replaced.
      {"a fill byte", binaryDictionary({{"f", kFill}, {"t", kTrue}}), Dictionary{}},
      {"an empty date", xmlDictionary("<key>d</key><date></date><key>t</key><true/>"),
       Dictionary{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(kFile, c.file);
    const platform::DictionaryUpdate outcome = addKey();
    if (!c.after) {
      EXPECT_EQ(outcome.result, platform::DictionaryUpdate::Result::Failed);
      EXPECT_TRUE(outcome.error.message().starts_with(
          "cannot write key " + platform::describe(Value(c.refusedKey)) + ": "))
          << outcome.error.message();
      EXPECT_TRUE(outcome.error.message().ends_with("; left as it was")) << outcome.error.message();
      EXPECT_EQ(readBytes(kFile), c.file);
      continue;
    }
    ASSERT_TRUE(outcome.written()) << outcome.error.message();
    Dictionary expected = *c.after;
    expected.insert_or_assign("added", Value(true));
    EXPECT_EQ(platform::readPropertyList(kFile), Value(expected));
    // Once written, the file is a fixed point: another write keeps it as it is.
    const std::string once = readBytes(kFile);
    ASSERT_TRUE(addKey().written());
    EXPECT_EQ(readBytes(kFile), once);
  }
}

// A value the XML form cannot hold is refused as it is set, too, and the reason names its key.
TEST_F(WriteBackTest, SettingAValueXmlCannotHoldChangesNothing) {
  const std::string file = xmlDictionary("<key>keep</key><true/>");
  const std::pair<Value, std::string> cases[] = {
      {Value(std::string("a\0b", 3)),
       "cannot write key \"x\": a text holding a NUL byte cannot be written as XML; left as it "
       "was"},
      {Value(Array{Value(Date{std::numeric_limits<double>::infinity()})}),
       "cannot write key \"x\": a date outside the years 1 to 9999 cannot be written as XML; left "
       "as it was"},
      {Value(Dictionary{{"CF$UID", Value(0)}}),
       "cannot write key \"x\": a dictionary holding only CF$UID and an integer would read back "
       "as a UID; left as it was"},
      {Value("Home\x1b[2J"),
       "cannot write key \"x\": a text holding U+001B cannot be written as XML; left as it was"},
      {Value("\xef\xbf\xbe"),
       "cannot write key \"x\": a text holding U+FFFE cannot be written as XML; left as it was"},
      {Value("caf\xe9\xff"),
       "cannot write key \"x\": a text that is not UTF-8 cannot be written as XML; left as it "
       "was"},
      {Value(Dictionary{{"bell\x07", Value(true)}}),
       "cannot write key \"x\": a key holding U+0007 cannot be written as XML; left as it was"},
      {Value(Array{Value::integerPastRange(true)}),
       "cannot write key \"x\": an integer above 2^64-1 (outside 64 bits) cannot be written as "
       "XML; left as it was"},
  };
  for (const auto& [value, error] : cases) {
    writeBytes(kFile, file);
    const auto outcome = platform::updateDictionary(kFile, [&](Dictionary& d) {
      d.insert_or_assign("x", value);
      return true;
    });
    EXPECT_EQ(outcome.error.message(), error);
    EXPECT_EQ(readBytes(kFile), file);
  }
}

}  // namespace
}  // namespace zephlo::test

namespace zephlo::test {
namespace {

// The size of what is written is held to the readers' limit (lowered here, so that the files
// stay small): one byte past it, nothing is written and the key that takes the most is named;
// at the limit, the file is written.
TEST_F(WriteBackTest, XmlLargerThanAReaderReadsIsNeverWritten) {
  const std::string file = xmlDictionary("<key>keep</key><true/>");
  const auto path = hostPath(kFile);
  auto append = [&](std::size_t limit) {
    return platform::detail::updatePropertyListFileWithin(
        path,
        [](Dictionary& d) {
          auto& log = d["log"];
          if (!log.isArray()) log = Array{};
          log.asArray().push_back(Value(std::string(100, '&')));  // 500 bytes of XML
          return true;
        },
        limit);
  };
  writeBytes(kFile, file);
  ASSERT_TRUE(append(1 << 20).written());
  const std::string once = readBytes(kFile);
  const std::size_t twice = once.size() + std::string("\t\t<string></string>\n").size() + 500;

  const auto refused = append(twice - 1);
  EXPECT_EQ(refused.result, platform::DictionaryUpdate::Result::Failed);
  EXPECT_EQ(refused.error.message(),
            "cannot write the file: its XML would be " + std::to_string(twice) +
                " bytes, larger than the " + std::to_string(twice - 1) +
                " bytes a reader reads (the most of it under key \"log\"); left "
                "as it was");
  EXPECT_EQ(readBytes(kFile), once);

  ASSERT_TRUE(append(twice).written());
  EXPECT_EQ(readBytes(kFile).size(), twice);
}

// writePropertyList holds itself to the same rules as a read-modify-write.
TEST_F(WriteBackTest, AWholeWriteRefusesWhatXmlCannotHoldAndLeavesTheFile) {
  const std::string file = xmlDictionary("<key>keep</key><true/>");
  writeBytes(kFile, file);
  const auto written = platform::writePropertyList(kFile, Value(Dictionary{{"s", Value("a\x1b")}}));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().reason,
            "cannot write key \"s\": a text holding U+001B cannot be written as XML; not written");
  EXPECT_FALSE(platform::writePropertyList(kFile, Value("\x01")));
  EXPECT_EQ(readBytes(kFile), file);
}

}  // namespace
}  // namespace zephlo::test
