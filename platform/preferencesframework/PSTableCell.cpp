#include "platform/preferencesframework/PSTableCell.h"

#include <array>
#include <utility>

#include "platform/preferencesframework/PSEditableTableCell.h"
#include "platform/uikit/UIImage.h"

PLATFORM_OBJC_IMPLEMENT(PSTableCell, UITableViewCell, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(PSSubtitleSwitchTableCell, PSTableCell, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(PSSubtitleDisclosureTableCell, PSTableCell, [](platform::ObjCClass&) {})
PLATFORM_OBJC_IMPLEMENT(PSEditableTableCell, PSTableCell, [](platform::ObjCClass&) {})

bool PSEditableTableCell::initWithStyle(long style, std::string reuse,
                                        std::shared_ptr<PSSpecifier> row) {
  if (!PSTableCell::initWithStyle(style, std::move(reuse), std::move(row))) return false;
  textField_ = std::make_shared<UITextField>();
  addSubview(textField_);
  return true;
}

long PSTableCell::cellTypeFromString(std::string_view name) {
  // The size must match the entries: with a larger size the spare slots would hold an empty name
  // and type 0.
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
  // A failed base initialiser leaves specifier_ unset and the labels untouched.
  if (!UITableViewCell::initWithStyle(style, std::move(reuseIdentifier))) return false;
  specifier_ = std::move(specifier);
  refreshCellContents();
  return true;
}

void PSTableCell::refreshCellContents() {
  // A cell made without a row keeps whatever it shows.
  if (!specifier_) return;
  textLabel()->setText(specifier_->name());
  if (auto icon = specifier_->objectProperty<UIImage>("iconImage")) imageView()->setImage(icon);
}

namespace {
bool initWithSubtitle(PSTableCell& cell, std::string reuse, std::shared_ptr<PSSpecifier> row) {
  const std::string subtitle = row ? row->textProperty("cellSubtitleText") : std::string();
  if (!cell.PSTableCell::initWithStyle(UITableViewCellStyleSubtitle, std::move(reuse),
                                       std::move(row))) {
    return false;
  }
  cell.detailTextLabel()->setText(subtitle);
  return true;
}
}  // namespace

bool PSSubtitleSwitchTableCell::initWithStyle(long, std::string reuse,
                                              std::shared_ptr<PSSpecifier> row) {
  return initWithSubtitle(*this, std::move(reuse), std::move(row));
}

bool PSSubtitleDisclosureTableCell::initWithStyle(long, std::string reuse,
                                                  std::shared_ptr<PSSpecifier> row) {
  return initWithSubtitle(*this, std::move(reuse), std::move(row));
}
