// The XML form of property lists, read with pugixml and written by hand.
//
// The form this system writes is read by a scanner that knows only that form and builds no
// tree; anything else it hands to the pugixml reader, which gives the same value for what both
// read. What follows holds for both.
//
// parseXmlPropertyList reads what real XML property lists hold: the XML declaration, a DOCTYPE
// (never loaded), a <plist> root holding one value or a bare value, and the elements dict/key/
// array/string/integer/real/true/false/date/data. A DOCTYPE that declares entities is refused,
// so no external entity is ever loaded and none can expand. Raw bytes are taken as they are:
// text that is not valid UTF-8, or holds control characters XML forbids, reads as those bytes
// (a raw NUL as U+FFFD) rather than making the whole file unreadable. Nesting deeper than
// kMaxPropertyListDepth, unknown elements, a key without a value, text between elements and
// malformed XML all give nullopt. Running out of memory is not such content: it throws
// std::bad_alloc (from pugixml or from building the values), so that a caller can tell a failed
// read from a file that is no property list.
//
// What is read and what is refused, where the form's definition (its DTD) is silent or the
// witnesses (libplist 2.2, Python's plistlib) part; where they part on whether a file is valid,
// the stricter holds:
// - References: the five entities of XML and &#N; or &#xH; naming a character XML allows. Any
//   other '&' is refused, as plistlib refuses it: one without its ';' (test&amp), an entity
//   nothing declares (&foo;), &#X41;, and a character XML forbids (&#0;, &#1;, &#xD800;,
//   &#xFFFE;; libplist reads these).
// - <integer>: decimal, as the DTD defines it, with white space around and a sign; leading
//   zeros count for nothing (0123 is 123, as plistlib reads it; libplist reads octal). 0x or 0X
//   right at the start is hex, as both witnesses read it. Anything else is refused, as plistlib
//   refuses it: no digits, trailing text (12abc), a sign or white space before 0x, digit
//   separators. Over the full range, -2^63 to 2^64-1: a value above INT64_MAX without a '-' is
//   that unsigned integer. Past it the witnesses read different numbers (libplist saturates and
//   wraps a '-' modulo 2^64, plistlib keeps the whole number): it reads as the nearest end of
//   the range, marked as past it (Value::integerPastRange), which no write stores.
// - <real>: a sign, digits with a fraction and an exponent, or nan, inf and infinity, white
//   space around; empty or trailing text, hex floats and digit separators are refused, as
//   plistlib refuses them (libplist reads a prefix, or 0).
// - <date>: YYYY-MM-DDTHH:MM:SSZ, smaller units left out as the DTD allows (YYYY-MM-DDZ,
//   ...THHZ, ...THH:MMZ), white space after it; the fields in full, naming a real time in the
//   years 1 to 9999. Refused as plistlib refuses them: no Z, a fraction of a second, white space
//   before, 30 February, 24:00 or a 60th second, empty or other text (libplist reads all of
//   these, the last as 1970).
// - A dictionary holding only the key CF$UID with an integer of 32 bits is a UID, as the
//   platform reads its own form of a UID (libplist and plistlib keep the dictionary); any other
//   dictionary, with other keys or another value, stays one.
//
// writeXmlPropertyList gives the XML that libplist 2.2 writes for the same value (header,
// DOCTYPE, tab indentation, number and date forms, base64 lines of 60 characters), except where
// libplist loses what the platform keeps: a carriage return in text is written as &#13; so that
// it reads back as itself, -0.0 keeps its sign, dates are whole seconds rounded down (as the
// platform writes them; libplist rounds toward zero), and a UID is the platform's dictionary of
// CF$UID. Integers are written in decimal, those above INT64_MAX unsigned
// (<integer>18446744073709551615</integer>). What the form cannot hold (xmlCannotHold) is written
// as near as it can be: a text to its first NUL (other characters XML forbids raw), an integer
// past the range as its nearest end, a date within the years 1 to 9999 (NaN as the reference
// date), null left out like nothing. Files are written only once xmlCannotHold found nothing
// (PropertyListFile.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

std::optional<Value> parseXmlPropertyList(std::string_view bytes);
// The same, parsing in the caller's buffer (which is overwritten) rather than in a copy of it.
std::optional<Value> parseXmlPropertyListInPlace(std::string& bytes);
// Only the value under `key` of a top-level dictionary, the rest of the file checked as strictly
// but not built: nullopt when the file is unreadable, not a dictionary or lacks the key.
std::optional<Value> parseXmlPropertyListEntryInPlace(std::string& bytes, std::string_view key);

namespace detail {
// The general reader alone (pugixml's tree), without the shortcut that reads the writer's own
// form directly: what the shortcut is held to, by the fuzz target and the tests. With `key`, as
// parseXmlPropertyListEntryInPlace.
std::optional<Value> parseXmlPropertyListByTree(std::string_view bytes,
                                                std::optional<std::string_view> key);
}  // namespace detail

// Nothing-values inside containers are left out; a top-level nothing gives an empty dictionary.
std::string writeXmlPropertyList(const Value& value);

// Why writeXmlPropertyList(value) would read back as another value or be refused by a reader,
// or nullopt when every reader reads it back as itself. The cases: a text or a key XML 1.0
// cannot hold (xmlCannotHoldText, TextEncoding.h: a NUL, another control character but tab,
// line feed and carriage return, U+FFFE, U+FFFF, bytes that are not UTF-8), an integer past
// the 64-bit range as read (Value::integerPastRange), a date outside the years 1 to 9999 or
// NaN (the form's years have four digits), null (no element holds it), and a dictionary holding
// only CF$UID and a 32-bit integer (read back as a UID). Nothing-values in collections lose
// nothing: they stand for no entry.
std::optional<std::string> xmlCannotHold(const Value& value);

// The first entry of a dictionary about to be written whole that the form cannot hold, and
// why; the dictionary itself counts under its key CF$UID when it would read back as a UID.
struct XmlUnwritableEntry {
  std::string key;
  std::string why;
};
std::optional<XmlUnwritableEntry> firstEntryXmlCannotHold(const Dictionary& dict);

// The key of the entry that takes the most of the dictionary's XML, roughly measured: what a
// refusal of a file too large to write names. nullopt for an empty dictionary.
std::optional<std::string> largestXmlEntry(const Dictionary& dict);

}  // namespace platform
