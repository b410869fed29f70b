// The binary form of property lists ("bplist00"), read straight into values.
//
// binaryPropertyListIsSafe (BinaryPropertyListGuard.h) checks the file first, so the walk here
// never leaves the file, never loops and never builds a tree larger than the guard allows.
// Shared objects are copied each time they are used, as the platform's reader gives them.
// Texts are ASCII or big-endian UTF-16, made UTF-8; an unpaired surrogate reads as U+FFFD, so
// one badly encoded text never makes the whole file unreadable. Integers of 1, 2 and 4 bytes are
// unsigned, of 8 bytes signed; a 16-byte integer (the form for values above INT64_MAX) reads, as
// the platform reads it, as the unsigned value of its low 8 bytes: 2^63 to 2^64-1 exactly, and a
// high half that is not zero (a value outside the 64-bit range) ignored. Dates keep their fraction
// and their full range. Fill objects, reals other than 4 or 8 bytes and dictionary keys that are
// not texts make the file unreadable.
//
// Where the platform's reader and the witnesses (libplist 2.2, Python's plistlib) part, each
// case as decided:
// - A UID reads as a UID, not an integer (all three have a type for it). Above 32 bits the
//   file is refused: the platform's UIDs are 32-bit and libplist refuses it; plistlib alone
//   takes 64.
// - Null (0x00) reads as null. The format defines it and plistlib reads it (None); libplist
//   refuses it. Refusing would have the next write replace a file that holds one.
// - A NUL inside a text or a key is kept, as plistlib keeps it (libplist ends the text there).
#pragma once

#include <optional>
#include <string_view>

#include "foundation/Value.h"

namespace platform {

std::optional<Value> parseBinaryPropertyList(std::string_view bytes);

// Only the value under `key` of a top-level dictionary, after the same checks of the whole
// file: nullopt when the file is unreadable, not a dictionary or lacks the key.
std::optional<Value> parseBinaryPropertyListEntry(std::string_view bytes, std::string_view key);

}  // namespace platform
