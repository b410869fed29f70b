#include "servicestandin/ServiceStandIn.h"

#include <ctime>

#include "platform/plist/PropertyListFile.h"
#include "prefcontract/PreferencePaths.h"
#include "prefcontract/SignalNames.h"
#include "servicestandin/ServiceDeviceState.h"

namespace zephlo::servicestandin {
namespace {

std::string timestamp() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
  return buf;
}

}  // namespace

bool isServiceSignal(std::string_view name) {
  for (auto s : kAllSignals) {
    if (s == name) return true;
  }
  return false;
}

ServiceStep handleServiceEvent(const Event& event, const DeviceStateUpdate& update) {
  // Read afresh on every event: the service keeps no setting between two of them.
  const platform::Dictionary domain = platform::readDictionary(kPreferenceDomainPath);
  const platform::Dictionary trustList = platform::readDictionary(kBluetoothTrustListPath);
  const std::string now = timestamp();

  ServiceStep step;
  std::optional<Decision> decision;
  auto decideOn = [&](platform::Dictionary& state) {
    decision = decide(domain, trustList, snapshotOf(state), event, now);
    return storeSnapshot(decision->device, state);
  };
  if (auto updated = update(decideOn); !updated) {
    step.problems.push_back("the device's state was not kept: " + updated.error().reason);
    // A state that could not be read still gets an answer: the service acts on the defaults.
    if (!decision) {
      platform::Dictionary fallback;
      decideOn(fallback);
    }
  }
  step.actions = std::move(decision->actions);
  step.device = std::move(decision->device);

  platform::Array lines;
  for (const auto& a : step.actions) {
    if (const auto* h = std::get_if<action::HistoryLine>(&a))
      lines.push_back(platform::Value(h->line));
  }
  if (!lines.empty()) {
    const auto written = platform::updateDictionary(kHistoryLogPath, [&](platform::Dictionary& d) {
      auto& history = d[std::string(kHistoryKey)];
      if (!history.isArray()) history = platform::Array{};
      for (auto& l : lines) history.asArray().push_back(std::move(l));
      return true;
    });
    // No reason is made of a lack of memory (updateDictionary): it is said here.
    if (!written) {
      step.problems.push_back(
          "the history line was not added: " +
          (written.error.reason.empty() ? std::string("out of memory") : written.error.message()));
    }
  }
  return step;
}

}  // namespace zephlo::servicestandin
