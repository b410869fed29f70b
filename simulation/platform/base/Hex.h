// Bytes as lower-case hexadecimal digits, two per byte with a leading zero and no separator: the
// form digests are printed and keyed in.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline std::string lowerHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

}  // namespace platform
