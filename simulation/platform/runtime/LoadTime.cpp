#include "platform/runtime/LoadTime.h"

#include <atomic>

namespace platform {
namespace {
std::atomic<bool> gFailed{false};
}  // namespace

void noteLoadTimeFailure() noexcept { gFailed = true; }

bool loadTimeFailed() noexcept { return gFailed; }

}  // namespace platform
