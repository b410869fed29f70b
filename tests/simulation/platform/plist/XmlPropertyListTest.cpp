// The pugixml-based XML reader and the hand-written writer, held to libplist's reader and writer
// as the reference wherever libplist is sane, and to hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/base/TextEncoding.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlPropertyList.h"
#include "tests/simulation/platform/plist/ValueGenerator.h"
#include "tests/support/LibplistReference.h"

namespace zephlo::test {
namespace {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Null;
using platform::Uid;
using platform::Value;

// libplist writes a UID as the platform does but reads that form back as the dictionary it is.
Value uidsAsDictionaries(const Value& v) {
  if (v.isUid()) {
    return Value(Dictionary{{"CF$UID", Value(static_cast<std::int64_t>(v.asUid().value))}});
  }
  if (v.isArray()) {
    Array out;
    for (const auto& e : v.asArray()) out.push_back(uidsAsDictionaries(e));
    return Value(std::move(out));
  }
  if (v.isDictionary()) {
    Dictionary out;
    for (const auto& [k, e] : v.asDictionary()) out.emplace(k, uidsAsDictionaries(e));
    return Value(std::move(out));
  }
  return v;
}

TEST(XmlPropertyListTest, ReadsAGeneratedCorpusAsLibplistDoesAndWritesWhatLibplistWrites) {
  Generator gen(20261218);
  for (int i = 0; i < 300; ++i) {
    const Value v = gen.value(0);
    const std::string ours = platform::serializeXml(v);
    ASSERT_EQ(ours, platform::serializeXmlWithLibplist(v)) << platform::describe(v);
    auto mine = platform::parseXmlPropertyList(ours);
    auto reference = platform::parseWithLibplist(ours);
    ASSERT_TRUE(mine.has_value()) << ours;
    ASSERT_TRUE(reference.has_value()) << ours;
    EXPECT_EQ(uidsAsDictionaries(*mine), *reference) << ours;
    EXPECT_EQ(*mine, v) << ours;
    EXPECT_EQ(platform::xmlCannotHold(v), std::nullopt) << platform::describe(v);
  }
}

// Hand-written documents: what real files hold and libplist's quirks that we keep.
TEST(XmlPropertyListTest, EdgeCasesReadAsLibplistReadsThem) {
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST "
      "1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">";
  struct Case {
    std::string xml;
    Value expected;
  };
  const std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
  const Case cases[] = {
      {head + "<dict/></plist>", Value(Dictionary{})},
      {"<plist version=\"1.0\"><array/></plist>", Value(Array{})},
      {"<string/>", Value("")},
      {"<string>a&amp;b&lt;c&gt;&quot;&apos;&#x263A;&#65;</string>", Value("a&b<c>\"'☺A")},
      {"<string><![CDATA[<x>&]]></string>", Value("<x>&")},
      {"<string>a<!-- c -->b</string>", Value("ab")},
      {"<string>  spaced \n </string>", Value("  spaced \n ")},
      {"<integer>-5</integer>", Value(std::int64_t{-5})},
      {"<integer>18446744073709551615</integer>", Value(u64max)},
      {"<integer>-9223372036854775808</integer>", Value(std::numeric_limits<std::int64_t>::min())},
      {"<integer>0x1F</integer>", Value(std::int64_t{31})},
      {"<integer> 7 </integer>", Value(std::int64_t{7})},
      {"<real>0.13</real>", Value(0.13)},
      {"<real>-inf</real>", Value(-std::numeric_limits<double>::infinity())},
      {"<real>+infinity</real>", Value(std::numeric_limits<double>::infinity())},
      {"<real>1e400</real>", Value(std::numeric_limits<double>::infinity())},
      {"<plist><true/></plist>", Value(true)},
      {"<false></false>", Value(false)},
      {"<date>2001-01-01T00:00:00Z</date>", Value(Date{0})},
      {"<date>2026-12-18T09:00:00Z</date>", Value(Date{819277200})},
      {"<date>1970-01-01T00:00:00Z</date>", Value(Date{-978307200})},
      {"<data>\n\tAAH/\n\tAA==\n</data>", Value(Data{std::string("\x00\x01\xff\x00", 4)})},
      {"<plist><data/></plist>", Value(Data{})},
      {"<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer></dict>",
       Value(Dictionary{{"a", Value(std::int64_t{2})}})},  // the later value wins
      {"<dict><key>a&amp;b</key><true/><key></key><false/></dict>",
       Value(Dictionary{{"a&b", Value(true)}, {"", Value(false)}})},
      {"<array><array/><dict/><true attr=\"x\"/></array>",
       Value(Array{Value(Array{}), Value(Dictionary{}), Value(true)})},
  };
  for (const auto& c : cases) {
    auto mine = platform::parseXmlPropertyList(c.xml);
    ASSERT_TRUE(mine.has_value()) << c.xml;
    EXPECT_EQ(*mine, c.expected) << c.xml;
    EXPECT_EQ(platform::parseWithLibplist(c.xml), mine) << "libplist differs on " << c.xml;
  }
  auto nan = platform::parseXmlPropertyList("<real>nan</real>");
  ASSERT_TRUE(nan && nan->isReal());
  EXPECT_TRUE(std::isnan(nan->asReal()));
}

// Where libplist is lax or lossy, we read differently on purpose (the table of what the
// platform reads and refuses below has the rest).
TEST(XmlPropertyListTest, DeliberateDifferencesFromLibplist) {
  struct Case {
    const char* xml;
    std::optional<Value> expected;
  };
  const Case cases[] = {
      {"<data>AQ</data>", Value(Data{"\x01"})},                              // libplist: empty data
      {"<dict><key/><true/></dict>", Value(Dictionary{{"", Value(true)}})},  // libplist: unreadable
      {"<true/>", Value(true)},  // libplist's seam reads no document under 8 bytes
      {"<date>2200-01-01T00:00:00Z</date>", Value(Date{6279811200})},  // libplist: 1901
      {"<date>garbage</date>", std::nullopt},                          // libplist: 1970
      {"<data>!!!!</data>", std::nullopt},                             // libplist: empty data
      {"<dict><key>a</key></dict>", std::nullopt},                     // libplist: {}
      {"<plist><true/><false/></plist>", std::nullopt},                // libplist: the first
      {"<array><true/></array>junk", std::nullopt},                    // libplist: the array
      {"<string>a\r\nb</string>", Value("a\nb")},  // XML line ends; libplist keeps \r
      // Nothing is loaded, so an entity only an external DTD could declare is undeclared.
      {"<!DOCTYPE plist SYSTEM \"file:///etc/passwd\"><string>&e;</string>", std::nullopt},
      // A BOM is skipped; libplist refuses the file.
      {"\xEF\xBB\xBF<string>x</string>", Value("x")},
      // White space before a CDATA section is dropped; neither writer writes CDATA.
      {"<string> <![CDATA[x]]></string>", Value("x")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parseXmlPropertyList(c.xml), c.expected) << c.xml;
  }
}

struct ReadCase {
  std::string xml;
  std::optional<Value> expected;  // nullopt: refused
};

void expectReads(const std::vector<ReadCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parseXmlPropertyList("<plist>" + c.xml + "</plist>"), c.expected) << c.xml;
  }
}

// The text of numbers and dates: what the form's definition and plistlib read, refused where
// plistlib refuses and libplist reads something (XmlPropertyList.h).
TEST(XmlPropertyListTest, NumberAndDateTextReadsAsThePlatformDefinesIt) {
  const double inf = std::numeric_limits<double>::infinity();
  expectReads({
      {"<integer>0123</integer>", Value(123)},  // decimal; libplist: octal 83
      {"<integer>-05</integer>", Value(-5)},
      {"<integer>00</integer>", Value(0)},
      {"<integer>+5</integer>", Value(5)},
      {"<integer>\n 7 \t</integer>", Value(7)},
      {"<integer>0x1F</integer>", Value(31)},
      {"<integer>0X1f </integer>", Value(31)},
      {"<integer>0xFFFFFFFFFFFFFFFF</integer>", Value(std::numeric_limits<std::uint64_t>::max())},
      {"<integer/>", std::nullopt},                      // libplist: 0
      {"<integer>12abc</integer>", std::nullopt},        // libplist: 12
      {"<integer>not integer</integer>", std::nullopt},  // libplist: 0
      {"<integer>1_000</integer>", std::nullopt},        // libplist: 1, plistlib: 1000
      {"<integer> 0x1F</integer>", std::nullopt},
      {"<integer>-0x10</integer>", std::nullopt},
      {"<integer>0x</integer>", std::nullopt},
      {"<integer>- 5</integer>", std::nullopt},
      {"<real> 1.5 </real>", Value(1.5)},
      {"<real>-0.0</real>", Value(-0.0)},
      {"<real>1.</real>", Value(1.0)},
      {"<real>.5e1</real>", Value(5.0)},
      {"<real>-Infinity</real>", Value(-inf)},
      {"<real/>", std::nullopt},             // libplist: 0
      {"<real>3abc</real>", std::nullopt},   // libplist: 3
      {"<real>0x1p3</real>", std::nullopt},  // libplist: 8
      {"<real>1e</real>", std::nullopt},
      {"<real>1_0</real>", std::nullopt},
      {"<date>2001-01-01T00:00:01Z </date>", Value(Date{1})},
      {"<date>2001-01-02Z</date>", Value(Date{86400})},  // smaller units left out
      {"<date>2001-01-01T01Z</date>", Value(Date{3600})},
      {"<date>2001-01-01T00:01Z</date>", Value(Date{60})},
      {"<date>2000-02-29T00:00:00Z</date>", Value(Date{-26524800})},
      {"<date>1600-01-01T00:00:00Z</date>", Value(Date{-12654403200})},
      {"<date>0001-01-01T00:00:00Z</date>", Value(Date{-63113904000})},
      {"<date>9999-12-31T23:59:59Z</date>", Value(Date{252423993599})},
      {"<date>2001-01-01T00:00:00</date>", std::nullopt},     // no Z; libplist: read
      {"<date>2001-01-01T00:00:00.5Z</date>", std::nullopt},  // libplist: the whole second
      {"<date> 2001-01-01T00:00:00Z</date>", std::nullopt},
      {"<date></date>", std::nullopt},  // libplist: 1970
      {"<date>2001-1-1T0:0:1Z</date>", std::nullopt},
      {"<date>2001Z</date>", std::nullopt},
      {"<date>2001-02-29T00:00:00Z</date>", std::nullopt},  // libplist: 1 March
      {"<date>2001-01-01T24:00:00Z</date>", std::nullopt},
      {"<date>2001-01-01T00:00:60Z</date>", std::nullopt},
      {"<date>0000-01-01T00:00:00Z</date>", std::nullopt},
      {"<date>2001-01-01T00:00:00Zjunk</date>", std::nullopt},
  });
}

// References: XML's own, naming characters XML allows; anything else is malformed.
TEST(XmlPropertyListTest, OnlyWellFormedReferencesRead) {
  expectReads({
      {"<string>&#0065;&#x42;&#x7f;&#x85;&#x10FFFF;</string>", Value("AB\x7f\u0085\U0010FFFF")},
      {"<string>&#9;&#10;&#13;</string>", Value("\t\n\r")},
      {"<dict><key>a&lt;b</key><integer>&#x31;2</integer></dict>",
       Value(Dictionary{{"a<b", Value(12)}})},
      {"<string><![CDATA[&foo;]]>&amp;</string>", Value("&foo;&")},  // CDATA holds no references
      {"<dict><key>test&amp</key><true/></dict>", std::nullopt},     // ours read it as "test&amp"
      {"<string>a & b</string>", std::nullopt},
      {"<string>&#65</string>", std::nullopt},
      {"<string>&foo;</string>", std::nullopt},   // plistlib: empty text
      {"<string>a&#0;b</string>", std::nullopt},  // ours ended the text there
      {"<string>&#1;</string>", std::nullopt},    // libplist: \x01
      {"<string>&#xD800;</string>", std::nullopt},
      {"<string>&#xFFFE;</string>", std::nullopt},
      {"<string>&#x110000;</string>", std::nullopt},
      {"<string>&#X41;</string>", std::nullopt},
      {"<string>&#x;</string>", std::nullopt},
      {"<array a=\"&bad;\"><true/></array>", std::nullopt},
  });
}

// The platform's form of a UID is a dictionary of CF$UID alone with a 32-bit integer; libplist
// and plistlib keep it a dictionary.
TEST(XmlPropertyListTest, ADictionaryOfCfUidAloneIsAUid) {
  auto cfUid = [](const std::string& value) {
    return "<dict><key>CF$UID</key>" + value + "</dict>";
  };
  const Value notAUid(Dictionary{{"CF$UID", Value(-1)}});
  expectReads({
      {cfUid("<integer>5</integer>"), Value(Uid{5})},
      {cfUid("<integer>4294967295</integer>"), Value(Uid{UINT32_MAX})},
      {"<array>" + cfUid("<integer>0</integer>") + "</array>", Value(Array{Value(Uid{0})})},
      {"<dict><key>CF$UID</key><true/><key>CF$UID</key><integer>2</integer></dict>",
       Value(Uid{2})},  // the later of a repeated key
      {cfUid("<integer>-1</integer>"), notAUid},
      {cfUid("<integer>4294967296</integer>"),
       Value(Dictionary{{"CF$UID", Value(std::int64_t{4294967296})}})},
      {cfUid("<string>5</string>"), Value(Dictionary{{"CF$UID", Value("5")}})},
      {cfUid("<real>5</real>"), Value(Dictionary{{"CF$UID", Value(5.0)}})},
      {"<dict><key>CF$UID</key><integer>5</integer><key>b</key><true/></dict>",
       Value(Dictionary{{"CF$UID", Value(5)}, {"b", Value(true)}})},
  });
  // A file whose top level is a UID holds no entries, not even CF$UID.
  std::string top = "<plist>" + cfUid("<integer>5</integer>") + "</plist>";
  EXPECT_EQ(platform::parsePropertyListEntryInPlace(top, "CF$UID"), std::nullopt);
}

TEST(XmlPropertyListTest, MalformedAndHostileInputIsUnreadable) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\">"
      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
      "]><string>&c;&c;&c;&c;</string>";
  const char* cases[] = {
      "",
      "hello",
      "<plist version=\"1.0\"/>",
      "<plist></plist>",
      "<foo/>",
      "<array><foo/></array>",
      "<dict><integer>1</integer></dict>",
      "<dict><key>a</key><key>b</key><true/></dict>",
      "<dict>x<key>a</key><true/></dict>",
      "<string>a<b/>c</string>",
      "<array><plist><true/></plist></array>",
      "<array><string>x</string>",
      "<string>x</strin>",
      "<!DOCTYPE plist [<!ENTITY a \"x\">]><string>&a;</string>",
      "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><string>&e;</string>",
      "<!DOCTYPE plist [<!ENTITY % p SYSTEM \"file:///etc/passwd\"> %p;]><true/>",
  };
  for (const char* c : cases) EXPECT_EQ(platform::parseXmlPropertyList(c), std::nullopt) << c;
  EXPECT_EQ(platform::parseXmlPropertyList(laughs), std::nullopt);

  // Every prefix of a document cut before its end tag is unreadable.
  const std::string whole = platform::serializeXml(
      Value(Dictionary{{"a", Value(Array{Value("x&y"), Value(Data{"abcdef"}), Value(Date{5})})},
                       {"b", Value(Dictionary{{"c", Value(1.5)}})}}));
  for (std::size_t n = 0; n < whole.rfind("</plist>"); ++n) {
    EXPECT_EQ(platform::parseXmlPropertyList(whole.substr(0, n)), std::nullopt) << n;
  }
}

TEST(XmlPropertyListTest, NestingIsBoundedAtTheSameDepthAsLibplistsConversion) {
  auto nested = [](int levels) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += "<array>";
    s += "<true/>";
    for (int i = 0; i < levels; ++i) s += "</array>";
    return s;
  };
  const int deepest = platform::kMaxPropertyListDepth;  // the true sits at this depth
  EXPECT_TRUE(platform::parseXmlPropertyList(nested(deepest)).has_value());
  EXPECT_TRUE(platform::parseWithLibplist(nested(deepest)).has_value());
  EXPECT_EQ(platform::parseXmlPropertyList(nested(deepest + 1)), std::nullopt);
  EXPECT_EQ(platform::parseWithLibplist(nested(deepest + 1)), std::nullopt);
  EXPECT_EQ(platform::parseXmlPropertyList(nested(100000)), std::nullopt);
}

// The form this system writes is read without pugixml's tree. Every document here, in that form
// or a byte away from it, must read as the tree reader reads it: whole, and entry by entry.
TEST(XmlPropertyListTest, TheWrittenFormReadsAsTheTreeReaderReadsIt) {
  const std::string header = platform::serializeXml(Value(Dictionary{})).substr(0, 180);
  const std::string head = header.substr(0, header.find("<plist version=\"1.0\">\n") + 22);
  const std::vector<std::string> bodies{
      // The writer's form.
      "<dict>\n\t<key>a</key>\n\t<string>x &amp; &lt;y&gt; &#13;</string>\n"
      "\t<key>b</key>\n\t<integer>-7</integer>\n\t<key>c</key>\n\t<real>0.5</real>\n"
      "\t<key>d</key>\n\t<date>2026-12-18T09:00:00Z</date>\n\t<key>e</key>\n\t<data>\n\tAAEC\n\t"
      "</data>\n\t<key>f</key>\n\t<array>\n\t\t<true/>\n\t\t<dict/>\n\t\t<array/>\n\t</array>\n"
      "\t<key>g</key>\n\t<string></string>\n\t<key>h</key>\n\t<string> </string>\n</dict>\n",
      "<dict/>\n",
      "<array>\n\t<false/>\n</array>\n",
      "<string>bare &gt; text</string>\n",
      // A repeated key: the later value holds.
      "<dict>\n\t<key>a</key>\n\t<true/>\n\t<key>a</key>\n\t<false/>\n</dict>\n",
      // A UID, and a dictionary that only looks like one.
      "<dict>\n\t<key>CF$UID</key>\n\t<integer>3</integer>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<dict>\n\t\t<key>CF$UID</key>\n\t\t<integer>-1</integer>\n"
      "\t</dict>\n</dict>\n",
      // Away from the form: other references, CDATA, comments, attributes, '\r', a NUL.
      "<dict>\n\t<key>a&quot;</key>\n\t<string>&#x41;&apos;</string>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<string><![CDATA[<x>]]></string>\n</dict>\n",
      "<dict>\n\t<!-- c -->\n\t<key>a</key>\n\t<true/>\n</dict>\n",
      "<dict id=\"1\">\n\t<key>a</key>\n\t<true/>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<string>x\r\ny</string>\n</dict>\n",
      std::string("<dict>\n\t<key>a</key>\n\t<string>x\0y</string>\n</dict>\n", 47),
      "<dict>\r\n\t<key>a</key>\r\n\t<true/>\r\n</dict>\r\n",
      // Unreadable either way.
      "<dict>\n\t<key>a</key>\n\t<integer>12abc</integer>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<string>&foo;</string>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<true/>\n\ttext\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<true/>\n",
      "<dict>\n\t<key>a</key>\n\t<maybe/>\n</dict>\n",
      "<dict>\n\t<key>a</key>\n\t<date>2026-02-30T00:00:00Z</date>\n</dict>\n",
  };
  for (const std::string& body : bodies) {
    for (const std::string& tail : {std::string("</plist>\n"), std::string("</plist>\n\n  "),
                                    std::string("</plist>\n<x/>")}) {
      const std::string doc = head + body + tail;
      const auto tree = platform::detail::parseXmlPropertyListByTree(doc, std::nullopt);
      EXPECT_EQ(platform::parseXmlPropertyList(doc), tree) << doc;
      for (const char* key : {"a", "b", "f", "CF$UID", "z"}) {
        std::string copy = doc;
        EXPECT_EQ(platform::parseXmlPropertyListEntryInPlace(copy, key),
                  platform::detail::parseXmlPropertyListByTree(doc, key))
            << key << " in " << doc;
      }
    }
  }
  // The same depth bound as the tree reader's.
  std::string deep = head;
  for (int i = 0; i <= platform::kMaxPropertyListDepth; ++i) deep += "<array>\n";
  deep += "<true/>\n";
  for (int i = 0; i <= platform::kMaxPropertyListDepth; ++i) deep += "</array>\n";
  deep += "</plist>\n";
  EXPECT_EQ(platform::parseXmlPropertyList(deep), std::nullopt);
}

// The writer against libplist's, byte for byte, on values chosen for their formatting.
TEST(XmlPropertyListTest, WritesWhatLibplistWrites) {
  const std::string z(200, 'Z');
  Array datas;
  for (int n : {0, 1, 2, 3, 4, 44, 45, 46, 51, 52, 57, 58, 90, 200}) {
    datas.push_back(Value(Data{z.substr(0, n)}));
  }
  const Value cases[] = {
      Value(),
      Value("top"),
      Value(2.0),
      Value(Array{}),
      Value(Dictionary{}),
      Value(Array{Value(), Value()}),  // nothing-values are left out
      Value(Dictionary{{"a<&>\"'", Value("x<&>\"' ]]> \t\n é 東京")}, {"", Value("")}}),
      Value(Array{Value(0.13), Value(300.0), Value(1e-7), Value(1e20), Value(0.0), Value(1.0 / 3),
                  Value(5e-324), Value(std::numeric_limits<double>::quiet_NaN()),
                  Value(std::numeric_limits<double>::infinity()),
                  Value(-std::numeric_limits<double>::infinity())}),
      Value(Array{Value(std::int64_t{-1}), Value(std::numeric_limits<std::int64_t>::min()),
                  Value(std::numeric_limits<std::int64_t>::max())}),
      Value(datas),
      Value(Data{z}),
      Value(Dictionary{{"n", Value(Array{Value(Dictionary{{"d", Value(datas)}})})}}),
      [&] {  // base64 lines stop moving right after 8 tabs
        Value v(datas);
        for (int i = 0; i < 11; ++i) v = Value(Array{v, Value(Data{z})});
        return v;
      }(),
      Value(Array{Value(Date{123456789}), Value(Date{-978307200 - 86400 * 365}), Value(Date{5.75}),
                  Value(Date{2147483647.0})}),
      Value(Array{Value(Uid{0}), Value(Dictionary{{"u", Value(Uid{UINT32_MAX})}})}),
      Value(Array{Value(std::string("before\0after", 12))}),  // text ends at a NUL
  };
  for (const auto& v : cases) {
    EXPECT_EQ(platform::serializeXml(v), platform::serializeXmlWithLibplist(v))
        << platform::describe(v);
  }
}

// Where the writer differs from libplist on purpose, it writes what reads back as the value, as
// the platform writes it; a fraction of a second is lost, rounded down.
TEST(XmlPropertyListTest, WhereTheWriterDiffersFromLibplistWhatItWritesReadsBack) {
  struct Case {
    Value value;
    std::string written;
    Value readBack;
  };
  const Case cases[] = {
      {Value("a\r\nb\r"), "<string>a&#13;\nb&#13;</string>", Value("a\r\nb\r")},
      {Value(-0.0), "<real>-0.0</real>", Value(-0.0)},  // libplist: 0.0
      {Value(Date{6279811200}), "<date>2200-01-01T00:00:00Z</date>", Value(Date{6279811200})},
      {Value(Date{-0.5}), "<date>2000-12-31T23:59:59Z</date>", Value(Date{-1})},
      {Value(Date{-12654403200 + 0.5}), "<date>1600-01-01T00:00:00Z</date>",
       Value(Date{-12654403200})},  // libplist: 00:00:01
      {Value(Date{252423993599.75}), "<date>9999-12-31T23:59:59Z</date>",
       Value(Date{252423993599})},
      {Value(Uid{7}), "<dict>\n\t<key>CF$UID</key>\n\t<integer>7</integer>\n</dict>",
       Value(Uid{7})},
  };
  for (const auto& c : cases) {
    const std::string xml = platform::serializeXml(c.value);
    EXPECT_NE(xml.find(c.written), std::string::npos) << xml;
    EXPECT_EQ(platform::parseXmlPropertyList(xml), c.readBack) << xml;
    EXPECT_EQ(platform::xmlCannotHold(c.value), std::nullopt) << xml;
  }
}

// What XML cannot hold, with the reason a refused write gives; what it writes instead (what a
// write of another kind than a read-modify-write still gets) reads back.
TEST(XmlPropertyListTest, WhatXmlCannotHoldIsNamed) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Value value;
    const char* why;
    Value written;  // what serializeXml's XML reads back as
  };
  const Case cases[] = {
      {Value(std::string("a\0b", 3)), "a text holding a NUL byte", Value("a")},
      {Value(Dictionary{{std::string("k\0", 2), Value(true)}}), "a key holding a NUL byte",
       Value(Dictionary{{"k", Value(true)}})},
      {Value(Array{Value(Date{nan})}), "a date that is not a number (NaN)",
       Value(Array{Value(Date{0})})},
      {Value(Date{252423993600}), "a date outside the years 1 to 9999", Value(Date{252423993599})},
      {Value(Date{-63113904000.5}), "a date outside the years 1 to 9999",
       Value(Date{-63113904000})},
      {Value(Date{std::numeric_limits<double>::infinity()}), "a date outside the years 1 to 9999",
       Value(Date{252423993599})},
      {Value(Array{Value(Null{}), Value(1)}), "a null", Value(Array{Value(1)})},
      {Value(Dictionary{{"x", Value(Dictionary{{"CF$UID", Value(3)}})}}),
       "a dictionary holding only CF$UID and an integer would read back as a UID",
       Value(Dictionary{{"x", Value(Uid{3})}})},
  };
  for (const auto& c : cases) {
    const auto why = platform::xmlCannotHold(c.value);
    ASSERT_TRUE(why.has_value()) << platform::describe(c.value);
    EXPECT_NE(why->find(c.why), std::string::npos) << *why;
    EXPECT_EQ(platform::parseXmlPropertyList(platform::serializeXml(c.value)), c.written)
        << platform::describe(c.value);
  }
  // Nothing in a collection stands for no entry; a dictionary of CF$UID with more is one.
  EXPECT_EQ(platform::xmlCannotHold(Value(Array{Value(), Value(1)})), std::nullopt);
  EXPECT_EQ(
      platform::xmlCannotHold(Value(Dictionary{{"CF$UID", Value(3)}, {"more", Value(Array{})}})),
      std::nullopt);
  EXPECT_EQ(platform::xmlCannotHold(Value(Dictionary{{"CF$UID", Value(-3)}})), std::nullopt);
}

// The characters of XML 1.0 (#x9, #xA, #xD, #x20-#xD7FF, #xE000-#xFFFD, #x10000-#x10FFFF) in
// their shortest UTF-8 form, and nothing else, at every place in a text: the check reads eight
// bytes at a time where it can, so each is tried at each offset of a 24-byte text.
TEST(XmlPropertyListTest, TextsHoldExactlyTheCharactersOfXml) {
  struct Case {
    std::string bytes;
    std::optional<std::string> why;  // what follows "a text"
  };
  const Case cases[] = {
      {"\t", std::nullopt},
      {"\n", std::nullopt},
      {"\r", std::nullopt},
      {" ", std::nullopt},
      {"\x7f", std::nullopt},          // DEL
      {"\xc2\x85", std::nullopt},      // a C1 control: XML 1.0 holds it
      {"\xed\x9f\xbf", std::nullopt},  // U+D7FF
      {"\xee\x80\x80", std::nullopt},  // U+E000
      {"\xef\xbf\xbd", std::nullopt},  // U+FFFD
      {"\xf4\x8f\xbf\xbf", std::nullopt},
      {std::string(1, '\0'), "holding a NUL byte"},
      {"\x01", "holding U+0001"},
      {"\x08", "holding U+0008"},
      {"\x0b", "holding U+000B"},
      {"\x0c", "holding U+000C"},
      {"\x1b", "holding U+001B"},
      {"\x1f", "holding U+001F"},
      {"\xef\xbf\xbe", "holding U+FFFE"},
      {"\xef\xbf\xbf", "holding U+FFFF"},
      {"\xed\xa0\x80", "that is not UTF-8"},  // a surrogate alone
      {"\xed\xbf\xbf", "that is not UTF-8"},
      {"\xf4\x90\x80\x80", "that is not UTF-8"},  // past U+10FFFF
      {"\xc0\xaf", "that is not UTF-8"},          // overlong
      {"\xe9", "that is not UTF-8"},
      {"\x80", "that is not UTF-8"},
      {"\xff", "that is not UTF-8"},
  };
  for (const auto& c : cases) {
    for (std::size_t at = 0; at + c.bytes.size() <= 24; ++at) {
      std::string text(24 - c.bytes.size(), 'a');
      text.insert(at, c.bytes);
      SCOPED_TRACE(platform::describe(Value(text)));
      EXPECT_EQ(platform::xmlCannotHoldText(text), c.why);
      const auto lost = platform::xmlCannotHold(Value(Dictionary{{"k", Value(text)}}));
      EXPECT_EQ(lost,
                c.why ? std::optional<std::string>("a text " + *c.why + " cannot be written as XML")
                      : std::nullopt);
    }
    // A text cut short in the middle of a sequence is no UTF-8 either.
    if (c.bytes.size() > 1 && !c.why) {
      EXPECT_EQ(platform::xmlCannotHoldText("ab" + c.bytes.substr(0, c.bytes.size() - 1)),
                "that is not UTF-8");
    }
  }
}

// Bytes that XML or UTF-8 forbid spoil only the text they are in, never the whole file: the
// file stays readable, so the next write does not replace the other keys.
TEST(XmlPropertyListTest, BadlyEncodedTextReadsAsItsBytes) {
  const std::string replacement = "\xEF\xBF\xBD";
  auto withNul = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  struct Case {
    std::string xml;
    Value expected;
  };
  const Case cases[] = {
      // Raw control characters, which libplist writes; libplist reads them the same.
      {platform::serializeXml(Value(Dictionary{{"t", Value("bell\x07 esc\x1b")}})),
       Value(Dictionary{{"t", Value("bell\x07 esc\x1b")}})},
      // Invalid and overlong UTF-8 are kept byte for byte, as libplist keeps them.
      {"<dict><key>k</key><string>a\xff\xfe b \xc3</string><key>z</key><true/></dict>",
       Value(Dictionary{{"k", Value("a\xff\xfe b \xc3")}, {"z", Value(true)}})},
      {"<string>\xc0\xaf</string>", Value("\xc0\xaf")},
      // A raw NUL reads as U+FFFD, in a text or a key (libplist garbles the text after it).
      {withNul("<dict><key>k</key><string>a\0b</string><key>z</key><true/></dict>"),
       Value(Dictionary{{"k", Value("a" + replacement + "b")}, {"z", Value(true)}})},
      {withNul("<dict><key>k\0</key><string>v</string></dict>"),
       Value(Dictionary{{"k" + replacement, Value("v")}})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::parseXmlPropertyList(c.xml), c.expected) << c.xml;
    EXPECT_EQ(platform::parsePropertyList(c.xml), c.expected) << c.xml;
  }
}

}  // namespace
}  // namespace zephlo::test
