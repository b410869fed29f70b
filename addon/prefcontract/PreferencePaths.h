// The three property-list files that the deliverables and the service share, by device path,
// and the Settings organiser's files that they read.
#pragma once

#include <string_view>

namespace zephlo {

// Every key of the key table (PreferenceKeys.h); written by the panes and the two toggles.
inline constexpr std::string_view kPreferenceDomainPath =
    "/var/mobile/Library/Preferences/com.tavrin.zephlox.plist";
// SHA1 of a paired device's name -> boolean; written by the Bluetooth device pane.
inline constexpr std::string_view kBluetoothTrustListPath =
    "/var/mobile/Library/Preferences/com.tavrin.zephloxbt.plist";
// "History": array of texts that the service adds; the history viewer deletes or clears.
inline constexpr std::string_view kHistoryLogPath =
    "/var/mobile/Library/Preferences/com.tavrin.zephlologx.plist";
inline constexpr std::string_view kHistoryKey = "History";

// Another party's Settings organiser, which may move the Settings entry: its library and its
// preference file. Only read, by the Settings link (SettingsURL.h) and by the hosts.
inline constexpr std::string_view kOrganizerLibraryPath =
    "/Library/MobileSubstrate/DynamicLibraries/PreferenceOrganizer2.dylib";
inline constexpr std::string_view kOrganizerPreferencesPath =
    "/var/mobile/Library/Preferences/net.vantorel.preferenceorganizer2.plist";

}  // namespace zephlo
