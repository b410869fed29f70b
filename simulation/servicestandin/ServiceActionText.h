// How the stand-in of the Zephlo service (not a deliverable) tells its actions: as lines a person
// reads and as fields that the command line's --json and the page turn into JSON objects.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Value.h"
#include "servicestandin/ServiceDecisions.h"

namespace zephlo::servicestandin {

// "banner", "open-wifi", "copy", "history", "passcode", "cellular", "wifi-off", "alert",
// "wifi-list", "reread", "bluetooth", "note".
std::string_view actionKind(const Action& action);

// The action's fields, "action" (its kind) among them. Optional details that are not shown are
// left out (a Wi-Fi list row without "rssi" shows no strength).
platform::Dictionary actionFields(const Action& action);

// One line an action, in the column layout of the host's effect lines; the Wi-Fi list gives one
// more line per network. `shown` makes a name from outside (a network's, a device's) safe to
// print.
std::vector<std::string> actionLines(
    const Action& action, const std::function<std::string(std::string_view)>& shown =
                              [](std::string_view s) { return std::string(s); });

}  // namespace zephlo::servicestandin
