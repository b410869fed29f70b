/*
 * Maps a device path to its host path and reads that file whole.
 */
#include "platform/foundation/NSData.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"

namespace platform {

std::optional<std::string> dataWithContentsOfFile(std::string_view path) {
  return readWholeFile(devicePath(path)).asOptional();
}

}  // namespace platform
