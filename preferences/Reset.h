// "Reset Settings": the preference domain and the Bluetooth trust list are removed (each failure
// ignored); the history log stays. The caller (the root pane) then rebuilds its rows and posts
// the change signal; the Bluetooth signal is not posted.
#pragma once

namespace zephlo {

void removeSettingsFiles();

}  // namespace zephlo
