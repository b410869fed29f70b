// Integers over the whole range the platform's property lists hold, -2^63 to 2^64-1: one form per
// number in a Value, and every reader and the writer keeping each exactly, as libplist does
// wherever it can tell the two ranges apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/plist/XmlPropertyList.h"
#include "tests/support/BinaryLayout.h"
#include "tests/support/LibplistReference.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Dictionary;
using platform::Value;

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMaxSigned = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::string fromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// A lone object in a binary file, laid out byte for byte as plistlib lays out a bare value:
// header, the object, a one-byte offset table and the trailer.
std::string binaryFileOf(std::string_view objectHex) { return binaryLayout({fromHex(objectHex)}); }

TEST(IntegerRangeTest, EachIntegerKeepsItsValueThroughEveryFormAndAgreesWithLibplist) {
  struct Case {
    Value value;
    bool upper;  // above INT64_MAX
    const char* text;
    const char* binary;  // the object as plistlib writes it
  };
  const Case cases[] = {
      {Value(0), false, "0", "1000"},
      {Value(1), false, "1", "1001"},
      {Value(-1), false, "-1", "13ffffffffffffffff"},
      {Value(std::int64_t{4294967295}), false, "4294967295", "12ffffffff"},
      {Value(kMaxSigned), false, "9223372036854775807", "137fffffffffffffff"},
      {Value(kMin), false, "-9223372036854775808", "138000000000000000"},
      {Value(kHalf), true, "9223372036854775808", "1400000000000000008000000000000000"},
      {Value(kHalf + 1), true, "9223372036854775809", "1400000000000000008000000000000001"},
      {Value(kMax), true, "18446744073709551615", "140000000000000000ffffffffffffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Value& v = c.value;
    EXPECT_EQ(platform::valueTypeName(v.type()), "integer");
    EXPECT_EQ(v.isUnsignedInteger(), c.upper);
    EXPECT_EQ(platform::describe(v), c.text);

    const std::string xml = platform::serializeXml(v);
    EXPECT_NE(xml.find(std::string("<integer>") + c.text + "</integer>"), std::string::npos) << xml;
    EXPECT_EQ(xml, platform::serializeXmlWithLibplist(v));
    EXPECT_EQ(platform::parseXmlPropertyList(xml), v);
    EXPECT_EQ(platform::parseWithLibplist(xml), v);

    const std::string plistlibFile = binaryFileOf(c.binary);
    EXPECT_EQ(platform::parsePropertyList(plistlibFile), v);
    EXPECT_EQ(platform::parseWithLibplist(plistlibFile), v);
    const std::string libplistFile = platform::binaryPlist(Value(Array{v}));
    EXPECT_EQ(platform::parsePropertyList(libplistFile), Value(Array{v}));
  }
}

TEST(IntegerRangeTest, EachNumberHasOneFormThatAccessorsNeverWrap) {
  // A small number read in the unsigned form is the same value as the signed one.
  const Value five(std::uint64_t{5});
  EXPECT_EQ(five, Value(5));
  EXPECT_FALSE(five.isUnsignedInteger());
  EXPECT_EQ(five.asInteger(), 5);
  EXPECT_EQ(Value(static_cast<std::uint64_t>(kMaxSigned)), Value(kMaxSigned));

  // The same 64 bits in the two ranges are different numbers.
  EXPECT_NE(Value(kHalf), Value(kMin));
  EXPECT_NE(Value(kMax), Value(-1));
  EXPECT_EQ(Value(kMax), Value(kMax));
  EXPECT_EQ(Value(kMax).asUnsignedInteger(), kMax);

  EXPECT_THROW(static_cast<void>(Value(kHalf).asInteger()), std::bad_variant_access);
  EXPECT_THROW(static_cast<void>(Value(5).asUnsignedInteger()), std::bad_variant_access);

  EXPECT_EQ(Value(kHalf).doubleValue(), 9223372036854775808.0);
  EXPECT_EQ(Value(kMax).doubleValue(), 18446744073709551616.0);  // the nearest double
  EXPECT_EQ(Value(kMax).boolValue(), true);
  EXPECT_NE(Value(kMax), Value(18446744073709551616.0));  // an integer is never a real

  const Value nested(Dictionary{{"k", Value(Array{Value(kMax), Value(kMin)})}});
  const Value copy = nested;
  EXPECT_EQ(copy, nested);
  EXPECT_EQ(platform::describe(copy), "{\"k\": [18446744073709551615, -9223372036854775808]}");
}

// Integer text at the edges of the two ranges; the rest of integer text (octal, hex, trailing
// text) has its own table in XmlPropertyListTest.
TEST(IntegerRangeTest, XmlTextAboveInt64MaxReadsAsTheUnsignedNumber) {
  struct Case {
    const char* text;
    Value expected;
  };
  const Case cases[] = {
      {"9223372036854775807", Value(kMaxSigned)}, {"9223372036854775808", Value(kHalf)},
      {"0x8000000000000000", Value(kHalf)},       {"+18446744073709551615", Value(kMax)},
      {" 18446744073709551615 ", Value(kMax)},    {"-9223372036854775808", Value(kMin)},
  };
  for (const auto& c : cases) {
    const std::string xml = std::string("<plist><integer>") + c.text + "</integer></plist>";
    EXPECT_EQ(platform::parseXmlPropertyList(xml), c.expected) << c.text;
    EXPECT_EQ(platform::parseWithLibplist(xml), c.expected) << c.text;
  }
}

// Past the range held, in either form: the nearest end is what a reader shows, but the value is
// marked as no such number, so that no write puts that end in the file in its place. (libplist
// reads other numbers again: XML saturating or wrapping a '-' modulo 2^64, binary the low half.)
TEST(IntegerRangeTest, IntegersPastTheRangeReadAsTheNearestEndAndAreNeverWritten) {
  const Value above = Value::integerPastRange(true);
  const Value below = Value::integerPastRange(false);
  struct Case {
    const char* what;
    std::string file;
    Value expected;
  };
  const Case cases[] = {
      {"XML 2^64", "<plist><integer>18446744073709551616</integer></plist>", above},
      {"XML 10^30", "<integer> 1000000000000000000000000000000 </integer>", above},
      {"XML 17 hex digits", "<integer>0x10000000000000000</integer>", above},
      {"XML -2^63-1", "<integer>-9223372036854775809</integer>", below},
      {"XML -(2^64-1)", "<integer>-18446744073709551615</integer>", below},
      {"XML in a dictionary", "<dict><key>n</key><integer>-99999999999999999999</integer></dict>",
       Value(Dictionary{{"n", below}})},
      {"binary 2^64", binaryFileOf("1400000000000000010000000000000000"), above},
      {"binary 2^127-1", binaryFileOf("147fffffffffffffffffffffffffffffff"), above},
      {"binary -2^64", binaryFileOf("14ffffffffffffffff0000000000000000"), below},
      {"binary -2^63-1", binaryFileOf("14ffffffffffffffff7fffffffffffffff"), below},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = platform::parsePropertyList(c.file);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, c.expected);
    const Value& n = read->isDictionary() ? read->asDictionary().at("n") : *read;
    ASSERT_TRUE(n.isInteger());
    EXPECT_TRUE(n.isIntegerPastRange());
    // Shown as the nearest end, and never equal to that end itself.
    EXPECT_EQ(platform::describe(n),
              n.isUnsignedInteger() ? "18446744073709551615" : "-9223372036854775808");
    EXPECT_EQ(n.doubleValue(),
              n.isUnsignedInteger() ? 18446744073709551616.0 : -9223372036854775808.0);
    EXPECT_NE(n, n.isUnsignedInteger() ? Value(kMax) : Value(kMin));
    EXPECT_NE(above, below);
    const auto why = platform::xmlCannotHold(*read);
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("outside 64 bits"), std::string::npos) << *why;
  }
  // The accessors give the end itself, so that a reader that shows or compares numbers works on.
  EXPECT_EQ(above.asUnsignedInteger(), kMax);
  EXPECT_EQ(below.asInteger(), kMin);
  EXPECT_THROW(static_cast<void>(above.asInteger()), std::bad_variant_access);
  EXPECT_THROW(static_cast<void>(below.asUnsignedInteger()), std::bad_variant_access);
  const Value copy = Value(Array{above});
  EXPECT_EQ(copy, Value(Array{above}));
}

// A 16-byte integer is the signed 128-bit number, as plistlib reads it: within the range held
// it is exactly that number, a high half of all ones included (libplist reads the low half
// alone, 2^64-1 for the last row).
TEST(IntegerRangeTest, SixteenByteIntegersInTheRangeAreTheirSigned128BitNumber) {
  struct Case {
    const char* what;
    const char* object;
    Value expected;
  };
  const Case cases[] = {
      {"a high half of zero", "140000000000000000000000000000002a", Value(42)},
      {"2^64-1", "140000000000000000ffffffffffffffff", Value(kMax)},
      {"-2^63", "14ffffffffffffffff8000000000000000", Value(kMin)},
      {"-1", "14ffffffffffffffffffffffffffffffff", Value(-1)},
  };
  for (const auto& c : cases) {
    const auto read = platform::parsePropertyList(binaryFileOf(c.object));
    ASSERT_TRUE(read.has_value()) << c.what;
    EXPECT_EQ(*read, c.expected) << c.what;
    EXPECT_FALSE(read->isIntegerPastRange()) << c.what;
  }
}

// What Python's plistlib writes for
// {"half": 2**63, "list": [2**63 + 1, -1], "max": 2**64 - 1, "min": -2**63}.
constexpr std::string_view kPlistlibXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>half</key>
	<integer>9223372036854775808</integer>
	<key>list</key>
	<array>
		<integer>9223372036854775809</integer>
		<integer>-1</integer>
	</array>
	<key>max</key>
	<integer>18446744073709551615</integer>
	<key>min</key>
	<integer>-9223372036854775808</integer>
</dict>
</plist>
)";
constexpr std::string_view kPlistlibBinaryHex =
    "62706c6973743030d4010203040506090a5468616c66546c697374536d6178536d696e14000000000000000080"
    "00000000000000a20708140000000000000000800000000000000113ffffffffffffffff140000000000000000"
    "ffffffffffffffff1380000000000000000811161b1f2334374851620000000000000101000000000000000b00"
    "00000000000000000000000000006b";

class IntegerRangeFileTest : public TempDeviceTest {};

TEST_F(IntegerRangeFileTest, AnotherWritersUpperRangeIntegersSurviveAWriteOfAnotherKey) {
  constexpr std::string_view kFile = "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
  const Value written(Dictionary{
      {"enabled", Value(false)},
      {"half", Value(kHalf)},
      {"list", Value(Array{Value(kHalf + 1), Value(-1)})},
      {"max", Value(kMax)},
      {"min", Value(kMin)},
  });
  struct Case {
    const char* form;
    std::string bytes;
  };
  const Case cases[] = {{"XML", std::string(kPlistlibXml)},
                        {"binary", fromHex(kPlistlibBinaryHex)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    writeBytes(kFile, c.bytes);
    const auto outcome = platform::updateDictionary(kFile, [](Dictionary& d) {
      d.insert_or_assign("enabled", Value(false));
      return true;
    });
    ASSERT_TRUE(outcome.written()) << outcome.error.message();
    EXPECT_EQ(platform::readPropertyList(kFile), written);
    const std::string after = readBytes(kFile);
    EXPECT_EQ(platform::parseWithLibplist(after), written);
    for (const char* text :
         {"<integer>18446744073709551615</integer>", "<integer>9223372036854775808</integer>",
          "<integer>9223372036854775809</integer>", "<integer>-9223372036854775808</integer>"}) {
      EXPECT_NE(after.find(text), std::string::npos) << text << " missing from\n" << after;
    }
  }
}

}  // namespace
}  // namespace zephlo::test
