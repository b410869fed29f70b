// The old text form of property lists and XML in UTF-16: what each reads as, what is refused,
// and a domain file in the text form surviving a write of one key.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/PropertyListFile.h"
#include "platform/plist/TextPropertyList.h"
#include "tests/support/TempDevice.h"

namespace zephlo::test {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using platform::Array;
using platform::Data;
using platform::Dictionary;
using platform::Value;

// A copy of the bytes in an allocation of exactly their size, so that the address sanitizer
// catches any read past the end (a literal or std::string would hide it behind its terminator).
class ExactBuffer {
 public:
  // Empty input still gets an allocation of one byte, so view() has a real pointer to hand out;
  // size_ stays 0, and the reader is told there is nothing to read.
  explicit ExactBuffer(std::string_view bytes)
      : data_(std::make_unique<char[]>(bytes.empty() ? 1 : bytes.size())), size_(bytes.size()) {
    // The guard matters for a default string_view, whose data() is null: memcpy must not be given
    // a null pointer, even for zero bytes.
    if (!bytes.empty()) std::memcpy(data_.get(), bytes.data(), bytes.size());
  }
  // The view borrows from data_ and is good only while the buffer lives. In calls such as
  // parse(ExactBuffer(s).view()) the temporary lasts to the end of the full expression, so the
  // parse is over before the bytes go.
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t size_;
};

// Goes straight to the text reader, past the codec's choice of form and its handling of byte order
// marks. Comparing it with parseEveryWay shows that the codec hands plain text on unchanged.
std::optional<Value> parseText(std::string_view text) {
  return platform::parseTextPropertyList(ExactBuffer(text).view());
}

// Every way in through the codec, which must agree with one another: a copy, in place, and each
// key of a dictionary on its own.
std::optional<Value> parseEveryWay(std::string_view bytes) {
  // This result is the reference for the other ways in. It is also what the caller compares, so
  // each table row states its expected value once.
  std::optional<Value> whole = platform::parsePropertyList(ExactBuffer(bytes).view());
  // Every in-place call gets a fresh std::string, since such a parser may rewrite the bytes it is
  // given; reusing one string could feed the next call an already altered document.
  std::string copy(bytes);
  EXPECT_EQ(platform::parsePropertyListInPlace(copy), whole) << "in place";
  if (whole && whole->isDictionary()) {
    // Looks up each key alone and expects the value the whole parse gave it. For a repeated key,
    // as in "{ a = 1; b = x; a = 2; }", the lookup of a must therefore also give 2, not stop at
    // the first match.
    for (const auto& [key, value] : whole->asDictionary()) {
      std::string entry(bytes);
      EXPECT_EQ(platform::parsePropertyListEntryInPlace(entry, key), value) << key;
    }
  }
  // Runs for every input, even one that is refused or holds no dictionary: a key that is not there
  // must give nullopt in all those cases. The key is written as two literals because a hex escape
  // takes every hex digit after it, and "\x01absent" would swallow the a and b.
  std::string entry(bytes);
  EXPECT_EQ(platform::parsePropertyListEntryInPlace(entry,
                                                    "\x01"
                                                    "absent"),
            std::nullopt);
  return whole;
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters and digits. The view does not own its text, which works because the rows point at string
// literals.
struct ValidCase {
  const char* name;
  std::string_view text;
  Value expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

class TextValidTest : public testing::TestWithParam<ValidCase> {};

TEST_P(TextValidTest, ReadsAsItsValue) {
  const ValidCase& c = GetParam();
  // Both routes are held to the same value, so a row belongs in this table only if the text reader
  // accepts it without the codec's help.
  EXPECT_EQ(parseText(c.text), c.expected) << c.text;
  EXPECT_EQ(parseEveryWay(c.text), c.expected) << c.text;
}

Value texts(std::initializer_list<const char*> items) {
  Array out;
  for (const char* s : items) out.push_back(Value(s));
  return Value(std::move(out));
}

INSTANTIATE_TEST_SUITE_P(
    TextForm, TextValidTest,
    testing::Values(
        ValidCase{"UnquotedText", "NO", Value("NO")},
        ValidCase{"QuotedText", " \"hello, world\" ", Value("hello, world")},
        ValidCase{"SingleQuotedText", R"('say "hi"')", Value("say \"hi\"")},
        ValidCase{"WordOfEveryAllowedChar", "Az09_$+/:.-", Value("Az09_$+/:.-")},
        ValidCase{"NumbersAndBooleansAreTexts",
                  "{ enabled = NO; whiteList1 = Home; n = 42; r = -1.5; }",
                  Value(Dictionary{{"enabled", Value("NO")},
                                   {"whiteList1", Value("Home")},
                                   {"n", Value("42")},
                                   {"r", Value("-1.5")}})},
        ValidCase{"EmptyDictionary", "{}", Value(Dictionary{})},
        ValidCase{"EmptyArray", "( )", Value(Array{})},
        ValidCase{"Array", "(a, \"b c\", 'd')", texts({"a", "b c", "d"})},
        ValidCase{"CommaAfterLastElement", "(a, b, )", texts({"a", "b"})},
        ValidCase{"Nesting", "{ list = (x, (y), { k = v; }, <00ff>); d = { e = { }; }; }",
                  Value(Dictionary{{"list", Value(Array{Value("x"), texts({"y"}),
                                                        Value(Dictionary{{"k", Value("v")}}),
                                                        Value(Data{"\x00\xff"s})})},
                                   {"d", Value(Dictionary{{"e", Value(Dictionary{})}})}})},
        ValidCase{"QuotedKeysAndEmptyKey", "{ \"a b\" = c; \"\" = \"\"; }",
                  Value(Dictionary{{"a b", Value("c")}, {"", Value("")}})},
        ValidCase{"KeyAloneIsItsOwnValue", "{ a; \"b c\"; }",
                  Value(Dictionary{{"a", Value("a")}, {"b c", Value("b c")}})},
        ValidCase{"RepeatedKeyKeepsTheLater", "{ a = 1; b = x; a = 2; }",
                  Value(Dictionary{{"a", Value("2")}, {"b", Value("x")}})},
        ValidCase{"Data", "<0fbd 7700>", Value(Data{"\x0f\xbd\x77\x00"s})},
        ValidCase{"DataOverLinesInEitherCase", "<0FbD\n\t77\r\n 00 >",
                  Value(Data{"\x0f\xbd\x77\x00"s})},
        ValidCase{"EmptyData", "<>", Value(Data{})},
        ValidCase{"CommentsEverywhere", "/* a */ { // b\n k /* c */ = // d\r v /**/ ; } // e",
                  Value(Dictionary{{"k", Value("v")}})},
        ValidCase{"Escapes", R"("\n\t\r\a\b\f\v\"\\\'\q|\101\0x\351|\u00e9\U20AC\ud83d\ude00")",
                  Value("\n\t\r\a\b\f\v\"\\'q|A\0x\xC3\xA9|\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"s)},
        ValidCase{"LiteralNewlineAndUtf8InQuotes", "\"caf\xC3\xA9\nline\"",
                  Value("caf\xC3\xA9\nline")},
        ValidCase{"StringsFileForm", "a = b; \"c\" = (d); e;",
                  Value(Dictionary{{"a", Value("b")}, {"c", texts({"d"})}, {"e", Value("e")}})},
        ValidCase{"StringsFileFormAfterAValue", "a = { b = c; };",
                  Value(Dictionary{{"a", Value(Dictionary{{"b", Value("c")}})}})}),
    [](const testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

// The codec skips a UTF-8 BOM before either form (the text reader itself would refuse it).
TEST(TextFormTest, AUtf8BomIsSkippedBeforeEitherForm) {
  const Value dict(Dictionary{{"a", Value("b")}});
  EXPECT_EQ(parseEveryWay("\xEF\xBB\xBF { a = b; }"), dict);
  EXPECT_EQ(parseEveryWay("\xEF\xBB\xBF" + platform::serializeXml(dict)), dict);
  // Just one mark is skipped. The second reaches the text reader as non-ASCII bytes outside
  // quotes, which it refuses.
  EXPECT_EQ(parseEveryWay("\xEF\xBB\xBF\xEF\xBB\xBF{ a = b; }"), std::nullopt);
}

// Rows with NUL bytes need the sv suffix: a view made from a plain literal ends at the first NUL,
// so "a\0" would shrink to the valid text "a".
struct InvalidCase {
  const char* name;
  std::string_view bytes;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class TextInvalidTest : public testing::TestWithParam<InvalidCase> {};

TEST_P(TextInvalidTest, IsNoPropertyList) {
  EXPECT_EQ(parseText(GetParam().bytes), std::nullopt);
  // A refusal must be the same by every route: the in-place parse is compared with nullopt as
  // well, and the lookup of an absent key still runs over the damaged bytes.
  EXPECT_EQ(parseEveryWay(GetParam().bytes), std::nullopt);
}

// Some rows sit just past a limit. \400 is octal 256, one more than a byte holds, and "<0fb>" has
// three digits where bytes need pairs. "<abc>def</abc>" looks like data at first, but abc is also
// an odd number of hex digits, and as XML the element is unknown.
INSTANTIATE_TEST_SUITE_P(
    TextForm, TextInvalidTest,
    testing::Values(
        InvalidCase{"Empty", ""}, InvalidCase{"OnlyTrivia", " \n/* a */ // b\n\t"},
        InvalidCase{"UnclosedDictionary", "{ a = b;"},
        InvalidCase{"EntryWithoutSemicolon", "{ a = b }"},
        InvalidCase{"StringsEntryWithoutSemicolon", "a = b; c = d"},
        InvalidCase{"EqualsWithoutValue", "{ a = ; }"}, InvalidCase{"ValueWithoutKey", "{ = b; }"},
        InvalidCase{"DataKey", "{ <00> = a; }"}, InvalidCase{"ArrayKey", "{ (a) = b; }"},
        InvalidCase{"ElementsWithoutComma", "(a b)"}, InvalidCase{"OnlyComma", "(,)"},
        InvalidCase{"LeadingComma", "(, a)"}, InvalidCase{"DoubleComma", "(a,, b)"},
        InvalidCase{"UnclosedArray", "(a, b"}, InvalidCase{"OddHexDigits", "<0fb>"},
        InvalidCase{"NonHexInData", "<0fbg>"}, InvalidCase{"SpaceInsideAByte", "<0 f>"},
        InvalidCase{"UnclosedData", "<0f"}, InvalidCase{"UnterminatedQuote", "\"abc"},
        InvalidCase{"BackslashAtEnd", "\"abc\\"},
        InvalidCase{"UnterminatedComment", "{ a = b; } /* c"}, InvalidCase{"TwoValues", "a b"},
        InvalidCase{"ValueThenEntries", "(a) b = c;"}, InvalidCase{"StrayCloseBrace", "}"},
        InvalidCase{"NonAsciiUnquoted", "caf\xC3\xA9"}, InvalidCase{"OctalAbove377", R"("\400")"},
        InvalidCase{"LoneSurrogateEscape", R"("\ud83d")"},
        InvalidCase{"NulBytes", "\0\0\0\0\0\0\0\0"sv}, InvalidCase{"NulAfterValue", "a\0"sv},
        InvalidCase{"BinaryGarbage", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"sv},
        InvalidCase{"DamagedXml", "<?xml version=\"1.0\"?><plist><dict><key>a</key>"},
        InvalidCase{"UnknownXmlElement", "<abc>def</abc>"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

TEST(TextFormTest, EveryPrefixOfAnXmlFileStaysUnreadable) {
  const std::string xml = platform::serializeXml(Value(Dictionary{
      {"a", Value(Array{Value("x"), Value(Data{"\x0f\xbd"})})}, {"b", Value(std::int64_t{1})}}));
  // Starts at the empty prefix and stops short of the closing plist tag, so each prefix lacks that
  // tag altogether. Cuts within the tag or after it are not tested here.
  for (std::size_t n = 0; n < xml.rfind("</plist>"); ++n) {
    EXPECT_EQ(platform::parsePropertyList(ExactBuffer(xml.substr(0, n)).view()), std::nullopt) << n;
  }
}

TEST(TextFormTest, NestingIsBoundedAtTheSameDepthAsXml) {
  // Wraps one x in the given number of levels: two levels of "(" give "((x))", and two of "{k="
  // give "{k={k=x;};}". The close strings carry the semicolon each entry needs, so depth is the
  // one thing that can make the result invalid.
  auto nested = [](int levels, std::string_view open, std::string_view close) {
    std::string s;
    for (int i = 0; i < levels; ++i) s += open;
    s += "x";
    for (int i = 0; i < levels; ++i) s += close;
    return s;
  };
  const int deepest = platform::kMaxPropertyListDepth;  // the x sits at this depth
  for (auto [open, close] : {std::pair{"(", ")"}, std::pair{"{k=", ";}"}}) {
    SCOPED_TRACE(open);
    EXPECT_TRUE(parseText(nested(deepest, open, close)).has_value());
    EXPECT_EQ(parseText(nested(deepest + 1, open, close)), std::nullopt);
    // Far beyond the limit the answer must still be a plain refusal: the reader has to stop at its
    // bound, not recurse through all the levels and exhaust the stack.
    EXPECT_EQ(parseText(nested(100000, open, close)), std::nullopt);
  }
  // Without braces the top-level dictionary is the first level down.
  EXPECT_TRUE(parseText("k = " + nested(deepest - 1, "(", ")") + ";").has_value());
  // The unbraced dictionary uses up one level, so as many parentheses as the limit put the x one
  // level too deep.
  EXPECT_EQ(parseText("k = " + nested(deepest, "(", ")") + ";"), std::nullopt);
}

// UTF-16 built unit by unit, so the byte order is what the test says it is.
std::string utf16(std::u16string_view units, bool bigEndian, bool bom) {
  std::string out;
  if (bom) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    // The braces build a string of exactly two chars, so zero bytes are kept: "<" (0x003C) becomes
    // 00 3C in big endian and 3C 00 in little endian.
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

// The same document spelled twice: an XML declaration naming UTF-16, non-ASCII text in the BMP
// and beyond it (a surrogate pair), a character reference and a CR LF line end.
constexpr std::u16string_view kXml16 =
    u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<plist version=\"1.0\"><dict>"
    u"<key>caf\u00E9</key><string>\U0001F600 &#x20AC; \u6771\u4EAC</string>"
    u"<key>n</key><integer>-7</integer><key>on</key><false/></dict></plist>\r\n";
// This spelling is UTF-8 although its declaration still says UTF-16. It has to parse all the same,
// so the encoding must be told from the bytes and not from the declared name.
constexpr std::string_view kXml8 =
    "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<plist version=\"1.0\"><dict>"
    "<key>caf\xC3\xA9</key><string>\xF0\x9F\x98\x80 &#x20AC; \xE6\x9D\xB1\xE4\xBA\xAC</string>"
    "<key>n</key><integer>-7</integer><key>on</key><false/></dict></plist>\r\n";

TEST(Utf16PropertyListTest, XmlReadsLikeItsUtf8Original) {
  const std::optional<Value> original = platform::parsePropertyList(kXml8);
  ASSERT_TRUE(original.has_value());
  // Pins the reference to bytes written out by hand. Otherwise a reader that got both spellings
  // wrong in the same way would pass the comparisons below.
  ASSERT_EQ(original->asDictionary().at("caf\xC3\xA9"),
            Value("\xF0\x9F\x98\x80 \xE2\x82\xAC \xE6\x9D\xB1\xE4\xBA\xAC"));
  for (bool bigEndian : {false, true}) {
    for (bool bom : {true, false}) {
      SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + " endian, " +
                   (bom ? "with" : "without") + " BOM");
      EXPECT_EQ(parseEveryWay(utf16(kXml16, bigEndian, bom)), original);
    }
  }
}

TEST(Utf16PropertyListTest, TextFormWithABomReads) {
  for (bool bigEndian : {false, true}) {
    // The mark is needed here, since this form has no "<?" to give the encoding away. The s suffix
    // makes the expected data one zero byte rather than none.
    EXPECT_EQ(parseEveryWay(utf16(u"{ k = \"\u00E9\"; l = (<00>); }", bigEndian, true)),
              Value(Dictionary{{"k", Value("\xC3\xA9")}, {"l", Value(Array{Value(Data{"\0"s})})}}));
  }
}

TEST(Utf16PropertyListTest, InvalidUtf16IsNoPropertyList) {
  for (bool bigEndian : {false, true}) {
    for (bool bom : {true, false}) {
      SCOPED_TRACE(std::string(bigEndian ? "big" : "little") + " endian, " +
                   (bom ? "with" : "without") + " BOM");
      const std::string good = utf16(u"<?xml version=\"1.0\"?><string>a</string>", bigEndian, bom);
      // The undamaged document must read first in each byte order, with and without the mark, so
      // that the refusals below can only come from the damage.
      ASSERT_EQ(parseEveryWay(good), Value("a"));
      EXPECT_EQ(parseEveryWay(good + "x"), std::nullopt) << "odd byte count";
      for (std::u16string_view bad : {u"<?xml version=\"1.0\"?><string>\xD83D</string>",
                                      u"<?xml version=\"1.0\"?><string>\xDE00</string>",
                                      u"<?xml version=\"1.0\"?><string>a</string>\xD83D"}) {
        EXPECT_EQ(parseEveryWay(utf16(bad, bigEndian, bom)), std::nullopt);
      }
    }
  }
}

// Without a BOM only XML's "<?" tells UTF-16: other text in 16 bits is read as UTF-8, where its
// NUL bytes are no property list.
TEST(Utf16PropertyListTest, OnlyXmlIsRecognisedWithoutABom) {
  EXPECT_EQ(parseEveryWay(utf16(u"{ a = b; }", false, false)), std::nullopt);
  // Being XML is not enough: this starts 00 3C 00 70, "<p", where the big-endian pattern for "<?"
  // is 00 3C 00 3F.
  EXPECT_EQ(parseEveryWay(utf16(u"<plist><true/></plist>", true, false)), std::nullopt);
}

class TextDomainFileTest : public TempDeviceTest {};

// A domain file in the text form is the user's settings: a write of one key keeps the others,
// as the texts they read as.
TEST_F(TextDomainFileTest, WritingOneKeyKeepsTheOthers) {
  constexpr std::string_view kFile = "/var/mobile/Library/Preferences/com.example.text.plist";
  writeBytes(kFile, "// by hand\n{ enabled = NO; whiteList1 = Home; list = (a, \"b c\"); }\n");
  const Dictionary before = platform::readDictionary(kFile);
  // Stops the test here if the file was not read in full, since at() below throws on a missing
  // key.
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before.at("enabled").boolValue(), false) << "the text NO";

  // The callback touches one key and no other, so whatever else is in the file afterwards came
  // through the read and the write.
  ASSERT_TRUE(platform::updateDictionary(kFile, [](Dictionary& d) {
    d.insert_or_assign("sound", Value(true));
    return true;
  }));
  // Compares values rather than bytes, through a codec that reads either form, so the test does
  // not fix the form the file is written in. The entry enabled must still be the text NO and not a
  // boolean, though boolValue() reads it as false, while sound is a real boolean.
  EXPECT_EQ(platform::parsePropertyList(readBytes(kFile)),
            Value(Dictionary{{"enabled", Value("NO")},
                             {"whiteList1", Value("Home")},
                             {"list", texts({"a", "b c"})},
                             {"sound", Value(true)}}));
}

}  // namespace
}  // namespace zephlo::test
