// What `zephlo watch` and `zephlo service run` share: signals on the device root observed until
// the person stops them, and each one printed as it arrives.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/zephlo/Command.h"

namespace zephlo::host {

// "signal   NAME  (label)", or {"effect":"signal","name":NAME} with --json.
void printSignal(const GlobalOptions& options, std::string_view name);

struct ObservingWords {
  std::string_view command;  // "zephlo watch"
  std::string_view verb;     // "watch": "cannot watch NAME: REASON"
  std::string_view gerund;   // "watching": "stopped watching NAME", "watching 4 signals on ROOT"
};

// Observes each of `names` with onSignal and runs the main loop until it is stopped, interrupted
// (SIGINT, SIGTERM), its output is closed, `timeout` passes or a registration is lost. A name that
// cannot be observed is said on stderr and nothing runs; once all are registered, a line on
// stderr says so, which scripts may wait for. false when anything failed.
bool observeSignals(const ObservingWords& words, const std::vector<std::string>& names,
                    std::function<void(std::string_view)> onSignal,
                    std::optional<std::chrono::milliseconds> timeout);

}  // namespace zephlo::host
