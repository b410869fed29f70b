#include "platform/plist/PropertyListCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "platform/base/TextEncoding.h"
#include "platform/plist/BinaryPropertyList.h"
#include "platform/plist/TextPropertyList.h"
#include "platform/plist/XmlPropertyList.h"

namespace platform {
namespace {

bool isBinary(std::string_view bytes) { return bytes.starts_with("bplist00"); }

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// UTF-16 as the platform's reader knows it: by its BOM, or without one by XML's "<?" in 16 bits.
struct Utf16Form {
  bool bigEndian;
  std::size_t bomSize;
};

std::optional<Utf16Form> utf16FormOf(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\xFE\xFF"sv)) return Utf16Form{true, 2};
  if (bytes.starts_with("\xFF\xFE"sv)) return Utf16Form{false, 2};
  if (bytes.starts_with("\0<\0?"sv)) return Utf16Form{true, 0};
  if (bytes.starts_with("<\0?\0"sv)) return Utf16Form{false, 0};
  return std::nullopt;
}

std::optional<std::string> transcodedUtf16(std::string_view bytes, Utf16Form form) {
  return utf16ToUtf8(bytes.substr(form.bomSize), form.bigEndian);
}

bool isTextSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether UTF-8 text (its BOM removed) is XML rather than the text form: it starts, after white
// space, with a '<' that does not open the text form's data. Data holds only hex digits and
// white space up to its '>', which no XML document does (no element of a property list is named
// with hex digits only), so a damaged XML file never reaches the text form. The scan of an XML
// file stops within its first few characters.
bool isXml(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isTextSpace(text[i])) ++i;
  if (i == text.size() || text[i] != '<') return false;
  for (++i; i < text.size(); ++i) {
    if (text[i] == '>') return false;
    if (!isHexDigit(text[i]) && !isTextSpace(text[i])) return true;
  }
  return true;
}

std::string_view withoutUtf8Bom(std::string_view text) {
  return text.starts_with(kUtf8Bom) ? text.substr(kUtf8Bom.size()) : text;
}

std::optional<Value> entryOf(std::optional<Value> whole, std::string_view key) {
  if (!whole || !whole->isDictionary()) return std::nullopt;
  Dictionary& dict = whole->asDictionary();
  const auto found = dict.find(key);
  if (found == dict.end()) return std::nullopt;
  return std::move(found->second);
}

// UTF-8 text, XML or the text form; the XML reader skips a BOM itself. With `key`, only the value
// under it in a top-level dictionary.
std::optional<Value> parseUtf8InPlace(std::string& text, std::optional<std::string_view> key) {
  const std::string_view body = withoutUtf8Bom(text);
  if (isXml(body)) {
    return key ? parseXmlPropertyListEntryInPlace(text, *key) : parseXmlPropertyListInPlace(text);
  }
  std::optional<Value> whole = parseTextPropertyList(body);
  return key ? entryOf(std::move(whole), *key) : std::move(whole);
}

std::optional<Value> parseInPlace(std::string& bytes, std::optional<std::string_view> key) {
  if (bytes.empty()) return std::nullopt;
  if (isBinary(bytes)) {
    return key ? parseBinaryPropertyListEntry(bytes, *key) : parseBinaryPropertyList(bytes);
  }
  if (const std::optional<Utf16Form> form = utf16FormOf(bytes)) {
    std::optional<std::string> text = transcodedUtf16(bytes, *form);
    if (!text) return std::nullopt;
    return parseUtf8InPlace(*text, key);
  }
  return parseUtf8InPlace(bytes, key);
}

}  // namespace

std::optional<Value> parsePropertyList(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  if (isBinary(bytes)) return parseBinaryPropertyList(bytes);
  if (const std::optional<Utf16Form> form = utf16FormOf(bytes)) {
    std::optional<std::string> text = transcodedUtf16(bytes, *form);
    if (!text) return std::nullopt;
    return parseUtf8InPlace(*text, std::nullopt);
  }
  // The text form reads from the caller's bytes; only XML needs a copy to parse in.
  const std::string_view body = withoutUtf8Bom(bytes);
  return isXml(body) ? parseXmlPropertyList(bytes) : parseTextPropertyList(body);
}

std::optional<Value> parsePropertyListInPlace(std::string& bytes) {
  return parseInPlace(bytes, std::nullopt);
}

std::optional<Value> parsePropertyListEntryInPlace(std::string& bytes, std::string_view key) {
  return parseInPlace(bytes, key);
}

std::string serializeXml(const Value& value) { return writeXmlPropertyList(value); }

}  // namespace platform
