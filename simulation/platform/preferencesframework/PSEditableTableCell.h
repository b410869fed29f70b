// The cell of a text-field row: a text field showing the row's value.
#pragma once

#include <memory>

#include "platform/preferencesframework/PSTableCell.h"
#include "platform/uikit/UITextField.h"

class PSEditableTableCell : public PSTableCell {
  PLATFORM_OBJC_CLASS(PSEditableTableCell)
 public:
  bool initWithStyle(long style, std::string reuseIdentifier,
                     std::shared_ptr<PSSpecifier> specifier) override;
  using PSTableCell::initWithStyle;
  const std::shared_ptr<UITextField>& textField() const { return textField_; }

 private:
  std::shared_ptr<UITextField> textField_;
};
