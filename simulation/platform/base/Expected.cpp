/*
 * Makes Errors from errno values and the text for an Error or its process.
 */
#include "platform/base/Expected.h"

#include <cstring>

namespace platform {

Error errorFromErrno(int code, std::string path) {
  return Error{std::move(path), std::strerror(code), code, ErrorKind::System};
}

std::string ErrorProcess::describe() const {
  // Without a positive pid the text is empty, even when a name is set.
  if (pid <= 0) return {};
  std::string text = "process " + std::to_string(pid);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

std::string Error::message() const { return reason; }

}  // namespace platform
