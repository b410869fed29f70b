/*
 * Checks for and removes items at device paths, resolving them through the helpers that open under
 * the device root. Removal opens the parent directory and unlinks the name inside it, then reports
 * the outcome as a "file-removed" effect, whether it worked or not.
 */
#include "platform/foundation/NSFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/DeviceRoot.h"
#include "platform/base/Effects.h"
#include "platform/base/RootedPath.h"

using namespace platform;

NSFileManager& NSFileManager::defaultManager() {
  static NSFileManager manager;
  return manager;
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
  // O_PATH opens nothing: a FIFO or a device is found without being opened.
  return static_cast<bool>(openUnderRoot(devicePath(path), O_PATH));
}

bool NSFileManager::removeItemAtPath(std::string_view path) {
  int error = 0;
  auto parent = openParentUnderRoot(devicePath(path), false);
  if (!parent) {
    error = errno;
  } else if (::unlinkat(parent->directory.get(), parent->name.c_str(), 0) != 0) {
    error = errno;
    // An empty directory goes too, as remove(3) takes it.
    if (error == EISDIR &&
        ::unlinkat(parent->directory.get(), parent->name.c_str(), AT_REMOVEDIR) == 0) {
      error = 0;
    } else if (error == EISDIR) {
      // The second attempt's reason replaces EISDIR, so a directory that still has entries is
      // reported as not empty.
      error = errno;
    }
  }
  const bool removed = error == 0;
  Dictionary fields{{"path", Value(path)}, {"ok", Value(removed)}};
  if (!removed) fields.emplace("error", Value(std::string(std::strerror(error))));
  emitEffect("file-removed", std::move(fields));
  return removed;
}
