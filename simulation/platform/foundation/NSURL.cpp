/*
 * Accepts or rejects URL text by its characters alone and finds its scheme on request. Nothing is
 * decoded: "a b" is refused, "a%20b" is kept as written.
 */
#include "platform/foundation/NSURL.h"

#include <cctype>

std::optional<NSURL> NSURL::URLWithString(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}') {
      return std::nullopt;
    }
  }
  return NSURL{std::string(text)};
}

std::string NSURL::scheme() const {
  auto colon = absoluteString.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string s = absoluteString.substr(0, colon);
  for (char& c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return s;
}
