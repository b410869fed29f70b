#include "prefrules/SHA1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <new>

#include "platform/base/Hex.h"

namespace zephlo {

platform::Expected<std::string> SHA1(std::string_view text) {
  try {
    // Without the system's configuration, which a digest needs nothing of: libcrypto reading it
    // when memory runs out part way goes on with locks it never made and crashes.
    if (OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1 ||
        !OSSL_LIB_CTX_get0_global_default()) {
      return platform::Error{{}, "cannot make a SHA-1 digest: libcrypto could not set itself up"};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != 20) {
      return platform::Error{{}, "cannot make a SHA-1 digest"};
    }
    return platform::lowerHex(
        std::string_view(reinterpret_cast<const char*>(digest.data()), length));
  } catch (const std::bad_alloc&) {
    return platform::Error{{}, "out of memory", ENOMEM};
  }
}

}  // namespace zephlo
