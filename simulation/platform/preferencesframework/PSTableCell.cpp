#include "platform/preferencesframework/PSTableCell.h"

#include <array>
#include <utility>

#include "platform/uikit/UIImage.h"

PLATFORM_OBJC_IMPLEMENT(PSTableCell, UITableViewCell, [](platform::ObjCClass&) {})

long PSTableCell::cellTypeFromString(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, long>, 15> kTypes{{
      {"PSGroupCell", PSGroupCell},
      {"PSLinkCell", PSLinkCell},
      {"PSLinkListCell", PSLinkListCell},
      {"PSListItemCell", PSListItemCell},
      {"PSTitleValueCell", PSTitleValueCell},
      {"PSSliderCell", PSSliderCell},
      {"PSSwitchCell", PSSwitchCell},
      {"PSStaticTextCell", PSStaticTextCell},
      {"PSEditTextCell", PSEditTextCell},
      {"PSSegmentCell", PSSegmentCell},
      {"PSGiantIconCell", PSGiantIconCell},
      {"PSGiantCell", PSGiantCell},
      {"PSSecureEditTextCell", PSSecureEditTextCell},
      {"PSButtonCell", PSButtonCell},
      {"PSEditTextViewCell", PSEditTextViewCell},
  }};
  for (const auto& [n, t] : kTypes) {
    if (n == name) return t;
  }
  return PSGroupCell;
}

bool PSTableCell::initWithStyle(long style, std::string reuseIdentifier,
                                std::shared_ptr<PSSpecifier> specifier) {
  if (!UITableViewCell::initWithStyle(style, std::move(reuseIdentifier))) return false;
  specifier_ = std::move(specifier);
  refreshCellContents();
  return true;
}

void PSTableCell::refreshCellContents() {
  if (!specifier_) return;
  textLabel()->setText(specifier_->name());
  if (auto icon = specifier_->objectProperty<UIImage>("iconImage")) imageView()->setImage(icon);
}

bool PSTableCell::initWithSubtitle(std::string reuse, std::shared_ptr<PSSpecifier> row) {
  const std::string subtitle = row ? row->textProperty("cellSubtitleText") : std::string();
  if (!PSTableCell::initWithStyle(UITableViewCellStyleSubtitle, std::move(reuse), std::move(row))) {
    return false;
  }
  detailTextLabel()->setText(subtitle);
  return true;
}
