// The reader of the one form writeXmlPropertyList writes, which builds no tree: the fast path
// of nearly every read. It gives up at the first byte that form would not hold, and the caller
// then reads the file with the tree reader (XmlTreeReader.h); for what it takes, it gives what
// that reader gives.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Value.h"

namespace platform::xml {

// Whether the scanner took the text; if so, `out` is what the tree reader would give (with
// `key`, the value under it of a top-level dictionary, or nothing).
bool scanWriterForm(std::string_view text, std::optional<std::string_view> key,
                    std::optional<Value>& out);

}  // namespace platform::xml
