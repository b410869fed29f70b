// zephlo watch: observes signals on the device root and prints each as it arrives.
#include <csignal>
#include <cstdio>

#include "Command.h"
#include "JsonValue.h"
#include "Output.h"
#include "SignalNames.h"
#include "dispatch/RunLoop.h"
#include "foundation/DeviceRoot.h"
#include "notify/DarwinNotifyCenter.h"

namespace zephlo::host {
namespace {

struct WatchOptions {
  std::optional<long> count;
  std::optional<double> timeoutSeconds;
  std::vector<std::string> names;
};

std::string_view labelOf(std::string_view name) {
  if (name == kChangeSignal) return "change signal";
  if (name == kBluetoothSignal) return "Bluetooth signal";
  if (name == kWifiRequest) return "Wi-Fi request";
  if (name == kBannerRequest) return "banner request";
  return {};
}

int runWatch(const GlobalOptions& options, const WatchOptions& watch) {
  if (watch.count && *watch.count < 1) throw UsageError{"--count must be at least 1"};
  // Past a year is refused, not clamped: such a number is a slip (milliseconds given as
  // seconds, a stray exponent), and shortening it quietly would run another command than the one
  // asked for. The bound also keeps the seconds, made milliseconds, far inside a long long.
  constexpr double kMaxTimeoutSeconds = 365.0 * 24 * 60 * 60;
  if (watch.timeoutSeconds &&
      !(*watch.timeoutSeconds > 0 && *watch.timeoutSeconds <= kMaxTimeoutSeconds)) {
    throw UsageError{
        "--timeout must be a number of seconds above 0 and at most 31536000 (a year); leave it "
        "out to watch until interrupted"};
  }
  if (!openDeviceFor(options)) return kExitFailure;

  std::vector<std::string> names = watch.names;
  if (names.empty()) names.assign(kAllSignals.begin(), kAllSignals.end());

  long seen = 0;
  auto& center = platform::darwinNotifyCenter();
  bool registered = true;
  for (const auto& name : names) {
    auto id = center.addObserver(name, [&](std::string_view arrived) {
      std::string line;
      if (options.json) {
        line = jsonLine({{"effect", "signal"}, {"name", std::string(arrived)}});
      } else {
        line = "signal   " + std::string(arrived);
        if (auto label = labelOf(arrived); !label.empty()) line += "  (" + std::string(label) + ")";
      }
      writeLine(line);
      ++seen;
      if (watch.count && seen >= *watch.count) platform::RunLoop::main().stop();
    });
    // A watch that says "watching" must receive: one that cannot register says why instead.
    if (auto error = center.registrationError(id); !error.empty()) {
      std::fprintf(stderr, "zephlo watch: cannot watch %s: %s\n", printable(name).c_str(),
                   printable(error).c_str());
      registered = false;
    }
  }
  if (!registered) return kExitFailure;
  bool lost = false;
  // A registration lost later (its directory replaced and not to be made again, or the device
  // root gone from its path) ends the watch.
  center.setLossHandler([&](std::string_view name, const std::string& error) {
    std::fprintf(stderr, "zephlo watch: stopped watching %s: %s\n", printable(name).c_str(),
                 printable(error).c_str());
    lost = true;
    platform::RunLoop::main().stop();
  });
  stopRunLoopOnInterrupt();
  // Printing is all a watch does: once its reader has gone, it stops.
  whenOutputFails([] { platform::RunLoop::main().stop(); });
  if (outputFailed()) return kExitFailure;

  // Registered: from here on no post on this root is missed. Scripts may wait for this line.
  std::fprintf(stderr, "zephlo watch: watching %zu signal%s on %s\n", names.size(),
               names.size() == 1 ? "" : "s", platform::deviceRoot().c_str());
  std::fflush(stderr);

  std::optional<std::chrono::milliseconds> timeout;
  if (watch.timeoutSeconds) {
    timeout = std::chrono::milliseconds(static_cast<long long>(*watch.timeoutSeconds * 1000.0));
  }
  platform::RunLoop::main().runUntil(nullptr, timeout);
  center.setLossHandler(nullptr);
  if (outputFailed() || lost) return kExitFailure;
  if (watch.count && seen < *watch.count) {
    std::fprintf(stderr, "zephlo watch: stopped after %ld of %ld signal%s\n", seen, *watch.count,
                 *watch.count == 1 ? "" : "s");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

void addWatchCommand(CLI::App& app, CommandTable& table) {
  auto watch = std::make_shared<WatchOptions>();
  CLI::App* cmd = app.add_subcommand(
      "watch", "Print the signals posted on the device root as they arrive (all four by default)");
  cmd->add_option("--count", watch->count, "Stop after this many signals (exit 1 if fewer came)");
  cmd->add_option("--timeout", watch->timeoutSeconds, "Stop after this many seconds");
  cmd->add_option("names", watch->names, "Signal names to watch instead of the four");
  table.add(cmd, [watch](const GlobalOptions& options) { return runWatch(options, *watch); });
}

}  // namespace zephlo::host
