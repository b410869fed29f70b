/*
 * Reads a whole file by its device path; asOptional drops the reason for a failure.
 */
#include "platform/foundation/NSData.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/DeviceRoot.h"

std::optional<std::string> NSData::dataWithContentsOfFile(std::string_view path) {
  return platform::readWholeFile(platform::devicePath(path)).asOptional();
}
