// Effects: the platform reports what it did that a person driving a host wants to see (the kinds
// are in Effect.h) to one sink, which the host installs to print it or to show it on its page;
// with no sink, effects go nowhere. Deliverables never see this: to them the platform stays
// silent, as on the device. Called on the thread that caused the effect (the main thread).
#pragma once

#include <functional>
#include <string_view>

#include "platform/base/Effect.h"
#include "platform/base/Expected.h"

namespace platform {

using EffectSink = std::function<void(const Effect&)>;

// Installs the sink and returns the previous one.
EffectSink setEffectSink(EffectSink sink);
// An effect that cannot be reported for lack of memory (its Effect, or the sink's line, could not
// be made) is lost, never thrown: the work it tells of goes on, and effectLostToMemory() is set
// for the rest of the process. A caller that builds the effect itself calls noteEffectLost()
// when that fails.
void reportEffect(const Effect& effect) noexcept;
// A file's effects: its device path, whether it was done, and the reason when it was not. A
// removal of a file that is not there (ENOENT) did nothing and failed in nothing: missing, ok.
void reportFileWritten(std::string_view devicePath, const Expected<void>& outcome) noexcept;
void reportFileRemoved(std::string_view devicePath, const Expected<void>& outcome) noexcept;
void reportFileReadFailed(std::string_view devicePath, std::string_view error) noexcept;
void noteEffectLost() noexcept;
bool effectLostToMemory() noexcept;

}  // namespace platform
