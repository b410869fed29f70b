/*
 * Checks parseStringsText, which turns the text of a strings table into a Dictionary of text keys
 * and values, or into nothing when the text is malformed. Each input passes through the local
 * parse helper, which hands the parser a heap copy that is gone before the result is compared. Two
 * parameterized suites hold the accepted and refused UTF-8 inputs, one row per rule of the
 * grammar. A fixture encodes UTF-16 in both byte orders, and a final test cuts one table at each
 * length short of the whole. No state is shared between tests, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/plist/StringsFile.h"

namespace platform {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// Parses a copy of the bytes in an allocation of exactly their size, so that the address sanitizer
// catches any read past the end (a literal or std::string would hide it behind its terminator).
std::optional<Dictionary> parse(std::string_view bytes) {
  // An empty input gets a one-byte buffer but a view of length zero, so the parser must go by the
  // size and not look at the first byte. The buffer dies on return, so the table must own its
  // strings.
  auto buffer = std::make_unique<char[]>(bytes.empty() ? 1 : bytes.size());
  // An empty view may hold a null pointer, which memcpy does not accept even for zero bytes.
  if (!bytes.empty()) std::memcpy(buffer.get(), bytes.data(), bytes.size());
  return parseStringsText(std::string_view(buffer.get(), bytes.size()));
}

// The name becomes part of the test's name, so it must be unique in its suite and made of letters
// and digits. Input is a view so that a row can hold a NUL, which needs the sv suffix; without it
// the text would end at the NUL.
struct ValidCase {
  const char* name;
  std::string_view input;
  Dictionary expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes, so it must stay in the same namespace as the type.
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

class ParseValidTest : public testing::TestWithParam<ValidCase> {};

TEST_P(ParseValidTest, GivesTable) {
  const ValidCase& c = GetParam();
  const std::optional<Dictionary> table = parse(c.input);
  // Stops here on a refused table, since the next line dereferences the optional.
  ASSERT_TRUE(table.has_value()) << c.input;
  EXPECT_EQ(*table, c.expected) << describe(Value(*table));
}

INSTANTIATE_TEST_SUITE_P(
    StringsText, ParseValidTest,
    testing::Values(
        ValidCase{"Empty", "", {}}, ValidCase{"OnlyTrivia", " \t\r\n\v\f/* block */ // line", {}},
        ValidCase{"LineCommentToCarriageReturn", "// c\ra = b;", {{"a", "b"}}},
        ValidCase{"BlockCommentWithStars", "/** a = b; * / **/ c = d;", {{"c", "d"}}},
        ValidCase{"Quoted", "\"greeting\" = \"Hello, world\";", {{"greeting", "Hello, world"}}},
        ValidCase{"NoSpaces", "a=b;\"c\"=\"d\";", {{"a", "b"}, {"c", "d"}}},
        ValidCase{
            "CommentsBetweenEveryToken", "/*1*/\"a\"/*2*/=// 3\n\"b\"/*4*/;// 5", {{"a", "b"}}},
        ValidCase{"WordOfEveryAllowedChar",
                  "Az09_$+/:.- = http://example.com/x;",
                  {{"Az09_$+/:.-", "http://example.com/x"}}},
        ValidCase{"SlashStartsWord", "/path = /x;", {{"/path", "/x"}}},
        ValidCase{"KeyAloneMeansValueIsKey",
                  "alone; \"quoted key\" ;",
                  {{"alone", "alone"}, {"quoted key", "quoted key"}}},
        ValidCase{"EmptyStrings", "\"\" = \"\";", {{"", ""}}},
        ValidCase{"LaterDuplicateWins", "a = one; b = x; a = two;", {{"a", "two"}, {"b", "x"}}},
        ValidCase{"Braces", " { a = b; \"c\" = \"d\"; } // end", {{"a", "b"}, {"c", "d"}}},
        ValidCase{"EmptyBraces", "/* x */{}", {}},
        ValidCase{"LiteralNewlineInQuotes", "a = \"line1\nline2\";", {{"a", "line1\nline2"}}},
        ValidCase{
            "SimpleEscapes", R"(a = "\\\"\'\n\t\r\a\b\f\v";)", {{"a", "\\\"'\n\t\r\a\b\f\v"}}},
        ValidCase{"OtherEscapedCharIsItself", R"(a = "\q\/\{";)", {{"a", "q/{"}}},
        ValidCase{"OctalEscapes", R"(a = "\101\0x\351\1234\7";)", {{"a", "A\0x\xC3\xA9S4\x07"s}}},
        ValidCase{"UnicodeEscapes",
                  R"(a = "\u41\U00e9\u20AC\u12345";)",
                  {{"a",
                    "A\xC3\xA9\xE2\x82\xAC\xE1\x88\xB4"
                    "5"}}},
        ValidCase{"SurrogatePairEscape",
                  R"(a = "\ud83d\ude00|\UD83D\uDE00";)",
                  {{"a", "\xF0\x9F\x98\x80|\xF0\x9F\x98\x80"}}},
        ValidCase{"Utf8Bom", "\xEF\xBB\xBF\"caf\xC3\xA9\" = \"x\";", {{"caf\xC3\xA9", "x"}}},
        ValidCase{"InvalidUtf8KeptAsIs", "\"\xFF\xC3\" = \"\x80\";", {{"\xFF\xC3", "\x80"}}},
        ValidCase{"NulInsideQuotes", "a = \"x\0y\";"sv, {{"a", "x\0y"s}}}),
    [](const testing::TestParamInfo<ValidCase>& info) { return std::string(info.param.name); });

struct InvalidCase {
  const char* name;
  std::string_view input;
};

void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

class ParseInvalidTest : public testing::TestWithParam<InvalidCase> {};

// One fault refuses the whole table: entries completed before it are not returned, as in "a = b; c
// = d", where the first entry is sound.
TEST_P(ParseInvalidTest, GivesNothing) {
  EXPECT_EQ(parse(GetParam().input), std::nullopt) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    StringsText, ParseInvalidTest,
    testing::Values(
        InvalidCase{"LastSemicolonMissing", "a = b; c = d"},
        InvalidCase{"KeyAloneWithoutSemicolon", "\"a\""},
        InvalidCase{"EqualsWithoutValue", "a = ;"}, InvalidCase{"EqualsAtEnd", "a ="},
        InvalidCase{"NoKey", "= b;"}, InvalidCase{"StraySemicolon", "a = b;;"},
        InvalidCase{"TwoKeys", "\"a\" \"b\";"}, InvalidCase{"TwoValues", "a = b c;"},
        InvalidCase{"ChainedEquals", "a = b = c;"}, InvalidCase{"StrayCharacter", "a = @;"},
        InvalidCase{"NonAsciiWord", "caf\xC3\xA9 = x;"},
        InvalidCase{"NulOutsideQuotes", "a = b;\0"sv},
        InvalidCase{"UnterminatedString", "a = \"abc;"},
        InvalidCase{"BackslashAtEnd", "a = \"abc\\"},
        InvalidCase{"UnterminatedBlockComment", "a = b; /* c = d;"},
        InvalidCase{"HalfClosedBlockComment", "/*/ a = b;"},
        InvalidCase{"ArrayValue", "a = (b, c);"}, InvalidCase{"DictionaryValue", "a = { b = c; };"},
        InvalidCase{"DataValue", "a = <0102>;"}, InvalidCase{"BraceNotClosed", "{ a = b;"},
        InvalidCase{"StrayCloseBrace", "a = b; }"},
        InvalidCase{"TextAfterBraces", "{ a = b; } c = d;"},
        InvalidCase{"MissingSemicolonInBraces", "{ a = b }"}, InvalidCase{"NestedBraces", "{{}}"},
        InvalidCase{"OpenBraceAfterEntries", "a = b; {}"},
        InvalidCase{"SecondUtf8Bom", "\xEF\xBB\xBF\xEF\xBB\xBF a = b;"},
        InvalidCase{"UnicodeEscapeWithoutDigits", R"(a = "\u";)"},
        InvalidCase{"OctalAbove377", R"(a = "\400";)"},
        InvalidCase{"LoneHighSurrogateEscape", R"(a = "\ud83d";)"},
        InvalidCase{"LoneLowSurrogateEscape", R"(a = "\ude00";)"},
        InvalidCase{"HighSurrogateThenText", R"(a = "\ud83dx\ude00";)"},
        InvalidCase{"HighSurrogateThenNonLow", R"(a = "\ud83d\u0041";)"},
        InvalidCase{"HighSurrogateThenHigh", R"(a = "\ud83d\ud83d";)"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return std::string(info.param.name); });

// UTF-16 input built unit by unit, so the byte order is what the test says it is.
class Utf16Test : public testing::Test {
 protected:
  // Writes each unit as two bytes without checking surrogates, so a test can pass a lone one
  // through. For 'a', U+0061, the bytes are 61 00 in little endian and 00 61 in big endian.
  static std::string encode(std::u16string_view units, bool bigEndian, bool bom = true) {
    std::string out;
    if (bom) out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : units) {
      const char hi = static_cast<char>(u >> 8);
      const char lo = static_cast<char>(u & 0xFF);
      out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
  }

  // Non-ASCII in the BMP, a pair of surrogates (U+1F600) and an escape, all through UTF-16.
  static constexpr std::u16string_view kTable =
      u"/* c */ \"caf\u00E9\" = \"\U0001F600 \\u20AC\";\r\nk;";
  const Dictionary expected_{{"caf\xC3\xA9", "\xF0\x9F\x98\x80 \xE2\x82\xAC"}, {"k", "k"}};
};

TEST_F(Utf16Test, LittleEndianWithBom) { EXPECT_EQ(parse(encode(kTable, false)), expected_); }

TEST_F(Utf16Test, BigEndianWithBom) { EXPECT_EQ(parse(encode(kTable, true)), expected_); }

TEST_F(Utf16Test, BomAloneIsEmptyTable) {
  // Comparing with Dictionary{} demands a table that is present and empty; a refused input,
  // nullopt, would fail here.
  EXPECT_EQ(parse("\xFF\xFE"), Dictionary{});
  EXPECT_EQ(parse("\xFE\xFF"), Dictionary{});
}

TEST_F(Utf16Test, BrokenUtf16IsInvalid) {
  const std::string good = encode(u"a = b;", false);
  // The good text is 14 bytes, a two-byte mark and six units, so the added byte leaves half a unit
  // at the end.
  EXPECT_EQ(parse(good + "x"), std::nullopt) << "odd byte count";
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big endian" : "little endian");
    EXPECT_EQ(parse(encode(u"a = \"\xD83D\";", bigEndian)), std::nullopt);
    EXPECT_EQ(parse(encode(u"a = \"\xDE00\";", bigEndian)), std::nullopt);
    // '!' is not a hex digit, so it ends the \xD83D escape and becomes the unit after the high
    // surrogate, where a low one is required.
    EXPECT_EQ(parse(encode(u"a = \"\xD83D!\";", bigEndian)), std::nullopt);
    // The lone surrogate follows a complete entry and is the last unit, so the check must cover
    // text outside quotes and a pair cut off by the end of input.
    EXPECT_EQ(parse(encode(u"a = b; \xD83D", bigEndian)), std::nullopt);
  }
}

TEST_F(Utf16Test, WithoutBomIsNotUtf16) {
  // Read as UTF-8 it holds NUL bytes between the characters, which no table may.
  EXPECT_EQ(parse(encode(u"a = b;", false, /*bom=*/false)), std::nullopt);
}

// Every prefix of a table, parsed in an exact-size allocation. A prefix that parses can only hold
// whole entries of the full table (the input has no duplicate keys, so no entry is overwritten
// later).
TEST(StringsTextRobustness, EveryPrefixIsSafeAndConsistent) {
  const std::string_view full =
      "\xEF\xBB\xBF/* c */ \"k\\u00e9y\" = \"v\\ud83d\\ude00\\101\\n\"; // x\n"
      "word = http://a.b/c; alone; \"q\\\"\" = \"\\U20ac\";";
  const std::optional<Dictionary> whole = parse(full);
  ASSERT_TRUE(whole.has_value());
  ASSERT_EQ(whole->size(), 4u);
  for (std::size_t n = 0; n < full.size(); ++n) {
    const std::optional<Dictionary> table = parse(full.substr(0, n));
    // A cut inside an entry normally gives nothing, as "word = http" lacks its semicolon; a cut
    // inside the // comment still parses, with the first entry alone.
    if (!table) continue;
    for (const auto& [key, value] : *table) {
      // The pointer is null when the key is absent, so it is asserted before the value is compared
      // through it.
      const Value* inFull = find(*whole, key);
      ASSERT_NE(inFull, nullptr) << "prefix " << n << " invented key " << key;
      EXPECT_EQ(value, *inFull) << "prefix " << n;
    }
  }
}

}  // namespace
}  // namespace platform
