// The old text form of property lists, read as the platform's reader takes it, and the
// strings-table dialect of the same reader (StringsFile.h).
//
// The form holds dictionaries `{ key = value; ... }` (every entry ends with ';', and `key;` alone
// stands for `key = key;`), arrays `( a, b, c )` (a comma after the last element is allowed, as
// the platform allows it), texts and data `<0fbd 7700>` (pairs of hex digits, white space between
// pairs). A text is quoted with "..." or '...', or unquoted when it is made only of ASCII letters,
// digits and _$+/:.- characters. Comments are `// ...` to the end of the line and `/* ... */`.
// Escapes in quoted texts: \n \t \r \a \b \f \v, \ooo in octal (at most \377, the code point of
// that value), \Uxxxx or \uxxxx with 1 to 4 hex digits (a surrogate pair as two escapes), and a
// backslash before any other character stands for that character. There are no numbers or
// booleans: every scalar is a text ("NO" is the text NO). Keys are texts; a repeated key keeps
// the later value.
//
// The top level is one value followed only by white space and comments; failing that, the
// entries of a dictionary without its braces (the strings-file form), which give that dictionary.
// Input is UTF-8 without a BOM; it is not checked, bytes inside quotes are kept as they are and
// bytes outside the ASCII syntax are refused. Nesting deeper than kMaxPropertyListDepth is
// unreadable. Safe on any input: every read is bounded, recursion goes no deeper than the limit.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

// nullopt when the text is not a property list in the text form, or holds only white space and
// comments.
std::optional<Value> parseTextPropertyList(std::string_view utf8);

// The strings-table dialect: the top level is the entries of a dictionary, with or without its
// braces; values are texts only (no arrays, dictionaries or data) and quotes are "..." only. Text
// with only white space and comments is an empty table.
std::optional<Dictionary> parseTextStringsTable(std::string_view utf8);

}  // namespace platform
