// A module's load-time work (its classes' registration, the hooks and observers it installs as
// it loads) runs inside the loader, which no exception may leave: a failure there would end the
// process. atLoad runs that work and keeps an allocation failure instead; from then on every
// module load of the process fails ("out of memory while a module set itself up", NSBundle.h),
// since a module whose set-up stopped half way must not be used, and the host ends its command
// with that failure.
#pragma once

#include <new>
#include <utility>

namespace platform {

void noteLoadTimeFailure() noexcept;
// Whether any module's load-time work has failed in this process.
bool loadTimeFailed() noexcept;

template <typename Work>
bool atLoad(Work&& work) noexcept {
  try {
    std::forward<Work>(work)();
    return true;
  } catch (const std::bad_alloc&) {
    noteLoadTimeFailure();
    return false;
  }
}

}  // namespace platform
