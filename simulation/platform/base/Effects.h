// Effects: what the platform did that a person driving a host wants to see (a signal posted, a
// file written or removed, a URL opened, an alert presented, ...).
//
// The platform reports each effect to one sink, which the host installs to print it; with no
// sink, effects go nowhere. Deliverables never see this: to them the platform stays silent, as
// on the device. Called on the thread that caused the effect (the main thread).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/base/Expected.h"
#include "platform/base/Value.h"

namespace platform {

struct Effect {
  std::string kind;   // "signal-posted", "file-written", ...
  Dictionary fields;  // the effect's own details; paths are device paths
};

using EffectSink = std::function<void(const Effect&)>;

// Installs the sink and returns the previous one.
EffectSink setEffectSink(EffectSink sink);
// An effect that cannot be reported for lack of memory (its Effect, or the sink's line, could not
// be made) is lost, never thrown: the work it tells of goes on, and effectLostToMemory() is set
// for the rest of the process. A caller that builds the fields itself calls noteEffectLost()
// when that fails.
void emitEffect(std::string kind, Dictionary fields);
// A file's effect ("file-written", "file-removed", "file-read"): its device path, whether it was
// done, and the reason when it was not. A removal of a file that is not there (ENOENT) did
// nothing and failed in nothing: {"ok": true, "missing": true}.
void emitFileEffect(std::string kind, std::string_view devicePath,
                    const Expected<void>& outcome) noexcept;
void noteEffectLost() noexcept;
bool effectLostToMemory() noexcept;

}  // namespace platform
