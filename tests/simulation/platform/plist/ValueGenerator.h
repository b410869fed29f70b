// Random property-list values for tests that hold a reader or writer to a reference.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "platform/base/Value.h"

namespace zephlo::test {

using platform::Array;
using platform::Data;
using platform::Date;
using platform::Dictionary;
using platform::Value;

// Random values of every kind that XML keeps exactly and libplist writes as we do (whole-second
// dates, no NaN, no -0.0, no text with control characters or carriage returns, which libplist
// writes raw; no null, which XML cannot hold).
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  Value value(int depth) {
    const int kind = pick(depth < 4 ? 10 : 8);
    switch (kind) {
      case 0:
        return Value(pick(2) == 1);
      case 1:
        return integer();
      case 2:
        return Value(real());
      case 3:
        return Value(text());
      case 4:
        return Value(Data{bytes()});
      case 5:
        return Value(Date{static_cast<double>(pick(2000000000)) - 1000000000});
      case 6:
        return Value(text());
      case 7:
        return uid();
      case 8: {
        Array a;
        for (int i = pick(5); i > 0; --i) a.push_back(value(depth + 1));
        return Value(std::move(a));
      }
      default: {
        Dictionary d;
        for (int i = pick(6); i > 0; --i) d.insert_or_assign(text(), value(depth + 1));
        return Value(std::move(d));
      }
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // The whole range of the platform's integers, the unsigned one above INT64_MAX included.
  Value integer() {
    const std::int64_t edges[] = {0,
                                  -1,
                                  1,
                                  std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max(),
                                  9007199254740993};
    const std::uint64_t upperEdges[] = {std::uint64_t{1} << 63,
                                        std::numeric_limits<std::uint64_t>::max()};
    const int form = pick(5);
    if (form == 0) return Value(edges[pick(6)]);
    if (form == 1) return Value(upperEdges[pick(2)]);
    if (form == 2) return Value(std::uint64_t{rng_()} | std::uint64_t{1} << 63);
    return Value(static_cast<std::int64_t>(rng_()) * (pick(2) ? 1 : -1) >> pick(60));
  }

  // A keyed archive's references: small numbers mostly, and the edges of their 32 bits.
  Value uid() {
    const std::uint32_t edges[] = {0, 1, 255, 256, 65535, 65536, UINT32_MAX};
    if (pick(2) == 0) return Value(platform::Uid{edges[pick(7)]});
    return Value(platform::Uid{static_cast<std::uint32_t>(rng_())});
  }

  double real() {
    const double edges[] = {0.13,
                            300,
                            1e-7,
                            1e20,
                            -2.5,
                            1.0 / 3,
                            5e-324,
                            1.7976931348623157e308,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity()};
    if (pick(2) == 0) return edges[pick(10)];
    return std::uniform_real_distribution<double>(-1e6, 1e6)(rng_) * std::pow(10, pick(40) - 20);
  }

  std::string text() {
    static const char* pieces[] = {"a", "Z",   " ", "  ",   "\t", "\n", "&",     "<",   ">",   "\"",
                                   "'", "]]>", "é", "東京", "☺",  "😀",  "&amp;", "key", "0x10"};
    std::string s;
    for (int i = pick(8); i > 0; --i) s += pieces[pick(19)];
    return s;
  }

  std::string bytes() {
    std::string s(static_cast<std::size_t>(pick(100)), '\0');
    for (char& c : s) c = static_cast<char>(pick(256));
    return s;
  }

  std::mt19937_64 rng_;
};

}  // namespace zephlo::test
