#include "platform/plist/XmlPropertyList.h"

#include <string>

#include "platform/plist/XmlTreeReader.h"
#include "platform/plist/XmlWriterFormScanner.h"

// The readers' entries: the writer's own form by the scanner, anything else by the tree reader.
// The writer is in XmlWriter.cpp, the check of what the form cannot hold in XmlLimits.cpp.
namespace platform {
namespace {

std::optional<Value> parseInPlace(std::string& bytes, std::optional<std::string_view> key) {
  std::optional<Value> scanned;
  if (xml::scanWriterForm(bytes, key, scanned)) return scanned;
  return xml::parseByTree(bytes, key);
}

}  // namespace

std::optional<Value> parseXmlPropertyListInPlace(std::string& bytes) {
  return parseInPlace(bytes, std::nullopt);
}

std::optional<Value> parseXmlPropertyListEntryInPlace(std::string& bytes, std::string_view key) {
  return parseInPlace(bytes, key);
}

std::optional<Value> parseXmlPropertyList(std::string_view bytes) {
  std::string copy(bytes);
  return parseXmlPropertyListInPlace(copy);
}

namespace detail {

std::optional<Value> parseXmlPropertyListByTree(std::string_view bytes,
                                                std::optional<std::string_view> key) {
  std::string copy(bytes);
  return xml::parseByTree(copy, key);
}

}  // namespace detail

}  // namespace platform
