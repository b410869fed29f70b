/*
 * Looks up two digest functions in libcrypto at run time and turns the raw digest into hexadecimal
 * text, returning nothing if a step fails.
 */
#include "hosts/zephlo/Sha256.h"

#include <dlfcn.h>
#include <openssl/evp.h>

#include "platform/base/Hex.h"

namespace zephlo::host {

std::optional<std::string> sha256Hex(std::string_view bytes) {
  using Digest =
      int (*)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);
  using Sha256 = const EVP_MD* (*)();
  // Initialised once per process, and a failed load is remembered as well: later calls return
  // nothing without trying again.
  static void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  auto digestOf = crypto ? reinterpret_cast<Digest>(::dlsym(crypto, "EVP_Digest")) : nullptr;
  auto sha256Md = crypto ? reinterpret_cast<Sha256>(::dlsym(crypto, "EVP_sha256")) : nullptr;
  if (!digestOf || !sha256Md) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (digestOf(bytes.data(), bytes.size(), digest, &length, sha256Md(), nullptr) != 1) {
    return std::nullopt;
  }
  return platform::lowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
}

}  // namespace zephlo::host
