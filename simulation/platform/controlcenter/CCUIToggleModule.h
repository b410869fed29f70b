// Control Center's toggle tile: the host asks whether it is selected and for its glyph and
// colour, and tells it when it is tapped. refreshState makes the host ask again and redraw
// ("tile-refreshed" with what it shows).
#pragma once

#include <memory>
#include <optional>

#include "platform/runtime/NSObject.h"
#include "platform/uikit/UIColor.h"
#include "platform/uikit/UIImage.h"
#include "platform/uikit/UIViewController.h"

class CCUIToggleModule : public NSObject {
  PLATFORM_OBJC_CLASS(CCUIToggleModule)
 public:
  virtual std::shared_ptr<UIImage> iconGlyph() { return nullptr; }
  virtual std::optional<UIColor> selectedColor() { return std::nullopt; }
  virtual bool isSelected() { return false; }
  virtual void setSelected(bool selected) { (void)selected; }
  virtual void refreshState();

  // The view controller whose view is the tile's content.
  std::shared_ptr<UIViewController> contentViewController();

 private:
  std::shared_ptr<UIViewController> content_;
};
