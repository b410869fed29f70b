#include "platform/base/Effects.h"

#include <atomic>
#include <cerrno>
#include <new>

namespace platform {
namespace {

EffectSink& sinkStorage() {
  static EffectSink sink;
  return sink;
}

std::atomic<bool> gLost{false};

}  // namespace

EffectSink setEffectSink(EffectSink sink) {
  EffectSink previous = std::move(sinkStorage());
  sinkStorage() = std::move(sink);
  return previous;
}

void emitEffect(std::string kind, Dictionary fields) {
  try {
    if (const auto& sink = sinkStorage()) sink(Effect{std::move(kind), std::move(fields)});
  } catch (const std::bad_alloc&) {
    gLost = true;
  }
}

void emitFileEffect(std::string kind, std::string_view devicePath,
                    const Expected<void>& outcome) noexcept {
  try {
    Dictionary fields{{"path", Value(devicePath)}};
    if (!outcome && outcome.error().code == ENOENT && kind == "file-removed") {
      fields.emplace("ok", Value(true));
      fields.emplace("missing", Value(true));
    } else {
      fields.emplace("ok", Value(outcome.hasValue()));
      if (!outcome) fields.emplace("error", Value(outcome.error().reason));
    }
    emitEffect(std::move(kind), std::move(fields));
  } catch (const std::bad_alloc&) {
    gLost = true;
  }
}

void noteEffectLost() noexcept { gLost = true; }

bool effectLostToMemory() noexcept { return gLost; }

}  // namespace platform
