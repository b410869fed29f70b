#include "foundation/XmlPropertyList.h"

#include <expat.h>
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
#include <utility>
#include <vector>

#include "foundation/PropertyListCodec.h"

namespace platform {
namespace {

// --- reading ---------------------------------------------------------------------------------

enum class Tag { Plist, Dict, Array, Key, String, Integer, Real, True, False, Date, Data, Unknown };

Tag tagOf(const char* name) {
  switch (name[0]) {
    case 'a': return std::strcmp(name, "array") == 0 ? Tag::Array : Tag::Unknown;
    case 'd':
      if (std::strcmp(name, "dict") == 0) return Tag::Dict;
      if (std::strcmp(name, "data") == 0) return Tag::Data;
      if (std::strcmp(name, "date") == 0) return Tag::Date;
      return Tag::Unknown;
    case 'f': return std::strcmp(name, "false") == 0 ? Tag::False : Tag::Unknown;
    case 'i': return std::strcmp(name, "integer") == 0 ? Tag::Integer : Tag::Unknown;
    case 'k': return std::strcmp(name, "key") == 0 ? Tag::Key : Tag::Unknown;
    case 'p': return std::strcmp(name, "plist") == 0 ? Tag::Plist : Tag::Unknown;
    case 'r': return std::strcmp(name, "real") == 0 ? Tag::Real : Tag::Unknown;
    case 's': return std::strcmp(name, "string") == 0 ? Tag::String : Tag::Unknown;
    case 't': return std::strcmp(name, "true") == 0 ? Tag::True : Tag::Unknown;
    default: return Tag::Unknown;
  }
}

bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// As libplist 2.2 reads integers: leading white space skipped, then strtoull with base 0 (so
// 0x.. is hex and a leading 0 is octal), a leading '-' negating the rest modulo 2^64, values
// past UINT64_MAX saturating, and trailing text ignored. The 64 bits are the signed integer.
std::int64_t integerOf(const std::string& text) {
  const char* p = text.c_str();
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  std::uint64_t u = 0;
  if (*p == '-') {
    u = 0 - std::strtoull(p + 1, nullptr, 0);
  } else {
    u = std::strtoull(p, nullptr, 0);
  }
  return static_cast<std::int64_t>(u);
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
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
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

struct Frame {
  explicit Frame(bool d) : isDict(d) {}
  bool isDict;
  bool haveKey = false;
  std::string key;
  Array array;
  Dictionary dict;
};

class Reader {
 public:
  explicit Reader(XML_Parser parser) : parser_(parser) {}

  static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char**) {
    static_cast<Reader*>(self)->start(name);
  }
  static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<Reader*>(self)->end(); }
  static void XMLCALL onText(void* self, const XML_Char* s, int len) {
    static_cast<Reader*>(self)->text(s, len);
  }
  // Entities are refused outright: no internal ones to expand, no external ones to load.
  static void XMLCALL onEntityDecl(void* self, const XML_Char*, int, const XML_Char*, int,
                                   const XML_Char*, const XML_Char*, const XML_Char*,
                                   const XML_Char*) {
    static_cast<Reader*>(self)->fail();
  }
  static void XMLCALL onSkippedEntity(void* self, const XML_Char*, int) {
    static_cast<Reader*>(self)->fail();
  }

  bool failed() const { return failed_; }
  std::optional<Value> take() {
    if (failed_ || !haveRoot_ || !elements_.empty()) return std::nullopt;
    return std::move(root_);
  }

 private:
  void fail() {
    if (!failed_) XML_StopParser(parser_, XML_FALSE);
    failed_ = true;
  }

  bool inText() const { return !elements_.empty() && elements_.back() != Tag::Dict &&
                               elements_.back() != Tag::Array && elements_.back() != Tag::Plist; }

  void start(const char* name) {
    if (failed_) return;
    const Tag tag = tagOf(name);
    if (tag == Tag::Unknown || inText()) return fail();
    if (tag == Tag::Plist) {
      // Only as the document's root element.
      if (!elements_.empty()) return fail();
      elements_.push_back(tag);
      return;
    }
    if (tag == Tag::Key) {
      if (frames_.empty() || !frames_.back().isDict || frames_.back().haveKey) return fail();
    } else {
      // A value: it needs a place to go.
      if (frames_.empty()) {
        if (haveRoot_) return fail();
      } else if (frames_.back().isDict && !frames_.back().haveKey) {
        return fail();
      }
      if (static_cast<int>(frames_.size()) > kMaxPropertyListDepth) return fail();
    }
    elements_.push_back(tag);
    if (tag == Tag::Dict || tag == Tag::Array) {
      frames_.emplace_back(tag == Tag::Dict);
    } else {
      text_.clear();
    }
  }

  void end() {
    if (failed_) return;
    const Tag tag = elements_.back();
    elements_.pop_back();
    switch (tag) {
      case Tag::Plist:
        if (!haveRoot_) fail();
        return;
      case Tag::Key:
        frames_.back().key = std::move(text_);
        frames_.back().haveKey = true;
        text_.clear();
        return;
      case Tag::Dict: {
        Frame& f = frames_.back();
        if (f.haveKey) return fail();  // a key without a value
        Value v(std::move(f.dict));
        frames_.pop_back();
        return deliver(std::move(v));
      }
      case Tag::Array: {
        Value v(std::move(frames_.back().array));
        frames_.pop_back();
        return deliver(std::move(v));
      }
      case Tag::String: {
        Value v(std::move(text_));
        text_.clear();
        return deliver(std::move(v));
      }
      case Tag::Integer: return deliver(Value(integerOf(text_)));
      case Tag::Real: return deliver(Value(realOf(text_)));
      case Tag::True: return deliver(Value(true));
      case Tag::False: return deliver(Value(false));
      case Tag::Date: {
        auto d = dateOf(text_);
        if (!d) return fail();
        return deliver(Value(Date{*d}));
      }
      case Tag::Data: {
        auto d = dataOf(text_);
        if (!d) return fail();
        return deliver(Value(Data{std::move(*d)}));
      }
      case Tag::Unknown: break;
    }
    fail();
  }

  void deliver(Value v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      haveRoot_ = true;
      return;
    }
    Frame& f = frames_.back();
    if (f.isDict) {
      // Files are written sorted, so the end is the usual place; a repeated key keeps the later
      // value, as libplist does.
      f.dict.insert_or_assign(f.dict.end(), std::move(f.key), std::move(v));
      f.key.clear();
      f.haveKey = false;
    } else {
      f.array.push_back(std::move(v));
    }
  }

  void text(const char* s, int len) {
    if (failed_) return;
    if (inText()) {
      text_.append(s, static_cast<std::size_t>(len));
      return;
    }
    for (int i = 0; i < len; ++i) {
      if (!isXmlSpace(s[i])) return fail();  // text between elements
    }
  }

  XML_Parser parser_;
  bool failed_ = false;
  bool haveRoot_ = false;
  Value root_;
  std::vector<Tag> elements_;
  std::vector<Frame> frames_;
  std::string text_;
};

struct ParserDeleter {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// --- writing ---------------------------------------------------------------------------------

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

class Writer {
 public:
  std::string out;

  void value(const Value& v, int depth) {
    switch (v.type()) {
      case ValueType::Nothing: return;
      case ValueType::Boolean:
        indent(depth);
        out += v.asBoolean() ? "<true/>\n" : "<false/>\n";
        return;
      case ValueType::Integer: {
        indent(depth);
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.asInteger()));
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
        for (const auto& e : a) any = any || !e.isNothing();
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
        for (const auto& [k, e] : d) any = any || !e.isNothing();
        indent(depth);
        if (!any) {
          out += "<dict/>\n";
          return;
        }
        out += "<dict>\n";
        for (const auto& [k, e] : d) {
          if (e.isNothing()) continue;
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
    for (; *p; ++p) {
      const char* rep = nullptr;
      switch (*p) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        case '\r': rep = "&#13;"; break;
        default: continue;
      }
      out.append(run, static_cast<std::size_t>(p - run));
      out += rep;
      run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(p - run));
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

  // Whole seconds, rounded toward zero, as libplist's XML keeps them. Years are kept within 1...9999 so
  // that the text keeps its shape.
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
    const int n = std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02d:%02d:%02dZ",
                                static_cast<long long>(year), month, day,
                                static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60),
                                static_cast<int>(rem % 60));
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

}  // namespace

std::optional<Value> parseXmlPropertyList(std::string_view bytes) {
  std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
  if (!parser) return std::nullopt;
  XML_Parser p = parser.get();
  Reader reader(p);
  XML_SetUserData(p, &reader);
  XML_SetElementHandler(p, &Reader::onStart, &Reader::onEnd);
  XML_SetCharacterDataHandler(p, &Reader::onText);
  XML_SetEntityDeclHandler(p, &Reader::onEntityDecl);
  XML_SetSkippedEntityHandler(p, &Reader::onSkippedEntity);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  // Chunks, since expat takes an int length.
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  std::size_t offset = 0;
  do {
    const std::size_t n = std::min(kChunk, bytes.size() - offset);
    const bool last = offset + n == bytes.size();
    if (XML_Parse(p, bytes.data() + offset, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK ||
        reader.failed()) {
      return std::nullopt;
    }
    offset += n;
  } while (offset < bytes.size());
  return reader.take();
}

std::string writeXmlPropertyList(const Value& value) {
  Writer w;
  w.out.reserve(256);
  w.out += kHeader;
  if (value.isNothing()) {
    w.out += "<dict/>\n";
  } else {
    w.value(value, 0);
  }
  w.out += "</plist>\n";
  return std::move(w.out);
}

}  // namespace platform
