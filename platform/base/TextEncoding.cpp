/*
 * Decodes UTF-16 bytes one code point at a time, giving up on the whole text at the first
 * malformed unit.
 */
#include "platform/base/TextEncoding.h"

#include <cstddef>

namespace platform {

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  const std::size_t count = bytes.size() / 2;
  auto unitAt = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return bigEndian ? static_cast<char32_t>((a << 8) | b) : static_cast<char32_t>((b << 8) | a);
  };
  std::string out;
  // One byte per unit for ASCII, the usual content.
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const char32_t unit = unitAt(i);
    // A low surrogate met here has no high one before it, since a valid pair is consumed whole
    // below.
    if (isLowSurrogate(unit)) return std::nullopt;
    if (isHighSurrogate(unit)) {
      if (i + 1 >= count) return std::nullopt;
      const char32_t low = unitAt(i + 1);
      if (!isLowSurrogate(low)) return std::nullopt;
      // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      appendUtf8(out, combineSurrogates(unit, low));
      ++i;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace platform
