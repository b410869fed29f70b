// Fuzz target: the text form of .strings tables (parseStringsText).
//
// Any bytes: the parser must return, and a table it accepts holds texts only. A table written
// back in the plainest form ("key" = "value"; with \\ and \" escaped) reads back as the same
// table. UTF-16 is only another spelling of the same text: when the input is valid UTF-8, its
// UTF-16 form (little- and big-endian, with a BOM) must give the same answer, table or none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "fuzz/PlistOracle.h"
#include "platform/plist/StringsFile.h"

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// Strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF) to UTF-16 code units.
std::optional<std::u16string> utf16Of(std::string_view s) {
  std::u16string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return std::nullopt;
    }
    if (s.size() - i <= static_cast<std::size_t>(extra)) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += 1 + static_cast<std::size_t>(extra);
  }
  return out;
}

std::string withBom(const std::u16string& units, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t u : units) {
    const char hi = static_cast<char>(u >> 8);
    const char lo = static_cast<char>(u & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
  }
  return out;
}

void checkSame(const std::optional<platform::Dictionary>& expected,
               const std::optional<platform::Dictionary>& got, const char* what) {
  FUZZ_CHECK(expected.has_value() == got.has_value(), what);
  if (expected) {
    FUZZ_CHECK(*expected == *got,
               std::string(what) + "\n" +
                   zephlo::fuzz::showBoth(platform::Value(*expected), platform::Value(*got)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto table = platform::parseStringsText(bytes);

  if (table) {
    std::string text;
    for (const auto& [key, value] : *table) {
      FUZZ_CHECK(value.isString(), "a value that is not text: " + platform::describe(value));
      text += quoted(key) + " = " + quoted(value.asString()) + ";\n";
    }
    checkSame(table, platform::parseStringsText(text), "the table written back reads differently");
  }

  std::string_view body = bytes;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  if (const auto units = utf16Of(body)) {
    checkSame(table, platform::parseStringsText(withBom(*units, false)), "UTF-16LE disagrees");
    checkSame(table, platform::parseStringsText(withBom(*units, true)), "UTF-16BE disagrees");
  }
  return 0;
}
