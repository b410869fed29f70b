/*
 * Parses the text form of .strings tables into a dictionary of strings. The entry point picks the
 * encoding from the byte order mark and turns UTF-16 into UTF-8, so the parser handles one
 * encoding only. The parser is a single forward pass over one shared position, with each reader
 * leaving it just after what it consumed. Any syntax error rejects the whole table; no partial
 * result is returned.
 */
#include "foundation/StringsFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace {

// Writes one code point as one to four bytes, the lead byte holding the top bits and each
// following byte six more. U+20AC takes the three-byte branch: E2, 82, AC.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
// Needs a checked high and low surrogate, in that order. D83D and DE00 give 0x10000 + 0xF400 +
// 0x200 = 0x1F600.
char32_t combineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// UTF-16 code units after the BOM to UTF-8; nullopt on an odd byte count or a lone surrogate.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const std::size_t count = bytes.size() / 2;
  auto unitAt = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    // The flag says which byte of the pair is the upper one: bytes 00 41 are U+0041 in big-endian
    // and U+4100 in little-endian.
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = unitAt(i);
    // A high surrogate consumes its low one below, so a low one met here has no partner.
    if (isLowSurrogate(unit)) return std::nullopt;
    if (isHighSurrogate(unit)) {
      if (i + 1 >= count) return std::nullopt;
      const char32_t low = unitAt(i + 1);
      if (!isLowSurrogate(low)) return std::nullopt;
      appendUtf8(out, combineSurrogates(unit, low));
      // Skips the low surrogate; the loop's own increment then moves past the pair.
      ++i;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The characters allowed in an unquoted key or value; anything else ends the word.
bool isWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isOctal(char c) { return c >= '0' && c <= '7'; }

// One pass over UTF-8 text; every read goes through at() or a checked index.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<Dictionary> parse() {
    Dictionary table;
    if (!skipTrivia()) return std::nullopt;
    // The outer braces are optional: both { a = b; } and a = b; give the same table.
    const bool braced = peekIs('{');
    if (braced) {
      ++pos_;
      if (!skipTrivia()) return std::nullopt;
    }
    // Each round starts at a key, a closing brace or the end, because trivia was skipped before
    // the loop and is skipped again after each entry.
    while (true) {
      if (atEnd()) {
        if (braced) return std::nullopt;  // "{" never closed
        break;
      }
      if (braced && peekIs('}')) {
        ++pos_;
        if (!skipTrivia() || !atEnd()) return std::nullopt;  // something after the "}"
        break;
      }
      std::string key;
      if (!readToken(key) || !skipTrivia()) return std::nullopt;
      if (peekIs(';')) {
        ++pos_;
        // The short form key; makes the key its own value. The copy comes first because the key is
        // moved from on the next line.
        std::string value = key;
        table.insert_or_assign(std::move(key), Value(std::move(value)));
      } else if (peekIs('=')) {
        ++pos_;
        std::string value;
        // The semicolon is required even after the last entry. When a key occurs twice, the later
        // value replaces the earlier one.
        if (!skipTrivia() || !readToken(value) || !skipTrivia() || !peekIs(';')) {
          return std::nullopt;
        }
        ++pos_;
        table.insert_or_assign(std::move(key), Value(std::move(value)));
      } else {
        return std::nullopt;
      }
      if (!skipTrivia()) return std::nullopt;
    }
    return table;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  bool peekIs(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool nextIs(char c) const { return pos_ + 1 < text_.size() && text_[pos_ + 1] == c; }

  // Whitespace and comments; false on a "/*" that is never closed.
  bool skipTrivia() {
    while (!atEnd()) {
      const char c = text_[pos_];
      if (isSpace(c)) {
        ++pos_;
      } else if (c == '/' && nextIs('/')) {
        // Stops at the line break, which the next round consumes as whitespace.
        pos_ += 2;
        while (!atEnd() && text_[pos_] != '\n' && text_[pos_] != '\r') ++pos_;
      } else if (c == '/' && nextIs('*')) {
        const std::size_t close = text_.find("*/", pos_ + 2);
        if (close == std::string_view::npos) return false;
        pos_ = close + 2;
      } else {
        break;
      }
    }
    return true;
  }

  // A quoted string or an unquoted word at pos_; false when there is neither or it is broken.
  bool readToken(std::string& out) {
    if (atEnd()) return false;
    if (text_[pos_] == '"') return readQuoted(out);
    // A slash is a word character, so comments are recognised only between tokens: a//b is read as
    // one word.
    const std::size_t start = pos_;
    while (!atEnd() && isWordChar(text_[pos_])) ++pos_;
    // An empty word is an error; an empty string has to be written as "".
    if (pos_ == start) return false;
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  // Must be called with pos_ on the opening quote. Text is appended to out, which the caller
  // passes in empty.
  bool readQuoted(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (atEnd()) return false;  // unterminated
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        // Bytes are copied as they are, line breaks included. Multi-byte UTF-8 passes through
        // whole, since none of its bytes can equal a quote or a backslash.
        out.push_back(c);
        continue;
      }
      if (!readEscape(out)) return false;
    }
  }

  // The escape after a backslash (already consumed).
  bool readEscape(std::string& out) {
    if (atEnd()) return false;
    const char c = text_[pos_++];
    switch (c) {
      case 'n':
        out.push_back('\n');
        return true;
      case 't':
        out.push_back('\t');
        return true;
      case 'r':
        out.push_back('\r');
        return true;
      case 'a':
        out.push_back('\a');
        return true;
      case 'b':
        out.push_back('\b');
        return true;
      case 'f':
        out.push_back('\f');
        return true;
      case 'v':
        out.push_back('\v');
        return true;
      case 'u':
      case 'U':
        return readUnicodeEscape(out);
      default:
        break;
    }
    // One to three octal digits, the first already in c. The number is a code point, not a raw
    // byte: \351 is 233, U+00E9, and is stored as the two bytes C3 A9.
    if (isOctal(c)) {
      unsigned value = static_cast<unsigned>(c - '0');
      for (int digits = 1; digits < 3 && !atEnd() && isOctal(text_[pos_]); ++digits) {
        value = value * 8 + static_cast<unsigned>(text_[pos_++] - '0');
      }
      // Three digits can reach 0777 (511), so values above 255 are refused.
      if (value > 0377) return false;
      appendUtf8(out, value);
      return true;
    }
    out.push_back(c);  // \\, \", \' and any other character stand for themselves
    return true;
  }

  // 1-4 hex digits at pos_ as one UTF-16 code unit; nullopt when there is no digit.
  std::optional<char32_t> readHexUnit() {
    char32_t unit = 0;
    int digits = 0;
    while (digits < 4 && !atEnd()) {
      const int h = hexValue(text_[pos_]);
      if (h < 0) break;
      unit = unit * 16 + static_cast<char32_t>(h);
      ++pos_;
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    return unit;
  }

  // After "\u" or "\U": a code unit, and for a high surrogate the "\u" low surrogate after it.
  bool readUnicodeEscape(std::string& out) {
    const std::optional<char32_t> unit = readHexUnit();
    // A low surrogate may only follow a high one, so it is an error here.
    if (!unit || isLowSurrogate(*unit)) return false;
    if (!isHighSurrogate(*unit)) {
      appendUtf8(out, *unit);
      return true;
    }
    if (!peekIs('\\') || !(nextIs('u') || nextIs('U'))) return false;
    pos_ += 2;
    const std::optional<char32_t> low = readHexUnit();
    if (!low || !isLowSurrogate(*low)) return false;
    appendUtf8(out, combineSurrogates(*unit, *low));
    return true;
  }

  // A view only: the text must outlive the parser.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// substr shortens the range when bytes is shorter than the prefix, so short or empty input
// compares unequal instead of reading past the end.
bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<Dictionary> parseStringsText(std::string_view bytes) {
  using namespace std::string_view_literals;
  // The mark is cut off, since the parser would otherwise meet it as an invalid first token.
  if (startsWith(bytes, "\xEF\xBB\xBF"sv)) return Parser(bytes.substr(3)).parse();
  const bool littleEndian = startsWith(bytes, "\xFF\xFE"sv);
  if (littleEndian || startsWith(bytes, "\xFE\xFF"sv)) {
    // Any mark that reaches this point is UTF-16, two bytes long; if it is not the little-endian
    // one, it is big-endian.
    const std::optional<std::string> text = utf16ToUtf8(bytes.substr(2), !littleEndian);
    if (!text) return std::nullopt;
    // The converted text is a local that lives until parse() returns, and the table holds its own
    // copies of the strings.
    return Parser(*text).parse();
  }
  // Without a mark the bytes are taken as UTF-8. Empty input gives an empty table, not nullopt.
  return Parser(bytes).parse();
}

}  // namespace platform
