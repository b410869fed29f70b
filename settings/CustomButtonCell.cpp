#include "CustomButtonCell.h"

#include "foundation/NSBundle.h"
#include "uikit/UIImage.h"

PLATFORM_OBJC_IMPLEMENT(CustomButtonCell, PSTableCell, [](platform::ObjCClass&) {})

namespace zephlo::settings {
ButtonCellColors buttonCellColors(long style) {
  if (style == UIUserInterfaceStyleDark) {
    return {UIColor::colorWithRed(1, 1, 1, 1), UIColor::colorWithRed(1, 1, 1, 0.6)};
  }
  return {UIColor::colorWithRed(0, 0, 0, 1), UIColor::colorWithRed(0, 0, 0, 0.6)};
}
}  // namespace zephlo::settings

bool CustomButtonCell::initWithStyle(long, std::string reuseIdentifier,
                                     std::shared_ptr<PSSpecifier> specifier) {
  const std::string subtitle = specifier ? specifier->textProperty("subtitle") : std::string();
  if (!PSTableCell::initWithStyle(UITableViewCellStyleSubtitle, std::move(reuseIdentifier),
                                  std::move(specifier))) {
    return false;
  }
  detailTextLabel()->setText(subtitle);
  if (subtitle == "@tavrin") {
    setAccessoryView(UIImageView::withImage(
        UIImage::imageNamed("twitter", platform::NSBundle::bundleForClass(class_()))));
  }
  return true;
}

void CustomButtonCell::layoutSubviews() {
  PSTableCell::layoutSubviews();
  const auto colors = zephlo::settings::buttonCellColors(traitCollection().userInterfaceStyle);
  textLabel()->setTextColor(colors.text);
  detailTextLabel()->setTextColor(colors.detail);
}
