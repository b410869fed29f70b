#include "platform/plist/XmlPropertyList.h"

#include <locale.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <utility>
#include <vector>

#include "platform/base/Base64.h"
#include "platform/base/TextEncoding.h"
#include "platform/plist/PropertyListCodec.h"
#include "platform/plist/XmlReferences.h"

namespace platform {
namespace {

// --- reading ---------------------------------------------------------------------------------

enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, True, False, Date, Data, Unknown };

Tag tagOf(const char* name) {
  switch (name[0]) {
    case 'a':
      return std::strcmp(name, "array") == 0 ? Tag::Array : Tag::Unknown;
    case 'd':
      if (std::strcmp(name, "dict") == 0) return Tag::Dict;
      if (std::strcmp(name, "data") == 0) return Tag::Data;
      if (std::strcmp(name, "date") == 0) return Tag::Date;
      return Tag::Unknown;
    case 'f':
      return std::strcmp(name, "false") == 0 ? Tag::False : Tag::Unknown;
    case 'i':
      return std::strcmp(name, "integer") == 0 ? Tag::Integer : Tag::Unknown;
    case 'k':
      return std::strcmp(name, "key") == 0 ? Tag::Key : Tag::Unknown;
    case 'p':
      return std::strcmp(name, "plist") == 0 ? Tag::Plist : Tag::Unknown;
    case 'r':
      return std::strcmp(name, "real") == 0 ? Tag::Real : Tag::Unknown;
    case 's':
      return std::strcmp(name, "string") == 0 ? Tag::String : Tag::Unknown;
    case 't':
      return std::strcmp(name, "true") == 0 ? Tag::True : Tag::Unknown;
    default:
      return Tag::Unknown;
  }
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only XML white space after the given point.
bool onlySpaceFrom(std::string_view text, std::size_t i) {
  for (; i < text.size(); ++i) {
    if (!isXmlSpace(text[i])) return false;
  }
  return true;
}

// Decimal, as the form's definition has it ("a (possibly signed) integral number in base 10"):
// white space around it, a sign, digits, leading zeros meaning nothing (0123 is 123, as plistlib
// reads it; libplist's octal 83 is no decimal reading). Hex is 0x or 0X right at the start,
// which plistlib and libplist both read as hex. Anything else (no digits, 12abc, 1_000, a sign
// or white space before 0x) is refused, as plistlib refuses it. Without a '-', a value above
// INT64_MAX is the unsigned integer it spells (as the platform reads it). Past the range held,
// -2^63 to 2^64-1, the witnesses read different numbers (libplist wraps a '-' modulo 2^64,
// plistlib keeps the number whole): it reads as the nearest end, marked as past the range
// (Value::integerPastRange), so that it is shown but no write stores that end in its place.
std::optional<Value> integerOf(std::string_view text) {
  std::uint64_t u = 0;
  bool saturated = false;
  auto accumulate = [&](unsigned base, int digit) {
    if (u > (UINT64_MAX - static_cast<unsigned>(digit)) / base) saturated = true;
    if (!saturated) u = u * base + static_cast<unsigned>(digit);
  };
  std::size_t i = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (i = 2; i < text.size() && hexDigit(text[i]) >= 0; ++i) accumulate(16, hexDigit(text[i]));
    if (i == 2 || !onlySpaceFrom(text, i)) return std::nullopt;
    return saturated ? Value::integerPastRange(true) : Value(u);
  }
  while (i < text.size() && isXmlSpace(text[i])) ++i;
  const bool negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t digits = i;
  for (; i < text.size() && isDigit(text[i]); ++i) accumulate(10, text[i] - '0');
  if (i == digits || !onlySpaceFrom(text, i)) return std::nullopt;
  constexpr std::uint64_t kMagnitudeOfMin = std::uint64_t{1} << 63;
  if (negative) {
    if (saturated || u > kMagnitudeOfMin) return Value::integerPastRange(false);
    return Value(static_cast<std::int64_t>(0 - u));
  }
  return saturated ? Value::integerPastRange(true) : Value(u);
}

// The C locale's strtod whatever the process's locale, on what plistlib's float() and strtod
// read alike: white space around a sign and digits with an optional fraction and exponent, or
// nan, inf and infinity in any case. Empty text, trailing text (3abc), hex floats and digit
// separators are refused, as plistlib refuses them (libplist reads a prefix, or 0).
// The number's text without the white space around it, when it is one; every such text has a
// value (strtod gives infinity past the range).
std::optional<std::string_view> realBodyOf(std::string_view text) {
  std::string_view t(text);
  std::size_t i = 0;
  while (i < t.size() && isXmlSpace(t[i])) ++i;
  std::size_t end = t.size();
  while (end > i && isXmlSpace(t[end - 1])) --end;
  const std::string_view body = t.substr(i, end - i);
  std::size_t j = 0;
  if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
  auto sameWord = [](std::string_view a, std::string_view word) {
    if (a.size() != word.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (std::tolower(static_cast<unsigned char>(a[k])) != word[k]) return false;
    }
    return true;
  };
  const std::string_view rest = body.substr(j);
  if (!sameWord(rest, "nan") && !sameWord(rest, "inf") && !sameWord(rest, "infinity")) {
    std::size_t k = j;
    std::size_t mantissa = 0;
    for (; k < body.size() && isDigit(body[k]); ++k) ++mantissa;
    if (k < body.size() && body[k] == '.') {
      for (++k; k < body.size() && isDigit(body[k]); ++k) ++mantissa;
    }
    if (mantissa == 0) return std::nullopt;
    if (k < body.size() && (body[k] == 'e' || body[k] == 'E')) {
      ++k;
      if (k < body.size() && (body[k] == '+' || body[k] == '-')) ++k;
      const std::size_t exponent = k;
      while (k < body.size() && isDigit(body[k])) ++k;
      if (k == exponent) return std::nullopt;
    }
    if (k != body.size()) return std::nullopt;
  }
  return body;
}

std::optional<double> realOf(std::string_view text) {
  const auto body = realBodyOf(text);
  if (!body) return std::nullopt;
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(std::string(*body).c_str(), nullptr, c);
}

// Days from 1970-01-01 to a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

unsigned daysInMonth(long year, long month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

constexpr std::int64_t kReferenceDateUnixDays = 11323;  // 2001-01-01
constexpr double kFirstXmlDate = -63113904000.0;        // 0001-01-01T00:00:00Z
constexpr double kLastXmlDate = 252423993599.0;         // 9999-12-31T23:59:59Z

// The form's definition of a date: YYYY-MM-DDTHH:MM:SSZ in UTC, whose smaller units may be left
// out (YYYY-MM-DDZ, ...THHZ, ...THH:MMZ), white space allowed after it. Every field has its
// digits in full and names a real time of a year from 1 to 9999. Refused, as plistlib refuses
// them (libplist reads them, most as some other date): no Z, a fraction of a second, white
// space before the date, an impossible day or time (30 February, 24:00, a 60th second), and
// empty or other text, which libplist reads as 1970. Text after the Z other than white space is
// refused as well.
std::optional<double> dateOf(const std::string& text) {
  const char* p = text.c_str();
  auto number = [&p](int digits, long& out) {
    out = 0;
    for (int n = 0; n < digits; ++n) {
      if (!isDigit(*p)) return false;
      out = out * 10 + (*p++ - '0');
    }
    return true;
  };
  auto expect = [&p](char c) {
    if (*p != c) return false;
    ++p;
    return true;
  };
  long year, month, day, hour = 0, minute = 0, second = 0;
  if (!number(4, year) || !expect('-') || !number(2, month) || !expect('-') || !number(2, day)) {
    return std::nullopt;
  }
  if (expect('T')) {
    if (!number(2, hour)) return std::nullopt;
    if (expect(':')) {
      if (!number(2, minute)) return std::nullopt;
      if (expect(':') && !number(2, second)) return std::nullopt;
    }
  }
  if (!expect('Z')) return std::nullopt;
  while (isXmlSpace(*p)) ++p;
  if (*p) return std::nullopt;
  if (year < 1 || month < 1 || month > 12 || day < 1 ||
      day > static_cast<long>(daysInMonth(year, month)) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  const std::int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kReferenceDateUnixDays;
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second);
}

// Decodes XML's references in character data, in place (XmlReferences.h says which).
bool decodeReferences(std::string& s) {
  if (s.find('&') == std::string::npos) return true;
  std::string out;
  out.reserve(s.size());
  if (!decodeXmlReferences(s, &out)) return false;
  s = std::move(out);
  return true;
}

constexpr signed char kBase64Invalid = -1;
constexpr signed char kBase64Space = -2;
constexpr signed char kBase64Pad = -3;

struct Base64Table {
  signed char v[256];
  constexpr Base64Table() : v() {
    for (auto& x : v) x = kBase64Invalid;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      v[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
    v[static_cast<unsigned char>(' ')] = kBase64Space;
    v[static_cast<unsigned char>('\t')] = kBase64Space;
    v[static_cast<unsigned char>('\n')] = kBase64Space;
    v[static_cast<unsigned char>('\r')] = kBase64Space;
    v[static_cast<unsigned char>('=')] = kBase64Pad;
  }
};
constexpr Base64Table kBase64;

// Base64 with white space anywhere; padding may be left out. Other characters, or text after
// the padding, are malformed.
std::optional<std::string> dataOf(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  bool padded = false;
  for (unsigned char ch : text) {
    const signed char v = kBase64.v[ch];
    if (v == kBase64Space) continue;
    if (v == kBase64Pad) {
      padded = true;
      continue;
    }
    if (v < 0 || padded) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

// The key of the platform's XML form of a UID.
constexpr std::string_view kUidKey = "CF$UID";

// Turns pugixml's tree into values, checking what the tree alone does not: the elements a
// property list may hold, keys and values taking turns in a dictionary, no text between
// elements, and the depth.
class Converter {
 public:
  // `references`: whether the document holds an '&' at all; without one, no text needs
  // decoding or checking.
  explicit Converter(bool references) : references_(references) {}

  // The document's value; with `key`, only the value under that key of a top-level dictionary
  // (nullopt when the top level is no dictionary or lacks it), the rest of the document being
  // checked just as strictly but not built.
  std::optional<Value> document(pugi::xml_node doc, std::optional<std::string_view> key) {
    pugi::xml_node root;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
      switch (n.type()) {
        case pugi::node_doctype:
          // The DOCTYPE is never loaded; one that declares entities is refused outright, so
          // that nothing can expand or be fetched.
          if (std::strstr(n.value(), "<!ENTITY")) return std::nullopt;
          break;
        case pugi::node_element:
          if (root) return std::nullopt;  // a second root
          root = n;
          break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
          if (!isBlank(n.value())) return std::nullopt;
          break;
        default:
          break;
      }
    }
    if (!root) return std::nullopt;
    if (tagOf(root.name()) == Tag::Plist) {
      // <plist> holds exactly one value.
      if (!isBlank(root.value())) return std::nullopt;
      pugi::xml_node only;
      for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (!blankOrElement(n)) return std::nullopt;
        if (n.type() != pugi::node_element) continue;
        if (only) return std::nullopt;
        only = n;
      }
      if (!only || !attributesAreWellFormed(root)) return std::nullopt;
      root = only;
    }
    if (!key) return value<true>(root, 0);
    if (tagOf(root.name()) != Tag::Dict) {
      if (!value<false>(root, 0)) return std::nullopt;
      return std::nullopt;
    }
    return dictionary<true>(root, 0, key);
  }

 private:
  static bool isBlank(const char* s) {
    for (; *s; ++s) {
      if (!isXmlSpace(*s)) return false;
    }
    return true;
  }

  // Inside a container: elements, and text only when it is white space.
  static bool blankOrElement(pugi::xml_node n) {
    switch (n.type()) {
      case pugi::node_element:
        return true;
      case pugi::node_pcdata:
      case pugi::node_cdata:
        return isBlank(n.value());
      default:
        return true;  // comments and processing instructions are not kept
    }
  }

  static bool holdsOnlyText(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() == pugi::node_element) return false;
    }
    return true;
  }

  // The text of an element that holds only text (its pieces around CDATA sections and
  // comments joined, references decoded outside CDATA); false when an element is inside or a
  // reference is malformed.
  bool textOf(pugi::xml_node n, std::string& out) {
    out.assign(n.value());
    if (references_ && !decodeReferences(out)) return false;
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      switch (c.type()) {
        case pugi::node_element:
          return false;
        case pugi::node_pcdata:
          if (!references_) {
            out += c.value();
            break;
          }
          piece_.assign(c.value());
          if (!decodeReferences(piece_)) return false;
          out += piece_;
          break;
        case pugi::node_cdata:
          out += c.value();
          break;
        default:
          break;
      }
    }
    return true;
  }

  // Attributes are not kept, but a malformed reference in one is malformed XML all the same.
  bool attributesAreWellFormed(pugi::xml_node n) {
    if (!references_) return true;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
      piece_.assign(a.value());
      if (!decodeReferences(piece_)) return false;
    }
    return true;
  }

  // Build: the value; otherwise the same checks with nothing built (a nothing-value on
  // success).
  template <bool Build>
  std::optional<Value> value(pugi::xml_node n, int depth) {
    if (depth > kMaxPropertyListDepth || !attributesAreWellFormed(n)) return std::nullopt;
    const Tag tag = tagOf(n.name());
    switch (tag) {
      case Tag::Dict:
        return dictionary<Build>(n, depth, std::nullopt);
      case Tag::Array:
        return array<Build>(n, depth);
      case Tag::String:
      case Tag::True:
      case Tag::False:
        if (references_) break;
        if (!Build) return holdsOnlyText(n) ? std::optional<Value>(Value()) : std::nullopt;
        if (tag == Tag::String && !n.first_child()) return Value(std::string(n.value()));
        break;
      case Tag::Integer:
      case Tag::Real:
      case Tag::Date:
      case Tag::Data:
        break;
      default:
        return std::nullopt;  // plist, key or an unknown element in a value's place
    }
    if (!textOf(n, text_)) return std::nullopt;
    switch (tag) {
      case Tag::String:
        return Build ? Value(std::move(text_)) : Value();
      case Tag::Integer: {
        auto v = integerOf(text_);
        if (!v) return std::nullopt;
        return Build ? std::move(*v) : Value();
      }
      case Tag::Real: {
        auto d = realOf(text_);
        if (!d) return std::nullopt;
        return Build ? Value(*d) : Value();
      }
      case Tag::True:
        return Build ? Value(true) : Value();
      case Tag::False:
        return Build ? Value(false) : Value();
      case Tag::Date: {
        auto d = dateOf(text_);
        if (!d) return std::nullopt;
        return Build ? Value(Date{*d}) : Value();
      }
      default: {
        auto d = dataOf(text_);
        if (!d) return std::nullopt;
        return Build ? Value(Data{std::move(*d)}) : Value();
      }
    }
  }

  template <bool Build>
  std::optional<Value> array(pugi::xml_node n, int depth) {
    if (!isBlank(n.value())) return std::nullopt;
    Array out;
    if (Build) {
      // Counting first costs a walk of the children and saves every reallocation of a long
      // array, and the moment when both the old and the new storage are held.
      std::size_t elements = 0;
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) ++elements;
      out.reserve(elements);
    }
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (!blankOrElement(c)) return std::nullopt;
      if (c.type() != pugi::node_element) continue;
      auto v = value<Build>(c, depth + 1);
      if (!v) return std::nullopt;
      if (Build) out.push_back(std::move(*v));
    }
    return Build ? Value(std::move(out)) : Value();
  }

  // With `only`, just the value under that key is built (nullopt when absent) and the others
  // are checked.
  template <bool Build>
  std::optional<Value> dictionary(pugi::xml_node n, int depth,
                                  std::optional<std::string_view> only) {
    if (!isBlank(n.value())) return std::nullopt;
    Dictionary out;
    std::optional<Value> found;
    std::string key;
    pugi::xml_node keyNode;
    bool haveKey = false;
    bool onlyCfUid = only && *only == kUidKey;  // every key so far is CF$UID, the one looked for
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (!blankOrElement(c)) return std::nullopt;
      if (c.type() != pugi::node_element) continue;
      if (!haveKey) {
        if (tagOf(c.name()) != Tag::Key || !attributesAreWellFormed(c)) return std::nullopt;
        keyNode = c;
        haveKey = true;
        continue;
      }
      haveKey = false;
      if (only) {
        // A key in one piece without references (the usual case) is compared where it lies.
        bool match = false;
        if (keyNode.first_child() || references_) {
          if (!textOf(keyNode, key)) return std::nullopt;
          match = key == *only;
        } else {
          match = *only == keyNode.value();
        }
        onlyCfUid = onlyCfUid && match;
        if (match) {
          found = value<true>(c, depth + 1);  // a repeated key keeps the later value
          if (!found) return std::nullopt;
        } else if (!value<false>(c, depth + 1)) {
          return std::nullopt;
        }
        continue;
      }
      if (Build || references_ ? !textOf(keyNode, key) : !holdsOnlyText(keyNode)) {
        return std::nullopt;
      }
      auto v = value<Build>(c, depth + 1);
      if (!v) return std::nullopt;
      if (Build) {
        // Files are written sorted, so the end is the usual place; a repeated key keeps the
        // later value, as libplist does.
        out.insert_or_assign(out.end(), std::move(key), std::move(*v));
        key.clear();
      }
    }
    if (haveKey) return std::nullopt;  // a key without a value
    if (only) {
      // A dictionary of CF$UID alone is a UID, which holds no entries.
      if (found && onlyCfUid && uidOf(*found)) return std::nullopt;
      return found;
    }
    if (!Build) return Value();
    if (out.size() == 1 && out.begin()->first == kUidKey) {
      if (auto uid = uidOf(out.begin()->second)) return Value(*uid);
    }
    return Value(std::move(out));
  }

  // The number a dictionary holding only CF$UID stands for: an integer within 32 bits, the
  // range of the platform's UIDs. Any other such dictionary stays a dictionary.
  static std::optional<Uid> uidOf(const Value& v) {
    if (!v.isInteger() || v.isUnsignedInteger()) return std::nullopt;
    const std::int64_t n = v.asInteger();
    if (n < 0 || n > UINT32_MAX) return std::nullopt;
    return Uid{static_cast<std::uint32_t>(n)};
  }

  bool references_;
  std::string text_;
  std::string piece_;
};

// Line ends normalised, CDATA kept, references left as written for the converter to decode and
// check (pugixml keeps a malformed one as text); the DOCTYPE is kept only to be checked. Text that
// is only white space is kept when it is an element's only content (so "<string> </string>" is a
// space) and dropped between elements. Document-level text is kept so that text after the root can
// be refused.
constexpr unsigned kParseOptions = pugi::parse_eol | pugi::parse_cdata | pugi::parse_doctype |
                                   pugi::parse_ws_pcdata_single | pugi::parse_embed_pcdata |
                                   pugi::parse_fragment;

// --- writing ---------------------------------------------------------------------------------

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The bytes at which a text's plain run ends: what is escaped, and the NUL that ends it.
struct StopsText {
  bool v[256];
  constexpr StopsText() : v() {
    for (unsigned char c : {'&', '<', '>', '\r', '\0'}) v[c] = true;
  }
};
constexpr StopsText kStopsText;

// Roughly the XML's size, so that the text grows by few reallocations (each one copies all of
// it): texts and keys at their length, everything else at a typical line.
std::size_t estimatedXmlSize(const Value& v) {
  switch (v.type()) {
    case ValueType::String:
      return v.asString().size() + 24;
    case ValueType::Data:
      return v.asData().bytes.size() * 4 / 3 + 32;
    case ValueType::Array: {
      std::size_t n = 24;
      for (const auto& e : v.asArray()) n += estimatedXmlSize(e);
      return n;
    }
    case ValueType::Dictionary: {
      std::size_t n = 24;
      for (const auto& [k, e] : v.asDictionary()) n += k.size() + 16 + estimatedXmlSize(e);
      return n;
    }
    default:
      return 32;
  }
}

// Nothing and null have no XML form: a collection's element of either is left out.
bool hasXmlForm(const Value& v) { return !v.isNothing() && !v.isNull(); }

class Writer {
 public:
  std::string out;

  void value(const Value& v, int depth) {
    switch (v.type()) {
      case ValueType::Nothing:
      case ValueType::Null:
        return;
      case ValueType::Uid:
        // The platform's form: a dictionary holding only CF$UID and the number.
        indent(depth);
        out += "<dict>\n";
        indent(depth + 1);
        out += "<key>CF$UID</key>\n";
        indent(depth + 1);
        out += "<integer>" + std::to_string(v.asUid().value) + "</integer>\n";
        indent(depth);
        out += "</dict>\n";
        return;
      case ValueType::Boolean:
        indent(depth);
        out += v.asBoolean() ? "<true/>\n" : "<false/>\n";
        return;
      case ValueType::Integer: {
        indent(depth);
        char buf[32];
        const int n =
            v.isUnsignedInteger()
                ? std::snprintf(buf, sizeof buf, "%llu",
                                static_cast<unsigned long long>(v.asUnsignedInteger()))
                : std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.asInteger()));
        out += "<integer>";
        out.append(buf, static_cast<std::size_t>(n));
        out += "</integer>\n";
        return;
      }
      case ValueType::Real:
        indent(depth);
        out += "<real>";
        real(v.asReal());
        out += "</real>\n";
        return;
      case ValueType::String:
        indent(depth);
        out += "<string>";
        escaped(v.asString());
        out += "</string>\n";
        return;
      case ValueType::Data:
        data(v.asData().bytes, depth);
        return;
      case ValueType::Date:
        indent(depth);
        out += "<date>";
        date(v.asDate().secondsSinceReferenceDate);
        out += "</date>\n";
        return;
      case ValueType::Array: {
        const Array& a = v.asArray();
        bool any = false;
        for (const auto& e : a) any = any || hasXmlForm(e);
        indent(depth);
        if (!any) {
          out += "<array/>\n";
          return;
        }
        out += "<array>\n";
        for (const auto& e : a) value(e, depth + 1);
        indent(depth);
        out += "</array>\n";
        return;
      }
      case ValueType::Dictionary: {
        const Dictionary& d = v.asDictionary();
        bool any = false;
        for (const auto& [k, e] : d) any = any || hasXmlForm(e);
        indent(depth);
        if (!any) {
          out += "<dict/>\n";
          return;
        }
        out += "<dict>\n";
        for (const auto& [k, e] : d) {
          if (!hasXmlForm(e)) continue;
          indent(depth + 1);
          out += "<key>";
          escaped(k);
          out += "</key>\n";
          value(e, depth + 1);
        }
        indent(depth);
        out += "</dict>\n";
        return;
      }
    }
  }

 private:
  void indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

  // libplist takes text as a C string, so it ends at a NUL; & < > are escaped, quotes are not.
  // A carriage return is a character reference: written raw, a reader would turn it into \n.
  void escaped(const std::string& s) {
    const char* p = s.c_str();
    const char* run = p;
    for (;;) {
      while (!kStopsText.v[static_cast<unsigned char>(*p)]) ++p;
      const char* rep = nullptr;
      switch (*p) {
        case '&':
          rep = "&amp;";
          break;
        case '<':
          rep = "&lt;";
          break;
        case '>':
          rep = "&gt;";
          break;
        case '\r':
          rep = "&#13;";
          break;
        default:
          break;  // the NUL
      }
      out.append(run, static_cast<std::size_t>(p - run));
      if (!rep) return;
      out += rep;
      run = ++p;
    }
  }

  // libplist 2.2's form: nan, +infinity, -infinity, 0.0, else %.17g; but -0.0 keeps its sign.
  void real(double d) {
    if (std::isnan(d)) {
      out += "nan";
    } else if (std::isinf(d)) {
      out += d > 0 ? "+infinity" : "-infinity";
    } else if (d == 0) {
      out += std::signbit(d) ? "-0.0" : "0.0";
    } else {
      char buf[40];
      const int n = std::snprintf(buf, sizeof buf, "%.17g", d);
      for (int i = 0; i < n; ++i) {
        if (buf[i] == ',') buf[i] = '.';  // a locale's decimal comma
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Whole seconds, rounded down, as the platform's XML writer keeps them. A date the form cannot
  // hold (xmlCannotHold) is written as the nearest it can, within the years 1 to 9999, a NaN as
  // the reference date, so that the text keeps its shape.
  void date(double seconds) {
    double whole = std::isnan(seconds) ? 0 : std::floor(seconds);
    if (whole < kFirstXmlDate) whole = kFirstXmlDate;
    if (whole > kLastXmlDate) whole = kLastXmlDate;
    const auto t = static_cast<std::int64_t>(whole);
    std::int64_t days = t / 86400;
    std::int64_t rem = t % 86400;
    if (rem < 0) {
      rem += 86400;
      --days;
    }
    // Civil date from days since 1970 (Howard Hinnant's algorithm).
    const std::int64_t z = days + kReferenceDateUnixDays + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
    char buf[40];
    const int n =
        std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                      static_cast<long long>(year), month, day, static_cast<int>(rem / 3600),
                      static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    out.append(buf, static_cast<std::size_t>(n));
  }

  // <data> on its own line, then base64 lines, then </data> on its own line. As libplist 2.2
  // does, the lines are indented by the depth up to 8 tabs and hold 76 - 8 * tabs characters.
  void data(const std::string& bytes, int depth) {
    indent(depth);
    out += "<data>\n";
    const int tabs = std::min(depth, 8);
    const auto perLine = static_cast<std::size_t>((76 - 8 * tabs) / 4 * 3);
    const std::string_view all(bytes);
    for (std::size_t line = 0; line < all.size(); line += perLine) {
      indent(tabs);
      appendBase64(out, all.substr(line, perLine));
      out += '\n';
    }
    indent(depth);
    out += "</data>\n";
  }
};

// --- the writer's own form ----------------------------------------------------------------------

// Nearly every file read here was written by writeXmlPropertyList, in one exact form: its header,
// one element per line, tab indentation, the four references it writes (&amp; &lt; &gt; &#13;).
// This scanner reads that form without building pugixml's tree, and gives up at the first byte
// the form would not hold (another header, a comment, CDATA, attributes, a '\r' or a NUL, any
// other reference, a CF$UID key, text it does not take for a value); the full reader then reads
// the file from its start. For a file it does take, it gives what the full reader gives, and
// with `key` it checks every other value just as the full reader does. White space between
// elements may be any mix of spaces, tabs and line feeds, as the full reader drops it there.
// The bytes at which the scanner's text loop stops to look.
struct StopsScan {
  bool v[256];
  constexpr StopsScan() : v() {
    for (unsigned char c : {'<', '&', '\r', '\0'}) v[c] = true;
  }
};
constexpr StopsScan kStopsScan;

class WriterFormScanner {
 public:
  explicit WriterFormScanner(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()) {}

  // Taken: `out` is what the full reader gives. Not taken: the full reader decides.
  bool document(std::optional<std::string_view> key, std::optional<Value>& out) {
    if (!literal(kHeader)) return false;
    skipSpace();
    if (!key) {
      Value v;
      if (!value<true>(0, v)) return false;
      out = std::move(v);
    } else if (literal("<dict/>")) {
      out.reset();
    } else {
      if (!literal("<dict>") || !dictionaryBody<true>(1, key, out)) return false;
    }
    skipSpace();
    if (!literal("</plist>")) return false;
    skipSpace();
    return p_ == end_;
  }

 private:
  void skipSpace() {
    while (p_ < end_ && (*p_ == '\n' || *p_ == '\t' || *p_ == ' ')) ++p_;
  }

  bool literal(std::string_view s) {
    if (static_cast<std::size_t>(end_ - p_) < s.size()) return false;
    // Tags are a few bytes: compared here rather than by a call to memcmp.
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (p_[i] != s[i]) return false;
    }
    p_ += s.size();
    return true;
  }

  // The text up to the next '<', then `close`. `escaped` tells whether it holds an '&'. False
  // at a '\r' or a NUL, which the full reader would change.
  bool textUntil(std::string_view close, std::string_view& text, bool& escaped) {
    // A local cursor: the compiler cannot keep p_ in a register across the byte loads.
    const char* const start = p_;
    const char* q = start;
    escaped = false;
    for (;;) {
      while (q < end_ && !kStopsScan.v[static_cast<unsigned char>(*q)]) ++q;
      if (q == end_ || *q == '<') break;
      if (*q != '&') return false;  // a '\r' or a NUL
      escaped = true;
      ++q;
    }
    p_ = q;
    text = std::string_view(start, static_cast<std::size_t>(q - start));
    return literal(close);
  }

  // A text's references decoded, the four the writer writes and no other.
  static bool unescape(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    std::size_t from = 0;
    for (;;) {
      const std::size_t amp = text.find('&', from);
      out.append(text, from, amp == std::string_view::npos ? std::string_view::npos : amp - from);
      if (amp == std::string_view::npos) return true;
      const std::string_view rest = text.substr(amp);
      if (rest.starts_with("&amp;")) {
        out += '&';
        from = amp + 5;
      } else if (rest.starts_with("&lt;")) {
        out += '<';
        from = amp + 4;
      } else if (rest.starts_with("&gt;")) {
        out += '>';
        from = amp + 4;
      } else if (rest.starts_with("&#13;")) {
        out += '\r';
        from = amp + 5;
      } else {
        return false;
      }
    }
  }

  // A text element's content after its opening tag, up to and past `close`, decoded.
  bool text(std::string_view close, std::string& out) {
    std::string_view raw;
    bool escaped = false;
    if (!textUntil(close, raw, escaped)) return false;
    if (!escaped) {
      out.assign(raw);
      return true;
    }
    return unescape(raw, out);
  }

  // Checks a text element's content without keeping it.
  bool skipText(std::string_view close) {
    std::string_view raw;
    bool escaped = false;
    if (!textUntil(close, raw, escaped)) return false;
    return !escaped || unescape(raw, scratch_);
  }

  // A scalar's text (no reference in it: none of them is written with one).
  bool plainText(std::string_view close, std::string_view& out) {
    bool escaped = false;
    return textUntil(close, out, escaped) && !escaped;
  }

  // One value at `depth`, p_ at its '<'. Build: into `out`; otherwise only checked.
  template <bool Build>
  bool value(int depth, Value& out) {
    if (depth > kMaxPropertyListDepth || end_ - p_ < 3 || *p_ != '<') return false;
    switch (p_[1]) {
      case 't':
        if (!literal("<true/>")) return false;
        if (Build) out = Value(true);
        return true;
      case 'f':
        if (!literal("<false/>")) return false;
        if (Build) out = Value(false);
        return true;
      case 's': {
        if (!literal("<string>")) return false;
        if (!Build) return skipText("</string>");
        std::string s;
        if (!text("</string>", s)) return false;
        out = Value(std::move(s));
        return true;
      }
      case 'i': {
        std::string_view t;
        if (!literal("<integer>") || !plainText("</integer>", t)) return false;
        auto v = integerOf(t);
        if (!v) return false;
        if (Build) out = std::move(*v);
        return true;
      }
      case 'r': {
        std::string_view t;
        if (!literal("<real>") || !plainText("</real>", t)) return false;
        if (!Build) return realBodyOf(t).has_value();
        auto d = realOf(t);
        if (!d) return false;
        out = Value(*d);
        return true;
      }
      case 'a':
        if (literal("<array/>")) {
          if (Build) out = Value(Array{});
          return true;
        }
        if (!literal("<array>")) return false;
        return arrayBody<Build>(depth + 1, out);
      case 'd':
        if (p_[2] == 'i') {
          if (literal("<dict/>")) {
            if (Build) out = Value(Dictionary{});
            return true;
          }
          if (!literal("<dict>")) return false;
          if (!Build) {
            return dictionaryBody<false>(depth + 1, std::nullopt, unusedEntry_);
          }
          std::optional<Value> built;
          if (!dictionaryBody<true>(depth + 1, std::nullopt, built)) return false;
          out = std::move(*built);
          return true;
        }
        if (literal("<date>")) {
          std::string_view t;
          if (!plainText("</date>", t)) return false;
          auto d = dateOf(std::string(t));
          if (!d) return false;
          if (Build) out = Value(Date{*d});
          return true;
        }
        if (literal("<data>")) {
          std::string_view t;
          if (!plainText("</data>", t)) return false;
          auto d = dataOf(t);
          if (!d) return false;
          if (Build) out = Value(Data{std::move(*d)});
          return true;
        }
        return false;
      default:
        return false;
    }
  }

  // An array's elements at `depth`, past its opening tag and up to and past its closing one.
  template <bool Build>
  bool arrayBody(int depth, Value& out) {
    Array items;
    for (;;) {
      skipSpace();
      if (literal("</array>")) break;
      if (!Build) {
        if (!value<false>(depth, unused_)) return false;
        continue;
      }
      Value v;
      if (!value<true>(depth, v)) return false;
      items.push_back(std::move(v));
    }
    if (Build) out = Value(std::move(items));
    return true;
  }

  // A dictionary's entries at `depth`, past its opening tag and up to and past its closing one.
  // Without `only`: Build makes the whole dictionary into `out`. With it: `out` is the value
  // under that key (the last one, as the full reader keeps), or nothing; the rest is checked.
  template <bool Build>
  bool dictionaryBody(int depth, std::optional<std::string_view> only, std::optional<Value>& out) {
    Dictionary entries;
    std::string key;
    for (;;) {
      skipSpace();
      if (literal("</dict>")) break;
      if (!literal("<key>")) return false;
      std::string_view raw;
      bool escaped = false;
      if (!textUntil("</key>", raw, escaped)) return false;
      std::string_view name = raw;
      if (escaped) {
        if (!unescape(raw, key)) return false;
        name = key;
      }
      // A dictionary of CF$UID alone is a UID: the full reader tells those apart.
      if (name == kUidKey) return false;
      skipSpace();
      if (only) {
        if (name == *only) {
          Value v;
          if (!value<true>(depth, v)) return false;
          out = std::move(v);
        } else if (!value<false>(depth, unused_)) {
          return false;
        }
        continue;
      }
      if (!Build) {
        if (!value<false>(depth, unused_)) return false;
        continue;
      }
      Value v;
      if (!value<true>(depth, v)) return false;
      // Files are written sorted, so the end is the usual place; a repeated key keeps the later
      // value.
      entries.insert_or_assign(entries.end(), std::string(name), std::move(v));
    }
    if (!only && Build) out = Value(std::move(entries));
    return true;
  }

  const char* p_;
  const char* end_;
  std::string scratch_;
  // Where values that are only checked go: nothing is ever put in them.
  Value unused_;
  std::optional<Value> unusedEntry_;
};

// U+FFFD, the replacement character, for a raw NUL byte.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// pugixml ends the document at a NUL byte, which XML forbids but other writers leave in texts.
// One such byte must not make the whole file unreadable (and so replaced at the next write):
// it reads as a replacement character instead.
// The new text is sized once, and a run of NULs is copied byte by byte, so that a file of NULs
// costs in proportion to its size (at the read limit, a fraction of a second).
void replaceNulBytes(std::string& bytes) {
  const auto nuls = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\0'));
  std::string out(bytes.size() + nuls * (kReplacementCharacter.size() - 1), '\0');
  const char* from = bytes.data();
  const char* const end = from + bytes.size();
  char* to = out.data();
  while (from < end) {
    const char* nul =
        static_cast<const char*>(std::memchr(from, '\0', static_cast<std::size_t>(end - from)));
    if (!nul) nul = end;
    to = std::copy(from, nul, to);
    for (from = nul; from < end && *from == '\0'; ++from) {
      to = std::copy(kReplacementCharacter.begin(), kReplacementCharacter.end(), to);
    }
  }
  bytes = std::move(out);
}

// The full reader: pugixml's tree, then the converter.
std::optional<Value> parseByTree(std::string& bytes, std::optional<std::string_view> key) {
  if (bytes.empty()) return std::nullopt;
  if (std::memchr(bytes.data(), '\0', bytes.size())) replaceNulBytes(bytes);
  // Without a '\r' there is no line end to normalise: pugixml then scans texts on its fastest
  // path, for the same result. Without an '&' there is no reference to decode or check.
  unsigned options = kParseOptions;
  if (!std::memchr(bytes.data(), '\r', bytes.size())) options &= ~pugi::parse_eol;
  const bool references = std::memchr(bytes.data(), '&', bytes.size()) != nullptr;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  // Running out of memory is a failed read, not content that is no property list: a caller
  // must not take it for an empty file and write over it.
  if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!parsed) return std::nullopt;
  return Converter(references).document(doc, key);
}

std::optional<Value> parseInPlace(std::string& bytes, std::optional<std::string_view> key) {
  std::optional<Value> scanned;
  if (WriterFormScanner(bytes).document(key, scanned)) return scanned;
  return parseByTree(bytes, key);
}

// --- what the form cannot hold ------------------------------------------------------------

constexpr const char* kUidLookalike =
    "a dictionary holding only CF$UID and an integer would read back as a UID";

// A text or a key that XML 1.0 has no form for: a NUL (which the writer would cut the text at),
// another control character but tab, line feed and carriage return, U+FFFE, U+FFFF, or bytes
// that are no UTF-8. Written raw, the last ones would read back here as themselves, but
// xmllint, plistlib and the platform refuse the whole file.
std::optional<std::string> textLoss(std::string_view what, std::string_view s) {
  auto why = xmlCannotHoldText(s);
  if (!why) return std::nullopt;
  return std::string(what) + " " + *why + " cannot be written as XML";
}

// A dictionary the reader takes for a UID: CF$UID alone (nothing-values are not written), with
// an integer of 32 bits.
bool readsBackAsUid(const Dictionary& d) {
  const Value* only = nullptr;
  for (const auto& [k, e] : d) {
    if (e.isNothing()) continue;
    if (only || k != kUidKey) return false;
    only = &e;
  }
  return only && only->isInteger() && !only->isUnsignedInteger() && only->asInteger() >= 0 &&
         only->asInteger() <= UINT32_MAX;
}

std::optional<std::string> lossOf(const Value& v);

// What an entry of a dictionary loses, its key first.
std::optional<std::string> entryLossOf(const std::string& key, const Value& v) {
  if (v.isNothing()) return std::nullopt;
  if (auto why = textLoss("a key", key)) return why;
  return lossOf(v);
}

std::optional<std::string> lossOf(const Value& v) {
  switch (v.type()) {
    case ValueType::String:
      return textLoss("a text", v.asString());
    case ValueType::Integer:
      if (v.isIntegerPastRange()) {
        return v.isUnsignedInteger()
                   ? "an integer above 2^64-1 (outside 64 bits) cannot be written as XML"
                   : "an integer below -2^63 (outside 64 bits) cannot be written as XML";
      }
      return std::nullopt;
    case ValueType::Date: {
      const double s = v.asDate().secondsSinceReferenceDate;
      if (std::isnan(s)) return "a date that is not a number (NaN) cannot be written as XML";
      const double whole = std::floor(s);
      if (whole < kFirstXmlDate || whole > kLastXmlDate) {
        return "a date outside the years 1 to 9999 cannot be written as XML";
      }
      return std::nullopt;
    }
    case ValueType::Null:
      return "a null cannot be written as XML";
    case ValueType::Array:
      for (const auto& e : v.asArray()) {
        if (auto why = lossOf(e)) return why;
      }
      return std::nullopt;
    case ValueType::Dictionary: {
      const Dictionary& d = v.asDictionary();
      for (const auto& [k, e] : d) {
        if (auto why = entryLossOf(k, e)) return why;
      }
      if (readsBackAsUid(d)) return kUidLookalike;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> xmlCannotHold(const Value& value) { return lossOf(value); }

std::optional<XmlUnwritableEntry> firstEntryXmlCannotHold(const Dictionary& dict) {
  for (const auto& [k, e] : dict) {
    if (auto why = entryLossOf(k, e)) return XmlUnwritableEntry{k, std::move(*why)};
  }
  if (readsBackAsUid(dict)) return XmlUnwritableEntry{std::string(kUidKey), kUidLookalike};
  return std::nullopt;
}

std::optional<std::string> largestXmlEntry(const Dictionary& dict) {
  std::optional<std::string> key;
  std::size_t most = 0;
  for (const auto& [k, e] : dict) {
    const std::size_t size = k.size() + estimatedXmlSize(e);
    if (!key || size > most) {
      key = k;
      most = size;
    }
  }
  return key;
}

std::optional<Value> parseXmlPropertyListInPlace(std::string& bytes) {
  return parseInPlace(bytes, std::nullopt);
}

std::optional<Value> parseXmlPropertyListEntryInPlace(std::string& bytes, std::string_view key) {
  return parseInPlace(bytes, key);
}

std::optional<Value> parseXmlPropertyList(std::string_view bytes) {
  std::string copy(bytes);
  return parseXmlPropertyListInPlace(copy);
}

namespace detail {

std::optional<Value> parseXmlPropertyListByTree(std::string_view bytes,
                                                std::optional<std::string_view> key) {
  std::string copy(bytes);
  return parseByTree(copy, key);
}

}  // namespace detail

std::string writeXmlPropertyList(const Value& value) {
  Writer w;
  w.out.reserve(kHeader.size() + 16 + estimatedXmlSize(value));
  w.out += kHeader;
  if (!hasXmlForm(value)) {
    w.out += "<dict/>\n";
  } else {
    w.value(value, 0);
  }
  w.out += "</plist>\n";
  return std::move(w.out);
}

}  // namespace platform
