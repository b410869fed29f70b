// The text form of a localisation strings table (a bundle's en.lproj/Localizable.strings): the
// old-style `"key" = "value";` lines translators edit, read into a dictionary of texts.
//
// Reads UTF-8 (with or without a BOM) and UTF-16 with a BOM, with the reader of the text form of
// property lists (TextPropertyList.h) in its strings-table dialect: comments, unquoted words, the
// `key;` short form and an enclosing `{ ... }`, values that are texts only. A table that is wrong
// anywhere is unusable as a whole, as on the device: there is no partial result and no error
// position. Binary and XML property lists go through PropertyListCodec.h. Invalid UTF-8 is kept
// byte for byte, not checked or repaired. Safe on any input: bounded, no recursion.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

// Parses the text form of a strings table. nullopt when the text is not a valid table (then the
// whole table is unusable, as on the device). Values in the result are texts (Value holding
// std::string). A key given twice keeps its later value.
std::optional<Dictionary> parseStringsText(std::string_view bytes);

}  // namespace platform
