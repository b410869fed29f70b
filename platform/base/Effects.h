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
void emitEffect(std::string kind, Dictionary fields);
// A file's effect ("file-written", "file-removed"): its device path, whether it was done, and
// the reason when it was not.
void emitFileEffect(std::string kind, std::string_view devicePath, const Expected<void>& outcome);

}  // namespace platform
