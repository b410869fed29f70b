/*
 * Hands each effect to the single sink held for the whole process; file effects are first turned
 * into fields and then go the same way.
 */
#include "platform/base/Effects.h"

namespace platform {
namespace {

EffectSink& sinkStorage() {
  static EffectSink sink;
  return sink;
}

}  // namespace

EffectSink setEffectSink(EffectSink sink) {
  // Returned so that a caller can put the earlier sink back.
  EffectSink previous = std::move(sinkStorage());
  sinkStorage() = std::move(sink);
  return previous;
}

void emitEffect(std::string kind, Dictionary fields) {
  if (const auto& sink = sinkStorage()) sink(Effect{std::move(kind), std::move(fields)});
}

void emitFileEffect(std::string kind, std::string_view devicePath, const Expected<void>& outcome) {
  Dictionary fields{{"path", Value(devicePath)}, {"ok", Value(outcome.hasValue())}};
  // Present only on failure, beside an "ok" of false.
  if (!outcome) fields.emplace("error", Value(outcome.error().reason));
  emitEffect(std::move(kind), std::move(fields));
}

}  // namespace platform
