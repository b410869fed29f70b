// zephlo watch: observes signals on the device root and prints each as it arrives.
#include <cstdio>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/NumberOptions.h"
#include "hosts/zephlo/SignalObserving.h"
#include "platform/dispatch/RunLoop.h"
#include "preferences/SignalNames.h"

namespace zephlo::host {
namespace {

struct WatchOptions {
  std::optional<long> count;
  std::optional<double> timeoutSeconds;
  std::vector<std::string> names;
};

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
  std::optional<std::chrono::milliseconds> timeout;
  if (watch.timeoutSeconds) {
    timeout = std::chrono::milliseconds(static_cast<long long>(*watch.timeoutSeconds * 1000.0));
  }
  const bool ok = observeSignals(
      {"zephlo watch", "watch", "watching"}, names,
      [&](std::string_view arrived) {
        printSignal(options, arrived);
        ++seen;
        if (watch.count && seen >= *watch.count) platform::RunLoop::main().stop();
      },
      timeout);
  if (!ok) return kExitFailure;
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
  cmd->add_option("--count", watch->count, "Stop after this many signals (exit 1 if fewer came)")
      ->check(wholeNumber());
  cmd->add_option("--timeout", watch->timeoutSeconds, "Stop after this many seconds")
      ->check(number());
  cmd->add_option("names", watch->names, "Signal names to watch instead of the four");
  table.add(cmd, [watch](const GlobalOptions& options) { return runWatch(options, *watch); });
}

}  // namespace zephlo::host
