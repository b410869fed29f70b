// XML's references in character data, decoded as every XML reader of this system reads them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// XML's Char production: what a character reference may name.
bool isXmlChar(std::uint32_t c);

// Decodes the references in `text`: the five predefined entities, and &#N; and &#xH; naming a
// character XML allows, appending the decoded text to `out` when it is given. false for any other
// '&': one without its ';' (test&amp), an entity nothing declares (&foo;, which plistlib drops
// and libplist refuses), a character XML forbids (&#0;, &#1;, &#xD800;, &#xFFFE;) or an &#X..
// form. plistlib refuses all of these, and so does libplist all but the forbidden characters,
// which it reads. `out` may hold part of the text when false comes back.
bool decodeXmlReferences(std::string_view text, std::string* out);

}  // namespace platform
