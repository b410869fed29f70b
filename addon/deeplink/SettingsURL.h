// settingsURLString: the Settings link that reaches the Zephlo X pane, wherever another party's
// Settings organiser (PreferenceOrganizer2) has put it. Compiled into the Control Center tile
// and the Flipswitch switch, which open it when a long press is not to ask for a banner.
//
// Reads the organiser's library and preference file afresh on every call; keeps nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"
#include "prefcontract/PreferencePaths.h"

namespace zephlo {

// One of "prefs:root=Zephlo%20X", "prefs:root=Tweaks&path=Zephlo%20X" and
// "prefs:root=<encoded group>&path=Zephlo%20X"; never empty.
std::string settingsURLString();

// The decision itself, on what the files say: whether the library exists, and the organiser's
// "ShowTweaks" and "TweaksName" (nullptr when missing). A "ShowTweaks" that has no truth value,
// or a "TweaksName" that is not text, counts as missing.
std::string settingsURLFor(bool libraryPresent, const platform::Value* showTweaks,
                           const platform::Value* tweaksName);

// Percent-encoding as for a URL query: letters, digits and -._~!$&'()*+,;=:@/? stay; every other
// byte of the UTF-8 text becomes %XX with upper-case hexadecimal digits.
std::string percentEncodeQuery(std::string_view text);

}  // namespace zephlo
