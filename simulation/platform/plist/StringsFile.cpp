/*
 * Chooses the decoding by the leading byte order mark, so that parseTextStringsTable is always
 * given UTF-8 without a mark.
 */
#include "platform/plist/StringsFile.h"

#include <string>

#include "platform/base/TextEncoding.h"
#include "platform/plist/TextPropertyList.h"

namespace platform {

std::optional<Dictionary> parseStringsText(std::string_view bytes) {
  using namespace std::string_view_literals;
  // Left in, the mark's first byte is no word character and the whole table would be refused.
  if (bytes.starts_with("\xEF\xBB\xBF"sv)) return parseTextStringsTable(bytes.substr(3));
  const bool littleEndian = bytes.starts_with("\xFF\xFE"sv);
  if (littleEndian || bytes.starts_with("\xFE\xFF"sv)) {
    // Without FF FE the mark here is FE FF, so big-endian.
    const std::optional<std::string> text = utf16ToUtf8(bytes.substr(2), !littleEndian);
    if (!text) return std::nullopt;
    return parseTextStringsTable(*text);
  }
  return parseTextStringsTable(bytes);
}

}  // namespace platform
