#include "hosts/zephlo/SignalObserving.h"

#include "hosts/zephlo/EffectPrinter.h"
#include "hosts/zephlo/Output.h"
#include "platform/base/DeviceRoot.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/notify/DarwinNotifyCenter.h"

namespace zephlo::host {
void printSignal(const GlobalOptions& options, std::string_view name) {
  showEffect(options.mode(), platform::effect::SignalArrived{std::string(name)});
}

bool observeSignals(const ObservingWords& words, const std::vector<std::string>& names,
                    std::function<void(std::string_view)> onSignal,
                    std::optional<std::chrono::milliseconds> timeout) {
  auto& center = platform::darwinNotifyCenter();
  bool registered = true;
  // Observed for as long as this runs.
  std::vector<platform::NotifyObservation> observations;
  for (const auto& name : names) {
    auto& observation = observations.emplace_back(center.observe(name, onSignal));
    // One that says it observes must receive: one that cannot register says why instead.
    if (auto error = observation.registrationError(); !error.empty()) {
      writeErrorLinef("%.*s: cannot %.*s %s: %s", int(words.command.size()), words.command.data(),
                      int(words.verb.size()), words.verb.data(), printable(name).c_str(),
                      printable(error).c_str());
      registered = false;
    }
  }
  if (!registered) return false;
  bool lost = false;
  // A registration lost later (its directory replaced and not to be made again, or the device
  // root gone from its path) ends the observing.
  center.setLossHandler([&](std::string_view name, const platform::Error& error) {
    writeErrorLinef("%.*s: stopped %.*s %s: %s", int(words.command.size()), words.command.data(),
                    int(words.gerund.size()), words.gerund.data(), printable(name).c_str(),
                    printable(error.message()).c_str());
    lost = true;
    platform::RunLoop::main().stop();
  });
  stopRunLoopOnInterrupt();
  // Printing is what observing is for: once the reader has gone, it stops.
  whenOutputFails([] { platform::RunLoop::main().stop(); });
  if (outputFailed()) {
    center.setLossHandler(nullptr);
    return false;
  }
  // Registered: from here on no post on this root is missed.
  writeErrorLinef("%.*s: %.*s %zu signal%s on %s", int(words.command.size()), words.command.data(),
                  int(words.gerund.size()), words.gerund.data(), names.size(),
                  names.size() == 1 ? "" : "s", printable(platform::deviceRoot().native()).c_str());
  platform::RunLoop::main().runUntil(nullptr, timeout);
  center.setLossHandler(nullptr);
  return !outputFailed() && !lost;
}

}  // namespace zephlo::host
