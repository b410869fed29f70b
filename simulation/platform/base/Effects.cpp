/*
 * Passes effects to the one installed sink, kept in a function-local static. The file reports
 * build their effect through reportMade, which hands it to reportEffect. Both turn std::bad_alloc
 * into gLost, which nothing here clears; being noexcept, they end the process on any other
 * exception.
 */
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

// Builds the effect only when there is a sink to take it: with none, reporting allocates
// nothing.
template <class Make>
void reportMade(Make make) noexcept {
  // make() copies strings before reportEffect's own try is entered, so its allocation failure has
  // to be caught here.
  try {
    if (sinkStorage()) reportEffect(make());
  } catch (const std::bad_alloc&) {
    gLost = true;
  }
}

}  // namespace

EffectSink setEffectSink(EffectSink sink) {
  // The moved-from function's state is unspecified until the next line assigns it.
  EffectSink previous = std::move(sinkStorage());
  sinkStorage() = std::move(sink);
  return previous;
}

void reportEffect(const Effect& effect) noexcept {
  try {
    if (const auto& sink = sinkStorage()) sink(effect);
  } catch (const std::bad_alloc&) {
    gLost = true;
  }
}

void reportFileWritten(std::string_view devicePath, const Expected<void>& outcome) noexcept {
  reportMade([&] {
    return effect::FileWritten{std::string(devicePath), outcome.hasValue(),
                               outcome ? std::string() : outcome.error().message()};
  });
}

void reportFileRemoved(std::string_view devicePath, const Expected<void>& outcome) noexcept {
  reportMade([&] {
    // ENOENT gives ok and missing both true with no error text; another failure, such as EACCES,
    // gives ok false and its message.
    if (!outcome && outcome.error().code == ENOENT) {
      return effect::FileRemoved{std::string(devicePath), true, true, {}};
    }
    return effect::FileRemoved{std::string(devicePath), outcome.hasValue(), false,
                               outcome ? std::string() : outcome.error().message()};
  });
}

void reportFileReadFailed(std::string_view devicePath, std::string_view error) noexcept {
  reportMade([&] { return effect::FileReadFailed{std::string(devicePath), std::string(error)}; });
}

void noteEffectLost() noexcept { gLost = true; }

bool effectLostToMemory() noexcept { return gLost; }

}  // namespace platform
