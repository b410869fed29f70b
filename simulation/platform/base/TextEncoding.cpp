#include "platform/base/TextEncoding.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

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
    if (isLowSurrogate(unit)) return std::nullopt;
    if (isHighSurrogate(unit)) {
      if (i + 1 >= count) return std::nullopt;
      const char32_t low = unitAt(i + 1);
      if (!isLowSurrogate(low)) return std::nullopt;
      appendUtf8(out, combineSurrogates(unit, low));
      ++i;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

namespace {

// The bytes that need a closer look: the C0 controls but tab, line feed and carriage return,
// and every byte of a multi-byte sequence.
struct NotPlainXml {
  bool v[256];
  constexpr NotPlainXml() : v() {
    for (int c = 0; c < 0x20; ++c) v[c] = c != '\t' && c != '\n' && c != '\r';
    for (int c = 0x80; c < 0x100; ++c) v[c] = true;
  }
};
constexpr NotPlainXml kNotPlainXml;

// Eight bytes at once: whether any is below 0x20 or above 0x7F (then the table decides).
bool allPlainAscii(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // A byte below 0x20: subtracting 0x20 from it borrows into its high bit.
  return ((w | (w - kOnes * 0x20)) & kHigh) == 0;
}

std::string holding(char32_t cp) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "holding U+%04X", static_cast<unsigned>(cp));
  return buf;
}

// Whether every byte is printable ASCII (0x20 to 0x7F), the usual text: eight bytes a step and
// one branch at the end, since nearly every text is.
bool allPrintableAscii(const char* p, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  std::uint64_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    // A byte below 0x20 borrows into its high bit; a byte above 0x7F has it already. A borrow
    // can carry into the next byte only from a byte that is itself below 0x20.
    seen |= w | (w - kOnes * 0x20);
  }
  unsigned char last = 0;
  for (; i < size; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    last |= static_cast<unsigned char>(c | (c < 0x20 ? 0x80 : 0));
  }
  return ((seen & kHigh) | (last & 0x80)) == 0;
}

}  // namespace

std::optional<std::string> xmlCannotHoldText(std::string_view text) {
  const char* const begin = text.data();
  const std::size_t size = text.size();
  if (allPrintableAscii(begin, size)) return std::nullopt;
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 8 && allPlainAscii(begin + i)) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(begin[i]);
    if (!kNotPlainXml.v[c]) {
      ++i;
      continue;
    }
    if (c == 0) return "holding a NUL byte";
    if (c < 0x80) return holding(c);
    const std::size_t n = utf8SequenceLength(text.substr(i));
    if (n == 0) return "that is not UTF-8";
    // U+FFFE and U+FFFF, the two noncharacters XML leaves out: EF BF BE and EF BF BF.
    if (n == 3 && c == 0xEF && static_cast<unsigned char>(begin[i + 1]) == 0xBF &&
        static_cast<unsigned char>(begin[i + 2]) >= 0xBE) {
      return holding(static_cast<unsigned char>(begin[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
    }
    i += n;
  }
  return std::nullopt;
}

}  // namespace platform
