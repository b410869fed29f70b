// A one-line text field: its text and when it shows a clear button.
#pragma once

#include <string>

#include "platform/uikit/UIView.h"

enum UITextFieldViewMode : long {
  UITextFieldViewModeNever = 0,
  UITextFieldViewModeWhileEditing = 1,
  UITextFieldViewModeUnlessEditing = 2,
  UITextFieldViewModeAlways = 3,
};

class UITextField : public UIView {
  PLATFORM_OBJC_CLASS(UITextField)
 public:
  const std::string& text() const { return text_; }
  void setText(std::string text) { text_ = std::move(text); }
  long clearButtonMode() const { return clearButtonMode_; }
  void setClearButtonMode(long mode) { clearButtonMode_ = mode; }

 private:
  std::string text_;
  long clearButtonMode_ = UITextFieldViewModeNever;
};
