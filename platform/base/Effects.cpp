#include "platform/base/Effects.h"

namespace platform {
namespace {

EffectSink& sinkStorage() {
  static EffectSink sink;
  return sink;
}

}  // namespace

EffectSink setEffectSink(EffectSink sink) {
  EffectSink previous = std::move(sinkStorage());
  sinkStorage() = std::move(sink);
  return previous;
}

void emitEffect(std::string kind, Dictionary fields) {
  if (const auto& sink = sinkStorage()) sink(Effect{std::move(kind), std::move(fields)});
}

}  // namespace platform
