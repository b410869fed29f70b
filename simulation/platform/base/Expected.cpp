#include "platform/base/Expected.h"

#include <cstring>

namespace platform {

Error errorFromErrno(int code, std::string path) {
  return Error{std::move(path), std::strerror(code), code};
}

}  // namespace platform
