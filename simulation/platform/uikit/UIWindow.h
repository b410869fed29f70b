// A window of the application. Its tint colour is what the panes colour; a window may not
// support a tint colour at all (it then does not answer `tintColor`). Setting or clearing the
// tint is reported as a "window-tint" effect.
#pragma once

#include <optional>

#include "platform/uikit/UIView.h"

class UIWindow : public UIView {
  PLATFORM_OBJC_CLASS(UIWindow)
 public:
  // nullopt: no tint of its own, the platform's default tint applies.
  std::optional<UIColor> tintColor() const { return tintColor_; }
  void setTintColor(std::optional<UIColor> color);

  void setSupportsTintColor(bool supports) { supportsTint_ = supports; }
  bool respondsToSelector(std::string_view selector) const override;

 private:
  std::optional<UIColor> tintColor_;
  bool supportsTint_ = true;
};
