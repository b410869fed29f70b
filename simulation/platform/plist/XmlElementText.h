// What the texts of <integer>, <real>, <date> and <data> mean, as both XML readers (the tree
// reader and the writer-form scanner) read them. Each gives nullopt for a text the form refuses
// (XmlPropertyList.h lists what is read and what is refused).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform::xml {

inline bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Decimal or 0x hex, over -2^63 to 2^64-1; past it, the nearest end marked as past the range.
std::optional<Value> integerOf(std::string_view text);
// The number's text without the white space around it, when it is one.
std::optional<std::string_view> realBodyOf(std::string_view text);
std::optional<double> realOf(std::string_view text);
// Seconds since the reference date.
std::optional<double> dateOf(const std::string& text);
// Base64 with white space anywhere, padding optional.
std::optional<std::string> dataOf(std::string_view text);

}  // namespace platform::xml
