// What a property-list value becomes once written as XML and read back, and an equality that
// can hold the two side by side. The fuzz targets compare what the codec gives against these.
#pragma once

#include <string>

#include "platform/base/Value.h"

namespace zephlo::fuzz {

// The value that serializeXml then parsePropertyList give back for `value`, spelled out on its
// own terms: text and keys end at their first NUL (two keys that then meet keep the later one,
// as a reader keeps the later of two equal keys); a date keeps whole seconds, rounded down,
// within the years 1 to 9999 (NaN as the reference date); nothing and null in containers are
// dropped, and a top-level one is an empty dictionary; a dictionary left holding only CF$UID
// with an integer of 32 bits reads as that UID. Everything else (-0.0, UIDs) comes back as it
// was.
platform::Value afterXmlRoundTrip(const platform::Value& value);

// Whether the XML form gives `value` back as it is, but for the fractions of a second its dates
// lose (as the platform's writer loses them), to every reader: what a read-modify-write writes;
// any other value it must refuse. A text or key holding what XML 1.0 has no characters for
// (a control but tab, line feed and carriage return, U+FFFE, U+FFFF, bytes that are no UTF-8)
// reads back here as itself but is refused by the other readers; an integer read past the
// 64-bit range comes back as its nearest end.
bool xmlKeeps(const platform::Value& value);

// operator== except that a NaN equals a NaN: a NaN read from a file must read back as a NaN.
// -0.0 and 0.0 differ, as they do for operator==.
bool sameValue(const platform::Value& a, const platform::Value& b);

// Both sides in a form a person can compare, for a broken property's report.
std::string showBoth(const platform::Value& expected, const platform::Value& got);

}  // namespace zephlo::fuzz
