// Property-list bytes to values and back, over libplist.
//
// parsePropertyList reads every form libplist reads (XML, binary); it never aborts on a hostile
// input that libplist itself survives (strings are taken with their length, depth is bounded).
// serializeXml writes the XML form, the only form this system writes.
//
// Callers outside the platform layer go through PropertyListFile.h, not through these.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace platform {

// Deepest nesting of arrays and dictionaries accepted; deeper input is unreadable.
inline constexpr int kMaxPropertyListDepth = 512;

// nullopt when the bytes are not a property list that can be read.
std::optional<Value> parsePropertyList(std::string_view bytes);

// The XML form of a value. Nothing-values inside containers are left out (the platform's
// collections cannot hold them); a top-level nothing gives an empty dictionary.
std::string serializeXml(const Value& value);

}  // namespace platform
