// Property-list bytes to values and back.
//
// parsePropertyList reads every form the platform reads: the binary form ("bplist00") with our
// own reader once BinaryPropertyListGuard has checked the file (BinaryPropertyList.h), the XML
// form with our own pugixml-based reader (XmlPropertyList.h), and the old text form
// (TextPropertyList.h). Text is UTF-8 (a BOM skipped) or UTF-16 told by its BOM, or without one
// by an XML declaration in 16-bit units; UTF-16 is made UTF-8 first, whatever encoding the
// declaration names, and UTF-16 that is not valid is no property list. Text that starts with a
// '<' other than the text form's data is XML and only XML, so damaged XML stays unreadable;
// anything else is the text form. It never aborts on a hostile input (strings are taken with their
// length, depth and size are bounded, entities are refused). serializeXml writes the XML form, the
// only form this system writes, by hand, as libplist 2.2 writes it.
//
// Callers outside the platform layer go through PropertyListFile.h, not through these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

// Deepest nesting of arrays and dictionaries accepted; deeper input is unreadable.
inline constexpr int kMaxPropertyListDepth = 512;

// nullopt when the bytes are not a property list that can be read.
std::optional<Value> parsePropertyList(std::string_view bytes);
// The same, free to parse inside `bytes` (which it overwrites) to save a copy of a large file.
std::optional<Value> parsePropertyListInPlace(std::string& bytes);
// Only the value under `key` of a top-level dictionary, after the same checks of the whole file:
// what parsing the whole file and looking the key up gives, without building the rest. nullopt
// when the file is unreadable, not a dictionary, or lacks the key.
std::optional<Value> parsePropertyListEntryInPlace(std::string& bytes, std::string_view key);

// The XML form of a value. Nothing-values inside containers are left out (the platform's
// collections cannot hold them); a top-level nothing gives an empty dictionary.
std::string serializeXml(const Value& value);

}  // namespace platform
