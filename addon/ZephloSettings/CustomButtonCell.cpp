#include "ZephloSettings/CustomButtonCell.h"

#include "ZephloSettings/ChromeDecisions.h"
#include "platform/foundation/NSBundle.h"
#include "platform/uikit/UIImage.h"

PLATFORM_OBJC_IMPLEMENT(CustomButtonCell, PSTableCell, [](platform::ObjCClass&) {})

bool CustomButtonCell::initWithStyle(long, std::string reuseIdentifier,
                                     std::shared_ptr<PSSpecifier> specifier) {
  const std::string subtitle = specifier ? specifier->textProperty("subtitle") : std::string();
  if (!PSTableCell::initWithStyle(UITableViewCellStyleSubtitle, std::move(reuseIdentifier),
                                  std::move(specifier))) {
    return false;
  }
  detailTextLabel()->setText(subtitle);
  if (subtitle == "@tavrin") {
    setAccessoryView(
        UIImageView::withImage(UIImage::imageNamed("twitter", NSBundle::bundleForClass(class_()))));
  }
  return true;
}

void CustomButtonCell::layoutSubviews() {
  PSTableCell::layoutSubviews();
  const auto colors = zephlo::settings::buttonCellColors(traitCollection().userInterfaceStyle);
  textLabel()->setTextColor(colors.text);
  detailTextLabel()->setTextColor(colors.detail);
}
