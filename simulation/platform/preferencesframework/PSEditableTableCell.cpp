#include "platform/preferencesframework/PSEditableTableCell.h"

#include <utility>

PLATFORM_OBJC_IMPLEMENT(PSEditableTableCell, PSTableCell, [](platform::ObjCClass&) {})

bool PSEditableTableCell::initWithStyle(long style, std::string reuse,
                                        std::shared_ptr<PSSpecifier> row) {
  if (!PSTableCell::initWithStyle(style, std::move(reuse), std::move(row))) return false;
  textField_ = std::make_shared<UITextField>();
  addSubview(textField_);
  return true;
}
