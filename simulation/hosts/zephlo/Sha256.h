// SHA-256 of bytes as 64 lower-case hexadecimal digits, as sha256sum prints it. libcrypto is
// loaded the first time something is hashed: linked into the host, it would add milliseconds
// to the start of every command, and few commands hash anything. An Error, saying why, when
// libcrypto cannot be loaded or set up (see preferences/SHA1.h) or the digest fails.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/Expected.h"

namespace zephlo::host {

platform::Expected<std::string> sha256Hex(std::string_view bytes);

}  // namespace zephlo::host
