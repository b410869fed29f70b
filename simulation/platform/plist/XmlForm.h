// What the XML form this system writes is made of, shared by its writer, the scanner of that
// form, the tree reader and the check of what the form cannot hold.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::xml {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The key of the platform's XML form of a UID.
constexpr std::string_view kUidKey = "CF$UID";

// Dates: the reference date (2001-01-01) in days since 1970, and the first and last second the
// form's four-digit years can name, in seconds since the reference date.
constexpr std::int64_t kReferenceDateUnixDays = 11323;  // 2001-01-01
constexpr double kFirstXmlDate = -63113904000.0;        // 0001-01-01T00:00:00Z
constexpr double kLastXmlDate = 252423993599.0;         // 9999-12-31T23:59:59Z

}  // namespace platform::xml
