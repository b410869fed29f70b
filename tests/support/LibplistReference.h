// libplist's own reader and writer, the reference the tests hold the platform's readers and
// writer to, and the writer of binary fixtures for tests, fuzz seeds and benchmarks. Only these
// link it: the shipped library reads and writes without libplist.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace platform {

// libplist's own reader (any form, then the conversion walk) and writer: the reference the tests
// hold our readers and writer to. Never for files: libplist trusts what it reads.
// UIDs map to libplist's own UID nodes; null, which libplist 2.2 cannot hold, is left out.
std::optional<Value> parseWithLibplist(std::string_view bytes);
std::string serializeXmlWithLibplist(const Value& value);
std::string serializeBinaryWithLibplist(const Value& value);

// A binary fixture: the file libplist writes in binary form once it has read `value` as this
// system writes it in XML, so it holds what an XML file of the same value holds (dates in whole
// seconds, text up to a NUL) laid out by a writer this system never uses.
std::string binaryPlist(const Value& value);

}  // namespace platform
