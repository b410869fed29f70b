// The key of the Bluetooth trust list: the SHA-1 digest of a text's UTF-8 bytes, as 40
// lower-case hexadecimal digits (two per byte, leading zero, no separator).
#pragma once

#include <string>
#include <string_view>

namespace zephlo {

std::string SHA1(std::string_view text);

}  // namespace zephlo
