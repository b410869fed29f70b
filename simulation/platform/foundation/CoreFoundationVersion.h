// kCFCoreFoundationVersionNumber: the platform version that the deliverables compare against
// (1443.0 is the first iOS 11 release, 1665.15 iOS 13.0). The host sets it for the device it
// plays; code reads it afresh each time, as device code reads the global.
#pragma once

extern double kCFCoreFoundationVersionNumber;

namespace platform {
inline constexpr double kDefaultCoreFoundationVersion = 1751.108;
}
