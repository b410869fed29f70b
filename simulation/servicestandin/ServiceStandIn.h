// The stand-in of the Zephlo service around its decisions (not a deliverable): for each event it
// reads the preference domain and the Bluetooth trust list afresh (nothing is kept between
// events, so a change, a reset or a file gone is seen at once), reads and changes the device's
// state, and adds the history lines it decides on. It writes none of the three shared files but
// the history log, and that only by adding lines under the writers' lock. A file that is missing
// or cannot be read is an empty dictionary, so every key takes the key table's default.
//
// Main thread; the device's state is changed in one locked read-modify-write, so two commands
// acting on one root at once each see the other's change.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Expected.h"
#include "platform/base/Value.h"
#include "servicestandin/ServiceDecisions.h"

namespace zephlo::servicestandin {

// How the stand-in reaches the device's state file: `update` is a locked read-modify-write of
// the state as the host gives it (with its defaults); `change` returns whether to write. An Error
// when nothing could be written.
using DeviceStateUpdate = std::function<platform::Expected<void>(
    const std::function<bool(platform::Dictionary&)>& change)>;

struct ServiceStep {
  std::vector<Action> actions;
  DeviceSnapshot device;              // the state after the step
  std::vector<std::string> problems;  // what could not be kept or written, one text each
};

// One event, end to end.
ServiceStep handleServiceEvent(const Event& event, const DeviceStateUpdate& update);

// Whether `name` is one of the four signals the service observes.
bool isServiceSignal(std::string_view name);

}  // namespace zephlo::servicestandin
