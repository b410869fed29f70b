#include "foundation/NSFileManager.h"

#include <cstring>
#include <system_error>

#include "foundation/DeviceRoot.h"
#include "foundation/Effects.h"

namespace platform {

NSFileManager& NSFileManager::defaultManager() {
  static NSFileManager manager;
  return manager;
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
  std::error_code ec;
  return std::filesystem::exists(devicePath(path), ec);
}

bool NSFileManager::removeItemAtPath(std::string_view path) {
  std::error_code ec;
  bool removed = std::filesystem::remove(devicePath(path), ec);
  Dictionary fields{{"path", Value(path)}, {"ok", Value(removed)}};
  if (!removed) {
    fields.emplace("error", Value(ec ? ec.message() : std::string(std::strerror(ENOENT))));
  }
  emitEffect("file-removed", std::move(fields));
  return removed;
}

}  // namespace platform
