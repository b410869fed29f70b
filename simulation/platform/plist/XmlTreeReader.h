// The general XML reader: pugixml's tree, turned into values and checked for what a property
// list may hold. It reads any XML property list; the writer-form scanner reads only the form
// this system writes, and hands every other file to this reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform::xml {

// Parses in the caller's buffer (which is overwritten); with `key`, only the value under that
// key of a top-level dictionary. nullopt when the bytes are no property list; std::bad_alloc
// when memory runs out.
std::optional<Value> parseByTree(std::string& bytes, std::optional<std::string_view> key);

}  // namespace platform::xml
