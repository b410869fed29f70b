// The four system-wide signals: bare names on the Darwin notify centre, nothing more.
#pragma once

#include <array>
#include <string_view>

namespace zephlo {

// After every write of the preference domain, and after the reset.
inline constexpr std::string_view kChangeSignal = "com.tavrin.zephlox.preferencechanged";
// After every write of the Bluetooth trust list.
inline constexpr std::string_view kBluetoothSignal = "com.tavrin.zephlox.bt";
// The "Wi-Fi" button of the panes: the service opens Wi-Fi.
inline constexpr std::string_view kWifiRequest = "com.tavrin.zephlox-openwifi";
// The service shows its banner now.
inline constexpr std::string_view kBannerRequest = "com.tavrin.zephlox.activator-on";

inline constexpr std::array<std::string_view, 4> kAllSignals{kChangeSignal, kBluetoothSignal,
                                                             kWifiRequest, kBannerRequest};

}  // namespace zephlo
