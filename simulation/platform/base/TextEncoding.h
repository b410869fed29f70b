// UTF-16 to UTF-8, shared by the readers of text files (strings tables, the text form of
// property lists, XML in UTF-16) and the binary property-list reader's texts; and the check of
// what XML's character data can hold, shared by the writer and the hosts' input checks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Appends a code point (at most U+10FFFF, surrogates included as they are) as UTF-8.
inline void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

inline bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline char32_t combineSurrogates(char32_t high, char32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// The length of the valid UTF-8 sequence at the start of `s` (not empty), or 0 if there is none:
// no overlong forms, no surrogates, nothing above U+10FFFF.
inline size_t utf8SequenceLength(std::string_view s) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned char lo = 0x80, hi = 0xbf;  // the range of the second byte
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return 0;
  }
  if (s.size() < n || byte(1) < lo || byte(1) > hi) return 0;
  for (size_t i = 2; i < n; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return n;
}

// Why XML 1.0 cannot hold `text` as character data, as words that follow "a text" or "a key":
// "holding a NUL byte", "holding U+001B" (a control character other than tab, line feed and
// carriage return, or U+FFFE or U+FFFF: none has any form in XML 1.0, not even a character
// reference), or "that is not UTF-8" (bytes that are no UTF-8 sequence, an overlong form, or a
// surrogate encoded on its own). nullopt when XML can hold it: such a text, written raw, is
// read back by every XML reader as itself.
std::optional<std::string> xmlCannotHoldText(std::string_view text);

// UTF-16 code units (no BOM expected; one is kept as U+FEFF) to UTF-8. nullopt on an odd byte
// count or an unpaired surrogate: such bytes are no text at all.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace platform
