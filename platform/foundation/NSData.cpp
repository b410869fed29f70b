#include "foundation/NSData.h"

#include "foundation/AtomicFile.h"
#include "foundation/DeviceRoot.h"

namespace platform {

std::optional<std::string> dataWithContentsOfFile(std::string_view path) {
  return readWholeFile(devicePath(path));
}

}  // namespace platform
