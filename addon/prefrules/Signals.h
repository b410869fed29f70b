// Posting the four signals (SignalNames.h) on the process's Darwin notify centre.
//
// Posts are bare names with no object and no user information, delivered immediately; nothing
// comes back. Observing is the centre's: DarwinNotifyCenter::observe hands back a scoped
// NotifyObservation, and callbacks run on the main run loop.
#pragma once

#include <string_view>

#include "platform/notify/DarwinNotifyCenter.h"
#include "prefcontract/SignalNames.h"

namespace zephlo {

void postSignal(std::string_view name);

}  // namespace zephlo
