// The XML form of property lists, read with pugixml and written by hand.
//
// parseXmlPropertyList reads what real XML property lists hold: the XML declaration, a DOCTYPE
// (never loaded), a <plist> root holding one value or a bare value, and the elements dict/key/
// array/string/integer/real/true/false/date/data. A DOCTYPE that declares entities is refused,
// so no external entity is ever loaded and none can expand; any other reference that is not
// XML's own stays in the text as written. Bytes are taken as they are: text that is not valid
// UTF-8, or holds control characters XML forbids, reads as those bytes rather than making the
// whole file unreadable. Nesting deeper than kMaxPropertyListDepth, unknown elements, a key
// without a value, text between elements and malformed XML all give nullopt. Running out of
// memory is not such content: it throws std::bad_alloc (from pugixml or from building the
// values), so that a caller can tell a failed read from a file that is no property list.
// An integer's text reads over the full range, -2^63 to 2^64-1: a value above INT64_MAX without
// a '-' is that unsigned integer. A dictionary holding only the key CF$UID with an integer of 32
// bits is a UID, as the platform reads its own form of a UID (libplist and plistlib keep the
// dictionary); any other dictionary, with other keys or another value, stays one.
//
// writeXmlPropertyList gives the XML that libplist 2.2 writes for the same value (header,
// DOCTYPE, tab indentation, number and date forms, base64 lines of 60 characters), except that
// a carriage return in text is written as &#13; so that it reads back as itself. Integers are
// written in decimal, those above INT64_MAX unsigned (<integer>18446744073709551615</integer>).
// A UID is the platform's dictionary of CF$UID, as libplist writes it too; null, which XML
// cannot hold, is left out like nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/Value.h"

namespace platform {

std::optional<Value> parseXmlPropertyList(std::string_view bytes);
// The same, parsing in the caller's buffer (which is overwritten) rather than in a copy of it.
std::optional<Value> parseXmlPropertyListInPlace(std::string& bytes);
// Only the value under `key` of a top-level dictionary, the rest of the file checked as strictly
// but not built: nullopt when the file is unreadable, not a dictionary or lacks the key.
std::optional<Value> parseXmlPropertyListEntryInPlace(std::string& bytes, std::string_view key);

// Nothing-values inside containers are left out; a top-level nothing gives an empty dictionary.
std::string writeXmlPropertyList(const Value& value);

}  // namespace platform
