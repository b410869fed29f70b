/*
 * Keeps the style in one process-wide variable; current() returns a snapshot that later changes
 * don't alter.
 */
#include "platform/uikit/UITraitCollection.h"

namespace {
long& currentStyle() {
  static long style = UIUserInterfaceStyleLight;
  return style;
}
}  // namespace

UITraitCollection UITraitCollection::current() { return UITraitCollection{currentStyle()}; }
void UITraitCollection::setCurrentUserInterfaceStyle(long style) { currentStyle() = style; }
