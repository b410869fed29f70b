#include "preferences/SHA1.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace zephlo {

std::string SHA1(std::string_view text) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha1(), nullptr);
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02lx", static_cast<unsigned long>(digest[i]));
    out += pair;
  }
  return out;
}

}  // namespace zephlo
