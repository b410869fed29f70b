// SHA-256 of bytes as 64 lower-case hexadecimal digits, as sha256sum prints it. libcrypto is
// loaded the first time something is hashed: linked into the host, it would add milliseconds
// to the start of every command, and few commands hash anything. Nothing when libcrypto cannot
// be loaded or the digest fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zephlo::host {

std::optional<std::string> sha256Hex(std::string_view bytes);

}  // namespace zephlo::host
