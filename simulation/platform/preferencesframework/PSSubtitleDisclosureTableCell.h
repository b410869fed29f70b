// A disclosure cell with a second line taken from the row's "cellSubtitleText".
#pragma once

#include <memory>
#include <string>

#include "platform/preferencesframework/PSTableCell.h"

class PSSubtitleDisclosureTableCell : public PSTableCell {
  PLATFORM_OBJC_CLASS(PSSubtitleDisclosureTableCell)
 public:
  bool initWithStyle(long style, std::string reuseIdentifier,
                     std::shared_ptr<PSSpecifier> specifier) override;
  using PSTableCell::initWithStyle;
};
