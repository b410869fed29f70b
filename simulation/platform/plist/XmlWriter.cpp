// writeXmlPropertyList (XmlPropertyList.h): the XML form libplist 2.2 writes, by hand, and the
// measure of it that a refusal of a file too large names (largestXmlEntry).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/base/Base64.h"
#include "platform/plist/XmlForm.h"
#include "platform/plist/XmlPropertyList.h"

namespace platform {
namespace {

using xml::kFirstXmlDate;
using xml::kHeader;
using xml::kLastXmlDate;
using xml::kReferenceDateUnixDays;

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
      case ValueType::Array:
        array(v.asArray(), depth);
        return;
      case ValueType::Dictionary:
        dictionary(v.asDictionary(), depth);
        return;
    }
  }

 private:
  void array(const Array& a, int depth) {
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
  }

  void dictionary(const Dictionary& d, int depth) {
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
  }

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

}  // namespace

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
