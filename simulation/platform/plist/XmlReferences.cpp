/*
 * Replaces the references in character data with the characters they name, in one pass from '&' to
 * '&'; with a null `out` the same pass only checks them.
 */
#include "platform/plist/XmlReferences.h"

#include "platform/base/TextEncoding.h"

namespace platform {
namespace {

int digitOf(char d, bool hex) {
  if (d >= '0' && d <= '9') return d - '0';
  if (!hex) return -1;
  if (d >= 'a' && d <= 'f') return d - 'a' + 10;
  if (d >= 'A' && d <= 'F') return d - 'A' + 10;
  return -1;
}

}  // namespace

bool isXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

bool decodeXmlReferences(std::string_view s, std::string* out) {
  std::size_t from = 0;
  for (std::size_t amp = s.find('&'); amp != std::string_view::npos; amp = s.find('&', from)) {
    if (out) out->append(s, from, amp - from);
    const std::size_t semi = s.find(';', amp);
    if (semi == std::string_view::npos) return false;
    const std::string_view name = s.substr(amp + 1, semi - amp - 1);
    // Zero means that no predefined entity matched, as none of them names NUL.
    char plain = 0;
    if (name == "amp") {
      plain = '&';
    } else if (name == "lt") {
      plain = '<';
    } else if (name == "gt") {
      plain = '>';
    } else if (name == "quot") {
      plain = '"';
    } else if (name == "apos") {
      plain = '\'';
    }
    if (plain) {
      if (out) out->push_back(plain);
    } else {
      // Ensures name[1] exists: &#; stops here, &#x; at the empty digits below.
      if (name.size() < 2 || name[0] != '#') return false;
      // Only a small x selects hex; in &#X41; the X is then refused as a decimal digit.
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      std::uint32_t c = 0;
      for (char d : digits) {
        const int v = digitOf(d, hex);
        if (v < 0) return false;
        c = c * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
        // Checked after each digit so that `c` cannot wrap: at most 0x10FFFF * 16 + 15, which fits
        // 32 bits.
        if (c > 0x10FFFF) return false;
      }
      if (!isXmlChar(c)) return false;
      if (out) appendUtf8(*out, c);
    }
    // Continues after the ';' in the source, so decoded text is not decoded again: &amp;lt; gives
    // &lt;.
    from = semi + 1;
  }
  if (out) out->append(s, from, std::string_view::npos);
  return true;
}

}  // namespace platform
