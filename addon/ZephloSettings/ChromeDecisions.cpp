#include "ZephloSettings/ChromeDecisions.h"

namespace zephlo::settings {

UIColor accentColor(long userInterfaceStyle, double alpha) {
  if (userInterfaceStyle == UIUserInterfaceStyleDark) {
    return UIColor::colorWithRed(0.75, 0.82, 0.93, alpha);
  }
  return UIColor::colorWithRed(0.05, 0.13, 0.28, alpha);
}

DisappearAction disappearAction(std::string_view bundlePath, bool windowSupportsTint) {
  if (!windowSupportsTint) return DisappearAction::Nothing;
  return bundlePath.ends_with(kBundleSuffix) ? DisappearAction::Tint : DisappearAction::Clear;
}

ButtonCellColors buttonCellColors(long style) {
  if (style == UIUserInterfaceStyleDark) {
    return {UIColor::colorWithRed(1, 1, 1, 1), UIColor::colorWithRed(1, 1, 1, 0.6)};
  }
  return {UIColor::colorWithRed(0, 0, 0, 1), UIColor::colorWithRed(0, 0, 0, 0.6)};
}

}  // namespace zephlo::settings
