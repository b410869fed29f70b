#include "hosts/zephlo/Sha256.h"

#include <dlfcn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <new>

#include "platform/base/Hex.h"

namespace zephlo::host {

platform::Expected<std::string> sha256Hex(std::string_view bytes) {
  using Init = int (*)(uint64_t, const OPENSSL_INIT_SETTINGS*);
  using DefaultContext = OSSL_LIB_CTX* (*)();
  using Digest =
      int (*)(const void*, size_t, unsigned char*, unsigned int*, const EVP_MD*, ENGINE*);
  using Sha256 = const EVP_MD* (*)();
  static void* crypto = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
  auto init = crypto ? reinterpret_cast<Init>(::dlsym(crypto, "OPENSSL_init_crypto")) : nullptr;
  auto defaultContext =
      crypto ? reinterpret_cast<DefaultContext>(::dlsym(crypto, "OSSL_LIB_CTX_get0_global_default"))
             : nullptr;
  auto digestOf = crypto ? reinterpret_cast<Digest>(::dlsym(crypto, "EVP_Digest")) : nullptr;
  auto sha256Md = crypto ? reinterpret_cast<Sha256>(::dlsym(crypto, "EVP_sha256")) : nullptr;
  if (!init || !defaultContext || !digestOf || !sha256Md) {
    return platform::Error{{}, "cannot load libcrypto"};
  }
  // A digest made on a default context that failed to set up (memory ran out) touches locks it
  // never made; the failure is kept for the life of the process, so no digest is tried after it.
  // Without the system's configuration, which a digest needs nothing of: libcrypto reading it
  // when memory runs out part way goes on with locks it never made and crashes.
  if (init(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1 || !defaultContext()) {
    return platform::Error{{}, "libcrypto could not set itself up"};
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (digestOf(bytes.data(), bytes.size(), digest, &length, sha256Md(), nullptr) != 1 ||
      length != 32) {
    return platform::Error{{}, "the SHA-256 digest failed"};
  }
  try {
    return platform::lowerHex(std::string_view(reinterpret_cast<const char*>(digest), length));
  } catch (const std::bad_alloc&) {
    return platform::Error{{}, "out of memory"};
  }
}

}  // namespace zephlo::host
