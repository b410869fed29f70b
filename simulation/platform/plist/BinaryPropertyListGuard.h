// Checks a binary property list before anything reads it, so that no file makes a reader crash,
// hang or balloon: the trailer, the offset table and every object reference must lie inside the
// file, every object must be of a kind a reader can give (null, booleans, integers, 4- or 8-byte
// reals, dates, data, ASCII texts of 7-bit bytes, UTF-16 texts with their surrogates paired, UIDs
// of at most 32 bits, arrays, dictionaries keyed by texts), nesting must stay within
// kMaxPropertyListDepth, and the tree the file describes (shared objects counted each time they
// are used) within kMaxBinaryPropertyListNodes and within twice the references the file holds
// (plus 64), so that its values take memory in proportion to the file's size.
//
// A file that fails reads as unreadable. The limits are far above what this system's files reach
// (a history log of a million lines is a million and two nodes, one per reference).
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxBinaryPropertyListNodes = 20'000'000;

bool binaryPropertyListIsSafe(std::string_view bytes);

}  // namespace platform
