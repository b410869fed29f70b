#include "platform/plist/XmlElementText.h"

#include <locale.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/plist/XmlForm.h"

namespace platform::xml {
namespace {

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

}  // namespace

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

}  // namespace platform::xml
