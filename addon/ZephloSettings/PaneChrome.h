// The chrome that the list panes wear: the logo as title, the "Wi-Fi" button, the switches'
// on-tint and the window tint. Each pane calls these steps from its lifecycle hooks; the steps
// keep no state and read the pane's style afresh each time.
#pragma once

#include <memory>

#include "platform/preferencesframework/PSListController.h"
#include "platform/uikit/UIWindow.h"

namespace zephlo::settings {

// 1. The image "OrvessaLogo" of the pane's class's bundle as the navigation item's title view
//    (an empty image view when the image is missing; never a text title).
void setLogoTitle(PSListController& pane);
// 2. A plain "Wi-Fi" bar button (never localised), target the pane, action openWifi.
void addWifiButton(PSListController& pane);
// 3. The on-tint of switches inside instances of the pane's class: accent at 0.6.
void tintSwitches(PSListController& pane);
// 4. The target window's tint: accent at 0.85 (windows without tint support are left alone).
void tintWindow(PSListController& pane);
// 5. The disappear rule.
void applyDisappearRule(PSListController& pane);
// 6. The key window's tint cleared (no fallback to the window list).
void clearWindowTintOnUnload();
// 7. openWifi: the Wi-Fi request.
void postWifiRequest();

// The key window, else the first window, else nothing.
std::shared_ptr<UIWindow> targetWindow();

}  // namespace zephlo::settings
