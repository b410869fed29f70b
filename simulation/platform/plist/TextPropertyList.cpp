#include "platform/plist/TextPropertyList.h"

#include <cstddef>
#include <string>
#include <utility>

#include "platform/base/TextEncoding.h"
#include "platform/plist/PropertyListCodec.h"

namespace platform {
namespace {

struct Dialect {
  bool anyValue;      // arrays, dictionaries and data as values, not only texts
  bool singleQuotes;  // '...' as well as "..."
};

constexpr Dialect kPropertyListDialect{true, true};
constexpr Dialect kStringsTableDialect{false, false};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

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

// One pass over the text, recursing once per level of nesting; every read goes through a checked
// index.
class Parser {
 public:
  Parser(std::string_view text, Dialect dialect) : text_(text), dialect_(dialect) {}

  std::optional<Value> propertyList() {
    if (!skipTrivia() || atEnd()) return std::nullopt;
    const std::size_t start = pos_;
    if (std::optional<Value> top = value(0); top && skipTrivia() && atEnd()) return top;
    pos_ = start;
    std::optional<Dictionary> entries = this->entries(false, 0);
    if (!entries) return std::nullopt;
    return Value(std::move(*entries));
  }

  std::optional<Dictionary> stringsTable() {
    if (!skipTrivia()) return std::nullopt;
    if (!peekIs('{')) return entries(false, 0);
    ++pos_;
    std::optional<Dictionary> table = entries(true, 0);
    if (!table || !skipTrivia() || !atEnd()) return std::nullopt;  // something after the "}"
    return table;
  }

 private:
  bool atEnd() const { return pos_ >= text_.size(); }
  bool peekIs(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool nextIs(char c) const { return pos_ + 1 < text_.size() && text_[pos_ + 1] == c; }

  // White space and comments; false on a "/*" that is never closed.
  bool skipTrivia() {
    while (!atEnd()) {
      const char c = text_[pos_];
      if (isSpace(c)) {
        ++pos_;
      } else if (c == '/' && nextIs('/')) {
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

  // The value at pos_ (trivia already skipped), `depth` levels down.
  std::optional<Value> value(int depth) {
    if (depth > kMaxPropertyListDepth || atEnd()) return std::nullopt;
    switch (text_[pos_]) {
      case '{': {
        ++pos_;
        std::optional<Dictionary> d = entries(true, depth);
        if (!d) return std::nullopt;
        return Value(std::move(*d));
      }
      case '(':
        ++pos_;
        return array(depth);
      case '<':
        ++pos_;
        return data();
      default: {
        std::string s;
        if (!text(s)) return std::nullopt;
        return Value(std::move(s));
      }
    }
  }

  // `key = value;` and `key;` entries up to the "}" (consumed) or, without braces, the end. The
  // dictionary is at `depth`, its values one level down.
  std::optional<Dictionary> entries(bool braced, int depth) {
    Dictionary out;
    while (true) {
      if (!skipTrivia()) return std::nullopt;
      if (atEnd()) {
        if (braced) return std::nullopt;  // "{" never closed
        return out;
      }
      if (braced && peekIs('}')) {
        ++pos_;
        return out;
      }
      std::string key;
      if (!text(key) || !skipTrivia()) return std::nullopt;
      if (peekIs(';')) {
        ++pos_;
        Value same(key);
        out.insert_or_assign(std::move(key), std::move(same));
        continue;
      }
      if (!peekIs('=')) return std::nullopt;
      ++pos_;
      if (!skipTrivia()) return std::nullopt;
      std::optional<Value> v;
      if (dialect_.anyValue) {
        v = value(depth + 1);
      } else if (std::string s; text(s)) {
        v = Value(std::move(s));
      }
      if (!v || !skipTrivia() || !peekIs(';')) return std::nullopt;
      ++pos_;
      out.insert_or_assign(std::move(key), std::move(*v));
    }
  }

  // After the "(": elements up to the ")", consumed.
  std::optional<Value> array(int depth) {
    Array out;
    if (!skipTrivia()) return std::nullopt;
    while (!peekIs(')')) {
      std::optional<Value> element = value(depth + 1);
      if (!element) return std::nullopt;
      out.push_back(std::move(*element));
      if (!skipTrivia()) return std::nullopt;
      if (peekIs(')')) break;
      if (!peekIs(',')) return std::nullopt;
      ++pos_;
      if (!skipTrivia()) return std::nullopt;  // then an element, or the ")" after a last comma
    }
    ++pos_;
    return Value(std::move(out));
  }

  // After the "<": pairs of hex digits up to the ">", consumed. White space may separate pairs,
  // not the two digits of one.
  std::optional<Value> data() {
    std::string bytes;
    while (true) {
      if (atEnd()) return std::nullopt;
      const char c = text_[pos_++];
      if (c == '>') return Value(Data{std::move(bytes)});
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      const int high = hexValue(c);
      if (high < 0 || atEnd()) return std::nullopt;
      const int low = hexValue(text_[pos_++]);
      if (low < 0) return std::nullopt;
      bytes.push_back(static_cast<char>(high * 16 + low));
    }
  }

  // A quoted or unquoted text at pos_; false when there is none or it is broken.
  bool text(std::string& out) {
    if (atEnd()) return false;
    const char c = text_[pos_];
    if (c == '"' || (c == '\'' && dialect_.singleQuotes)) return quoted(c, out);
    const std::size_t start = pos_;
    while (!atEnd() && isWordChar(text_[pos_])) ++pos_;
    if (pos_ == start) return false;
    out.assign(text_.substr(start, pos_ - start));
    return true;
  }

  bool quoted(char quote, std::string& out) {
    ++pos_;
    while (true) {
      if (atEnd()) return false;  // unterminated
      // Copy the plain run up to the next quote or backslash in one piece.
      std::size_t stop = pos_;
      while (stop < text_.size() && text_[stop] != quote && text_[stop] != '\\') ++stop;
      out.append(text_.substr(pos_, stop - pos_));
      pos_ = stop;
      if (atEnd()) return false;
      if (text_[pos_++] == quote) return true;
      if (!escape(out)) return false;
    }
  }

  // The escape after a backslash (already consumed).
  bool escape(std::string& out) {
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
        return unicodeEscape(out);
      default:
        break;
    }
    if (isOctal(c)) {
      unsigned value = static_cast<unsigned>(c - '0');
      for (int digits = 1; digits < 3 && !atEnd() && isOctal(text_[pos_]); ++digits) {
        value = value * 8 + static_cast<unsigned>(text_[pos_++] - '0');
      }
      if (value > 0377) return false;
      appendUtf8(out, value);
      return true;
    }
    out.push_back(c);  // \\, \", \' and any other character stand for themselves
    return true;
  }

  // 1-4 hex digits at pos_ as one UTF-16 code unit; nullopt when there is no digit.
  std::optional<char32_t> hexUnit() {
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
  bool unicodeEscape(std::string& out) {
    const std::optional<char32_t> unit = hexUnit();
    if (!unit || isLowSurrogate(*unit)) return false;
    if (!isHighSurrogate(*unit)) {
      appendUtf8(out, *unit);
      return true;
    }
    if (!peekIs('\\') || !(nextIs('u') || nextIs('U'))) return false;
    pos_ += 2;
    const std::optional<char32_t> low = hexUnit();
    if (!low || !isLowSurrogate(*low)) return false;
    appendUtf8(out, combineSurrogates(*unit, *low));
    return true;
  }

  std::string_view text_;
  Dialect dialect_;
  std::size_t pos_ = 0;
};

}  // namespace

std::optional<Value> parseTextPropertyList(std::string_view utf8) {
  return Parser(utf8, kPropertyListDialect).propertyList();
}

std::optional<Dictionary> parseTextStringsTable(std::string_view utf8) {
  return Parser(utf8, kStringsTableDialect).stringsTable();
}

}  // namespace platform
