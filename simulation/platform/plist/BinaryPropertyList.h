// The binary form of property lists ("bplist00"), read straight into values.
//
// binaryPropertyListIsSafe (BinaryPropertyListGuard.h) checks the file first, so the walk here
// never leaves the file, never loops and never builds a tree larger than the guard allows.
// Shared objects are copied each time they are used, as the platform's reader gives them.
// Integers of 1, 2 and 4 bytes are unsigned, of 8 bytes signed; a 16-byte integer (the form for
// values above INT64_MAX) is the signed 128-bit number, as plistlib reads it: 2^63 to 2^64-1
// (and a negative number in 64 bits, its high half all ones) exactly; a number outside the
// range held reads as its nearest end, marked as past the range (Value::integerPastRange), so
// that no write stores that end in its place (libplist reads the low half alone). Dates keep their
// fraction and their full range. Reals other than 4 or 8 bytes and dictionary keys that are not
// texts make the file unreadable.
//
// Where the platform's reader and the witnesses (libplist 2.2, Python's plistlib) part, each
// case as decided:
// - A UID reads as a UID, not an integer (all three have a type for it). Above 32 bits the
//   file is refused: the platform's UIDs are 32-bit and libplist refuses it; plistlib alone
//   takes 64.
// - Null (0x00) reads as null. The format defines it and plistlib reads it (None); libplist
//   refuses it. Refusing would have the next write replace a file that holds one; read, it
//   makes that write fail instead (the XML form has no null), and the file stays.
// - Fill (0x0F) is refused: it is the format's padding, no object. libplist refuses it;
//   plistlib's empty data is a value nobody wrote.
// - A set (0xC) is refused: no property-list type, and plistlib refuses it (libplist reads
//   an array).
// - ASCII text (0x5) with a byte above 0x7F is refused, as plistlib refuses it; libplist keeps
//   the byte, which is no UTF-8 and would make the XML written from it invalid.
// - UTF-16 text (0x6) with an unpaired surrogate is refused, as plistlib refuses it; libplist
//   drops it silently.
// - A NUL inside a text or a key is kept, as plistlib keeps it (libplist ends the text there).
//   The XML form cannot hold it, so a read-modify-write of such a file fails (XmlPropertyList.h).
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

std::optional<Value> parseBinaryPropertyList(std::string_view bytes);

// Only the value under `key` of a top-level dictionary, after the same checks of the whole
// file: nullopt when the file is unreadable, not a dictionary or lacks the key.
std::optional<Value> parseBinaryPropertyListEntry(std::string_view bytes, std::string_view key);

}  // namespace platform
