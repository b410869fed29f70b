// The decisions behind the panes' look, apart from the platform: which accent colour for which
// style and use, what the disappear rule does, the button cell's colours. Pure functions.
#pragma once

#include <string_view>

#include "platform/uikit/UIColor.h"
#include "platform/uikit/UITraitCollection.h"

namespace zephlo::settings {

inline constexpr double kSwitchOnTintAlpha = 0.6;
inline constexpr double kWindowTintAlpha = 0.85;
inline constexpr double kHeaderTitleAlpha = 0.55;
inline constexpr std::string_view kBundleSuffix = "ZephloSettings.bundle";

// The accent for an interface style: (0.75, 0.82, 0.93) for dark (2), else (0.05, 0.13, 0.28).
UIColor accentColor(long userInterfaceStyle, double alpha);

enum class DisappearAction { Tint, Clear, Nothing };

// The disappear rule: tint again when the pane's bundle path ends with "ZephloSettings.bundle",
// else clear; nothing for a window that does not support a tint.
DisappearAction disappearAction(std::string_view bundlePath, bool windowSupportsTint);

// The button cell's two lines: white and white at 0.6 for dark (2), else black and black at 0.6.
struct ButtonCellColors {
  UIColor text;
  UIColor detail;
};
ButtonCellColors buttonCellColors(long userInterfaceStyle);

}  // namespace zephlo::settings
