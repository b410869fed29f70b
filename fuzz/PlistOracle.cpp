/*
 * Works out in memory, without calling the codec, what a value becomes after being written as XML
 * and read back, so that a fuzz target has an independent answer to compare with.
 * afterXmlRoundTrip rebuilds the value with the format's losses applied. xmlKeeps first rules out
 * what other readers refuse, then compares that rebuilt value with the original cut to
 * whole-second dates. Both comparisons, here and in the targets, rest on sameValue, which treats
 * NaN as equal to itself.
 */
#include "fuzz/PlistOracle.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace zephlo::fuzz {
namespace {

using platform::Value;
using platform::ValueType;

// Without a NUL, find gives npos and substr returns the whole text.
std::string upToNul(const std::string& s) { return s.substr(0, s.find('\0')); }

bool dropped(const Value& v) { return v.isNothing() || v.isNull(); }

// XML 1.0's Char production, on the bytes decoded by hand: #x9 | #xA | #xD | [#x20-#xD7FF] |
// [#xE000-#xFFFD] | [#x10000-#x10FFFF], each in its shortest UTF-8 form. A NUL counts too: the
// writer cuts a text there, which afterXmlRoundTrip spells out on its own.
bool xmlChars(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    // Byte k of the sequence starting at i. The loop condition covers b(0); later bytes may be
    // read once i + n has been checked against the size.
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    std::uint32_t cp;
    std::size_t n;
    if (b(0) < 0x80) {
      cp = b(0);
      n = 1;
    } else if ((b(0) & 0xE0) == 0xC0) {
      cp = b(0) & 0x1Fu;
      n = 2;
    } else if ((b(0) & 0xF0) == 0xE0) {
      cp = b(0) & 0x0Fu;
      n = 3;
    } else if ((b(0) & 0xF8) == 0xF0) {
      cp = b(0) & 0x07u;
      n = 4;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((b(k) & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b(k) & 0x3Fu);
    }
    // Refuses overlong forms: C0 80 decodes to 0 with n = 2, which is below 0x80, so a NUL passes
    // as the single byte 00 and in no other form.
    const std::uint32_t shortest = n == 1 ? 0 : n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < shortest) return false;
    // The gap from 0xD800 to 0xDFFF keeps out surrogates: ED A0 80 has the right shape for three
    // bytes but decodes to 0xD800.
    const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    if (!allowed && cp != 0) return false;
    i += n;
  }
  return true;
}

// Whether the value holds what no XML reader but ours takes back (a text or a key XML 1.0 has
// no characters for) or an integer read past the range, which comes back as its nearest end.
bool holdsWhatXmlRefuses(const Value& v) {
  switch (v.type()) {
    case ValueType::String:
      return !xmlChars(v.asString());
    case ValueType::Integer:
      return v.isIntegerPastRange();
    case ValueType::Array:
      for (const auto& e : v.asArray()) {
        // A dropped element is never written, so it cannot make the XML unreadable; its loss shows
        // up later, in the comparison made by xmlKeeps.
        if (!dropped(e) && holdsWhatXmlRefuses(e)) return true;
      }
      return false;
    case ValueType::Dictionary:
      for (const auto& [k, e] : v.asDictionary()) {
        if (!dropped(e) && (!xmlChars(k) || holdsWhatXmlRefuses(e))) return true;
      }
      return false;
    default:
      return false;
  }
}

// Rounds toward the past, so -0.25 becomes -1 and not 0; infinities end up at the nearer bound.
// NaN has to be tested first, because fmax and fmin pass over a NaN operand and would turn it into
// the year 1.
double xmlDate(double seconds) {
  constexpr double lo = -63113904000.0;  // 0001-01-01T00:00:00Z
  constexpr double hi = 252423993599.0;  // 9999-12-31T23:59:59Z
  if (std::isnan(seconds)) return 0;
  return std::fmin(std::fmax(std::floor(seconds), lo), hi);
}

// Recurses into containers, so the losses apply at any depth. Types without a case, such as reals
// and data, come back as they are.
Value inner(const Value& v) {
  switch (v.type()) {
    case ValueType::String:
      return Value(upToNul(v.asString()));
    case ValueType::Date:
      return Value(platform::Date{xmlDate(v.asDate().secondsSinceReferenceDate)});
    case ValueType::Integer:
      // Past the range: written as the nearest end, read back as that end exactly.
      if (v.isIntegerPastRange()) {
        return v.isUnsignedInteger() ? Value(v.asUnsignedInteger()) : Value(v.asInteger());
      }
      return v;
    case ValueType::Array: {
      platform::Array out;
      for (const auto& e : v.asArray()) {
        if (!dropped(e)) out.push_back(inner(e));
      }
      return Value(std::move(out));
    }
    case ValueType::Dictionary: {
      platform::Dictionary out;
      for (const auto& [k, e] : v.asDictionary()) {
        // Keys can meet once cut: "a\0x" and "a\0y" both become "a", and the one visited later
        // wins.
        if (!dropped(e)) out.insert_or_assign(upToNul(k), inner(e));
      }
      // Tested after dropping and cutting, since that is what a reader sees: {CF$UID: 5, other:
      // null} has one entry left and becomes UID 5. A value of -1 or 4294967296 leaves it a
      // dictionary.
      if (out.size() == 1 && out.begin()->first == "CF$UID") {
        const Value& n = out.begin()->second;
        if (n.isInteger() && !n.isUnsignedInteger() && n.asInteger() >= 0 &&
            n.asInteger() <= std::int64_t{UINT32_MAX}) {
          return Value(platform::Uid{static_cast<std::uint32_t>(n.asInteger())});
        }
      }
      return Value(std::move(out));
    }
    default:
      return v;
  }
}

}  // namespace

Value afterXmlRoundTrip(const Value& value) {
  if (dropped(value)) return Value(platform::Dictionary{});
  return inner(value);
}

namespace {

// Allows for the one loss xmlKeeps accepts. Nulls, NULs in texts and out-of-range dates stay as
// they are here, so that they differ from the round-trip result.
Value withWholeSeconds(const Value& v) {
  switch (v.type()) {
    case ValueType::Date:
      return Value(platform::Date{std::floor(v.asDate().secondsSinceReferenceDate)});
    case ValueType::Array: {
      platform::Array out;
      for (const auto& e : v.asArray()) out.push_back(withWholeSeconds(e));
      return Value(std::move(out));
    }
    case ValueType::Dictionary: {
      platform::Dictionary out;
      for (const auto& [k, e] : v.asDictionary()) out.emplace(k, withWholeSeconds(e));
      return Value(std::move(out));
    }
    default:
      return v;
  }
}

}  // namespace

// Date 0.5 becomes 0 on both sides and is kept; {"a": null} becomes an empty dictionary on one
// side only and is not. A NaN date is not kept either, being 0 on one side and still NaN on the
// other.
bool xmlKeeps(const Value& value) {
  return !holdsWhatXmlRefuses(value) &&
         sameValue(afterXmlRoundTrip(value), withWholeSeconds(value));
}

bool sameValue(const Value& a, const Value& b) {
  // Integer 1 and real 1.0 are therefore different values.
  if (a.type() != b.type()) return false;
  switch (a.type()) {
    case ValueType::Real: {
      const double x = a.asReal();
      const double y = b.asReal();
      return (x == y && std::signbit(x) == std::signbit(y)) || (std::isnan(x) && std::isnan(y));
    }
    case ValueType::Date: {
      const double x = a.asDate().secondsSinceReferenceDate;
      const double y = b.asDate().secondsSinceReferenceDate;
      // Unlike reals, dates of 0.0 and -0.0 count as equal.
      return x == y || (std::isnan(x) && std::isnan(y));
    }
    case ValueType::Array: {
      const auto& x = a.asArray();
      const auto& y = b.asArray();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (!sameValue(x[i], y[i])) return false;
      }
      return true;
    }
    case ValueType::Dictionary: {
      const auto& x = a.asDictionary();
      const auto& y = b.asDictionary();
      if (x.size() != y.size()) return false;
      // Walking in step relies on both dictionaries iterating in the same key order; the size
      // check above keeps j within its range.
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->first != j->first || !sameValue(i->second, j->second)) return false;
      }
      return true;
    }
    default:
      return a == b;
  }
}

std::string showBoth(const Value& expected, const Value& got) {
  std::ostringstream s;
  s << "expected: " << expected << "\n     got: " << got;
  return s.str();
}

}  // namespace zephlo::fuzz
