// zephlo watch: observes signals on the device root and prints each as it arrives.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "hosts/zephlo/Command.h"
#include "hosts/zephlo/CommandLineHelp.h"
#include "hosts/zephlo/NumberOptions.h"
#include "hosts/zephlo/SignalObserving.h"
#include "platform/dispatch/RunLoop.h"
#include "prefcontract/SignalNames.h"

namespace zephlo::host {
namespace {

struct WatchOptions {
  std::optional<long> count;
  std::optional<double> timeoutSeconds;
  std::vector<std::string> names;
  bool anyName = false;
};

// A name that none of the four is a typo far more often than a signal someone posts: refused with
// the nearest of the four, unless --any-name says it is meant.
void checkNames(const WatchOptions& watch) {
  if (watch.anyName) return;
  const std::vector<std::string> known(kAllSignals.begin(), kAllSignals.end());
  for (const auto& name : watch.names) {
    if (std::find(known.begin(), known.end(), name) != known.end()) continue;
    auto near = nearestNames(name, known);
    if (near.empty()) {
      // The four share a long prefix, so a slip after it is far from all of them by the usual
      // measure; the nearest is still the best guess.
      std::size_t best = SIZE_MAX;
      for (const auto& k : known) best = std::min(best, editDistance(name, k));
      for (const auto& k : known) {
        if (editDistance(name, k) == best) near.push_back(k);
      }
    }
    throw UsageError{"no signal \"" + name + "\" is posted here, did you mean" +
                     quotedAlternatives(near) + "? (give --any-name to watch a name of your own)"};
  }
}

Outcome runWatch(const GlobalOptions& options, const WatchOptions& watch) {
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
  checkNames(watch);
  if (auto opened = openDeviceFor(options); !opened) return Outcome::notDone(opened.error());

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
  if (!ok) return Outcome::notDone();
  if (watch.count && seen < *watch.count) {
    return Outcome::notDone("stopped after " + std::to_string(seen) + " of " +
                            std::to_string(*watch.count) + " signal" +
                            (*watch.count == 1 ? "" : "s"));
  }
  return Outcome::done();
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
  cmd->add_option(
      "names", watch->names,
      "Signal names to watch instead of the four: com.tavrin.zephlox.preferencechanged, "
      "com.tavrin.zephlox.bt, com.tavrin.zephlox-openwifi, "
      "com.tavrin.zephlox.activator-on");
  cmd->add_flag("--any-name", watch->anyName,
                "Watch the names given even when they are none of the four (a name of your own)");
  table.add(cmd, [watch](const GlobalOptions& options) { return runWatch(options, *watch); });
}

}  // namespace zephlo::host
