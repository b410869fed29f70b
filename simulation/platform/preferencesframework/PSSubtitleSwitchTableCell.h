// A switch cell with a second line taken from the row's "cellSubtitleText".
#pragma once

#include <memory>
#include <string>

#include "platform/preferencesframework/PSTableCell.h"

class PSSubtitleSwitchTableCell : public PSTableCell {
  PLATFORM_OBJC_CLASS(PSSubtitleSwitchTableCell)
 public:
  bool initWithStyle(long style, std::string reuseIdentifier,
                     std::shared_ptr<PSSpecifier> specifier) override;
  using PSTableCell::initWithStyle;
};
