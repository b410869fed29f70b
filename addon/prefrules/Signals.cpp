/*
 * Wraps the Darwin notify centre's post call, so callers supply only a name.
 */
#include "prefrules/Signals.h"

namespace zephlo {

void postSignal(std::string_view name) {
  CFNotificationCenterPostNotification(CFNotificationCenterGetDarwinNotifyCenter(), name, nullptr,
                                       nullptr, true);
}

}  // namespace zephlo
