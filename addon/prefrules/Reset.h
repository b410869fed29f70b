// "Reset Settings": the preference domain and the Bluetooth trust list are removed (each failure
// ignored), then `rebuild` runs (the root pane rebuilds its rows, which now show their defaults),
// then the change signal is posted, once. The history log stays, and the Bluetooth signal is not
// posted.
#pragma once

#include <functional>

namespace zephlo {

void resetSettings(const std::function<void()>& rebuild);

}  // namespace zephlo
