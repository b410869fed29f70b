/*
 * Hashes a text in one OpenSSL call and hex-encodes only the length it reports, 20 of the buffer's
 * 64 bytes.
 */
#include "preferences/SHA1.h"

#include <openssl/evp.h>

#include <array>

#include "platform/base/Hex.h"

namespace zephlo {

std::string SHA1(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
  return platform::lowerHex(std::string_view(reinterpret_cast<const char*>(digest.data()), length));
}

}  // namespace zephlo
