/*
 * Tests for and removes files named by device path, through one manager shared by the process. The
 * caller of a removal learns only whether it worked; the full result goes to the effect.
 */
#include "platform/foundation/NSFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/base/AtomicFile.h"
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
  const Expected<void> removed = removeFile(devicePath(path));
  // Given the path as the caller wrote it, not devicePath's result.
  reportFileRemoved(path, removed);
  return removed.hasValue();
}
