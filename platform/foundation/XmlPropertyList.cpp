#include "foundation/XmlPropertyList.h"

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

#include "foundation/PropertyListCodec.h"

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

// As libplist 2.2 reads integers: leading white space skipped, then strtoull with base 0 (so
// 0x.. is hex and a leading 0 is octal), a leading '-' negating the rest modulo 2^64 into a
// signed integer, values past UINT64_MAX saturating, and trailing text ignored. Without a '-',
// a value above INT64_MAX is the unsigned integer it spells (as the platform reads it).
Value integerOf(const std::string& text) {
  const char* p = text.c_str();
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  if (*p == '-') {
    return Value(static_cast<std::int64_t>(0 - std::strtoull(p + 1, nullptr, 0)));
  }
  return Value(static_cast<std::uint64_t>(std::strtoull(p, nullptr, 0)));
}

// strtod in the C locale whatever the process's locale: nan, inf, infinity, hex floats, trailing
// text ignored, empty text 0 (as libplist 2.2).
double realOf(const std::string& text) {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text.c_str(), nullptr, c);
}

// Days from 1970-01-01 to a proleptic Gregorian date (month and day may overflow, as timegm
// lets them).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr std::int64_t kReferenceDateUnixDays = 11323;  // 2001-01-01

// YYYY-MM-DDTHH:MM:SS with an optional fraction and Z, white space around it allowed (fields
// of fewer digits too, as strptime takes them). Anything else is malformed.
std::optional<double> dateOf(const std::string& text) {
  const char* p = text.c_str();
  while (isXmlSpace(*p)) ++p;
  auto number = [&p](int maxDigits, long& out) {
    int n = 0;
    out = 0;
    while (n < maxDigits && *p >= '0' && *p <= '9') {
      out = out * 10 + (*p++ - '0');
      ++n;
    }
    return n > 0;
  };
  auto expect = [&p](char c) {
    if (*p != c) return false;
    ++p;
    return true;
  };
  long year, month, day, hour, minute, second;
  if (!number(4, year) || !expect('-') || !number(2, month) || !expect('-') || !number(2, day) ||
      !expect('T') || !number(2, hour) || !expect(':') || !number(2, minute) || !expect(':') ||
      !number(2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 61) {
    return std::nullopt;
  }
  double fraction = 0;
  if (*p == '.') {
    const char* start = p;
    ++p;
    while (*p >= '0' && *p <= '9') ++p;
    fraction = std::strtod(std::string(start, p).c_str(), nullptr);
  }
  expect('Z');
  while (isXmlSpace(*p)) ++p;
  if (*p) return std::nullopt;
  const std::int64_t days =
      daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kReferenceDateUnixDays;
  return static_cast<double>(days * 86400 + hour * 3600 + minute * 60 + second) + fraction;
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
std::optional<std::string> dataOf(const std::string& text) {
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
      if (!only) return std::nullopt;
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
  // comments joined); false when an element is inside.
  static bool textOf(pugi::xml_node n, std::string& out) {
    out.assign(n.value());
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      switch (c.type()) {
        case pugi::node_element:
          return false;
        case pugi::node_pcdata:
        case pugi::node_cdata:
          out += c.value();
          break;
        default:
          break;
      }
    }
    return true;
  }

  // Build: the value; otherwise the same checks with nothing built (a nothing-value on
  // success).
  template <bool Build>
  std::optional<Value> value(pugi::xml_node n, int depth) {
    if (depth > kMaxPropertyListDepth) return std::nullopt;
    const Tag tag = tagOf(n.name());
    switch (tag) {
      case Tag::Dict:
        return dictionary<Build>(n, depth, std::nullopt);
      case Tag::Array:
        return array<Build>(n, depth);
      case Tag::String:
      case Tag::Integer:
      case Tag::Real:
      case Tag::True:
      case Tag::False:
        if (!Build) return holdsOnlyText(n) ? std::optional<Value>(Value()) : std::nullopt;
        if (tag == Tag::String && !n.first_child()) return Value(std::string(n.value()));
        break;
      case Tag::Date:
      case Tag::Data:
        break;
      default:
        return std::nullopt;  // plist, key or an unknown element in a value's place
    }
    if (!textOf(n, text_)) return std::nullopt;
    switch (tag) {
      case Tag::String:
        return Value(std::move(text_));
      case Tag::Integer:
        return integerOf(text_);
      case Tag::Real:
        return Value(realOf(text_));
      case Tag::True:
        return Value(true);
      case Tag::False:
        return Value(false);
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
        if (tagOf(c.name()) != Tag::Key) return std::nullopt;
        keyNode = c;
        haveKey = true;
        continue;
      }
      haveKey = false;
      if (only) {
        if (!holdsOnlyText(keyNode)) return std::nullopt;
        // A key in one piece (the usual case) is compared where it lies.
        const bool match =
            keyNode.first_child() ? textOf(keyNode, key) && key == *only : *only == keyNode.value();
        onlyCfUid = onlyCfUid && match;
        if (match) {
          found = value<true>(c, depth + 1);  // a repeated key keeps the later value
          if (!found) return std::nullopt;
        } else if (!value<false>(c, depth + 1)) {
          return std::nullopt;
        }
        continue;
      }
      if (Build ? !textOf(keyNode, key) : !holdsOnlyText(keyNode)) return std::nullopt;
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

  std::string text_;
};

// Entities and character references are decoded, line ends normalised, CDATA kept; the
// DOCTYPE is kept only to be checked. Text that is only white space is kept when it is an
// element's only content (so "<string> </string>" is a space) and dropped between elements.
// Document-level text is kept so that text after the root can be refused.
constexpr unsigned kParseOptions = pugi::parse_escapes | pugi::parse_eol | pugi::parse_cdata |
                                   pugi::parse_doctype | pugi::parse_ws_pcdata_single |
                                   pugi::parse_embed_pcdata | pugi::parse_fragment;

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

  // libplist 2.2's form: nan, +infinity, -infinity, 0.0 for either zero, else %.17g.
  void real(double d) {
    if (std::isnan(d)) {
      out += "nan";
    } else if (std::isinf(d)) {
      out += d > 0 ? "+infinity" : "-infinity";
    } else if (d == 0) {
      out += "0.0";
    } else {
      char buf[40];
      const int n = std::snprintf(buf, sizeof buf, "%.17g", d);
      for (int i = 0; i < n; ++i) {
        if (buf[i] == ',') buf[i] = '.';  // a locale's decimal comma
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Whole seconds, rounded toward zero, as libplist's XML keeps them. Years are kept
  // within 1...9999 so that the text keeps its shape.
  void date(double seconds) {
    if (std::isnan(seconds)) seconds = 0;
    constexpr double lo = -63113904000.0;  // 0001-01-01
    constexpr double hi = 252423993599.0;  // 9999-12-31T23:59:59
    double whole = std::trunc(seconds);
    if (whole < lo) whole = lo;
    if (whole > hi) whole = hi;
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
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    indent(depth);
    out += "<data>\n";
    const int tabs = std::min(depth, 8);
    const auto perLine = static_cast<std::size_t>((76 - 8 * tabs) / 4 * 3);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t line = 0; line < n; line += perLine) {
      indent(tabs);
      const std::size_t end = std::min(n, line + perLine);
      for (std::size_t i = line; i < end; i += 3) {
        const std::uint32_t b0 = p[i];
        const std::uint32_t b1 = i + 1 < end ? p[i + 1] : 0;
        const std::uint32_t b2 = i + 2 < end ? p[i + 2] : 0;
        const std::uint32_t w = (b0 << 16) | (b1 << 8) | b2;
        out += alphabet[(w >> 18) & 63];
        out += alphabet[(w >> 12) & 63];
        out += i + 1 < end ? alphabet[(w >> 6) & 63] : '=';
        out += i + 2 < end ? alphabet[w & 63] : '=';
      }
      out += '\n';
    }
    indent(depth);
    out += "</data>\n";
  }
};

// U+FFFD, the replacement character, for a raw NUL byte.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// pugixml ends the document at a NUL byte, which XML forbids but other writers leave in texts.
// One such byte must not make the whole file unreadable (and so replaced at the next write):
// it reads as a replacement character instead.
void replaceNulBytes(std::string& bytes) {
  std::string out;
  out.reserve(bytes.size() + 16);
  std::size_t from = 0;
  for (std::size_t at = bytes.find('\0'); at != std::string::npos; at = bytes.find('\0', from)) {
    out.append(bytes, from, at - from);
    out += kReplacementCharacter;
    from = at + 1;
  }
  out.append(bytes, from, std::string::npos);
  bytes = std::move(out);
}

std::optional<Value> parseInPlace(std::string& bytes, std::optional<std::string_view> key) {
  if (bytes.empty()) return std::nullopt;
  if (std::memchr(bytes.data(), '\0', bytes.size())) replaceNulBytes(bytes);
  // Without an '&' there is nothing to decode and without a '\r' no line end to normalise:
  // pugixml then scans texts on its fastest path, for the same result.
  unsigned options = kParseOptions;
  if (!std::memchr(bytes.data(), '&', bytes.size())) options &= ~pugi::parse_escapes;
  if (!std::memchr(bytes.data(), '\r', bytes.size())) options &= ~pugi::parse_eol;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer_inplace(bytes.data(), bytes.size(), options, pugi::encoding_utf8);
  // Running out of memory is a failed read, not content that is no property list: a caller
  // must not take it for an empty file and write over it.
  if (parsed.status == pugi::status_out_of_memory) throw std::bad_alloc();
  if (!parsed) return std::nullopt;
  return Converter().document(doc, key);
}

}  // namespace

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
