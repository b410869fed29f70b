// The key of the Bluetooth trust list: the SHA-1 digest of a text's UTF-8 bytes, as 40
// lower-case hexadecimal digits (two per byte, leading zero, no separator).
//
// A digest that cannot be made (libcrypto could not set itself up, or memory ran out) is an
// Error, never a key: a key of the wrong text would read or change another device's entry.
// libcrypto is asked to set up its default context before the first digest and checked on
// it, since a digest made on a context that failed to set up touches locks it never made; a
// failed set-up is kept by libcrypto for the life of the process, so every later digest fails
// too.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Expected.h"

namespace zephlo {

platform::Expected<std::string> SHA1(std::string_view text);

}  // namespace zephlo
